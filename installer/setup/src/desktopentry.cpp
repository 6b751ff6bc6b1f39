/*
 * Builds the text of a desktop entry file for a shortcut, and picks an icon name for document
 * shortcuts. The two-argument DesktopEntry decides whether the target starts itself, then hands
 * off to the three-argument one. That one runs the target through ExecArgument and then EntryValue
 * to make the Exec line. A target that does not start itself is run through xdg-open.
 */
#include "setup/desktopentry.h"

#include "com/text.h"
#include "setup/record.h"

#include <sys/stat.h>

#include <filesystem>

namespace installer {

namespace {

// The menus' category of every entry.
constexpr const char *kCategories = "Game;";

bool IsExecutable(const std::string &path)
{
    struct stat info {};
    // stat follows links; a missing target, a folder, or a file without the owner's execute bit
    // gives false, so the entry opens it with xdg-open.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR) != 0;
}

} // namespace

bool IsWebAddress(const std::string &target)
{
    return target.starts_with("http://") || target.starts_with("https://");
}

std::string DesktopEntry(const Shortcut &shortcut, const std::string &workFolder)
{
    // Documents and web addresses open with the desktop's program for them; programs start
    // themselves.
    return DesktopEntry(shortcut, workFolder, !IsWebAddress(shortcut.target) && IsExecutable(shortcut.target));
}

std::string DesktopEntry(const Shortcut &shortcut, const std::string &workFolder, bool startsItself)
{
    // Every entry is an application, the one type the menus list by category.
    const std::string &target = shortcut.target;
    // The Exec value is escaped twice, once here and once by EntryValue below: a\b becomes "a\\b",
    // then "a\\\\b" in the file.
    const std::string exec = startsItself ? ExecArgument(target) : "xdg-open " + ExecArgument(target);
    std::string text = "[Desktop Entry]\nType=Application\nName=" + EntryValue(shortcut.name) +
                       "\nExec=" + EntryValue(exec) + "\nPath=" + EntryValue(workFolder) + "\nTerminal=false\n";
    if (!shortcut.icon.empty())
        text += "Icon=" + EntryValue(shortcut.icon) + "\n";
    return text + "Categories=" + kCategories + "\n";
}

std::string DocumentIcon(const std::string &target)
{
    if (IsWebAddress(target))
        return "web-browser";
    // Lowered, so ".PDF" matches too; a target without an extension gives "" and falls to
    // text-x-generic.
    const std::string extension = com::Lower(std::filesystem::path(target).extension().string());
    if (extension == ".htm" || extension == ".html")
        return "text-html";
    if (extension == ".pdf")
        return "x-office-document";
    return "text-x-generic";
}

std::string ExecArgument(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        // "50%" becomes "50%%", so no field code is read from it.
        if (c == '%')
            out += '%';
        // Line breaks are dropped, not escaped.
        if (c != '\n' && c != '\r')
            out += c;
    }
    return out + "\"";
}

std::string EntryValue(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

} // namespace installer
