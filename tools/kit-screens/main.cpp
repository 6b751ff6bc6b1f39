// kestrune-screens <output folder>: every window of the kit, the main window's screens and the
// account and version dialogs, as the user sees it (cut to its outline, transparent outside), at
// display factors 1.0 and 0.8, plus the browser pane's page pictures, and a contact sheet of them
// all at 1.0. For people to look at; the tests check the same windows by their numbers.
#include "dialogs/frmlogin.h"
#include "dialogs/frmmultiplechoice.h"
#include "dialogs/frmupdateapp.h"
#include "dialogs/loginaccount.h"
#include "kit/frmabout.h"
#include "kit/frmerror.h"
#include "kit/frmgeneric.h"
#include "kit/frmsplashin.h"
#include "kit/frmsplashout.h"
#include "kit/fonts.h"
#include "kit/frmversioninfo.h"
#include "kit/shared.h"
#include "kit/snapshot.h"
#include "kit/systemmenu.h"
#include "kit/tooltips.h"
#include "mainscreens.h"
#include "samplehost.h"
#ifdef KESTRUNE_SCREENS_VIEWS
#include "viewscreens.h"
#endif

#include "com/error.h"
#include "kstConfig/settings.h"
#include "preferences/clientpreferenceshost.h"
#include "preferences/frmpreferences.h"
#include "services/client.h"
#include "services/desktop.h"
#include "services/objectfactory.h"
#include "services/qtdesktop.h"
#include "xml/xml.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {


// A session that never opens: the login window as the user first sees it.
class SampleAccount : public Kestrune::LoginAccount {
public:
    // SessionID reports the session field below, which nothing in this program changes from zero;
    // the other overrides answer at once and open no connection, so the login window can be built
    // and rendered without any server.
    int32_t SessionID() override { return session; }
    bool UpdateRequired() override { return false; }
    void UserLogin(const std::string &, const std::string &) override {}
    void PrepareConnection() override {}
    bool IsUserRegistered(const std::string &, bool) override { return true; }
    bool SendUserDetails(QWidget *, const std::string &) override { return true; }
    int32_t session = 0;
};

// Search results with a changed game, one whose new version is unknown, and three copies of one
// game on this computer.
constexpr const char *SampleResults = R"xml(<kst_searchresults><s s_a_type="1">
  <c c_id="1" c_name="WORKSTATION" c_local="1">
    <m m_name="c:">
      <d d_name="games_tesselund" d_text="\Games\Tesselund"><a a_id="10" a_name="Tesselund: Rivers &amp; Roads" v_id="102" v_name="1.2.0 (patched)" a_previous_v_id="101" a_previous_v_name="1.1.4" a_update_q="1"/></d>
      <d d_name="old_tesselund" d_text="\Old Games\Tesselund"><a a_id="10" a_name="Tesselund: Rivers &amp; Roads" v_id="-1" a_previous_v_id="101" a_previous_v_name="1.1.4" a_update_q="1"/></d>
    </m>
    <m m_name="d:">
      <d d_name="tesselund" d_text="\Tesselund"><a a_id="10" a_name="Tesselund: Rivers &amp; Roads" v_id="101" a_update_q="1"/></d>
    </m>
  </c></s></kst_searchresults>)xml";

// One entry of main's picture list: name becomes the file's stem, prepare runs on a fresh host
// before make builds the window over it, and main renders each entry once at factor 1.0 and once
// at 0.8.
struct Screen {
    const char *name;
    std::function<void(SampleHost &)> prepare;
    std::function<std::unique_ptr<kit::SkinnedWindow>(SampleHost &)> make;
};

// The preferences window over sample settings kept in a temporary folder.
class NoDialogs final : public Kestrune::Dialogs {
public:
    // Every dialog request is answered without showing anything: ShowGeneric returns
    // kit::AnswerNone and the rest do nothing, so a window that asks for a dialog while it loads
    // does not stop the rendering.
    int32_t ShowGeneric(Kestrune::WindowHandle, const std::string &, bool) override { return kit::AnswerNone; }
    void ShowMultipleChoice(Kestrune::WindowHandle, xml::Document &, const xml::NodeList &) override {}
    void ShowUpdateApp(Kestrune::WindowHandle, xml::Document &, const xml::Node &) override {}
    void ShowError(Kestrune::WindowHandle, const std::string &, const std::string &) override {}
    void ShowLogin(Kestrune::WindowHandle) override {}
};

