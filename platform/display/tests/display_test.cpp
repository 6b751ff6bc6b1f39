/*
 * Tests PrimaryAdapter against a fake system in a temporary folder. FakeSystem lays out sysfs card
 * folders whose device links lead to PCI folders with vendor, device, boot_vga and driver links,
 * adds a modules.dep and a small ID database, and hands back an Environment pointing at them.
 * Plain tests check how the primary card is chosen and how description, module and module file are
 * filled in. A parameterized test replaces each file the lookup reads with a non-regular one and
 * runs the lookup in a child, expecting the missing-file result except for a link.
 */
#include "display/display.h"

#include "testsupport/inchild.h"
#include "testsupport/notplain.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Vendor lines start a row and device lines sit under their vendor after a tab; the lookup joins
// vendor and device names with a space.
constexpr const char *kPciIds = "# test database\n"
                                "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
                                "\t73bf  Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]\n"
                                "8086  Intel Corporation\n"
                                "\t46a6  Alder Lake-P GT2 [Iris Xe Graphics]\n";

// A fake /sys with the DRM cards the test adds, a module folder and an ID database.
class FakeSystem {
public:
    // class/drm is made up front, so a fake with no cards still has the folder and finding no
    // adapter comes from the absent cards, not a missing path.
    FakeSystem()
    {
        m_environment.sysfs = m_tmp.Folder("sys");
        m_environment.modules = m_tmp.Folder("modules");
        m_environment.pciIds = m_tmp.Write("pci.ids", kPciIds);
        m_tmp.Folder("sys/class/drm");
    }

    // card<n> -> a PCI device; `driver` and `module` empty leave the links out.
    void AddCard(const std::string &card, const std::string &vendor, const std::string &device,
                 const std::string &bootVga, const std::string &driver, const std::string &module)
    {
        const std::string pci = m_tmp.Folder("sys/devices/pci0000:00/" + card);
        m_tmp.Write("sys/devices/pci0000:00/" + card + "/vendor", vendor + "\n");
        m_tmp.Write("sys/devices/pci0000:00/" + card + "/device", device + "\n");
        if (!bootVga.empty())
            m_tmp.Write("sys/devices/pci0000:00/" + card + "/boot_vga", bootVga + "\n");
        // A driver folder is shared by every card using it; the module link is made only once,
        // since create_symlink throws when the link already exists.
        if (!driver.empty()) {
            const std::string driverFolder = m_tmp.Folder("sys/bus/pci/drivers/" + driver);
            fs::create_symlink(driverFolder, pci + "/driver");
            if (!module.empty() && !fs::exists(driverFolder + "/module"))
                fs::create_symlink(m_tmp.Folder("sys/module/" + module), driverFolder + "/module");
        }
        // As in the kernel's sysfs, the card's device entry is a link to the PCI folder, so vendor
        // and boot_vga are reached through it.
        const std::string cardFolder = m_tmp.Folder("sys/class/drm/" + card);
        fs::create_symlink(pci, cardFolder + "/device");
    }

    // Neither these names nor any device link make them cards.
    void AddConnector(const std::string &name) { m_tmp.Folder("sys/class/drm/" + name); }
    void WriteModulesDep(const std::string &text) { m_tmp.Write("modules/modules.dep", text); }

    const display::Environment &Environment() const { return m_environment; }
    // The path of a file below the fake system, for tests that remove or replace it.
    std::string Path(const std::string &relative) const { return m_tmp / relative; }
    std::string Modules() const { return m_environment.modules; }

private:
    testsupport::TempDir m_tmp;
    display::Environment m_environment;
};

TEST(PrimaryAdapter, TheBootDeviceWithItsModule)
{
    FakeSystem system;
    system.AddCard("card0", "0x8086", "0x46a6", "0", "i915", "i915");
    system.AddCard("card1", "0x1002", "0x73bf", "1", "amdgpu", "amdgpu");
    system.AddConnector("card1-DP-1");
    system.WriteModulesDep("kernel/drivers/gpu/drm/i915/i915.ko.xz: kernel/drivers/x.ko.xz\n"
                           "kernel/drivers/gpu/drm/amd/amdgpu/amdgpu.ko: kernel/drivers/gpu/drm/drm.ko\n");

    const auto adapter = display::PrimaryAdapter(system.Environment());
    ASSERT_TRUE(adapter.has_value());
    EXPECT_EQ(adapter->description,
              "Advanced Micro Devices, Inc. [AMD/ATI] Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]");
    EXPECT_EQ(adapter->module, "amdgpu");
    EXPECT_EQ(adapter->moduleFile, system.Modules() + "/kernel/drivers/gpu/drm/amd/amdgpu/amdgpu.ko");
    EXPECT_EQ(adapter->DriverFileName(), "amdgpu.ko");
}

