#!/bin/bash
# Installs the build into a temporary prefix whose name the menu entry must quote, checks the menu
# entry, starts the program its Exec names as a desktop would and sees its main window, then removes
# what install_manifest.txt lists, as the README says.
# With "one-user", the prefix is the README's one for one user (~/.local): its shipped files' folder,
# share/kestrune, is also the client's own folder (Data, Patches). The program starts there twice and
# copies only the shipped files into Data, once.
#   install_test.sh <build folder> <run_program.sh> <kestrune-testserver program> [one-user]
set -eu
build=$1
mode=${4:-menu-entry}
work=$(mktemp -d)
prefix="$work/Kestrune's \$HOME"
manifest="$build/install_manifest.txt"
# The build folder's manifest may be the record of the user's own install: it is put back.
[ ! -e "$manifest" ] || cp -p "$manifest" "$work/manifest.before"
restore() {
  if [ -e "$work/manifest.before" ]; then cp -p "$work/manifest.before" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap restore EXIT
fail() { echo "$*"; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$work/install.out" || { cat "$work/install.out"; exit 1; }
cp "$manifest" "$work/manifest"
for file in bin/kestrune bin/ksdownload share/applications/kestrune.desktop \
            share/icons/hicolor/scalable/apps/kestrune.svg share/kestrune/KS.ico share/kestrune/images/offline.gif; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done

# The libraries are ours alone: none in lib itself, which the system's linker searches when the
# prefix is /usr/local; all in lib/kestrune, found through the programs' run path.
ours=$(find "$prefix/lib" -maxdepth 1 ! -type d)
[ -z "$ours" ] || fail "libraries in the system's library folder: $ours"
[ -n "$(find "$prefix/lib/kestrune" -name 'lib*.so*')" ] || fail "no libraries in lib/kestrune"

entry="$prefix/share/applications/kestrune.desktop"
desktop-file-validate "$entry" > "$work/validate" 2>&1 || { cat "$work/validate" "$entry"; exit 1; }
! grep -E "error:|warning:" "$work/validate" || { cat "$entry"; exit 1; }

# A value of the key file with its escapes undone, into $value.
unescape() {
  local in=$1 c i
  value=
  for ((i = 0; i < ${#in}; i++)); do
    c=${in:i:1}
    if [ "$c" = '\' ]; then
      i=$((i + 1))
      case ${in:i:1} in
        s) c=' ' ;; n) c=$'\n' ;; t) c=$'\t' ;; r) c=$'\r' ;; '\') c='\' ;;
        *) fail "unknown escape in: $in" ;;
      esac
    fi
    value+=$c
  done
}
# The Exec command line split into its words, quoting undone, into $words; the entry takes no
# files or links, so any field code but %% is a fault.
split_exec() {
  local in=$1 c i quoted=0 word= started=0 reserved=$'\t\n\'\\><~|&;$*?#()`'
  words=()
  for ((i = 0; i < ${#in}; i++)); do
    c=${in:i:1}
    if [ "$c" = '%' ]; then
      i=$((i + 1))
      [ "${in:i:1}" = '%' ] || fail "field code %${in:i:1} in: $in"
      word+=%
    elif ((quoted)); then
      if [ "$c" = '"' ]; then
        quoted=0
      elif [ "$c" = '\' ]; then
        i=$((i + 1))
        c=${in:i:1}
        case $c in '"' | '`' | '$' | '\') word+=$c ;; *) fail "unknown escape in quotes: $in" ;; esac
      else
        word+=$c
      fi
    elif [ "$c" = ' ' ]; then
      ((started)) && words+=("$word")
      word= started=0
      continue
    elif [ "$c" = '"' ]; then
      quoted=1
    elif [[ $reserved == *"$c"* ]]; then
      fail "reserved character $c outside quotes: $in"
    else
      word+=$c
    fi
    started=1
  done
  ((quoted == 0)) || fail "unclosed quote in: $in"
  ((started)) && words+=("$word")
  return 0
}
unescape "$(sed -n 's/^Exec=//p' "$entry")"
split_exec "$value"
[ ${#words[@]} -eq 1 ] || fail "Exec has ${#words[@]} words: $(grep ^Exec= "$entry")"
program=${words[0]}
[ "$program" -ef "$prefix/bin/kestrune" ] || fail "Exec names $program, not the installed program"
unescape "$(sed -n 's/^Icon=//p' "$entry")"
[ "$value" -ef "$prefix/share/icons/hicolor/scalable/apps/kestrune.svg" ] || fail "Icon names $value, not the installed icon"

# Nothing from the build: no library path, no shipped-files override, a home of its own.
mkdir "$work/home"
if [ "$mode" = menu-entry ]; then
  env -u KESTRUNE_SHARE -u XDG_DATA_HOME -u XDG_CONFIG_HOME LD_LIBRARY_PATH= HOME="$work/home" \
    "$2" "$program" "$3"
else
  own="$prefix/share/kestrune"
  # A patch the download tool saved in the client's own folder at an earlier run.
  mkdir -p "$own/Patches/Siege"
  head -c 1048576 /dev/zero > "$own/Patches/Siege/patch-7.exe"
  (
    unset KESTRUNE_SHARE XDG_CONFIG_HOME
    export LD_LIBRARY_PATH= HOME="$work/home" XDG_DATA_HOME="$prefix/share" QT_QPA_PLATFORM=offscreen
    . "$(dirname "$2")/client_run.sh"
    unset KESTRUNE_DATA
    server= client=
    trap 'kill $server $client 2>/dev/null' EXIT
    start_server "$3"
    for start in 1 2; do
      start_client "$program"
      kill -TERM "$client"
      wait "$client" || fail "start $start: exit status $?"
      (cd "$own/Data" && find . ! -type d | sed 's|^\./||' | sort) > "$work/data.$start"
    done
  )
  shipped=$(sort "$own/.shipped-files")
  [ -n "$shipped" ] || fail "no list of the shipped files"
  # Beside the copies and their record, Data holds the data files the client writes itself.
  for start in 1 2; do
    copied=$(grep -v -x -e .shipped -e appdata.ks -e gamedata.xml -e driverdata.xml -e error.log "$work/data.$start" || true)
    [ "$copied" = "$shipped" ] || { diff <(echo "$shipped") <(echo "$copied"); fail "start $start: Data holds other files than the shipped ones"; }
  done
fi

grep -v -F "$prefix/" "$work/manifest" && fail "the manifest lists files outside the prefix"
xargs -d '\n' rm -f -- < "$work/manifest"
# What the client wrote into its own folder stays, as the README says; nothing else does.
left=$(find "$prefix" ! -type d ! -path "$prefix/share/kestrune/Data/*" ! -path "$prefix/share/kestrune/Patches/*")
[ -z "$left" ] || fail "left after removing what the manifest lists: $left"
echo "installed, started ($mode) and removed"
