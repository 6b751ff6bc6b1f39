// One of the main window's progress bars as a run sets it. A maximum below 1 (a search without
// counting gives -1) and values outside the range would be refused by the bar: both are brought
// into range.
#pragma once

#include "main/mainview.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace Kestrune {

class RunProgress {
public:
    RunProgress(MainView &view, std::string_view bar) : m_view(view), m_bar(bar) {}

    void SetMax(int32_t maximum)
    {
        m_maximum = std::max(maximum, 1);
        m_view.SetProgressMax(m_bar, m_maximum);
    }
    void SetValue(int32_t value) { m_view.SetProgressValue(m_bar, std::clamp(value, 0, m_maximum)); }

private:
    MainView &m_view;
    std::string_view m_bar;
    int32_t m_maximum = 100;
};

} // namespace Kestrune
