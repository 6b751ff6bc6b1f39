#!/bin/bash
# Installs the build into a temporary prefix and starts the installed program.
#   install_test.sh <build folder> <run_program.sh> <kestrune-testserver program>
set -eu
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" > /dev/null
for file in bin/kestrune bin/ksdownload share/applications/kestrune.desktop \
            share/icons/hicolor/scalable/apps/kestrune.svg share/kestrune/KS.ico share/kestrune/images/offline.gif; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
grep -q "^Exec=.*kestrune$" "$prefix/share/applications/kestrune.desktop"
# The installed program finds its libraries and shipped files beside its bin folder.
env -u KESTRUNE_SHARE LD_LIBRARY_PATH= "$2" "$prefix/bin/kestrune" "$3"
