// Where the program's own files are. The shipped files (pictures, icons) sit in share/kestrune
// beside the program's bin folder: <prefix>/share/kestrune once installed, build/<preset>/share/
// kestrune in the build tree. $KESTRUNE_SHARE overrides it.
#pragma once

#include <QPixmap>
#include <QString>
#include <string>

namespace kit {

// The folder of the running program (/proc/self/exe), without a separator at its end.
std::string ProgramFolder();
// The running program's name as its texts give it: "Kestrune" for the client's file "kestrune",
// "KSDownload" for the download tool's; any other program's file name without its extension.
std::string ProgramName();

QString SharedFolder();
// A shipped picture by its path under the shared folder ("skin/close.png"); null when missing.
QPixmap SharedPicture(const QString &relativePath);

} // namespace kit
