/*
 * Checks how a stage's rules set or clear a document's signal and validity dates. The first test
 * applies lists of six rule values directly to a pair of dates, without a database. The others
 * store planned stages, let the rules be read by stage id and, in the table test, write the dates
 * to a document and read them back. Dates travel through the tables as text, with "" for none, so
 * an untouched time of day and a local midnight are easy to tell apart.
 */
#include "proceedings/core/stagedaterules.h"
#include "tests/support/dbfixture.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace arvena;
using namespace arvena::proceedings;
using arvena::test::TestDatabase;

namespace {
// A date as the test writes it: "" for none, else "yyyy-MM-dd HH:mm" local.
QVariant date(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm")));
}

// The reverse of date(): a null value becomes "", so one string comparison covers both cleared and
// set dates.
QString text(const QVariant &value)
{
    // Conversion through QDateTime makes a plain date read as 00:00 too.
    return value.isNull() ? QString() : value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A planned stage with the given end and start rules (six values each, "" as NULL).
int insertStage(const QSqlDatabase &db, const QStringList &end, const QStringList &start)
{
    // End columns come before start columns, matching end + start in the loop below; swapping one
    // side alone would store the rules under the wrong moment.
    const QStringList columns = StageDateRuleColumns(StageMoment::End) + StageDateRuleColumns(StageMoment::Start);
    QSqlQuery q(db);
    // Twelve columns need twelve placeholders, so ", ?" is repeated once for each column after the
    // fixed stage name.
    q.prepare(QStringLiteral("insert into postepowania_osoby (nazwa_etapu, %1) values ('etap'%2) returning id")
                  .arg(columns.join(QStringLiteral(", ")), QStringLiteral(", ?").repeated(columns.size())));
    // Values other than "", "yes" and "no" are stored as numbers, so a word such as "tak" would
    // arrive as 0; odd spellings are therefore tested on the lists alone.
    for (const QString &value : end + start) {
        if (value.isEmpty())
            q.addBindValue(QVariant());
        else if (value == QLatin1String("yes") || value == QLatin1String("no"))
            q.addBindValue(value);
        else
            q.addBindValue(value.toInt());
    }
    if (!q.exec() || !q.next())
        qWarning() << q.lastError().text();
    // After a failed insert this gives 0, which the caller's check for a positive id catches.
    return q.value(0).toInt();
}

// The order of the six values is: set signal, set validity, clear signal, clear validity, days for
// signal, days for validity.
const QStringList kNothing{"no", "no", "no", "no", "", ""};
} // namespace

class TestStageDateRules : public QObject {
    Q_OBJECT
private slots:
    // One moment's rules on the document's two dates. Days are calendar days
    // at local midnight, also across the changes of summer time in Warsaw
    // (29.03.2026 and 25.10.2026).
    void oneMoment_data()
    {
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("validity");
        QTest::addColumn<QString>("signalAfter");
        QTest::addColumn<QString>("validityAfter");
        // Neither starting time is midnight, so a date left alone keeps 12:30 or 08:15 while a
        // computed one shows 00:00.
        const QString s = QStringLiteral("2026-01-10 12:30");
        const QString v = QStringLiteral("2026-02-10 08:15");
        // 3 March plus 14 days is 17 March; the old validity of 10 February plays no part, as
        // counting starts from today.
        QTest::newRow("validity in 14 days from 3 March") << QStringList{"no", "yes", "no", "no", "", "14"}
                                                         << "2026-03-03" << s << v << s << "2026-03-17 00:00";
        // 29 March has 23 hours, so adding 48 hours to the midnight of the 28th would give 01:00
        // on the 30th instead of the expected 00:00.
        QTest::newRow("across the change to summer time")
            << QStringList{"yes", "yes", "no", "no", "2", "14"} << "2026-03-28" << s << v << "2026-03-30 00:00"
            << "2026-04-11 00:00";
        QTest::newRow("across the change to winter time")
            << QStringList{"yes", "no", "no", "no", "1", ""} << "2026-10-24" << s << v << "2026-10-25 00:00" << v;
        // 0 is a real day count and sets today, even where no date was set before; a missing
        // count, tested further down, sets nothing.
        QTest::newRow("today itself") << QStringList{"yes", "no", "no", "no", "0", ""} << "2026-03-29" << ""
                                      << "" << "2026-03-29 00:00" << "";
        // 30 March minus 3 days is the 27th; counting 72 hours back across the change would end at
        // 23:00 on the 26th.
        QTest::newRow("days back") << QStringList{"no", "yes", "no", "no", "", "-3"} << "2026-03-30" << s << v << s
                                   << "2026-03-27 00:00";
        QTest::newRow("clearing both") << QStringList{"no", "no", "yes", "yes", "5", "5"} << "2026-03-03" << s << v
                                       << "" << "";
        // Clearing beats setting for the signal, whereas the validity has no clear rule and
        // becomes 3 + 5 = 8 March.
        QTest::newRow("set and clear: cleared") << QStringList{"yes", "yes", "yes", "no", "5", "5"} << "2026-03-03"
                                                << s << v << "" << "2026-03-08 00:00";
        QTest::newRow("no rule") << kNothing << "2026-03-03" << s << v << s << v;
        QTest::newRow("only an exact yes counts") << QStringList{"YES", "tak", "Yes", "", "5", "5"} << "2026-03-03"
                                                  << s << v << s << v;
        // The rule is skipped as a whole: the old signal date is neither cleared nor replaced by
        // today.
        QTest::newRow("a set rule without a day count") << QStringList{"yes", "no", "no", "no", "", ""}
                                                        << "2026-03-03" << s << v << s << v;
        QTest::newRow("not six values: no stage") << QStringList{} << "2026-03-03" << s << v << s << v;
    }
    void oneMoment()
    {
        QFETCH(QStringList, rules);
        QFETCH(QString, today);
        QFETCH(QString, signal);
        QFETCH(QString, validity);
        // Filled in the order signal, validity; the call below changes the pair in place.
        DocumentDates dates{date(signal), date(validity)};
        ApplyStageDateRule(rules, QDate::fromString(today, Qt::ISODate), dates);
        QTEST(text(dates.signal), "signalAfter");
        QTEST(text(dates.validity), "validityAfter");
    }

