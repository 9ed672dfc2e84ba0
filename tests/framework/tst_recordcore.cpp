/*
 * Checks the record layer below the windows against a real PostgreSQL database: reading a table's
 * columns, turning typed values into stored ones, and inserting, locking, posting, releasing and
 * deleting a row. A lock has two halves that the tests examine separately: the user id in
 * sys_edit_user, which outlives a lost connection, and an advisory lock of the database session,
 * which does not. The row's state sits in sys_deleted as 'new', 'no' or 'yes', and load and
 * acquire are told which state to expect. A database test builds its own FrameworkFixture, and
 * those on rw_probe call createProbeTables before they touch it; a second client comes from
 * otherWorkstation.
 */
#include "tests/support/frameworkfixture.h"

#include "framework/core/editlock.h"
#include "framework/core/fielddesc.h"
#include "framework/core/recordbuffer.h"
#include "framework/core/transaction.h"
#include "framework/core/valuecheck.h"
#include "platform/system/exception.h"

#include <QTest>

#include <ctime>

using namespace arvena;
using namespace arvena::fw;
using arvena::test::FrameworkFixture;

namespace {
// Local time is Warsaw's for the whole run, so that a time-zone shift on the
// way to the server and back would show.
const bool kWarsawTime = [] {
    // Runs while statics are initialised, before main, so no date-time has been converted yet.
    // tzset makes the C library read TZ again; setting the variable alone could leave an earlier
    // zone in force.
    qputenv("TZ", "Europe/Warsaw");
    tzset();
    return true;
}();

// Inserts a row with no creator (sys_user 0) and returns its id. lockedBy goes into the lock
// column only, with no advisory lock behind it: 0 gives a free row, a user id gives the leftover
// of a lock whose client is gone. sys_deleted is not written, so the column default applies, which
// the tests below rely on being 'no'.
int newProbeRow(const FrameworkFixture &f, int lockedBy = 0, const QString &name = QStringLiteral("a"))
{
    return f.insert(QStringLiteral("insert into rw_probe (nazwa, sys_user, sys_edit_user) values (?, 0, ?) "
                                   "returning id"),
                    {name, lockedBy});
}
} // namespace