// Stands in for the main window behind the preferences logic: IsCurrentVersion reports true and
// every other request is ignored.
class NoMainWindow final : public preferences::MainWindowLink {
public:
    void SetInTray(bool) override {}
    void RefreshBrowser() override {}
    bool IsCurrentVersion(bool, bool &) override { return true; }
    void SendUserDetails(Kestrune::WindowHandle, const std::string &) override {}
    void CloseApp(bool) override {}
};

// Renders the preferences window once per shot and returns how many pictures could not be written.
// Each shot builds its own temporary home, settings, client and window, so no value set for one
// tab is seen by the next.
int RenderPreferences(const QString &folder)
{
    int failures = 0;
    const struct {
        int16_t tab;
        double factor;
    } shots[] = {{1, 1.0}, {2, 1.0}, {3, 1.0}, {4, 1.0}, {5, 1.0}, {1, 0.8}, {2, 0.8}};
    for (const auto &shot : shots) {
        // Removed at the end of each pass, together with the registry and program folders made
        // inside it.
        QTemporaryDir home;
        kstConfig::SettingsEnvironment environment;
        environment.registryFolder = home.filePath("registry").toStdString();
        environment.programFolder = home.filePath("program").toStdString();
        environment.syncToDisk = false;
        Kestrune::QtDesktop desktop;
        NoDialogs dialogs;
        NoMainWindow main;
        Kestrune::Client client(desktop, dialogs, environment.programFolder.string());
        client.SetSettings(std::make_unique<kstConfig::Settings>(environment));
        Kestrune::ObjectFactory factory;
        // The application data object must be created in the client's data before AppDataDOM() can
        // return it for LoadXml.
        client.Data().Create(Kestrune::DataObject::AppDataDOM, factory);
        client.Data().AppDataDOM().LoadXml("<kst_applicationdata created='2024-03-05 14:07:09'/>");
        kstConfig::Settings &settings = client.Settings();
        settings.SetUsername("ann@example.org");
        // As the settings keep them: the patch folder as chosen, the search folders and an older
        // scanner path in drive form; the window shows each as the Linux path it is.
        settings.SetPatchPath("/home/ann/.local/share/kestrune/Patches");
        // Only tab 2 at 1.0 gets an empty search path, so that picture shows the tab with no
        // search folders while tab 2 at 0.8 shows the three folders of the string.
        settings.SetSearchPath(shot.tab == 2 && shot.factor == 1.0 ? ""
                                                                   : "Z:\\home\\ann\\Games|Z:\\mnt\\games\\Strategy|Z:\\mnt\\share");
        settings.SetPluginsAVToolPath("Z:\\usr\\bin\\clamscan");
        settings.SetPluginsUseAVTool(true);
        settings.SetStartupLogin(true);
        settings.SetStartupLatest(true);
        settings.SetAutoSystemTray(true);
        settings.SetAutoUpdatePeriod(6);
        settings.SetAutoUpdatePeriodUnits("Hour(s)");
        settings.SetAutoLastCheck("2024-03-06 09:00:00");
        settings.SetAutoNextCheck("2024-03-06 15:00:00");
        preferences::ClientPreferencesHost programHost(client);
        preferences::Preferences logic(settings, client.Data(), programHost, main);
        logic.programName = "Kestrune";
        SampleHost host;
        host.factor = shot.factor;
        // The window is loaded first; only then is the tab chosen, its graphics shown and the
        // timer run, so the window is on the wanted tab when it is synced and rendered.
        preferences::frmPreferences window(host, logic, nullptr);
        window.Load();
        logic.intCurrentTab = shot.tab;
        logic.DisplayGraphics(shot.tab);
        // Tab 1 passes "butApply" to the timer; every other tab passes an empty name.
        logic.tmrMain_Timer(true, shot.tab == 1 ? "butApply" : "");
        if (shot.tab == 3) {
            // Written into the logic's control table, not the widget; the Sync below carries it
            // onto the window like the other control values.
            logic.Ctl()["lblStatus"].text = "ClamAV selected to scan patches";
        }
        window.Sync();
        // For example tab 2 at factor 0.8 gives "<folder>/frmPreferences-tab2-0.8.png".
        const QString path = QString("%1/frmPreferences-tab%2-%3.png")
                                 .arg(folder)
                                 .arg(shot.tab)
                                 .arg(shot.factor == 1.0 ? QString("1.0") : QString("0.8"));
        // A picture that cannot be saved is reported and counted, and the remaining shots still
        // run.
        if (!kit::RenderWindow(window).save(path)) {
            std::fprintf(stderr, "kestrune-screens: cannot write %s\n", qPrintable(path));
            ++failures;
        }
        // Unloaded while the client, settings and temporary folder it was built over still exist;
        // they go out of scope right after.
        window.Unload();
    }
    return failures;
}

