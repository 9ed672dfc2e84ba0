// The scripts' workbook object "SpreadsheetsHelper" and additional list
// fields bound to a named range, on a datasheet of the register.
#include "documents/core/spreadsheets.h"
#include "framework/core/workbookservice.h"
#include "storage/ini/meminifile.h"
#include "tests/documents/datasheetfixture.h"
#include "tests/framework/scripthost/scripthosttests.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace arvena;
using arvena::test::evaluate;
using arvena::test::FrameworkFixture;
using arvena::test::runScript;
using arvena::test::ScriptTestWindow;

namespace {

// The fixture's client with a workbook service as its signed-in user, on a
// connection of the service's own; "%doc" and "%range" are ids of its rows.
struct Workbooks : test::Placeholders {
    // Prepares the rows first, then binds the service's connection to the user, and then makes the
    // helper and offers it through the context. The ids of the rows are kept under their
    // placeholders so that scripts written as fixed text can refer to them.
    explicit Workbooks(FrameworkFixture &f) : own(f.database)
    {
        const int sheet = test::addDatasheet(f.db(), QStringLiteral("kalk"));
        test::addDatasheetRange(f.db(), sheet, QStringLiteral("R"), QStringLiteral("wynik"),
                                QStringLiteral("Arkusz1!B3"));
        ids[QStringLiteral("%range")] = test::addDatasheetRange(f.db(), sheet, QStringLiteral("R"),
                                                                QStringLiteral("etykiety"),
                                                                QStringLiteral("Arkusz1!A1:A9"));
        ids[QStringLiteral("%doc")] = f.insert(QStringLiteral("insert into dokumenty (nazwa, sys_user) values "
                                                              "('Umowa', 0) returning id"));
        f.database.bindSession(own.db(), f.userId);
        helper = std::make_unique<documents::TSpreadsheetsHelper>(own.db(), f.db(), KeyProfiles(TMemIniFile()),
                                                                  f.userId, DatasheetEncryptionKey());
        // The function keeps a pointer to this object, so the context must not ask for the service
        // after the object is gone, and the object must stay where it was built.
        f.ctx.workbooks = [this] { return static_cast<fw::WorkbookService *>(helper.get()); };
    }
    // Declared before the helper so that it is destroyed after it; the helper uses this connection
    // as long as it lives.
    test::MemberConnection own;
    std::unique_ptr<documents::TSpreadsheetsHelper> helper;
};

// Prefixes the first statement and the expression of a test row. A second statement in the same
// row has to carry the prefix itself, as the "unload" row does.
const QString kHelper = QStringLiteral("SpreadsheetsHelper.");

} // namespace

// Runs short scripts against the workbook object and compares the text they leave in ErrorMessage.
// Most tests build a Workbooks object after the fixture; one leaves it out to see the methods
// without a service.
class TestDatasheetScripts : public QObject {
    Q_OBJECT
private slots:
    void methods_data()
    {
        QTest::addColumn<QString>("script"); // statements before the expression
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cell") << "" << "GetCellValue('kalk', '', 'B3')" << "30";
        // B3 is computed from the cells above it: it starts at 30, and 4 in B1 gives 12, which
        // fits 4 times 3.
        QTest::newRow("write recomputes") << "SetCellValue('kalk', '', 'B1', 4)" << "GetCellValue('kalk', '', 'B3')"
                                          << "12";
        QTest::newRow("by point: column, then row") << "" << "GetCellValueByPoint('kalk', '#2', 1, 0)" << "31";
        // Points count from zero, column first, so 1, 1 is B2. With 2 there the named cell B3
        // falls from 30 to 20.
        QTest::newRow("write by point") << "SetCellValueByPoint('kalk', '', 1, 1, 2)"
                                        << "GetCellValueByName('kalk', 'wynik')" << "20";
        QTest::newRow("write by name") << "SetCellValueByName('kalk', 'wynik', 'x')"
                                       << "GetCellValue('kalk', '', 'B3')" << "x";
        QTest::newRow("range sheet") << "" << "GetSheetNameFromRange('kalk', 'wynik')" << "Arkusz1";
        // Filling starts at column 2, row 3, counted from zero, which is C4. The first value, 5,
        // goes there and the second, 6, one column to the right into D4.
        QTest::newRow("fill from SQL") << "LoadCellValuesFromDatabase('kalk', 'Wyniki', 2, 3, 'select 5, 6')"
                                       << "GetCellValue('kalk', 'Wyniki', 'D4')" << "6";
        QTest::newRow("clear") << "ClearCellValues('kalk', '#1')" << "GetCellValue('kalk', '', 'A1')" << "Null";
        // Unloading discards the unsaved 'y'; the next read loads the datasheet again and finds
        // "Cena".
        QTest::newRow("unload") << "SetCellValue('kalk', '', 'A1', 'y'); SpreadsheetsHelper.UnloadWorkbook('kalk')"
                                << "GetCellValue('kalk', '', 'A1')" << "Cena";
        QTest::newRow("unknown workbook") << "" << "GetCellValue('brak', '', 'A1')" << "Null";
        // The expected text is just a prefix here, because the new document's id is not known
        // beforehand; methods() treats it separately.
        QTest::newRow("attach to a document") << ""
                                              << "AttachWorkbookToDocument('kalk', 'k.xlsx', '', %doc)" << "D#";
        QTest::newRow("attach: ods not written") << ""
                                                 << "AttachWorkbookToDocument('kalk', 'k.ods', '', %doc)" << "";
        QTest::newRow("not printed without a printer") << "" << "PrintSheet('kalk', '')" << "False";
    }
    void methods()
    {
        QFETCH(QString, script);
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        FrameworkFixture f;
        Workbooks w(f);
        ScriptTestWindow window;
        const QString before = script.isEmpty() ? QString() : kHelper + w.resolve(script) + QStringLiteral(";");
        // Null is spelled out as a word, since VarToStr would turn it into empty text, and the ods
        // row expects exactly that empty text as a different result.
        const QString result = runScript(
            f, window,
            QStringLiteral("var v: Variant; begin %1 v := %2; if VarIsNull(v) then ErrorMessage := 'Null' "
                           "else ErrorMessage := VarToStr(v); end.")
                .arg(before, kHelper + w.resolve(expression)));
        // After the two characters "D#" there must be a number above zero, the id of the attached
        // document.
        if (expected == "D#")
            QVERIFY2(result.startsWith("D#") && result.mid(2).toInt() > 0, qPrintable(result));
        else
            QCOMPARE(result, expected);
    }

