#include "fakes.h"

#include "files/paths.h"

namespace Kestrune::test {

bool FakeHost::DriveExists(const std::string &path)
{
    const std::string drive = files::DrivePath(path);
    return !drive.empty() && drives.contains(drive);
}

void FakeHost::CreateFolder(const std::string &path)
{
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos || !folders.contains(path.substr(0, slash)))
        throw com::Error(76, "test", "Path not found");
    folders.insert(path);
    created.push_back(path);
}

int32_t FakeView::ListIndex(std::string_view list)
{
    const auto it = selected.find(std::string(list));
    return it != selected.end() ? it->second : -1;
}

void FakeView::SetListIndex(std::string_view list, int32_t index)
{
    selected[std::string(list)] = index;
    if (onListClick)
        onListClick(list, index);
}

void FakeView::ShowErrorWindow(const std::string &title, const std::string &message)
{
    errorWindows.push_back(title + "|" + message);
}

std::set<std::string> FakeView::Shown() const
{
    std::set<std::string> shown;
    for (const auto &[control, on] : visible)
        if (on)
            shown.insert(control);
    return shown;
}

} // namespace Kestrune::test
