/*
 * Finds the running program's folder and name from /proc/self/exe, finds the shared data folder
 * beside it, and loads pictures from that folder. Pictures are read whole into memory, up to a
 * size limit, and decoded from those bytes. A missing, unreadable or oversized file therefore
 * gives an empty icon or a null picture rather than an error.
 */
#include "kit/shared.h"

#include "files/wholefile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace kit {

std::string ProgramFolder()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // If the link cannot be read, the current folder is returned.
    return error ? std::string(".") : self.parent_path().string();
}

std::string ProgramName()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    // stem drops any extension before the name is mapped.
    return ProgramNameOf(self.stem().string());
}

std::string ProgramNameOf(std::string_view file)
{
    // Our programs' files are named the Linux way, in lower case; their texts use the names the
    // product goes by. The screenshot programs show the windows of the program they picture.
    if (file == "kestrune" || file.starts_with("kestrune-"))
        return "Kestrune";
    if (file == "ksdownload" || file.starts_with("ksdownload-"))
        return "KSDownload";
    return std::string(file);
}

QString SharedFolder()
{
    const QByteArray overridden = qgetenv("KESTRUNE_SHARE");
    if (!overridden.isEmpty())
        return QString::fromLocal8Bit(overridden);
    // A non-empty KESTRUNE_SHARE replaces this. Otherwise a program in /opt/k/bin gives
    // /opt/k/share/kestrune once cleanPath resolves the "..".
    return QDir::cleanPath(QString::fromStdString(ProgramFolder()) + "/../share/kestrune");
}

QByteArray PictureBytes(const QString &path)
{
    // Far above any picture the program ships.
    constexpr uint64_t kMaxPictureBytes = 16 << 20;
    std::string bytes;
    // A true result from ReadPlainFile ends here with empty bytes, as an empty path does.
    if (path.isEmpty() ||
        files::ReadPlainFile(QFile::encodeName(path).toStdString(), kMaxPictureBytes, bytes, files::Links::Followed))
        return {};
    return QByteArray::fromStdString(bytes);
}

QIcon PictureIcon(const QString &path, QByteArray *format)
{
    QByteArray bytes = PictureBytes(path);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    const QByteArray kind = reader.format();
    if (!reader.canRead())
        return {};
    if (format != nullptr)
        *format = kind;
    QIcon icon;
    // A count below 1 still reads one image. Later frames are read only while jumpToImage
    // succeeds, and null frames are skipped.
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count && (i == 0 || reader.jumpToImage(i)); ++i)
        if (const QImage image = reader.read(); !image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

QIcon SharedIcon(const QString &relativePath)
{
    return relativePath.isEmpty() ? QIcon() : PictureIcon(SharedFolder() + "/" + relativePath);
}

QPixmap SharedPicture(const QString &relativePath)
{
    QPixmap picture;
    if (!relativePath.isEmpty())
        picture.loadFromData(PictureBytes(SharedFolder() + "/" + relativePath));
    return picture;
}

} // namespace kit
