/*
 * Pins document numbering from the format text to the number saved in a row. The first tests work
 * on text alone: building a number and its search mask, reading a counter back out of a number,
 * and judging a format. The later ones create a database each and check that the next number is
 * one above the highest counter among matching rows, and that AssignNumber() insists on a read
 * committed transaction. The two-client test shows why: the second client has to wait for the
 * first and then see what it committed.
 */
#include "platform/db/connection.h"
#include "platform/system/exception.h"
#include "shell/core/services/numbering.h"
#include "tests/framework/otherclients.h"
#include "tests/support/dbfixture.h"

#include <QSqlQuery>
#include <QTest>

using namespace arvena;
using arvena::test::TestDatabase;

namespace {
const QDate kMarch(2024, 3, 15);

// Number and counter are variants so that a test can store null. The state goes into sys_deleted,
// which takes "new" for a row still being added besides "no" and "yes". Returns the new id, or 0
// if no row came back.
int insertDocument(const QSqlDatabase &db, const QVariant &number, const QVariant &index,
                   const QString &state = QStringLiteral("no"))
{
    QSqlQuery q = db::execute(db,
                              QStringLiteral("insert into dokumenty (nr_rejestracyjny, nr_rej_indeks, sys_deleted, "
                                             "sys_user) values (?, ?, ?, 0) returning id"),
                              {number, index, state});
    return q.next() ? q.value(0).toInt() : 0;
}

// Gives one "number:counter" line per row in id order, with a dash for null, so an unnumbered
// document reads "-:-".
QStringList documentNumbers(const QSqlDatabase &db)
{
    QSqlQuery q = db::execute(db, QStringLiteral("select coalesce(nr_rejestracyjny, '-') || ':' || "
                                                 "coalesce(nr_rej_indeks::text, '-') from dokumenty order by id"));
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}
} // namespace

