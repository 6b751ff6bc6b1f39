#include "report.h"

#include "installer/stringtable.h"

namespace uninstall {

namespace {

// A box shows a few lines; the rest goes to the standard error.
constexpr size_t kListed = 5;

std::string Text(const installer::StringTable &strings, const char *key, const char *english)
{
    const std::string text = strings.Get(key);
    return text.empty() ? english : text;
}

std::string List(const std::vector<std::string> &paths)
{
    std::string out;
    for (size_t i = 0; i < paths.size() && i < kListed; ++i)
        out += "\n" + paths[i];
    if (paths.size() > kListed)
        out += "\n(+" + std::to_string(paths.size() - kListed) + ")";
    return out;
}

} // namespace

std::string ReportText(const Result &result, const std::filesystem::path &folder, const installer::StringTable &strings)
{
    switch (result.outcome) {
    case Result::Outcome::NoRecord:
        return Text(strings, "MSG_UNINSTALL_NO_RECORD",
                    "There is no record of an installation of Tesselund in this folder, so nothing was removed:") +
               "\n" + folder.string();
    case Result::Outcome::Incomplete:
        return Text(strings, "MSG_UNINSTALL_INCOMPLETE",
                    "Tesselund could not be removed completely. These files are still there:") +
               List(result.remaining);
    case Result::Outcome::Removed:
        break;
    }
    std::string text = Text(strings, "MSG_UNINSTALL_DONE", "Tesselund has been removed from your computer.");
    if (!result.kept.empty())
        text += "\n\n" + Text(strings, "MSG_UNINSTALL_KEPT", "These folders hold files of your own and stay:") +
                List(result.kept);
    return text;
}

std::string BusyText(const installer::StringTable &strings)
{
    return Text(strings, "MSG_UNINSTALL_BUSY",
                "The Tesselund installation is running. Close it, then uninstall again. Nothing was removed.");
}

} // namespace uninstall
