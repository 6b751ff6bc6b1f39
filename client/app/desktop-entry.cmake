# Writes the menu entry at install time, so that its program and icon are those of the prefix the
# install is given (cmake --install --prefix), not the one the build was configured with.
# Set by the caller: KESTRUNE_DESKTOP_TEMPLATE, KESTRUNE_DESKTOP_BINDIR, KESTRUNE_DESKTOP_DATADIR
# (as GNUInstallDirs gives them, relative to the prefix or absolute).

function(_kestrune_full_path dir out)
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  get_filename_component(dir "${dir}" ABSOLUTE)
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

# A value of type string in a desktop entry: the key file's own escapes.
function(_kestrune_desktop_string value out)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

_kestrune_full_path("${KESTRUNE_DESKTOP_BINDIR}" _kst_bindir)
_kestrune_full_path("${KESTRUNE_DESKTOP_DATADIR}" _kst_datadir)
set(_kst_program "${_kst_bindir}/kestrune")
if(_kst_program MATCHES "=")
  message(FATAL_ERROR "The menu entry cannot start a program whose path has '=': ${_kst_program}")
endif()

if(_kst_program MATCHES "%")
  # Written as "%%", as field codes require; GLib looks the program up before undoing that.
  message(WARNING "Menus built on GLib do not show an entry whose program path has '%': ${_kst_program}")
endif()
# Exec: "%" would start a field code; a path with a reserved character is quoted, and within the
# quotes ", `, $ and \ are escaped. The key file's escapes apply on top.
string(REPLACE "%" "%%" _kst_exec "${_kst_program}")
if(_kst_exec MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" _kst_exec "${_kst_exec}")
  string(REPLACE "\"" "\\\"" _kst_exec "${_kst_exec}")
  string(REPLACE "`" "\\`" _kst_exec "${_kst_exec}")
  string(REPLACE "$" "\\$" _kst_exec "${_kst_exec}")
  set(_kst_exec "\"${_kst_exec}\"")
endif()
_kestrune_desktop_string("${_kst_exec}" KESTRUNE_DESKTOP_EXEC)
# The icon by its full path: a theme lookup finds it only under the desktop's data folders, and
# the prefix may be none of them.
_kestrune_desktop_string("${_kst_datadir}/icons/hicolor/scalable/apps/kestrune.svg" KESTRUNE_DESKTOP_ICON)

file(READ "${KESTRUNE_DESKTOP_TEMPLATE}" _kst_entry)
string(CONFIGURE "${_kst_entry}" _kst_entry @ONLY)
set(_kst_destination "$ENV{DESTDIR}${_kst_datadir}/applications/kestrune.desktop")
message(STATUS "Installing: ${_kst_destination}")
file(WRITE "${_kst_destination}" "${_kst_entry}")
# Listed with the rest, so that removing what install_manifest.txt names removes the entry too.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_kst_destination}")
