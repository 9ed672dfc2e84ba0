// The spreadsheet window offscreen: sheet tabs, a large sheet that opens at
// once, an edit that recomputes, the selected area in A1 notation.
#include "documents/windows/spreadsheeteditorform.h"
#include "platform/widgets/ribbon.h"
#include "tests/documents/datasheetfixture.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTabBar>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

using namespace arvena;
using namespace arvena::documents;

// Drives TSpreadsheetEditorForm through its public methods and its grid's model, then checks the
// outcome in widgets, in the workbook or in a file read back. Each test builds its own form, and
// those that need cells load them from bytes first, so no form state passes from one test to the
// next. Slots ending in _data fill a table, and Qt Test runs the slot of the same name once per
// row. Workbook cells are addressed as sheet, row, column from zero, while areas use A1 notation,
// so B3 on the first sheet is cell(0, 2, 1).
class TestSpreadsheetEditor : public QObject {
    Q_OBJECT
private slots:
    void showsTheSheetsAsTabs()
    {
        TSpreadsheetEditorForm form;
        form.loadWorkbook(test::datasheetWorkbook(), "xlsx");
        auto *tabs = form.findChild<QTabBar *>();
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(1), QString("Wyniki"));
        QCOMPARE(form.windowTitle(), QString("Arkusz danych"));
        QCOMPARE(form.OkBtn()->text(), QString("Wybierz komórki"));
        QCOMPARE(form.CancelBtn()->text(), QString("Zamknij okno"));
        QVERIFY(form.setActiveSheet("Wyniki"));
        QCOMPARE(tabs->currentIndex(), 1);
        // B1 of the second sheet shows 31, which proves that the grid switched along with the tab.
        QCOMPARE(form.grid()->model()->index(0, 1).data().toString(), QString("31"));
        // An unknown name is refused and the active sheet stays as it was.
        QVERIFY(!form.setActiveSheet("Brak"));
        QCOMPARE(form.activeSheetName(), QString("Wyniki"));
    }

    void anEditRecomputes()
    {
        TSpreadsheetEditorForm form;
        form.loadWorkbook(test::datasheetWorkbook(), "xlsx");
        QAbstractItemModel *model = form.grid()->model();
        // EditRole yields the formula itself, while the default DisplayRole used below yields its
        // result.
        QCOMPARE(model->index(2, 1).data(Qt::EditRole).toString(), QString("=B1*B2"));
        // The decimal comma must be read as a number: B1 becomes 2.5, and with 3 in B2 the product
        // in B3 is 7.5, displayed with a point.
        QVERIFY(model->setData(model->index(0, 1), "2,5", Qt::EditRole));
        QCOMPARE(model->index(2, 1).data().toString(), QString("7.5"));
        QVERIFY(model->setData(model->index(3, 1), "=B3*2", Qt::EditRole));
        QCOMPARE(model->index(3, 1).data().toString(), QString("15"));
        // The other sheet follows, and the workbook saved back holds the edit.
        office::Workbook saved = office::Workbook::open(form.saveAsXlsx(), "xlsx");
        // Sheet 1 held 31 while B3 was 30, so with B3 at 7.5 it must now hold 8.5.
        QCOMPARE(saved.cell(1, 0, 1), QVariant(8.5));
    }

    void selectionInA1_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<bool>("selects");
        QTest::addColumn<QString>("reported");
        QTest::newRow("one cell") << "B2" << true << "B2";
        QTest::newRow("area") << "B2:C4" << true << "B2:C4";
        // Corners may come in either order; the report runs from top left to bottom right.
        QTest::newRow("corners reversed") << "C4:B2" << true << "B2:C4";
        // A failed parse must leave the selection alone, so the initial A1 is still reported.
        QTest::newRow("not an area") << "B2:" << false << "A1";
    }
    void selectionInA1()
    {
        QFETCH(QString, area);
        QFETCH(bool, selects);
        QFETCH(QString, reported);
        TSpreadsheetEditorForm form;
        form.loadWorkbook(test::datasheetWorkbook(), "xlsx");
        QCOMPARE(form.selectArea(area), selects);
        QCOMPARE(form.selectedArea(), reported);
    }

    void areaSelectedBeforeShowingIsInView_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<bool>("scrolled");
        QTest::newRow("near the top: no scrolling") << "B2:C4" << false;
        QTest::newRow("far down") << "A90" << true;
    }
    void areaSelectedBeforeShowingIsInView()
    {
        QFETCH(QString, area);
        QFETCH(bool, scrolled);
        TSpreadsheetEditorForm form;
        form.loadWorkbook(test::datasheetWorkbook(), "xlsx");
        QVERIFY(form.selectArea(area));
        form.show();
        // The viewport gets its real size only once the window is laid out, so scroll position and
        // visibility are checked after exposure.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Compared both ways: A90 has to scroll the grid, and B2:C4 must leave it at the top.
        QCOMPARE(form.grid()->verticalScrollBar()->value() > 0, scrolled);
        const QRect shown = form.grid()->visualRect(form.grid()->currentIndex());
        QVERIFY(form.grid()->viewport()->rect().contains(shown));
    }

    void aLargeSheetOpensAtOnce()
    {
        office::Workbook book;
        for (int row = 0; row < 100'000; ++row) {
            book.setCell(0, row, 0, double(row));
            book.setCell(0, row, 1, QStringLiteral("wiersz"));
        }
        const QByteArray bytes = book.save("xlsx");
        TSpreadsheetEditorForm form;
        QElapsedTimer timer;
        // Started after the book is built and saved, so only loading and showing count towards the
        // limit.
        timer.start();
        form.loadWorkbook(bytes, "xlsx");
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Reading the file takes most of it; the grid asks only for what it shows.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        // A lower bound, since the model may offer more rows than are filled.
        QVERIFY(form.grid()->model()->rowCount() >= 100'000);
        QVERIFY(form.selectArea("A100000"));
        // Row 100000 in A1 notation is index 99999, and the loop stored each row's index in column
        // A.
        QCOMPARE(form.grid()->model()->index(99'999, 0).data().toString(), QString("99999"));
    }

    void ribbonTabs()
    {
        TSpreadsheetEditorForm form;
        QStringList captions;
        for (int i = 0; i < form.ribbon()->count(); ++i)
            captions << form.ribbon()->tabText(i);
        QCOMPARE(captions, (QStringList{"Wybór komórek", "Plik", "Narzędzia główne", "Wstaw"}));
        QCOMPARE(form.ribbon()->currentIndex(), 0);
        // The spy has to be connected before the click, or the signal would be missed.
        QSignalSpy accepted(&form, &QDialog::accepted);
        form.OkBtn()->click();
        QCOMPARE(accepted.count(), 1);
    }

    void saveAs_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("format");
        QTest::newRow("xlsx") << "kalk.xlsx" << "kalk.xlsx" << "xlsx";
        QTest::newRow("xls") << "kalk.xls" << "kalk.xls" << "xls";
        QTest::newRow("csv") << "kalk.csv" << "kalk.csv" << "csv";
        // An extension outside the three above is kept and .xlsx is appended, so the name still
        // tells the real format.
        QTest::newRow("ods becomes xlsx") << "kalk.ods" << "kalk.ods.xlsx" << "xlsx";
    }
    void saveAs()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QFETCH(QString, format);
        QTemporaryDir dir;
        TSpreadsheetEditorForm form;
        form.loadWorkbook(test::datasheetWorkbook(), "xlsx");
        QString title;
        // Stands in for the file dialog, which would block the test. It captures locals by
        // reference, so it must not be called after they go out of scope.
        form.setFileChooser([&](QWidget *, const QString &t, const QString &) {
            title = t;
            return dir.filePath(chosen);
        });
        form.SaveAsBtnClick();
        QCOMPARE(title, QString("Zapisz jako..."));
        QFile file(dir.filePath(written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const office::Workbook saved = office::Workbook::open(file.readAll(), format);
        // B3 is 10 * 3, and must read back as 30 from every format.
        QCOMPARE(saved.cell(0, 2, 1).toDouble(), 30.0);
    }

    void clipboardAndClearing()
    {
        TSpreadsheetEditorForm form;
        form.loadWorkbook(test::datasheetWorkbook(), "xlsx");
        QVERIFY(form.selectArea("A1:B2"));
        form.copyCells();
        // Tabs separate columns and newlines separate rows, with no newline after the last row.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("Cena\t10\nIlość\t3"));
        QVERIFY(form.selectArea("D1"));
        form.pasteCells();
        // The 2 by 2 block pasted at D1 covers D1:E2, so the 3 from B2 lands in E2, row 1, column
        // 4.
        QCOMPARE(form.workbook().cell(0, 1, 4).toDouble(), 3.0);
        QVERIFY(form.selectArea("B1"));
        form.clearCells();
        QCOMPARE(form.workbook().cell(0, 2, 1).toDouble(), 0.0); // B1*B2 with B1 empty
        form.addSheet();
        // The book had two sheets, so the new one is numbered 3, goes last and becomes active.
        QCOMPARE(form.workbook().sheetNames().last(), QString("Arkusz3"));
        QCOMPARE(form.activeSheetName(), QString("Arkusz3"));
    }
};

// Supplies main(). The moc include after it is needed because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_MAIN(TestSpreadsheetEditor)
#include "tst_spreadsheeteditor.moc"
