/*
 * Turns the rows and columns of an on-screen grid into a landscape report and opens its preview.
 * PrintGrid() constructs a GridReport, whose constructor lays out all the bands, and then has the
 * report prepared; during that step the data set calls back into value(), which reads each cell
 * from the grid's model. The width totals have to be known before the bands are added, because
 * printedWidth() scales every column by them. Columns and footer apply the same tests and widths,
 * which keeps the sums under their columns.
 */
#include "framework/listoutput/gridreport.h"

#include "framework/listoutput/showpreview.h"
#include "shell/core/helpers/formatsettings.h"
#include "shell/core/services/apperror.h"
#include "shell/core/translation/translation.h"

#include <QAbstractItemModel>

namespace arvena {
namespace {

using report::Band;
using report::BandType;
using report::MemoObject;

// Column tags that decide the text, font and alignment of cells; they have to match the tags the
// caller puts into the columns.
constexpr int LineNumberTag = 123;
constexpr int TickTag = 10;
constexpr int CentredTag = 20;
const QColor HeaderColour(0xF2, 0xF2, 0xF2);

// A column with a blank caption is left out. The width total, the columns and the footer all rely
// on this test, so they have to keep sharing it.
bool printed(const GridPrintColumn &column)
{
    return !column.caption.trimmed().isEmpty();
}

QFont arial(qreal size, bool bold = false)
{
    return report::reportFont(QStringLiteral("Arial"), size, bold);
}

Qt::Alignment kindAlignment(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Integer:
    case FieldKind::Float:
    case FieldKind::Currency:
        return Qt::AlignRight;
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

Qt::Alignment rowAlignment(const GridPrintColumn &column)
{
    if (column.tag == TickTag || column.tag == CentredTag || column.tag == LineNumberTag)
        return Qt::AlignHCenter;
    return kindAlignment(column.kind);
}

Qt::Alignment footerAlignment(const GridPrintColumn &column)
{
    // The colour is tested first, so a coloured column has its sum at the left even when it
    // carries the tick tag.
    if (column.colour)
        return Qt::AlignLeft;
    if (column.tag == TickTag)
        return Qt::AlignHCenter;
    return kindAlignment(column.kind);
}

void collectLeaves(const QAbstractItemModel &model, const QModelIndex &parent, QList<QPersistentModelIndex> &out)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        // A row with children counts as a group and is not listed itself; only its leaves are, in
        // the order of the model. Two groups of two rows and one row give three entries.
        if (model.hasChildren(index))
            collectLeaves(model, index, out);
        else
            out.append(index);
    }
}

} // namespace

GridReport::GridReport(GridPrintRequest request) : m_request(std::move(request))
{
    m_report.orientation = QPageLayout::Landscape;
    m_report.title = title(m_request.caption, m_request.tabCaption);
    // An empty setting leaves the report's own format in place.
    if (!CurrentFormatSettings().shortDateFormat.isEmpty())
        m_report.dateFormat = CurrentFormatSettings().shortDateFormat;
    if (!CurrentFormatSettings().longTimeFormat.isEmpty())
        m_report.timeFormat = CurrentFormatSettings().longTimeFormat;
    m_report.valueText = [](const QVariant &value) { return VariantText(value); };
    // The data set keeps this pointer and uses it while the report is prepared, so the object has
    // to stay alive and at the same address until then.
    m_data = std::make_unique<report::UserDataSet>(
        QStringLiteral("LocalQueryInfo"), [this](const QString &field, int row) { return value(field, row); },
        int(m_request.rows.size()));
    m_report.addDataSet(m_data.get());
    for (const GridPrintColumn &column : m_request.columns) {
        if (printed(column))
            m_total += column.width;
    }
    m_available = int(m_report.printableWidth() - 60);
    addTitle();
    addPageFooter();
    addColumns();
    if (m_request.footer)
        addFooter();
}

QString GridReport::title(const QString &caption, const QString &tabCaption)
{
    // Caption "Faktury" with tab "Nowe" gives "FAKTURY    ( NOWE )".
    const QString text =
        tabCaption.isEmpty() ? caption : caption + QStringLiteral("    ( ") + tabCaption + QStringLiteral(" )");
    return text.toUpper();
}

QList<QPersistentModelIndex> GridReport::dataRows(const QAbstractItemModel &model)
{
    QList<QPersistentModelIndex> rows;
    collectLeaves(model, QModelIndex(), rows);
    return rows;
}

int GridReport::printedWidth(int screenWidth) const
{
    // Each column gets its share of the available width: with a total of 400 and 1000 available, a
    // column of 100 gets 250. The cast avoids integer division, the fraction is cut so that
    // rounding does not widen the table, and a zero total gives 0 instead of a division by zero.
    return m_total > 0 ? int(double(screenWidth) / m_total * m_available) : 0;
}

