// The skinned window: a frameless window cut to its outline, with a picture background, picture
// buttons that light up under the cursor and a background that drags the window. Every window of
// the client and the download tool is one of these.
//
// How to build a window (frmerror.cpp is the shortest complete example):
//
//  1. Derive from SkinnedWindow. In the constructor, add the controls in the window's order with
//     their design positions in twips: AddLabel(...), AddHoverButton(...), AddControl(...) for
//     anything else. Nothing is placed or scaled yet.
//  2. Override Design() to return the window's values: its name (the module of its error
//     reports), caption suffix, outline points, size in twips, taskbar rule, background and
//     co-brand pictures. It is read when the window loads, so it may depend on the settings
//     (the start-up splash's height follows the skin).
//  3. Override PositionGraphics() only when the window places controls in code; end it with
//     SkinnedWindow::PositionGraphics(), which scales everything by the display factor.
//  4. Override OnLoad() for the window's own load steps after the recipe (texts, which buttons
//     show) and OnUnload() for its unload steps. Run each statement through the step runner given,
//     so that a failure goes to the error entry and its answer is followed.
//  5. Show it: ShowModal() for a dialog (returns when it unloads), or Load() and show() for a
//     window that stays up while the caller works (the splashes). A window object is one
//     showing: make a new one for the next.
//
// Load() runs the recipe in this order: icon from KS.ico in the shared folder, the program icon,
// caption, outline mask, size, centring, taskbar rule, hand cursor, co-brand pictures, layout
// (PositionGraphics), then OnLoad(). Texts go into labels as plain text exactly as written: a
// label shows "&" as "&" and never reads markup.
#pragma once

#include "kit/formlayout.h"
#include "kit/kithost.h"
#include "kit/skin.h"

#include <QCursor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QEventLoop;
class QLabel;
class QTimer;

namespace logger {
class Procedure;
}

namespace kit {

class PictureButton;

// Design positions in twips, before the display factor.
struct TwipRect {
    double left = 0, top = 0, width = 0, height = 0;
};

enum class TaskbarRule {
    Always,         // the main window and the splashes
    WhenMainHidden, // a dialog: only while the main window is hidden or not yet shown
    Never,
};

// A co-brand skin's pictures: the background and, by control name, pictures for picture
// buttons.
struct CoBrandPictures {
    QString background;
    std::vector<std::pair<std::string, std::pair<QString, QString>>> buttons; // name -> (rest, over)
};

struct WindowDesign {
    std::string name;                       // "frmGeneric"
    std::string module;                     // of its error reports, when not its name
    std::optional<std::string> fixedCaption; // else the program name and captionSuffix
    std::string captionSuffix;
    std::vector<QPoint> outline; // pixels at 96 dots per inch
    double widthTwips = 0;
    double heightTwips = 0;
    TaskbarRule taskbar = TaskbarRule::WhenMainHidden;
    QString background; // path under the shared folder
    std::optional<CoBrandPictures> opla;  // skin "OPLA001"
    std::optional<CoBrandPictures> kovex; // skin "KVX001"
    bool handCursor = true;
    bool draggable = true;
};

struct LabelStyle {
    double pointSize = 8.25;
    bool bold = false;
    Qt::Alignment alignment = Qt::AlignHCenter | Qt::AlignTop;
    QColor colour = Qt::black;
    bool wordWrap = true;
};

class SkinnedWindow : public QWidget {
public:
    static constexpr int HoverInterval = 50; // ms
    static constexpr QPoint HandHotSpot{12, 5};

    SkinnedWindow(KitHost &host, QWidget *owner);
    ~SkinnedWindow() override;

    // Form_Load: the recipe, then OnLoad. Once per window.
    void Load();
    // Loads, shows the window modally and returns when it has unloaded.
    void ShowModal();
    // Form_Unload, then the window closes and a modal show returns.
    void Unload();

    bool Loaded() const { return m_loaded; }
    bool Unloaded() const { return m_unloaded; }

    // tmrMain_Timer: each hover button shows its over look when it is the widget under the
    // cursor, else its rest look; the pointer is the hand over any of them.
    void HoverTick();
    void HoverTickAt(QPoint globalCursor);
    // Form_MouseDown: a press on the bare background starts a system move. True when it did ask
    // the window system to move the window.
    bool BeginDrag(QPoint localPosition);

    const FormLayout &Layout() const { return m_layout; }
    const WindowDesign &CurrentDesign() const { return m_design; }
    // The outline mask as applied at load.
    const QRegion &Outline() const { return m_outline; }
    QWidget *Control(std::string_view name) const;
    const QPixmap &Background() const { return m_background; }
    bool HandShown() const { return m_handShown; }

protected:
    virtual WindowDesign Design() = 0;
    virtual void PositionGraphics();
    virtual void OnLoad(logger::Procedure &) {}
    virtual void OnUnload(logger::Procedure &) {}
    // At the start of each hover tick of a visible window, before the buttons take their looks:
    // a window whose button changes pictures with its state (pause and resume) sets them here.
    virtual void OnHoverTick(logger::Procedure &) {}

    KitHost &Host() { return m_host; }
    FormLayout &MutableLayout() { return m_layout; }

    QLabel *AddLabel(const std::string &name, TwipRect rect, const LabelStyle &style, const QString &designText = {});
    PictureButton *AddHoverButton(const std::string &name, TwipRect rect, const QString &restPicture,
                                  const QString &overPicture, std::function<void()> onClick);
    // Any other control; the widget may be null for controls without one (timers).
    void AddControl(FormControl control, QWidget *widget);

    // Scales the layout by the display factor (ScaleObjects) and applies it.
    void ScaleAndApply();
    // Turns the twips layout into pixel geometry and fonts.
    void ApplyLayout();

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void RunRecipe(logger::Procedure &load);
    void ApplyCoBrand(const CoBrandPictures &pictures);

    KitHost &m_host;
    WindowDesign m_design;
    FormLayout m_layout;
    std::vector<std::pair<std::string, QPointer<QWidget>>> m_widgets;
    std::vector<PictureButton *> m_hoverButtons;
    QPixmap m_background;
    QRegion m_outline;
    QCursor m_hand;
    bool m_handShown = false;
    QTimer *m_hoverTimer = nullptr;
    TwipsPerPixel m_twipsPerPixel;
    double m_pictureScale = 1.0;
    QEventLoop *m_modalLoop = nullptr;
    bool m_loaded = false;
    bool m_placed = false; // on the screen where the load put it; later layouts only resize
    bool m_unloaded = false;
};

} // namespace kit
