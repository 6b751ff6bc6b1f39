#include "mainwindow.h"

#ifdef KESTRUNE_WEB_ENGINE
#include "browser/webenginepane.h"

#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformintegration.h>
#endif

#include "main/clientmainhost.h"
#include "main/frmmain.h"
#include "main/mainshell.h"
#include "preferences/clientpreferenceshost.h"
#include "preferences/frmpreferences.h"
#include "preferences/preferences.h"

#include "services/basconnect.h"
#include "services/bassearch.h"
#include "services/clientkithost.h"
#include "services/desktop.h"
#include "services/qtdesktop.h"

namespace Kestrune::app {

namespace {

#ifdef KESTRUNE_WEB_ENGINE
// Whether the platform in use composes a window's texture children (OpenGL, drawn through the
// window's RHI). The offscreen platform does not, and refuses the child: the window's next flush
// then crashes. Beside an X display it still makes OpenGL contexts (GLX), so a context that can be
// made says nothing of this.
bool ComposesTextureChildren()
{
    const QPlatformIntegration *platform = QGuiApplicationPrivate::platformIntegration();
    return platform != nullptr && platform->hasCapability(QPlatformIntegration::RhiBasedRendering) &&
           platform->hasCapability(QPlatformIntegration::OpenGL);
}
#endif

// What the preferences window asks of the main window and the program.
class PreferencesLink final : public preferences::MainWindowLink {
public:
    PreferencesLink(Client &client, frmMain &window, std::function<void(bool)> closeApp)
        : m_client(client), m_window(window), m_closeApp(std::move(closeApp))
    {
    }
    void SetInTray(bool inTray) override { m_window.Shell().SetInTray(inTray); }
    void RefreshBrowser() override { m_window.brwMain().Refresh(); }
    bool IsCurrentVersion(bool offerOptionalUpdate, bool &reportUpToDate) override
    {
        return Kestrune::IsCurrentVersion(m_client, offerOptionalUpdate, reportUpToDate);
    }
    void SendUserDetails(WindowHandle owner, const std::string &username) override
    {
        Kestrune::SendUserDetails(m_client, owner, username);
    }
    // "Close now and restart" ends the program at once: the flag goes all the way.
    void CloseApp(bool fEnd) override
    {
        if (m_closeApp)
            m_closeApp(fEnd);
    }

private:
    Client &m_client;
    frmMain &m_window;
    std::function<void(bool)> m_closeApp;
};

} // namespace

ProgramMainWindow::ProgramMainWindow(Client &client, ClientKitHost &kit)
    : m_host(std::make_unique<ClientMainHost>(client, kit, [&client] { return IsConnectionOnline(client); }))
{
    m_host->closeApp = [this] {
        if (onClose)
            onClose(false);
    };
    // One logic object for the run, so its fields carry over between openings; a window each time.
    m_host->showPreferences = [this, &client, &kit](QWidget *owner) {
        if (!m_preferences) {
            m_preferencesLink = std::make_unique<PreferencesLink>(client, *m_window, [this](bool fEnd) {
                if (onClose)
                    onClose(fEnd);
            });
            m_preferencesHost = std::make_unique<preferences::ClientPreferencesHost>(client);
            m_preferences = std::make_unique<preferences::Preferences>(client.Settings(), client.Data(),
                                                                       *m_preferencesHost, *m_preferencesLink);
        }
        preferences::frmPreferences window(kit, *m_preferences, owner);
        window.ShowModal();
    };
#ifdef KESTRUNE_WEB_ENGINE
    m_window = std::make_unique<frmMain>(m_host->Hosts(), nullptr,
                                         browser::EnginePanes([host = m_host.get()] { return host->DataPath(); }));
#else
    m_window = std::make_unique<frmMain>(m_host->Hosts());
#endif
    m_host->SetMainWindow(m_window.get());
#ifdef KESTRUNE_WEB_ENGINE
    // A web pane draws through a texture (OpenGL) once it first shows a page. Qt chooses how a
    // window is drawn when it makes the native window, from the children it has then; a pane's
    // surface arriving after that makes Qt replace the main window's native window, and
    // window-manager rules and accessibility tools lose it. A hidden texture child from the start
    // lets the window be made the way the panes need; it draws nothing and starts no engine.
    // Where the platform composes no such child, or no OpenGL context can be made, there is nothing
    // to prepare.
    if (QOpenGLContext probe; ComposesTextureChildren() && probe.create()) {
        auto *textureChild = new QOpenGLWidget(m_window.get());
        textureChild->setObjectName("texturePlaceholder");
        textureChild->hide();
    }
#endif
}

ProgramMainWindow::~ProgramMainWindow()
{
    // The window first: its unload still uses the host.
    m_window.reset();
}

void ProgramMainWindow::Load() { m_window->Load(); }

WindowHandle ProgramMainWindow::Handle() { return HandleOf(m_window.get()); }

void ProgramMainWindow::Show()
{
    m_window->ShowWindow(true);
    m_window->BringToFront();
}

void ProgramMainWindow::RefreshBrowser() { m_window->brwMain().Refresh(); }

void ProgramMainWindow::Unload()
{
    if (m_window->Loaded() && !m_window->Unloaded())
        m_window->Unload();
}

} // namespace Kestrune::app
