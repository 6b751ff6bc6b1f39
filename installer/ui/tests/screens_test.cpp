#include "installer/codepage.h"
#include "installer/stringtable.h"
#include "testsupport/tempdir.h"
#include "ui/screenhost.h"
#include "ui/screens.h"
#include "uitest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace installer {
namespace {

using test::TestContext;

class FakeHost : public ScreenHost {
public:
    void OpenRegistration() override { calls.push_back("registration"); }
    void OpenReadme() override { calls.push_back("readme"); }
    void OpenManual() override { calls.push_back("manual"); }
    void PlayGame() override { calls.push_back("play"); }
    void RunUninstall() override { calls.push_back("uninstall"); }
    void Exit() override { calls.push_back("exit"); }
    void StartInstall() override
    {
        calls.push_back("install");
        if (onStartInstall)
            onStartInstall();
    }
    void BrowseForInstallDir() override { calls.push_back("browse"); }
    void ConfirmCancel() override { calls.push_back("cancel"); }
    bool ExtractPackage(const std::string &package, const std::string &folder) override
    {
        calls.push_back("extract " + package + " to " + folder);
        return true;
    }
    void FinishInstall() override
    {
        calls.push_back("finish");
        finishing = true;
    }
    void ReportError(const std::string &message) override
    {
        errors.push_back(message);
        if (onError)
            onError();
    }
    void WriteMediaDir(const std::string &folder) override { mediaDir = folder; }
    void SetWindowTitle(const std::string &text) override { title = text; }
    void SetTitleText(const std::string &text) override { titleText = title = text; }
    std::string DefaultInstallDir() override { return "C:\\Program Files\\Orrindale\\Tesselund"; }
    std::string InstallFolder() const override { return installFolder; }
    void SetInstallFolder(const std::string &folder) override { installFolder = folder; }
    void SetDesktopIconFlag(bool flag) override { desktopIcon = flag; }
    bool CancelRequested() const override { return cancel; }
    bool FinishingBegun() const override { return finishing; }

    std::vector<std::string> calls;
    std::vector<std::string> errors;
    std::function<void()> onError;
    std::function<void()> onStartInstall;
    std::string mediaDir;
    std::string title;
    std::string titleText;
    std::string installFolder;
    bool desktopIcon = true;
    bool cancel = false;
    bool finishing = false;
};

// The screens of one run, with the disk folder as the current directory.
struct ScreensTest : ::testing::Test {
    void SetUp() override
    {
        charset = FontCharset();
        previousFolder = std::filesystem::current_path();
    }
    void TearDown() override
    {
        SetFontCharset(charset);
        std::filesystem::current_path(previousFolder);
    }
    void UseDisk(const std::string &folder)
    {
        std::filesystem::current_path(folder);
        registry.RegisterScreen(screens.language);
        registry.InitScreens(context.surface);
        registry.ShowScreen(screens.language);
    }
    void Click(int32_t x, int32_t y)
    {
        registry.DeliverMouse(EventMouseMove, x, y);
        registry.DeliverMouse(EventLeftDown, x, y);
        registry.DeliverMouse(EventLeftUp, x, y);
    }

