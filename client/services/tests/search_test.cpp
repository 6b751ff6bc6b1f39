#include "services/bassearch.h"

#include "display/display.h"
#include "services/testsupport/fakes.h"
#include "kstConfig/settings.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace Kestrune {
namespace {

using test::ClientFixture;

std::string Row(const char *type, const char *entryName, const char *include)
{
    std::string row = "<s";
    if (type != nullptr)
        row += std::string(" s_a_type='") + type + "'";
    return row + " s_a_name='Row " + entryName + "' s_e_name='" + entryName + "' s_include='" + include + "'/>";
}

class SearchOptions : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fixture.MakeObjects()); }
    void Store(const std::string &rows)
    {
        fixture.client->Settings().SetSearchOptions("<kst_searchoptions>" + rows + "</kst_searchoptions>");
    }
    // "type:include" of each row left in the options document.
    std::vector<std::string> Options()
    {
        std::vector<std::string> out;
        for (const auto &row : fixture.client->Data().SearchOptionsDOM().SelectNodes("//s"))
            out.push_back(row.GetAttribute("s_a_type").value_or("-") + ":" + row.GetAttribute("s_include").value_or(""));
        return out;
    }
    ClientFixture fixture;
};

TEST_F(SearchOptions, NarrowedToTheViewAndTheType)
{
    const std::string rows = Row("2", "Game", "1") + Row("3", "Game Demo", "1") + Row("5", "Driver", "0") +
                             Row("6", "API", "0") + Row(nullptr, "Untyped", "1");
    struct Case {
        int16_t view;
        const char *type;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {GamesView, "", {"2:1", "3:1", "5:0", "6:0", "-:1"}},
        {DriversView, "", {"2:0", "3:0", "5:1", "6:1", "-:0"}},
        {DriversView, "5", {"5:1", "-:0"}},
        {GamesView, "2", {"2:1", "-:1"}},
        {GamesView, "9", {"-:1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.view << " '" << c.type << "'");
        Store(rows);
        EXPECT_TRUE(GetSearchOptions(*fixture.client, c.view, c.type));
        EXPECT_EQ(Options(), c.left);
        EXPECT_EQ(fixture.client->Settings().SearchOptions(),
                  "<kst_searchoptions>" + rows + "</kst_searchoptions>")
            << "never written back";
    }
}

TEST_F(SearchOptions, SearchTypesOnePerIncludedTypeNamedByItsFirstRow)
{
    struct Case {
        const char *what;
        std::string rows;
        int16_t view;
        const char *types;
    };
    const Case cases[] = {
        {"game and demo rows of one type", Row("2", "Game", "1") + Row("2", "Game Demo", "1"), GamesView,
         "<kst_searchoptions><s s_a_type=\"2\" s_a_name=\"Game\" s_processed=\"0\"/></kst_searchoptions>"},
        {"first row excluded", Row("2", "Game", "0") + Row("2", "Game Demo", "1"), GamesView,
         "<kst_searchoptions><s s_a_type=\"2\" s_a_name=\"Game Demo\" s_processed=\"0\"/></kst_searchoptions>"},
        {"games view with drivers included", Row("5", "Driver", "1") + Row("2", "Game", "1"), GamesView,
         "<kst_searchoptions><s s_a_type=\"5\" s_a_name=\"Driver\" s_processed=\"0\"/>"
         "<s s_a_type=\"2\" s_a_name=\"Game\" s_processed=\"0\"/></kst_searchoptions>"},
        {"drivers view whatever is stored", Row("2", "Game", "1") + Row("5", "Driver", "0") + Row("6", "API", "0"),
         DriversView,
         "<kst_searchoptions><s s_a_type=\"5\" s_a_name=\"Driver\" s_processed=\"0\"/>"
         "<s s_a_type=\"6\" s_a_name=\"API\" s_processed=\"0\"/></kst_searchoptions>"},
        {"nothing included", Row("2", "Game", "0"), GamesView, "<kst_searchoptions/>"},
        {"a type that looks like a query",
         "<s s_a_type=\"2' or '1'='1\" s_e_name='Odd' s_include='1'/>" + Row("2", "Game", "1"), GamesView,
         "<kst_searchoptions><s s_a_type=\"2' or '1'='1\" s_a_name=\"Odd\" s_processed=\"0\"/>"
         "<s s_a_type=\"2\" s_a_name=\"Game\" s_processed=\"0\"/></kst_searchoptions>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Store(c.rows);
        EXPECT_TRUE(GetSearchTypes(*fixture.client, c.view));
        EXPECT_EQ(fixture.client->Data().SearchTypesDOM().Xml(), c.types);
    }
    EXPECT_EQ(fixture.client->Program().ErrorLog(), nullptr);
}

TEST_F(SearchOptions, StoredOptionsThatAreNoXmlAreReported)
{
    fixture.client->Settings().SetSearchOptions("<kst_searchoptions>");
    EXPECT_TRUE(GetSearchTypes(*fixture.client, GamesView));
    const std::string log = testsupport::TempDir::ReadFile(fixture.client->Settings().DataPath() + "/error.log");
    EXPECT_NE(log.find("basSearch\tGetSearchOptions"), std::string::npos) << log;
    EXPECT_NE(log.find("basSearch\tGetSearchTypes"), std::string::npos) << log;
}

// A fake /sys with one AMD adapter.
class GraphicsDetails : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixture.MakeObjects());
        environment.sysfs = tmp.Folder("sys");
        environment.modules = tmp.Folder("usr/lib/modules/6.1.0-18-amd64");
        environment.pciIds = tmp.Write("pci.ids", "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
                                                  "\t73bf  Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]\n");
        tmp.Folder("sys/class/drm");
    }
    void AddAdapter(bool builtIn)
    {
        const std::string pci = tmp.Folder("sys/devices/pci0000:00/0000:03:00.0");
        tmp.Write("sys/devices/pci0000:00/0000:03:00.0/vendor", "0x1002\n");
        tmp.Write("sys/devices/pci0000:00/0000:03:00.0/device", "0x73bf\n");
        tmp.Write("sys/devices/pci0000:00/0000:03:00.0/boot_vga", "1\n");
        const std::string driver = tmp.Folder("sys/bus/pci/drivers/amdgpu");
        std::filesystem::create_symlink(driver, pci + "/driver");
        std::filesystem::create_symlink(tmp.Folder("sys/module/amdgpu"), driver + "/module");
        std::filesystem::create_symlink(pci, tmp.Folder("sys/class/drm/card0") + "/device");
        tmp.Write("usr/lib/modules/6.1.0-18-amd64/modules.dep",
                  builtIn ? "" : "kernel/drivers/gpu/drm/amd/amdgpu/amdgpu.ko: kernel/drivers/gpu/drm/drm.ko\n");
    }
    test::FakeSysInfo &SysInfo()
    {
        return static_cast<test::FakeSysInfo &>(fixture.client->Program().SystemInformation());
    }

    ClientFixture fixture;
    testsupport::TempDir tmp{"sysfs"};
    display::Environment environment;
};

