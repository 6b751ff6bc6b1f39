// The view-link clicks the pane has acted on, by the identity the link catcher gives each: a report
// of a click that reaches the pane again is the same click, not the user's next one. Plain code, so
// a test drives it without the engine.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <string>

namespace browser {

class ClicksTaken {
public:
    // A repeated report comes within moments of the first; the last clicks are enough to know it.
    static constexpr size_t Kept = 64;

    // True the first time a click is reported, false for every report of it after that.
    bool Take(const std::string &click)
    {
        if (std::find(m_taken.begin(), m_taken.end(), click) != m_taken.end())
            return false;
        m_taken.push_back(click);
        if (m_taken.size() > Kept)
            m_taken.pop_front();
        return true;
    }

private:
    std::deque<std::string> m_taken;
};

} // namespace browser
