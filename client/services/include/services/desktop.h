// What the client's modules ask of the desktop: message boxes, the mouse pointer, the user's
// locale, the program's windows, the screen saver, the folder picker, and, as for the download
// tool, the desktop's handler for addresses and files and the starting of programs. The program
// plugs in the Qt one (qtdesktop.h); tests a scripted one.
#pragma once

#include "services/client.h"
#include "shell/launcher.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace logger {
struct Report;
}

namespace Kestrune {

struct WindowInfo {
    WindowHandle handle = 0;
    WindowHandle owner = 0; // 0: owned by no window
    bool visible = false;
};

// Locale information types asked for.
inline constexpr int32_t LocaleShortDate = 0x1F;
inline constexpr int32_t LocaleTimeFormat = 0x1003;

// Open and StartProgram are shell::Launcher's, the interface the download tool takes.
class Desktop : public shell::Launcher {
public:
    // A message box with the error icon and one OK button; returns when it is closed.
    virtual void ShowErrorMessage(const std::string &text, const std::string &title) = 0;
    // The default mouse pointer everywhere in the program (a busy pointer goes away).
    virtual void RestoreCursor() = 0;
    // Shows an error and answers the user's choice: 3 leave, 4 retry, 5 go on.
    virtual int32_t AskErrorAction(const logger::Report &report) = 0;

    // The user's locale value of a type above, in the system's pattern letters; "" when none.
    virtual std::string LocaleInfo(int32_t type) = 0;

    virtual WindowHandle ForegroundWindow() = 0;           // 0: none of the program's
    virtual WindowHandle OwnerWindow(WindowHandle window) = 0; // 0: none
    virtual std::vector<WindowInfo> ProgramWindows() = 0;  // the program's loaded windows

    // Whether the screen saver runs; nullopt when the desktop does not answer.
    virtual std::optional<bool> ScreenSaverActive() = 0;

    // The chosen folder's path; nullopt when the user cancels. The picker shows the prompt above
    // its folders, under its title (the program's name when empty).
    virtual std::optional<std::string> PickFolder(WindowHandle owner, const std::string &title, const std::string &prompt,
                                                  bool newStyle) = 0;

    // Whether the system reaches the network; nullopt when it cannot tell. There is no dial-up
    // on this desktop: the connection is whatever the system has.
    virtual std::optional<bool> NetworkReachable() = 0;
};

// The windows that the modules open and that come with their own windows: modal, owned by the
// given window; each returns when its window has closed.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // frmGeneric: the message with OK, or as a question with Yes and No. Answers 1 OK, 6 Yes,
    // 7 No, or 0 when the window closed without a button.
    virtual int32_t ShowGeneric(WindowHandle owner, const std::string &message, bool question) = 0;
    // frmMultipleChoice, on the copies of one application on one computer; its answers land in
    // the search results document the copies belong to.
    virtual void ShowMultipleChoice(WindowHandle owner, xml::Document &results, const xml::NodeList &copies) = 0;
    // frmUpdateApp, on an application of the search results whose version changed; its answer
    // lands in the search results document.
    virtual void ShowUpdateApp(WindowHandle owner, xml::Document &results, const xml::Node &application) = 0;
    // frmError: the title over the message; owner 0: none.
    virtual void ShowError(WindowHandle owner, const std::string &title, const std::string &message) = 0;
    // frmLogin: logs the user in through UserLogin and closes itself.
    virtual void ShowLogin(WindowHandle owner) = 0;
};

} // namespace Kestrune
