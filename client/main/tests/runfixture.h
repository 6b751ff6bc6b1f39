// The main window's logic over a real client: its objects over a temporary folder, logged in to a
// loopback test server, on a fixture machine (a C: drive with two games, one of them findable in
// two versions, a system folder with a graphics driver and a Windows API file, a fake /sys with one
// display adapter), with the thread's message loop pumped by the test.
#pragma once

#include "main/testsupport/fakekit.h"
#include "runhost.h"

#include "services/testsupport/sessionfixture.h"

#include "main/dataupdate.h"
#include "main/mainshell.h"
#include "main/searchrun.h"

#include "kstConfig/settings.h"
#include "kstData/store.h"
#include "kstSOAP/soap.h"
#include "loop/loop.h"
#include "testsupport/scopedenv.h"

#include <gtest/gtest.h>

#include <chrono>

namespace Kestrune::test {

class RunView : public FakeView {
public:
    void SetProgressMax(std::string_view bar, int32_t maximum) override
    {
        maxima[std::string(bar)] = maximum;
        progressLog.push_back(std::string(bar) + " max " + std::to_string(maximum));
    }
    void SetProgressValue(std::string_view bar, int32_t value) override
    {
        values[std::string(bar)] = value;
        if (value > maxima[std::string(bar)] && maxima[std::string(bar)] > 0)
            outOfRange = true;
    }
    void SetCaption(std::string_view control, const std::string &text) override
    {
        FakeView::SetCaption(control, text);
        captionLog[std::string(control)].push_back(text);
        if (onCaption)
            onCaption(control, text);
    }
    std::function<void(std::string_view, const std::string &)> onCaption;
    std::map<std::string, int32_t> maxima;
    std::map<std::string, int32_t> values;
    std::vector<std::string> progressLog;
    std::map<std::string, std::vector<std::string>> captionLog;
    bool outOfRange = false;
};

// The application data the client holds at the start: the sample game in two versions, a second
// game, a graphics driver in two versions and a Windows API.
inline std::string FixtureApplicationData(const std::string &created = "2026-01-01 00:00:00")
{
    const auto app = [](const char *id, const char *name, const char *type, std::string versions) {
        return std::string("<a a_id=\"") + id + "\" a_name=\"" + name + "\" a_cat=\"3\" a_type=\"" + type +
               "\" a_e_type=\"1\" a_parent=\"0\">" + versions + "</a>";
    };
    const auto version = [](const char *id, const char *name, const char *seq, const char *file, const char *size) {
        return std::string("<v v_id=\"") + id + "\" v_name=\"" + name + "\" v_seq=\"" + seq +
               "\" v_cid=\"0\"><f f_id=\"" + id + "1\" f_name=\"" + file +
               "\" f_relpath=\"\" f_fullpath=\"\" f_weight=\"10\"><p p_type=\"2\" p_weight=\"5\" p_value=\"" + size +
               "\"/></f></v>";
    };
    return "<kst_applicationdata created=\"" + created + "\">" +
           app("2", "Harbour Siege", "2",
               version("21", "1.0", "1", "siege.exe", "4096") + version("22", "1.1", "2", "siege.exe", "4608")) +
           app("3", "Pale Orchard", "2", version("31", "2.0", "1", "orchard.exe", "1000")) +
           app("5", "Lumen Display Driver", "5",
               version("51", "6.14", "1", "amdgpu.ko", "3000") + version("52", "6.15", "2", "amdgpu.ko", "3500")) +
           app("6", "Prism Graphics API", "6", version("61", "9.0c", "1", "d3dx.dll", "777")) +
           "</kst_applicationdata>";
}

inline std::string Options(bool games, bool drivers, bool progressBar = true, bool message = true)
{
    const auto row = [&](const char *type, const char *aName, const char *eName, bool include) {
        return std::string("<s s_a_type=\"") + type + "\" s_a_name=\"" + aName + "\" s_e_type=\"1\" s_e_name=\"" +
               eName + "\" s_include=\"" + (include ? "1" : "0") + "\" s_progress_bar=\"" +
               (progressBar ? "1" : "0") + "\" s_message=\"" + (message ? "1" : "0") + "\" s_processed=\"0\"/>";
    };
    return "<kst_searchoptions>" + row("2", "Games", "Game", games) +
           row("5", "Graphics Drivers", "Graphics Driver", drivers) + row("6", "Windows APIs", "DirectX API", drivers) +
           "</kst_searchoptions>";
}

class RunFixture : public ::testing::Test {
protected:
    RunFixture()
    {
        loop::Install(&plain);
        drive = machine.Folder("c");
        machine.Write("c/Games/Siege/siege.exe", std::string(4096, 's'));
        machine.Write("c/Games/Orchard/orchard.exe", std::string(1000, 'o'));
        machine.Write("c/Windows/System32/amdgpu.ko", std::string(3000, 'k'));
        machine.Write("c/Windows/System32/d3dx.dll", std::string(777, 'd'));
        AddAdapter();

        Client &c = *session.client;
        static_cast<FakeSysInfo &>(c.Program().SystemInformation()).systemFolder = "C:\\Windows\\System32\\";
        kstConfig::Settings &settings = c.Settings();
        settings.SetSearchPath("C:\\Games");
        settings.SetSearchOptions(Options(true, false));
        SetUpStores(c);
        c.Data().AppDataStore().WriteData(FixtureApplicationData());
        c.Data().AppDataDOM().LoadXml(c.Data().AppDataStore().ReadData());

        UserLogin(c, "ann", "secret");
        session.dialogs.errors.clear();
        shell.Form_Load();
    }
    ~RunFixture() override
    {
        shell.Form_Unload();
        loop::Install(nullptr);
    }

