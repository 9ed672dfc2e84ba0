// Two sessions at the session default (repeatable read) on the values the database keeps
// itself: orderings stay distinct, and edits of a document and of its contractors both
// go through while the document's contractor names catch up.
#include "tests/db/functions/dbtest.h"

using namespace arvena::test;

class TestDbConcurrency : public DbTestCase {
    Q_OBJECT

private slots:
    void orderingsOfConcurrentInsertsDiffer_data();
    void orderingsOfConcurrentInsertsDiffer();
    void removedRowsGiveTheirOrderingBack();
    void documentAndContractorEditsBothSucceed_data();
    void documentAndContractorEditsBothSucceed();
    void documentOpenForEditingGetsNamesWhenReleased();
};

void TestDbConcurrency::orderingsOfConcurrentInsertsDiffer_data()
{
    addOrderedTableRows();
}

// The other session's snapshot is taken before this session's row commits, so the row is
// invisible to it when it inserts into the same group.
void TestDbConcurrency::orderingsOfConcurrentInsertsDiffer()
{
    QFETCH(QString, table);
    QFETCH(QString, group);
    QVERIFY(addOrderingParents(db()));
    const QString insert = QString("insert into %1 (%2) values (1)").arg(table, group);
    QSqlDatabase other = otherSession();
    QVERIFY(other.transaction());
    QVERIFY(run(other, QString("select count(*) from %1").arg(table)));
    QVERIFY(run(db(), insert));
    QVERIFY(run(other, insert));
    QVERIFY(run(other, QString("insert into %1 (%2) values (2)").arg(table, group)));
    QVERIFY(other.commit());
    QVERIFY(run(db(), insert));
    QCOMPARE(column(db(), QString("select ordering from %1 order by id").arg(table)), QVariantList({1, 2, 1, 3}));
}

void TestDbConcurrency::removedRowsGiveTheirOrderingBack()
{
    QVERIFY(addOrderingParents(db()));
    const QString insert = "insert into postepowania_osoby (dokument_id) values (1) returning id";
    const int first = value(db(), insert).toInt();
    const int second = value(db(), insert).toInt();
    QVERIFY(run(db(), "update postepowania_osoby set sys_deleted = 'yes' where id = ?", {second}));
    const int third = value(db(), insert).toInt();
    QCOMPARE(value(db(), "select ordering from postepowania_osoby where id = ?", {third}).toInt(), 2);
    QVERIFY(run(db(), "delete from postepowania_osoby where id in (?, ?)", {first, third}));
    QCOMPARE(value(db(), "select ordering from postepowania_osoby where id = ?", {value(db(), insert)}).toInt(), 1);
    // A removed row brought back keeps its number; the next one comes after it.
    QVERIFY(run(db(), "update postepowania_osoby set sys_deleted = 'no' where id = ?", {second}));
    QCOMPARE(value(db(), "select ordering from postepowania_osoby where id = ?", {value(db(), insert)}).toInt(), 3);
}

void TestDbConcurrency::documentAndContractorEditsBothSucceed_data()
{
    QTest::addColumn<bool>("documentFirst");
    QTest::addColumn<QString>("contractorEdit");
    QTest::addColumn<QString>("names");
    const QString link = "insert into dokumenty_kontrahenci (dokument_id, kontrahent_id) values (1, 2)";
    const QString rename = "update kontrahenci set nazwa = 'Alfa' where id = 1";
    QTest::newRow("link while the document is saved") << true << link << "Beta, Zeta";
    QTest::newRow("document saved while linking") << false << link << "Beta, Zeta";
    QTest::newRow("rename while the document is saved") << true << rename << "Alfa";
    QTest::newRow("document saved while renaming") << false << rename << "Alfa";
}

// One session keeps its transaction open over its statement while the other runs its
// own: neither fails nor waits for the other. The names written meanwhile may miss the
// other session's change; the document's next write brings them up to date.
void TestDbConcurrency::documentAndContractorEditsBothSucceed()
{
    QFETCH(bool, documentFirst);
    QFETCH(QString, contractorEdit);
    QFETCH(QString, names);
    QVERIFY(run(db(), "insert into kontrahenci (nazwa) values ('Zeta'), ('Beta')"));
    QVERIFY(run(db(), "insert into dokumenty (nazwa) values ('D')"));
    QVERIFY(run(db(), "insert into dokumenty_kontrahenci (dokument_id, kontrahent_id) values (1, 1)"));
    const QString documentEdit = "update dokumenty set nazwa = 'Umowa' where id = 1";

    QSqlDatabase other = otherSession();
    QVERIFY(other.transaction());
    QVERIFY(run(other, documentFirst ? documentEdit : contractorEdit));
    QVERIFY(run(db(), documentFirst ? contractorEdit : documentEdit));
    QVERIFY2(other.commit(), qPrintable(other.lastError().text()));

    QCOMPARE(value(db(), "select nazwa from dokumenty where id = 1").toString(), QString("Umowa"));
    QVERIFY(run(db(), "update dokumenty set sys_edit_user = 0 where id = 1"));
    QCOMPARE(value(db(), "select customers_names from dokumenty where id = 1").toString(), names);
}

void TestDbConcurrency::documentOpenForEditingGetsNamesWhenReleased()
{
    QVERIFY(run(db(), "insert into kontrahenci (nazwa) values ('Zeta')"));
    QVERIFY(run(db(), "insert into dokumenty (nazwa, sys_edit_user) values ('D', 5)"));
    QVERIFY(run(db(), "insert into dokumenty_kontrahenci (dokument_id, kontrahent_id) values (1, 1)"));
    QVERIFY(run(db(), "update dokumenty set sys_edit_user = 0 where id = 1"));
    QCOMPARE(value(db(), "select customers_names from dokumenty where id = 1").toString(), QString("Zeta"));
}

QTEST_GUILESS_MAIN(TestDbConcurrency)
#include "tst_dbconcurrency.moc"
