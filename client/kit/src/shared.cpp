#include "kit/shared.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace kit {

std::string ProgramFolder()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
}

std::string ProgramName()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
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
    return QDir::cleanPath(QString::fromStdString(ProgramFolder()) + "/../share/kestrune");
}

QPixmap SharedPicture(const QString &relativePath)
{
    if (relativePath.isEmpty())
        return {};
    return QPixmap(SharedFolder() + "/" + relativePath);
}

} // namespace kit