// Every picture at display factor 1.0 on one sheet, in rows, each named under it, so that a
// reviewer sees the whole product at once.
bool WriteContactSheet(const QString &folder)
{
    // Sizes in pixels: the sheet's fixed width, the space around and between pictures, and the
    // height kept for each caption.
    constexpr int SheetWidth = 2400, Gap = 16, Caption = 18;
    const QDir dir(folder);
    std::vector<std::pair<QString, QImage>> pictures;
    // The folder's PNG files in name order, so pictures sit on the sheet alphabetically.
    for (const QString &file : dir.entryList({"*.png"}, QDir::Files, QDir::Name)) {
        // Only factor 1.0 pictures are kept: names with "-0.8", the tall "-whole" view pictures
        // and a contact sheet left from an earlier run are left out. "frmAbout-1.0.png" and
        // "view-MyGames.png" stay; "view-MyGames-whole.png" does not.
        const bool atOne = !file.contains("-0.8") && !file.contains("-whole") && file != "contact-sheet.png";
        const QImage image(dir.filePath(file));
        if (atOne && !image.isNull())
            pictures.emplace_back(file.chopped(4), image);
    }
    // Lay the pictures out in rows first, to know the sheet's height.
    struct Place {
        QPoint at;
        size_t picture;
    };
    std::vector<Place> places;
    int x = Gap, y = Gap, rowHeight = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const QSize size = pictures[i].second.size();
        // A picture that would pass the right edge starts a new row, unless it is first in its row
        // (x still at Gap), so a picture wider than the sheet still gets placed. With x at 1900, a
        // 600-wide picture needs 1900 + 600 + 16 = 2516 > 2400 and wraps.
        if (x > Gap && x + size.width() + Gap > SheetWidth) {
            x = Gap;
            // The next row starts below the tallest picture of this row, its caption and one gap.
            y += rowHeight + Caption + Gap;
            rowHeight = 0;
        }
        places.push_back({QPoint(x, y), i});
        x += size.width() + Gap;
        rowHeight = std::max(rowHeight, size.height());
    }
    // The height follows from the last row's place; with no pictures at all it is 16 + 0 + 18 + 16
    // = 50 pixels.
    QImage sheet(SheetWidth, y + rowHeight + Caption + Gap, QImage::Format_RGB32);
    sheet.fill(QColor(0x1f, 0x28, 0x33));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(kit::SkinFont(8.25));
    painter.setPen(QColor(0xe4, 0xd3, 0xc5));
    for (const Place &place : places) {
        const auto &[name, image] = pictures[place.picture];
        painter.drawImage(place.at, image);
        // The caption sits 2 pixels under its picture and is at least 160 pixels wide, so a long
        // name under a narrow picture is not cut to the picture's width.
        painter.drawText(QRect(place.at.x(), place.at.y() + image.height() + 2, std::max(image.width(), 160), Caption - 2),
                         Qt::AlignLeft | Qt::AlignVCenter, name);
    }
    // Painting must end before the image is saved.
    painter.end();
    return sheet.save(dir.filePath("contact-sheet.png"));
}

} // namespace

