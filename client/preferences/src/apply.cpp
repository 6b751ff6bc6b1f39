// Apply and Close: the refusals, the ordered writes of every option, and the questions.
#include "preferences/preferences.h"

#include "preferences_p.h"

#include "kstConfig/settings.h"

#include <QLocale>
#include <QString>

#include <cfenv>
#include <cmath>

namespace preferences {

// Reads the period box as a number, trimmed, in the user's locale first and then the C locale, so
// a dot decimal still parses under a comma locale. Text that does not parse, infinity and NaN give
// nullopt. The value is rounded to the nearest whole number and anything below 1 becomes 1, so
// "0.4" and "-5" both give 1.
std::optional<int32_t> NormalisedPeriod(std::string_view text)
{
    const QString value = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
    bool ok = false;
    double number = QLocale().toDouble(value, &ok);
    if (!ok)
        number = QLocale::c().toDouble(value, &ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    // Ties to the even neighbour: 2.5 is 2, 3.5 is 4.
    const int savedMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(number);
    std::fesetround(savedMode);
    if (rounded < 1)
        return 1;
    // Values beyond the 32-bit range are refused rather than clamped, so a huge number fails just
    // as text does.
    if (rounded > 2147483647.0)
        return std::nullopt;
    return static_cast<int32_t>(rounded);
}

// Checks two refusals first, then writes every option in a fixed order, then updates the
// automation data, the advanced options and the tray, and only then reports. The search rows are
// joined with '|' and blank rows are skipped, so rows A, "", B are stored as "A|B".
void Preferences::butApply_Click()
{
    Handler proc(m_host.Errors(), "butApply_Click");
    kstConfig::Settings &s = m_settings;
    bool invalid = false;
    std::string message;
    std::string searchPath;
    const auto ticked = [this](std::string_view box) { return m_controls[box].value != 0; };
    const auto text = [this](std::string_view box) { return m_controls[box].text; };

    proc.Run(
        [&] {
            bool anyFolder = false;
            for (const std::string &row : m_controls["lstSearchInclude"].rows)
                anyFolder = anyFolder || !row.empty();
            if (!anyFolder) {
                message = "Changes not saved - No search path specified";
                invalid = true;
            }
        },
        [&] {
            // A ticked AntiVirus box needs its path to name an existing file; with the box
            // unticked, whatever path is typed is saved.
            if (m_controls["chkPluginsUseAVTool"].value == 1 && !PlainFileExists(text("txtPluginsAVToolPath"))) {
                message = "Changes not saved - Invalid AntiVirus path";
                invalid = true;
            }
        });
    // A failure during the checks stops Apply before anything is written.
    if (proc.Left())
        return;
    // Both checks write message, so when both fail the AntiVirus message is the one shown.
    if (invalid) {
        proc.Run([&] { Status(message, ColourDarkRed); }, [&] { Tell(message, hWnd); });
        return;
    }
    // Every statement of the writes ran to its end: only then is the change saved. One that failed
    // (a setting the folder does not take) has been said; the rest still go in.
    const bool saved = proc.Run(
        [&] {
            // Empty rows are not stored: they would be empty search locations.
            for (const std::string &row : m_controls["lstSearchInclude"].rows)
                if (!row.empty())
                    searchPath += (searchPath.empty() ? "" : "|") + row;
        },
        [&] { s.SetUsername(text("txtGeneralAccount")); }, [&] { s.SetPatchPath(text("txtGeneralPatch")); },
        [&] { s.SetSearchPath(searchPath); },
        [&] {
            // One tick feeds both driver arguments of SearchBuildOptions.
            const bool drivers = ticked("chkSearchDrivers");
            s.SetSearchOptions(s.SearchBuildOptions(ticked("chkSearchProgressBar"), ticked("chkSearchMessage"),
                                                    ticked("chkSearchDemos"), drivers, drivers));
        },
        [&] { s.SetPluginsUseAVTool(ticked("chkPluginsUseAVTool")); },
        [&] { s.SetPluginsAVToolPath(text("txtPluginsAVToolPath")); },
        [&] { s.SetStartupScreen(ticked("chkStartupScreen")); }, [&] { s.SetStartupLogin(ticked("chkStartupLogin")); },
        [&] { s.SetStartupLatest(ticked("chkStartupLatest")); },
        [&] { s.SetStartupRefresh(ticked("chkStartupRefresh")); },
        [&] { s.SetStartupMinimise(ticked("chkStartupMinimise")); },
        [&] { s.SetInterfaceEnableTooltips(ticked("chkGeneralEnableTooltips")); },
        [&] { s.SetInterfaceUpdateReminder(ticked("chkGeneralUpdateReminder")); },
        [&] {
            // The period is normalised and written back into the box before it is stored, so "2.5"
            // shows as 2 and "0" shows as 1; text that does not parse throws a type mismatch and
            // fails only this statement.
            const auto period = NormalisedPeriod(text("txtAutoUpdatePeriod"));
            if (!period)
                throw com::Error(com::TypeMismatchError, "frmPreferences", "Type mismatch");
            m_controls.SetText("txtAutoUpdatePeriod", std::to_string(*period));
        },
        [&] { s.SetAutoSystemTray(ticked("chkAutoSystemTray")); },
        [&] { s.SetAutoCheckData(ticked("chkAutoCheckData")); },
        [&] {
            // This parses the box again, which now holds the normalised number, so the stored
            // period equals the one shown.
            const auto period = NormalisedPeriod(text("txtAutoUpdatePeriod"));
            if (!period)
                throw com::Error(com::TypeMismatchError, "frmPreferences", "Type mismatch");
            s.SetAutoUpdatePeriod(*period);
        },
        [&] { s.SetAutoUpdatePeriodUnits(text("cboAutoUpdatePeriodUnits")); },
        [&] { s.SetAutoDownloadData(ticked("chkAutoDownloadData")); },
        [&] { s.SetAutoRefresh(ticked("chkAutoRefresh")); },
        [&] { s.SetConnectionAutoDial(ticked("chkConnectionAutoDial")); });
    // AutoLastCheck is read back from the settings just written, and the tray follows the tray
    // setting as now saved.
    proc.Run([&] { m_host.UpdateAutomationData(s.AutoLastCheck()); }, [&] { SetAdvancedOptions(); },
             [&] { m_main.SetInTray(s.AutoSystemTray()); });
    if (proc.Left())
        return;
    // After a partial write the success message is skipped and fUnsavedChanges stays set, so Close
    // still sees unsaved changes.
    if (!saved) {
        proc.Run([&] { Status("Changes not saved - not every setting could be written", ColourDarkRed); });
        return;
    }
    proc.Run(
        [&] { Status("Configuration Changes Saved", ColourBlack); }, [&] { fUnsavedChanges = false; },
        [&] {
            // The restart question is asked only when some change has flagged a restart; a Yes
            // closes the application through the main window.
            if (!fRestartNeeded)
                return;
            const std::string br2 = std::string(LineBreak) + std::string(LineBreak);
            const std::string question = "You will need to restart " + programName +
                                         " to apply the changes you have made" + br2 + "Do you want to close " +
                                         programName + " now?  You will need to restart manually.";
            if (Ask(question, 0) == kit::AnswerYes)
                m_main.CloseApp(true);
        },
        [&] { fRestartNeeded = false; });
}

// With unsaved changes the user is offered a save first; a No closes without saving.
void Preferences::butClose_Click()
{
    Handler proc(m_host.Errors(), "butClose_Click");
    bool stay = false;
    proc.Run([&] {
        if (!fUnsavedChanges)
            return;
        const std::string question = "You have unsaved changes!" + std::string(LineBreak) + std::string(LineBreak) +
                                     "Do you want to save them?";
        if (Ask(question, 0) != kit::AnswerYes)
            return;
        butApply_Click();
        // fUnsavedChanges is cleared only by a full save, so a refused or partial Apply keeps the
        // window open.
        stay = fUnsavedChanges;
    });
    if (stay || proc.Left())
        return;
    proc.Run([&] {
        // unloadWindow is set only while a window is attached; without one, Close does nothing
        // further.
        if (unloadWindow)
            unloadWindow();
    });
}

} // namespace preferences
