/*
 * Tests the rules by which tasks are grouped by date, matched to the user who acts on them,
 * shortened for the grid and protected by rights on the server. Grouping and user matching are SQL
 * text built by functions, so the tests run that text on a test database instead of comparing
 * strings. The placeholder and shortening tests are plain function calls. The rights test needs
 * its connections in order: an owner session sets up the user, the flags and a task, then a member
 * session signed in as that user tries one statement.
 */
#include "platform/db/connection.h"
#include "proceedings/core/taskrules.h"
#include "tests/support/dbfixture.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace arvena;
using namespace arvena::proceedings;
using arvena::test::TestDatabase;

namespace {
const QString kStamp = QStringLiteral("yyyy-MM-dd HH:mm");

// Text without a zone becomes a local QDateTime; the test SQL casts it to a timestamp without a
// zone, so wall clock readings are compared. Text that does not fit kStamp would give an invalid
// date.
QDateTime stamp(const QString &text)
{
    return QDateTime::fromString(text, kStamp);
}

// A bound statement's outcome: empty when it ran, else the SQLSTATE.
QString failure(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec() ? QString() : q.lastError().nativeErrorCode();
}
} // namespace

class TestTaskRules : public QObject {
    Q_OBJECT
private slots:
    // The group of a task: its signal date, else its date, against "now";
    // past groups by how long ago, future ones by how soon. Dates are the
    // workstation's wall clock (Warsaw), so a day is a calendar day also
    // across the change to summer time (29.03.2026).
    void dateGroups_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("created");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("group");
        const QString now = QStringLiteral("2026-03-18 10:00");
        // This date lies 75 days before now and would give group 05 by itself, so the rows that
        // expect another group also prove that the signal date wins.
        const QString earlier = QStringLiteral("2026-01-02 08:00");
        QTest::newRow("an hour ago") << "2026-03-18 09:00" << earlier << now << "01:Dzisiejsze";
        // 23 hours 59 minutes is still under a day, while exactly 24 hours in the next row moves
        // on to group 02. The limits at 7, 14 and 30 days, past and future, likewise belong to the
        // group further from now.
        QTest::newRow("yesterday, a minute short of a day") << "2026-03-17 10:01" << earlier << now << "01:Dzisiejsze";
        QTest::newRow("a day ago") << "2026-03-17 10:00" << earlier << now << "02:Z ostatnich 7 dni";
        QTest::newRow("seven days ago") << "2026-03-11 10:00" << earlier << now << "03:Z ostatnich 14 dni";
        QTest::newRow("fourteen days ago") << "2026-03-04 10:00" << earlier << now << "04:Z ostatnich 30 dni";
        QTest::newRow("thirty days ago") << "2026-02-16 10:00" << earlier << now << "05:Starsze niż 30 dni";
        // A difference of zero counts as future, so this is not in the group of an hour ago.
        QTest::newRow("this very minute") << "2026-03-18 10:00" << earlier << now << "06:Jutrzejsze";
        QTest::newRow("in an hour") << "2026-03-18 11:00" << earlier << now << "06:Jutrzejsze";
        QTest::newRow("in a day") << "2026-03-19 10:00" << earlier << now << "07:Najbliższe 7 dni";
        QTest::newRow("in seven days") << "2026-03-25 10:00" << earlier << now << "08:Najbliższe 14 dni";
        QTest::newRow("in fourteen days") << "2026-04-01 10:00" << earlier << now << "09:Najbliższe 30 dni";
        QTest::newRow("in thirty days") << "2026-04-17 10:00" << earlier << now << "10:Późniejsze";
        QTest::newRow("no signal date: the date of the task") << ""
                                                              << "2026-03-16 10:00" << now << "02:Z ostatnich 7 dni";
        QTest::newRow("a future signal date over a past date of the task")
            << "2026-03-20 10:00"
            << "2026-03-16 10:00" << now << "07:Najbliższe 7 dni";
        QTest::newRow("no date at all") << ""
                                        << "" << now << "10:Późniejsze";
        QTest::newRow("across the change to summer time") << "2026-03-28 12:30" << earlier << "2026-03-29 12:00"
                                                          << "01:Dzisiejsze";
        // This row tells calendar time from elapsed time: the clocks skip an hour that night, so
        // 23 hours have passed, which would be group 01, but the wall clock shows a full day and
        // gives 02. The row above gives 01 by either measure.
        QTest::newRow("a day across the change to summer time") << "2026-03-28 12:00" << earlier << "2026-03-29 12:00"
                                                                << "02:Z ostatnich 7 dni";
    }
    void dateGroups()
    {
        QFETCH(QString, signal);
        QFETCH(QString, created);
        QFETCH(QString, now);
        QFETCH(QString, group);
        TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QString sql =
            ReplaceDateGroupPlaceholders(TaskDateGroupSql(QStringLiteral("N.now")), TaskDateGroupNames());
        // K and N are one-row tables in place of the task table and the clock, with the column
        // names the built SQL expects. The casts give the bound values a type, which a null would
        // otherwise lack.
        QSqlQuery q = db::execute(database.database(),
                                  QStringLiteral("select %1 from (select ?::timestamp as data_sygnalizacji, "
                                                 "?::timestamp as data_dodania) K cross join (select ?::timestamp as "
                                                 "now) N")
                                      .arg(sql),
                                  {signal.isEmpty() ? QVariant() : QVariant(stamp(signal)),
                                   created.isEmpty() ? QVariant() : QVariant(stamp(created)), stamp(now)},
                                  db::Access::Read);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), group);
        // The caption drops the two-digit number and the colon in front: 01:Dzisiejsze becomes
        // Dzisiejsze.
        QCOMPARE(TaskDateGroupCaption(group), group.mid(3));
    }

    // "Tasks for me" asks the server once per user, not once per task, and
    // still lists exactly the tasks dbo.GetSubstituteP gives the user:
    // through chains of substitutes, not past an inactive one, private tasks
    // kept, tasks of no user or of an unknown one given to nobody.
    void actingUserAsTheServerFunction()
    {
        TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QSqlDatabase db = database.database();
        QHash<QString, int> users;
        for (const char *login : {"ala", "bartek", "czesiek", "daria", "edek"}) {
            QSqlQuery q = db::execute(db,
                                      QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, sys_user) "
                                                     "values (?, ?, 0) returning id"),
                                      {QString::fromLatin1(login), QString::fromLatin1(login)});
            QVERIFY(q.next());
            users.insert(QString::fromLatin1(login), q.value(0).toInt());
        }
        const auto substitute = [&](const char *who, const char *by) {
            db::execute(db, QStringLiteral("update uzytkownicy set zastepca_id = ? where id = ?"),
                        {users.value(QString::fromLatin1(by)), users.value(QString::fromLatin1(who))});
        };
        // Two links make a chain, ala to bartek to czesiek, while edek points to daria, who is
        // made inactive below so that his chain stops before her.
        substitute("ala", "bartek");
        substitute("bartek", "czesiek");
        substitute("edek", "daria");
        db::execute(db, QStringLiteral("update uzytkownicy set aktywny = 'no' where id = ?"), {users.value("daria")});
        QVariantList assignees;
        for (int id : std::as_const(users))
            assignees << id;
        // Null, 0 and an unknown id join the five users, and each assignee gets three tasks:
        // private, not private and unset, 24 in all. The 7 expected for czesiek are his own 3 plus
        // 2 each from bartek and ala, whose private ones stay with them.
        assignees << QVariant() << 0 << 999999;
        for (const QVariant &assignee : std::as_const(assignees))
            for (const QVariant &secret : {QVariant(QStringLiteral("yes")), QVariant(QStringLiteral("no")), QVariant()})
                db::execute(db,
                            QStringLiteral("insert into zadania (opis, uzytkownik_id, prywatne, sys_user) values "
                                           "('z', ?, ?, 0)"),
                            {assignee, secret});
        // Ordering by id inside string_agg makes equal sets equal strings; with no matching task
        // the aggregate is null and the result an empty string.
        const auto ids = [&](const QString &condition) {
            QSqlQuery q = db::execute(db,
                                      QStringLiteral("select string_agg(K.id::text, ',' order by K.id) from "
                                                     "zadania K where ")
                                          + condition,
                                      {}, db::Access::Read);
            return q.next() ? q.value(0).toString() : QString();
        };
        for (auto it = users.cbegin(); it != users.cend(); ++it) {
            const QString u = QString::number(it.value());
            QCOMPARE(ids(TaskUserFilter(200, it.value())),
                     ids(QStringLiteral("dbo.GetSubstituteP(K.uzytkownik_id, K.prywatne) = ") + u));
        }
        // Czesiek acts for himself, bartek and ala; ala's private task stays hers.
        QCOMPARE(ids(TaskUserFilter(200, users.value("czesiek"))).split(QLatin1Char(',')).size(), 7);
    }

    // A name replaces the first occurrence of its placeholder only; "#1#" is
    // no part of "#10#".
    void placeholders()
    {
        QCOMPARE(ReplaceDateGroupPlaceholders(
                     QStringLiteral("'01:#1#' '10:#10#' '01:#1#'"),
                     {QStringLiteral("Dziś"), {}, {}, {}, {}, {}, {}, {}, {}, QStringLiteral("Kiedyś")}),
                 QStringLiteral("'01:Dziś' '10:Kiedyś' '01:#1#'"));
        // Names end up inside SQL string literals, so a quote in a name has to be doubled or it
        // would end the literal. A list shorter than ten names is accepted.
        QCOMPARE(ReplaceDateGroupPlaceholders(QStringLiteral("'01:#1#'"), {QStringLiteral("Today's")}),
                 QStringLiteral("'01:Today''s'"));
    }

    // The grid's description: the blank appended first counts, line breaks
    // are blanks, a pair of blanks is one (once).
    void shortening_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("shown");
        const QString a299(299, QLatin1Char('a'));
        const QString a300(300, QLatin1Char('a'));
        // 299 plus the appended blank is 300, which is within the limit, so the text stays and so
        // does that blank.
        QTest::newRow("299 characters: unchanged") << a299 << 300 << a299 + " ";
        QTest::newRow("300 characters: whole, then dots") << a300 << 300 << a300 + "...";
        // The search starts at index 300, which is the c of bcd; the next blank is at 302, so the
        // word is kept whole and efg goes.
        QTest::newRow("cut before the first blank after 300")
            << QString(298, QLatin1Char('a')) + " bcd efg" << 300 << QString(298, QLatin1Char('a')) + " bcd...";
        QTest::newRow("line breaks and double blanks") << "Zadzwoń\r\ndo  klienta" << 300 << "Zadzwoń do klienta ";
        QTest::newRow("four blanks become two") << "a    b" << 300 << "a  b ";
        // The appended blank at index 8 is the first one found, so no letter is lost but the dots
        // still follow.
        QTest::newRow("no blank after the limit") << "abcdefgh" << 3 << "abcdefgh...";
    }
    void shortening()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, shown);
        QCOMPARE(ShortenText(text, limit), shown);
    }

    // The server keeps the tasks right as the windows do: adding, editing and
    // deleting each need their flag; emptying a snoozed reminder needs only a
    // signed-in client (a substitute's change does it for others' tasks).
    void tasksRightOnTheServer_data()
    {
        QTest::addColumn<QString>("flags"); // dodawanie, edycja, usuwanie; empty: no right
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("allowed");
        const QString insert = QStringLiteral("insert into zadania (opis, uzytkownik_id) values ('Nowe', 1)");
        const QString edit = QStringLiteral("update zadania set opis = 'Inne' where id = ?");
        const QString done = QStringLiteral("update zadania set wykonane = 'yes' where id = ?");
        // Deletion is an update that sets sys_deleted, and the server judges it by the delete
        // flag: the case with edit allowed but delete not is refused.
        const QString remove = QStringLiteral("update zadania set sys_deleted = 'yes' where id = ?");
        // Clearing this column is allowed without the tasks right, while writing a time to the
        // same column in the next statement is refused, so the new value matters and not just the
        // column.
        const QString unsnooze = QStringLiteral("update zadania set nastepne_przypomnienie = null where id = ?");
        const QString snooze =
            QStringLiteral("update zadania set nastepne_przypomnienie = localtimestamp where id = ?");
        QTest::newRow("add with the add flag") << "yes,no,no" << insert << true;
        QTest::newRow("add without it") << "no,yes,yes" << insert << false;
        QTest::newRow("edit with the edit flag") << "no,yes,no" << edit << true;
        QTest::newRow("edit without it") << "yes,no,yes" << edit << false;
        QTest::newRow("mark done without the edit flag") << "yes,no,yes" << done << false;
        QTest::newRow("delete with the delete flag") << "no,no,yes" << remove << true;
        QTest::newRow("delete without it") << "yes,yes,no" << remove << false;
        QTest::newRow("reminder again without the right") << "" << unsnooze << true;
        QTest::newRow("snooze without the right") << "" << snooze << false;
    }
    void tasksRightOnTheServer()
    {
        QFETCH(QString, flags);
        QFETCH(QString, statement);
        QFETCH(bool, allowed);
        TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QSqlDatabase owner = database.database(); // a maintenance session sets the rows up
        QSqlQuery q = db::execute(owner, QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, administrator, "
                                                        "sys_user) values ('ewa', 'Ewa', 'no', 0) returning id"));
        QVERIFY(q.next());
        const int ewa = q.value(0).toInt();
        // Empty flags leave out the rights row altogether, which differs from a row holding no
        // three times.
        if (!flags.isEmpty()) {
            const QStringList f = flags.split(QLatin1Char(','));
            db::execute(owner,
                        QStringLiteral("insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, dodawanie, "
                                       "edycja, usuwanie, sys_user) select ?, id, ?, ?, ?, 0 from uprawnienia where "
                                       "nazwa_systemowa = 'moduly_zadania'"),
                        {ewa, f[0], f[1], f[2]});
        }
        // The task is Ewa's own and has a reminder set, so a refusal does not come from touching
        // another user's task, and clearing the reminder is a real change.
        q = db::execute(owner,
                        QStringLiteral("insert into zadania (opis, uzytkownik_id, sys_user, "
                                       "nastepne_przypomnienie) values ('Stare', ?, ?, localtimestamp) "
                                       "returning id"),
                        {ewa, ewa});
        QVERIFY(q.next());
        const int task = q.value(0).toInt();

        test::MemberConnection member(database);
        // The sign-in has to succeed first; without this check a refusal could come from an
        // unbound session instead of the flags.
        QVERIFY(!database.bindSession(member.db(), ewa).isEmpty());
        const QVariantList values = statement.contains(QLatin1Char('?')) ? QVariantList{task} : QVariantList{};
        // AR001 is the code expected for a missing right; a statement that fails for another
        // reason carries another code and fails the test.
        QCOMPARE(failure(member.db(), statement, values), allowed ? QString() : QStringLiteral("AR001"));
    }
};

QTEST_GUILESS_MAIN(TestTaskRules)
#include "tst_taskrules.moc"
