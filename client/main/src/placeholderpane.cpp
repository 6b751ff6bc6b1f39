#include "main/placeholderpane.h"

#include "kit/fonts.h"

#include <QPainter>

namespace Kestrune {

PlaceholderPane::PlaceholderPane(QWidget *parent) : QWidget(parent) {}

void PlaceholderPane::Navigate2(const std::string &url)
{
    bool cancel = false;
    if (m_events != nullptr)
        m_events->BeforeNavigate2(url, cancel);
    if (cancel)
        return;
    if (!m_location.empty())
        m_back.push_back(m_location);
    m_forward.clear();
    m_location = url;
    m_document.clear();
    ++m_navigations;
    update();
    if (m_events != nullptr)
        m_events->DocumentComplete(url);
}

void PlaceholderPane::GoBack()
{
    if (m_back.empty())
        return;
    m_forward.push_back(m_location);
    m_location = m_back.back();
    m_back.pop_back();
    update();
}

void PlaceholderPane::GoForward()
{
    if (m_forward.empty())
        return;
    m_back.push_back(m_location);
    m_location = m_forward.back();
    m_forward.pop_back();
    update();
}

void PlaceholderPane::WriteDocument(const std::string &html)
{
    m_document = html;
    update();
}

void PlaceholderPane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xfb, 0xf7, 0xf2));
    painter.setPen(QColor(0x8a, 0x7b, 0x6e));
    painter.setFont(kit::SkinFont(7.5));
    const QString text = m_document.empty() ? QString::fromStdString(m_location) : QStringLiteral("(page)");
    painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, text);
}

} // namespace Kestrune
