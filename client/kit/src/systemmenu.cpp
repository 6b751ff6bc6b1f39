/*
 * Builds the tray's context menu. SystemMenuDates turns stored timestamps into locale-formatted
 * text. SystemMenuEntries lays out a fixed list of entries with their ids and their grayed,
 * checked and default states. CreateSystemMenu replaces the caller's owned QMenu with a fresh one
 * built from that list. Each action carries its entry id as data and, when triggered, posts a
 * command message with that id to a TrayHook: the one passed in, or the program-wide one. Every
 * step runs inside a logger::Procedure.
 */
#include "kit/systemmenu.h"

#include "kit/kithost.h"
#include "kit/shared.h"
#include "kit/skin.h"
#include "kit/systray.h"

#include "logger/procedure.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>

namespace kit {

// Text that does not parse as yyyy-MM-dd HH:mm:ss comes back unchanged, so an empty or differently
// written date still shows as stored.
std::string SystemMenuDates::DisplayDate(const std::string &value)
{
    const QDateTime date = QDateTime::fromString(QString::fromStdString(value), "yyyy-MM-dd HH:mm:ss");
    if (!date.isValid())
        return value;
    const QLocale locale;
    // The long time form keeps the seconds; the time zone it may end with says nothing here.
    QString time = locale.timeFormat(QLocale::LongFormat);
    // Only a run of t letters at the very end is removed, with the spaces around it; a zone placed
    // elsewhere in the format stays.
    time.remove(QRegularExpression("\\s*t+\\s*$"));
    // trimmed drops any space left at either end when the locale's date or time form is empty.
    return date.toString(locale.dateFormat(QLocale::ShortFormat) + " " + time).trimmed().toStdString();
}

std::vector<TrayMenuEntry> SystemMenuEntries(KitHost &host, SystemMenuDates &dates, bool busy, int16_t screen,
                                             bool mainVisible, const std::string &programName)
{
    logger::Procedure build(host.ErrorEntry(), "basSkin", "CreateSystemMenu");
    std::string lastUpdate, lastCheck, nextCheck;
    // Each date is read and formatted in its own step; a string its step never assigns stays
    // empty, and the label then ends after the colon.
    build.Run([&] { lastUpdate = dates.DisplayDate(dates.LastDatabaseUpdate()); });
    build.Run([&] { lastCheck = dates.DisplayDate(dates.AutoLastCheck()); });
    build.Run([&] { nextCheck = dates.DisplayDate(dates.AutoNextCheck()); });
    // Job entries are grayed while busy and checked when screen names their job, so at most one of
    // the three shows a check.
    const auto job = [&](int32_t id, const char *text, int16_t jobScreen) {
        return TrayMenuEntry{id, text, false, busy, screen == jobScreen, false};
    };
    // The separator reuses id 0x2000, but CreateSystemMenu adds no action for separators, so that
    // id is only ever dispatched from the first entry.
    const TrayMenuEntry separator{0x2000, {}, true, false, false, false};
    // The low four bits of each id become the index SysTray::Clicked receives through TrayHook:
    // for example, 0x2006 for Search arrives as index 6. Launch is grayed while the main window is
    // visible and is the default entry while it is hidden.
    return {
        {0x2000, "Last Update: " + lastUpdate},
        {0x2001, "Last Check: " + lastCheck},
        {0x2002, "Next Check: " + nextCheck},
        separator,
        {0x2003, "&Launch " + programName, false, mainVisible, false, !mainVisible},
        {0x2004, "&Preferences", false, busy},
        job(0x2005, "&Get Latest Data", ScreenDataUpdate),
        job(0x2006, "&Search", ScreenSearch),
        job(0x2007, "&Refresh", ScreenRefresh),
        separator,
        {0x2008, "&Help"},
        {0x2009, "&About", false, busy},
        separator,
        {0x200A, "&Exit", false, busy},
    };
}

QMenu *CreateSystemMenu(KitHost &host, SystemMenuDates &dates, std::unique_ptr<QMenu> &hTrayMenu, bool busy,
                        int16_t screen, TrayHook *hook)
{
    TrayHook &target = hook != nullptr ? *hook : TrayHook::Program();
    logger::Procedure create(host.ErrorEntry(), "basSkin", "CreateSystemMenu");
    // The old menu is destroyed before the new one is made, which also drops its actions and their
    // connections.
    create.Run([&] { hTrayMenu.reset(); });
    create.Run([&] { hTrayMenu = std::make_unique<QMenu>(); });
    // The returned pointer stays owned by hTrayMenu; the result is null when the creation step
    // left it empty.
    if (hTrayMenu == nullptr)
        return nullptr;
    QMenu *menu = hTrayMenu.get();
    std::vector<TrayMenuEntry> entries;
    create.Run(
        [&] { entries = SystemMenuEntries(host, dates, busy, screen, IsFormVisible("frmMain"), ProgramName()); });
    for (const TrayMenuEntry &entry : entries) {
        create.Run([&] {
            if (entry.separator) {
                menu->addSeparator();
                return;
            }
            QAction *action = menu->addAction(QString::fromStdString(entry.text));
            action->setData(entry.id);
            action->setEnabled(!entry.grayed);
            // Only checked entries are made checkable, so the others show no check box at all.
            action->setCheckable(entry.checked);
            action->setChecked(entry.checked);
            // The desktop shows the default entry in bold.
            if (entry.isDefault)
                menu->setDefaultAction(action);
            // The command arrives after the menu has closed, as a posted message would, so a
            // handler may build the next menu (destroying this one) or close the program.
            const int32_t id = entry.id;
            // id is copied because entries is a local vector that is gone once the function
            // returns. target is captured by reference, so a hook passed in must outlive the
            // menu's actions.
            QObject::connect(
                action, &QAction::triggered, qApp, [&target, id] { target.SubWndProc(CommandMessage, id, 0); },
                Qt::QueuedConnection);
        });
    }
    return menu;
}

} // namespace kit
