/*
 * Tests how RegistrationNumbers hands out, checks and copies numbers, against a database that each
 * test creates for itself. Two small helpers write and read rows with plain SQL, so results are
 * judged by what the tables hold as well as by what the class returns. The concurrency tests run
 * the same work on two connections, one of them on a second thread, and look at the rows once both
 * have ended. The others put a few documents in place, call the class and compare its answer with
 * a data table or a fixed value.
 */
#include "documents/core/registrationnumbers.h"
#include "platform/db/connection.h"
#include "tests/framework/otherclients.h"
#include "tests/support/dbfixture.h"

#include <QSqlQuery>
#include <QTest>

using namespace arvena;
using arvena::documents::AnnexCopyFlags;
using arvena::documents::RegistrationNumbers;
using arvena::test::TestDatabase;

namespace {
const QString kTaken = QStringLiteral("W bazie występuje już podany numer rejestracyjny.");

// Writes straight into dokumenty, past RegistrationNumbers, so a test can set up a deleted row, an
// annex or a document still without a number. The state goes to sys_deleted. Gives the new id, or
// 0 when no row comes back.
int insertDocument(const QSqlDatabase &db, const QVariant &number, const QVariant &annexOf = {},
                   const QString &state = QStringLiteral("new"), const QVariant &annexNumber = {})
{
    QSqlQuery q = db::execute(db,
                              QStringLiteral("insert into dokumenty (nr_rejestracyjny, aneks_do_id, nr_aneksu, "
                                             "sys_deleted, sys_user) values (?, ?, ?, ?, 0) returning id"),
                              {number, annexOf, annexNumber, state});
    return q.next() ? q.value(0).toInt() : 0;
}

// A missing row gives -1, which no count can equal; a null value, such as max() over no rows,
// becomes 0.
int scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q = db::execute(db, sql, values, db::Access::Read);
    return q.next() ? q.value(0).toInt() : -1;
}

// Runs `work(connection, round)` for `rounds` rounds on this connection and,
// at the same time, on another client's.
void onTwoClients(const TestDatabase &database, int rounds,
                  const std::function<void(QSqlDatabase, int)> &work, QString &theirError)
{
    const QString token = database.issueToken(0);
    // The lambda holds references to token, work and theirError, so the thread has to end before
    // this function returns.
    std::thread other = test::asOtherClient(database, [&](QSqlDatabase otherDb) {
        // An exception can't pass from this thread to the test, so its text is left in theirError,
        // which the tests compare with an empty string.
        try {
            db::execute(otherDb, QStringLiteral("select dbo.app_bind(?)"), {token});
            for (int round = 0; round < rounds; ++round)
                work(otherDb, round);
        } catch (const std::exception &e) {
            theirError = QString::fromUtf8(e.what());
        }
    });
    // Both sides count from 0, so a round number means the same to each, but nothing keeps them in
    // step: one client may be several rounds ahead.
    for (int round = 0; round < rounds; ++round)
        work(database.database(), round);
    // Joining makes the other thread's writes visible, so the caller can then read theirError
    // without a lock.
    other.join();
}
} // namespace

class TestRegistrationNumbers : public QObject {
    Q_OBJECT
private slots:
    // Two clients reserve numbers for their new documents at the same time:
    // every number is stored once.
    void twoClientsReservingAtOnce()
    {
        TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        QString theirError;
        onTwoClients(database, 100, [](QSqlDatabase db, int) {
            RegistrationNumbers(db, 0).reserveNext(insertDocument(db, QVariant()), QStringLiteral("{N4}/{RRRR}"),
                                                   QDate(2024, 3, 15));
        }, theirError);
        QCOMPARE(theirError, QString());
        const QSqlDatabase db = database.database();
        // The four underscores stand for {N4}, and 2024 is the year of the date passed in. Two
        // clients with 100 rounds make 200 documents: 200 distinct values rule out a repeated
        // number, and a highest index of 200 shows the counter skipped none.
        QCOMPARE(scalar(db, "select count(*) from dokumenty where nr_rejestracyjny like '____/2024'"), 200);
        QCOMPARE(scalar(db, "select count(distinct nr_rejestracyjny) from dokumenty"), 200);
        QCOMPARE(scalar(db, "select max(nr_rej_indeks) from dokumenty"), 200);
    }

