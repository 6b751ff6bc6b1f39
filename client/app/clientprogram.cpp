#include "clientprogram.h"

#include "programshell.h"
#include "singleinstance.h"

#include "dialogs/clientdialogs.h"
#include "kit/shared.h"
#include "kstConfig/settings.h"
#include "services/clientkithost.h"
#include "services/objectfactory.h"
#include "services/qtdesktop.h"
#include "services/startup.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <cstdio>

namespace Kestrune::app {

namespace {

// The settings' default data and patch folders lie in the per-user application folder.
class ProgramFactory final : public ObjectFactory {
public:
    explicit ProgramFactory(std::string folder) : m_folder(std::move(folder)) {}
    std::unique_ptr<kstConfig::Settings> CreateSettings() override
    {
        kstConfig::SettingsEnvironment environment = kstConfig::DesktopEnvironment();
        environment.programFolder = m_folder;
        return std::make_unique<kstConfig::Settings>(environment);
    }

private:
    std::string m_folder;
};

} // namespace

class ClientProgram::Private {
public:
    // The client keeps a reference to its dialogs, which are made over the client and its kit
    // host just after it: nothing shows a dialog while the three are being made.
    explicit Private(std::string folder)
        : client(desktop, dialogs, folder), host(client), dialogs(client, host), shell(client, host, instance),
          factory(folder)
    {
    }

    QtDesktop desktop;
    Client client;
    ClientKitHost host;
    ClientDialogs dialogs;
    SingleInstance instance;
    QtProgramShell shell;
    ProgramFactory factory;
    bool started = false;
    bool closed = false;
};

ClientProgram::ClientProgram(std::string folder) : d(std::make_unique<Private>(std::move(folder)))
{
    d->shell.onMainClose = [this](bool fEnd) { Close(fEnd); };
}

ClientProgram::~ClientProgram()
{
    // A program that started and was never closed still releases its objects the ordinary way.
    if (!d->closed && d->client.Session().HasSoap())
        CloseApp(d->client, d->shell, false);
}

Started ClientProgram::Start(const std::string &commandLine)
{
    const Started started = Main(d->client, d->factory, d->shell, commandLine, kit::SharedFolder().toStdString());
    d->started = started == Started::Running;
    // Minimised to the tray where the desktop has no notification area, the program would have
    // neither a window nor an icon: the user must always be able to reach it.
    if (d->started && d->client.Program().Main() && !QSystemTrayIcon::isSystemTrayAvailable() &&
        !QApplication::activeWindow() && d->shell.MainHidden())
        d->client.Program().Main()->Show();
    if (d->started)
        std::fprintf(stderr, "kestrune: running, login server %s\n", d->client.Session().Server().host.c_str());
    return started;
}

void ClientProgram::Close(bool fEnd)
{
    if (d->closed)
        return;
    d->closed = true;
    // A copy that made no objects (the second copy, a start that failed) has nothing to close, and
    // must not report their absence into the running copy's error log.
    if (d->client.Session().HasSoap())
        CloseApp(d->client, d->shell, fEnd);
    std::fprintf(stderr, "kestrune: closed\n");
    if (onClosed)
        onClosed();
}

bool ClientProgram::Closed() const { return d->closed; }

Client &ClientProgram::client() { return d->client; }

} // namespace Kestrune::app
