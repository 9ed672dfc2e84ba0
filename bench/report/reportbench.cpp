// The report worker of "arvena-bench report": a register of 10,000 rows and 8
// columns printed to PDF, the document summary of a document with 200 stages,
// and the first page of the preview; next to the same register laid out with
// QTextDocument and printed through QPdfWriter. Times are the best of three (the slow baseline runs once).
#include "framework/listoutput/gridreport.h"
#include "platform/report/output.h"
#include "platform/report/previewform.h"
#include "platform/report/reportpreview.h"
#include "platform/report/reporttemplate.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextStream>

#include <functional>

using namespace arvena;
using namespace arvena::report;

namespace {

// The model, the HTML baseline and the printed result share these two sizes, so both layouts hold
// 80,000 cells.
constexpr int Rows = 10000;
// registerRequest reads its caption and width lists with at(), so a larger value needs more
// entries in both lists.
constexpr int Columns = 8;
constexpr int Runs = 3;

// Register rows made up on request, as a lazy register model serves them.
class RegisterRows : public QAbstractTableModel {
public:
    // A flat table: a valid parent is a cell, and cells have no children, so it has to answer 0
    // here and in columnCount.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : Rows; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : Columns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return text(index.row(), index.column());
    }
    // Static, so that registerHtml takes the same cell texts without a model and the two layouts
    // are compared on equal content.
    static QString text(int row, int column)
    {
        switch (column) {
        case 0:
            return QStringLiteral("DOK/%1/2024").arg(row + 1);
        case 1:
            return QStringLiteral("Umowa dostawy nr %1 dla Przedsiębiorstwa Handlowego Łąka").arg(row);
        case 2:
            // Month runs 1 to 12 and day 1 to 28, so the date exists in each month. Row 40 gives
            // month 40 % 12 + 1 = 5 and day 40 % 28 + 1 = 13, hence "2024-05-13".
            return QStringLiteral("2024-%1-%2")
                .arg(row % 12 + 1, 2, 10, QChar(u'0'))
                .arg(row % 28 + 1, 2, 10, QChar(u'0'));
        case 3:
            // Row 1234 gives 45658 and 34, hence "45658,34". The product stays within int: the
            // last row makes 9999 * 37 = 369,963, cut to 69963 by the remainder.
            return QStringLiteral("%1,%2").arg(row * 37 % 100000).arg(row % 100, 2, 10, QChar(u'0'));
        default:
            return QStringLiteral("Pole %1 wiersza %2").arg(column).arg(row);
        }
    }
};

// Returns the shortest wall time in seconds, as the slower runs carry more of the machine's other
// load. What `run` assigns by reference is left from the last run, not from the fastest. With
// `runs` at 0 the starting 1e9 comes back.
double bestOf(const std::function<void()> &run, int runs = Runs)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

GridPrintRequest registerRequest(const RegisterRows &model)
{
    GridPrintRequest request;
    request.caption = QStringLiteral("Dokumenty");
    // The request keeps the model's address, so the model has to outlive it; main declares it
    // before the timed runs.
    request.model = &model;
    const QStringList captions{"Numer", "Nazwa", "Data", "Kwota", "Pole 4", "Pole 5", "Pole 6", "Pole 7"};
    const QList<int> widths{90, 260, 80, 80, 100, 100, 100, 100};
    for (int c = 0; c < Columns; ++c) {
        GridPrintColumn column;
        column.caption = captions.at(c);
        column.fieldName = QStringLiteral("f%1").arg(c);
        column.modelColumn = c;
        column.width = widths.at(c);
        // The kinds follow the texts of RegisterRows::text: column 3 holds amounts, column 2
        // dates, the others plain text.
        column.kind = c == 3 ? FieldKind::Currency : c == 2 ? FieldKind::Date : FieldKind::Text;
        request.columns.append(column);
    }
    request.rows = GridReport::dataRows(model);
    return request;
}

