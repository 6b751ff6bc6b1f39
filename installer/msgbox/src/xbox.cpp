/*
 * Shows a box in an X window of its own and waits for a button. AskOnX opens its own connection
 * and builds an XBox: the constructor measures the labels and the message, and Layout places the
 * buttons. Show allocates the colours, creates the window, sets its window-manager properties and
 * maps it. Answer then takes events through NextEvent, which polls the connection until the time
 * limit and runs `idle` between events. The first MapNotify lifts the limit and reports the box as
 * shown; after that, a key, a click or the window's close gives the answer.
 */
#include "xbox_p.h"

#include "boxtext_p.h"

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace msgbox {

namespace {

// The box's measures, in pixels. Its text is never wider than kTextWidth, nor the box taller than
// kMostHeight, so that the box with a window manager's frame (and a panel beside it) fits a screen
// of 1024 by 768 pixels; on a smaller screen it is kept kScreenRoom pixels less high than the screen.
constexpr int kTextWidth = 720;
constexpr int kMostHeight = 640;
constexpr int kScreenRoom = 128;
constexpr int kMargin = 18;
constexpr int kButtonGap = 12;
constexpr int kButtonPadding = 16;
constexpr int kButtonMinWidth = 88;
// The box is never narrower than this, even for a short message with one button.
constexpr int kLeastWidth = 280;
// Two buttons side by side are never wider than the text.
constexpr int kMostLabelWidth = (kTextWidth - kButtonGap) / 2 - 2 * kButtonPadding;

using Clock = std::chrono::steady_clock;

// It uses _exit, not exit, so none of the starter's atexit handlers or objects run in a forked
// box. The asker then reads the pipe's end and gets no button.
int OnDisplayLost(Display *) { ::_exit(1); }
// A failed request is ignored and the box goes on.
int OnError(Display *, XErrorEvent *) { return 0; }

// No time by which the box must show: it has shown, or it is the child of Ask, whose asker keeps
// the limit.
constexpr Clock::time_point kNever = Clock::time_point::max();

// The next event; false when none came by `until`. Meanwhile `idle` (when given) runs once
// `nextIdle` has come, then kIdleEvery later again, also while events keep coming.
bool NextEvent(Display *display, XEvent &event, Clock::time_point until, const std::function<void()> &idle,
               Clock::time_point &nextIdle)
{
    for (;;) {
        if (idle && Clock::now() >= nextIdle) {
            idle();
            nextIdle = Clock::now() + kIdleEvery;
        }
        // With neither a limit nor `idle`, XNextEvent may block for ever. Otherwise only an event
        // already queued is taken, so the loop can still wake for the limit or the next idle.
        if (XPending(display) > 0 || (until == kNever && !idle)) {
            XNextEvent(display, &event);
            return true;
        }
        const Clock::time_point wake = idle ? std::min(until, nextIdle) : until;
        // Rounded up, so 0.3 ms left waits 1 ms instead of polling at once again and again.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count();
        // If the wake time has come but the limit has not, `idle` is due, and the next pass runs
        // it.
        if (left <= 0) {
            if (Clock::now() >= until)
                return false;
            continue;
        }
        pollfd in{ConnectionNumber(display), POLLIN, 0};
        // The clamp matters when the limit is kNever, whose distance in milliseconds is far beyond
        // an int. A poll error other than EINTR is taken as no event by the limit.
        if (::poll(&in, 1, static_cast<int>(std::min<int64_t>(left, INT32_MAX))) < 0 && errno != EINTR)
            return false;
    }
}

class XBox {
public:
    // It needs at least one button, as Ask and AskInProcess check, because size() - 1 would
    // otherwise wrap. A `focused` beyond the last button is clamped: 5 with two buttons gives 1.
    // The content is held by reference and must outlive the box.
    XBox(Display *display, PangoContext *font, const BoxContent &content)
        : m_display(display), m_screen(DefaultScreen(display)), m_content(content),
          m_focused(std::min(content.focused, content.buttons.size() - 1))
    {
        for (const std::string &button : content.buttons)
            m_labels.emplace_back(font, button, kMostLabelWidth);
        int labelHeight = 0;
        for (const Label &label : m_labels)
            labelHeight = std::max(labelHeight, label.Height());
        const int buttonHeight = labelHeight + 12;
        // On a 768-pixel screen this is min(640, 640) = 640; on a 600-pixel screen it is 472.
        const int mostHeight = std::min(kMostHeight, DisplayHeight(display, m_screen) - kScreenRoom);
        // The message gets what is left after three margins and the button row. With a button
        // height of 32 on a 768-pixel screen, that is 640 - 54 - 32 = 554 pixels.
        m_message.emplace(font, content.message, kTextWidth, std::max(1, mostHeight - 3 * kMargin - buttonHeight));
        Layout(buttonHeight);
    }
    // The Xft draw goes before the window it draws on. m_window is still 0 when Show failed before
    // creating it.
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
    // Nothing where the display has not mapped the box by the waiting's `showBy`.
    std::optional<size_t> Answer(const Waiting &waiting);

private:
    // These are indices into m_colours, in the order of the colours in Show; ColourCount is their
    // number.
    enum Colour { Background, Text, ButtonFace, ButtonEdge, FocusEdge, Pressed, ColourCount };

    void Layout(int buttonHeight);
    // Gives the box the keyboard once the server has it viewable (a window manager may map its
    // frame after the box itself): asked only then, within a grab of the server, the request
    // cannot fail. False while it is not viewable.
    bool TakeFocus();
    void Draw();
    // The button under (x, y); -1 for none.
    int ButtonAt(int x, int y) const;
    void SetProperties();

    Display *m_display;
    int m_screen;
    const BoxContent &m_content;
    std::optional<MessageText> m_message;
    std::vector<Label> m_labels;
    std::vector<XRectangle> m_buttons;
    int m_width = 0, m_height = 0;
    Window m_window = 0;
    XftDraw *m_draw = nullptr;
    std::vector<XftColor> m_colours;
    size_t m_focused;
    int m_pressed = -1;
    Atom m_deleteWindow = 0;
    bool m_wantsFocus = false;
};

// For labels 40 and 60 pixels wide, the widths are 88 and 92, so buttonsWidth is 88 + 12 + 92 =
// 192. The box width is then max(280, message + 36, 228) = 280, and the first button starts at
// (280 - 192) / 2 = 44.
void XBox::Layout(int buttonHeight)
{
    int buttonsWidth = 0;
    std::vector<int> widths;
    for (const Label &label : m_labels) {
        widths.push_back(std::max(kButtonMinWidth, label.Width() + 2 * kButtonPadding));
        buttonsWidth += widths.back() + (buttonsWidth > 0 ? kButtonGap : 0);
    }
    m_width = std::max({kLeastWidth, m_message->Width() + 2 * kMargin, buttonsWidth + 2 * kMargin});
    m_height = kMargin + m_message->Height() + kMargin + buttonHeight + kMargin;
    // The buttons side by side, in the middle.
    int x = (m_width - buttonsWidth) / 2;
    // Buttons are placed in content order, so m_buttons[i] is button i and ButtonAt returns
    // content indices.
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
    // The title goes into both name properties as UTF-8, so window managers that read only WM_NAME
    // show it too.
    XChangeProperty(m_display, m_window, XA_WM_NAME, utf8, 8, PropModeReplace, title, titleLength);
    XChangeProperty(m_display, m_window, atom("_NET_WM_NAME"), utf8, 8, PropModeReplace, title, titleLength);
    const Atom dialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    XChangeProperty(m_display, m_window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&dialog), 1);
    // Xlib takes 32-bit-format property data as an array of long.
    const long pid = ::getpid();
    XChangeProperty(m_display, m_window, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&pid), 1);
    XClassHint classHint{const_cast<char *>("MsgBox"), const_cast<char *>("MsgBox")};
    XSetClassHint(m_display, m_window, &classHint);
    XWMHints hints{};
    // With the input hint, a window manager gives the box the keyboard.
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(m_display, m_window, &hints);
    // A box of its own size, where it was put.
    XSizeHints size{};
    // Equal least and most sizes keep the window manager from resizing the box; PPosition keeps it
    // where Show put it.
    size.flags = PPosition | PSize | PMinSize | PMaxSize;
    size.min_width = size.max_width = m_width;
    size.min_height = size.max_height = m_height;
    XSetWMNormalHints(m_display, m_window, &size);
    // With WM_DELETE_WINDOW, the window's close arrives as a ClientMessage that Answer takes as
    // Escape, instead of the connection being killed.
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
    // The colours come before the window, because the window's background pixel is one of them. On
    // failure, the destructor frees those already allocated.
    for (const XRenderColor &value : colours) {
        XftColor colour{};
        if (!XftColorAllocValue(m_display, visual, colormap, &value, &colour))
            return false;
        m_colours.push_back(colour);
    }
    // In the middle of the screen, a little above, as dialogs stand.
    const int x = std::max(0, (DisplayWidth(m_display, m_screen) - m_width) / 2);
    // A 400 by 200 box on a 1024 by 768 screen stands at (312, 189).
    const int y = std::max(0, (DisplayHeight(m_display, m_screen) - m_height) / 3);
    m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, m_screen), x, y, static_cast<unsigned>(m_width),
                                   static_cast<unsigned>(m_height), 0, 0, m_colours[Background].pixel);
    if (m_window == 0)
        return false;
    SetProperties();
    // StructureNotifyMask brings the MapNotify that Answer takes as the sign that the box shows.
    XSelectInput(m_display, m_window,
                 ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
    m_draw = XftDrawCreate(m_display, m_window, visual, colormap);
    if (m_draw == nullptr)
        return false;
    XMapRaised(m_display, m_window);
    return true;
}

