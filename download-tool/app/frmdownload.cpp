/*
 * Builds the download window on the kit's SkinnedWindow. Each control from DownloadWindowLayout is
 * registered under its design name, and Design() gives the outline, size, taskbar rule and skin
 * pictures. The running figures (caption, time, rate and the progress report) are kept and redrawn
 * at most once per event-loop turn through QueueDraw and DrawFigures. Status, source and
 * destination are drawn at once, after the figures kept before them. Releases on the title-bar
 * control are caught by eventFilter and turned into twips zones. As in DownloadWindow, only Close
 * sets m_closing, and any other close goes to the session's CloseZone.
 */
#include "frmdownload.h"

#include "progressbar.h"

#include "ksdownload/downloadsession.h"

#include "kit/fonts.h"
#include "kit/picturebutton.h"
#include "kit/shared.h"
#include "kit/skin.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>

#include <cmath>

namespace ksdownload {
namespace {

const QColor kTitleColour(102, 0, 0);
constexpr double kPointSize = 8.25;
constexpr int kEscape = 27;

// Only the five labels the session writes to have a role; titles other than StatusTitle and the
// non-label controls give nullopt.
std::optional<DownloadView::Label> LabelOf(Control control)
{
    switch (control) {
    case Control::StatusTitle: return DownloadView::Label::StatusTitle;
    case Control::Source: return DownloadView::Label::Source;
    case Control::Destination: return DownloadView::Label::Destination;
    case Control::Time: return DownloadView::Label::Time;
    case Control::Rate: return DownloadView::Label::Rate;
    default: return std::nullopt;
    }
}

// These are the design's control names. The kit looks controls up by them, and Design's co-brand
// table and the grab tool refer to "butControl" and "butPause".
std::string NameOf(Control control)
{
    switch (control) {
    case Control::ProgressBar: return "VexProgressBar1";
    case Control::StatusTitle: return "lblStatusTitle";
    case Control::Source: return "lblSource";
    case Control::DownloadingTitle: return "lblDownloadingTitle";
    case Control::Destination: return "lblDestination";
    case Control::TimeTitle: return "lblTimeTitle";
    case Control::Time: return "lblTime";
    case Control::TransferTitle: return "lblTransferTitle";
    case Control::Rate: return "lblRate";
    case Control::Cancel: return "butCancel";
    case Control::Pause: return "butPause";
    case Control::TitleBarControl: return "butControl";
    }
    return {};
}

// Left maps to LeftButton, right to 2 and middle to 4. Any other button gives 0.
int MouseButtonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return LeftButton;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

} // namespace

frmDownload::frmDownload(kit::KitHost &host, DownloadSession &session) : SkinnedWindow(host, nullptr), m_session(session)
{
    for (const ControlLayout &c : DownloadWindowLayout()) {
        const kit::TwipRect rect{double(c.place.left), double(c.place.top), double(c.place.width),
                                 double(c.place.height)};
        const std::string name = NameOf(c.control);
        switch (c.control) {
        case ksdownload::Control::ProgressBar:
            m_progress = new ProgressBar(this);
            m_progress->setObjectName(QString::fromStdString(name));
            AddControl({name, kit::ControlKind::Other, rect.left, rect.top, rect.width, rect.height, {}}, m_progress);
            break;
        case ksdownload::Control::Cancel:
            AddHoverButton(name, rect, PicturePath(CancelPicture(false)), PicturePath(CancelPicture(true)),
                           [this] { m_session.butCancel_Click(); });
            break;
        case ksdownload::Control::Pause:
            m_pause = AddHoverButton(name, rect, PicturePath(PausePicture(false, false)),
                                     PicturePath(PausePicture(true, false)), [this] { m_session.butPause_Click(); });
            break;
        case ksdownload::Control::TitleBarControl:
            // Hot under the cursor, but its picture stays; its zones answer the button's release.
            m_control = AddHoverButton(name, rect, "skin/control.png", "skin/control.png", {});
            m_control->installEventFilter(this);
            break;
        default: {
            kit::LabelStyle style;
            style.pointSize = kPointSize;
            style.alignment = Qt::AlignLeft | Qt::AlignTop;
            // Titles use the title colour, Source uses the application palette's text colour, and
            // every other value is black.
            style.colour = c.titleStyle ? kTitleColour
                           : c.control == ksdownload::Control::Source ? QGuiApplication::palette().color(QPalette::WindowText)
                                                          : QColor(Qt::black);
            // A place at least 420 twips tall is taken as a two-line label and wraps.
            style.wordWrap = c.place.height >= 420; // the two-line labels
            QLabel *label = AddLabel(name, rect, style, QString::fromUtf8(c.designText.data(), qsizetype(c.designText.size())));
            // Titles in the design's Verdana, values in its Tahoma. A title keeps its own width
            // whatever the window's font.
            QFont font = c.titleStyle ? kit::SkinFont(kPointSize) : kit::NarrowSkinFont(kPointSize);
            // A title's font is forced to normal stretch so its width does not follow the window
            // font's stretch.
            if (c.titleStyle)
                font.setStretch(QFont::Unstretched);
            label->setFont(font);
            // Only labels with a role are stored, which is what SetLabel, LabelWidth and
            // DrawFigures look up with at.
            if (const auto role = LabelOf(c.control))
                m_labels[*role] = label;
        }
        }
    }
}

frmDownload::~frmDownload() = default;

const std::vector<QPoint> &frmDownload::Points()
{
    // The table is built once, on the first call, with OutlinePointCount entries, and shared by
    // every later call.
    static const std::vector<QPoint> points = [] {
        std::vector<QPoint> table;
        for (int16_t i = 0; i < OutlinePointCount; ++i)
            table.emplace_back(GP0X(i), GP0Y(i));
        return table;
    }();
    return points;
}

QString frmDownload::PicturePath(Picture picture)
{
    switch (picture) {
    case Picture::CancelDefault: return "skin/cancel.png";
    case Picture::CancelOver: return "skin/cancel-over.png";
    case Picture::PauseDefault: return "skin/pause.png";
    case Picture::PauseOver: return "skin/pause-over.png";
    case Picture::ResumeDefault: return "skin/resume.png";
    case Picture::ResumeOver: return "skin/resume-over.png";
    }
    return {};
}

kit::WindowDesign frmDownload::Design()
{
    kit::WindowDesign design;
    design.name = "frmDownload";
    design.fixedCaption = "Kestrune Downloader";
    design.outline = Points();
    design.widthTwips = WindowWidthTwips;
    design.heightTwips = WindowHeightTwips;
    // The tool's only window: it stands on the taskbar, where it also waits when minimised.
    design.taskbar = kit::TaskbarRule::Always;
    design.background = "skin/download.png";
    design.opla = kit::CoBrandPictures{"skin/download-opla.png",
                                       {{"butControl", {"skin/control-opla.png", "skin/control-opla.png"}}}};
    design.kovex = kit::CoBrandPictures{"skin/download-kovex.png",
                                        {{"butControl", {"skin/control-kovex.png", "skin/control-kovex.png"}}}};
    return design;
}

void frmDownload::OnLoad(logger::Procedure &load)
{
    // Texts are measured in the window's font: the values' font, scaled with the labels.
    load.Run([&] { setFont(kit::NarrowSkinFont(kPointSize * Host().InterfaceDPIFactor())); });
}

void frmDownload::OnHoverTick(logger::Procedure &tick)
{
    tick.Run([&] {
        const bool paused = m_session.Paused();
        // Pictures are swapped only when the paused state changes. m_pauseShowsResume starts
        // false, which matches the pause pictures the constructor gave.
        if (paused == m_pauseShowsResume)
            return;
        m_pauseShowsResume = paused;
        m_pause->SetPictures(kit::SharedPicture(PicturePath(PausePicture(false, paused))),
                             kit::SharedPicture(PicturePath(PausePicture(true, paused))));
    });
}

void frmDownload::butControl_MouseUp(int button, QPoint at)
{
    // The zones are twips of the control's design: undo the display factor and the screen's scale.
    const double pixelsPerDesignPixel = Host().InterfaceDPIFactor() * 15.0 / kit::ScreenTwipsPerPixel().x;
    const auto twips = [&](int pixels) { return static_cast<int>(std::lround(pixels / pixelsPerDesignPixel * 15.0)); };
    logger::Procedure mouseUp(Host().ErrorEntry(), "frmDownload", "butControl_MouseUp", kit::FollowAnswer);
    switch (TitleBarControlAction(button, twips(at.x()), twips(at.y()))) {
    // Only Minimise runs inside the logged procedure; Close goes to the session's CloseZone.
    case TitleBarAction::Minimise: mouseUp.Run([&] { Minimise(); }); break;
    case TitleBarAction::Close: m_session.CloseZone(); break;
    case TitleBarAction::None: break;
    }
}

bool frmDownload::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_control && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        butControl_MouseUp(MouseButtonCode(mouse->button()), mouse->position().toPoint());
        // Returning true consumes the release, so the kit button's own release handling does not
        // run for butControl.
        return true;
    }
    return SkinnedWindow::eventFilter(watched, event);
}

