// The picture buttons that act at once, and the anti-virus tool display.
#include "preferences/preferences.h"

#include "preferences_p.h"

namespace preferences {

void Preferences::Display_AVTool()
{
    Routine proc(m_client, "Display_AVTool");
    const AVTool *found = nullptr;
    proc.Run([&] {
        const std::string &path = m_controls["txtPluginsAVToolPath"].text;
        for (const AVTool &tool : AVTools)
            if (path.find(tool.executable) != std::string::npos) {
                found = &tool;
                break;
            }
    });
    if (found == nullptr) {
        proc.Run([&] { m_controls["picAVLogo"].picture.clear(); }, [&] { m_controls["picAVLogo"].visible = false; },
                 [&] { m_controls.SetValue("chkPluginsUseAVTool", 0); });
        return;
    }
    proc.Run([&] { m_controls["picAVLogo"].picture = found->logo; }, [&] { m_controls["picAVLogo"].visible = true; });
}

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

// Handlers still to come: they do nothing yet.
void Preferences::butApply_Click() {}
void Preferences::butClose_Click()
{
    if (unloadWindow)
        unloadWindow();
}
void Preferences::butSearchAddPath_Click() {}
void Preferences::butSearchRemovePath_Click() {}
void Preferences::lstSearchInclude_KeyDown(int16_t, int16_t) {}
void Preferences::lstSearchInclude_Select(int index)
{
    Control &list = m_controls["lstSearchInclude"];
    if (index >= -1 && index < int(list.rows.size()))
        list.listIndex = index;
}
void Preferences::butGeneralAccount_Click() {}
void Preferences::butGeneralSendDetails_Click() {}
void Preferences::butCheckVersion_Click() {}
void Preferences::butGeneralResetDownloadFolder_Click() {}
void Preferences::butGeneralPatch_Click() {}
void Preferences::butPluginsAV_Click() {}
void Preferences::butMasterReset_Click() {}
void Preferences::butSearchAutoManage_Click() {}
void Preferences::butSearchAutoTrack_Click() {}
std::string Preferences::ChosenFolder(const std::string &, bool) { return {}; }

std::optional<int32_t> NormalisedPeriod(std::string_view) { return std::nullopt; }

} // namespace preferences