// Without boot_vga files neither card is the boot one, so numbers decide: 2 before 10 as numbers,
// where text order would pick card10. The module file's name keeps its .ko.xz ending.
TEST(PrimaryAdapter, WithoutABootDeviceTheLowestCardNumber)
{
    FakeSystem system;
    system.AddCard("card10", "0x1002", "0x73bf", "", "amdgpu", "amdgpu");
    system.AddCard("card2", "0x8086", "0x46a6", "", "i915", "i915");
    system.WriteModulesDep("kernel/drivers/gpu/drm/i915/i915.ko.xz:\n");

    const auto adapter = display::PrimaryAdapter(system.Environment());
    ASSERT_TRUE(adapter.has_value());
    EXPECT_EQ(adapter->description, "Intel Corporation Alder Lake-P GT2 [Iris Xe Graphics]");
    EXPECT_EQ(adapter->DriverFileName(), "i915.ko.xz");
}

// modules.dep lists only another module, so the file stays empty and DriverFileName appends .ko;
// without the module link the driver link's name gives i915 just the same.
TEST(PrimaryAdapter, ABuiltInDriverIsNamedAfterItsModule)
{
    struct Case {
        const char *what;
        const char *module; // "" : no module link
    };
    for (const Case c : {Case{"module link", "i915"}, Case{"no module link", ""}}) {
        SCOPED_TRACE(c.what);
        FakeSystem system;
        system.AddCard("card0", "0x8086", "0x46a6", "1", "i915", c.module);
        system.WriteModulesDep("kernel/drivers/net/e1000e/e1000e.ko:\n");
        const auto adapter = display::PrimaryAdapter(system.Environment());
        ASSERT_TRUE(adapter.has_value());
        EXPECT_EQ(adapter->moduleFile, "");
        EXPECT_EQ(adapter->DriverFileName(), "i915.ko");
    }
}

// An ID pair the database lacks leaves the numbers in the description, and without a driver link
// there is no module and no file name.
TEST(PrimaryAdapter, UnknownIdsAndMissingDriver)
{
    FakeSystem system;
    system.AddCard("card0", "0x1af4", "0x1050", "1", "", "");
    const auto adapter = display::PrimaryAdapter(system.Environment());
    ASSERT_TRUE(adapter.has_value());
    EXPECT_NE(adapter->description.find("1af4"), std::string::npos) << adapter->description;
    EXPECT_NE(adapter->description.find("1050"), std::string::npos) << adapter->description;
    EXPECT_EQ(adapter->DriverFileName(), "");
}

// A connector and a render node are not cards, so no device is found; a sysfs that does not exist
// fails the folder walk the same way.
TEST(PrimaryAdapter, NoDisplayDeviceIsNoAdapter)
{
    FakeSystem system;
    system.AddConnector("card0-HDMI-A-1");
    system.AddConnector("renderD128");
    EXPECT_EQ(display::PrimaryAdapter(system.Environment()), std::nullopt);

    display::Environment nothing;
    nothing.sysfs = "/nonexistent/kestrune-sys";
    EXPECT_EQ(display::PrimaryAdapter(nothing), std::nullopt);
}

} // namespace

