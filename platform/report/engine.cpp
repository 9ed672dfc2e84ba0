/*
 * Lays the bands of a report out on pages. prepareReport() first looks where the page total is
 * used, then runs a Layouter once or twice. Within a run, printGroup() repeats a master band over
 * its data set, measure() evaluates the memos and cuts them into lines with TextMeasurer, and
 * place() adds them as items to the last page. The vertical position and the page limits are
 * shared state, so startPage() must run before anything is placed. Expressions read page and line
 * numbers from one shared context, which must be current before measure() is called.
 */
#include "platform/report/expression.h"
#include "platform/report/prepared.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QTextLayout>

#include <cmath>
#include <optional>

namespace arvena::report {
namespace {

// Space between a memo's edge and its text.
constexpr qreal Gap = 2;

// Measures text as an output device of a given resolution would lay it out.
class TextMeasurer {
public:
    explicit TextMeasurer(qreal dpi) : m_device(1, 1, QImage::Format_Mono), m_scale(dpi / UnitsPerInch)
    {
        // QImage takes its resolution in dots per metre: 96 dpi gives 96 / 0.0254 = 3779.5,
        // rounded to 3780. Metrics and layouts built on this device follow that resolution.
        const int dotsPerMeter = int(std::lround(dpi / 0.0254));
        m_device.setDotsPerMeterX(dotsPerMeter);
        m_device.setDotsPerMeterY(dotsPerMeter);
    }

    qreal lineHeight(const QFont &font) { return metrics(font).lineSpacing() / m_scale; }

    bool fitWidth(const QStringList &lines, const QFont &font, qreal width)
    {
        // Advances are measured in device dots, so the width is converted from report units before
        // comparing.
        const qreal deviceWidth = width * m_scale;
        return std::all_of(lines.begin(), lines.end(),
                           [&](const QString &line) { return metrics(font).horizontalAdvance(line) <= deviceWidth; });
    }

    // The lines the text takes in a memo of the given inner width (report units).
    QStringList lines(const QString &text, const QFont &font, qreal width, bool wordWrap)
    {
        const QStringList paragraphs = text.split(u'\n');
        if (!wordWrap)
            return paragraphs;
        QStringList result;
        const qreal deviceWidth = width * m_scale;
        for (const QString &paragraph : paragraphs) {
            // A paragraph that fits is taken unchanged, trailing blanks included. An empty one has
            // no advance and still counts as a line.
            if (metrics(font).horizontalAdvance(paragraph) <= deviceWidth)
                result.append(paragraph);
            else
                wrap(paragraph, font, deviceWidth, result);
        }
        return result;
    }

private:
    const QFontMetricsF &metrics(const QFont &font)
    {
        // Metrics are cached by font key because every memo measured asks for them again. The
        // returned reference points into the hash and may not survive the next insertion, so
        // callers use it at once.
        const QString key = font.key();
        auto it = m_metrics.find(key);
        if (it == m_metrics.end())
            it = m_metrics.insert(key, QFontMetricsF(font, &m_device));
        return *it;
    }

    void wrap(const QString &paragraph, const QFont &font, qreal deviceWidth, QStringList &out)
    {
        QTextLayout layout(paragraph, font, &m_device);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(deviceWidth);
            QString part = paragraph.mid(line.textStart(), line.textLength());
            // A wrapped line keeps the blanks it was broken at, so they are cut off here.
            while (part.endsWith(u' '))
                part.chop(1);
            out.append(part);
        }
        layout.endLayout();
    }

    QImage m_device;
    qreal m_scale;
    QHash<QString, QFontMetricsF> m_metrics;
};

// A memo of a band being printed: its evaluated text cut into lines.
struct MemoLayout {
    // Not owned: it points into the bands of the report, which must not change during the run.
    const MemoObject *memo;
    QRectF rect; // relative to the band
    QStringList lines;
    qreal lineHeight;
    bool clip = false;
};

// A measured band, or what is left of one after a split. The height exceeds the designed one when
// stretching memos grew.
struct BandLayout {
    QList<MemoLayout> memos;
    qreal height = 0;
};

// One pass over the report. An instance serves a single run(), because that moves the result out;
// setFillPageTotals() has to be called before it.
class Layouter {
public:
    Layouter(Report &report, qreal dpi, int totalPages, const QDateTime &now) : m_report(report), m_measurer(dpi)
    {
        m_context.report = &report;
        m_context.totalPages = totalPages;
        m_context.now = now;
        m_out.title = report.title;
        m_out.orientation = report.orientation;
        m_out.pageSize = report.pageSize;
        m_pageSize = report.pageSizeUnits();
        m_pageHeader = report.findBand(BandType::PageHeader);
        m_pageFooter = report.findBand(BandType::PageFooter);
    }

