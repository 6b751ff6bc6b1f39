#include "services/qtdesktop.h"

#include "kit/messagebox.h"
#include "kit/shared.h"

#include "logger/eventlogger.h"
#include "services/dates.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QNetworkInformation>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace Kestrune {

QWidget *WidgetOf(WindowHandle handle)
{
    // Only handles of live top-level widgets are turned back into widgets.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (HandleOf(widget) == handle)
            return widget;
    return nullptr;
}

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

WindowHandle HandleOf(const QWidget *widget)
{
    return widget == nullptr ? 0 : reinterpret_cast<WindowHandle>(widget->window());
}

std::string LocaleInfoOf(const QLocale &locale, int32_t type)
{
    switch (type) {
    case LocaleShortDate: return PatternFromQt(locale.dateFormat(QLocale::ShortFormat).toStdString());
    case LocaleTimeFormat: return PatternFromQt(locale.timeFormat(QLocale::LongFormat).toStdString());
    default: return {};
    }
}

void QtDesktop::ShowErrorMessage(const std::string &text, const std::string &title)
{
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok);
    kit::StyleMessageBox(box);
    box.exec();
}

void QtDesktop::RestoreCursor()
{
    while (QApplication::overrideCursor() != nullptr)
        QApplication::restoreOverrideCursor();
}

int32_t QtDesktop::AskErrorAction(const logger::Report &report)
{
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", static_cast<uint32_t>(report.number));
    QMessageBox box(QMessageBox::Critical, Text(report.project),
                    Text(report.description) + "\n\n" + QObject::tr("Error %1 in %2.%3").arg(number, Text(report.module), Text(report.procedure)) +
                        (report.source.empty() ? QString() : "\n" + Text(report.source)),
                    QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QApplication::activeWindow());
    kit::StyleMessageBox(box);
    switch (box.exec()) {
    case QMessageBox::Abort: return logger::ActionLeave;
    case QMessageBox::Retry: return logger::ActionRetry;
    case QMessageBox::Ignore: return logger::ActionGoOn;
    default: return logger::ActionLeave; // closed without a choice
    }
}

std::string QtDesktop::LocaleInfo(int32_t type) { return LocaleInfoOf(QLocale::system(), type); }

WindowHandle QtDesktop::ForegroundWindow() { return HandleOf(QApplication::activeWindow()); }

WindowHandle QtDesktop::OwnerWindow(WindowHandle window)
{
    const QWidget *widget = WidgetOf(window);
    return widget == nullptr ? 0 : HandleOf(widget->parentWidget());
}

std::vector<WindowInfo> QtDesktop::ProgramWindows()
{
    std::vector<WindowInfo> windows;
    for (const QWidget *widget : QApplication::topLevelWidgets())
        windows.push_back({HandleOf(widget), HandleOf(widget->parentWidget()), widget->isVisible()});
    return windows;
}

std::optional<bool> QtDesktop::ScreenSaverActive()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    // Desktops answer on one of the two object paths.
    for (const char *path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
        const QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", path,
                                                                 "org.freedesktop.ScreenSaver", "GetActive");
        const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            return reply.arguments().first().toBool();
        if (reply.errorName() == "org.freedesktop.DBus.Error.ServiceUnknown" ||
            reply.errorName() == "org.freedesktop.DBus.Error.NoReply")
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> QtDesktop::PickFolder(WindowHandle owner, const std::string &title, const std::string &prompt,
                                                 bool newStyle)
{
    // The prompt says what the folder is for: it stands above the chooser, in one window.
    QDialog box(WidgetOf(owner));
    box.setObjectName("dlgPickFolder");
    box.setWindowTitle(QString::fromStdString(title.empty() ? kit::ProgramName() : title));
    auto *layout = new QVBoxLayout(&box);
    auto *text = new QLabel(QString::fromStdString(prompt), &box);
    text->setObjectName("lblPrompt");
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    auto *chooser = new QFileDialog(&box);
    chooser->setWindowFlags(Qt::Widget);
    chooser->setOption(QFileDialog::DontUseNativeDialog);
    chooser->setOption(QFileDialog::ShowDirsOnly);
    chooser->setFileMode(QFileDialog::Directory);
    // From the user's home, not from wherever the program was started.
    chooser->setDirectory(QDir::homePath());
    if (!newStyle)
        chooser->setOption(QFileDialog::ReadOnly); // the older picker makes no new folders
    layout->addWidget(chooser);
    QObject::connect(chooser, &QFileDialog::finished, &box, &QDialog::done);
    box.resize(640, 480);
    if (box.exec() != QDialog::Accepted || chooser->selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = chooser->selectedFiles().first();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.toStdString();
}

std::optional<std::string> QtDesktop::Open(const std::string &text) { return m_launcher.Open(text); }

std::optional<std::string> QtDesktop::StartProgram(const std::string &program, const std::vector<std::string> &arguments)
{
    return m_launcher.StartProgram(program, arguments);
}

std::optional<bool> QtDesktop::NetworkReachable()
{
    // Looking for a backend loads plugins: a machine without one is not asked again at each call.
    if (!QNetworkInformation::instance() && !m_backendLookedFor) {
        m_backendLookedFor = true;
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }
    if (!QNetworkInformation::instance())
        return std::nullopt;
    switch (QNetworkInformation::instance()->reachability()) {
    case QNetworkInformation::Reachability::Online:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Local: // a login server on the local network answers
        return true;
    case QNetworkInformation::Reachability::Disconnected:
        return false;
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return std::nullopt;
}

} // namespace Kestrune
