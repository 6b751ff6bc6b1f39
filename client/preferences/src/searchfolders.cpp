// The search-folder list: adding through the folder chooser, removing, and the help text.
#include "preferences/preferences.h"

#include "preferences_p.h"

#include "com/text.h"

#include <algorithm>

namespace preferences {

void Preferences::butSearchAddPath_Click()
{
    Handler proc(m_host.Errors(), "butSearchAddPath_Click");
    // The title and prompt come from `programName`; the `true` argument makes the tests' picker
    // record "new".
    const std::string title = "Add a " + programName + " Search Path";
    const std::string prompt =
        programName + " allows you to select folders or drives on both your local PC and any networked machines.";
    std::string location;
    bool refused = false;
    Control &list = m_controls["lstSearchInclude"];
    proc.Run(
        [&] {
            // A cancelled picker leaves `location` empty; the steps below then add nothing, but
            // `Mark()` still runs (the tests expect a cancel to be marked).
            if (auto chosen = m_host.PickFolder(hWnd, title, prompt, true))
                location = WindowsForm(*chosen);
        },
        [&] {
            // Compared in lower case, so "My Computer" in any casing is refused.
            if (com::Lower(location) == "my computer") {
                Tell("Please select a drive or folder", hWnd);
                refused = true;
            }
        });
    // Refusals return before `Mark()`, so a refused addition leaves the unsaved flag as it was.
    if (refused || proc.Left())
        return;
    proc.Run(
        [&] {
            // Only one trailing backslash is removed: "C:\" becomes "C:" and "E:\\" becomes "E:\".
            if (location.ends_with('\\'))
                location.pop_back();
        },
        [&] {
            // "|" separates the stored locations: such a name would come back as two.
            if (location.find('|') != std::string::npos) {
                Tell("Location not added - a location with '|' in its name cannot be searched", hWnd);
                refused = true;
            }
        },
        [&] {
            if (refused || location.empty())
                return;
            // An exact, case-sensitive match: "c:\games" is added next to "C:\Games".
            if (std::find(list.rows.begin(), list.rows.end(), location) != list.rows.end()) {
                Status("Location not added - already exists in the search list", ColourDarkRed);
                refused = true;
                return;
            }
            list.rows.push_back(location);
        });
    if (refused || proc.Left())
        return;
    // The help text shows only while the list is empty, so after an addition it is hidden.
    proc.Run([&] { m_controls["txtSearchInfo"].visible = list.rows.empty(); }, [&] { Mark(); });
}

void Preferences::butSearchRemovePath_Click()
{
    Handler proc(m_host.Errors(), "butSearchRemovePath_Click");
    Control &list = m_controls["lstSearchInclude"];
    proc.Run(
        [&] {
            // No selection (-1) or a stale index removes nothing, yet the later `Mark()` step
            // still marks a change.
            const int index = list.listIndex;
            if (index < 0 || index >= int(list.rows.size()))
                return;
            list.rows.erase(list.rows.begin() + index);
            // After removal the selection moves to the first row; an emptied list gets no
            // selection and shows the help text again.
            if (list.rows.empty()) {
                list.listIndex = -1;
                m_controls["txtSearchInfo"].visible = true;
            } else {
                list.listIndex = 0;
            }
        },
        [&] { Mark(); });
}

void Preferences::lstSearchInclude_KeyDown(int16_t keyCode, int16_t)
{
    Handler proc(m_host.Errors(), "lstSearchInclude_KeyDown");
    // Key code 46 is the Delete key; the shift state is ignored, so Alt+Delete removes too.
    if (keyCode == 46)
        proc.Run([&] { butSearchRemovePath_Click(); });
}

void Preferences::lstSearchInclude_Select(int index)
{
    Control &list = m_controls["lstSearchInclude"];
    // -1 clears the selection; any other out-of-range index leaves it unchanged.
    if (index >= -1 && index < int(list.rows.size()))
        list.listIndex = index;
}

} // namespace preferences
