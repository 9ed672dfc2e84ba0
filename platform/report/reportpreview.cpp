/*
 * Scrollable widget that lays out the pages of a prepared report as rectangles and paints those in
 * view. relayout() is the centre: it works out the zoom, fills m_rects with one unscrolled
 * rectangle per page and sets the scroll bar ranges. Painting, jumping and scroll following then
 * look pages up in m_rects by page number less one. The current page changes by a jump in
 * setPageNo() or by scrolling through followScroll(), and m_jumping keeps the second from
 * overriding the first.
 */
#include "platform/report/reportpreview.h"

#include "platform/report/output.h"

#include <QPainter>
#include <QScrollBar>

namespace arvena::report {
namespace {

constexpr int Gap = 10;
const QColor Background(226, 230, 233);

} // namespace

TReportPreview::TReportPreview(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("frxPreview"));
    setFrameShape(QFrame::NoFrame);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, Background);
    palette.setColor(QPalette::Base, Background);
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}

void TReportPreview::setReport(const PreparedReport *report)
{
    m_report = report;
    // Set before relayout(), which scrolls to the rectangle of m_pageNo: an old number could lie
    // past the end of a shorter report. Numbers start at 1; 0 means there are no pages.
    m_pageNo = pageCount() > 0 ? 1 : 0;
    relayout();
    verticalScrollBar()->setValue(0);
    emit pageChanged(m_pageNo);
}

int TReportPreview::pageCount() const
{
    return m_report ? m_report->pageCount() : 0;
}

void TReportPreview::setPageNo(int page)
{
    if (pageCount() == 0)
        return;
    // Requests out of range are clamped, so Prior() on page 1 and Next() on the last page stay
    // where they are.
    page = std::clamp(page, 1, pageCount());
    // The scroll bar stops at its maximum, so a short last page may not reach the top. The flag
    // keeps followScroll() from choosing another page from that position.
    m_jumping = true;
    verticalScrollBar()->setValue(m_rects.at(page - 1).top() - Gap);
    m_jumping = false;
    if (page != m_pageNo) {
        m_pageNo = page;
        emit pageChanged(page);
    }
}

void TReportPreview::setZoom(qreal zoom)
{
    m_mode = ZoomMode::Factor;
    m_zoom = zoom;
    relayout();
}

void TReportPreview::setZoomMode(ZoomMode mode)
{
    m_mode = mode;
    relayout();
}

QRect TReportPreview::pageRect(int page) const
{
    return m_rects.value(page - 1);
}

QSizeF TReportPreview::pagePixels(int page) const
{
    const QSizeF units = m_report->pages.at(page - 1).size;
    // At 96 dpi a unit is one pixel; at 120 dpi the factor is 1.25, so 800 units become 1000
    // pixels.
    return units * (logicalDpiX() / UnitsPerInch);
}

void TReportPreview::relayout()
{
    m_rects.clear();
    if (pageCount() == 0) {
        m_contents = QSize();
        viewport()->update();
        return;
    }
    const QSizeF first = pagePixels(1);
    const QSize view = viewport()->size();
    const int perRow = pagesPerRow();
    switch (m_mode) {
    case ZoomMode::Factor:
        break;
    case ZoomMode::PageWidth:
        m_zoom = (view.width() - 2.0 * Gap) / first.width();
        break;
    case ZoomMode::WholePage:
    case ZoomMode::ManyPages:
        // Pages in a row have a gap on both sides and between them. With two 400 x 1000 pages in a
        // view of 830 x 1020, both quotients are 1: (830 - 30) / 800 and (1020 - 20) / 1000. The
        // smaller one makes both directions fit.
        m_zoom = std::min((view.width() - (perRow + 1.0) * Gap) / (perRow * first.width()),
                          (view.height() - 2.0 * Gap) / first.height());
        break;
    }
    // A view smaller than its gaps would give a zero or negative zoom; the floor also applies to
    // factors from setZoom().
    m_zoom = std::max(m_zoom, 0.05);
    int y = Gap;
    int widest = 0;
    for (int page = 1; page <= pageCount(); page += perRow) {
        int x = Gap;
        int rowHeight = 0;
        for (int p = page; p < page + perRow && p <= pageCount(); ++p) {
            const QSize size = (pagePixels(p) * m_zoom).toSize();
            m_rects.append(QRect(QPoint(x, y), size));
            x += size.width() + Gap;
            rowHeight = std::max(rowHeight, size.height());
        }
        // x already includes the gap after the last page, so the width has a margin on both sides.
        widest = std::max(widest, x);
        y += rowHeight + Gap;
    }
    m_contents = QSize(widest, y);
    // Pages narrower than the view stand in its middle.
    const int shift = std::max(0, (view.width() - widest) / 2);
    for (QRect &rect : m_rects)
        rect.translate(shift, 0);
    horizontalScrollBar()->setRange(0, std::max(0, m_contents.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, m_contents.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(40);
    // The rectangles have moved, so the current page is brought back to the top of the view.
    if (m_pageNo > 0) {
        m_jumping = true;
        verticalScrollBar()->setValue(m_rects.at(m_pageNo - 1).top() - Gap);
        m_jumping = false;
    }
    viewport()->update();
}

void TReportPreview::followScroll()
{
    if (pageCount() == 0 || m_jumping)
        return;
    const int top = verticalScrollBar()->value();
    // A page becomes current once its top is above a third of the view height, before it reaches
    // the upper edge.
    const int probe = top + viewport()->height() / 3;
    int page = 1;
    for (int p = 1; p <= pageCount(); ++p) {
        if (m_rects.at(p - 1).top() <= probe)
            page = p;
    }
    // The two ends are special. Several small pages may lie above the probe at the very top, yet
    // page 1 is meant; at the bottom a short last page may never reach the probe.
    if (top == 0)
        page = 1;
    else if (top >= verticalScrollBar()->maximum() && verticalScrollBar()->maximum() > 0)
        page = std::max(page, int(m_rects.size()) - (pagesPerRow() - 1));
    if (page != m_pageNo) {
        m_pageNo = page;
        emit pageChanged(page);
    }
}

void TReportPreview::paintEvent(QPaintEvent *)
{
    if (pageCount() == 0)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPoint offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QRect visible = viewport()->rect();
    for (int p = 1; p <= pageCount(); ++p) {
        const QRect rect = m_rects.at(p - 1).translated(offset);
        if (!rect.intersects(visible))
            continue;
        painter.fillRect(rect, Qt::white);
        painter.setPen(p == m_pageNo ? Qt::gray : Qt::white);
        // drawRect() paints one pixel beyond the rectangle's size, so this outline runs just
        // outside the page and paintPage() cannot cover it.
        painter.drawRect(rect.adjusted(-1, -1, 0, 0));
        painter.save();
        painter.translate(rect.topLeft());
        painter.setClipRect(QRect(QPoint(0, 0), rect.size()));
        paintPage(painter, m_report->pages.at(p - 1), m_zoom);
        painter.restore();
    }
}

void TReportPreview::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void TReportPreview::scrollContentsBy(int, int)
{
    followScroll();
    viewport()->update();
}

} // namespace arvena::report
