#include "programshell.h"

#include "singleinstance.h"
#include "mainwindow.h"

#include "kit/frmsplashin.h"
#include "kit/frmsplashout.h"
#include "kit/messagebox.h"
#include "kit/skin.h"
#include "kit/skinnedwindow.h"
#include "main/frmmain.h"
#include "services/clientkithost.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <unistd.h>

namespace Kestrune::app {

QtProgramShell::QtProgramShell(Client &client, ClientKitHost &host, SingleInstance &instance)
    : m_client(client), m_host(host), m_instance(instance)
{
}

QtProgramShell::~QtProgramShell()
{
    m_closedMain.reset();
    m_main.reset();
    m_closedSplashes.clear();
}

bool QtProgramShell::AnotherCopyRunning()
{
    const bool another = !m_instance.Acquire([this] {
        if (m_main)
            m_main->Show();
    });
    if (another)
        std::fprintf(stderr, "kestrune: another copy is running\n");
    return another;
}

void QtProgramShell::BringRunningCopyForward() { m_instance.ActivateRunning(); }

void QtProgramShell::ShowMessage(const std::string &text, const std::string &title)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok);
    kit::StyleMessageBox(box);
    // A window manager that keeps a new program's windows from taking the focus would open it
    // behind the running copy's window, where the user never sees what they wait for.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void QtProgramShell::ShowSplashIn()
{
    m_splashIn = std::make_unique<kit::frmSplashIn>(m_host);
    m_splashIn->Load();
    m_splashIn->show();
}

void QtProgramShell::ConnectSplashIn(const std::string &statusCaption)
{
    if (m_splashIn)
        m_splashIn->Connect(m_host, statusCaption);
}

void QtProgramShell::UnloadSplashIn()
{
    if (!m_splashIn)
        return;
    if (!m_splashIn->Unloaded())
        m_splashIn->Unload();
    m_splashIn->hide();
    m_closedSplashes.push_back(std::move(m_splashIn));
}

MainWindow *QtProgramShell::LoadMain()
{
    m_main = std::make_unique<ProgramMainWindow>(m_client, m_host);
    m_main->onClose = [this](bool fEnd) {
        if (onMainClose)
            onMainClose(fEnd);
    };
    m_main->Load();
    return m_main.get();
}

void QtProgramShell::ShowSplashOut()
{
    // Closing because the display went: there is nothing to show it on.
    if (kit::DisplayLost())
        return;
    m_splashOut = std::make_unique<kit::frmSplashOut>(m_host);
    m_splashOut->Load();
    m_splashOut->show();
}

void QtProgramShell::UnloadSplashOut()
{
    if (!m_splashOut)
        return;
    if (!m_splashOut->Unloaded())
        m_splashOut->Unload();
    m_splashOut->hide();
    m_closedSplashes.push_back(std::move(m_splashOut));
}

void QtProgramShell::ProcessPending()
{
    if (!kit::DisplayLost())
        QCoreApplication::processEvents();
}

void QtProgramShell::UnloadAllWindows()
{
    UnloadSplashIn();
    // Every other window still open (a login window, a message, the preferences) unloads as it
    // would when closed, so that what it keeps on unload is kept; a modal one returns to its caller.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = dynamic_cast<kit::SkinnedWindow *>(widget);
            window != nullptr && window->Loaded() && !window->Unloaded() && (!m_main || widget != &m_main->Window()))
            window->Unload();
    if (m_main)
        m_main->Unload();
    UnloadSplashOut();
    m_closedMain = std::move(m_main);
}

bool QtProgramShell::MainHidden() const { return m_main && !m_main->Window().isVisible(); }

void QtProgramShell::EndProcess()
{
    // At once: no object is released one by one.
    ::_exit(0);
}

} // namespace Kestrune::app
