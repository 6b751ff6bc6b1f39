/*
 * Tests for kit::SysTray, the notification-area icon. It runs over FakeTray, which records the
 * calls the tray makes, and TrayHook, whose SubWndProc is fed window messages by hand. They check
 * tip cutting, adding and removing the icon together with the hook's installed state, and which
 * pictures are taken as the tray icon. They also check how command and mouse messages become
 * Recorder events, that the last tray put in receives events, and how failures reach the host's
 * error entry. The menu tests check the entries SystemMenuEntries builds for each busy state and
 * running screen, and that CreateSystemMenu's actions send their command back to the tray.
 */
#include "fakehost.h"
#include "kit/shared.h"
#include "kit/systemmenu.h"
#include "kit/systray.h"
#include "systray_p.h"

#include "testsupport/inchild.h"
#include "testsupport/notplain.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QImageWriter>
#include <QLocale>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// The notification area as a record of what the tray asked of it.
struct FakeTray : kit::TrayBackend {
    // Kept outside the backend so a test can still read it after the SysTray that owns the backend
    // is destroyed. adds and deletes count calls, and shown follows the latest one.
    struct State {
        bool available = true;
        int adds = 0, deletes = 0;
        bool shown = false;
        QString tip;
        qint64 icon = 0; // cacheKey of the shown icon
        // Makes ModifyTip throw, to drive the tray's error path.
        bool failTip = false;
    };
    explicit FakeTray(State &state) : s(state) {}
    bool Available() const override { return s.available; }
    // A null icon or tip is recorded as 0 or an empty tip.
    void Add(const QIcon *icon, const QString *tip) override
    {
        ++s.adds;
        s.shown = true;
        s.icon = icon != nullptr ? icon->cacheKey() : 0;
        s.tip = tip != nullptr ? *tip : QString();
    }
    void ModifyIcon(const QIcon &icon) override { s.icon = icon.cacheKey(); }
    void ModifyTip(const QString &tip) override
    {
        if (s.failTip)
            throw std::runtime_error("tip refused");
        s.tip = tip;
    }
    void Delete() override
    {
        ++s.deletes;
        s.shown = false;
    }
    // Refers to a State that must outlive this backend.
    State &s;
};

// Turns each event into a string of its name, button and icon id, so tests can compare whole
// sequences.
struct Recorder : kit::SysTrayEvents {
    std::vector<std::string> events;
    void MouseMove(int32_t id) override { events.push_back("MouseMove " + std::to_string(id)); }
    void MouseDown(int16_t b, int32_t id) override { Add("MouseDown", b, id); }
    void MouseUp(int16_t b, int32_t id) override { Add("MouseUp", b, id); }
    void MouseDblClick(int16_t b, int32_t id) override { Add("MouseDblClick", b, id); }
    void MenuClick(int16_t index) override { events.push_back("MenuClick " + std::to_string(index)); }
    void Add(const char *name, int16_t button, int32_t id)
    {
        events.push_back(std::string(name) + " " + std::to_string(button) + " " + std::to_string(id));
    }
};

// Members are built in declaration order, so tray is made last, after everything it refers to, and
// is destroyed first.
struct TrayFixture : ::testing::Test {
    FakeHost host;
    FakeTray::State state;
    kit::TrayHook hook;
    QWidget mainWindow;
    Recorder recorder;
    std::unique_ptr<kit::SysTray> tray = Make();

    // Each call makes another SysTray that shares the state, hook and main window, with its events
    // going to recorder until SetEvents changes them.
    std::unique_ptr<kit::SysTray> Make()
    {
        auto made = std::make_unique<kit::SysTray>(host, &mainWindow, std::make_unique<FakeTray>(state), &hook);
        made->SetEvents(&recorder);
        return made;
    }
};

// Writes a red 16x16 image in the given format and returns its path. A failed write fails the
// calling test, but the path is still returned.
QString IconFile(const QString &folder, const char *name, const char *format)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString path = folder + "/" + name;
    QImageWriter writer(path, format);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return path;
}

