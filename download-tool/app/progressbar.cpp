#include "progressbar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ksdownload {

void ProgressBar::SetMaximum(int64_t maximum)
{
    m_maximum = maximum;
    update();
}

void ProgressBar::SetValue(int64_t value)
{
    m_value = value;
    update();
}

void ProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(228, 211, 197));
    if (m_maximum > 0 && m_value > 0) {
        const double part = std::min(1.0, static_cast<double>(m_value) / static_cast<double>(m_maximum));
        p.fillRect(QRect(1, 1, static_cast<int>(std::lround((width() - 2) * part)), height() - 2), QColor(255, 0, 0));
    }
    // A sunken edge: dark above and left, light below and right.
    p.setPen(QColor(120, 90, 80));
    p.drawLine(0, 0, width() - 1, 0);
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(Qt::white);
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
    p.drawLine(width() - 1, 0, width() - 1, height() - 1);
}

} // namespace ksdownload
