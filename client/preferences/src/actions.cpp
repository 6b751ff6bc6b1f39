// The picture buttons that act at once, and the anti-virus tool display.
#include "preferences/preferences.h"

#include "preferences_p.h"

#include "files/environment.h"
#include "files/filesystem.h"
#include "files/userfolders.h"
#include "kstConfig/settings.h"
#include "kstData/patches.h"
#include "kstData/store.h"
#include "services/datastores.h"
#include "xml/xml.h"

#include <algorithm>
#include <cctype>

namespace preferences {

// Turns a picked folder into the drive form the settings keep. Any text not starting with '/'
// comes back unchanged, including "" from a cancelled chooser. A Linux path goes through the
// process environment's file system, and the Linux path itself is kept when no drive form comes
// back.
std::string WindowsForm(const std::string &chosen)
{
    // The pickers give Linux folders; the settings and the search keep Windows paths, as the
    // Wine drives name them (a folder outside every drive is under Z:).
    if (!chosen.starts_with('/'))
        return chosen;
    const files::FileSystem fs(files::Environment::FromProcess());
    std::string path = fs.WindowsPath(chosen).value_or(chosen);
    // One trailing separator is dropped so that callers appending "\\" plus a name, as
    // butPluginsAV_Click does, get a single backslash.
    if (path.ends_with('\\'))
        path.pop_back();
    return path;
}

bool PlainFileExists(const std::string &path)
{
    // An empty path is false without asking the file system.
    return !path.empty() && files::FileSystem(files::Environment::FromProcess()).FileExists(path);
}

std::string Preferences::ChosenFolder(const std::string &prompt, bool newStyle)
{
    // A cancel gives "", which WindowsForm passes through unchanged, so callers test for empty.
    return WindowsForm(m_host.BrowseForFolder(hWnd, prompt, newStyle));
}

void Preferences::butGeneralAccount_Click()
{
    Handler proc(m_host.Errors(), "butGeneralAccount_Click");
    // The login page is resolved by the host against the login server, then opened in the browser;
    // failures go to the host's error entry under this handler's name.
    proc.Run([&] { m_host.LaunchBrowser(m_host.LoginServerPage("/client_login.asp")); });
}

void Preferences::butGeneralSendDetails_Click()
{
    Handler proc(m_host.Errors(), "butGeneralSendDetails_Click");
    // The account sent is the text currently in the box, not the saved username, so an edit that
    // has not been applied is what goes out.
    proc.Run([&] { m_main.SendUserDetails(hWnd, m_controls["txtGeneralAccount"].text); });
}

void Preferences::butCheckVersion_Click()
{
    Handler proc(m_host.Errors(), "butCheckVersion_Click");
    bool report = true;
    // The current tab's graphics are redrawn as the step after the version check.
    proc.Run([&] { m_main.IsCurrentVersion(true, report); }, [&] { DisplayGraphics(intCurrentTab); });
}

void Preferences::butGeneralResetDownloadFolder_Click()
{
    Handler proc(m_host.Errors(), "butGeneralResetDownloadFolder_Click");
    kstConfig::Settings &s = m_settings;
    const std::string br2 = std::string(LineBreak) + std::string(LineBreak);
    proc.Run([&] {
        // With no demos folder stored there is nothing to reset, so the user is told and no
        // question is asked.
        if (s.DemosPath().empty()) {
            Tell("You do not have a default download location", 0);
            return;
        }
        const std::string question =
            "This will reset the default folder you have set for demos and other downloads" + br2 +
            "This will not change the path for your patches, just the location of demos and other files" + br2 +
            "Do you want to continue?";
        // Any answer other than Yes leaves the demos folder as it was.
        if (Ask(question, 0) != kit::AnswerYes)
            return;
        // Only the demos path is cleared; the patch path is a separate setting and stays.
        s.SetDemosPath("");
        Tell("Your default download location has now been reset" + br2 +
                 "You can set a new default folder the next time you get a file from the 'Downloads' page",
             0);
    });
}

void Preferences::butGeneralPatch_Click()
{
    Handler proc(m_host.Errors(), "butGeneralPatch_Click");
    std::string folder;
    // The patch folder is kept as the Linux path the user chose: the client, the download tool and
    // the user read it as it is.
    proc.Run([&] { folder = files::LocalPath(m_host.BrowseForFolder(hWnd, "Please select a folder.", true)); },
             [&] {
                 // Only a non-empty folder replaces the box's text, so a cancel that yields ""
                 // keeps the old one.
                 if (!folder.empty())
                     m_controls.SetText("txtGeneralPatch", folder);
             },
             [&] { Mark(); });
}

void Preferences::butPluginsAV_Click()
{
    Handler proc(m_host.Errors(), "butPluginsAV_Click");
    std::string folder;
    const AVTool *found = nullptr;
    proc.Run([&] {
        // The old-style chooser is used, and the answer is turned into drive form because each
        // tool's executable is looked for by appending a backslash and its name.
        folder = ChosenFolder("Please tell " + programName + " which directory your Anti Virus Tool is installed in.",
                              false);
    });
    // A cancel or a failed first step ends the handler before anything is cleared, so the current
    // tool path and tick survive.
    if (folder.empty() || proc.Left())
        return;
    // The logo, path and tick are cleared first, so when no known tool is in the folder the window
    // shows none rather than the previous one.
    proc.Run([&] { m_controls["picAVLogo"].visible = false; }, [&] { m_controls["picAVLogo"].picture.clear(); },
             [&] { m_controls.SetText("txtPluginsAVToolPath", ""); },
             [&] { m_controls.SetValue("chkPluginsUseAVTool", 0); },
             [&] {
                 // AVTools is tried in its own order and the first executable present wins; e.g.
                 // folder C:\Tools with executable x.exe tests C:\Tools\x.exe.
                 for (const AVTool &tool : AVTools) {
                     const std::string candidate = folder + "\\" + tool.executable;
                     if (PlainFileExists(candidate)) {
                         found = &tool;
                         // Looked up in drive form (names match without regard to case), kept
                         // as the Linux path, like the patch folder.
                         m_controls.SetText("txtPluginsAVToolPath", files::LocalPath(candidate));
                         // The tick was set to 0 just before, so going to 1 is a change and fires
                         // any click handler registered for the box.
                         m_controls.SetValue("chkPluginsUseAVTool", 1);
                         break;
                     }
                 }
             },
             [&] { Display_AVTool(); },
             [&] {
                 // Each '&' in the product name is doubled before it reaches the status line, e.g.
                 // "A&B" becomes "A&&B".
                 if (found != nullptr) {
                     std::string product;
                     for (char ch : found->product)
                         product += ch == '&' ? std::string("&&") : std::string(1, ch);
                     Status(product + " selected to scan patches", ColourBlack);
                 } else {
                     Status("AntiVirus Software could not be located", ColourDarkRed);
                 }
             },
             [&] { Mark(); });
}

void Preferences::butMasterReset_Click()
{
    Handler proc(m_host.Errors(), "butMasterReset_Click");
    const std::string br2 = std::string(LineBreak) + std::string(LineBreak);
    bool yes = false;
    proc.Run([&] {
        yes = Ask("This will clear all your current search results and remove your copy of the application data." +
                      br2 +
                      "If you proceed with this reset you will need to 'Get Latest Updates' and then do a new search "
                      "for both Games & Drivers." +
                      br2 + "Do you want to continue?",
                  0) == kit::AnswerYes;
    });
    // A No, or a failure while asking, leaves yes false, so nothing is deleted.
    if (!yes)
        return;
    // The application data file is deleted before its document is reloaded from the store, then
    // the game and driver files go and the user data is reloaded. The date label and the browser
    // are refreshed only after the data they show has changed. LoadUserData is told whether the
    // user document's root is anything other than kst_gamedata.
    proc.Run([&] { m_data.AppDataStore().DeleteDataFile(); },
             [&] { m_data.AppDataDOM().LoadXml(m_data.AppDataStore().ReadData()); },
             [&] { m_data.GameDataStore().DeleteDataFile(); }, [&] { m_data.DriverDataStore().DeleteDataFile(); },
             [&] { m_data.LoadUserData(m_data.UserDataDOM().DocumentElement().NodeName() != "kst_gamedata"); },
             [&] { m_controls["lblAutoLastData"].text = DisplayDate(m_host.LastDatabaseUpdate()); },
             [&] { m_main.RefreshBrowser(); },
             [&] {
                 Tell("Your data files have been cleared" + br2 +
                          "Don't forget to 'Get Latest Updates' before your next search",
                      0);
             });
}

// The two flag resets run on a click: giving a button the focus (tabbing onto it) must not
// rewrite the game data.
void Preferences::butSearchAutoManage_Click()
{
    Handler proc(m_host.Errors(), "butSearchAutoManage_Click");
    proc.Run([&] {
                 // setFocus is set only while a window is attached, so with none the focus move is
                 // skipped.
                 if (setFocus)
                     setFocus("butApply");
             },
             [&] { m_data.LoadUserData(false); },
             [&] { m_data.Patches().ResetManageFlags(m_data.UserDataDOM()); },
             [&] { m_data.GameDataStore().WriteData(m_data.UserDataDOM().Xml()); },
             [&] { Tell("You will now be notified about duplicate games", hWnd); });
}

void Preferences::butSearchAutoTrack_Click()
{
    Handler proc(m_host.Errors(), "butSearchAutoTrack_Click");
    // Same reload, reset and write as the manage button, with update flags in place of manage
    // flags; here the focus moves to Apply after the write.
    proc.Run([&] { m_data.LoadUserData(false); },
             [&] { m_data.Patches().ResetUpdateFlags(m_data.UserDataDOM()); },
             [&] { m_data.GameDataStore().WriteData(m_data.UserDataDOM().Xml()); },
             [&] {
                 if (setFocus)
                     setFocus("butApply");
             },
             [&] { Tell("You will now be notified about updated games", hWnd); });
}

// Chooses the logo from the tool path's text: the first AVTools entry whose executable name
// appears anywhere in the path. For a Linux path both sides are compared in upper case, so
// "/opt/av/SCAN.exe" matches an entry "scan.EXE". A drive-form path is compared exactly.
void Preferences::Display_AVTool()
{
    Routine proc(m_host.Errors(), "Display_AVTool");
    const AVTool *found = nullptr;
    proc.Run([&] {
        const std::string &path = m_controls["txtPluginsAVToolPath"].text;
        // A drive-form path carries the tool's name as the chooser wrote it; a Linux path carries
        // the file's own name, whose letter case the tool's maker chose.
        const bool linuxPath = path.starts_with('/');
        const auto upper = [](std::string text) {
            std::transform(text.begin(), text.end(), text.begin(),
                           [](unsigned char ch) { return char(std::toupper(ch)); });
            return text;
        };
        const std::string haystack = linuxPath ? upper(path) : path;
        for (const AVTool &tool : AVTools)
            if (haystack.find(linuxPath ? upper(tool.executable) : tool.executable) != std::string::npos) {
                found = &tool;
                break;
            }
    });
    // With no match, the logo is cleared and hidden and the use tick is dropped, which fires the
    // box's click handler if the tick was set.
    if (found == nullptr) {
        proc.Run([&] { m_controls["picAVLogo"].picture.clear(); }, [&] { m_controls["picAVLogo"].visible = false; },
                 [&] { m_controls.SetValue("chkPluginsUseAVTool", 0); });
        return;
    }
    // A match only shows the logo; the tick is left as it is.
    proc.Run([&] { m_controls["picAVLogo"].picture = found->logo; }, [&] { m_controls["picAVLogo"].visible = true; });
}

// Finds a button's handler by a linear search over a fixed table built once, on the first call. A
// name not in the table returns false and runs nothing, so callers can tell a handled button from
// another.
bool Preferences::ClickButton(std::string_view button)
{
    static const std::pair<std::string_view, void (Preferences::*)()> handlers[] = {
        {"butApply", &Preferences::butApply_Click},
        {"butClose", &Preferences::butClose_Click},
        {"butSearchAddPath", &Preferences::butSearchAddPath_Click},
        {"butSearchRemovePath", &Preferences::butSearchRemovePath_Click},
        {"butGeneralAccount", &Preferences::butGeneralAccount_Click},
        {"butGeneralSendDetails", &Preferences::butGeneralSendDetails_Click},
        {"butCheckVersion", &Preferences::butCheckVersion_Click},
        {"butGeneralResetDownloadFolder", &Preferences::butGeneralResetDownloadFolder_Click},
        {"butGeneralPatch", &Preferences::butGeneralPatch_Click},
        {"butPluginsAV", &Preferences::butPluginsAV_Click},
        {"butMasterReset", &Preferences::butMasterReset_Click},
        {"butSearchAutoManage", &Preferences::butSearchAutoManage_Click},
        {"butSearchAutoTrack", &Preferences::butSearchAutoTrack_Click},
    };
    for (const auto &[name, handler] : handlers)
        if (name == button) {
            (this->*handler)();
            return true;
        }
    return false;
}

} // namespace preferences