TEST_F(TrayFixture, TipOf70CharactersShows63)
{
    const QString tip(70, 'k');
    tray->SetTrayTip(tip);
    EXPECT_EQ(state.adds, 0) << "only kept while out of the tray";
    tray->SetInTray(true);
    EXPECT_EQ(state.tip, QString(63, 'k'));
    EXPECT_EQ(tray->TrayTip(), tip) << "kept whole";
    // Sixty-four x characters plus é are shown as 63 x characters, so the cut falls before the
    // extra character.
    tray->SetTrayTip(QString(64, 'x') + "é");
    EXPECT_EQ(state.tip, QString(63, 'x'));
    tray->SetTrayTip("");
    EXPECT_EQ(state.tip, "") << "an empty tip clears the shown one";
    // Sixty-two a characters plus two é make 64 characters. Cutting to 63 keeps exactly one é
    // whole, which shows the cut counts characters, not UTF-8 bytes.
    EXPECT_EQ(kit::ShownTrayTip(QString(62, 'a') + "éé"), QString(62, 'a') + "é") << "cut by characters";
}

TEST_F(TrayFixture, InTrayAddsOnceAndRemovesOnlyWhatItAdded)
{
    // Before any tip is set, the tip is the program's name.
    EXPECT_EQ(tray->TrayTip(), "Kestrune");
    // Taking out an icon that was never added calls no Delete.
    tray->SetInTray(false);
    EXPECT_EQ(state.deletes, 0);
    tray->SetInTray(true);
    // A second SetInTray(true) while the icon is in adds nothing.
    tray->SetInTray(true);
    EXPECT_EQ(state.adds, 1);
    EXPECT_EQ(state.tip, "Kestrune");
    EXPECT_TRUE(tray->InTray());
    EXPECT_TRUE(hook.Installed());
    tray->SetInTray(false);
    EXPECT_EQ(state.deletes, 1);
    EXPECT_FALSE(hook.Installed());
    tray->SetInTray(true);
    tray.reset(); // its end takes the icon out
    EXPECT_EQ(state.deletes, 2);
    EXPECT_FALSE(state.shown);
    EXPECT_FALSE(hook.Installed());
}

TEST_F(TrayFixture, WithoutANotificationAreaTheIconStaysOut)
{
    state.available = false;
    // Without a notification area, nothing is added and the hook stays uninstalled, so a
    // right-button callback sent to the hook produces no event.
    tray->SetInTray(true);
    EXPECT_FALSE(tray->InTray());
    EXPECT_EQ(state.adds, 0);
    EXPECT_FALSE(hook.Installed());
    hook.SubWndProc(kit::TrayCallbackMessage, 0, kit::RightButtonDown);
    EXPECT_TRUE(recorder.events.empty());
}

// What another program or the user put at a picture's name (the shipped files may be the user's own
// folder) is no picture, and is never waited on: a named pipe's open waits for a writer. Each read
// runs in a child with a deadline.
class NotPlainPicture : public ::testing::TestWithParam<testsupport::NotPlain> {};

TEST_P(NotPlainPicture, IsNoPictureAndNeverWaitedOn)
{
    testsupport::TempDir dir;
    const QString folder = QString::fromStdString(dir.Path());
    // A real icon is written first and its bytes read back, so PlantNotPlain can put the same
    // picture behind a link.
    const QString shipped = IconFile(folder, "KS.ico", "ico");
    const QByteArray picture = kit::PictureBytes(shipped);
    ASSERT_FALSE(picture.isEmpty());
    // A link leads to a picture, which a shipped file may be (an install made of links); the
    // others are none.
    if (!testsupport::PlantNotPlain(GetParam(), shipped.toStdString(), picture.toStdString()))
        GTEST_SKIP() << "this machine cannot make " << NotPlainName(GetParam());
    // For this scope the share folder is the temporary one, so SharedPicture looks in the same
    // place as the direct load.
    const testsupport::ScopedEnv share("KESTRUNE_SHARE", dir.Path().c_str());
    // The child returns both outcomes in one string, one for the tray load and one for the window
    // picture.
    const auto said = testsupport::InChildWithin([&] {
        const bool tray = kit::TrayPicture::Load(shipped).kind == kit::TrayPicture::Kind::Icon;
        const bool window = !kit::SharedPicture("KS.ico").isNull();
        return std::string(tray ? "tray icon" : "no tray icon") + ", " + (window ? "picture" : "no picture");
    });
    EXPECT_EQ(said, GetParam() == testsupport::NotPlain::Link ? "tray icon, picture" : "no tray icon, no picture");
}

// One case for each kind in kNotPlain, named by NotPlainName.
INSTANTIATE_TEST_SUITE_P(SharedFiles, NotPlainPicture, ::testing::ValuesIn(testsupport::kNotPlain),
                         [](const auto &info) { return std::string(NotPlainName(info.param)); });