    // The ending stage's end rules, then the starting stage's start rules,
    // read from the path; an id of no row or none skips its moment. The
    // dates come back from the server as the same local midnight.
    void endingAndStarting_data()
    {
        QTest::addColumn<QStringList>("endRules");
        QTest::addColumn<QStringList>("startRules");
        // These flags decide whether the stage's real id is passed; both stages are stored in any
        // case.
        QTest::addColumn<bool>("ending");
        QTest::addColumn<bool>("starting");
        QTest::addColumn<QString>("signalAfter");
        QTest::addColumn<QString>("validityAfter");
        const QStringList clearSignal{"no", "no", "yes", "no", "", ""};
        const QStringList signalIn2{"yes", "no", "no", "no", "2", ""};
        const QStringList validityIn14{"no", "yes", "no", "no", "", "14"};
        const QString s = QStringLiteral("2026-01-10 12:30");
        const QString v = QStringLiteral("2026-02-10 08:15");
        // The end rule clears the signal, then the start rule sets it to 28 + 2 = 30 March. In the
        // opposite order it would end up empty.
        QTest::newRow("the start wins") << clearSignal << signalIn2 << true << true << "2026-03-30 00:00" << v;
        // The moments touch different dates here, so both effects remain visible: no signal, and a
        // validity of 28 March plus 14 days, 11 April.
        QTest::newRow("both moments") << clearSignal << validityIn14 << true << true << "" << "2026-04-11 00:00";
        QTest::newRow("only the end") << clearSignal << signalIn2 << true << false << "" << v;
        QTest::newRow("only the start") << clearSignal << validityIn14 << false << true << s << "2026-04-11 00:00";
        QTest::newRow("no stages") << clearSignal << signalIn2 << false << false << s << v;
    }
    void endingAndStarting()
    {
        QFETCH(QStringList, endRules);
        QFETCH(QStringList, startRules);
        QFETCH(bool, ending);
        QFETCH(bool, starting);
        TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QSqlDatabase db = database.database();
        // The ending stage gets empty start rules and the starting stage empty end rules, so
        // reading the wrong moment of a stage would change nothing and fail the row.
        const int endingId = insertStage(db, endRules, kNothing);
        const int startingId = insertStage(db, kNothing, startRules);
        QVERIFY(endingId > 0 && startingId > 0);
        QSqlQuery doc(db);
        // The same two dates as s and v in the table, so rows expecting no change can compare with
        // them.
        QVERIFY(doc.exec(QStringLiteral("insert into dokumenty (nazwa, data_sygnalizacji, data_waznosci) values "
                                        "('d', '2026-01-10 12:30', '2026-02-10 08:15') returning id")));
        QVERIFY(doc.next());
        const int documentId = doc.value(0).toInt();

        QSqlQuery read(db);
        QVERIFY(read.exec(
            QStringLiteral("select data_sygnalizacji, data_waznosci from dokumenty where id = %1").arg(documentId)));
        QVERIFY(read.next());
        // Taken as the driver returns them and not built with date(), so the rules work on values
        // as they come from a real query.
        DocumentDates dates{read.value(0), read.value(1)};
        // 0 and -1 are two ways of saying that there is no stage, and both must skip their moment.
        // 28 March makes the day counts cross the change to summer time.
        ApplyStageDateRules(ending ? endingId : 0, starting ? startingId : -1, QDate(2026, 3, 28), dates, db);
        QSqlQuery write(db);
        write.prepare(QStringLiteral("update dokumenty set data_sygnalizacji = ?, data_waznosci = ? where id = ?"));
        // A cleared date is bound as a null of type QDateTime, which is stored as NULL. Both
        // columns are written in every row, so untouched dates make the round trip as well.
        write.addBindValue(dates.signal.isNull() ? QVariant(QMetaType(QMetaType::QDateTime)) : dates.signal);
        write.addBindValue(dates.validity.isNull() ? QVariant(QMetaType(QMetaType::QDateTime)) : dates.validity);
        write.addBindValue(documentId);
        QVERIFY2(write.exec(), qPrintable(write.lastError().text()));
        // Read again after the update, so the comparison covers what the server stored and not
        // just the values in memory.
        QVERIFY(read.exec(
            QStringLiteral("select data_sygnalizacji, data_waznosci from dokumenty where id = %1").arg(documentId)));
        QVERIFY(read.next());
        QTEST(text(read.value(0)), "signalAfter");
        QTEST(text(read.value(1)), "validityAfter");
    }

    // A stage that is gone leaves the dates as they are.
    void missingStage()
    {
        TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        // One date is set and the other empty, so both a wrongful clearing and a wrongful setting
        // would show.
        DocumentDates dates{date(QStringLiteral("2026-01-10 12:30")), QVariant()};
        // Unlike 0 and -1 above, these ids look like real ones, but the new database has no such
        // rows.
        ApplyStageDateRules(987654, 987655, QDate(2026, 3, 28), dates, database.database());
        QCOMPARE(text(dates.signal), QStringLiteral("2026-01-10 12:30"));
        QVERIFY(dates.validity.isNull());
    }
};

// No window is needed, so a core application is enough; the moc output follows because the test
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestStageDateRules)
#include "tst_stagedaterules.moc"
