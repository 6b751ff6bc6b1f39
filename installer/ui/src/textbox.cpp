#include "installer/mediapath.h"
#include "ui/controls.h"
#include "ui/uicontext.h"

#include "files/wholefile.h"

#include <algorithm>
#include <memory>

namespace installer {

namespace {

// A licence is a few kilobytes.
constexpr uint64_t kMaxTextBytes = 1u << 20;
constexpr size_t kLineBytes = 1023;

} // namespace

bool TextBox::LoadText(const std::string &path)
{
    // The disk's licence: a link, a named pipe or a device in its place shows nothing.
    std::string text;
    if (m_font == nullptr || files::ReadPlainFile(LocalPath(path), kMaxTextBytes, text))
        return false;
    for (size_t at = 0; at < text.size();) {
        // A line as a buffer of 1,024 bytes takes it: its line feed included, a longer one in pieces.
        const size_t feed = text.find('\n', at);
        const size_t end = std::min(feed == std::string::npos ? text.size() : feed + 1, at + kLineBytes);
        const std::string line = text.substr(at, end - at);
        at = end;
        std::vector<WrappedLine> pieces;
        (void)m_font->WrapText(Bounds(), kAlignLeft, line, pieces);
        if (pieces.empty())
            pieces.push_back({});
        size_t start = 0;
        for (const WrappedLine &piece : pieces) {
            const size_t length = std::min(static_cast<size_t>(piece.length), line.size() - start);
            std::string shown = line.substr(start, length);
            start += length;
            // Line ends are not drawn; a CR-LF file reads the same as an LF one.
            while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
                shown.pop_back();
            m_lines.push_back(std::move(shown));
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