void frmDownload::KeepFigure(std::optional<std::string> &figure, const std::string &text)
{
    figure = text;
    // Each call overwrites the kept text, so only the last text before the queued draw is shown.
    QueueDraw();
}

void frmDownload::SetProgressFigures(const ProgressFigures &figures, const std::string &fileName)
{
    // A report replaces the texts kept before it.
    m_time.reset();
    // Clearing the kept texts lets the report's own time, rate and caption show, unless something
    // is set again after this report.
    m_rate.reset();
    m_caption.reset();
    m_figures = figures;
    if (fileName != m_fileName)
        m_fileName = fileName;
    QueueDraw();
}

// Many calls in one turn cost one draw, and the queued connection runs it on the event loop's next
// turn.
void frmDownload::QueueDraw()
{
    if (m_drawQueued)
        return;
    m_drawQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before drawing, so a figure set during DrawFigures queues a new
            // draw.
            m_drawQueued = false;
            DrawFigures();
        },
        Qt::QueuedConnection);
}

void frmDownload::DrawFigures()
{
    // The report's texts are drawn first, and any text kept after it overrides them. For example,
    // a report followed by SetLabel(Time, "x") shows "x".
    if (m_figures) {
        const ProgressTexts texts = TextsOf(*m_figures, m_fileName);
        m_figures.reset();
        setWindowTitle(QString::fromStdString(texts.caption));
        m_labels.at(Label::Time)->setText(QString::fromStdString(texts.time));
        m_labels.at(Label::Rate)->setText(QString::fromStdString(texts.rate));
    }
    if (m_caption)
        setWindowTitle(QString::fromStdString(*m_caption));
    if (m_time)
        m_labels.at(Label::Time)->setText(QString::fromStdString(*m_time));
    if (m_rate)
        m_labels.at(Label::Rate)->setText(QString::fromStdString(*m_rate));
    // Everything kept is dropped once drawn, so the next draw shows only newer figures.
    m_caption.reset();
    m_time.reset();
    m_rate.reset();
}