// The whole box is repainted each time: background, message, then each button as an edge rectangle
// with its face inset by the edge width.
void XBox::Draw()
{
    XftDrawRect(m_draw, &m_colours[Background], 0, 0, static_cast<unsigned>(m_width), static_cast<unsigned>(m_height));
    m_message->Draw(m_draw, &m_colours[Text], kMargin, kMargin, m_width - 2 * kMargin);
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const XRectangle &r = m_buttons[i];
        // The focused button has a wider edge of another colour: where Return goes.
        const int edge = i == m_focused ? 2 : 1;
        XftDrawRect(m_draw, &m_colours[i == m_focused ? FocusEdge : ButtonEdge], r.x, r.y, r.width, r.height);
        XftDrawRect(m_draw, &m_colours[static_cast<int>(i) == m_pressed ? Pressed : ButtonFace], r.x + edge, r.y + edge,
                    static_cast<unsigned>(r.width - 2 * edge), static_cast<unsigned>(r.height - 2 * edge));
        const Label &label = m_labels[i];
        label.Draw(m_draw, &m_colours[Text], r.x + (r.width - label.Width()) / 2, r.y + (r.height - label.Height()) / 2);
    }
    // Flushed so the drawing reaches the server before the loop blocks waiting for events.
    XFlush(m_display);
}

