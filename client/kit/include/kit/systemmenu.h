// The tray menu: three date lines, Launch, the jobs, Help, About and Exit, with the command
// identifiers 0x2000 to 0x200A whose low four bits are the index the main window gets (0 to 2
// the date lines, 3 Launch, 4 Preferences, 5 Get Latest Data, 6 Search, 7 Refresh, 8 Help,
// 9 About, 10 Exit). A chosen entry goes to the program's TrayHook as a command message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QMenu;

namespace kit {

class KitHost;
class TrayHook;

// The menu's date lines: the application data's creation date and the automatic checks' last and
// next times, in the working format "yyyy-mm-dd HH:nn:ss", or "n/a". The client's host has them.
class SystemMenuDates {
public:
    virtual std::string LastDatabaseUpdate() = 0;
    virtual std::string AutoLastCheck() = 0;
    virtual std::string AutoNextCheck() = 0;
    // A date in the working format written in the display format (the user's short date and
    // time); any text that is no date comes back unchanged. The default uses the Qt locale.
    virtual std::string DisplayDate(const std::string &value);

protected:
    ~SystemMenuDates() = default;
};

// The screens whose job carries the check mark.
inline constexpr int16_t ScreenDataUpdate = 2;
inline constexpr int16_t ScreenSearch = 3;
inline constexpr int16_t ScreenRefresh = 4;

struct TrayMenuEntry {
    int32_t id = 0x2000;
    std::string text; // "&" marks the access key
    bool separator = false;
    bool grayed = false;
    bool checked = false;
    bool isDefault = false;
};

// The entries in menu order. busy greys everything but Launch, Help and the date lines; the job
// of screen is checked; Launch is grey while the main window ("frmMain") is visible and the
// default entry while it is not. The date lines show the dates in their display format.
std::vector<TrayMenuEntry> SystemMenuEntries(KitHost &host, SystemMenuDates &dates, bool busy, int16_t screen,
                                             bool mainVisible, const std::string &programName);

// Destroys the menu in hTrayMenu, builds the new one there and returns it. The main window calls
// it while it loads and on each right-button press on the icon, then pops the menu up at the
// cursor. The hook defaults to the program's one.
QMenu *CreateSystemMenu(KitHost &host, SystemMenuDates &dates, std::unique_ptr<QMenu> &hTrayMenu, bool busy,
                        int16_t screen, TrayHook *hook = nullptr);

} // namespace kit
