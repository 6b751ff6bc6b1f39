#include "installer/mediapath.h"
#include "ui/controls.h"
#include "ui/uicontext.h"

#include <cstdio>
#include <memory>

namespace installer {

bool TextBox::LoadText(const std::string &path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(LocalPath(path).c_str(), "rb"), &std::fclose);
    if (!file || m_font == nullptr)
        return false;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, file.get()) != nullptr) {
        const std::string line(buffer);
        std::vector<WrappedLine> pieces;
        (void)m_font->WrapText(Bounds(), kAlignLeft, line, pieces);
        if (pieces.empty())
            pieces.push_back({});
        size_t start = 0;
        for (const WrappedLine &piece : pieces) {
            const size_t length = std::min(static_cast<size_t>(piece.length), line.size() - start);
            std::string text = line.substr(start, length);
            start += length;
            // Line ends are not drawn; a CR-LF file reads the same as an LF one.
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            m_lines.push_back(std::move(text));
        }
    }
    return true;
}

bool TextBox::Create()
{
    const Rect &bounds = Bounds();
    m_textArea = {bounds.x + 15, bounds.y + 10, bounds.width - 55, bounds.height - 20};
    auto bar = std::make_unique<ScrollBar>();
    bar->SetBounds({bounds.x + bounds.width - 20, bounds.y, 22, bounds.height});
    m_bar = &AddChild(std::move(bar));
    AddCallback(*m_bar, [](Control &) { return 0; });
    if (m_font != nullptr) {
        const int32_t lineHeight = m_font->LineHeight();
        const auto contentHeight = static_cast<int32_t>(m_lines.size()) * lineHeight;
        if (contentHeight != 0)
            m_bar->SetContentHeight(contentHeight);
        m_bar->SetStepSize(lineHeight);
        m_bar->SetVisibleHeight(bounds.height);
        if (m_bar->ContentHeight() > 0)
            m_bar->SetPageFraction(static_cast<float>(m_bar->VisibleHeight()) /
                                   static_cast<float>(m_bar->ContentHeight()));
        m_bar->SetPosition(0.0f);
    }
    (void)m_bar->Create();
    return true;
}

bool TextBox::Draw()
{
    if (m_font == nullptr)
        return false;
    DrawSurface &surface = Context().Surface();
    surface.SetClip(m_textArea);
    const int32_t lineHeight = m_font->LineHeight();
    const double p = static_cast<double>(m_bar != nullptr ? m_bar->Position() : 0.0f) * static_cast<double>(m_lines.size());
    auto first = static_cast<int64_t>(p);
    auto y = static_cast<int32_t>(m_textArea.y - (p - static_cast<double>(first)) * lineHeight);
    for (auto i = first; i >= 0 && i < static_cast<int64_t>(m_lines.size()) && y <= m_textArea.y + m_textArea.height;
         ++i, y += lineHeight)
        m_font->DrawText(surface, m_textArea.x, y, m_lines[static_cast<size_t>(i)]);
    if (m_bar != nullptr)
        (void)m_bar->Draw();
    surface.SetClip(std::nullopt);
    return true;
}

bool TextBox::OnMouse(int code)
{
    (void)Control::OnMouse(code);
    return false;
}

} // namespace installer
