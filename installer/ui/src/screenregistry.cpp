#include "ui/screenregistry.h"

#include "installer/canvas.h"
#include "ui/uicontext.h"

#include <algorithm>

namespace installer {

void ScreenRegistry::RegisterScreen(Screen &screen)
{
    screen.SetVisible(false);
    m_screens.push_back(&screen);
}

bool ScreenRegistry::IsRegistered(const Screen &screen) const
{
    return std::find(m_screens.begin(), m_screens.end(), &screen) != m_screens.end();
}

void ScreenRegistry::InitScreens(DrawSurface &surface)
{
    m_context.SetSurface(&surface);
    surface.SetClip(std::nullopt);
    // By index: creating a screen may register others.
    for (size_t i = 0; i < m_screens.size(); ++i)
        (void)m_screens[i]->Create();
}

void ScreenRegistry::ShowScreen(Screen &screen)
{
    if (m_current != nullptr)
        m_current->SetVisible(false);
    m_current = &screen;
    screen.SetVisible(true);
    RedrawScreens();
}

void ScreenRegistry::RedrawScreens()
{
    if (!m_context.HasSurface())
        return;
    for (Screen *screen : m_screens) {
        if (screen->Visible())
            (void)screen->Draw();
    }
    m_context.Surface().Present();
    ++m_redraws;
}

void ScreenRegistry::UpdateScreens()
{
    for (Screen *screen : m_screens) {
        if (screen->Visible())
            (void)screen->Update();
    }
    if (m_current != nullptr)
        (void)m_current->Update();
}

void ScreenRegistry::DeliverMouse(int code, int32_t windowX, int32_t windowY)
{
    m_context.mouseX = windowX - m_stage.x;
    m_context.mouseY = windowY - m_stage.y;
    if (m_current != nullptr)
        (void)m_current->OnMouse(code);
}

void ScreenRegistry::DeliverKey(int code)
{
    if (m_current != nullptr)
        (void)m_current->OnKey(code);
}

} // namespace installer
