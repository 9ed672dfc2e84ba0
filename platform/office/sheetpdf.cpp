/*
 * Lays the used range of a sheet out as framed text cells on pages and turns those pages into PDF
 * bytes. Every column is measured before anything is placed, with the same font the cells carry,
 * because the widths decide which columns share a page. paginateSheet then walks column groups
 * outside and rows inside; sheetPdf cuts the wanted pages out of that finished layout, has the
 * report layer write them to a temporary file and reads the bytes back.
 */
#include "platform/office/sheetpdf.h"

#include "platform/report/output.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <optional>

namespace arvena::office {

namespace {

constexpr qreal Gap = 2;          // report units between a frame and its text
constexpr qreal MarginMm = 10;
constexpr qreal MinColumnWidth = 24;

// Measures at the resolution the PDF is written at, as the report layer does.
class Measure {
public:
    // The one-pixel image is never drawn on: it only lends its resolution to the font metrics.
    // That is why the metrics sit in an optional and are built last, once the dots per metre (an
    // inch is 0.0254 m) and the font are set.
    Measure() : m_device(1, 1, QImage::Format_Mono)
    {
        const int dotsPerMeter = int(std::lround(report::DefaultResolution / 0.0254));
        m_device.setDotsPerMeterX(dotsPerMeter);
        m_device.setDotsPerMeterY(dotsPerMeter);
        m_font.setFamily(QStringLiteral("Liberation Sans"));
        m_font.setPointSizeF(9);
        m_metrics.emplace(m_font, &m_device);
    }
    const QFont &font() const { return m_font; }
    // Device dots per report unit. The metrics answer in dots, so dividing by this gives widths
    // and heights in the units the pages use.
    qreal scale() const { return report::DefaultResolution / report::UnitsPerInch; }
    qreal width(const QString &text) const { return m_metrics->horizontalAdvance(text) / scale(); }
    qreal lineHeight() const { return m_metrics->lineSpacing() / scale(); }

private:
    QImage m_device;
    QFont m_font;
    std::optional<QFontMetricsF> m_metrics;
};

// Consecutive spans of sizes that fit `limit` (every span holds one at least).
QList<QPair<int, int>> spans(const QList<qreal> &sizes, qreal limit)
{
    // Spans are inclusive index pairs. With limit 100, the sizes 60, 30, 20, 100 give {0,1},
    // {2,2}, {3,3}. The test i > first keeps a size above the limit from closing an empty span
    // before it.
    QList<QPair<int, int>> result;
    qreal used = 0;
    int first = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        if (i > first && used + sizes[i] > limit) {
            result.append({first, i - 1});
            first = i;
            used = 0;
        }
        used += sizes[i];
    }
    if (!sizes.isEmpty())
        result.append({first, int(sizes.size()) - 1});
    return result;
}

} // namespace

report::PreparedReport paginateSheet(const Workbook &workbook, int sheet)
{
    report::PreparedReport result;
    result.title = workbook.sheetNames().value(sheet);
    const QRect used = workbook.usedRange(sheet);
    // An empty sheet still returns its title, but no pages, which sheetPdf turns into an empty
    // result.
    if (used.isNull())
        return result;
    const Measure measure;
    const QSizeF page = result.pageSize.sizePoints() * (report::UnitsPerInch / 72.0);
    const qreal margin = report::mmToUnits(MarginMm);
    const QSizeF content(page.width() - 2 * margin, page.height() - 2 * margin);
    const qreal rowHeight = measure.lineHeight() + 2 * Gap;

    // Indexed from the left edge of the used range, not by sheet column; columnSpans holds the
    // same zero-based offsets.
    QList<qreal> widths(used.width(), MinColumnWidth);
    for (int row = used.top(); row <= used.bottom(); ++row)
        for (int col = used.left(); col <= used.right(); ++col) {
            qreal &w = widths[col - used.left()];
            // A cell can only widen its column. The cap at the content width keeps a single column
            // from running past the margin.
            w = std::min(content.width(), std::max(w, measure.width(workbook.displayText(sheet, row, col)) + 2 * Gap));
        }
    // At least one row, since the loop below advances by this number and would not end with zero.
    // A content height of 700 with rows of 15 gives 46 rows.
    const int rowsPerPage = std::max(1, int(content.height() / rowHeight));
    const QList<QPair<int, int>> columnSpans = spans(widths, content.width());

    // With two column spans and rows for three pages, pages 1 to 3 show the left columns and 4 to
    // 6 the right ones; the page range in sheetPdf counts in this order.
    for (const auto &[firstCol, lastCol] : columnSpans)
        for (int top = used.top(); top <= used.bottom(); top += rowsPerPage) {
            report::PreparedPage p;
            p.size = page;
            const int bottom = std::min(used.bottom(), top + rowsPerPage - 1);
            for (int row = top; row <= bottom; ++row) {
                qreal x = margin;
                for (int c = firstCol; c <= lastCol; ++c) {
                    const int col = used.left() + c;
                    report::PlacedItem item;
                    item.rect = QRectF(x, margin + (row - top) * rowHeight, widths[c], rowHeight);
                    item.font = measure.font();
                    item.lineHeight = measure.lineHeight();
                    item.frame = true;
                    const QString text = workbook.displayText(sheet, row, col);
                    if (!text.isEmpty())
                        item.lines = QStringList{text};
                    item.alignment = (workbook.value(sheet, row, col).isNumber() ? Qt::AlignRight : Qt::AlignLeft) |
                                     Qt::AlignVCenter;
                    // True only where the width was capped at the page, as otherwise the column is
                    // at least as wide as this text and its gaps.
                    item.clip = measure.width(text) + 2 * Gap > widths[c];
                    p.items.append(item);
                    x += widths[c];
                }
            }
            result.pages.append(p);
        }
    return result;
}

QByteArray sheetPdf(const Workbook &workbook, int sheet, const SheetPdfOptions &options)
{
    report::PreparedReport pages = paginateSheet(workbook, sheet);
    // Pages count from 1 and mid() from 0: 2 to 4 becomes mid(1, 3). The max matters for a
    // reversed range: 5 to 3 would give a length of -1, which mid() takes as "to the end", instead
    // of no pages.
    if (options.fromPage > 0 && options.toPage > 0)
        pages.pages = pages.pages.mid(options.fromPage - 1, std::max(0, options.toPage - options.fromPage + 1));
    if (pages.pages.isEmpty())
        return {};
    report::PdfSettings settings;
    settings.title = options.title;
    settings.creator = options.creator;
    settings.userPassword = options.password;
    // The directory and the PDF in it are removed when this goes out of scope, on a throw as well;
    // the bytes are read out before that.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("arkusz.pdf"));
    try {
        report::exportPdf(pages, path, settings);
    } catch (const std::exception &e) {
        throw OfficeError(QStringLiteral("Nie udało się zapisać arkusza w formacie PDF: %1")
                              .arg(QString::fromLocal8Bit(e.what())));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw OfficeError(QStringLiteral("Nie udało się zapisać arkusza w formacie PDF."));
    return file.readAll();
}

} // namespace arvena::office
