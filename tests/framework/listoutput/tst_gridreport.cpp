/*
 * Checks how a grid on the screen becomes a printed report. A request holding the model, the
 * columns and the chosen rows goes into GridReport, whose report is then prepared into pages of
 * placed items; the tests read texts, positions and styles from those items by the prefix of their
 * names. Most tests start from the same three contractors and change one part of the request
 * before building the report from it. The last test goes through PrintGrid, which adds the preview
 * window and the error shown to the user.
 */
#include "framework/listoutput/gridreport.h"
#include "platform/report/prepared.h"
#include "shell/core/services/apperror.h"
#include "tests/support/dialoganswerer.h"

#include <QStandardItemModel>
#include <QtTest>

using namespace arvena;
using namespace arvena::report;

namespace {

GridPrintColumn column(const QString &caption, const QString &field, int modelColumn, int width, int tag = 0,
                       FieldKind kind = FieldKind::Text)
{
    GridPrintColumn c;
    c.caption = caption;
    c.fieldName = field;
    c.modelColumn = modelColumn;
    c.width = width;
    c.tag = tag;
    c.kind = kind;
    return c;
}

// Contractors: name, amount, date, active (a tick), with a line-number column first.
struct Fixture {
    QStandardItemModel model{0, 4};
    // Holds a pointer to the model beside it and indexes into it. The model is declared first, so
    // it is destroyed last.
    GridPrintRequest request;

