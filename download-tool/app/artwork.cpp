/*
 * Paints every picture of the download window in code, onto transparent pixmaps at fixed sizes
 * that callers scale when they draw them. PaletteOf gives four colours per skin. Background and
 * TitleBarControl take their colours from it, while Button and Icon use fixed colours whatever the
 * skin. DrawMark is the shared shape that both the background's band and the icon carry.
 */
#include "artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ksdownload::art {
namespace {

// The band and bandLight colours run left to right across the top band. Paper is the body's
// colour, and ink is not read by any function here.
struct Palette {
    QColor band, bandLight, paper, ink;
};

// Skin::Own breaks out of the switch, as does any value not listed, so both fall through to the
// default palette below.
Palette PaletteOf(Skin skin)
{
    switch (skin) {
    case Skin::Opla: return {QColor(24, 60, 120), QColor(70, 120, 190), QColor(222, 230, 242), QColor(20, 30, 60)};
    case Skin::Kovex: return {QColor(30, 90, 50), QColor(80, 150, 90), QColor(224, 238, 222), QColor(20, 50, 30)};
    case Skin::Own: break;
    }
    return {QColor(102, 0, 0), QColor(170, 40, 30), QColor(228, 211, 197), QColor(60, 20, 10)};
}

// The kestrel's wing: two arcs, the product's mark.
void DrawMark(QPainter &p, const QRectF &box, const QColor &colour)
{
    // This is a closed outline made of three quadratic curves. It starts at the left middle,
    // curves to a quarter of the height down the right edge, then to 45 % across the bottom, and
    // back to the start. It is filled without a stroke.
    QPainterPath wing;
    wing.moveTo(box.left(), box.center().y());
    wing.quadTo(box.center().x(), box.top(), box.right(), box.top() + box.height() * 0.25);
    wing.quadTo(box.center().x(), box.center().y(), box.left() + box.width() * 0.45, box.bottom());
    wing.quadTo(box.left() + box.width() * 0.3, box.center().y(), box.left(), box.center().y());
    p.fillPath(wing, colour);
}

} // namespace

QPixmap Background(Skin skin)
{
    const Palette c = PaletteOf(skin);
    // The pixmap has one fixed size; DownloadWindow::paintEvent stretches it to the window's size.
    QPixmap pixmap(398, 280);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient paper(0, 0, 0, 280);
    paper.setColorAt(0, c.paper.lighter(112));
    paper.setColorAt(1, c.paper);
    p.fillRect(pixmap.rect(), paper);
    QLinearGradient band(0, 0, 398, 0);
    band.setColorAt(0, c.band);
    band.setColorAt(1, c.bandLight);
    // The band is 34 px tall, with a 2 px rule in a darker band colour right under it.
    p.fillRect(QRect(0, 0, 398, 34), band);
    p.fillRect(QRect(0, 34, 398, 2), c.band.darker(150));
    DrawMark(p, QRectF(10, 6, 30, 22), QColor(255, 255, 255, 220));
    QFont title("DejaVu Sans", 11, QFont::Bold);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(48, 0, 300, 34), Qt::AlignVCenter | Qt::AlignLeft, "Kestrune Downloader");
    // A panel behind the progress and the details.
    p.setPen(QPen(c.band.lighter(160), 1));
    p.setBrush(QColor(255, 255, 255, 90));
    // The half-pixel origin puts the 1 px outline on pixel centres, so its edges stay sharp.
    p.drawRoundedRect(QRectF(14.5, 70.5, 369, 162), 6, 6);
    p.setPen(QPen(c.band, 2));
    p.setBrush(Qt::NoBrush);
    // The 2 px frame is centred 1 px inside the edge, so the whole stroke lands within the pixmap.
    p.drawRect(QRectF(1, 1, 396, 278));
    return pixmap;
}

QPixmap Button(Picture picture)
{
    // The three flags pick everything: "over" selects the brighter face, "cancel" selects the 49
    // px width, and a picture that is neither cancel nor resume is labelled "Pause".
    const bool over = picture == Picture::CancelOver || picture == Picture::PauseOver || picture == Picture::ResumeOver;
    const bool cancel = picture == Picture::CancelDefault || picture == Picture::CancelOver;
    const bool resume = picture == Picture::ResumeDefault || picture == Picture::ResumeOver;
    QPixmap pixmap(cancel ? 49 : 102, 17);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient face(0, 0, 0, 17);
    const QColor top = over ? QColor(200, 50, 40) : QColor(140, 20, 10);
    face.setColorAt(0, top.lighter(130));
    face.setColorAt(1, top);
    p.setPen(QPen(QColor(70, 0, 0), 1));
    p.setBrush(face);
    p.drawRoundedRect(QRectF(0.5, 0.5, pixmap.width() - 1, 16), 4, 4);
    QFont font("DejaVu Sans", 7, QFont::Bold);
    // The pixel size replaces the point size of 7 given just above, so the text is 10 px high
    // whatever the screen's resolution.
    font.setPixelSize(10);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(pixmap.rect(), Qt::AlignCenter, cancel ? "Cancel" : resume ? "Resume" : "Pause");
    return pixmap;
}

QPixmap TitleBarControl(Skin skin)
{
    const Palette c = PaletteOf(skin);
    QPixmap pixmap(36, 22);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(c.band.darker(130));
    // There are two 17 x 20 boxes side by side: a bar in the left one and a cross in the right
    // one.
    p.drawRoundedRect(QRectF(0.5, 0.5, 17, 20), 3, 3);
    p.drawRoundedRect(QRectF(18.5, 0.5, 17, 20), 3, 3);
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(5, 15), QPointF(13, 15));
    p.drawLine(QPointF(23, 6), QPointF(31, 14));
    p.drawLine(QPointF(31, 6), QPointF(23, 14));
    return pixmap;
}

QPixmap Icon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc uses the default palette's band colour for every skin.
    p.setBrush(QColor(102, 0, 0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(1, 1, 30, 30));
    DrawMark(p, QRectF(6, 8, 20, 16), Qt::white);
    return pixmap;
}

} // namespace ksdownload::art
