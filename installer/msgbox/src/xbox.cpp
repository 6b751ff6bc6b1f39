#include "xbox_p.h"

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <unistd.h>

namespace msgbox {

namespace {

// The box's measures, in pixels: its text is never wider than kTextWidth, so the box (its text,
// margins and a window manager's frame) fits a 1024-pixel screen.
constexpr int kTextWidth = 720;
constexpr int kMargin = 18;
constexpr int kButtonGap = 12;
constexpr int kButtonPadding = 16;
constexpr int kButtonMinWidth = 88;
constexpr int kLeastWidth = 280;
constexpr const char *kFonts[] = {"DejaVu Sans:pixelsize=13", "sans-serif:pixelsize=13"};

// Xlib's own end on a lost display (exit) would run the starter's end code in this process.
int OnDisplayLost(Display *) { ::_exit(1); }
// A request that fails (the focus given to a window the window manager has not shown yet) is that
// request's failure only.
int OnError(Display *, XErrorEvent *) { return 0; }

// Text Xft draws as it is: a byte that does not belong to a UTF-8 character, or a control
// character, would end the line or show as nothing.
std::string Drawable(std::string_view text)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        bool whole = length > 0 && at + length <= text.size();
        for (size_t i = 1; whole && i < length; ++i)
            whole = (static_cast<unsigned char>(text[at + i]) & 0xC0) == 0x80;
        if (!whole) {
            out += '?';
            ++at;
        } else if (length == 1 && (lead < 0x20 || lead == 0x7F)) {
            out += lead == '\n' ? '\n' : ' ';
            ++at;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
        end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

class XBox {
public:
    XBox(Display *display, XftFont *font, const BoxContent &content, const std::string &message)
        : m_display(display), m_screen(DefaultScreen(display)), m_font(font), m_content(content),
          m_focused(std::min(content.focused, content.buttons.size() - 1))
    {
        const std::string text = Drawable(message);
        m_lines = Lines(Wrapped(text, [this](std::string_view line) { return Width(line) <= kTextWidth; }));
        for (const std::string &button : content.buttons)
            m_buttonTexts.push_back(Drawable(button));
        Layout();
    }
    ~XBox()
    {
        if (m_draw != nullptr)
            XftDrawDestroy(m_draw);
        for (XftColor &colour : m_colours)
            XftColorFree(m_display, DefaultVisual(m_display, m_screen), DefaultColormap(m_display, m_screen), &colour);
        if (m_window != 0)
            XDestroyWindow(m_display, m_window);
    }
    XBox(const XBox &) = delete;
    XBox &operator=(const XBox &) = delete;

    bool Show();
    // `shown` on each MapNotify.
    size_t Answer(const std::function<void()> &shown);

private:
    enum Colour { Background, Text, ButtonFace, ButtonEdge, FocusEdge, Pressed, ColourCount };

    int Width(std::string_view text) const
    {
        XGlyphInfo extents{};
        XftTextExtentsUtf8(m_display, m_font, reinterpret_cast<const FcChar8 *>(text.data()), static_cast<int>(text.size()),
                           &extents);
        return extents.xOff;
    }
    int LineHeight() const { return m_font->ascent + m_font->descent + 2; }
    void Layout();
    void Draw();
    // The button under (x, y); -1 for none.
    int ButtonAt(int x, int y) const;
    void SetProperties();

    Display *m_display;
    int m_screen;
    XftFont *m_font;
    const BoxContent &m_content;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_buttonTexts;
    std::vector<XRectangle> m_buttons;
    int m_width = 0, m_height = 0;
    Window m_window = 0;
    XftDraw *m_draw = nullptr;
    std::vector<XftColor> m_colours;
    size_t m_focused;
    int m_pressed = -1;
    Atom m_deleteWindow = 0;
};

void XBox::Layout()
{
    int textWidth = 0;
    for (const std::string &line : m_lines)
        textWidth = std::max(textWidth, Width(line));
    const int buttonHeight = LineHeight() + 12;
    int buttonsWidth = 0;
    std::vector<int> widths;
    for (const std::string &text : m_buttonTexts) {
        widths.push_back(std::max(kButtonMinWidth, Width(text) + 2 * kButtonPadding));
        buttonsWidth += widths.back() + (buttonsWidth > 0 ? kButtonGap : 0);
    }
    m_width = std::max({kLeastWidth, textWidth + 2 * kMargin, buttonsWidth + 2 * kMargin});
    const int textHeight = static_cast<int>(m_lines.size()) * LineHeight();
    m_height = kMargin + textHeight + kMargin + buttonHeight + kMargin;
    // The buttons side by side, in the middle.
    int x = (m_width - buttonsWidth) / 2;
    for (const int width : widths) {
        m_buttons.push_back({static_cast<short>(x), static_cast<short>(m_height - kMargin - buttonHeight),
                             static_cast<unsigned short>(width), static_cast<unsigned short>(buttonHeight)});
        x += width + kButtonGap;
    }
}

void XBox::SetProperties()
{
    const auto atom = [this](const char *name) { return XInternAtom(m_display, name, False); };
    const Atom utf8 = atom("UTF8_STRING");
    const auto *title = reinterpret_cast<const unsigned char *>(m_content.title.data());
    const int titleLength = static_cast<int>(m_content.title.size());
    XChangeProperty(m_display, m_window, XA_WM_NAME, utf8, 8, PropModeReplace, title, titleLength);
    XChangeProperty(m_display, m_window, atom("_NET_WM_NAME"), utf8, 8, PropModeReplace, title, titleLength);
    const Atom dialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    XChangeProperty(m_display, m_window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&dialog), 1);
    const long pid = ::getpid();
    XChangeProperty(m_display, m_window, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&pid), 1);
    XClassHint classHint{const_cast<char *>("MsgBox"), const_cast<char *>("MsgBox")};
    XSetClassHint(m_display, m_window, &classHint);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(m_display, m_window, &hints);
    // A box of its own size, where it was put.
    XSizeHints size{};
    size.flags = PPosition | PSize | PMinSize | PMaxSize;
    size.min_width = size.max_width = m_width;
    size.min_height = size.max_height = m_height;
    XSetWMNormalHints(m_display, m_window, &size);
    m_deleteWindow = atom("WM_DELETE_WINDOW");
    XSetWMProtocols(m_display, m_window, &m_deleteWindow, 1);
    if (m_content.owner != 0)
        XSetTransientForHint(m_display, m_window, m_content.owner);
}

bool XBox::Show()
{
    Visual *visual = DefaultVisual(m_display, m_screen);
    const Colormap colormap = DefaultColormap(m_display, m_screen);
    const XRenderColor colours[ColourCount] = {
        {0xEFEF, 0xEFEF, 0xEFEF, 0xFFFF}, {0x1C1C, 0x1C1C, 0x1C1C, 0xFFFF}, {0xFAFA, 0xFAFA, 0xFAFA, 0xFFFF},
        {0x8A8A, 0x8A8A, 0x8A8A, 0xFFFF}, {0x3434, 0x6565, 0xA4A4, 0xFFFF}, {0xD6D6, 0xD6D6, 0xD6D6, 0xFFFF},
    };
    for (const XRenderColor &value : colours) {
        XftColor colour{};
        if (!XftColorAllocValue(m_display, visual, colormap, &value, &colour))
            return false;
        m_colours.push_back(colour);
    }
    // In the middle of the screen, a little above, as dialogs stand.
    const int x = std::max(0, (DisplayWidth(m_display, m_screen) - m_width) / 2);
    const int y = std::max(0, (DisplayHeight(m_display, m_screen) - m_height) / 3);
    m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, m_screen), x, y, static_cast<unsigned>(m_width),
                                   static_cast<unsigned>(m_height), 0, 0, m_colours[Background].pixel);
    if (m_window == 0)
        return false;
    SetProperties();
    XSelectInput(m_display, m_window,
                 ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
    m_draw = XftDrawCreate(m_display, m_window, visual, colormap);
    if (m_draw == nullptr)
        return false;
    XMapRaised(m_display, m_window);
    return true;
}