TEST_F(TrayFixture, OnlyAnIconPictureIsTaken)
{
    testsupport::TempDir dir;
    const QString folder = QString::fromStdString(dir.Path());
    const kit::TrayPicture icon = kit::TrayPicture::Load(IconFile(folder, "KS.ico", "ico"));
    const kit::TrayPicture bitmap = kit::TrayPicture::Load(IconFile(folder, "KS.png", "png"));
    ASSERT_EQ(icon.kind, kit::TrayPicture::Kind::Icon);
    ASSERT_EQ(bitmap.kind, kit::TrayPicture::Kind::Bitmap);
    // A file that does not exist loads as Kind::None.
    EXPECT_EQ(kit::TrayPicture::Load(folder + "/missing.ico").kind, kit::TrayPicture::Kind::None);

    tray->SetTrayIcon(icon);
    tray->SetInTray(true);
    EXPECT_EQ(state.icon, icon.image.cacheKey());
    // A bitmap and an empty picture are both ignored, so the kept and the shown icon remain the
    // first icon.
    tray->SetTrayIcon(bitmap);
    tray->SetTrayIcon({});
    EXPECT_EQ(tray->TrayIcon().cacheKey(), icon.image.cacheKey()) << "kept";
    EXPECT_EQ(state.icon, icon.image.cacheKey()) << "shown";
    const kit::TrayPicture other = kit::TrayPicture::Load(IconFile(folder, "other.ico", "ico"));
    tray->SetTrayIcon(other);
    EXPECT_EQ(state.icon, other.image.cacheKey()) << "an icon changes the shown one";
}

TEST_F(TrayFixture, MenuCommandsReachTheTrayByTheirLowFourBits)
{
    std::vector<int32_t> reachedMain;
    // Runs after the tray has seen each message and records every command's first parameter, to
    // prove each one is passed on to the main window.
    hook.SetMainProcedure([&](int32_t message, int32_t first, int32_t) {
        if (message == kit::CommandMessage)
            reachedMain.push_back(first);
    });
    tray->SetInTray(true);
    // A command becomes MenuClick only when its high word is 0 and bit 0x2000 is set. The event
    // then carries the low four bits: 0x200A gives 10 and 0xA003 gives 3. 0x1F00 and 0x4321 both
    // lack bit 0x2000.
    const struct {
        int32_t first;
        const char *event;
    } cases[] = {
        {0x2005, "MenuClick 5"},
        {0x200A, "MenuClick 10"},
        {0xA003, "MenuClick 3"}, // high word 0, bit 0x2000 set
        {0x12005, nullptr},      // high word 1: an accelerator
        {0x8005, nullptr},       // bit 0x2000 clear
        {0x1F00, nullptr},
        {0x4321, nullptr}, // a foreign identifier
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        recorder.events.clear();
        hook.SubWndProc(kit::CommandMessage, c.first, 0);
        if (c.event != nullptr)
            EXPECT_EQ(recorder.events, std::vector<std::string>{c.event});
        else
            EXPECT_TRUE(recorder.events.empty());
    }
    EXPECT_EQ(reachedMain.size(), std::size(cases)) << "every command still reaches the main window";
    // HiWord sign-extends, so 0xFFFF0000 gives -1, not 65535.
    EXPECT_EQ(kit::HiWord(int32_t(0xFFFF0000)), -1);
}

TEST_F(TrayFixture, MouseMessagesBecomeEventsAsThePointerMakesThem)
{
    tray->SetInTray(true);
    // Sends each message as a tray callback for this icon's id and returns only the events that
    // this batch produced.
    const auto send = [&](const std::vector<int32_t> &messages) {
        recorder.events.clear();
        for (int32_t m : messages)
            hook.SubWndProc(kit::TrayCallbackMessage, kit::SysTray::IconId, m);
        return recorder.events;
    };
    using Events = std::vector<std::string>;
    // A context click must become right button (2) down and up, and a trigger the same with the
    // left button (1). A double click gives MouseDblClick then MouseUp, and a middle click gives
    // nothing.
    EXPECT_EQ(send(kit::TrayMouseMessages(QSystemTrayIcon::Context)), (Events{"MouseDown 2 0", "MouseUp 2 0"}));
    EXPECT_EQ(send(kit::TrayMouseMessages(QSystemTrayIcon::Trigger)), (Events{"MouseDown 1 0", "MouseUp 1 0"}));
    EXPECT_EQ(send(kit::TrayMouseMessages(QSystemTrayIcon::DoubleClick)),
              (Events{"MouseDblClick 1 0", "MouseUp 1 0"}));
    EXPECT_EQ(send(kit::TrayMouseMessages(QSystemTrayIcon::MiddleClick)), Events{});
    // A pointer move carries no button, and a right double click reports button 2.
    EXPECT_EQ(send({kit::MouseMoveMessage, kit::RightButtonDoubleClick}), (Events{"MouseMove 0", "MouseDblClick 2 0"}));

    tray->SetInTray(false);
    EXPECT_EQ(send({kit::LeftButtonDown}), Events{}) << "nothing arrives once the icon is out";
}

