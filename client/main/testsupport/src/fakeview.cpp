#include "main/testsupport/fakeview.h"

namespace Kestrune::test {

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