TEST_F(GraphicsDetails, TheAdapterWithItsModuleAsTheSystemFolderSeesIt)
{
    AddAdapter(false);
    // The system folder at the fake tree's library folder, so the module lies two folders up.
    SysInfo().systemFolder = "Z:" + tmp.Path() + "/usr/lib/x86_64-linux-gnu/";
    for (char &c : SysInfo().systemFolder)
        if (c == '/')
            c = '\\';
    std::string path = "old", description = "old";
    EXPECT_TRUE(GetGraphicsDetails(*fixture.client, path, description, environment));
    EXPECT_EQ(description, "Advanced Micro Devices, Inc. [AMD/ATI] Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]");
    EXPECT_EQ(path, SysInfo().systemFolder + "..\\modules\\6.1.0-18-amd64\\kernel\\drivers\\gpu\\drm\\amd\\amdgpu\\amdgpu.ko");
}

TEST_F(GraphicsDetails, ABuiltInDriverOrAWineSystemFolderGivesTheFileName)
{
    AddAdapter(true);
    std::string path, description;
    EXPECT_TRUE(GetGraphicsDetails(*fixture.client, path, description, environment));
    EXPECT_EQ(path, "Z:\\usr\\lib\\x86_64-linux-gnu\\amdgpu.ko");

    SysInfo().systemFolder = "C:\\windows\\system32\\";
    EXPECT_TRUE(GetGraphicsDetails(*fixture.client, path, description, environment));
    EXPECT_EQ(path, "C:\\windows\\system32\\amdgpu.ko");
}

// A later step that fails is no half answer: False, and neither text changes.
TEST_F(GraphicsDetails, AnUnreadableSystemFolderLeavesBothUnchanged)
{
    AddAdapter(true);
    SysInfo().systemFolderFails = true;
    std::string path = "keep", description = "keep";
    EXPECT_FALSE(GetGraphicsDetails(*fixture.client, path, description, environment));
    EXPECT_EQ(path, "keep");
    EXPECT_EQ(description, "keep");
}

TEST_F(GraphicsDetails, NoAdapterLeavesBothUnchangedAndReportsNothing)
{
    std::string path = "keep", description = "keep";
    EXPECT_FALSE(GetGraphicsDetails(*fixture.client, path, description, environment));
    EXPECT_EQ(path, "keep");
    EXPECT_EQ(description, "keep");
    EXPECT_EQ(fixture.client->Program().ErrorLog(), nullptr);
}

} // namespace
} // namespace Kestrune