    Fixture()
    {
        const QList<QList<QVariant>> rows{{"Alfa", "10,50", QDate(2024, 2, 29), true},
                                          {"Beta", "1 000,00", QDate(2023, 1, 2), false},
                                          {"Gamma [x]", "-3,00", QDate(2022, 12, 31), true}};
        for (const QList<QVariant> &values : rows) {
            QList<QStandardItem *> items;
            // Values are stored as they are, so the date column holds a QDate and not a text. The
            // report has to format it itself.
            for (int c = 0; c < 3; ++c) {
                auto *item = new QStandardItem;
                item->setData(values.at(c), Qt::DisplayRole);
                items.append(item);
            }
            // The last column has a check state and no text at all, so its printed tick can only
            // come from the check state role.
            auto *tick = new QStandardItem;
            tick->setData(values.at(3).toBool() ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
            items.append(tick);
            model.appendRow(items);
        }
        request.caption = "Kontrahenci";
        request.model = &model;
        // Model column -1 means that no model data stands behind a column. With tag 123 it prints
        // the number of the row; with tag 0, as in fieldWithoutColumnIsAnError, preparing the
        // report fails.
        request.columns = {column("Lp.", "", -1, 40, 123), column("Nazwa", "nazwa", 0, 200),
                           column("Kwota", "kwota", 1, 100, 0, FieldKind::Currency),
                           column("Data", "data", 2, 100, 0, FieldKind::Date), column("Aktywny", "aktywny", 3, 60, 10)};
        // The sum is passed in ready-made: 10,50 + 1 000,00 - 3,00 = 1 007,50. It is not printed
        // until a test also sets the footer flag.
        request.columns[2].footerText = "1 007,50";
        // Must come after the model is filled, as the rows are collected from what it holds now.
        request.rows = GridReport::dataRows(model);
    }
};

// Names are built as band, dot, field, such as "Data.kwota". The dot in a prefix keeps other names
// that merely begin with the same word out of the result. The items keep their order on the page.
QList<PlacedItem> itemsStartingWith(const PreparedPage &page, const QString &prefix)
{
    QList<PlacedItem> result;
    for (const PlacedItem &item : page.items) {
        if (item.name.startsWith(prefix))
            result.append(item);
    }
    return result;
}

} // namespace

class TestGridReport : public QObject {
    Q_OBJECT

private slots:
    void columnWidthsScaleToThePage_data();
    void columnWidthsScaleToThePage();
    void rowsAreReadFromTheModel();
    void onlyChosenRowsArePrinted();
    void footerCarriesTheSums();
    void title_data();
    void title();
    void groupRowsAreNotPrinted();
    void fieldWithoutColumnIsAnError();
    void printGridShowsThePreview();
};

void TestGridReport::columnWidthsScaleToThePage_data()
{
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QList<int>>("printed");
    // A4 landscape less 10 mm margins is 1046.9 units; 60 less gives 986.
    QTest::newRow("equal") << QList<int>{100, 100} << QStringList{"A", "B"} << QList<int>{493, 493};
    // The widths add up to 600, so the first column gets 986 * 100 / 600 = 164.3, cut to 164. The
    // others get 328 and 493 in the same way.
    QTest::newRow("proportional") << QList<int>{100, 200, 300} << QStringList{"A", "B", "C"}
                                  << QList<int>{164, 328, 493};
    // The blank column also leaves the sum. If its 100 still counted, the total would be 700 and
    // column A would get only 140.
    QTest::newRow("blank caption takes no room")
        << QList<int>{100, 200, 100, 300} << QStringList{"A", "B", "  ", "C"} << QList<int>{164, 328, 493};
    // Two thirds of 986 is 657.3 and one third is 328.7, which rounding would turn into 329.
    // Narrow columns are stretched to the page just as wide ones are shrunk.
    QTest::newRow("truncated, not rounded") << QList<int>{1, 2} << QStringList{"A", "B"} << QList<int>{328, 657};
    QTest::newRow("wider than the page") << QList<int>{2000, 1000} << QStringList{"A", "B"} << QList<int>{657, 328};
}

void TestGridReport::columnWidthsScaleToThePage()
{
    QFETCH(QList<int>, widths);
    QFETCH(QStringList, captions);
    QFETCH(QList<int>, printed);
    QStandardItemModel model(1, int(widths.size()));
    GridPrintRequest request;
    request.model = &model;
    for (int i = 0; i < widths.size(); ++i)
        request.columns.append(column(captions.at(i), QStringLiteral("f%1").arg(i), i, widths.at(i)));
    request.rows = GridReport::dataRows(model);
    GridReport grid(request);
    QCOMPARE(grid.printedWidths(), printed);

    const PreparedReport prepared = prepareReport(grid.report());
    const QList<PlacedItem> headers = itemsStartingWith(prepared.pages.first(), "Header.");
    // The counts match only if a column with a blank caption places no header at all: that case
    // has four columns and three headers.
    QCOMPARE(headers.size(), printed.size());
    const qreal margin = mmToUnits(10);
    // Headers must follow each other without a gap, the first one at the 10 mm margin. The
    // position is summed from the whole-number widths, so any fraction lost by cutting stays free
    // at the right edge.
    qreal left = margin;
    for (int i = 0; i < headers.size(); ++i) {
        QCOMPARE(headers.at(i).rect.left(), left);
        QCOMPARE(headers.at(i).rect.width(), qreal(printed.at(i)));
        left += printed.at(i);
    }
}

void TestGridReport::rowsAreReadFromTheModel()
{
    Fixture f;
    GridReport grid(f.request);
    QCOMPARE(grid.report().orientation, QPageLayout::Landscape);
    const PreparedReport prepared = prepareReport(grid.report());
    QCOMPARE(prepared.pageCount(), 1);
    const PreparedPage &page = prepared.pages.first();
    QStringList texts;
    for (const PlacedItem &item : itemsStartingWith(page, "Data."))
        texts.append(item.text());
    // Cells come row by row, five to a row. The unticked row prints an empty text in its last
    // cell, and the square brackets in "Gamma [x]" are printed as they are.
    QCOMPARE(texts, QStringList({"1", "Alfa", "10,50", "2024-02-29", "✓", "2", "Beta", "1 000,00", "2023-01-02", "",
                                 "3", "Gamma [x]", "-3,00", "2022-12-31", "✓"}));
    const QList<PlacedItem> cells = itemsStartingWith(page, "Data.");
    // The first row is enough to check the columns: the line number, the date and the tick are
    // centred, plain text is left-aligned and the amount is right-aligned.
    QCOMPARE(cells.at(0).alignment, Qt::AlignHCenter | Qt::AlignTop);
    QCOMPARE(cells.at(1).alignment, Qt::AlignLeft | Qt::AlignTop);
    QCOMPARE(cells.at(2).alignment, Qt::AlignRight | Qt::AlignTop);
    QCOMPARE(cells.at(3).alignment, Qt::AlignHCenter | Qt::AlignTop);
    QCOMPARE(cells.at(4).alignment, Qt::AlignHCenter | Qt::AlignTop);
    // The tick is printed larger than the other cells, which use 8 points.
    QCOMPARE(cells.at(4).font.pointSizeF(), 12.0);
    QCOMPARE(cells.at(1).font.pointSizeF(), 8.0);
    const QList<PlacedItem> headers = itemsStartingWith(page, "Header.");
    QCOMPARE(headers.first().text(), QStringLiteral("Lp."));
    QCOMPARE(headers.first().background, QColor(0xF2, 0xF2, 0xF2));
    QCOMPARE(headers.first().rect.height(), 40.0);
    QVERIFY(headers.first().font.bold());
    const QList<PlacedItem> pageNumbers = itemsStartingWith(page, "PageNumber");
    QCOMPARE(pageNumbers.first().text(), QStringLiteral("Strona 1 / 1  "));
    // The amount column does have a footer text, so this proves that the request's footer flag
    // decides.
    QVERIFY(itemsStartingWith(page, "Footer.").isEmpty());
}

void TestGridReport::onlyChosenRowsArePrinted()
{
    Fixture f;
    // An index in any one column stands for its whole row; the other cells are read from the same
    // row of the model.
    f.request.rows = {f.model.index(2, 0)};
    GridReport grid(f.request);
    const PreparedReport prepared = prepareReport(grid.report());
    QStringList texts;
    for (const PlacedItem &item : itemsStartingWith(prepared.pages.first(), "Data."))
        texts.append(item.text());
    // The line number counts printed rows, so the third row of the model is printed as 1.
    QCOMPARE(texts, QStringList({"1", "Gamma [x]", "-3,00", "2022-12-31", "✓"}));
}

void TestGridReport::footerCarriesTheSums()
{
    Fixture f;
    f.request.footer = true;
    GridReport grid(f.request);
    const PreparedReport prepared = prepareReport(grid.report());
    const PreparedPage &page = prepared.pages.first();
    const QList<PlacedItem> sums = itemsStartingWith(page, "Footer.");
    // Only the column with a footer text gets a footer cell; the other four get none.
    QCOMPARE(sums.size(), 1);
    QCOMPARE(sums.first().text(), QStringLiteral("1 007,50"));
    QCOMPARE(sums.first().alignment, Qt::AlignRight | Qt::AlignVCenter);
    const QList<PlacedItem> amounts = itemsStartingWith(page, "Data.kwota");
    QCOMPARE(sums.first().rect.left(), amounts.first().rect.left());
    qreal lastRowBottom = 0;
    for (const PlacedItem &cell : itemsStartingWith(page, "Data."))
        lastRowBottom = std::max(lastRowBottom, cell.rect.bottom());
    // The footer follows the last printed row directly and is not pushed to the bottom of the
    // page. The loop above finds that edge as the lowest bottom of all the data cells.
    QCOMPARE(sums.first().rect.top(), lastRowBottom);
}

void TestGridReport::title_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("title");
    QTest::newRow("one tab") << "Kontrahenci"
                             << ""
                             << "KONTRAHENCI";
    // With a tab caption the title has both parts in capitals, the tab in brackets after four
    // spaces. An empty tab caption leaves no brackets behind.
    QTest::newRow("several tabs") << "Dokumenty"
                                  << "Moje zadania"
                                  << "DOKUMENTY    ( MOJE ZADANIA )";
}

