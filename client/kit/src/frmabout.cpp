/*
 * Shows the About window, whose credits area scrolls the credits text upward over a background
 * that carries a turned figure. Three images do the work. m_backBuffer holds the background and
 * the figure. On each tick that image is copied into m_work, the frame's credit lines are drawn
 * onto it, and the result is copied to m_shown, which CreditsSurface paints. CreditsScroll decides
 * where the lines go and what colour they take, and it reports the end, at which the window
 * unloads itself. Scrolling reads the timer's running state.
 */
#include "kit/frmabout.h"

#include "kit/fonts.h"
#include "kit/frmversioninfo.h"
#include "kit/gradient.h"
#include "kit/picturebutton.h"
#include "kit/shared.h"

#include "logger/procedure.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace kit {

namespace {

constexpr double Pi = 3.14159265358979;
constexpr double RadiansPerDegree = 0.017453292519943278;
constexpr int CreditsPoints = 9;

// std::nearbyint in the default rounding mode sends halves to the even neighbour: 2.5 gives 2 and
// 3.5 gives 4.
int32_t RoundEven(double value)
{
    return static_cast<int32_t>(std::nearbyint(value));
}

// A step of the scroll that fails is skipped without a report: one bad frame never stops the
// animation.
template <typename Step>
void Quietly(Step &&step)
{
    try {
        step();
    } catch (...) {
    }
}

// The visible credits area: shows the picture the scroll composed last.
class CreditsSurface : public QWidget {
public:
    // The widget keeps a reference to the image, so the image must outlive it; here that image is
    // the window's m_shown.
    CreditsSurface(QWidget *parent, const QImage &picture) : QWidget(parent), m_picture(picture) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, m_picture);
    }

private:
    const QImage &m_picture;
};

QImage Surface(QSize size)
{
    // The image is at least 1 by 1, so a widget that has not been sized yet still yields a usable
    // image, filled with the credits background.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(ToQColor(CreditsBackground));
    return image;
}

} // namespace

void RotatePoints(PixelPoint centre, std::vector<PixelPoint> &points, float degrees)
{
    // Screen y grows downward, so at 90 degrees (cos 0, sin 1) a point 10 to the right of the
    // origin lands 10 above it.
    const float theta = float(double(degrees) * RadiansPerDegree);
    const double c = std::cos(double(theta)), s = std::sin(double(theta));
    // The centre may be one of the points: it is read before any point moves and keeps its place.
    const PixelPoint origin = centre;
    for (PixelPoint &point : points) {
        const float dx = float(point.x - origin.x);
        const float dy = float(point.y - origin.y);
        point = {RoundEven(origin.x + dx * c + dy * s), RoundEven(origin.y - dx * s + dy * c)};
    }
}

std::vector<PixelPoint> FigurePoints(int width, int height, float degrees)
{
    // For 283 by 112 pixels, r is trunc(112 / π) = 35 and the centre is (142, 56), since 141.5
    // rounds to even. The points are the centre, (107, 21), (177, 56) and (107, 91), which form a
    // dart pointing right with its notch at the centre before it is turned.
    const auto r = static_cast<int32_t>(std::trunc((height < width ? height : width) / Pi));
    const PixelPoint c{RoundEven(width / 2.0), RoundEven(height / 2.0)};
    std::vector<PixelPoint> points{c, {c.x - r, c.y - r}, {c.x + r, c.y}, {c.x - r, c.y + r}};
    RotatePoints(c, points, degrees);
    return points;
}

