/*
 * Drives TSpreadsheetsHelper through opening, reading, writing, preloading, attaching and dropping
 * workbooks, each test on a fresh database. Setup registers one workbook, "kalkulacja", with three
 * named ranges, and binds two connections to an ordinary member for the helper to work through.
 * Tests change the tables over a third connection, the database's own, then call the helper by
 * identifier and look at cell values, cache entries or stored rows. Most calls open the workbook
 * on first use, so a setting in its row has to be changed before that or followed by an unload.
 */
#include "documents/core/spreadsheets.h"
#include "platform/db/connection.h"
#include "storage/ini/meminifile.h"
#include "storage/memorystream.h"
#include "tests/documents/datasheetfixture.h"
#include "tests/support/dbfixture.h"

#include <QSqlQuery>
#include <QTest>

using namespace arvena;
using namespace arvena::documents;
using arvena::test::MemberConnection;
using arvena::test::TestDatabase;

// Lets DatasheetRect be a column of a data table, which stores its values by meta type. The macro
// has to stand at global scope.
Q_DECLARE_METATYPE(arvena::documents::DatasheetRect)

namespace {

// The tests count on its cells: on Arkusz1 A1 is "Cena", B1 is 10 and B3 is 30; on the second
// sheet, Wyniki, A1 is "Suma".
QByteArray fixtureWorkbook()
{
    return test::datasheetWorkbook();
}

KeyProfiles defaultProfiles()
{
    TMemIniFile ini;
    return KeyProfiles(ini);
}

// No row gives an invalid QVariant, which toInt() turns into 0.
QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q = db::execute(db, sql, values);
    return q.next() ? q.value(0) : QVariant();
}

} // namespace

class TestSpreadsheets : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<MemberConnection> m_own;
    std::unique_ptr<MemberConnection> m_main;
    std::unique_ptr<TSpreadsheetsHelper> m_helper;
    int m_user = 0;
    int m_datasheet = 0;

    QSqlDatabase db() const { return m_database->database(); }

    int addDatasheet(const QString &internalName, const QString &active = QStringLiteral("yes"),
                     const QString &preload = QStringLiteral("no"))
    {
        return test::addDatasheet(db(), internalName, active, preload);
    }
    // Returns void because QVERIFY leaves the function with a bare return. A failure therefore
    // ends only this helper: it is recorded, but the caller runs on.
    void addRange(int datasheet, const QString &type, const QString &name, const QString &range)
    {
        QVERIFY(test::addDatasheetRange(db(), datasheet, type, name, range) > 0);
    }
    // Changes the row alone. A workbook already loaded keeps its old restrictions until it is
    // unloaded and opened again.
    void restrict(bool read, bool write)
    {
        db::execute(db(),
                    "update datasheets set read_from_specified_cells_only = ?, write_to_specified_cells_only = ? "
                    "where id = ?",
                    {read ? "yes" : "no", write ? "yes" : "no", m_datasheet});
    }