    // Two clients store the same typed number at the same time: the database
    // lets exactly one of them have it.
    void twoClientsStoringOneNumber()
    {
        TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        // Both threads add to it, so a plain int would be a data race.
        std::atomic<int> refused = 0;
        QString theirError;
        // In one round both clients ask for the same text: "r/0" in round 0, "R/1" in round 1.
        // Whichever comes second must get the kTaken message.
        onTwoClients(database, 100, [&refused](QSqlDatabase db, int round) {
            const int id = insertDocument(db, QVariant());
            const QString number = QStringLiteral("R/%1").arg(round);
            if (RegistrationNumbers(db, 0).store(id, round % 2 ? number : number.toLower(), QVariant()) == kTaken)
                ++refused;
        }, theirError);
        QCOMPARE(theirError, QString());
        const QSqlDatabase db = database.database();
        // Of 200 attempts 100 win and 100 are refused. A refused document must keep its null
        // number, so the next count sees the winners alone.
        QCOMPARE(refused.load(), 100);
        QCOMPARE(scalar(db, "select count(*) from dokumenty where nr_rejestracyjny is not null"), 100);
        QCOMPARE(scalar(db, "select count(distinct lower(nr_rejestracyjny)) from dokumenty"), 100);
    }

    // An empty refusal means the number is accepted. The index is the counter read from the
    // number: 7 from "A/7" under "A/{N1}", -1 when the format has no counter, and an invalid
    // QVariant when there is no format or the number is refused.
    void numberCheck_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("mainDocument");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QVariant>("index");
        const QString blank = QStringLiteral("Nie zdefiniowano numeru dokumentu.");
        const QString misfit = QStringLiteral("Numer rejestracyjny jest niezgodny z szablonem.");
        // Stored: "A/1" (live), "B/1" (deleted), "C/1" (an annex's), "D/1" (new, unconfirmed).
        QTest::newRow("blank") << QString() << "  " << true << blank << QVariant();
        QTest::newRow("fits the template") << "A/{N1}" << "A/7" << true << QString() << QVariant(7);
        QTest::newRow("does not fit") << "A/{N1}" << "X/7" << true << misfit << QVariant();
        // Without a counter the format is not enforced: "cokolwiek" passes although it differs
        // from "STALY".
        QTest::newRow("no numbering format") << "STALY" << "cokolwiek" << true << QString() << QVariant(-1);
        QTest::newRow("no template") << QString() << "Z/1" << true << QString() << QVariant();
        QTest::newRow("taken, other case") << QString() << "a/1" << true << kTaken << QVariant();
        QTest::newRow("taken by a new row") << QString() << "D/1" << true << kTaken << QVariant();
        // This number and the next are stored, yet free for a main document: one row is deleted,
        // the other is an annex.
        QTest::newRow("deleted row's") << QString() << "B/1" << true << QString() << QVariant();
        QTest::newRow("an annex's") << QString() << "C/1" << true << QString() << QVariant();
        // Only mainDocument being false lets "A/1" through, since an annex carries its main
        // document's number.
        QTest::newRow("annex shares it") << QString() << "A/1" << false << QString() << QVariant();
    }
    void numberCheck()
    {
        QFETCH(QString, format);
        QFETCH(QString, number);
        QFETCH(bool, mainDocument);
        QFETCH(QString, refusal);
        QFETCH(QVariant, index);
        TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QSqlDatabase db = database.database();
        const int main = insertDocument(db, "A/1", {}, "no");
        insertDocument(db, "B/1", {}, "yes");
        insertDocument(db, "C/1", main, "no", 1);
        insertDocument(db, "D/1");
        const int mine = insertDocument(db, QVariant());
        const documents::NumberCheck checked = RegistrationNumbers(db, 0).check(number, format, mine, mainDocument);
        QCOMPARE(checked.refusal, refusal);
        QCOMPARE(checked.index, index);
    }

    // A check that cannot ask the database refuses by throwing.
    void failingCheckRefuses()
    {
        TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QSqlDatabase db = database.database();
        // The transaction has to be open before the failing statement; inside it the error makes
        // later statements fail until the rollback, and so the lookup in check() too.
        db::execute(db, QStringLiteral("begin"));
        QSqlQuery broken(db);
        broken.exec(QStringLiteral("select 1/0")); // the transaction is aborted
        // "A/1" is not stored here, so a working lookup would find it free. A failed one must not
        // look like that answer.
        QVERIFY_THROWS_EXCEPTION(std::exception, RegistrationNumbers(db, 0).check("A/1", QString(), 0, true));
        db::execute(db, QStringLiteral("rollback"));
    }

    // live and deleted are annex numbers already under the main document. chosen is only asked
    // about; next is the expected suggestion, which the new annex then gets.
    void annexNumbers_data()
    {
        QTest::addColumn<QList<int>>("live");
        QTest::addColumn<QList<int>>("deleted");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("next");
        QTest::addColumn<bool>("refused");
        QTest::newRow("first annex") << QList<int>{} << QList<int>{} << 1 << 1 << false;
        // Gaps are not filled: with 1 and 5 in use the suggestion is 6, while 2 may still be
        // chosen.
        QTest::newRow("after the highest") << QList<int>{1, 5} << QList<int>{} << 2 << 6 << false;
        // The deleted 9 does not raise the highest number, so 2 leads to 3, and 9 itself can be
        // chosen again.
        QTest::newRow("deleted ones free their numbers") << QList<int>{2} << QList<int>{9} << 9 << 3 << false;
        QTest::newRow("taken") << QList<int>{1, 2} << QList<int>{} << 2 << 3 << true;
        QTest::newRow("up to 9999") << QList<int>{9998} << QList<int>{} << 9999 << 9999 << false;
    }
    void annexNumbers()
    {
        QFETCH(QList<int>, live);
        QFETCH(QList<int>, deleted);
        QFETCH(int, chosen);
        QFETCH(int, next);
        QFETCH(bool, refused);
        TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QSqlDatabase db = database.database();
        const int main = insertDocument(db, "M/1", {}, "no");
        for (int n : live)
            insertDocument(db, "M/1", main, "no", n);
        for (int n : deleted)
            insertDocument(db, "M/1", main, "yes", n);
        const int annex = insertDocument(db, QVariant());
        const RegistrationNumbers numbers(db, 0);
        QCOMPARE(numbers.nextAnnexNumber(main, annex), next);
        QCOMPARE(numbers.nextAnnexNumber(0, annex), -1);
        QCOMPARE(numbers.annexNumberRefusal(main, chosen, annex).isEmpty(), !refused);
        numbers.setMainDocument(annex, main, next);
        QCOMPARE(scalar(db, "select count(*) from dokumenty where id = ? and nr_rejestracyjny = 'M/1' and "
                            "aneks_do_id = ? and nr_aneksu = ? and nr_rej_indeks is null", {annex, main, next}),
                 1);
        // The live annexes and the one just attached take the new number: 3 rows for live {1, 5}.
        // That count leaves no room for the main document or a deleted annex.
        numbers.renumberAnnexes(main, QStringLiteral("M/2"));
        QCOMPARE(scalar(db, "select count(*) from dokumenty where nr_rejestracyjny = 'M/2'"), live.size() + 1);
    }

    // What an annex copies from its main document, by the main document's type.
    void annexCopy_data()
    {
        // question is the type's setting for documents: "yes" copies without asking, "no" asks
        // first. The last two columns are the annex's row counts after the copy; it starts with
        // one of each, so 2 means the missing one was added.
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("proceeding");
        QTest::addColumn<bool>("ask");
        QTest::addColumn<int>("contractors");
        QTest::addColumn<int>("categories");
        QTest::newRow("nothing") << QStringList{} << "yes" << false << false << 1 << 1;
        QTest::newRow("contractors") << QStringList{"kopiuj_kontrahenci"} << "yes" << false << false << 2 << 1;
        QTest::newRow("categories, asked first")
            << QStringList{"kopiuj_kategorie"} << "no" << false << true << 1 << 2;
        // The document setting is "no", yet ask is false: a proceeding goes by its own setting,
        // which annexCopy() stores as "yes" for every row.
        QTest::newRow("both, a proceeding's question")
            << QStringList{"kopiuj_kontrahenci", "kopiuj_kategorie"} << "no" << true << false << 2 << 2;
    }
    void annexCopy()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, question);
        QFETCH(bool, proceeding);
        QFETCH(bool, ask);
        QFETCH(int, contractors);
        QFETCH(int, categories);
        TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QSqlDatabase db = database.database();
        auto insert = [&](const QString &sql, const QVariantList &values = {}) {
            QSqlQuery q = db::execute(db, sql + QStringLiteral(" returning id"), values);
            return q.next() ? q.value(0).toInt() : 0;
        };
        const int type = insert(QStringLiteral("insert into typy_dokumentow (nazwa, dokument_kopiowanie_do_aneksu, "
                                               "postepowanie_kopiowanie_do_aneksu, sys_user) values ('T', ?, 'yes', 0)"),
                                {question});
        for (const QString &flag : flags)
            db::execute(db, QStringLiteral("update typy_dokumentow set %1 = 'yes' where id = ?").arg(flag), {type});
        const int main = insertDocument(db, "M/1", {}, "no");
        db::execute(db, QStringLiteral("update dokumenty set typ_dokumentu_id = ? where id = ?"), {type, main});
        const int annex = insertDocument(db, QVariant());
        // K1 is on both documents before the copy, K2 only on the main one. Copying K1 a second
        // time would give 3 rows where 2 are expected.
        for (const QString &name : {QStringLiteral("K1"), QStringLiteral("K2")}) {
            const int contractor = insert(QStringLiteral("insert into kontrahenci (nazwa, sys_user) values (?, 0)"), {name});
            const int category = insert(QStringLiteral("insert into kategorie_dokumentow (nazwa, parent_id, ordering, "
                                                       "sys_user) values (?, 0, 1, 0)"),
                                        {name});
            // The main document has both; the annex had the first one.
            for (int document : name == QLatin1String("K1") ? QList<int>{main, annex} : QList<int>{main}) {
                insert(QStringLiteral("insert into dokumenty_kontrahenci (dokument_id, kontrahent_id, sys_user) "
                                      "values (?, ?, 0)"),
                       {document, contractor});
                insert(QStringLiteral("insert into dokumenty_kategorie (dokument_id, kategoria_id, sys_user) "
                                      "values (?, ?, 0)"),
                       {document, category});
            }
        }
        const RegistrationNumbers numbers(db, 0);
        const AnnexCopyFlags copy = numbers.copyFlags(main, proceeding);
        QCOMPARE(copy.any(), !flags.isEmpty());
        QCOMPARE(copy.ask, ask);
        // Target first, source second. The lists are copied even when ask is true, so putting the
        // question to the user is the caller's part.
        numbers.copyLists(annex, main, copy);
        QCOMPARE(scalar(db, "select count(*) from dokumenty_kontrahenci where dokument_id = ?", {annex}), contractors);
        QCOMPARE(scalar(db, "select count(*) from dokumenty_kategorie where dokument_id = ?", {annex}), categories);
    }
};

QTEST_GUILESS_MAIN(TestRegistrationNumbers)
#include "tst_registrationnumbers.moc"