void frmDownload::SetCaption(const std::string &text) { KeepFigure(m_caption, text); }

void frmDownload::SetLabel(Label label, const std::string &text)
{
    if (label == Label::Time)
        return KeepFigure(m_time, text);
    if (label == Label::Rate)
        return KeepFigure(m_rate, text);
    // What happens (status, source, destination) is shown at once, after the figures before it.
    DrawFigures();
    m_labels.at(label)->setText(QString::fromStdString(text));
}

int frmDownload::LabelWidth(Label label) const { return m_labels.at(label)->width(); }

int frmDownload::TextWidth(const std::string &text) const
{
    return fontMetrics().horizontalAdvance(QString::fromStdString(text));
}

void frmDownload::SetProgressMaximum(int64_t maximum) { m_progress->SetMaximum(maximum); }
void frmDownload::SetProgressValue(int64_t value) { m_progress->SetValue(value); }
void frmDownload::Show() { show(); }
void frmDownload::Minimise() { showMinimized(); }

void frmDownload::Close()
{
    // Figures still waiting are drawn before the window goes away.
    DrawFigures();
    // m_closing is set before Unload, so that a close event raised on the way passes to
    // SkinnedWindow and not to CloseZone.
    m_closing = true;
    Unload();
    QCoreApplication::quit();
}

void frmDownload::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        m_session.Form_KeyDown(kEscape);
    else
        SkinnedWindow::keyPressEvent(event);
}

void frmDownload::closeEvent(QCloseEvent *event)
{
    // Closed by the window system rather than by the logic: the close zone's rule decides.
    if (!m_closing) {
        // The window system's close is refused here; CloseZone decides, and an accepted close
        // comes back through Close.
        event->ignore();
        m_session.CloseZone();
        return;
    }
    SkinnedWindow::closeEvent(event);
}

} // namespace ksdownload
