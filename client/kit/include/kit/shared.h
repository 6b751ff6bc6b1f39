// Where the program's own files are. The shipped files (pictures, icons) sit in share/kestrune
// beside the program's bin folder: <prefix>/share/kestrune once installed, build/<preset>/share/
// kestrune in the build tree. $KESTRUNE_SHARE overrides it.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <string>
#include <string_view>

namespace kit {

// The folder of the running program (/proc/self/exe), without a separator at its end.
std::string ProgramFolder();
// The running program's name as its texts give it: ProgramNameOf its file name.
std::string ProgramName();
// "Kestrune" for the client's file "kestrune", "KSDownload" for the download tool's, and each
// for the programs named after them ("kestrune-screens" pictures the client's windows); any
// other file name as it is.
std::string ProgramNameOf(std::string_view file);

QString SharedFolder();
// The bytes of a picture file: only the regular file at its name, or at the end of the links there
// (an install may be a tree of links), never waited on (a named pipe), at most 16 MiB; empty
// otherwise.
QByteArray PictureBytes(const QString &path);
// Every picture a file holds (each size of an icon file), its bytes read as PictureBytes reads
// them; `format`, when given, gets the file's picture format ("ico", "png") where it is one. Null
// when the file is no picture.
QIcon PictureIcon(const QString &path, QByteArray *format = nullptr);
// A shipped icon by its path under the shared folder, with every size its file holds.
QIcon SharedIcon(const QString &relativePath);
// A shipped picture by its path under the shared folder ("skin/close.png"), read as PictureBytes
// reads it; null when missing or no picture.
QPixmap SharedPicture(const QString &relativePath);

} // namespace kit
