#include "ui/controls.h"
#include "ui/uicontext.h"

#include <cstdio>

namespace installer {

ProgressBar::ProgressBar()
{
    SetProgress(0.0f);
}

bool ProgressBar::Create()
{
    (void)m_bar.SetFile(Context().MediaPath("progress_bar.tga"), false);
    (void)m_font.Build("Arial", 8, ColorRGBA::FromBytes(211, 203, 192, 204), false);
    return true;
}

void ProgressBar::SetProgress(float fraction)
{
    m_filledWidth = static_cast<int32_t>(static_cast<float>(Bounds().width) * fraction);
    char text[16];
    std::snprintf(text, sizeof text, "(%3.1f%%)", static_cast<double>(fraction * 98.9f + 1.1f));
    m_percentage = text;
}

bool ProgressBar::Draw()
{
    DrawSurface &surface = Context().Surface();
    const Rect &bounds = Bounds();
    surface.SetClip(Rect{bounds.x, bounds.y, m_filledWidth / 8 * 8, bounds.height});
    surface.DrawImage(m_bar, bounds.x, bounds.y, 1.0f);
    surface.SetClip(std::nullopt);
    m_font.DrawText(surface, m_textX, m_textY, m_percentage);
    return false;
}

} // namespace installer