TEST_F(TrayFixture, TheLastTrayPutInGetsTheEvents)
{
    tray->SetInTray(true);
    Recorder second;
    // The second tray shares the hook, so after it is put in, the command reaches only its
    // recorder.
    auto other = Make();
    other->SetEvents(&second);
    other->SetInTray(true);
    hook.SubWndProc(kit::CommandMessage, 0x2006, 0);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(second.events, std::vector<std::string>{"MenuClick 6"});
    tray->SetInTray(false); // the first one's removal leaves the second one's hook
    EXPECT_TRUE(hook.Installed());
}

TEST_F(TrayFixture, FailuresGoToTheErrorEntryUnderTheOperation)
{
    // The icon is put in before the failure is set, so the add succeeds and only the later tip
    // change throws.
    tray->SetInTray(true);
    state.failTip = true;
    host.answer = kit::ErrorAction::GoOn;
    tray->SetTrayTip("new tip");
    ASSERT_EQ(host.errors.size(), 1u);
    // The report is the operation's name with (Let), then the thrown message.
    EXPECT_EQ(host.errors[0], "SysTray.TrayTip (Let): tip refused");
    // Logged with the display off: the tray class never shows the error window.
    EXPECT_EQ(host.kinds[0], kit::ProcedureKind::Quiet);
    EXPECT_EQ(tray->TrayTip(), "new tip") << "went on with the next statement";
    host.answer = kit::ErrorAction::Leave;
    tray->SetTrayTip("newer tip");
    EXPECT_EQ(tray->TrayTip(), "new tip") << "left the operation";
}

// Reduces each entry to text, grayed, checked and default, with a separator written as "-", so a
// whole menu compares in one assertion.
std::vector<std::tuple<std::string, bool, bool, bool>> Rows(const std::vector<kit::TrayMenuEntry> &entries)
{
    std::vector<std::tuple<std::string, bool, bool, bool>> rows;
    for (const auto &e : entries)
        rows.emplace_back(e.separator ? "-" : e.text, e.grayed, e.checked, e.isDefault);
    return rows;
}

TEST(TrayMenu, BusyGreysAllButLaunchHelpAndTheDates)
{
    FakeHost host;
    using Row = std::tuple<std::string, bool, bool, bool>; // text, grey, check, default
    // Busy with the search screen running and the main window visible: the date lines, the
    // separators and Help stay enabled, and every other command is grayed. Search is checked and
    // nothing is the default.
    const std::vector<Row> busySearching{
        {"Last Update: n/a", false, false, false},
        {"Last Check: n/a", false, false, false},
        {"Next Check: n/a", false, false, false},
        {"-", false, false, false},
        {"&Launch Kestrune", true, false, false}, // the main window is visible
        {"&Preferences", true, false, false},
        {"&Get Latest Data", true, false, false},
        {"&Search", true, true, false},
        {"&Refresh", true, false, false},
        {"-", false, false, false},
        {"&Help", false, false, false},
        {"&About", true, false, false},
        {"-", false, false, false},
        {"&Exit", true, false, false},
    };
    EXPECT_EQ(Rows(kit::SystemMenuEntries(host, host, true, kit::ScreenSearch, true, "Kestrune")), busySearching);

    // Idle with the main window hidden: Launch becomes the default, nothing is grayed, and only
    // Refresh, the running screen, is checked.
    const auto idle = kit::SystemMenuEntries(host, host, false, kit::ScreenRefresh, false, "Kestrune");
    ASSERT_EQ(idle.size(), 14u);
    EXPECT_EQ(Rows({idle[4]}), (std::vector<Row>{{"&Launch Kestrune", false, false, true}}));
    for (const auto &e : idle) {
        EXPECT_FALSE(e.grayed) << e.text;
        EXPECT_EQ(e.checked, e.id == 0x2007) << e.text;
    }
    // Separators share 0x2000 with the first date line. The commands run from 0x2003 to 0x200A in
    // menu order, so their low four bits are the MenuClick numbers 3 to 10.
    const int32_t ids[] = {0x2000, 0x2001, 0x2002, 0x2000, 0x2003, 0x2004, 0x2005,
                           0x2006, 0x2007, 0x2000, 0x2008, 0x2009, 0x2000, 0x200A};
    for (size_t i = 0; i < idle.size(); ++i)
        EXPECT_EQ(idle[i].id, ids[i]) << i;

    // Each running job checks its own entry, and only that one.
    const std::pair<int16_t, int32_t> jobs[] = {{kit::ScreenDataUpdate, 0x2005}, {kit::ScreenSearch, 0x2006},
                                                {kit::ScreenRefresh, 0x2007}, {0, 0}, {1, 0}, {5, 0}};
    for (const auto &[screen, checkedId] : jobs)
        for (bool busy : {false, true})
            for (const auto &e : kit::SystemMenuEntries(host, host, busy, screen, false, "Kestrune")) {
                SCOPED_TRACE(std::to_string(screen) + " " + e.text);
                EXPECT_EQ(e.checked, e.id == checkedId);
                // While busy, every non-separator entry from 0x2004 up is grayed except Help
                // (0x2008). Launch stays enabled here because the main window is hidden. Screens
                // 0, 1 and 5 check nothing, since no entry has id 0.
                EXPECT_EQ(e.grayed, busy && e.id >= 0x2004 && e.id != 0x2008 && !e.separator);
            }
}