frmAbout::frmAbout(KitHost &host, QWidget *owner, std::string credits)
    : SkinnedWindow(host, owner), m_credits(std::move(credits)), m_scrollTimer(new QTimer(this)),
      m_pump([] { QCoreApplication::processEvents(); })
{
    // All three pictures share this twip rectangle, so the images made from their sizes match
    // pixel for pixel.
    const TwipRect surface{1260, 2800, 4245, 1680};
    m_output = new CreditsSurface(this, m_shown);
    m_output->setObjectName("picOutputText");
    AddControl({"picOutputText", ControlKind::Picture, surface.left, surface.top, surface.width, surface.height, {}},
               m_output);
    // The two work surfaces are pictures the window never shows; hidden widgets keep their places.
    m_buffer = new QWidget(this);
    m_buffer->hide();
    AddControl({"picBuffer", ControlKind::Picture, surface.left, surface.top, surface.width, surface.height, {}},
               m_buffer);
    m_backPlace = new QWidget(this);
    m_backPlace->hide();
    AddControl(
        {"picBackBuffer", ControlKind::Picture, surface.left, surface.top, surface.width, surface.height, {}},
        m_backPlace);
    // No hover pictures: the buttons keep their look, the pointer turns to the hand over them.
    AddHoverButton("butVersionInfo", {1770, 4825, 2085, 300}, "skin/aboutversion.png", "skin/aboutversion.png",
                   [this] { butVersionInfo_Click(); });
    AddHoverButton("butClose", {4005, 4825, 810, 300}, "skin/aboutclose.png", "skin/aboutclose.png",
                   [this] { butClose_Click(); });
    m_scrollTimer->setInterval(ScrollInterval);
    AddControl({"tmrScroll", ControlKind::Timer, {}, {}, {}, {}, {}}, nullptr);
    connect(m_scrollTimer, &QTimer::timeout, this, [this] { tmrScroll_Timer(); });
}

frmAbout::~frmAbout() = default;

const std::vector<QPoint> &frmAbout::Points()
{
    // The outline lies beyond the window's edges: the window shows as its whole rectangle.
    static const std::vector<QPoint> points{{0, 0}, {6660, 0}, {6660, 5325}, {0, 5325}};
    return points;
}

WindowDesign frmAbout::Design()
{
    WindowDesign design;
    design.name = "frmAbout";
    design.fixedCaption = "About " + ProgramName();
    design.outline = Points();
    design.widthTwips = 6660;
    design.heightTwips = 5325;
    design.taskbar = TaskbarRule::WhenMainHidden;
    design.background = "skin/about.png";
    // Each partner gets its own background and button pictures, named by suffix, for example
    // skin/about-opla.png and skin/aboutclose-opla.png.
    const auto coBrand = [](const QString &partner) {
        CoBrandPictures pictures;
        pictures.background = "skin/about-" + partner + ".png";
        const QString version = "skin/aboutversion-" + partner + ".png";
        const QString close = "skin/aboutclose-" + partner + ".png";
        pictures.buttons = {{"butVersionInfo", {version, version}}, {"butClose", {close, close}}};
        return pictures;
    };
    design.opla = coBrand("opla");
    design.kovex = coBrand("kovex");
    return design;
}

void frmAbout::OnLoad(logger::Procedure &load)
{
    load.Run([&] {
        m_work = Surface(m_buffer->size());
        m_backBuffer = Surface(m_backPlace->size());
        m_shown = Surface(m_output->size());
    });
    load.Run([&] { m_lines = SplitCredits(m_credits); });
    load.Run([&] {
        // The scroll takes the line count, the buffer's height as its starting offset and the
        // output's height as its visible height. It must exist before the background step reads
        // its angle.
        m_scroll = std::make_unique<CreditsScroll>(m_lines.size(), m_buffer->height(), m_output->height(),
                                                   CreditsPoints);
    });
    // Both colours are the background, so the gradient gives one flat colour and only the figure
    // stands out.
    load.Run([&] { GradiantBackground(m_scroll->Angle(), CreditsBackground, CreditsBackground); });
    // Until the first tick the credits area shows the bare background.
    load.Run([&] {
        QPainter painter(&m_shown);
        painter.drawImage(QPoint(0, 0), m_backBuffer);
    });
    // The timer starts last, so the first tick finds the images, the lines and the scroll ready.
    load.Run([&] { m_scrollTimer->start(); });
}

void frmAbout::OnUnload(logger::Procedure &)
{
    m_scrollTimer->stop();
}

void frmAbout::GradiantBackground(float angle, ColourValue colour1, ColourValue colour2)
{
    logger::Procedure background(Host().ErrorEntry(), "frmAbout", "GradiantBackground");
    background.Run([&] {
        if (m_gradient == nullptr)
            m_gradient = std::make_unique<Gradient>(Host());
    });
    background.Run([&] {
        m_gradient->SetAngle(angle);
        m_gradient->SetColor1(colour1);
        m_gradient->SetColor2(colour2);
        m_gradient->Draw(&m_backBuffer);
    });
    // The figure is drawn over the gradient at the angle rounded to whole degrees.
    background.Run([&] { DrawAngle(m_backBuffer, float(RoundEven(m_gradient->Angle()))); });
}

