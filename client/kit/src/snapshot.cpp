/*
 * Renders a widget with its background and children into a transparent premultiplied ARGB image,
 * clipped to its mask or, without one, its whole rectangle.
 */
#include "kit/snapshot.h"

#include <QPainter>
#include <QWidget>

namespace kit {

QImage RenderWindow(QWidget &window)
{
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setClipRegion(window.mask().isEmpty() ? QRegion(window.rect()) : window.mask());
    window.render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

} // namespace kit
