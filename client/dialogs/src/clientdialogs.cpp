#include "dialogs/clientdialogs.h"

#include "dialogs/frmmultiplechoice.h"
#include "dialogs/frmupdateapp.h"
#include "kit/frmgeneric.h"
#include "services/qtdesktop.h"

#include <QApplication>

namespace Kestrune {

QWidget *OwnerWidget(WindowHandle handle)
{
    if (handle == 0)
        return nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (HandleOf(widget) == handle)
            return widget;
    return nullptr;
}

void ClientDialogs::ShowGeneric(WindowHandle owner)
{
    kit::frmGeneric::Show(m_host, OwnerWidget(owner));
}

void ClientDialogs::ShowMultipleChoice(WindowHandle owner)
{
    if (m_client == nullptr)
        return;
    frmMultipleChoice window(m_host, OwnerWidget(owner), *m_client);
    window.ShowModal();
}

void ClientDialogs::ShowUpdateApp(WindowHandle owner)
{
    if (m_client == nullptr)
        return;
    frmUpdateApp window(m_host, OwnerWidget(owner), *m_client);
    window.ShowModal();
}

} // namespace Kestrune