class TestNumbering : public QObject {
    Q_OBJECT
private slots:
    void numberAndMask_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("counter");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("mask");
        // The counter is padded to four digits, 42 to 0042. In the mask it becomes %, while month
        // and year stay, which confines a search to numbers of March 2024.
        QTest::newRow("counter, month, year") << "{N4}/{MM}/{RRRR}" << 42 << kMarch << "0042/03/2024"
                                              << "%/03/2024";
        // The free part is copied into the number but becomes % in the mask, so numbers that
        // differ only there match the same mask.
        QTest::newRow("free part") << "DOK{*-DZ}/{N3}/{YY}" << 7 << kMarch << "DOK-DZ/007/24"
                                   << "DOK%/%/24";
        // The width is a minimum: 12345 is not cut to three digits.
        QTest::newRow("counter wider than its width") << "{N3}" << 12345 << kMarch << "12345"
                                                      << "%";
        // The minus sign does not count towards the width, so -5 gives a sign and three digits.
        QTest::newRow("negative counter") << "K/{N3}" << -5 << kMarch << "K/-005"
                                          << "K/%";
        QTest::newRow("tokens in lower case") << "{n4}/{rrrr}/{yy}" << 1 << kMarch << "0001/2024/24"
                                              << "%/2024/24";
        // Unlike the counter, a date part is replaced wherever it occurs; {MM} gives 01 twice.
        QTest::newRow("day, repeated date parts")
            << "{DD}.{MM}.{YYYY}-{N2}-{MM}" << 3 << QDate(2025, 1, 9) << "09.01.2025-03-01"
            << "09.01.2025-%-01";
        QTest::newRow("only the first of a counter") << "{N2}{N2}" << 4 << kMarch << "04{N2}"
                                                     << "%{N2}";
        // A free part without its closing brace runs to the end of the format. PrepareNumer does
        // not reject such a format.
        QTest::newRow("unclosed free part") << "{N1}/{*abc" << 2 << kMarch << "2/abc"
                                            << "%/%";
    }
    void numberAndMask()
    {
        QFETCH(QString, format);
        QFETCH(int, counter);
        QFETCH(QDate, date);
        QFETCH(QString, number);
        QFETCH(QString, mask);
        QCOMPARE(PrepareNumer(format, counter, date), number);
        QCOMPARE(PrepareMaska(format, date), mask);
    }

    void extractCounter_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("counter");
        // The reverse of PrepareNumer. A result of -1 means the format has no counter, -2 that the
        // number does not fit the format.
        QTest::newRow("fits") << "{N4}/{MM}/{RRRR}"
                              << "0042/03/2024" << 42;
        QTest::newRow("month needs two digits") << "{N4}/{MM}/{RRRR}"
                                                << "42/3/2024" << -2;
        QTest::newRow("counter after a free part") << "DOK{*-DZ}/{N3}/{YY}"
                                                   << "DOK-DZ/007/24" << 7;
        QTest::newRow("no counter in the format") << "DOK/{RRRR}"
                                                  << "DOK/2024" << -1;
        QTest::newRow("counter not a number") << "A/{N3}"
                                              << "A/x12" << -2;
        // PrepareNumer can write this number from -5, but the way back accepts digits only, so
        // negative counters do not survive the round trip.
        QTest::newRow("negative counter") << "A/{N3}"
                                          << "A/-005" << -2;
        // Text outside the tokens acts as a regular expression, so the dot matches the X and 05 is
        // read as 5.
        QTest::newRow("a dot matches any character") << "A.{N2}"
                                                     << "AX05" << 5;
        // Letter case matters here, whereas GetNextNumber() ignores it when it looks for earlier
        // numbers.
        QTest::newRow("case-sensitive") << "dok/{N2}"
                                        << "DOK/05" << -2;
        // The open parenthesis makes the pattern invalid, which gives -2 even though the two texts
        // agree character by character.
        QTest::newRow("format that is no pattern") << "A(/{N2}"
                                                   << "A(/05" << -2;
    }
    void extractCounter()
    {
        QFETCH(QString, format);
        QFETCH(QString, number);
        QFETCH(int, counter);
        QCOMPARE(ExtractIndeksNumeru(format, number), counter);
    }

    void formatCheck_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("valid");
        // An empty format is accepted, but one of blanks alone is refused below. A counter may
        // touch a date part, as in {N4}{RRRR}, but needs a separator before a free part. The empty
        // text gets a name so that its row can be told apart in the report.
        for (const char *valid : {"", "{N4}/{RRRR}", "{n4}/{rrrr}", "{N4}{RRRR}", "{N4}-{*x}", "DOK{*-DZ}/{N3}/{YY}"})
            QTest::newRow(*valid ? valid : "empty") << QString::fromLatin1(valid) << true;
        // The refusals cover a missing or second counter, a free part touching the counter, a
        // second or unclosed free part, a brace inside one, parentheses and square brackets, an
        // unknown token, and blanks. PrepareNumer is more lenient: it would leave a second counter
        // in the number as plain text.
        for (const char *invalid : {"DOK/{RRRR}", "{N2}{N3}", "{N3}/{N3}", "{N4}{*x}", "{*x}{N4}", "{*a}{*b}{N1}",
                                    "A(1)/{N3}", "{*abc", "{N3}/{*a{b}", "{N3}/[x]", "{N3}/{QQ}", "   "})
            QTest::newRow(invalid) << QString::fromLatin1(invalid) << false;
    }
    void formatCheck()
    {
        QFETCH(QString, format);
        QFETCH(bool, valid);
        QCOMPARE(PoprawnyFormatNumeracji(format), valid);
    }

    // Stored: 41 and a row still being added with 45 in March, 60 deleted in
    // March, 50 in April; "AX07" for the wildcard; "dok/12" in lower case.
    void nextNumber_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("exceptNewRow");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("counter");
        // Among the March rows 45 is the highest that counts, since 60 is deleted and 0099 has no
        // counter; hence 46.
        QTest::newRow("new rows count, deleted do not")
            << "{N4}/{MM}/{RRRR}" << kMarch << false << "0046/03/2024" << 46;
        // Without the row that holds 45 the highest is 41, so a document being numbered again is
        // not pushed on by its own number.
        QTest::newRow("the row itself left out") << "{N4}/{MM}/{RRRR}" << kMarch << true << "0042/03/2024" << 42;
        QTest::newRow("another month") << "{N4}/{MM}/{RRRR}" << QDate(2024, 4, 1) << false << "0051/04/2024" << 51;
        // No stored number matches May, so counting starts at 1.
        QTest::newRow("first of an empty month")
            << "{N4}/{MM}/{RRRR}" << QDate(2024, 5, 1) << false << "0001/05/2024" << 1;
        // The underscore in the search matches the X of AX07, giving 7 + 1, yet the new number
        // keeps the underscore.
        QTest::newRow("underscore is a wildcard") << "A_{N2}" << kMarch << false << "A_08" << 8;
        // "dok/12" is found in spite of its case, and the result takes the letters of the format.
        QTest::newRow("letters in any case") << "DOK/{N2}" << kMarch << false << "DOK/13" << 13;
    }
    void nextNumber()
    {
        QFETCH(QString, format);
        QFETCH(QDate, date);
        QFETCH(bool, exceptNewRow);
        QFETCH(QString, number);
        QFETCH(int, counter);
        TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QSqlDatabase db = database.database();
        insertDocument(db, QStringLiteral("0041/03/2024"), 41);
        const int newRow = insertDocument(db, QStringLiteral("0045/03/2024"), 45, QStringLiteral("new"));
        insertDocument(db, QStringLiteral("0060/03/2024"), 60, QStringLiteral("yes"));
        insertDocument(db, QStringLiteral("0050/04/2024"), 50);
        insertDocument(db, QStringLiteral("0099/03/2024"), QVariant()); // no counter: not counted
        insertDocument(db, QStringLiteral("AX07"), 7);
        insertDocument(db, QStringLiteral("dok/12"), 12);
        int idx = 0;
        // The last argument is the id of the row to leave out; 0 leaves out none. The counter
        // comes back through idx, apart from the formatted number.
        QCOMPARE(Numbering(db).GetNextNumber(NumberedTable::documents(), format, QDateTime(date, QTime(10, 0)), idx,
                                             exceptNewRow ? newRow : 0),
                 number);
        QCOMPARE(idx, counter);
    }

    // Two clients save new documents at the same moment: the second waits for
    // the first's number and takes the next one.
    void twoClientsNumberingAtOnce()
    {
        TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QSqlDatabase db = database.database();
        const QString format = QStringLiteral("{N4}/{RRRR}");
        const QDateTime when(kMarch, QTime(9, 0));
        // Both rows are inserted before the transaction begins. Inside it they would be invisible
        // to the other client, which has to update its own row.
        const int mine = insertDocument(db, QVariant(), QVariant());
        const int theirs = insertDocument(db, QVariant(), QVariant());

        db::execute(db, QStringLiteral("begin isolation level read committed"));
        int myIdx = 0;
        // From here until the commit below, the other client cannot obtain a number.
        QCOMPARE(Numbering(db).AssignNumber(NumberedTable::documents(), format, when, mine, myIdx), "0001/2024");
        QString theirNumber;
        QString theirError;
        // The other client is signed in, as every client that writes documents is.
        const QString token = database.issueToken(0);
        std::thread other = test::asOtherClient(database, [&](QSqlDatabase otherDb) {
            // An exception that leaves a thread function ends the whole program, so its text is
            // carried out and compared after the join.
            try {
                db::execute(otherDb, QStringLiteral("select dbo.app_bind(?)"), {token});
                db::execute(otherDb, QStringLiteral("begin isolation level read committed"));
                int idx = 0;
                theirNumber = Numbering(otherDb).AssignNumber(NumberedTable::documents(), format, when, theirs, idx);
                db::execute(otherDb, QStringLiteral("commit"));
            } catch (const std::exception &e) {
                theirError = QString::fromUtf8(e.what());
            }
        });
        // Commits only once the other session is seen waiting. An earlier commit could let it run
        // without ever meeting the first, and the test would prove nothing about waiting.
        const int waiting = test::waitForWaitingSessions(db, 1);
        db::execute(db, QStringLiteral("commit"));
        other.join();
        // The comparisons come after the join because a failing QCOMPARE returns at once:
        // destroying a running std::thread terminates the program, and the lambda uses local
        // variables by reference.
        QCOMPARE(waiting, 1);
        QCOMPARE(theirError, QString());
        QCOMPARE(theirNumber, QStringLiteral("0002/2024"));
        QCOMPARE(documentNumbers(db), (QStringList{"0001/2024:1", "0002/2024:2"}));
    }

    void assignRefusedOutsideReadCommitted_data()
    {
        QTest::addColumn<QString>("begin"); // empty: no transaction
        QTest::newRow("no transaction") << QString();
        QTest::newRow("repeatable read") << "begin isolation level repeatable read";
    }
    // Without a transaction nothing would hold other clients back between choosing a number and
    // storing it. Under repeatable read the snapshot could hide a number committed during the
    // wait, and it would be given out twice.
    void assignRefusedOutsideReadCommitted()
    {
        QFETCH(QString, begin);
        TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QSqlDatabase db = database.database();
        const int id = insertDocument(db, QVariant(), QVariant());
        if (!begin.isEmpty())
            db::execute(db, begin);
        int idx = 0;
        QVERIFY_THROWS_EXCEPTION(Exception,
                                 Numbering(db).AssignNumber(NumberedTable::documents(), QStringLiteral("{N4}"),
                                                            QDateTime(kMarch, {}), id, idx));
        // Ends the transaction whatever state the exception left it in, so that the query below
        // can run.
        if (!begin.isEmpty())
            db::execute(db, QStringLiteral("rollback"));
        QCOMPARE(documentNumbers(db), QStringList{"-:-"});
    }

    void unsafeNamesRefused()
    {
        TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        int idx = 0;
        NumberedTable target = NumberedTable::documents();
        // Column names cannot be bound as parameters and become part of the statement text, so
        // anything beyond a plain name has to raise an Exception. The other fields keep their
        // usual values, which leaves this one as the cause.
        target.indexField = QStringLiteral("nr_rej_indeks) from uzytkownicy --");
        QVERIFY_THROWS_EXCEPTION(
            Exception,
            Numbering(database.database()).GetNextNumber(target, QStringLiteral("{N4}"), QDateTime(kMarch, {}), idx));
    }
};

QTEST_GUILESS_MAIN(TestNumbering)
#include "tst_numbering.moc"
