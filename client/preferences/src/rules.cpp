// What a change of an option control does: the marks, the tray and Auto-Login rules, the
// periodic check, the introduction rule and the anti-virus logo.
#include "preferences/preferences.h"

#include "preferences_p.h"


#include <QLocale>
#include <QString>

namespace preferences {

// Shows a question box owned by `owner`; the third argument `true` makes it a question (the tests'
// dialog fake records it with a "?" prefix), and the answer is returned for comparison with
// `kit::AnswerYes`.
int32_t Preferences::Ask(const std::string &text, Kestrune::WindowHandle owner)
{
    return m_host.ShowGeneric(owner, text, true);
}

// Same box as `Ask` but as a notice (recorded with a "!" prefix); its answer is dropped.
void Preferences::Tell(const std::string &text, Kestrune::WindowHandle owner)
{
    m_host.ShowGeneric(owner, text, false);
}

// Status messages go to the `lblStatus` label; `butSearchAddPath_Click` uses `ColourDarkRed` for a
// refusal.
void Preferences::Status(const std::string &text, uint32_t colour)
{
    m_controls["lblStatus"].colour = colour;
    m_controls["lblStatus"].text = text;
}

namespace {

// Sets a guard flag for the handler's run, however it ends.
class Guard {
public:
    // Raises the flag while the guard lives and lowers it in the destructor, so an early return or
    // a thrown step still clears it; the tests check both flags are false after each click.
    // Copying is deleted because a second guard would lower the flag early.
    explicit Guard(bool &flag) : m_flag(flag) { m_flag = true; }
    ~Guard() { m_flag = false; }
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;

private:
    bool &m_flag;
};

} // namespace

void Preferences::chkAutoSystemTray_Click()
{
    Handler proc(m_host.Errors(), "chkAutoSystemTray_Click");
    // The flag tells `chkStartupLogin_Click` that its own question must not be asked while this
    // handler changes the Auto-Login box.
    Guard guard(fInSystemTrayClick);
    bool enabled = false;
    proc.Run(
        [&] {
            // Inside `chkStartupLogin_Click` (which untick the tray through `SetValue`), only this
            // first step is skipped; the steps below still run, so the dependent controls follow
            // the new tray value.
            if (fInStartupLoginClick)
                return;
            // Only tray ticked with Auto-Login off asks: Yes ticks Auto-Login, No unticks the tray
            // again. In the tests a Yes leaves both ticked and shows one question, because the
            // guard stops the Auto-Login handler from asking in turn.
            if (m_controls["chkStartupLogin"].value == 0 && m_controls["chkAutoSystemTray"].value == 1) {
                const std::string text = "To use the system tray features you must enable Auto-Login from the "
                                         "Startup options" + std::string(LineBreak) + std::string(LineBreak) +
                                         "Do you want to enable Auto-Login now?";
                if (Ask(text, hWnd) == kit::AnswerYes)
                    m_controls.SetValue("chkStartupLogin", 1);
                else
                    m_controls.SetValue("chkAutoSystemTray", 0);
            }
        },
        [&] {
            // Read after the question, so it reflects the answer; ticking the tray also ticks auto
            // refresh (the tests seed `AutoRefresh` 0 to see this).
            enabled = m_controls["chkAutoSystemTray"].value != 0;
            if (enabled)
                m_controls.SetValue("chkAutoRefresh", 1);
        },
        [&] { m_controls["chkStartupMinimise"].enabled = enabled; },
        [&] { m_controls["chkAutoCheckData"].enabled = enabled; },
        [&] { m_controls["lblAutoCheckData"].enabled = enabled; }, [&] { chkAutoCheckData_Click(); });
    // `Mark()` runs even when the question was skipped or answered No; the tests expect unsaved
    // changes in every tray and Auto-Login case.
    Mark();
}

void Preferences::chkStartupLogin_Click()
{
    Handler proc(m_host.Errors(), "chkStartupLogin_Click");
    Guard guard(fInStartupLoginClick);
    proc.Run([&] {
        // Reached through the tray handler's `SetValue`: that handler owns the question, so
        // nothing is asked here.
        if (fInSystemTrayClick)
            return;
        // Only unticking Auto-Login while the tray is on asks: Yes unticks the tray too, No ticks
        // Auto-Login again. With the tray already off the box simply goes off with no question.
        if (m_controls["chkStartupLogin"].value == 0 && m_controls["chkAutoSystemTray"].value == 1) {
            const std::string text = "If you disable Auto-Login the system tray features will also be disabled" +
                                     std::string(LineBreak) + std::string(LineBreak) +
                                     "Do you want to disable the system tray too?";
            if (Ask(text, hWnd) == kit::AnswerYes)
                m_controls.SetValue("chkAutoSystemTray", 0);
            else
                m_controls.SetValue("chkStartupLogin", 1);
        }
    });
    Mark();
}

void Preferences::chkAutoCheckData_Click()
{
    Handler proc(m_host.Errors(), "chkAutoCheckData_Click");
    bool enabled = false;
    proc.Run([&] {
        // The auto-check controls are usable only when both boxes are ticked; with the tray off
        // they stay disabled even if auto-check is ticked.
        enabled = m_controls["chkAutoCheckData"].value != 0 && m_controls["chkAutoSystemTray"].value != 0;
    });
    proc.Run([&] { m_controls["txtAutoUpdatePeriod"].border = enabled; });
    // Each control gets its own step, so one failing control does not stop the rest from being
    // set.
    for (std::string_view name : {"lblAutoCheckPeriod", "txtAutoUpdatePeriod", "cboAutoUpdatePeriodUnits",
                                  "chkAutoDownloadData", "lblAutoDownloadData", "lblAutoLastDataLabel",
                                  "lblAutoLastData", "lblAutoLastCheckLabel", "lblAutoLastCheck",
                                  "lblAutoNextCheckLabel", "lblAutoNextCheck"})
        proc.Run([&] { m_controls[name].enabled = enabled; });
    Mark();
}

void Preferences::chkStartupLatest_Click()
{
    IntroductionRule("chkStartupLatest_Click", "chkStartupLatest", "chkStartupRefresh");
}

void Preferences::chkStartupRefresh_Click()
{
    IntroductionRule("chkStartupRefresh_Click", "chkStartupRefresh", "chkStartupLatest");
}

// Ticking either start-up option (latest or refresh) turns the introduction screen off; the rule
// only acts on tab 4, and elsewhere the click is just marked as a change.
void Preferences::IntroductionRule(std::string_view procedure, std::string_view own, std::string_view other)
{
    Handler proc(m_host.Errors(), procedure);
    proc.Run([&] {
        if (intCurrentTab != 4)
            return;
        // Own box ticked: the introduction box is forced off and disabled together with its label,
        // and the status says why.
        if (m_controls[own].value == 1) {
            m_controls.SetValue("chkStartupScreen", 0);
            m_controls["chkStartupScreen"].enabled = false;
            m_controls["lblStartupScreen"].enabled = false;
            m_controls["lblStatus"].text = "Introduction is disabled for auto start-up options";
        } else if (m_controls[other].value == 0) {
            m_controls["chkStartupScreen"].enabled = true;
            m_controls["lblStartupScreen"].enabled = true;
            m_controls["lblStatus"].text.clear();
        }
    });
    Mark();
}

void Preferences::chkPluginsUseAVTool_Click()
{
    Handler proc(m_host.Errors(), "chkPluginsUseAVTool_Click");
    proc.Run([&] {
        // Shows the logo only when a picture has been set; this handler never hides it.
        if (!m_controls["picAVLogo"].picture.empty())
            m_controls["picAVLogo"].visible = true;
    });
    Mark();
}

void Preferences::chkGeneralEnableTooltips_Click()
{
    Mark();
    // Set on every click, so toggling twice back to the first state still asks for a restart on
    // Apply.
    fRestartNeeded = true;
}

bool Preferences::txtAutoUpdatePeriod_Validate()
{
    // Returns `true` to cancel leaving the box. Only parseability in the current locale is
    // checked, after trimming: "" and "12abc" are refused, "2.5" passes. Range (for example 0 or
    // -3) is not checked here.
    bool cancel = false;
    Handler proc(m_host.Errors(), "txtAutoUpdatePeriod_Validate");
    proc.Run([&] {
        bool numeric = false;
        QLocale().toDouble(QString::fromStdString(m_controls["txtAutoUpdatePeriod"].text).trimmed(), &numeric);
        if (!numeric) {
            Tell("You must enter a numeric value", hWnd);
            cancel = true;
        }
    });
    return cancel;
}

void Preferences::cboAutoUpdatePeriodUnits_Validate() { Mark(); }

// An out-of-range index is ignored; a valid one selects the row and copies its text into the box,
// and nothing is marked. In the tests index 0 is "Hour(s)".
void Preferences::cboAutoUpdatePeriodUnits_Choose(int index)
{
    Control &list = m_controls["cboAutoUpdatePeriodUnits"];
    if (index < 0 || index >= int(list.rows.size()))
        return;
    list.listIndex = index;
    list.text = list.rows[size_t(index)];
}

} // namespace preferences