private slots:
    // Runs before every test function and again for every data row, so no row sees cells or cache
    // entries left by another.
    void init()
    {
        m_database = std::make_unique<TestDatabase>();
        QVERIFY2(m_database->isValid(), qPrintable(m_database->error()));
        m_user = scalar(db(), "insert into uzytkownicy (login, imie_nazwisko, administrator) "
                              "values ('ewa', 'Ewa Nowak', 'no') returning id")
                     .toInt();
        m_datasheet = addDatasheet("kalkulacja");
        addRange(m_datasheet, "R", "wynik", "Arkusz1!B3");
        addRange(m_datasheet, "W", "cena", "Arkusz1!B1");
        addRange(m_datasheet, "R", "tabela", "Arkusz1!A1:D10");
        // The service and the client each work as the signed-in member.
        m_own = std::make_unique<MemberConnection>(*m_database);
        m_main = std::make_unique<MemberConnection>(*m_database);
        QString error;
        // An empty result means the binding failed. Both connections are bound before the helper
        // gets them, so it works under the member's session from its first query.
        QVERIFY2(!m_database->bindSession(m_own->db(), m_user, &error).isEmpty(), qPrintable(error));
        QVERIFY2(!m_database->bindSession(m_main->db(), m_user, &error).isEmpty(), qPrintable(error));
        m_helper = std::make_unique<TSpreadsheetsHelper>(m_own->db(), m_main->db(), defaultProfiles(), m_user,
                                                         DatasheetEncryptionKey());
    }
    void cleanup()
    {
        // The helper was given both connections, and they belong to the database, so they are
        // released in that order. The members are declared the other way round, which gives a
        // matching order if destructors do the work.
        m_helper.reset();
        m_own.reset();
        m_main.reset();
        m_database.reset();
    }

    void opensARegisteredWorkbookAndComputes()
    {
        // Blanks around the name and its case are ignored; 0 is the index of the first cached
        // entry.
        QCOMPARE(m_helper->OpenDatasheetFromDatabase("  KALKULACJA "), 0);
        QCOMPARE(m_helper->GetCellValue("kalkulacja", "", "B3"), QVariant(30.0));
        // A write recomputes what depends on the cell, on other sheets too.
        m_helper->SetCellValue("kalkulacja", "", 4.0, "B1");
        // Changing B1 from 10 to 4 takes B3 from 30 to 12, and Wyniki!B1 follows with 13. A sheet
        // named in the address wins over the empty sheet argument.
        QCOMPARE(m_helper->GetCellValue("kalkulacja", "", "B3"), QVariant(12.0));
        QCOMPARE(m_helper->GetCellValue("kalkulacja", "", "Wyniki!B1"), QVariant(13.0));
        QCOMPARE(m_helper->GetCellValueByPoint("kalkulacja", "Wyniki", 0, 0), QVariant("Suma"));
        // A write range is found by the reading operations too.
        QCOMPARE(m_helper->GetCellValueByName("kalkulacja", "CENA"), QVariant(4.0));
        QCOMPARE(m_helper->GetSheetNameFromRange("kalkulacja", "wynik"), QString("Arkusz1"));
        QCOMPARE(m_helper->GetSheetNameFromRange("kalkulacja", "brak"), QString());
    }

    void identifiers_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("opens");
        QTest::newRow("register name") << "kalkulacja" << true;
        QTest::newRow("empty") << "   " << false;
        QTest::newRow("inactive") << "nieaktywny" << false;
        QTest::newRow("unknown") << "nieznany" << false;
        QTest::newRow("file id not a number") << "D#abc" << false;
        // Must be compared as a plain value: as part of the SQL text it would become a condition
        // that is true for every row.
        QTest::newRow("quote in the name") << "x' or '1'='1" << false;
    }
    void identifiers()
    {
        QFETCH(QString, identifier);
        QFETCH(bool, opens);
        addDatasheet("nieaktywny", "no");
        QCOMPARE(m_helper->OpenDatasheetFromDatabase(identifier) >= 0, opens);
        // An identifier that can't be resolved leaves no cache entry, unlike a workbook that is
        // found but fails to load, whose entry stays with its error.
        QCOMPARE(m_helper->entry(identifier) != nullptr, opens);
        QCOMPARE(m_helper->GetCellValue(identifier, "", "A1"), opens ? QVariant("Cena") : QVariant());
    }

    void storedFileRowsInEitherCase()
    {
        // Open in her document window.
        const int document =
            scalar(db(), "insert into dokumenty (nazwa, sys_edit_user) values ('Umowa', ?) returning id", {m_user})
                .toInt();
        StoredFiles files(m_main->db(), defaultProfiles(), m_user);
        TMemoryStream stream(fixtureWorkbook());
        const int file = files.InternalAddFileFromStream(&stream, "wycena.xlsx", "Wycena", QChar('D'), document);
        QVERIFY(file > 0);
        const int index = m_helper->OpenDatasheetFromDatabase(QString("d#%1").arg(file));
        QVERIFY(index >= 0);
        // Both spellings lead to one entry. A second one would give the same file two sets of cell
        // values.
        QCOMPARE(m_helper->OpenDatasheetFromDatabase(QString("D#%1").arg(file)), index);
        QCOMPARE(m_helper->count(), 1);
        QCOMPARE(m_helper->GetCellValue(QString("D#%1").arg(file), "#1", "B3"), QVariant(30.0));
        QCOMPARE(m_helper->entry(QString("D#%1").arg(file))->FileName, QString("wycena.xlsx"));
    }

    void failedLoadsKeepTheirReason_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArray("") << "Uszkodzony plik skoroszytu.";
        QTest::newRow("not a workbook") << QByteArray("zepsute") << "Nieprawidłowy format pliku skoroszytu.";
        QTest::newRow("a text file in the container")
            << test::datasheetBlob("Cena;10\n") << "Nieprawidłowy format pliku skoroszytu.";
    }
    void failedLoadsKeepTheirReason()
    {
        QFETCH(QByteArray, blob);
        QFETCH(QString, reason);
        db::execute(db(), "update datasheets set file_blob = ? where id = ?", {blob, m_datasheet});
        // Bytes handed in directly open under this name although the row's blob is broken.
        // Unloading then makes the preload go back to the row.
        QVERIFY(m_helper->OpenDatasheetFromStream(fixtureWorkbook(), nullptr, {}, false, false, false, "k.xlsx",
                                                  "kalkulacja", false)
                >= 0);
        m_helper->UnloadDatasheet("kalkulacja");
        // Preloaded entries are cached before they load.
        db::execute(db(), "update datasheets set preload_sheet = 'yes' where id = ?", {m_datasheet});
        m_helper->PreloadDatasheets();
        // Preloading only queues the work and returns; the loading is done later by a timer, once
        // the event loop runs.
        QVERIFY(!m_helper->PreloadingFinished());
        // Opening does not wait for the timer: it tries the queued entry at once, and its failure
        // is what the entry records.
        QCOMPARE(m_helper->OpenDatasheetFromDatabase("kalkulacja"), -1);
        const TDatasheetInfo *info = m_helper->entry("kalkulacja");
        QVERIFY(info && info->LoadError && !info->Loaded && !info->Busy);
        QCOMPARE(info->LastErrorMsg, reason);
        QVERIFY(m_helper->GetCellValue("kalkulacja", "", "B1").isNull());
        // The timer finds nothing more to load and stops.
        QTRY_VERIFY_WITH_TIMEOUT(m_helper->PreloadingFinished(), 3000);
    }

    void preloadLoadsMarkedWorkbooks()
    {
        addDatasheet("wstepny", "yes", "yes");
        addDatasheet("wylaczony", "no", "yes");
        m_helper->PreloadDatasheets();
        // Only "wstepny" is both active and marked; "kalkulacja" is not marked. The entry is there
        // before its content is, so the count is right at once while Loaded has to be waited for.
        QCOMPARE(m_helper->count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_helper->entry("wstepny")->Loaded, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(m_helper->PreloadingFinished(), 3000);
    }

    void restrictions_data()
    {
        QTest::addColumn<bool>("readOnlyNamed");
        QTest::addColumn<bool>("writeOnlyNamed");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("allowed");
        const char *reads[] = {"GetCellValue", "GetCellValueByPoint", "GetCellValueByName"};
        const char *writes[] = {"SetCellValue", "SetCellValueByPoint", "SetCellValueByName",
                                "LoadCellValuesFromDatabase", "ClearCellValues"};
        // Gives 16 rows: 3 reads and 5 writes, each free and restricted. When restricted, only the
        // ByName operation of its kind is allowed, as the others can reach cells outside the named
        // ranges.
        for (bool restricted : {false, true}) {
            for (const char *op : reads)
                QTest::addRow("read %s %s", restricted ? "restricted" : "free", op)
                    << restricted << false << op << (!restricted || QByteArray(op) == "GetCellValueByName");
            for (const char *op : writes)
                QTest::addRow("write %s %s", restricted ? "restricted" : "free", op)
                    << false << restricted << op << (!restricted || QByteArray(op) == "SetCellValueByName");
        }
    }
    // Every operation aims at B1, which is also the range "cena". Points are given as row, then
    // column, counted from 0, so B1 is 0, 1. A refused read gives a null value and a refused write
    // leaves 10 in place; neither throws.
    void restrictions()
    {
        QFETCH(bool, readOnlyNamed);
        QFETCH(bool, writeOnlyNamed);
        QFETCH(QString, operation);
        QFETCH(bool, allowed);
        restrict(readOnlyNamed, writeOnlyNamed);
        const QString id = "kalkulacja";
        const QVariant before = 10.0;
        if (operation == "GetCellValue")
            QCOMPARE(m_helper->GetCellValue(id, "", "B1"), allowed ? before : QVariant());
        else if (operation == "GetCellValueByPoint")
            QCOMPARE(m_helper->GetCellValueByPoint(id, "", 0, 1), allowed ? before : QVariant());
        else if (operation == "GetCellValueByName")
            QCOMPARE(m_helper->GetCellValueByName(id, "cena"), allowed ? before : QVariant());
        else {
            if (operation == "SetCellValue")
                m_helper->SetCellValue(id, "", 7.0, "B1");
            else if (operation == "SetCellValueByPoint")
                m_helper->SetCellValueByPoint(id, "", 7.0, 0, 1);
            else if (operation == "SetCellValueByName")
                m_helper->SetCellValueByName(id, "cena", 7.0);
            else if (operation == "LoadCellValuesFromDatabase")
                m_helper->LoadCellValuesFromDatabase(id, "", "select 7", 0, 1);
            else
                m_helper->ClearCellValues(id, "");
            const QVariant expected = operation == "ClearCellValues" ? QVariant() : QVariant(7.0);
            // Reading by name works in every write row, so it shows the cell whether or not the
            // write was allowed.
            QCOMPARE(m_helper->GetCellValueByName(id, "cena"), allowed ? expected : before);
        }
    }

    // An empty name and "#0" mean the active sheet, "#1" and up count from the first. A choice
    // that matches nothing gives a null value and does not fall back to the active sheet.
    void sheetChoice_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QVariant>("a1");
        QTest::newRow("active") << "" << QVariant("Cena");
        QTest::newRow("#0 active") << "#0" << QVariant("Cena");
        QTest::newRow("#1 first") << "#1" << QVariant("Cena");
        QTest::newRow("#2 second") << "#2" << QVariant("Suma");
        QTest::newRow("#9 none") << "#9" << QVariant();
        QTest::newRow("# not a number") << "#x" << QVariant();
        QTest::newRow("caption") << "Wyniki" << QVariant("Suma");
        QTest::newRow("unknown caption") << "Brak" << QVariant();
    }
    void sheetChoice()
    {
        QFETCH(QString, sheet);
        QFETCH(QVariant, a1);
        QCOMPARE(m_helper->GetCellValue("kalkulacja", sheet, "A1"), a1);
        QCOMPARE(m_helper->GetCellValueByPoint("kalkulacja", sheet, 0, 0), a1);
    }

    // A rectangle lists left, top, right, bottom, from 0 and with both ends included: column
    // before row, the reverse of the ByPoint calls. A1:D10 is {0, 0, 3, 9}.
    void rangeRectangles_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<bool>("ignoreEmpty");
        QTest::addColumn<bool>("clearFirst");
        QTest::addColumn<DatasheetRect>("rect");
        QTest::newRow("whole") << "tabela" << false << false << DatasheetRect{0, 0, 3, 9};
        QTest::newRow("one cell") << "wynik" << false << false << DatasheetRect{1, 2, 1, 2};
        // With empty cells ignored, rows 6 to 10 drop off and the bottom goes from 9 to 4.
        QTest::newRow("trimmed") << "tabela" << true << false << DatasheetRect{0, 0, 3, 4};
        QTest::newRow("B3 and C5 only") << "tabela" << true << true << DatasheetRect{1, 2, 2, 4};
        QTest::newRow("unknown") << "brak" << false << false << DatasheetRect{};
    }
    void rangeRectangles()
    {
        QFETCH(QString, range);
        QFETCH(bool, ignoreEmpty);
        QFETCH(bool, clearFirst);
        QFETCH(DatasheetRect, rect);
        // A range with no filled cell gives the same default rectangle as an unknown name. B3 and
        // C5 then span columns 1 to 2 and rows 2 to 4.
        if (clearFirst) {
            m_helper->ClearCellValues("kalkulacja", "");
            QCOMPARE(m_helper->GetCellsRectFromRange("kalkulacja", range, true), DatasheetRect{});
            m_helper->SetCellValue("kalkulacja", "", "b", "B3");
            m_helper->SetCellValue("kalkulacja", "", "c", "C5");
        }
        QCOMPARE(m_helper->GetCellsRectFromRange("kalkulacja", range, ignoreEmpty), rect);
    }

    void fillsCellsFromAQuery()
    {
        // The result is laid out from row 3, column 2, both counted from 0: login lands in C4 and
        // id beside it in D4.
        m_helper->LoadCellValuesFromDatabase("kalkulacja", "Wyniki",
                                             "select login, id from uzytkownicy where login = 'ewa'", 3, 2);
        QCOMPARE(m_helper->GetCellValue("kalkulacja", "Wyniki", "C4"), QVariant("ewa"));
        QCOMPARE(m_helper->GetCellValue("kalkulacja", "Wyniki", "D4").toInt(), m_user);
        // A failing query writes nothing and raises nothing.
        m_helper->LoadCellValuesFromDatabase("kalkulacja", "Wyniki", "select * from brak_tabeli", 0, 0);
        QCOMPARE(m_helper->GetCellValue("kalkulacja", "Wyniki", "A1"), QVariant("Suma"));
    }

    void attachesAsAFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("stored"); // "" when nothing is stored
        // With no description the stored name comes from the file name, without its extension and
        // with underscores turned into blanks.
        QTest::newRow("underscores") << "wycena_lokalu.xlsx" << "D" << "" << "wycena lokalu";
        QTest::newRow("description") << "w.csv" << "d" << "Tabela" << "Tabela";
        QTest::newRow("ods not written") << "wycena.ods" << "D" << "" << "";
        QTest::newRow("unknown table") << "wycena.xlsx" << "X" << "" << "";
    }
    void attachesAsAFile()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, symbol);
        QFETCH(QString, description);
        QFETCH(QString, stored);
        // Open in her document window.
        const int document =
            scalar(db(), "insert into dokumenty (nazwa, sys_edit_user) values ('Umowa', ?) returning id", {m_user})
                .toInt();
        const int file = m_helper->AttachDatasheet("kalkulacja", fileName, document, symbol, description);
        QCOMPARE(file > 0, !stored.isEmpty());
        if (file > 0) {
            QCOMPARE(scalar(db(), "select nazwa from pliki where id = ?", {file}).toString(), stored);
            // The stored copy opens as a workbook of its own.
            if (fileName.endsWith(".xlsx"))
                QCOMPARE(m_helper->GetCellValue(QString("D#%1").arg(file), "", "B3"), QVariant(30.0));
        }
    }

    void pdfNeedsAnOrderedPageRange()
    {
        int calls = 0;
        // Stands in for the real writer, so the test can count the calls and needs no rendering.
        m_helper->setPdfWriter([&calls](const office::Workbook &, const DatasheetPdfRequest &r) {
            ++calls;
            return QByteArray("%PDF ") + QByteArray::number(r.sheet);
        });
        // Open in her document window.
        const int document =
            scalar(db(), "insert into dokumenty (nazwa, sys_edit_user) values ('Umowa', ?) returning id", {m_user})
                .toInt();
        // With 1, 2 the call gives 0 before the writer is reached; with 2, 1 below it stores a
        // file. The larger page number comes first.
        QCOMPARE(m_helper->AttachPDF("kalkulacja", "", "", 1, 2, document, "D", "", "k.pdf"), 0);
        QCOMPARE(calls, 0);
        const int file = m_helper->AttachPDF("kalkulacja", "Wyniki", "", 2, 1, document, "D", "Wynik", "k.pdf");
        QVERIFY(file > 0);
        QCOMPARE(calls, 1);
    }

    void deleteKeepsOtherWindowsAndBusyEntries()
    {
        const QByteArray bytes = fixtureWorkbook();
        m_helper->OpenDatasheetFromStream(bytes, nullptr, "okno1", false, false, false, "a.xlsx", "D#1", false);
        m_helper->OpenDatasheetFromStream(bytes, nullptr, "okno2", false, false, false, "a.xlsx", "D#2", false);
        // The extension decides how the bytes are read, so this load fails, and a failed load from
        // a stream leaves no entry behind.
        m_helper->OpenDatasheetFromStream(bytes, nullptr, "okno1", false, false, false, "a.xls", "D#3", false);
        QCOMPARE(m_helper->count(), 2); // .xls bytes that are xlsx do not load
        m_helper->DeleteDatasheets("OKNO1");
        QCOMPARE(m_helper->count(), 2); // the window identifier is compared exactly
        m_helper->DeleteDatasheets("okno1");
        QCOMPARE(m_helper->count(), 1);
        QVERIFY(m_helper->entry("d#2"));
    }

    void keepsAccessSettingsWhenAskedTo()
    {
        QCOMPARE(m_helper->OpenDatasheetFromDatabase("kalkulacja"), 0);
        // The entry opened above was loaded without restrictions; unloading it makes the next open
        // read the changed row.
        restrict(true, true);
        m_helper->UnloadDatasheet("kalkulacja");
        QCOMPARE(m_helper->OpenDatasheetFromDatabase("kalkulacja"), 0);
        // A script reloading the same identifier from a file keeps names and restrictions.
        m_helper->OpenDatasheetFromStream(fixtureWorkbook(), nullptr, {}, true, false, false, "n.xlsx", "kalkulacja",
                                          true);
        // The pointer is used again after the next reload, so replacing a workbook must update the
        // entry in place and not create a new one.
        const TDatasheetInfo *info = m_helper->entry("kalkulacja");
        QVERIFY(info->ReadFromSpecifiedCellsOnly && info->WriteToSpecifiedCellsOnly);
        QCOMPARE(m_helper->GetCellValueByName("kalkulacja", "wynik"), QVariant(30.0));
        // With the last argument false the reload drops the restrictions and the range names
        // together, so "wynik" no longer finds a cell.
        m_helper->OpenDatasheetFromStream(fixtureWorkbook(), nullptr, {}, true, false, false, "n.xlsx", "kalkulacja",
                                          false);
        QVERIFY(!info->ReadFromSpecifiedCellsOnly && !info->WriteToSpecifiedCellsOnly);
        QVERIFY(m_helper->GetCellValueByName("kalkulacja", "wynik").isNull());
    }
};

// A QCoreApplication is enough here: it supplies the event loop that the preload timer needs,
// without a display.
QTEST_GUILESS_MAIN(TestSpreadsheets)
#include "tst_spreadsheets.moc"