namespace {

// The adapter as one line, for rows that compare two looks.
std::string Described(const std::optional<display::Adapter> &adapter)
{
    // The three fields are joined so one comparison covers them all.
    return adapter ? adapter->description + "|" + adapter->module + "|" + adapter->moduleFile : "no adapter";
}

// What stands at the name of a file the look reads (a kernel attribute, the module list, the ID
// database) that is no regular file at the end of its links is as good as missing, and is never
// waited on: a named pipe's open waits for a writer, a device reads without end. A link to the
// file reads it, as the system's files are read. Each look runs in a child with a deadline.
struct SystemFileCase {
    const char *name;
    const char *path; // below the fake system
};
// Lets the test output name a case instead of printing its bytes.
void PrintTo(const SystemFileCase &c, std::ostream *os) { *os << c.name; }

class NotPlainSystemFile : public ::testing::TestWithParam<std::tuple<SystemFileCase, testsupport::NotPlain>> {};

TEST_P(NotPlainSystemFile, IsAsGoodAsMissingAndNeverWaitedOn)
{
    const auto &[file, kind] = GetParam();
    FakeSystem system;
    system.AddCard("card0", "0x8086", "0x46a6", "0", "i915", "i915");
    system.AddCard("card1", "0x1002", "0x73bf", "1", "amdgpu", "amdgpu");
    system.WriteModulesDep("kernel/drivers/gpu/drm/amd/amdgpu/amdgpu.ko: kernel/drivers/gpu/drm/drm.ko\n");
    const std::string path = system.Path(file.path);
    // The file's content is kept so the planted replacement can carry the same bytes.
    const std::string text = testsupport::TempDir::ReadFile(path);
    // Removal changes the result for each file: without card1's boot_vga card0 is chosen, without
    // vendor the description falls back to the module name, without modules.dep the module file
    // empties, and without pci.ids the description becomes numbers.
    const std::string whole = Described(display::PrimaryAdapter(system.Environment()));
    fs::remove(path);
    const std::string missing = Described(display::PrimaryAdapter(system.Environment()));
    // Without a difference the test could not tell a missing file from a read one.
    ASSERT_NE(whole, missing) << "the file makes a difference";
    if (!testsupport::PlantNotPlain(kind, path, text))
        GTEST_SKIP() << "this machine cannot make " << NotPlainName(kind);
    // Runs in a child with a deadline, so a read that blocks fails the test instead of hanging it.
    const auto said =
        testsupport::InChildWithin([&] { return Described(display::PrimaryAdapter(system.Environment())); });
    // A link to the file is followed and read as the file itself; any other kind counts as
    // missing.
    EXPECT_EQ(said, kind == testsupport::NotPlain::Link ? whole : missing);
}

// Two attributes of the boot card, the module list and the ID database.
const SystemFileCase kSystemFiles[] = {
    {"boot_vga", "sys/devices/pci0000:00/card1/boot_vga"},
    {"vendor", "sys/devices/pci0000:00/card1/vendor"},
    {"modules_dep", "modules/modules.dep"},
    {"pci_ids", "pci.ids"},
};
// Every file is combined with every non-plain kind; test names read file_as_kind.
INSTANTIATE_TEST_SUITE_P(PrimaryAdapter, NotPlainSystemFile,
                         ::testing::Combine(::testing::ValuesIn(kSystemFiles), ::testing::ValuesIn(testsupport::kNotPlain)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_as_" +
                                    NotPlainName(std::get<1>(info.param));
                         });

// Set variables replace all three places; unset ones give /sys, the running kernel's folder under
// /lib/modules from uname, and an empty ID path meaning libpci's own database.
TEST(DisplayEnvironment, VariablesReplaceTheSystemsPlaces)
{
    testsupport::ScopedEnv sysfs("KESTRUNE_SYSFS", "/fake/sys");
    testsupport::ScopedEnv modules("KESTRUNE_MODULES", "/fake/modules");
    testsupport::ScopedEnv pciIds("KESTRUNE_PCI_IDS", "/fake/pci.ids");
    auto environment = display::Environment::FromProcess();
    EXPECT_EQ(environment.sysfs, "/fake/sys");
    EXPECT_EQ(environment.modules, "/fake/modules");
    EXPECT_EQ(environment.pciIds, "/fake/pci.ids");

    // Set(nullptr) unsets each variable, as the defaults checked below show.
    for (testsupport::ScopedEnv *variable : {&sysfs, &modules, &pciIds})
        variable->Set(nullptr);
    environment = display::Environment::FromProcess();
    EXPECT_EQ(environment.sysfs, "/sys");
    EXPECT_TRUE(environment.modules.starts_with("/lib/modules/")) << environment.modules;
    EXPECT_EQ(environment.pciIds, "");
}

} // namespace
