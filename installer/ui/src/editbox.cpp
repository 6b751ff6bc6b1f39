#include "ui/controls.h"
#include "installer/codepage.h"
#include "ui/screenregistry.h"
#include "ui/uicontext.h"

#include <string_view>

namespace installer {

namespace {

bool IsAccepted(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))
        return true;
    switch (c) {
    case ' ':
    case '-':
    case '/':
    case ':':
    case '\\':
    case '_':
        return true;
    default:
        return false;
    }
}

} // namespace

std::string EditBox::ShownPrefix(size_t bytes) const
{
    return ShownInCodePage(std::string_view(m_text).substr(0, bytes), CodePageOfCharset(FontCharset()));
}

void EditBox::Insert(const std::string &character)
{
    m_text.insert(m_caret, character);
    m_caret += character.size();
}

bool EditBox::Create()
{
    const Rect &bounds = Bounds();
    m_inner = {bounds.x + 2, bounds.y + 2, bounds.width - 4, bounds.height - 4};
    Context().caret.LoadOnce(Context().MediaPath("edit_cursor.tga"));
    return true;
}

void EditBox::SetText(const std::string &text)
{
    m_text = text;
    m_caret = m_text.size();
}

bool EditBox::Update()
{
    if (m_readOnly)
        return true;
    const UiContext &context = Context();
    const uint64_t now = context.Now();
    if (now - m_lastBlink > kBlinkMs) {
        const bool shown = !(m_caretShown && !context.keyHeld);
        if (shown != m_caretShown)
            Context().RequestRedraw();
        m_caretShown = shown;
        m_lastBlink = now;
    }
    return true;
}

int32_t EditBox::TextStart(bool margin) const
{
    if (m_font == nullptr)
        return m_inner.x;
    const int32_t width = m_font->TextWidth(Shown());
    int32_t start = m_inner.x;
    if (m_alignment == kAlignCentre) {
        start = m_inner.x + (m_inner.width - width) / 2;
        if (start < m_inner.x)
            start = m_inner.x + m_inner.width - width - (margin ? 3 : 0);
    }
    return start;
}

bool EditBox::Draw()
{
    if (m_font == nullptr)
        return false;
    UiContext &context = Context();
    DrawSurface &surface = context.Surface();
    surface.SetClip(m_inner);
    const int32_t start = TextStart();
    const std::string shown = Shown();
    m_font->DrawText(surface, start, m_inner.y, shown);
    if (!m_readOnly && m_caretShown && context.caret.Get().HasPixels())
        surface.DrawImage(context.caret.Get(), start + m_font->TextWidth(shown, ShownCaret()), m_inner.y - 4, 1.0f);
    surface.SetClip(std::nullopt);
    return true;
}

bool EditBox::OnMouse(int code)
{
    UiContext &context = Context();
    context.showTextCursor();
    if (code == EventLeftDown && m_font != nullptr) {
        const int32_t r = context.mouseX - TextStart(false);
        const std::string shown = Shown();
        m_caret = m_text.size();
        for (size_t i = 0; i < m_text.size(); i += Utf8CharLength(m_text, i)) {
            if (m_font->TextWidth(shown, ShownPrefix(i).size()) >= r) {
                m_caret = i;
                break;
            }
        }
    }
    return true;
}

bool EditBox::OnKey(int code)
{
    if (m_readOnly)
        return false;
    const int key = code & 0xFF;
    switch (key) {
    case kKeyBackspace:
        if (m_caret > 0) {
            const size_t start = Utf8PreviousChar(m_text, m_caret);
            m_text.erase(start, m_caret - start);
            m_caret = start;
        }
        return true;
    case kKeyDelete:
        if (m_caret < m_text.size()) {
            m_text.erase(m_caret, Utf8CharLength(m_text, m_caret));
            return true;
        }
        return false; // at the end a "." would be a typed character, and one not accepted
    case kKeyLeft:
        if (m_caret > 0)
            m_caret = Utf8PreviousChar(m_text, m_caret);
        return true;
    case kKeyRight:
        if (m_caret < m_text.size())
            m_caret += Utf8CharLength(m_text, m_caret);
        return true;
    case kKeyHome:
        m_caret = 0;
        return true;
    case kKeyEnd:
        m_caret = m_text.size();
        return true;
    default: {
        const char c = static_cast<char>(key);
        if (!IsAccepted(c))
            return false;
        Insert(std::string(1, c));
        return true;
    }
    }
}

} // namespace installer
