// "rights": what the server's checks add to a record save. A signed-in user
// saves a user record the way the record window does (the edit lock taken,
// the row written, its operation log entry with a field, the audited value
// replacing the waiting one, the lock freed) in one transaction; once on a
// database as the program makes it and once on a copy without the checking
// triggers. Reports the median of each and their difference.
#include "bench/bench.h"
#include "framework/core/transaction.h"
#include "platform/db/connection.h"
#include "tests/support/dbfixture.h"

#include <QElapsedTimer>
#include <QSqlQuery>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using namespace arvena;

constexpr int kWarmUp = 50;
constexpr int kSaves = 400;

// The triggers that carry the checks of a record save.
const char *const kWithoutChecks = "drop trigger uzytkownicy_rights on dbo.uzytkownicy; "
                                   "drop trigger sys_logs_records on dbo.sys_logs; "
                                   "drop trigger sys_logs_fields_records on dbo.sys_logs_fields; "
                                   "drop trigger sys_data_audits_records on dbo.sys_data_audits";

// A user holding the users' right, his record, and the connection bound to him.
std::optional<int> prepare(test::TestDatabase &database, QString &error)
{
    try {
        const QSqlDatabase db = database.database();
        QSqlQuery q = db::execute(db, QStringLiteral("insert into uzytkownicy (login, imie_nazwisko) "
                                                     "values ('anna', 'Anna') returning id"));
        const int user = q.next() ? q.value(0).toInt() : 0;
        db::execute(db, QStringLiteral("update uprawnienia set dostepne = 'yes' "
                                       "where nazwa_systemowa = 'ustawienia_uzytkownicy'"));
        db::execute(db, QStringLiteral("insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, "
                                       "dodawanie, edycja, usuwanie) select ?, id, 'yes', 'yes', 'yes' "
                                       "from uprawnienia where nazwa_systemowa = 'ustawienia_uzytkownicy'"),
                    {user});
        if (database.bindSession(db, user, &error).isEmpty())
            return std::nullopt;
        return user;
    } catch (const db::DatabaseError &e) {
        error = e.message();
        return std::nullopt;
    }
}

void save(const QSqlDatabase &db, int user, int n)
{
    fw::Transaction tx(db);
    db::execute(db, QStringLiteral("update uzytkownicy set sys_edit_user = ? where id = ?"), {user, user});
    db::execute(db, QStringLiteral("update uzytkownicy set uwagi = ? where id = ? and sys_edit_user = ?"),
                {QStringLiteral("uwagi %1").arg(n), user, user});
    QSqlQuery log = db::execute(db,
                                QStringLiteral("insert into sys_logs (user_id, user_login, module, operation_type, "
                                               "record_id, record_title, sys_user) values (?, 'anna', "
                                               "'ustawienia_uzytkownicy', 'edit', ?, 'Anna', ?) returning id"),
                                {user, user, user});
    const int logId = log.next() ? log.value(0).toInt() : 0;
    db::execute(db, QStringLiteral("insert into sys_logs_fields (sys_log_id, sys_field, sys_value, sys_new_value) "
                                   "values (?, 'uwagi', 'a', 'b')"),
                {logId});
    db::execute(db, QStringLiteral("select dbo.drop_waiting_audit('ustawienia_uzytkownicy', ?, 'uwagi')"), {user});
    db::execute(db, QStringLiteral("insert into sys_data_audits (user_id, module, approved, record_table, record_id, "
                                   "field_name, field_value) values (?, 'ustawienia_uzytkownicy', 'no', "
                                   "'uzytkownicy', ?, 'uwagi', ?)"),
                {user, user, QStringLiteral("uwagi %1").arg(n)});
    db::execute(db, QStringLiteral("update uzytkownicy set sys_edit_user = 0 where id = ?"), {user});
    tx.commit();
}

double median(std::vector<double> ms)
{
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
    return ms[ms.size() / 2];
}

// A database with its user signed in; without the checking triggers unless
// `withChecks`. Nullopt with `error` when it cannot be made.
std::optional<int> setUp(test::TestDatabase &database, bool withChecks, QString &error)
{
    if (!database.isValid()) {
        error = database.error();
        return std::nullopt;
    }
    if (!withChecks && !database.execAsOwner(QString::fromLatin1(kWithoutChecks), &error))
        return std::nullopt;
    return prepare(database, error);
}

int rightsBenchmark(const QStringList &, QTextStream &out)
{
    // The saves alternate between the two databases, so the machine's load
    // weighs on both alike.
    test::TestDatabase checkedDb;
    test::TestDatabase plainDb;
    QString error;
    const auto checkedUser = setUp(checkedDb, true, error);
    const auto plainUser = checkedUser ? setUp(plainDb, false, error) : std::nullopt;
    if (!plainUser) {
        out << "rights: " << error << "\n";
        return 1;
    }
    std::vector<double> checked;
    std::vector<double> plain;
    const auto timed = [](test::TestDatabase &database, int user, int n, std::vector<double> &into) {
        QElapsedTimer timer;
        timer.start();
        save(database.database(), user, n);
        if (n >= kWarmUp)
            into.push_back(timer.nsecsElapsed() / 1e6);
    };
    try {
        for (int i = 0; i < kWarmUp + kSaves; ++i) {
            timed(checkedDb, *checkedUser, i, checked);
            timed(plainDb, *plainUser, i, plain);
        }
    } catch (const std::exception &e) {
        out << "rights: " << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }
    const double withChecks = median(checked);
    const double without = median(plain);
    out << "record save of a user (" << kSaves << " saves each, median)\tms\n";
    out << "with the server's checks\t" << QString::number(withChecks, 'f', 3) << "\n";
    out << "without them\t" << QString::number(without, 'f', 3) << "\n";
    out << "the checks add\t" << QString::number(withChecks - without, 'f', 3) << " (goal under 2)\n";
    return 0;
}

} // namespace

ARVENA_BENCHMARK("rights", "what the server's rights checks add to a record save (median ms)", rightsBenchmark);