    int charset = 0;
    std::filesystem::path previousFolder;
    TestContext context;
    ScreenRegistry registry{context};
    FakeHost host;
    StringTable strings;
    Screens screens{context, registry, host, strings};
};

TEST_F(ScreensTest, ApplyLanguageSwitchesMediaFolderAndCharacterSet)
{
    testsupport::TempDir disk;
    disk.Write("MediaFran/strings.txt", "LNG_CHARSET\tRUSSIAN_CHARSET\nSTR_APP_TITLE\tInstallation\n");
    disk.Write("MediaGerm/strings.txt", "LNG_CHARSET\trussian_charset\n");
    UseDisk(disk.Path());
    SetFontCharset(kEastEuropeCharset);

    EXPECT_TRUE(screens.ApplyLanguage(2));
    EXPECT_EQ(context.mediaFolder, "MediaFran");
    EXPECT_EQ(host.mediaDir, "MediaFran");
    EXPECT_EQ(FontCharset(), 204);
    EXPECT_EQ(host.titleText, "Installation");
    EXPECT_EQ(host.installFolder, host.DefaultInstallDir());
    const std::vector<Screen *> expected = {&screens.language, &screens.installMenu, &screens.options,
                                            &screens.licence,  &screens.playMenu,    &screens.progress,
                                            &screens.quality};
    EXPECT_EQ(registry.Screens(), expected);
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(ScreensTest, CharacterSetNamedInLowerCaseOrUnknownNumberChangesNothing)
{
    testsupport::TempDir disk;
    disk.Write("MediaGerm/strings.txt", "LNG_CHARSET\trussian_charset\n");
    UseDisk(disk.Path());
    SetFontCharset(kEastEuropeCharset);
    context.mediaFolder = "MediaGerm";
    EXPECT_TRUE(screens.ApplyLanguage(9));
    EXPECT_EQ(context.mediaFolder, "MediaGerm") << "a number outside 1 to 5 keeps the folder";
    EXPECT_EQ(FontCharset(), kEastEuropeCharset);
}

TEST_F(ScreensTest, MissingStringsAskForTheDiskUntilTheyLoad)
{
    testsupport::TempDir disk;
    UseDisk(disk.Path());
    host.onError = [&] {
        if (host.errors.size() == 3)
            disk.Write("MediaItal/strings.txt", "STR_APP_TITLE\tInstallazione\n");
    };
    EXPECT_TRUE(screens.ApplyLanguage(4));
    EXPECT_EQ(host.errors, std::vector<std::string>(3, Screens::kDiskPrompt));
    EXPECT_EQ(host.title, "Installazione");
}

TEST_F(ScreensTest, StringsThatNeverComeEndTheProgramAfterTheLastPrompt)
{
    testsupport::TempDir disk;
    UseDisk(disk.Path());
    EXPECT_FALSE(screens.ApplyLanguage(4));
    ASSERT_EQ(host.errors.size(), static_cast<size_t>(Screens::kDiskPrompts) + 1);
    EXPECT_EQ(host.errors.back(), Screens::kNoStrings);
    EXPECT_EQ(host.calls.back(), "exit");
}

struct TitleCase {
    double progress;
    bool cancelled;
    const char *title;
};

TEST(ProgressTitle, CarriesThePercentageWhileInstalling)
{
    constexpr TitleCase kCases[] = {
        {0.0, false, "Tesselund Installation - (1.1%)"},
        {0.25, false, "Tesselund Installation - (25.8%)"},
        // The title reckons in double precision, the bar in single: 50.55 rounds up here.
        {0.5, false, "Tesselund Installation - (50.6%)"},
        {0.999, false, "Tesselund Installation - (99.9%)"},
        {1.0, false, "Tesselund Installation"},
        {0.25, true, "Tesselund Installation"},
    };
    for (const TitleCase &c : kCases) {
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(ProgressScreen::WindowTitle(c.progress, c.cancelled), c.title);
    }
}

struct SampleDisk : ScreensTest {
    void SetUp() override
    {
        ScreensTest::SetUp();
        UseDisk(KESTRUNE_SAMPLE_DISK);
        host.onStartInstall = [this] {
            screens.progress.Reset();
            registry.ShowScreen(screens.progress);
        };
    }
};

TEST_F(SampleDisk, AScriptedRunVisitsEveryScreen)
{
    Click(60, 330); // French
    EXPECT_EQ(registry.Current(), &screens.installMenu);
    EXPECT_EQ(context.mediaFolder, "MediaFran");
    EXPECT_EQ(FontCharset(), kAnsiCharset);

    Click(20, 315); // install
    EXPECT_EQ(registry.Current(), &screens.licence);
    ASSERT_NE(screens.licence.Text(), nullptr);
    EXPECT_FALSE(screens.licence.Text()->Lines().empty());
    Click(300, 345); // cancel returns to the menu
    EXPECT_EQ(registry.Current(), &screens.installMenu);
    Click(20, 315);
    Click(160, 345); // accept
    EXPECT_EQ(registry.Current(), &screens.options);

    // The box gets the default folder on the first draw; "." then deletes at the caret.
    registry.RedrawScreens();
    EditBox &folder = *screens.options.FolderBox();
    EXPECT_EQ(folder.GetText(), host.DefaultInstallDir());
    registry.DeliverKey(KeyHome);
    registry.DeliverKey('.');
    EXPECT_EQ(host.installFolder, ":\\Program Files\\Orrindale\\Tesselund");
    registry.DeliverKey('D');
    EXPECT_EQ(host.installFolder, "D:\\Program Files\\Orrindale\\Tesselund");

    CheckBox &icon = *screens.options.DesktopIconBox();
    EXPECT_TRUE(icon.Checked());
    Click(icon.Bounds().x + 5, 275);
    EXPECT_FALSE(host.desktopIcon);

    Click(100, 345); // install
    EXPECT_EQ(registry.Current(), &screens.progress);
    screens.progress.SetProgress(0.5f);
    registry.UpdateScreens();
    EXPECT_EQ(host.title, "Tesselund Installation - (50.6%)");
    Click(250, 345); // cancel asks
    EXPECT_EQ(host.calls.back(), "cancel");

    registry.ShowScreen(screens.quality);
    Click(screens.quality.HighBox()->Bounds().x + 5, 275);
    Click(250, 345); // continue
    const std::vector<std::string> tail(host.calls.end() - 2, host.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"extract settingsHigh.pak to D:\\Program Files\\Orrindale\\Tesselund",
                                              "finish"}));
}

