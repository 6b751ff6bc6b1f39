#include "programshell.h"

#include "singleinstance.h"
#include "mainwindow.h"

#include "kit/frmsplashin.h"
#include "kit/frmsplashout.h"

#include <QApplication>
#include <QMessageBox>

#include <unistd.h>

namespace Kestrune::app {

QtProgramShell::QtProgramShell(Client &client, kit::KitHost &host, SingleInstance &instance)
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
    return !m_instance.Acquire([this] {
        if (m_main)
            m_main->Show();
    });
}

void QtProgramShell::BringRunningCopyForward() { m_instance.ActivateRunning(); }

void QtProgramShell::ShowMessage(const std::string &text, const std::string &title)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok);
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
        m_splashIn->Connect(statusCaption);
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
    m_main->onClose = [this] {
        if (onMainClose)
            onMainClose();
    };
    m_main->Load();
    return m_main.get();
}

void QtProgramShell::ShowSplashOut()
{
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

void QtProgramShell::ProcessPending() { QCoreApplication::processEvents(); }

void QtProgramShell::UnloadAllWindows()
{
    UnloadSplashIn();
    if (m_main)
        m_main->Unload();
    UnloadSplashOut();
    m_closedMain = std::move(m_main);
}

void QtProgramShell::EndProcess()
{
    // At once: no object is released one by one.
    ::_exit(0);
}

} // namespace Kestrune::app