    void rectangleGoesIntoTheVarParameters()
    {
        FrameworkFixture f;
        Workbooks w(f);
        ScriptTestWindow window;
        const QString script = QStringLiteral(
            "var l, t, r, b: Integer; begin SpreadsheetsHelper.GetCellsRectFromRange('kalk', '%1', True, l, t, r, b); "
            "ErrorMessage := IntToStr(l) + ',' + IntToStr(t) + ',' + IntToStr(r) + ',' + IntToStr(b); end.");
        // The range is A1:A9, but the rectangle ends at row 1, counted from zero: it covers A1 and
        // A2, the two cells that hold labels.
        QCOMPARE(runScript(f, window, script.arg("etykiety")), QString("0,0,0,1"));
        // An unknown range name sets all four parameters to -1, so a script can tell it from the
        // valid position 0.
        QCOMPARE(runScript(f, window, script.arg("brak")), QString("-1,-1,-1,-1"));
    }

    // The expected text joins the result of loading with the value of A1 read afterwards, so a
    // refused load must also leave nothing readable under the identifier.
    void loadsWorkbooksFromFiles_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("xlsx") << "wycena.xlsx" << "wycena" << "True|Cena";
        QTest::newRow("upper-case extension") << "WYCENA.XLSX" << "w2" << "True|Cena";
        QTest::newRow("not a workbook name") << "wycena.txt" << "w3" << "False|Null";
        QTest::newRow("blank identifier") << "wycena.xlsx" << "  " << "False|Null";
    }
    void loadsWorkbooksFromFiles()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, identifier);
        QFETCH(QString, loaded);
        FrameworkFixture f;
        Workbooks w(f);
        ScriptTestWindow window;
        QTemporaryDir dir;
        QFile file(dir.filePath(fileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Every row writes the same valid workbook, even under the .txt name, so a refusal there
        // comes from the file name and not from the content.
        file.write(test::datasheetWorkbook());
        file.close();
        QCOMPARE(runScript(f, window,
                           QStringLiteral("var v: Variant; begin if SpreadsheetsHelper.LoadWorkbookFromFile('%1', "
                                          "'%2') then ErrorMessage := 'True' else ErrorMessage := 'False'; "
                                          "v := SpreadsheetsHelper."
                                          "GetCellValue('%2', '', 'A1'); if VarIsNull(v) then ErrorMessage := "
                                          "ErrorMessage + '|Null' else ErrorMessage := ErrorMessage + '|' + "
                                          "VarToStr(v); end.")
                               .arg(file.fileName(), identifier)),
                 loaded);
    }

    // No Workbooks object is made, so the context has no service although the datasheet exists in
    // the database. The cell comes back as Null and the sheet name as empty text, without stopping
    // the script.
    void withoutAServiceTheMethodsFail()
    {
        FrameworkFixture f;
        test::addDatasheet(f.db(), QStringLiteral("kalk"));
        ScriptTestWindow window;
        QCOMPARE(evaluate(f, window, kHelper + "GetCellValue('kalk', '', 'B3')"), QString("Null"));
        QCOMPARE(evaluate(f, window, kHelper + "GetSheetNameFromRange('kalk', 'wynik')"), QString());
    }

    void listItemsComeFromTheRange()
    {
        FrameworkFixture f;
        Workbooks w(f);
        // The range spans nine cells, but the blank ones give no items, so two labels remain.
        const std::optional<QStringList> items = fw::RangeListItems(f.ctx, w.ids.value("%range"));
        QVERIFY(items);
        QCOMPARE(*items, QStringList({"Cena", "Ilość"}));
        // An id that names no range gives no list at all, which differs from a list without items.
        QVERIFY(!fw::RangeListItems(f.ctx, 0));
        QVERIFY(!fw::RangeListItems(f.ctx, 999999));
    }
};

QTEST_MAIN(TestDatasheetScripts)
#include "tst_datasheetscripts.moc"