TEST_F(SampleDisk, DeletingTheWholeFolderTextEmptiesTheFolderAndTheBoxStaysEmpty)
{
    Click(60, 310); // English
    Click(20, 315);
    Click(160, 345);
    registry.RedrawScreens();
    EditBox &folder = *screens.options.FolderBox();
    while (!folder.GetText().empty())
        registry.DeliverKey(EditBox::kKeyBackspace);
    EXPECT_EQ(host.installFolder, "");
    registry.RedrawScreens();
    EXPECT_EQ(folder.GetText(), "");
}

TEST_F(SampleDisk, QualityBoxesActAsAPair)
{
    Click(60, 310);
    registry.ShowScreen(screens.quality);
    CheckBox &low = *screens.quality.LowBox();
    CheckBox &high = *screens.quality.HighBox();
    EXPECT_EQ(low.Bounds().x, 150) << "INT_QUALITY1_X of the sample strings";
    const size_t before = host.calls.size();
    Click(250, 345);
    EXPECT_EQ(host.calls.size(), before) << "continue with neither box does nothing";

    Click(low.Bounds().x + 5, 275);
    Click(high.Bounds().x + 5, 275);
    EXPECT_FALSE(low.Checked());
    EXPECT_TRUE(high.Checked());
    Click(high.Bounds().x + 5, 275);
    EXPECT_FALSE(high.Checked());
    EXPECT_FALSE(low.Checked());
}

TEST_F(SampleDisk, ProgressJumpFadesTheNewFrameInOverSixSeconds)
{
    Click(60, 310);
    ProgressScreen &progress = screens.progress;
    progress.Reset();
    registry.ShowScreen(progress);
    registry.UpdateScreens();
    EXPECT_EQ(progress.CurrentFrame(), 1);
    EXPECT_EQ(progress.Frame(1).Alpha(), 1.0f);

    progress.SetProgress(0.25f);
    registry.UpdateScreens();
    EXPECT_EQ(progress.PreviousFrame(), 1);
    EXPECT_EQ(progress.CurrentFrame(), 3) << "frame 2 skipped";
    EXPECT_TRUE(progress.CrossFading());
    context.now += 3000;
    progress.Update();
    EXPECT_FLOAT_EQ(progress.Frame(3).Alpha(), 0.5f);
    EXPECT_FLOAT_EQ(progress.Frame(1).Alpha(), 0.5f);
    context.now += 3001;
    progress.Update();
    EXPECT_FALSE(progress.CrossFading());
    EXPECT_EQ(progress.Frame(3).Alpha(), 1.0f);
    EXPECT_EQ(progress.Frame(1).Alpha(), 0.0f);

    progress.SetProgress(1.0f);
    progress.Update();
    EXPECT_EQ(progress.CurrentFrame(), 10);
    EXPECT_EQ(progress.PreviousFrame(), 10);
    EXPECT_EQ(progress.Frame(10).Alpha(), 1.0f);
    EXPECT_EQ(progress.Bar().PercentageText(), "(100.0%)");
    EXPECT_EQ(host.title, "Tesselund Installation");
}

// The loop draws only on request: the progress screen asks while a fade runs or the bar moves.
TEST_F(SampleDisk, ProgressAsksForFramesOnlyWhileItsLookChanges)
{
    Click(60, 310);
    ProgressScreen &progress = screens.progress;
    progress.Reset();
    registry.ShowScreen(progress);
    registry.UpdateScreens();
    (void)context.TakeRedrawRequest();
    registry.UpdateScreens();
    EXPECT_FALSE(context.TakeRedrawRequest()) << "at rest";

    progress.SetProgress(0.25f);
    registry.UpdateScreens();
    EXPECT_TRUE(context.TakeRedrawRequest()) << "a new frame fades in";
    context.now += 3000;
    registry.UpdateScreens();
    EXPECT_TRUE(context.TakeRedrawRequest()) << "half way through the fade";
    context.now += 3001;
    registry.UpdateScreens();
    EXPECT_TRUE(context.TakeRedrawRequest()) << "the fade's end";
    registry.UpdateScreens();
    EXPECT_FALSE(context.TakeRedrawRequest());

    progress.SetProgress(0.26f);
    registry.UpdateScreens();
    EXPECT_TRUE(context.TakeRedrawRequest()) << "the percentage changed";
}

TEST_F(SampleDisk, ProgressShownWithoutAResetStartsFromTheFirstFrame)
{
    Click(60, 310);
    registry.ShowScreen(screens.progress);
    screens.progress.SetProgress(1.0f);
    registry.UpdateScreens();
    EXPECT_EQ(screens.progress.CurrentFrame(), 10);
}

} // namespace
} // namespace installer