void XBox::Draw()
{
    XftDrawRect(m_draw, &m_colours[Background], 0, 0, static_cast<unsigned>(m_width), static_cast<unsigned>(m_height));
    int baseline = kMargin + m_font->ascent;
    for (const std::string &line : m_lines) {
        XftDrawStringUtf8(m_draw, &m_colours[Text], m_font, kMargin, baseline,
                          reinterpret_cast<const FcChar8 *>(line.data()), static_cast<int>(line.size()));
        baseline += LineHeight();
    }
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const XRectangle &r = m_buttons[i];
        // The focused button has a wider edge of another colour: where Return goes.
        const int edge = i == m_focused ? 2 : 1;
        XftDrawRect(m_draw, &m_colours[i == m_focused ? FocusEdge : ButtonEdge], r.x, r.y, r.width, r.height);
        XftDrawRect(m_draw, &m_colours[static_cast<int>(i) == m_pressed ? Pressed : ButtonFace], r.x + edge, r.y + edge,
                    static_cast<unsigned>(r.width - 2 * edge), static_cast<unsigned>(r.height - 2 * edge));
        const std::string &text = m_buttonTexts[i];
        XftDrawStringUtf8(m_draw, &m_colours[Text], m_font, r.x + (r.width - Width(text)) / 2,
                          r.y + (r.height - LineHeight()) / 2 + 1 + m_font->ascent,
                          reinterpret_cast<const FcChar8 *>(text.data()), static_cast<int>(text.size()));
    }
    XFlush(m_display);
}

