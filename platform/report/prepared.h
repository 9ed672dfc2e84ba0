#pragma once
#include "platform/report/reportmodel.h"

namespace arvena::report {

// A memo as placed on a prepared page: its rectangle in page coordinates
// (report units, from the paper's top left) and its text cut into the lines
// it is printed in.
struct PlacedItem {
    QString name;
    QRectF rect;
    QStringList lines;
    QFont font;
    Qt::Alignment alignment;
    QColor background;
    bool frame = false;
    qreal lineHeight = 0; // as measured at the layout's resolution
    bool clip = false;    // the text is larger than the rectangle and is cut at its edges

    QString text() const { return lines.join(u'\n'); }
};

struct PreparedPage {
    QSizeF size; // report units
    QList<PlacedItem> items;
};

// The result of preparing a report: its pages, ready to paint.
struct PreparedReport {
    QList<PreparedPage> pages;
    QString title;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QPageSize pageSize = QPageSize(QPageSize::A4);

    int pageCount() const { return int(pages.size()); }
    // A report with no pages was not prepared (no template, no bands).
    bool isPrepared() const { return !pages.isEmpty(); }
};

// The resolution text is measured at unless an output says otherwise; the PDF
// export writes at the same resolution.
constexpr qreal DefaultResolution = 1200;

// Lays the report out into pages: bands stretch with their text measured at
// `dpi`; a band taller than a page continues on the next; when any text asks
// for the page total the report is laid out twice. Errors of expressions and
// data sets raise ReportError.
PreparedReport prepareReport(Report &report, qreal dpi = DefaultResolution);

} // namespace arvena::report