void frmAbout::DrawAngle(QImage &surface, float angle)
{
    logger::Procedure draw(Host().ErrorEntry(), "frmAbout", "DrawAngle");
    std::vector<PixelPoint> points;
    draw.Run([&] { points = FigurePoints(surface.width(), surface.height(), angle); });
    draw.Run([&] {
        QPolygon polygon;
        for (const PixelPoint &p : points)
            polygon << QPoint(p.x, p.y);
        QPainter painter(&surface);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ToQColor(CreditsFigure));
        painter.drawPolygon(polygon);
    });
}

void frmAbout::tmrScroll_Timer()
{
    if (!Scrolling() || m_scroll == nullptr)
        return;
    Quietly([&] {
        // Copying the back buffer over m_work wipes out the previous frame's text.
        QPainter painter(&m_work);
        painter.drawImage(QPoint(0, 0), m_backBuffer, QRect(QPoint(0, 0), m_work.size()));
    });
    // Clicks, drags and hover ticks are served while the credits scroll; one of them may close
    // the window, after which the tick leaves it alone.
    const QPointer<frmAbout> self(this);
    Quietly([&] { m_pump(); });
    // A pumped event may have deleted or unloaded the window; the QPointer turns null when the
    // object is deleted.
    if (self == nullptr || Unloaded() || !Scrolling())
        return;
    if (!DrawCreditsText())
        return;
    Quietly([&] {
        QPainter painter(&m_shown);
        painter.drawImage(QPoint(0, 0), m_work, QRect(QPoint(0, 0), m_shown.size()));
        painter.end();
        m_output->update();
    });
    // The scroll moves on only after a frame is shown, so the first tick shows the starting
    // offset.
    Quietly([&] { m_scroll->Advance(); });
}

bool frmAbout::DrawCreditsText()
{
    CreditsScroll::Frame frame;
    // If Lines throws, the frame stays empty and not ended, so nothing is drawn this tick.
    Quietly([&] { frame = m_scroll->Lines(); });
    if (frame.ended) {
        Close();
        return false;
    }
    Quietly([&] {
        QPainter painter(&m_work);
        const QFont font = SkinFont(CreditsPoints, true);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        for (const CreditsScroll::Line &line : frame.lines) {
            // Line numbers start at 1, hence the minus one.
            const QString text = QString::fromStdString(m_lines[line.number - 1]);
            const double x = m_work.width() / 2.0 - metrics.horizontalAdvance(text) / 2.0;
            painter.setPen(ToQColor(line.colour));
            // Each line is centred across the work image. Its top is the upper edge, so the
            // baseline lies one ascent lower.
            painter.drawText(QPointF(x, line.top + metrics.ascent()), text);
        }
    });
    return true;
}

void frmAbout::Close()
{
    // Stopping first makes Scrolling false, so a tick pumped during the unload goes no further.
    m_scrollTimer->stop();
    // The version window may still be open over this one: it goes too.
    if (m_versionInfo != nullptr)
        m_versionInfo->Unload();
    Unload();
}

bool frmAbout::Scrolling() const
{
    return m_scrollTimer->isActive();
}

void frmAbout::butClose_Click()
{
    logger::Procedure click(Host().ErrorEntry(), "frmAbout", "butClose_Click", FollowAnswer);
    click.Run([&] { m_scrollTimer->stop(); });
    click.Run([&] { Unload(); });
}

void frmAbout::butVersionInfo_Click()
{
    logger::Procedure click(Host().ErrorEntry(), "frmAbout", "butVersionInfo_Click", FollowAnswer);
    click.Run([&] {
        frmVersionInfo window(Host(), this);
        // While the modal loop runs, Close can reach the version window through this pointer.
        m_versionInfo = &window;
        window.ShowModal();
    });
}

void frmAbout::Show(KitHost &host, QWidget *owner)
{
    frmAbout window(host, owner);
    // Returns only when the modal window closes; the window lives in this stack frame.
    window.ShowModal();
}

} // namespace kit
