// The ".desktop" files the installer writes for its shortcuts and its autostart entry: the text of
// an entry and the values in it.
#pragma once

#include <string>

namespace installer {

struct Shortcut;

// An address the desktop opens with its web browser.
bool IsWebAddress(const std::string &target);

// "[Desktop Entry]" text of a shortcut among the desktop's games: a program started in
// `workFolder`, or a document or web address opened with the desktop's program for it.
std::string DesktopEntry(const Shortcut &shortcut, const std::string &workFolder);
// The same with the choice made: `startsItself` for a program, else opened with the desktop's program.
std::string DesktopEntry(const Shortcut &shortcut, const std::string &workFolder, bool startsItself);

// The icon theme's picture for an entry that opens a document or a web address.
std::string DocumentIcon(const std::string &target);

// A value of a desktop entry's Exec key: quoted, with the characters the format reserves escaped,
// and "%" doubled (field codes).
std::string ExecArgument(const std::string &text);

// A one-line string value: backslashes and line breaks written as escapes.
std::string EntryValue(const std::string &text);

} // namespace installer