// The same register as one HTML table, laid out by QTextDocument.
QString registerHtml()
{
    // The thead element makes QTextDocument repeat the caption row on each page of the table.
    QString html = QStringLiteral("<h2>DOKUMENTY</h2><table border=0 cellspacing=0 width=100%><thead><tr>");
    for (int c = 0; c < Columns; ++c)
        html += QStringLiteral("<th bgcolor=#F2F2F2>Kolumna %1</th>").arg(c);
    html += QStringLiteral("</tr></thead>");
    for (int r = 0; r < Rows; ++r) {
        html += QStringLiteral("<tr>");
        for (int c = 0; c < Columns; ++c)
            html += QStringLiteral("<td>") + RegisterRows::text(r, c).toHtmlEscaped() + QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

// A document summary: the document's header fields and 200 stages with comments.
PreparedReport documentSummary(const QString &templateFolder)
{
    Report report;
    // A missing template ends the measurement with an exception instead of timing a report without
    // content.
    if (!loadTemplate(report, templatePath(templateFolder, QStringLiteral("DocumentSummary"), QStringLiteral("pl"))))
        throw ReportError(QStringLiteral("DocumentSummaryPL.xml not found in ") + templateFolder);
    // Hands its first argument back unchanged; called without arguments it gives an invalid
    // QVariant, since value(0) tolerates an empty list.
    report.registerFunction(QStringLiteral("UnQuotText"), [](const QVariantList &p) { return p.value(0); });
    UserDataSet document(QStringLiteral("Document"),
                         [](const QString &field, int) { return QVariant(QStringLiteral("Wartość pola ") + field); });
    // Rows count from 0, the texts from 1: row 0 is stage 1 and row 199 is stage 200. Fields not
    // named here get their own name and the stage number.
    UserDataSet stages(
        QStringLiteral("DocumentStages"),
        [](const QString &field, int row) -> QVariant {
            if (field == u"komentarz")
                return QStringLiteral("Uwagi do etapu %1: dokument sprawdzony, przekazany dalej z prośbą o "
                                      "akceptację i podpis kierownika działu.")
                    .arg(row + 1);
            // Returned as a number, unlike the other fields, which are text.
            if (field == u"ordering")
                return row + 1;
            return QStringLiteral("%1 %2").arg(field).arg(row + 1);
        },
        200);
    UserDataSet user(QStringLiteral("UserInfo"), [](const QString &, int) { return QStringLiteral("Jan Kowalski"); });
    // The report is given bare addresses, so the data sets have to stay alive until prepareReport
    // has returned.
    report.addDataSet(&user);
    report.addDataSet(&document);
    report.addDataSet(&stages);
    // Held by pointer because the vector may move its elements as it grows; the data sets
    // themselves stay where addDataSet was told they are.
    std::vector<std::unique_ptr<UserDataSet>> others;
    for (const char *name : {"DocumentExt", "DocumentCustomers", "DocumentTasks", "DocumentAdditionalFields"}) {
        others.push_back(std::make_unique<UserDataSet>(
            QString::fromLatin1(name), [](const QString &, int) { return QVariant(); }, 0));
        report.addDataSet(others.back().get());
    }
    return prepareReport(report);
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before QApplication, whose constructor loads the platform plugin. A value
    // already in the environment wins, so the worker can also be run on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    // The first command-line argument, if given, replaces the template folder built into the
    // program.
    const QString templates = app.arguments().value(1, QStringLiteral(ARVENA_REPORTS_DIR));

    RegisterRows model;
    PreparedReport prepared;
    // Building the GridReport counts as preparation too. `prepared` keeps the last run's pages,
    // which the PDF export, the preview and the page count below all use, so this step comes
    // first.
    const double prepare = bestOf([&] {
        GridReport grid(registerRequest(model));
        prepared = prepareReport(grid.report());
    });
    const double write = bestOf([&] { exportPdf(prepared, dir.filePath("register.pdf"), PdfSettings()); });

    // Made outside the timer: the baseline is charged for parsing, laying out and printing the
    // HTML, not for putting the string together.
    const QString html = registerHtml();
    const double baseline = bestOf(
        [&] {
            QPdfWriter writer(dir.filePath("baseline.pdf"));
            // Without a unit argument QPageLayout takes the margins in points, so these are 10
            // points and not 10 mm.
            writer.setPageLayout(
                QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10)));
            QTextDocument document;
            QFont font(QStringLiteral("Arial"));
            font.setPointSizeF(8);
            document.setDefaultFont(font);
            document.setHtml(html);
            document.print(&writer);
        },
        1);

    PreparedReport summary;
    // Unlike the register figures, this one covers loading the template, preparing and writing
    // together.
    const double summaryTime = bestOf([&] {
        summary = documentSummary(templates);
        exportPdf(summary, dir.filePath("summary.pdf"), PdfSettings());
    });

    // Each run opens a new form, which is destroyed before `prepared`, whose address it holds.
    // show() alone would leave painting to the event loop, which is not running; grab() paints the
    // viewport at once, so the first page is inside the measured time.
    const double firstPage = bestOf([&] {
        TPreviewForm form;
        form.resize(1280, 900);
        form.setReport(&prepared);
        form.show();
        form.frxPreview->viewport()->grab();
    });

    // A sum of two separate minima, which may come from different runs.
    const double total = prepare + write;
    out << QStringLiteral("register %1 rows x %2 columns: %3 pages, prepared %4 s, PDF written %5 s, together %6 s\n")
               .arg(Rows)
               .arg(Columns)
               .arg(prepared.pageCount())
               .arg(prepare, 0, 'f', 3)
               .arg(write, 0, 'f', 3)
               .arg(total, 0, 'f', 3);
    out << QStringLiteral("QTextDocument baseline (one run): laid out and printed %1 s; ratio %2\n")
               .arg(baseline, 0, 'f', 3)
               .arg(total / baseline, 0, 'f', 2);
    out << QStringLiteral("document summary with 200 stages: %1 pages, prepared and written %2 s\n")
               .arg(summary.pageCount())
               .arg(summaryTime, 0, 'f', 3);
    out << QStringLiteral("preview, first page shown: %1 s\n").arg(firstPage, 0, 'f', 3);
    // A total of 1.5 s against a baseline of 1 s meets both register goals, with a ratio of 1.50.
    // The summary has no goal.
    out << QStringLiteral("goals: register under 3 s %1, within 2x of the baseline %2, preview under 0.5 s %3\n")
               .arg(total < 3 ? "met" : "MISSED", total <= 2 * baseline ? "met" : "MISSED",
                    firstPage < 0.5 ? "met" : "MISSED");
    // A missed goal shows in the text alone; the exit code stays 0.
    return 0;
}