    PreparedReport run()
    {
        if (m_report.bands.isEmpty())
            return {};
        startPage();
        const Band *pendingHeader = nullptr;
        for (qsizetype i = 0; i < m_report.bands.size(); ++i) {
            const Band &band = m_report.bands.at(i);
            switch (band.type) {
            case BandType::PageHeader:
            case BandType::PageFooter:
                break;
            case BandType::Header:
                // Held back until the master band that follows, because only printGroup() finds
                // out whether there are rows.
                pendingHeader = &band;
                break;
            case BandType::MasterData: {
                // Only a footer directly behind the master band belongs to its group, and the loop
                // then steps over it even if it was not printed. A footer elsewhere reaches the
                // default case and is printed by itself.
                const bool footerFollows =
                    i + 1 < m_report.bands.size() && m_report.bands.at(i + 1).type == BandType::Footer;
                printGroup(pendingHeader, band, footerFollows ? &m_report.bands.at(i + 1) : nullptr);
                pendingHeader = nullptr;
                if (footerFollows)
                    ++i;
                break;
            }
            default:
                printBand(band);
            }
        }
        // The last footer must be placed before the totals are filled in, since it may hold one of
        // the pending memos.
        finishPage(true);
        fillPageTotals();
        return std::move(m_out);
    }

    // Page headers and footers that show the page total get it once the
    // pages are known; their height is fixed, so no page moves.
    void setFillPageTotals(bool fill) { m_fillTotals = fill; }

private:
    void printGroup(const Band *header, const Band &master, const Band *footer)
    {
        ReportDataSet *dataSet = nullptr;
        if (!master.dataSet.isEmpty()) {
            dataSet = m_report.dataSet(master.dataSet);
            if (!dataSet)
                throw ReportError(QStringLiteral("Data set '%1' not found").arg(master.dataSet));
            dataSet->First();
            // An empty data set prints nothing of the group, header and footer included.
            if (dataSet->Eof())
                return;
        }
        m_context.line = 0;
        if (header) {
            printBand(*header);
            // Set only after the header was printed. Otherwise a page break caused by the header
            // itself would make startPage() place it, and it would then be printed a second time.
            if (header->reprintOnNewPage)
                m_reprintHeader = header;
        }
        do {
            ++m_context.line;
            printBand(master);
            if (dataSet)
                dataSet->Next();
        } while (dataSet && !dataSet->Eof());
        // Cleared before the footer, so that a page started for the footer alone does not repeat
        // the header.
        m_reprintHeader = nullptr;
        if (footer)
            printBand(*footer);
    }

    BandLayout measure(const Band &band)
    {
        BandLayout layout;
        layout.height = band.height;
        for (const MemoObject &memo : band.memos) {
            MemoLayout m{&memo, memo.rect, {}, m_measurer.lineHeight(memo.font), false};
            const QString text = memo.expressions ? evaluateText(memo.text, m_context) : memo.text;
            m.lines = m_measurer.lines(text, memo.font, memo.rect.width() - 2 * Gap, memo.wordWrap);
            // A stretching band holds all its memos, the grown ones included.
            if (band.stretch) {
                // With a line height of 10, three lines need 3 * 10 + 2 * 2 = 34, so a memo 20
                // high grows to 34. If its top is at 5, the band becomes at least 39 high.
                if (memo.stretch)
                    m.rect.setHeight(std::max(memo.rect.height(), m.lines.size() * m.lineHeight + 2 * Gap));
                layout.height = std::max(layout.height, m.rect.bottom());
            }
            // The 0.01 absorbs rounding, because a grown memo is exactly as high as its text
            // needs. The width is tested only without word wrap, as wrapped lines were already cut
            // to it.
            m.clip = m.lines.size() * m.lineHeight > m.rect.height() - 2 * Gap + 0.01
                     || (!memo.wordWrap && !m_measurer.fitWidth(m.lines, memo.font, memo.rect.width() - 2 * Gap));
            layout.memos.append(m);
        }
        return layout;
    }