TEST(TrayMenu, DateLinesShowTheDisplayFormat)
{
    const QLocale before;
    // UK English gives a day/month/year date. The previous locale is restored right after the
    // entries are built, so later tests see it unchanged.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    FakeHost host;
    host.lastUpdate = "2024-03-05 14:07:09";
    host.lastCheck = "not a date";
    const auto entries = kit::SystemMenuEntries(host, host, false, 0, false, "Kestrune");
    QLocale::setDefault(before);
    // A readable timestamp is shown in the locale's short form, unreadable text is shown as it is,
    // and the next check, not set here, shows n/a.
    EXPECT_EQ(entries[0].text, "Last Update: 05/03/2024 14:07:09");
    EXPECT_EQ(entries[1].text, "Last Check: not a date");
    EXPECT_EQ(entries[2].text, "Next Check: n/a");
}

TEST(TrayMenu, MenuIsRebuiltAndItsCommandsReachTheTray)
{
    FakeHost host;
    FakeTray::State state;
    kit::TrayHook hook;
    Recorder recorder;
    kit::SysTray tray(host, nullptr, std::make_unique<FakeTray>(state), &hook);
    tray.SetEvents(&recorder);
    tray.SetInTray(true);

    std::unique_ptr<QMenu> hTrayMenu;
    // hTrayMenu owns the menu. Building again replaces it and destroys the first menu, which the
    // QPointer then reports as null.
    const QPointer<QMenu> first = kit::CreateSystemMenu(host, host, hTrayMenu, false, kit::ScreenDataUpdate, &hook);
    ASSERT_NE(first, nullptr);
    QMenu *menu = kit::CreateSystemMenu(host, host, hTrayMenu, true, kit::ScreenDataUpdate, &hook);
    EXPECT_EQ(first, nullptr) << "the earlier menu is destroyed";
    ASSERT_EQ(menu, hTrayMenu.get());
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), 14);
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[6]->text(), "&Get Latest Data");
    // The running data-update screen checks Get Latest Data, and being busy greys it.
    EXPECT_TRUE(actions[6]->isChecked());
    EXPECT_FALSE(actions[6]->isEnabled());
    EXPECT_TRUE(actions[10]->isEnabled()) << "Help";
    EXPECT_EQ(menu->defaultAction(), actions[4]) << "Launch, the main window being hidden";
    EXPECT_EQ(actions[4]->text().toStdString(), "&Launch " + kit::ProgramName());

    // Help's trigger produces no event until the event loop runs; then it gives MenuClick 8, from
    // Help's id 0x2008.
    actions[10]->trigger();
    EXPECT_TRUE(recorder.events.empty()) << "the command arrives after the menu has closed";
    QApplication::processEvents();
    EXPECT_EQ(recorder.events, std::vector<std::string>{"MenuClick 8"});
    EXPECT_TRUE(host.errors.empty());
}

} // namespace
