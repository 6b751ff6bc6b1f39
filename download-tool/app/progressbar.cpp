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
    // Set after every chunk of a download: most values draw the same bar.
    const bool changes = Filled(value) != Filled(m_value);
    m_value = value;
    if (changes)
        update();
}

int ProgressBar::Filled(int64_t value) const
{
    if (m_maximum <= 0 || value <= 0)
        return 0;
    const double part = std::min(1.0, static_cast<double>(value) / static_cast<double>(m_maximum));
    return static_cast<int>(std::lround((width() - 2) * part));
}

void ProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(228, 211, 197));
    if (const int filled = Filled(m_value); filled > 0)
        p.fillRect(QRect(1, 1, filled, height() - 2), QColor(255, 0, 0));
    // A sunken edge: dark above and left, light below and right.
    p.setPen(QColor(120, 90, 80));
    p.drawLine(0, 0, width() - 1, 0);
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(Qt::white);
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
    p.drawLine(width() - 1, 0, width() - 1, height() - 1);
}

} // namespace ksdownload