    // Prints a band at m_y, moving or splitting it when the space is short. With the body from 100
    // to 900 and m_y at 700, a band 300 high moves to a new page, while one 900 high starts here
    // and is split. On a page without body the move is skipped, as a fresh page would be no
    // better.
    void printBand(const Band &band)
    {
        BandLayout layout = measure(band);
        // A band that fits a fresh page moves there whole; a taller one starts here.
        if (m_y + layout.height > m_bottom && m_pageHasBody && layout.height <= m_bottom - m_bodyTop) {
            newPage();
            layout = measure(band); // its page number changed
        }
        m_pageHasBody = true;
        // Each turn takes at least one line from every memo carried over, so the loop ends. A rest
        // without memos has height 0 and places nothing; a band that had no memos from the start
        // is not split.
        while (m_y + layout.height > m_bottom && !layout.memos.isEmpty())
            layout = placeFirstPart(layout);
        place(layout);
    }

    // Places what of a band taller than the space left fits on this page and
    // returns the rest: the lines of its stretching memos that did not fit.
    BandLayout placeFirstPart(const BandLayout &layout)
    {
        const qreal space = m_bottom - m_y;
        BandLayout first;
        BandLayout rest;
        first.height = space;
        for (const MemoLayout &m : layout.memos) {
            // Whole lines that fit below the memo's top: with 200 left, a top of 20 and a line
            // height of 15, (200 - 20 - 4) / 15 = 11.7 gives 11 lines.
            const int fit = int(std::floor((space - m.rect.top() - 2 * Gap) / m.lineHeight));
            if (m.lines.size() * m.lineHeight + 2 * Gap <= space - m.rect.top() || !m.memo->stretch) {
                if (m.rect.top() < space)
                    first.memos.append(m);
                continue;
            }
            // At least one line per page, so that a line taller than a page still moves on.
            const int taken = std::max(fit, 1);
            MemoLayout head = m;
            head.lines = m.lines.mid(0, taken);
            head.rect.setHeight(space - m.rect.top());
            head.clip = false;
            first.memos.append(head);
            MemoLayout tail = m;
            tail.lines = m.lines.mid(taken);
            tail.rect.moveTop(0);
            // The remainder starts at the top of its part on the next page and keeps at least the
            // memo's designed height, even for a single line.
            tail.rect.setHeight(std::max(m.memo->rect.height(), tail.lines.size() * m.lineHeight + 2 * Gap));
            if (!tail.lines.isEmpty()) {
                rest.memos.append(tail);
                rest.height = std::max(rest.height, tail.rect.bottom());
            }
        }
        place(first);
        newPage();
        m_pageHasBody = true;
        return rest;
    }

    // Without a top the layout goes to m_y, which then moves below it. With one, m_y stays as it
    // is, which the page footer needs for its fixed place.
    void place(const BandLayout &layout, std::optional<qreal> top = {})
    {
        const qreal y = top.value_or(m_y);
        PreparedPage &page = m_out.pages.last();
        for (const MemoLayout &m : layout.memos) {
            const MemoObject &memo = *m.memo;
            PlacedItem item{memo.name,      m.rect.translated(m_left, y),
                            m.lines,        memo.font,
                            memo.alignment, memo.background,
                            memo.frame,     m.lineHeight,
                            m.clip};
            page.items.append(item);
            // Items are noted by index rather than by pointer, because the lists of pages and
            // items still grow during the pass.
            if (m_fillTotals && m_placingPageFrame && memo.expressions && usesTotalPages(memo.text))
                m_pendingTotals.append({int(m_out.pages.size()) - 1, int(page.items.size()) - 1, &memo});
        }
        if (!top)
            m_y += layout.height;
    }

    void startPage()
    {
        // Must be set before the headers below are measured, since their text may show the page
        // number.
        m_context.page = int(m_out.pages.size()) + 1;
        m_out.pages.append(PreparedPage{m_pageSize, {}});
        m_left = mmToUnits(m_report.margins.left());
        m_y = mmToUnits(m_report.margins.top());
        m_bottom = m_pageSize.height() - mmToUnits(m_report.margins.bottom());
        // The footer's space is reserved on every page, including those where finishPage() leaves
        // the footer out.
        if (m_pageFooter)
            m_bottom -= m_pageFooter->height;
        if (m_pageHeader && (m_context.page > 1 || m_pageHeader->printOnFirstPage)) {
            m_placingPageFrame = true;
            place(measure(*m_pageHeader));
            m_placingPageFrame = false;
        }
        // Uses place() and not printBand(), which could start another page and so come back here
        // without end.
        if (m_reprintHeader)
            place(measure(*m_reprintHeader));
        m_bodyTop = m_y;
        m_pageHasBody = false;
    }