// Qt Test runs the private slots; one whose name ends in _data supplies rows, and its namesake
// runs once for each of them.
class TestRecordCore : public QObject {
    Q_OBJECT
private slots:
    // Length is the declared limit of a text column and 0 where there is none, as for the numbers,
    // the timestamp and the unbounded text.
    void schemaReadsRealColumnTypes_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("length");
        QTest::newRow("varchar length") << "nazwa" << int(ColumnType::Text) << 50;
        QTest::newRow("domain as its base type") << "aktywny" << int(ColumnType::Text) << 3;
        QTest::newRow("int2 apart from int4") << "ilosc" << int(ColumnType::SmallInt) << 0;
        QTest::newRow("int4") << "liczba" << int(ColumnType::Integer) << 0;
        QTest::newRow("numeric") << "kwota" << int(ColumnType::Decimal) << 0;
        QTest::newRow("timestamp") << "termin" << int(ColumnType::DateTime) << 0;
        // The column was created with quotes as "R1_nazwa", so PostgreSQL keeps its capitals. The
        // lookup has to ignore case on both sides to find it from r1_NAZWA.
        QTest::newRow("mixed case, any case asked") << "r1_NAZWA" << int(ColumnType::Text) << 30;
        QTest::newRow("unbounded text") << "uwagi" << int(ColumnType::Text) << 0;
    }
    void schemaReadsRealColumnTypes()
    {
        QFETCH(QString, column);
        QFETCH(int, type);
        QFETCH(int, length);
        FrameworkFixture f;
        f.createProbeTables();
        auto schema = f.ctx.schemas.get(f.db(), QStringLiteral("rw_probe"));
        // A lookup returns null for an unknown column instead of throwing, so the pointer is
        // checked before its fields are read.
        const ColumnInfo *c = schema->column(column);
        QVERIFY(c);
        QCOMPARE(int(c->type), type);
        QCOMPARE(c->length, length);
        QVERIFY(!schema->column(QStringLiteral("nie_ma")));
        // Compares the two results themselves, not their columns: a second spelling of the name
        // has to reach the same cache entry.
        QCOMPARE(f.ctx.schemas.get(f.db(), QStringLiteral("RW_PROBE")), schema); // read once
    }

    // An unknown table is an exception, unlike a row that is not found, for which load returns
    // false. A table name cannot be sent as a bound parameter, so a text that is more than a name
    // has to be refused before it becomes part of a statement.
    void unknownOrUnsafeTableIsRefused()
    {
        FrameworkFixture f;
        QVERIFY_THROWS_EXCEPTION(Exception, TableSchema::read(f.db(), QStringLiteral("nie_ma_takiej")));
        RecordBuffer buffer;
        QVERIFY_THROWS_EXCEPTION(
            Exception, buffer.load(f.db(), QStringLiteral("uzytkownicy; drop table x"), 1, QStringLiteral("no")));
    }

    // Two outcomes look alike but differ: fits false means the value cannot be stored at all,
    // while fits true with a null QVariant means that NULL is stored.
    void storedValues_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("typed");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<QVariant>("stored");
        const auto text = [](const char *s) { return QVariant(QString::fromUtf8(s)); };
        QTest::newRow("letters in an integer") << int(ColumnType::Integer) << text("12a") << false << QVariant();
        // Even a BigInt column takes no more than 32 bits here: 2147483648 is one above 2^31 - 1
        // and is refused.
        QTest::newRow("integer beyond 32 bits") << int(ColumnType::BigInt) << text("2147483648") << false << QVariant();
        // The largest 16-bit value, 2^15 - 1, is still accepted; the next row is one above it.
        QTest::newRow("small integer limit") << int(ColumnType::SmallInt) << text("32767") << true << QVariant(32767);
        QTest::newRow("small integer beyond 16 bits")
            << int(ColumnType::SmallInt) << text("32768") << false << QVariant();
        // The comma becomes a point, and the result is text, not a double.
        QTest::newRow("decimal comma") << int(ColumnType::Decimal) << text("-12,5") << true << text("-12.5");
        // Text keeps every digit. A double guarantees just 15 significant ones, so a trip through
        // it could change the last digits of such an amount.
        QTest::newRow("17 digits unchanged")
            << int(ColumnType::Decimal) << text("12345678901234.56") << true << text("12345678901234.56");
        QTest::newRow("not a number") << int(ColumnType::Decimal) << text("1.2.3") << false << QVariant();
        QTest::newRow("emptied text is NULL") << int(ColumnType::Text) << text("") << true << QVariant();
        // Quotes are stored as numeric character references, &#34; for the double and &#39; for
        // the single one; the other characters stay as typed.
        QTest::newRow("quotes in stored form") << int(ColumnType::Text) << text("Firma \"Ala\" i 'Ola'") << true
                                               << text("Firma &#34;Ala&#34; i &#39;Ola&#39;");
        // 2024 is a leap year, so the 29th of February exists. The next row asks for the same day
        // in 2023, which has to be refused, not moved to the 1st of March.
        QTest::newRow("date text") << int(ColumnType::Date) << text("2024-02-29") << true
                                   << QVariant(QDate(2024, 2, 29));
        QTest::newRow("impossible date") << int(ColumnType::Date) << text("2023-02-29") << false << QVariant();
        // A bare day gets midnight as its time, whether it arrives as a QDate or, in the next row,
        // as text.
        QTest::newRow("a day in a timestamp") << int(ColumnType::DateTime) << QVariant(QDate(2026, 12, 15)) << true
                                              << QVariant(QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
        QTest::newRow("a day's text in a timestamp") << int(ColumnType::DateTime) << text("2026-12-15") << true
                                                     << QVariant(QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
        QTest::newRow("NULL stays NULL") << int(ColumnType::Integer) << QVariant() << true << QVariant();
    }
    void storedValues()
    {
        QFETCH(int, type);
        QFETCH(QVariant, typed);
        QFETCH(bool, fits);
        QFETCH(QVariant, stored);
        ColumnInfo column{QStringLiteral("c"), ColumnType(type)};
        const auto result = storedValue(column, typed);
        // The optional is examined before it is dereferenced, since a refused value has no content
        // to compare.
        QCOMPARE(result.has_value(), fits);
        if (fits) {
            // Compared first so that a NULL cannot pass for a zero or an empty text, or the other
            // way round.
            QCOMPARE(result->isNull(), stored.isNull());
            QCOMPARE(*result, stored);
        }
    }

    // Insert-at-open gives the whole row back; a post needs the row's lock.
    void bufferInsertsAndPostsUnderTheLock()
    {
        FrameworkFixture f;
        f.createProbeTables();
        RecordBuffer buffer;
        // The row is born in state 'new' and already locked by its creator: with sys_edit_user set
        // in the insert itself, the post below finds the lock in place.
        buffer.setValue(QStringLiteral("sys_deleted"), QStringLiteral("new"));
        buffer.setValue(QStringLiteral("sys_user"), f.userId);
        buffer.setValue(QStringLiteral("sys_edit_user"), f.userId);
        buffer.insert(f.db(), QStringLiteral("rw_probe"));
        const int id = buffer.id();
        QVERIFY(id > 0);
        // The test never set this column, so its value can come only from the database default
        // returned by the insert; no separate load is made.
        QCOMPARE(buffer.value(QStringLiteral("aktywny")).toString(), QString("no")); // defaults come back
        QVERIFY(buffer.hasColumn(QStringLiteral("r1_nazwa")));

        buffer.setValue(QStringLiteral("r1_nazwa"), QStringLiteral("Łódź"));
        buffer.setValue(QStringLiteral("kwota"), QStringLiteral("12345678901234.56"));
        // Half an hour before Warsaw's clocks jump from 02:00 to 03:00. In UTC this is 00:30, so a
        // conversion on either leg would show as another hour; the milliseconds show that they are
        // kept too.
        buffer.setValue(QStringLiteral("termin"), QDateTime(QDate(2024, 3, 31), QTime(1, 30, 0, 123)));
        // With the last argument true the post also confirms the new row: sys_deleted goes from
        // 'new' to 'no', and sys_edit takes the user's id, as the query below reads back.
        QVERIFY(buffer.post(f.db(), QStringLiteral("rw_probe"), f.userId, true));
        // A successful post clears the list of changes, so the same values are not pending for the
        // next one.
        QVERIFY(buffer.changedColumns().isEmpty());

        QCOMPARE(f.value("select \"R1_nazwa\" || '|' || kwota::text || '|' || sys_deleted || '|' || sys_edit "
                         "|| '|' || to_char(termin, 'YYYY-MM-DD HH24:MI:SS.MS') from rw_probe where id = ?",
                         {id})
                     .toString(),
                 QString("Łódź|12345678901234.56|no|%1|2024-03-31 01:30:00.123").arg(f.userId));
        // A second buffer starts empty, so what it holds was read from the server and not left
        // over from the post.
        RecordBuffer again;
        QVERIFY(again.load(f.db(), QStringLiteral("rw_probe"), id, QStringLiteral("no")));
        QCOMPARE(again.value(QStringLiteral("kwota")).toString(), QString("12345678901234.56"));
        QCOMPARE(again.value(QStringLiteral("termin")).toDateTime(),
                 QDateTime(QDate(2024, 3, 31), QTime(1, 30, 0, 123)));

        // Another user's lock: nothing is written.
        f.exec("update rw_probe set sys_edit_user = ? where id = ?", {f.adminId, id});
        again.setValue(QStringLiteral("nazwa"), QStringLiteral("zmiana"));
        // post reports the missing lock by returning false, not by an exception, and the caller
        // has to check it.
        QVERIFY(!again.post(f.db(), QStringLiteral("rw_probe"), f.userId, false));
        // nazwa was never filled in, so it is still NULL and reads as an empty text; 'zmiana' did
        // not get through.
        QCOMPARE(f.value("select nazwa from rw_probe where id = ?", {id}).toString(), QString());
        // The row exists in state 'no', so a load that asks for 'yes' finds nothing and returns
        // false.
        QVERIFY(!again.load(f.db(), QStringLiteral("rw_probe"), id, QStringLiteral("yes")));
    }

    // A file row's record never carries its content, read or written.
    void fileRowWithoutItsContent()
    {
        FrameworkFixture f;
        const int document = f.insert(QStringLiteral("insert into dokumenty (nazwa) values ('Umowa') returning id"));
        // plik gets two bytes, 01 and 02, written in PostgreSQL's hex form, to be compared at the
        // end.
        const int id = f.insert(QStringLiteral("insert into pliki (dokument_id, nazwa, plik, sys_deleted, "
                                               "sys_edit_user) values (?, 'Skan', '\\x0102', 'no', ?) returning id"),
                                {document, f.userId});
        RecordBuffer buffer;
        QVERIFY(buffer.load(f.db(), QStringLiteral("pliki"), id, QStringLiteral("no")));
        QVERIFY(!buffer.hasColumn(QStringLiteral("plik")));
        QCOMPARE(buffer.value(QStringLiteral("nazwa")).toString(), QString("Skan"));
        buffer.setValue(QStringLiteral("nazwa"), QStringLiteral("Skan umowy"));
        QVERIFY(buffer.post(f.db(), QStringLiteral("pliki"), f.userId, false));
        // Asked again after the post and, below, after an insert, because those write the row as
        // well and must not bring the content in either.
        QVERIFY(!buffer.hasColumn(QStringLiteral("plik")));
        RecordBuffer added;
        added.setValue(QStringLiteral("dokument_id"), document);
        added.insert(f.db(), QStringLiteral("pliki"));
        QVERIFY(added.id() > 0);
        QVERIFY(!added.hasColumn(QStringLiteral("plik")));
        // Read past the buffer: posting the new name left the two bytes as they were.
        QCOMPARE(f.value("select encode(plik, 'hex') from pliki where id = ?", {id}).toString(), QString("0102"));
    }

    // The transaction ends with its scope. In the first block the destructor undoes the insert, so
    // the count is 0; in the second, commit comes first and the destructor has nothing left to
    // undo, so one row remains.
    void transactionRollsBackUnlessCommitted()
    {
        FrameworkFixture f;
        f.createProbeTables();
        {
            Transaction tx(f.db());
            newProbeRow(f);
        }
        QCOMPARE(f.count("select count(*) from rw_probe"), 0);
        {
            Transaction tx(f.db());
            newProbeRow(f);
            tx.commit();
        }
        QCOMPARE(f.count("select count(*) from rw_probe"), 1);
    }

    // Another client takes the lock as `holder`, or this user in a second client.
    void lockHeldLiveElsewhere_data()
    {
        QTest::addColumn<bool>("sameUser");
        QTest::newRow("another user") << false;
        QTest::newRow("the same user's other client") << true;
    }
    void lockHeldLiveElsewhere()
    {
        QFETCH(bool, sameUser);
        FrameworkFixture f;
        f.createProbeTables();
        const int id = newProbeRow(f);
        const int otherUser = sameUser ? f.userId : f.adminId;
        auto other = f.otherWorkstation();
        // Held by pointer so that the test can end the lock and its connection at a chosen moment,
        // before its own scope ends.
        auto theirs = std::make_unique<EditLock>();
        int holder = -1;
        QCOMPARE(theirs->acquire(other->database(), "rw_probe", id, "no", otherUser, &holder),
                 EditLock::Outcome::Taken);

        EditLock mine;
        // The refusal also comes when both clients sign in as the same user: what counts is the
        // session holding the advisory lock, not the id in sys_edit_user.
        QCOMPARE(mine.acquire(f.db(), "rw_probe", id, "no", f.userId, &holder), EditLock::Outcome::HeldByOther);
        QCOMPARE(holder, otherUser);
        QVERIFY(!mine.held());
        // A refused acquire leaves the lock column as it found it.
        QCOMPARE(f.count("select sys_edit_user from rw_probe where id = ?", {id}), otherUser);

        // The other client is killed: its lock is stale and taken silently.
        theirs.reset();
        // The connection goes after the lock that was taken on it.
        other.reset();
        // Repeated until it succeeds, because the server ends the other session a moment after its
        // client disconnects, and its advisory lock stays until then.
        QTRY_COMPARE(mine.acquire(f.db(), "rw_probe", id, "no", f.userId, &holder), EditLock::Outcome::Taken);
        QCOMPARE(f.count("select sys_edit_user from rw_probe where id = ?", {id}), f.userId);
        // Releasing writes 0 back into sys_edit_user, which is how a free row looks.
        QVERIFY(mine.release(true, false, false));
        QCOMPARE(f.count("select sys_edit_user from rw_probe where id = ?", {id}), 0);
    }

    // A lost connection drops the liveness keys: the reopened connection takes
    // them again before anything else, or finds the row taken in between.
    void locksTakenAgainAfterAReconnect_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("takenInBetween");
        QTest::newRow("open row, nobody came") << "no" << false;
        QTest::newRow("open row, taken in between") << "no" << true;
        QTest::newRow("new row, nobody came") << "new" << false;
    }
    void locksTakenAgainAfterAReconnect()
    {
        QFETCH(QString, state);
        QFETCH(bool, takenInBetween);
        FrameworkFixture f;
        f.createProbeTables();
        // A new row starts out with its creator in the lock column, because adoptNew takes over a
        // lock already written by the insert. An ordinary row starts free and is claimed by
        // acquire.
        const int id = newProbeRow(f, state == QLatin1String("new") ? f.userId : 0);
        f.exec("update rw_probe set sys_deleted = ? where id = ?", {state, id});
        EditLock mine;
        int holder = -1;
        if (state == QLatin1String("new"))
            mine.adoptNew(f.db(), "rw_probe", id, f.userId);
        else
            QCOMPARE(mine.acquire(f.db(), "rw_probe", id, state, f.userId, &holder), EditLock::Outcome::Taken);
        // Ending the server session drops its advisory locks at once, while the user id in
        // sys_edit_user stays behind.
        QVERIFY(test::terminateBackend(f.db()));

        auto other = f.otherWorkstation();
        EditLock theirs;
        if (takenInBetween)
            QCOMPARE(theirs.acquire(other->database(), "rw_probe", id, state, f.adminId, &holder),
                     EditLock::Outcome::Taken);
        // Any statement would do: the reconnect and the retaking of locks happen as part of it,
        // without a call on the lock itself.
        db::execute(f.db(), QStringLiteral("select 1")); // the first statement after the loss
        QCOMPARE(mine.held(), !takenInBetween);
        // lostTo gives the id of the user who came in between, or 0 while the lock is still held.
        QCOMPARE(mine.lostTo(), takenInBetween ? f.adminId : 0);
        if (takenInBetween) {
            QCOMPARE(f.count("select sys_edit_user from rw_probe where id = ?", {id}), f.adminId);
            return;
        }
        // Held again: another client is refused, the clean-up of the user's
        // abandoned new rows leaves the live window's row.
        if (state == QLatin1String("new")) {
            // The function returns how many rows it deleted. The row is 'new' and belongs to this
            // user, so 0 means that the retaken advisory lock protected it.
            QCOMPARE(f.count("select dbo.delete_abandoned_new_rows(?)", {f.userId}), 0);
            QCOMPARE(f.count("select count(*) from rw_probe where id = ?", {id}), 1);
        } else {
            QCOMPARE(theirs.acquire(other->database(), "rw_probe", id, state, f.adminId, &holder),
                     EditLock::Outcome::HeldByOther);
            QCOMPARE(holder, f.userId);
        }
    }

    // The administrator takes a live lock over; the loser can neither save
    // over it nor free it.
    void takeOverRefusesTheLosersSave()
    {
        FrameworkFixture f;
        f.createProbeTables();
        const int id = newProbeRow(f);
        auto other = f.otherWorkstation();
        EditLock theirs;
        int holder = 0;
        QCOMPARE(theirs.acquire(other->database(), "rw_probe", id, "no", f.userId, &holder), EditLock::Outcome::Taken);

        EditLock admins;
        // acquire has to come first even though it is refused: takeOver gets just a user id, so
        // the table and row are the ones this attempt named.
        QCOMPARE(admins.acquire(f.db(), "rw_probe", id, "no", f.adminId, &holder), EditLock::Outcome::HeldByOther);
        QVERIFY(admins.takeOver(f.adminId));
        QCOMPARE(f.count("select sys_edit_user from rw_probe where id = ?", {id}), f.adminId);

        RecordBuffer losers;
        // Loading needs no lock, so the loser can still read the row; the post is what compares
        // sys_edit_user with his id and refuses.
        QVERIFY(losers.load(other->database(), "rw_probe", id, "no"));
        losers.setValue("nazwa", "nadpisane");
        QVERIFY(!losers.post(other->database(), "rw_probe", f.userId, false));
        // The loser's release succeeds but must not clear the column, which now names the
        // administrator. The query below expects the old name and his id, 'a:' followed by
        // adminId.
        QVERIFY(theirs.release(true, true, false));
        QCOMPARE(f.value("select nazwa || ':' || sys_edit_user from rw_probe where id = ?", {id}).toString(),
                 QString("a:%1").arg(f.adminId));
    }

    // sys_edit_user already names this user, but no session holds the advisory lock, so acquire
    // takes the row without asking. The second acquire expects state 'new' while the row is in
    // 'no', and so reports Missing.
    void ownLeftoverTakenAndMissingRowReported()
    {
        FrameworkFixture f;
        f.createProbeTables();
        const int id = newProbeRow(f, f.userId);
        EditLock lock;
        int holder = -1;
        QCOMPARE(lock.acquire(f.db(), "rw_probe", id, "no", f.userId, &holder), EditLock::Outcome::Taken);
        QVERIFY(lock.release(false, false, false));
        QCOMPARE(lock.acquire(f.db(), "rw_probe", id, "new", f.userId, &holder), EditLock::Outcome::Missing);
        // Neither the release nor the failed acquire may leave an advisory lock behind. The filter
        // on pg_backend_pid counts those of this connection alone.
        QCOMPARE(f.count("select count(*) from pg_locks where locktype = 'advisory' and pid = pg_backend_pid()"), 0);
    }

    // A row held by a window of this same client is as live as one held
    // elsewhere: the delete is refused and the row stays.
    void deleteRefusedWhileThisClientHoldsTheRow()
    {
        FrameworkFixture f;
        f.createProbeTables();
        const int id = newProbeRow(f, f.userId);
        EditLock lock;
        int holder = -1;
        QCOMPARE(lock.acquire(f.db(), "rw_probe", id, "no", f.userId, &holder), EditLock::Outcome::Taken);
        // softDelete is static and goes by the row's lock, not by the caller's objects, so it is
        // refused even on the connection that holds the lock. It puts the holder's id in the last
        // argument.
        QVERIFY(!EditLock::softDelete(f.db(), "rw_probe", id, &holder));
        QCOMPARE(holder, f.userId);
        QCOMPARE(f.value("select sys_deleted from rw_probe where id = ?", {id}).toString(), QString("no"));
        QVERIFY(lock.release(true, true, false));
        QVERIFY(EditLock::softDelete(f.db(), "rw_probe", id, &holder));
    }

    // At sign-in the user's unconfirmed new rows go unless a live window holds
    // them; other users' rows, confirmed rows and rows others refer to stay.
    void abandonedNewRowsDeletedAtSignIn()
    {
        FrameworkFixture f;
        f.createProbeTables();
        // The foreign key is what makes a row referred to; deleting such a row would violate it.
        f.execAsOwner("create table dbo.rw_probe_ref (id integer primary key, probe_id integer "
                      "references dbo.rw_probe (id))");
        const auto newRow = [&](int user) {
            return f.insert("insert into rw_probe (nazwa, sys_deleted, sys_user, sys_edit_user) "
                            "values ('n', 'new', ?, ?) returning id",
                            {user, user});
        };
        const int crashed = newRow(f.userId);
        {
            // Declared before the lock, so it is destroyed after it. When the block ends the
            // session is gone, while the row still names the user in sys_edit_user.
            auto gone = f.otherWorkstation();
            EditLock lock;
            lock.adoptNew(gone->database(), "rw_probe", crashed, f.userId);
        }
        const int live = newRow(f.userId);
        auto other = f.otherWorkstation();
        EditLock holder;
        holder.adoptNew(other->database(), "rw_probe", live, f.userId);
        const int othersRow = newRow(f.adminId);
        // Differs from the crashed row just by the reference to it: it is also new, this user's
        // and held by no session.
        const int referred = newRow(f.userId);
        f.exec("insert into rw_probe_ref (id, probe_id) values (1, ?)", {referred});
        const int confirmed = newProbeRow(f, f.userId);

        QTRY_COMPARE(f.advisoryLocks(), 1); // the crashed client's session has ended
        // Of the five rows one goes, the crashed client's. The others each miss one condition:
        // held live, another user's, referred to, or already confirmed.
        QCOMPARE(f.count("select dbo.delete_abandoned_new_rows(?)", {f.userId}), 1);
        QCOMPARE(f.count("select count(*) from rw_probe where id = ?", {crashed}), 0);
        for (const int kept : {live, othersRow, referred, confirmed})
            QCOMPARE(f.count("select count(*) from rw_probe where id = ?", {kept}), 1);
    }

    // The date is stamped when the release is final, the edit was confirmed and the row is not
    // new. Each row after the first changes one of the three, and the stamp is gone.
    void releaseStampsDateOnlyAfterAConfirmedEdit_data()
    {
        QTest::addColumn<bool>("finalUnlock");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<bool>("stamped");
        QTest::newRow("confirmed edit") << true << true << false << true;
        QTest::newRow("closed without OK") << true << false << false << false;
        QTest::newRow("not final") << false << true << false << false;
        QTest::newRow("new row") << true << true << true << false;
    }
    void releaseStampsDateOnlyAfterAConfirmedEdit()
    {
        QFETCH(bool, finalUnlock);
        QFETCH(bool, confirmed);
        QFETCH(bool, isNew);
        QFETCH(bool, stamped);
        FrameworkFixture f;
        f.createProbeTables();
        const int id = newProbeRow(f);
        // An old date is planted first, so that a stamp shows as a later one whatever the time of
        // the run.
        f.exec("update rw_probe set sys_date = '2001-01-01' where id = ?", {id});
        EditLock lock;
        int holder = 0;
        QCOMPARE(lock.acquire(f.db(), "rw_probe", id, "no", f.userId, &holder), EditLock::Outcome::Taken);
        QVERIFY(lock.release(finalUnlock, confirmed, isNew));
        QCOMPARE(f.value("select sys_date > '2001-01-01' from rw_probe where id = ?", {id}).toBool(), stamped);
    }

    void fieldFoundByDisplayLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("index");
        QTest::newRow("other case") << "NAZWA KONTRAHENTA" << 1;
        QTest::newRow("tag 1 is not offered") << "Numer ID" << -1;
        QTest::newRow("first of two") << "Miasto" << 2;
        QTest::newRow("none") << "Ulica" << -1;
    }
    void fieldFoundByDisplayLabel()
    {
        QFETCH(QString, label);
        QFETCH(int, index);
        // The third value is the tag, and a field with tag 1 is passed over even when its label
        // matches. Results are positions in this list, so the two fields labelled Miasto at 2 and
        // 3 give 2.
        const QList<FieldDesc> fields = {{"id", "Numer ID", 1, FieldKind::Integer},
                                         {"nazwa", "Nazwa kontrahenta", 3},
                                         {"miasto", "Miasto", 2},
                                         {"miasto2", "Miasto", 3}};
        QCOMPARE(FindFieldByDisplayLabel(fields, label), index);
    }

    // Table names match in any case, and row 0 asks whether some row of the table is open.
    // AnotherRecordOpened leaves out the row it is given, so it is false for 7 until row 9 is
    // added.
    void openRecordsByTableAndRow()
    {
        OpenRecords records;
        QObject window;
        records.AddRecordOpened(QStringLiteral("Dokumenty"), 7, &window);
        QVERIFY(records.RecordOpened(QStringLiteral("dokumenty"), 7));
        QVERIFY(records.RecordOpened(QStringLiteral("dokumenty"), 0));
        QVERIFY(!records.RecordOpened(QStringLiteral("dokumenty"), 8));
        QVERIFY(!records.AnotherRecordOpened(QStringLiteral("dokumenty"), 7));
        records.AddRecordOpened(QStringLiteral("dokumenty"), 9);
        QVERIFY(records.AnotherRecordOpened(QStringLiteral("dokumenty"), 7));
        // Row 9 was added without a window, so the list holds the one window that was passed.
        QCOMPARE(records.windows(), QList<QObject *>({&window}));
        records.DeleteRecordOpened(QStringLiteral("DOKUMENTY"), 7);
        QVERIFY(!records.RecordOpened(QStringLiteral("dokumenty"), 7));
    }
};

// No widget is created here, so the guiless main is enough. The moc output is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestRecordCore)
#include "tst_recordcore.moc"