QVariant GridReport::value(const QString &field, int row) const
{
    for (const GridPrintColumn &column : m_request.columns) {
        if (column.fieldName != field || column.modelColumn < 0)
            continue;
        // The stored index marks only the row; the cell is its sibling in the column's place in
        // the model, under the same parent.
        const QModelIndex index = QModelIndex(m_request.rows.at(row)).siblingAtColumn(column.modelColumn);
        if (column.tag == TickTag) {
            // A tick column whose cell has no check state falls through to its display text. A
            // state other than checked prints as empty.
            const QVariant state = index.data(Qt::CheckStateRole);
            if (state.isValid())
                return state.toInt() == Qt::Checked ? QStringLiteral("✓") : QString();
        }
        const QVariant display = index.data(Qt::DisplayRole);
        return display.isNull() ? QString() : display.toString();
    }
    // Also reached when the field's column has no place in the model. PrintGrid() turns the
    // exception into its own error.
    throw report::ReportDataSet::fieldNotFound(field);
}

void GridReport::addTitle()
{
    Band &band = m_report.addBand(BandType::ReportTitle, 40);
    MemoObject &memo = band.addMemo(QRectF(0, 0, m_report.printableWidth(), 40), m_report.title);
    memo.name = QStringLiteral("Title");
    // The title is free text, so square brackets in it must not be evaluated the way "[Page#]" is
    // in the page footer.
    memo.expressions = false;
    memo.font = arial(14, true);
    memo.alignment = Qt::AlignLeft | Qt::AlignTop;
}

void GridReport::addPageFooter()
{
    Band &band = m_report.addBand(BandType::PageFooter, 30);
    const qreal width = m_report.printableWidth();
    MemoObject &page =
        band.addMemo(QRectF(width - 200, 0, 200, 20),
                     TranslateText(QStringLiteral("Strona")) + QStringLiteral(" [Page#] / [TotalPages#]  "));
    page.name = QStringLiteral("PageNumber");
    page.font = arial(8, true);
    page.alignment = Qt::AlignRight | Qt::AlignBottom;
    MemoObject &date = band.addMemo(QRectF(0, 0, 200, 20), QStringLiteral("[<Date>] [<Time>]"));
    date.name = QStringLiteral("PrintDate");
    date.font = arial(8);
    date.alignment = Qt::AlignLeft | Qt::AlignBottom;
}

void GridReport::addColumns()
{
    Band &header = m_report.addBand(BandType::Header, 20);
    header.stretch = true;
    header.reprintOnNewPage = true;
    Band &master = m_report.addBand(BandType::MasterData, 20);
    master.stretch = true;
    master.dataSet = m_data->name();
    QStringList fields;
    int left = 0;
    for (const GridPrintColumn &column : m_request.columns) {
        if (!printed(column))
            continue;
        const int width = printedWidth(column.width);
        m_widths.append(width);
        MemoObject &caption = header.addMemo(QRectF(left, 0, width, 40), column.caption);
        caption.name = QStringLiteral("Header.") + column.fieldName;
        caption.expressions = false;
        caption.font = arial(9, true);
        caption.alignment = Qt::AlignCenter;
        caption.background = HeaderColour;
        const bool lineNumber = column.tag == LineNumberTag;
        // The line number is counted by the report and has no value in the model, so it must not
        // be among the data set's fields.
        if (!lineNumber)
            fields.append(column.fieldName);
        const QString text =
            lineNumber ? QStringLiteral("[Line]") : QStringLiteral("[LocalQueryInfo.\"%1\"]").arg(column.fieldName);
        MemoObject &cell = master.addMemo(QRectF(left, 0, width, 20), text);
        cell.name = QStringLiteral("Data.") + column.fieldName;
        cell.font = arial(column.tag == TickTag ? 12 : 8);
        cell.alignment = rowAlignment(column) | Qt::AlignTop;
        cell.background = Qt::white;
        // A tick keeps the row's height; text grows it.
        cell.stretch = column.tag != TickTag;
        left += width;
    }
    // The fields are known only after the loop, as it leaves out unprinted columns and the line
    // number.
    m_data->setFields(fields);
}

void GridReport::addFooter()
{
    Band &footer = m_report.addBand(BandType::Footer, 20);
    footer.stretch = true;
    // The sums stand under the printed columns they belong to.
    int left = 0;
    for (const GridPrintColumn &column : m_request.columns) {
        if (!printed(column))
            continue;
        const int width = printedWidth(column.width);
        if (!column.fieldName.isEmpty() && !column.footerText.isEmpty()) {
            MemoObject &sum = footer.addMemo(QRectF(left, 0, width, 20), column.footerText);
            sum.name = QStringLiteral("Footer.") + column.fieldName;
            sum.expressions = false;
            sum.font = arial(9, true);
            sum.alignment = footerAlignment(column) | Qt::AlignVCenter;
            sum.background = HeaderColour;
        }
        // Moves on for columns without a sum as well. Printed widths of 100, 50 and 80 put the
        // third sum at 150, where addColumns() put its column.
        left += width;
    }
}

void PrintGrid(const GridPrintRequest &request, const std::function<void(const std::exception &)> &showError)
{
    // Without rows there is neither a preview nor a message.
    if (request.rows.isEmpty())
        return;
    report::PreparedReport prepared;
    try {
        GridReport grid(request);
        // The grid and its data set end with this block while the prepared report lives on, so the
        // cells have to be read here.
        prepared = report::prepareReport(grid.report());
    } catch (const std::exception &e) {
        throw AppError(e, TranslateText(QStringLiteral("Wystąpił błąd podczas generowania wydruku.")));
    }
    // Outside the try, so that an error in the preview is not reported as a failure to generate
    // the printout.
    ShowReportPreview(prepared, showError);
}

} // namespace arvena