    void AddAdapter()
    {
        const std::string pci = machine.Folder("sys/devices/pci0000:00/0000:03:00.0");
        machine.Write("sys/devices/pci0000:00/0000:03:00.0/vendor", "0x1002\n");
        machine.Write("sys/devices/pci0000:00/0000:03:00.0/device", "0x73bf\n");
        machine.Write("sys/devices/pci0000:00/0000:03:00.0/boot_vga", "1\n");
        const std::string driver = machine.Folder("sys/bus/pci/drivers/amdgpu");
        std::filesystem::create_symlink(driver, pci + "/driver");
        std::filesystem::create_symlink(machine.Folder("sys/module/amdgpu"), driver + "/module");
        std::filesystem::create_symlink(pci, machine.Folder("sys/class/drm/card0") + "/device");
        machine.Write("modules/modules.dep", "");
        machine.Write("pci.ids", "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n\t73bf  Navi 21 [Radeon RX 6800]\n");
    }

    // Pumps the loop until the window is no longer busy (or nothing is left to run), for as long as
    // a busy machine may take.
    bool RunToEnd()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        plain.RunUntil([&] { return !shell.fBusy || std::chrono::steady_clock::now() > until; });
        return !shell.fBusy;
    }

    // Pumps until the component's job is running, then presses Cancel.
    template <typename Predicate>
    bool CancelWhen(Predicate ready)
    {
        bool pressed = false;
        plain.RunUntil([&] {
            if (!pressed && ready()) {
                shell.Search().butCancel_Click();
                pressed = true;
            }
            return pressed && !shell.fBusy;
        });
        return pressed;
    }

    // Game data of `count` managed installations of games with the identifiers 1, 2 …, one folder each.
    static std::string ManyGames(int count)
    {
        std::string text = "<kst_gamedata><c c_name=\"HOST\" c_text=\"HOST\"><m m_name=\"C:\" m_text=\"C:\">";
        for (int id = 1; id <= count; ++id) {
            const std::string n = std::to_string(id);
            text += "<d d_name=\"|games|g" + n + "|\"><a a_id=\"" + n + "\" a_name=\"Game " + n +
                    "\" a_manage=\"1\" v_id=\"" + n + "1\" v_seq=\"1\" v_cid=\"0\"/></d>";
        }
        return text + "</m></c></kst_gamedata>";
    }

    // From now on, at every turn of the thread's loop, the number of patch requests the server has
    // had so far.
    std::vector<size_t> &PatchRequestsAtEachTurn()
    {
        m_turn = [this] {
            size_t count = 0;
            for (const std::string &request : session.server->ServiceRequests())
                count += request.find("kst_getpatchdata") != std::string::npos;
            patchRequestsAtTurns.push_back(count);
            plain.Post(m_turn);
        };
        plain.Post(m_turn);
        return patchRequestsAtTurns;
    }

    std::string Read(const std::string &file) { return testsupport::TempDir::ReadFile(file); }
    xml::Document GameData()
    {
        xml::Document document;
        document.LoadXml(session.client->Data().GameDataStore().ReadData());
        return document;
    }
    xml::Document DriverData()
    {
        xml::Document document;
        document.LoadXml(session.client->Data().DriverDataStore().ReadData());
        return document;
    }

    loop::PlainLoop plain;
    std::vector<size_t> patchRequestsAtTurns;
    std::function<void()> m_turn;
    testsupport::TempDir machine{"mainrun"};
    std::string drive;
    testsupport::ScopedEnv drives{"KESTRUNE_DRIVES", "c:=" + machine.Path() + "/c"};
    testsupport::ScopedEnv sysfs{"KESTRUNE_SYSFS", machine.Path() + "/sys"};
    testsupport::ScopedEnv modules{"KESTRUNE_MODULES", machine.Path() + "/modules"};
    testsupport::ScopedEnv pciIds{"KESTRUNE_PCI_IDS", machine.Path() + "/pci.ids"};
    SessionFixture session;
    RunHost host{*session.client};
    RunView view;
    MainShell shell{host, view};
};

} // namespace Kestrune::test