int XBox::ButtonAt(int x, int y) const
{
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const XRectangle &r = m_buttons[i];
        // The rectangles are half-open, so a point in the gap between buttons gives -1.
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
            return static_cast<int>(i);
    }
    return -1;
}

bool XBox::TakeFocus()
{
    XGrabServer(m_display);
    XWindowAttributes attributes{};
    const bool viewable = XGetWindowAttributes(m_display, m_window, &attributes) != 0 &&
                          attributes.map_state == IsViewable;
    if (viewable)
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
    XUngrabServer(m_display);
    XFlush(m_display);
    return viewable;
}

std::optional<size_t> XBox::Answer(const Waiting &waiting)
{
    Clock::time_point showBy = waiting.showBy.value_or(kNever);
    Clock::time_point nextIdle = Clock::now() + kIdleEvery;
    for (;;) {
        XEvent event{};
        if (!NextEvent(m_display, event, showBy, waiting.idle, nextIdle))
            return std::nullopt;
        switch (event.type) {
        // Only the last Expose of a series redraws, since one Draw paints everything. Each Expose
        // also retries the focus while the window was not yet viewable.
        case Expose:
            if (event.xexpose.count == 0)
                Draw();
            if (m_wantsFocus)
                m_wantsFocus = !TakeFocus();
            break;
        case MapNotify:
            showBy = kNever; // shown: the user takes as long as the user takes
            if (waiting.shown)
                waiting.shown();
            // Without a window manager nobody gives it the keyboard.
            m_wantsFocus = !TakeFocus();
            break;
        case KeyPress:
            // Keysym index 0 ignores Shift.
            switch (XLookupKeysym(&event.xkey, 0)) {
            case XK_Tab:
            case XK_ISO_Left_Tab:
            case XK_Left:
            case XK_Right:
            case XK_Up:
            case XK_Down:
                // With at most two buttons, every one of these keys toggles between them: (0 + 1)
                // % 2 = 1 and (1 + 1) % 2 = 0. A single button stays at 0.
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
                // A press outside every button sets -1 and leaves the focus where it was.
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
                // A button answers only when it is released over the button it was pressed on;
                // otherwise the press is dropped and the button is redrawn unpressed.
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

void TakeXlibHandlers()
{
    // These replace the handlers for the whole process; Ask calls this only in the box's forked
    // process.
    XSetIOErrorHandler(OnDisplayLost);
    XSetErrorHandler(OnError);
}

Answer AskOnX(const BoxContent &content, const Waiting &waiting)
{
    // The display is declared before the box, so the box's window and colours are destroyed while
    // the connection is still open.
    const std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return {};
    const GObjectHandle<PangoContext> font = BoxFont(display.get(), DefaultScreen(display.get()));
    if (!font)
        return {};
    XBox box(display.get(), font.get(), content);
    if (!box.Show())
        return {};
    const std::optional<size_t> answer = box.Answer(waiting);
    // Answer returns nothing only when the limit passed or poll failed, so only then is `unshown`
    // set. The earlier failures return no button with `unshown` false.
    return {.button = answer, .unshown = !answer};
}

} // namespace msgbox
