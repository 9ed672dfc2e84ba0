#pragma once
#include "platform/report/prepared.h"

#include <QAbstractScrollArea>

namespace arvena::report {

// Shows the pages of a prepared report one under another (two side by side
// in the many-pages mode), zoomed, and follows the page at the top of the view.
class TReportPreview : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class ZoomMode {
        Factor,
        PageWidth,
        WholePage,
        ManyPages
    };

    explicit TReportPreview(QWidget *parent = nullptr);

    // The pages are not copied; the report must outlive the preview's use of it.
    void setReport(const PreparedReport *report);
    const PreparedReport *report() const { return m_report; }

    int pageCount() const;
    int pageNo() const { return m_pageNo; }
    void setPageNo(int page);
    void First() { setPageNo(1); }
    void Prior() { setPageNo(m_pageNo - 1); }
    void Next() { setPageNo(m_pageNo + 1); }
    void Last() { setPageNo(pageCount()); }

    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);
    ZoomMode zoomMode() const { return m_mode; }
    void setZoomMode(ZoomMode mode);
    // Where a page lies in the contents (pixels, before scrolling).
    QRect pageRect(int page) const;

signals:
    void pageChanged(int page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int pagesPerRow() const { return m_mode == ZoomMode::ManyPages ? 2 : 1; }
    QSizeF pagePixels(int page) const;
    void relayout();
    void followScroll();

    const PreparedReport *m_report = nullptr;
    ZoomMode m_mode = ZoomMode::Factor;
    qreal m_zoom = 1.0;
    int m_pageNo = 0;
    bool m_jumping = false; // the view scrolls to a page that was asked for
    QList<QRect> m_rects;
    QSize m_contents;
};

} // namespace arvena::report