int XBox::ButtonAt(int x, int y) const
{
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const XRectangle &r = m_buttons[i];
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
            return static_cast<int>(i);
    }
    return -1;
}

size_t XBox::Answer(const std::function<void()> &shown)
{
    for (;;) {
        XEvent event{};
        XNextEvent(m_display, &event);
        switch (event.type) {
        case Expose:
            if (event.xexpose.count == 0)
                Draw();
            break;
        case MapNotify:
            shown();
            // Without a window manager nobody gives it the keyboard.
            XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
            break;
        case KeyPress:
            switch (XLookupKeysym(&event.xkey, 0)) {
            case XK_Tab:
            case XK_ISO_Left_Tab:
            case XK_Left:
            case XK_Right:
            case XK_Up:
            case XK_Down:
                m_focused = (m_focused + 1) % m_buttons.size();
                Draw();
                break;
            case XK_Return:
            case XK_KP_Enter:
            case XK_space:
                return m_focused;
            case XK_Escape:
                return m_content.escape;
            default:
                break;
            }
            break;
        case ButtonPress:
            if (event.xbutton.button == Button1) {
                m_pressed = ButtonAt(event.xbutton.x, event.xbutton.y);
                if (m_pressed >= 0)
                    m_focused = static_cast<size_t>(m_pressed);
                Draw();
            }
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1 && m_pressed >= 0) {
                const int released = ButtonAt(event.xbutton.x, event.xbutton.y);
                const int pressed = std::exchange(m_pressed, -1);
                if (released == pressed)
                    return static_cast<size_t>(released);
                Draw();
            }
            break;
        case ClientMessage:
            if (event.xclient.format == 32 && static_cast<Atom>(event.xclient.data.l[0]) == m_deleteWindow)
                return m_content.escape;
            break;
        default:
            break;
        }
    }
}

} // namespace

std::optional<size_t> AskOnX(const BoxContent &content, const std::string &message,
                             const std::function<void()> &shown)
{
    XSetIOErrorHandler(OnDisplayLost);
    XSetErrorHandler(OnError);
    const std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return std::nullopt;
    XftFont *font = nullptr;
    for (const char *name : kFonts) {
        font = XftFontOpenName(display.get(), DefaultScreen(display.get()), name);
        if (font != nullptr)
            break;
    }
    if (font == nullptr)
        return std::nullopt;
    std::optional<size_t> answer;
    {
        XBox box(display.get(), font, content, message);
        if (box.Show())
            answer = box.Answer(shown);
    }
    XftFontClose(display.get(), font);
    return answer;
}

} // namespace msgbox