int main(int argc, char **argv)
{
    // Qt is made to run without a display unless the caller chose a platform; this has to happen
    // before QApplication is built, which is when the platform is picked.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef KESTRUNE_SCREENS_VIEWS
    // Runs before QApplication so the web engine's environment and the view scheme are set up
    // before the application starts.
    PrepareViewScreens();
#endif
    QApplication app(argc, argv);
    // The usage check comes after QApplication exists; a wrong argument count exits with 2, unlike
    // the 1 for failed pictures.
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrune-screens <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    // BuildVersion gives the short "v" form, so the message shows the major and minor number only.
    const std::string message = "Your copy of Kestrune is up to date.\r\n\r\nVersion " + BuildVersion() +
                                " is the latest version for Linux & it needs no update.";
    const std::string question = "A new version of Kestrune is available.\r\n\r\nDo you want to download it now?";
    // Each call yields a window maker that keeps its own copies of the text, the flag and the
    // values.
    const auto generic = [](std::string text, bool asks, kit::GenericWindowValues values) {
        return [text, asks, values](SampleHost &host) {
            return std::make_unique<kit::frmGeneric>(host, nullptr, text, asks, values);
        };
    };
    // Leaves the host as built, with an empty skin and the loop's factor.
    const auto asIs = [](SampleHost &) {};
    const auto splashIn = [](SampleHost &host) { return std::make_unique<kit::frmSplashIn>(host); };
    const auto splashOut = [](SampleHost &host) { return std::make_unique<kit::frmSplashOut>(host); };
    // Returns a prepare step that sets the host's skin; the empty id gives the default look.
    const auto skin = [](const char *id) { return [id](SampleHost &host) { host.skin = id; }; };
    // Fourteen entries, each rendered at two factors: twenty-eight pictures.
    const Screen screens[] = {
        {"frmGeneric-message", asIs, generic(message, false, kit::GenericWindowValues::Client())},
        {"frmGeneric-question", asIs, generic(question, true, kit::GenericWindowValues::Client())},
        {"frmGeneric-downloadtool", asIs, generic(question, true, kit::GenericWindowValues::DownloadTool())},
        {"frmError", asIs,
         [](SampleHost &host) {
             return std::make_unique<kit::frmError>(host, nullptr, "Error",
                                                    "There was a problem sending your reminder email.\r\n\r\n"
                                                    "Please contact support@kestrune.example.");
         }},
        {"frmSplashIn", skin(""), splashIn},
        {"frmSplashIn-opla", skin("OPLA001"), splashIn},
        {"frmSplashIn-kovex", skin("KVX001"), splashIn},
        {"frmSplashOut", skin(""), splashOut},
        {"frmSplashOut-opla", skin("OPLA001"), splashOut},
        {"frmSplashOut-kovex", skin("KVX001"), splashOut},
        {"frmVersionInfo", skin(""),
         [](SampleHost &host) { return std::make_unique<kit::frmVersionInfo>(host, nullptr); }},
        {"frmAbout", skin(""), [](SampleHost &host) { return std::make_unique<kit::frmAbout>(host, nullptr); }},
        {"frmAbout-opla", skin("OPLA001"),
         [](SampleHost &host) { return std::make_unique<kit::frmAbout>(host, nullptr); }},
        {"frmAbout-kovex", skin("KVX001"),
         [](SampleHost &host) { return std::make_unique<kit::frmAbout>(host, nullptr); }},
    };

    int failures = 0;
    for (const auto &screen : screens) {
        for (double factor : {1.0, 0.8}) {
            // A fresh host per factor, so a skin set by one entry never carries over to the next.
            SampleHost host;
            host.factor = factor;
            screen.prepare(host);
            auto window = screen.make(host);
            window->Load();
            // The about window as the user sees it a moment after it opens: credits rising.
            if (auto *about = dynamic_cast<kit::frmAbout *>(window.get())) {
                // The scroll is driven by hand, 60 ticks, with an empty message pump set on the
                // window first.
                about->SetMessagePump([] {});
                for (int tick = 0; tick < 60; ++tick)
                    about->tmrScroll_Timer();
            }
            // E.g. "frmAbout-opla" at 0.8 is saved as "<folder>/frmAbout-opla-0.8.png".
            const QString path =
                QString("%1/%2-%3.png").arg(folder, screen.name, factor == 1.0 ? QString("1.0") : QString("0.8"));
            if (!kit::RenderWindow(*window).save(path)) {
                std::fprintf(stderr, "kestrune-screens: cannot write %s\n", qPrintable(path));
                ++failures;
            }
        }
    }
    // The splash while it logs in: the status text shown.
    {
        SampleHost host;
        // Default host: factor 1.0 and empty skin.
        kit::frmSplashIn splash(host);
        splash.Load();
        // Shown after Load, so the picture carries the status line the plain splash picture does
        // not.
        splash.Control("lblStatus")->show();
        if (!kit::RenderWindow(splash).save(folder + "/frmSplashIn-connecting-1.0.png"))
            ++failures;
    }
    // The about window's credits at two moments of their scroll (a tick every 25 ms).
    for (int ticks : {60, 240}) {
        SampleHost host;
        kit::frmAbout about(host, nullptr);
        // Here the empty pump is set before Load, then the ticks run.
        about.SetMessagePump([] {});
        about.Load();
        for (int tick = 0; tick < ticks; ++tick)
            about.tmrScroll_Timer();
        if (!kit::RenderWindow(about).save(QString("%1/frmAbout-tick%2-1.0.png").arg(folder).arg(ticks)))
            ++failures;
    }
    // A balloon tip over a button, as the pointer rests on it.
    {
        SampleHost host;
        QWidget window;
        window.resize(300, 120);
        auto *button = new QPushButton("Search", &window);
        button->move(20, 20);
        // Shown before the tip is added so the button has a place on the screen for mapToGlobal.
        window.show();
        kit::AddCustomToolTip(host, button, "Search this computer for installed games\nand graphics drivers.",
                              &window);
        const QPoint cursor = button->mapToGlobal(QPoint(30, 10));
        // A ToolTip help event sent straight to the button, with the button-local and global
        // position of a point 30 by 10 pixels into it, as Qt sends one when the pointer rests
        // there.
        QHelpEvent ask(QEvent::ToolTip, button->mapFromGlobal(cursor), cursor);
        QApplication::sendEvent(button, &ask);
        // The tip is looked for among the host window's children that are windows and visible;
        // each one found is rendered to the same file.
        for (QWidget *child : window.findChildren<QWidget *>())
            if (child->isWindow() && child->isVisible() && !kit::RenderWindow(*child).save(folder + "/balloontip.png"))
                ++failures;
    }
    // The tray menu, idle with the main window hidden, and busy searching.
    for (const bool busy : {false, true}) {
        SampleHost host;
        std::unique_ptr<QMenu> hTrayMenu;
        // The same sample host serves as both host arguments; the menu is owned through hTrayMenu,
        // which frees it at the end of each pass, and busy also selects kit::ScreenSearch as the
        // current screen.
        QMenu *menu = kit::CreateSystemMenu(host, host, hTrayMenu, busy, busy ? kit::ScreenSearch : 0);
        // Sized before it is shown, so the render has the menu's full size.
        menu->adjustSize();
        menu->show();
        if (!kit::RenderWindow(*menu).save(folder + (busy ? "/traymenu-busy.png" : "/traymenu.png")))
            ++failures;
        menu->hide();
    }
    for (const char *page : {"offline.gif", "error404.gif"}) {
        const QImage picture(kit::SharedFolder() + "/images/" + page);
        // A missing or unreadable GIF gives a null image; either that or a failed save counts
        // once. "offline.gif" becomes "page-offline.png".
        if (picture.isNull() || !picture.save(folder + "/page-" + QString(page).replace(".gif", ".png"))) {
            std::fprintf(stderr, "kestrune-screens: cannot render %s\n", page);
            ++failures;
        }
    }
    failures += RenderMainScreens(folder);
    // The account and version dialogs, over a client with sample search results.
    {
        // One temporary home and one settings object serve both factors; the clients below use
        // home's path as their program folder.
        QTemporaryDir home;
        kstConfig::SettingsEnvironment environment;
        environment.registryFolder = (home.path() + "/registry").toStdString();
        environment.programFolder = (home.path() + "/program").toStdString();
        kstConfig::Settings settings(environment);
        settings.SetUsername("ann@example.com");
        SampleAccount account;
        Kestrune::QtDesktop desktop;
        for (double factor : {1.0, 0.8}) {
            SampleHost host;
            host.factor = factor;
            NoDialogs dialogs;
            // A new client and search results per factor, so each factor's windows start from the
            // unchanged sample data.
            Kestrune::Client client(desktop, dialogs, home.path().toStdString());
            Kestrune::ObjectFactory factory;
            client.Data().Create(Kestrune::DataObject::SearchResultsDOM, factory);
            client.Data().SearchResultsDOM().LoadXml(SampleResults);
            // The three "a" nodes in document order: the changed game (v_id 102), the copy whose
            // v_id is -1, and the copy on d:.
            const xml::NodeList copies = client.Data().SearchResultsDOM().SelectNodes("//a");
            const QString suffix = factor == 1.0 ? "1.0" : "0.8";
            // Every dialog picture is saved as name plus this factor's suffix; failures are added
            // to main's count.
            const auto save = [&](QWidget &window, const QString &name) {
                if (!kit::RenderWindow(window).save(QString("%1/%2-%3.png").arg(folder, name, suffix)))
                    ++failures;
            };
            for (const char *skin : {"", "OPLA001", "KVX001"}) {
                host.skin = skin;
                Kestrune::frmLogin login(host, nullptr, settings, account);
                login.Load();
                // The name follows the skin's first character: "" gives "frmLogin", "OPLA001"
                // gives "frmLogin-opla" and any other gives "frmLogin-kovex".
                const QString name = QString("frmLogin") + (*skin == 0 ? "" : *skin == 'O' ? "-opla" : "-kovex");
                save(login, name);
                // The connecting picture is taken only with the default skin, from the same window
                // after its status is changed.
                if (*skin == 0) {
                    login.Form().SetConnectionStatus(Kestrune::StatusConnecting);
                    save(login, "frmLogin-connecting");
                }
            }
            // The update and choice windows below are drawn with the default skin.
            host.skin.clear();
            {
                // The changed copy is saved after loading, then again after OK on the same window,
                // as steps 1 and 2.
                Kestrune::frmUpdateApp changed(host, nullptr, client.Data().SearchResultsDOM(), copies.at(0));
                changed.Load();
                save(changed, "frmUpdateApp-step1");
                changed.butOK_Click();
                save(changed, "frmUpdateApp-step2");
            }
            {
                // The copy with v_id -1 is saved only after OK, as step 3.
                Kestrune::frmUpdateApp unknown(host, nullptr, client.Data().SearchResultsDOM(), copies.at(1));
                unknown.Load();
                unknown.butOK_Click();
                save(unknown, "frmUpdateApp-step3");
            }
            {
                // Built over all three copies; the first item is selected so the picture shows a
                // selection.
                Kestrune::frmMultipleChoice choice(host, nullptr, client.Data().SearchResultsDOM(), copies);
                choice.Load();
                choice.List()->item(0)->setSelected(true);
                save(choice, "frmMultipleChoice");
            }
        }
    }
    failures += RenderPreferences(folder);
#ifdef KESTRUNE_SCREENS_VIEWS
    failures += RenderViewScreens(folder);
#endif
    // Runs last because it reads every PNG already written to the folder.
    if (!WriteContactSheet(folder)) {
        std::fprintf(stderr, "kestrune-screens: cannot write the contact sheet\n");
        ++failures;
    }
    std::printf("kestrune-screens: pictures in %s\n", qPrintable(folder));
    // Exits with 1 if any picture failed, with 0 otherwise.
    return failures == 0 ? 0 : 1;
}
