// The about window: the product's credits scroll up over a flat slate background with a faint
// arrowhead, one pixel every 25 ms, fading as they rise; when the last line has gone 30 pixels
// past the top, the window closes itself. "Version Info" opens the version window over it,
// "Close" closes it.
#pragma once

#include "kit/credits.h"
#include "kit/skinnedwindow.h"

#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace kit {

class Gradient;
class frmVersionInfo;

// A point of the figure, in whole pixels.
struct PixelPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PixelPoint &) const = default;
};

// Turns the points about centre by degrees (counter-clockwise as the user sees it), each
// rounded to whole pixels, half to even.
void RotatePoints(PixelPoint centre, std::vector<PixelPoint> &points, float degrees);
// The arrowhead on a width x height surface at angle degrees: the centre (the notch), then the
// three corners. r is the smaller side over pi, whole part; at 90 degrees it points up.
std::vector<PixelPoint> FigurePoints(int width, int height, float degrees);

class frmAbout : public SkinnedWindow {
public:
    static constexpr int ScrollInterval = 25; // ms

    frmAbout(KitHost &host, QWidget *owner, std::string credits = CreditsText());
    ~frmAbout() override;

    // Shows the window modally over owner; returns when it has closed.
    static void Show(KitHost &host, QWidget *owner);
    static const std::vector<QPoint> &Points();

    void butClose_Click();
    void butVersionInfo_Click();
    // One scroll tick; the timer calls it every 25 ms while the credits scroll.
    void tmrScroll_Timer();

    bool Scrolling() const;
    int16_t LineCount() const { return int16_t(m_lines.size()); }
    const CreditsScroll *Scroll() const { return m_scroll.get(); }
    // What the credits area shows now, and the background it is composed on.
    const QImage &Shown() const { return m_shown; }
    const QImage &BackBuffer() const { return m_backBuffer; }

    // The tick's processing of pending window messages; tests put their own in.
    void SetMessagePump(std::function<void()> pump) { m_pump = std::move(pump); }

protected:
    WindowDesign Design() override;
    void OnLoad(logger::Procedure &load) override;
    void OnUnload(logger::Procedure &unload) override;

private:
    void GradiantBackground(float angle, ColourValue colour1, ColourValue colour2);
    void DrawAngle(QImage &surface, float angle);
    bool DrawCreditsText();
    void Close();

    std::string m_credits;
    std::vector<std::string> m_lines;
    std::unique_ptr<CreditsScroll> m_scroll;
    std::unique_ptr<Gradient> m_gradient;
    QWidget *m_output;     // picOutputText
    QWidget *m_buffer;     // picBuffer: its place and size
    QWidget *m_backPlace;  // picBackBuffer: its place and size
    QImage m_work;
    QImage m_backBuffer;
    QImage m_shown;
    QTimer *m_scrollTimer;
    std::function<void()> m_pump;
    QPointer<frmVersionInfo> m_versionInfo;
};

} // namespace kit
