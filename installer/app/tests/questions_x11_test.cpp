// Each question of the installer, asked in the real box program on a real X server and answered
// with the key Return alone, as a user who has put the disk in presses it: Return takes the answer
// that loses nothing. At a disk prompt it looks for the disk again (no would take back every file
// of the disks before), at the cancel question it cancels, as the user just asked, and at the
// offers it takes what is offered; at the restart question it answers no, for a restart would end
// every program the user has open. A disk prompt that the display never shows looks again too.
// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include "app/installerapp.h"
#include "installer/testsupport/machine.h"
#include "rar4writer.h"
#include "testsupport/inchild.h"
#include "testsupport/scopedenv.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "installer/testsupport/x11box.h"
#include "installer/testsupport/x11manager.h"
#include <X11/keysym.h>

namespace installer {
namespace {

namespace fs = std::filesystem;
using namespace test;

class Questions;

struct Question {
    const char *what;
    // More lines of the disk's string table.
    std::string strings;
    // The boxes the user sees, one after another.
    int boxes;
    // Before the question: the world it is asked in.
    std::function<void(Questions &)> arrange;
    // Done by the user as each box shows, before Return: a disk put in.
    std::function<void(Questions &)> onBox;
    // Asks, and checks what the answer did.
    std::function<void(Questions &)> askAndCheck;
};

void PrintTo(const Question &c, std::ostream *out) { *out << c.what; }

class Questions : public Machine, public ::testing::WithParamInterface<Question> {
public:
    SpawnProcessRunner realBoxes;

    void SetUp() override
    {
        Machine::SetUp();
        fs::copy_file(MsgBoxProgram(), disk / "MsgBox");
        runner.boxes = &realBoxes;
        diskStrings = GetParam().strings;
        Make();
    }

    // The programs started, by their file's name.
    bool Started(const std::string &name) const
    {
        return std::any_of(runner.calls.begin(), runner.calls.end(),
                           [&](const ScriptedRunner::Call &call) { return fs::path(call.program).filename() == name; });
    }

    // The installer's window around its own questions, without a window on the screen.
    std::unique_ptr<InstallerApp> App()
    {
        auto app = std::make_unique<InstallerApp>(paths);
        app->SetStartFolder(disk.string());
        app->SetProcessRunner(runner);
        app->SetOpener([](const std::string &) {});
        EXPECT_TRUE(app->Strings().Load((disk / "MediaEngl/strings.txt").string()));
        return app;
    }
};

TEST_P(Questions, ReturnAloneLosesNothing)
{
    const Question &c = GetParam();
    if (c.arrange)
        c.arrange(*this);
    std::atomic<int> answered{0};
    std::thread user([&] {
        const DisplayHandle display = OpenDisplay();
        for (int i = 0; display && i < c.boxes; ++i) {
            const Window box = WaitForWindow(display.get(), "Tesselund");
            if (box == 0)
                return;
            if (c.onBox)
                c.onBox(*this);
            SendKey(display.get(), box, XK_Return);
            if (!WaitUntilGone(display.get(), box))
                return;
            ++answered;
        }
    });
    c.askAndCheck(*this);
    user.join();
    EXPECT_EQ(answered, c.boxes);
    EXPECT_EQ(runner.Boxes().size(), static_cast<size_t>(c.boxes));
}

const Question kQuestions[] = {
    {"the first disk's prompt", "", 1, [](Questions &t) { fs::remove(t.disk / "cd1"); },
     [](Questions &t) { WriteFile(t.disk / "cd1", ""); },
     [](Questions &t) {
         EXPECT_TRUE(t.setup->StartInstall()) << "the installation goes on with the disk";
         EXPECT_TRUE(fs::exists(t.install / "Tesselund"));
     }},
    {"the next disk's prompt", "PATH_SOURCE1\tcd2:maps.rar 4\n", 1,
     [](Questions &t) { ASSERT_TRUE(rar4::WriteArchive((t.disk / "maps.rar").string(), {{"Data/map.dat", "map!"}})); },
     [](Questions &t) { WriteFile(t.disk / "cd2", ""); },
     [](Questions &t) {
         ASSERT_TRUE(t.setup->StartInstall());
         t.setup->InstallThread();
         EXPECT_TRUE(t.flags.extractionFinished) << "the disks before are kept";
         EXPECT_EQ(ReadAll(t.install / "Data/Sub0/f0.dat"), std::string(100, 'c'));
         EXPECT_EQ(ReadAll(t.install / "Data/map.dat"), "map!");
     }},
    {"the additional installation's question", "", 1, {}, {},
     [](Questions &t) {
         EXPECT_TRUE(t.Install());
         EXPECT_TRUE(t.Started("setup")) << "the editor's setup runs";
     }},
    {"the restart question", "INT_FORCEREBOOT\t1\n", 2,
     [](Questions &t) { t.paths.restartCommand = {"restart-for-test"}; t.Make(); }, {},
     [](Questions &t) {
         EXPECT_TRUE(t.Install());
         EXPECT_FALSE(t.Started("restart-for-test")) << "restarted on Return alone";
     }},
    {"the cancel question", "MSG_ARE_YOU_SURE\tStop the installation?\n", 1, {}, {},
     [](Questions &t) {
         const auto app = t.App();
         app->ConfirmCancel();
         EXPECT_TRUE(app->flags.cancel) << "cancelled, as the user asked";
     }},
    {"the manual's offer of a reader",
     "PATH_READER_INSTALL\tReader\\setup\nMSG_CONFIRM_READER_INSTALL\tInstall a reader?\nPATH_MANUAL\tmanual.pdf\n", 1,
     {}, {},
     [](Questions &t) {
         t.App()->OpenManual();
         EXPECT_TRUE(t.Started("setup")) << "the reader's setup runs";
     }},
};

INSTANTIATE_TEST_SUITE_P(Installer, Questions, ::testing::ValuesIn(kQuestions),
                         [](const ::testing::TestParamInfo<Question> &info) { return TestName(info.param.what); });

// A disk prompt that the display never shows (its window manager takes the box's map request and
// never maps it) is given up after the box's limit and looks for the disk again, as a yes does:
// the installation goes on once the disk is in.
class UnshownPrompt : public Machine {};

TEST_F(UnshownPrompt, LooksForTheDiskAgain)
{
    fs::copy_file(MsgBoxProgram(), disk / "MsgBox");
    SpawnProcessRunner realBoxes;
    runner.boxes = &realBoxes;
    Make();
    fs::remove(disk / "cd1");
    runner.onBox = [this](const ScriptedRunner::Call &) {
        if (runner.Boxes().size() == 2)
            WriteFile(disk / "cd1", "");
    };
    const SlowWindowManager manager(std::nullopt);
    ASSERT_TRUE(manager.Managing()) << "no X display, or another window manager";
    const testsupport::ScopedEnv limit("KESTRUNE_BOX_SHOW_LIMIT_MS", "300");
    // In a process of its own: a prompt waited for without end is ended there.
    const std::optional<std::string> said = testsupport::InChildWithin([this] {
        const bool started = setup->StartInstall();
        return std::string(started ? "went on" : "stopped") + " after " + std::to_string(runner.Boxes().size());
    });
    EXPECT_EQ(said, "went on after 2");
}

} // namespace
} // namespace installer
