/*
 * Stands in for a web browser: it keeps a current location with back and forward stacks, or a
 * written document, and paints only a framed panel with a caption naming the page. Navigate2 lets
 * the events object cancel first and then reports completion at once. GoBack and GoForward move
 * between the stacks without telling it.
 */
#include "main/placeholderpane.h"

#include "kit/fonts.h"

#include <QPainter>
#include <QUrl>

#include <algorithm>

namespace Kestrune {

PlaceholderPane::PlaceholderPane(QWidget *parent) : QWidget(parent) {}

// The old location is pushed onto the back stack only if it is not empty. A new navigation empties
// the forward stack and drops any written document. The document-complete event follows
// immediately, with nothing loaded.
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
    // Back and forward each move the current location onto the other stack. They leave the
    // document and the navigation count as they are.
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

// For example, a location "dir\page.htm" with no host gives "page.htm". With no slash at all,
// lastIndexOf gives -1 and mid(0) returns the whole location.
QString PlaceholderPane::Caption() const
{
    // The user knows a page by where it comes from, not by its raw address.
    if (!m_document.empty())
        return QStringLiteral("Kestrune");
    const QString location = QString::fromStdString(m_location);
    const QUrl url(location);
    if (!url.host().isEmpty())
        return url.host();
    const qsizetype slash = std::max(location.lastIndexOf('/'), location.lastIndexOf('\\'));
    return location.mid(slash + 1);
}

void PlaceholderPane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A quiet page in the product's colours: the panel's beige in a slate edge, where it comes from.
    painter.fillRect(rect(), QColor(0xef, 0xe4, 0xd9));
    painter.setPen(QColor(0x6d, 0x7f, 0x93));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // An empty pane paints only its frame, without a caption.
    if (m_location.empty() && m_document.empty())
        return;
    painter.setPen(QColor(0x3a, 0x47, 0x56));
    painter.setFont(kit::SkinFont(7.5, true));
    painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, Caption());
}

} // namespace Kestrune