    void finishPage(bool last)
    {
        if (!m_pageFooter)
            return;
        // The only page of a report is both first and last, so either setting can suppress its
        // footer.
        if ((m_context.page == 1 && !m_pageFooter->printOnFirstPage) || (last && !m_pageFooter->printOnLastPage))
            return;
        m_placingPageFrame = true;
        place(measure(*m_pageFooter),
              m_pageSize.height() - mmToUnits(m_report.margins.bottom()) - m_pageFooter->height);
        m_placingPageFrame = false;
    }

    void fillPageTotals()
    {
        m_context.totalPages = int(m_out.pages.size());
        for (const PendingTotal &pending : std::as_const(m_pendingTotals)) {
            PlacedItem &item = m_out.pages[pending.page].items[pending.item];
            // The context still holds the number of the last page, so each item gets its own back:
            // index 2 is page 3, and a memo showing both numbers reads 3 of 12.
            m_context.page = pending.page + 1;
            const MemoObject &memo = *pending.memo;
            item.lines = m_measurer.lines(evaluateText(memo.text, m_context), memo.font, memo.rect.width() - 2 * Gap,
                                          memo.wordWrap);
        }
    }

    void newPage()
    {
        finishPage(false);
        startPage();
    }

    Report &m_report;
    TextMeasurer m_measurer;
    ExpressionContext m_context;
    PreparedReport m_out;
    QSizeF m_pageSize;
    const Band *m_pageHeader = nullptr;
    const Band *m_pageFooter = nullptr;
    // The header to repeat on new pages while its group is printing, otherwise null.
    const Band *m_reprintHeader = nullptr;
    qreal m_left = 0;
    // Where the next band goes, in report units from the top edge of the page.
    qreal m_y = 0;
    // The lower limit for bands, above the bottom margin and the page footer.
    qreal m_bottom = 0;
    qreal m_bodyTop = 0; // below the headers of this page
    bool m_pageHasBody = false;
    // An item to evaluate again once the page count is known. Page and item are indexes from 0.
    struct PendingTotal {
        int page;
        int item;
        const MemoObject *memo;
    };
    bool m_fillTotals = false;
    bool m_placingPageFrame = false;
    QList<PendingTotal> m_pendingTotals;
};

enum class TotalsUse {
    None,
    PageFrameOnly, // fixed page headers and footers: filled in after one pass
    Layout         // anywhere else: the report is laid out twice
};

TotalsUse totalsUse(const Report &report)
{
    TotalsUse use = TotalsUse::None;
    for (const Band &band : report.bands) {
        // A stretching page header or footer does not count as fixed, because the text of the
        // total could change its height and so move the bands.
        const bool frame = (band.type == BandType::PageHeader || band.type == BandType::PageFooter) && !band.stretch;
        for (const MemoObject &memo : band.memos) {
            if (!memo.expressions || !usesTotalPages(memo.text))
                continue;
            if (!frame)
                return TotalsUse::Layout;
            use = TotalsUse::PageFrameOnly;
        }
    }
    return use;
}

} // namespace

PreparedReport prepareReport(Report &report, qreal dpi)
{
    // Both passes share one moment, so a date or time cannot change its text between them.
    const QDateTime now = QDateTime::currentDateTime();
    const TotalsUse use = totalsUse(report);
    // The page total reads as 0 in this pass, until it is filled in or the report is laid out
    // again.
    Layouter first(report, dpi, 0, now);
    first.setFillPageTotals(use == TotalsUse::PageFrameOnly);
    PreparedReport prepared = first.run();
    // The second pass starts the data sets again with First() and calls the user functions again.
    // They must give the same results both times, or the page count from the first pass may no
    // longer hold.
    if (prepared.isPrepared() && use == TotalsUse::Layout)
        prepared = Layouter(report, dpi, prepared.pageCount(), now).run();
    return prepared;
}

} // namespace arvena::report