void TestGridReport::title()
{
    QFETCH(QString, caption);
    QFETCH(QString, tab);
    QFETCH(QString, title);
    Fixture f;
    f.request.caption = caption;
    f.request.tabCaption = tab;
    GridReport grid(f.request);
    const PreparedReport prepared = prepareReport(grid.report());
    QCOMPARE(itemsStartingWith(prepared.pages.first(), "Title").first().text(), title);
}

void TestGridReport::groupRowsAreNotPrinted()
{
    QStandardItemModel model;
    // An item with children is a group heading. dataRows goes down into it and returns the
    // children in tree order, without the heading itself.
    auto *group = new QStandardItem("Grupa A");
    group->appendRow(new QStandardItem("a1"));
    group->appendRow(new QStandardItem("a2"));
    model.appendRow(group);
    auto *other = new QStandardItem("Grupa B");
    other->appendRow(new QStandardItem("b1"));
    model.appendRow(other);
    QStringList texts;
    for (const QPersistentModelIndex &index : GridReport::dataRows(model))
        texts.append(index.data().toString());
    QCOMPARE(texts, QStringList({"a1", "a2", "b1"}));
}

void TestGridReport::fieldWithoutColumnIsAnError()
{
    Fixture f;
    f.request.columns.append(column("Brak", "brak", -1, 50));
    // Built outside the try block on purpose: the constructor accepts the column, and the error
    // comes only when the report is prepared.
    GridReport grid(f.request);
    try {
        prepareReport(grid.report());
        QFAIL("no error");
    } catch (const ReportError &e) {
        QCOMPARE(e.message(), QStringLiteral("Field 'brak' not found"));
    }
}

void TestGridReport::printGridShowsThePreview()
{
    test::DialogAnswerer answerer;
    Fixture f;
    // QFAIL returns from the lambda alone, but it still marks the running test as failed.
    const auto noError = [](const std::exception &) { QFAIL("unexpected error"); };
    PrintGrid(f.request, noError);
    QCOMPARE(answerer.windows(), QStringList({"PreviewForm"}));

    // Forgets the preview recorded above, so that the next check sees only what the second call
    // opens.
    answerer.clear();
    // With no rows to print, PrintGrid ends quietly: no preview and no error.
    f.request.rows.clear();
    PrintGrid(f.request, noError);
    QVERIFY(answerer.windows().isEmpty());

    Fixture broken;
    broken.request.columns.append(column("Brak", "brak", -1, 50));
    try {
        // The report's error comes out as a thrown AppError and not through the handler.
        // InfoMessage gives the general text for the user, while message keeps the report's own
        // detail for finding the cause.
        PrintGrid(broken.request, noError);
        QFAIL("no error");
    } catch (const AppError &e) {
        QCOMPARE(e.InfoMessage(), QStringLiteral("Wystąpił błąd podczas generowania wydruku."));
        QCOMPARE(e.message(), QStringLiteral("Field 'brak' not found"));
    }
    QVERIFY(answerer.windows().isEmpty());
}

QTEST_MAIN(TestGridReport)
#include "tst_gridreport.moc"
