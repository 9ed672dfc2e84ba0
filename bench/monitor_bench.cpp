// "monitor": the tray monitors of an office polling one server. A database of
// [stages] proceedings (default 1,000,000; a fifth of them running) and as
// many tasks (a fifth not done) spread over 3,000 users; 300 monitors, each
// bound with its user's monitor token, poll as the check tick does: connect,
// read the counts, disconnect, with at most 50 connected at once ([parallel]
// of them polling at the same moment, 50 by default). Reports the
// median and the slowest poll, without the connection (the check's query as
// the caller measures it) and with it (connect, bind, check, disconnect).
#include "bench/bench.h"
#include "monitor/core/monitordatabase.h"
#include "tests/support/dbfixture.h"

#include <QElapsedTimer>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace arvena;

constexpr int kUsers = 3000;
constexpr int kMonitors = 300;
constexpr int kConnectedAtOnce = 50;
// 300 monitors with 3 polls each make 900 measured polls.
constexpr int kPollsEach = 3;

// Row g belongs to the user at offset g % 3000 from the smallest id, which counts on user ids
// without gaps. Row 6005 goes to offset 5 and, being a multiple of 5, is a running proceeding and
// an open task. The tables are analyzed after the load so that the planner works with their real
// sizes. The tokens are issued here once, so issuing them isn't part of a poll.
bool fill(test::TestDatabase &database, int rows, QTextStream &out)
{
    QString error;
    const QString sql =
        QStringLiteral(
            "insert into dbo.uzytkownicy (login, imie_nazwisko) select 'u' || g, 'Użytkownik ' || g "
            "from generate_series(1, %1) g; "
            "insert into dbo.dokumenty (nazwa, postepowanie_status, etap_uzytkownik_id, etap_edytowany, "
            "  data_etapu, nastepne_przypomnienie, sys_deleted) "
            "select 'Sprawa ' || g, case when g % 5 = 0 then 'run' else 'fin' end, "
            "  (select min(id) from dbo.uzytkownicy) + g % %1, 'yes', localtimestamp - interval '1 day', "
            "  case when g % 3 = 0 then localtimestamp + interval '1 day' end, 'no' "
            "from generate_series(1, %2) g; "
            "insert into dbo.zadania (uzytkownik_id, opis, wykonane, prywatne, data_sygnalizacji, sys_deleted) "
            "select (select min(id) from dbo.uzytkownicy) + g % %1, 'Zadanie ' || g, "
            "  case when g % 5 = 0 then 'no' else 'yes' end, 'no', localtimestamp - interval '1 hour', 'no' "
            "from generate_series(1, %2) g; "
            "analyze dbo.uzytkownicy; analyze dbo.dokumenty; analyze dbo.zadania; "
            "create table dbo.bench_tokens as select U.id, arvena_auth.issue_token('M', U.id, 'PC') as token "
            "from dbo.uzytkownicy U where U.login like 'u%' order by U.id limit %3")
            .arg(kUsers)
            .arg(rows)
            .arg(kMonitors);
    if (!database.execAsOwner(sql, &error)) {
        out << "monitor: " << error << "\n";
        return false;
    }
    return true;
}

// Takes a copy, so sorting leaves the caller's order alone. With 900 values, p = 0.5 picks index
// 450, and p = 1 would give 900 and is held at 899. The list must not be empty, because size() - 1
// would wrap around.
double percentile(std::vector<double> ms, double p)
{
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, size_t(p * double(ms.size())))];
}

int monitorBenchmark(const QStringList &args, QTextStream &out)
{
    // Text that isn't a number becomes 0 and is refused below together with negative counts.
    const int rows = args.isEmpty() ? 1000000 : args.first().toInt();
    // How many monitors poll at the same moment (at most 50 are connected).
    const int parallel = std::clamp(args.size() > 1 ? args.at(1).toInt() : kConnectedAtOnce, 1, kConnectedAtOnce);
    test::TestDatabase database;
    if (!database.isValid() || rows <= 0) {
        out << "monitor: " << (rows <= 0 ? QStringLiteral("liczba wierszy?") : database.error()) << "\n";
        return 1;
    }
    QElapsedTimer setup;
    setup.start();
    if (!fill(database, rows, out))
        return 1;
    const double setupSeconds = setup.elapsed() / 1000.0;
    QStringList tokens;
    QSqlQuery q = db::execute(database.database(), QStringLiteral("select token from dbo.bench_tokens order by id"));
    while (q.next())
        tokens << q.value(0).toString();

    DatabaseConfig config;
    config.settings = database.settings();
    std::vector<double> queryMs;
    std::vector<double> pollMs;
    std::mutex lock;
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    QString failure;
    // Each thread keeps its own database object and opens and closes it for every poll. The shared
    // counter hands out each poll number once: number 650 is monitor 650 % 300 = 50 in its third
    // round, so a monitor's turn returns only after all the others have had theirs.
    const auto worker = [&] {
        monitor::PgMonitorDatabase monitorDb(QStringLiteral("PC"));
        for (int i = next++; i < tokens.size() * kPollsEach && !failed; i = next++) {
            try {
                QElapsedTimer poll;
                poll.start();
                monitorDb.open(config, tokens.at(i % tokens.size()));
                // The inner timer covers the check alone, while `poll` has been running since
                // before the connection was opened.
                QElapsedTimer query;
                query.start();
                const monitor::CheckCounts counts = monitorDb.check();
                const double queryTime = query.nsecsElapsed() / 1e6;
                monitorDb.close();
                const double pollTime = poll.nsecsElapsed() / 1e6;
                Q_UNUSED(counts);
                // Locked only after both times are taken, so waiting for another thread never
                // counts as poll time.
                std::lock_guard guard(lock);
                queryMs.push_back(queryTime);
                pollMs.push_back(pollTime);
            } catch (const std::exception &e) {
                // An exception that left the thread function would end the whole process. It is
                // kept as text instead, and the flag stops the other threads after their current
                // poll.
                std::lock_guard guard(lock);
                failure = QString::fromUtf8(e.what());
                failed = true;
            }
        }
    };
    QElapsedTimer all;
    all.start();
    std::vector<std::thread> threads;
    for (int t = 0; t < parallel; ++t)
        threads.emplace_back(worker);
    // Once all threads are joined, the results and the failure text can be read without the lock.
    for (auto &t : threads)
        t.join();
    if (failed) {
        out << "monitor: " << failure << "\n";
        return 1;
    }
    // rows / 5 rounds down just as the fill does: 1,000,003 rows hold 200,000 multiples of 5.
    out << "database: " << rows << " proceedings (" << rows / 5 << " running), " << rows << " tasks ("
        << rows / 5 << " open), " << kUsers << " users; made in " << QString::number(setupSeconds, 'f', 1) << " s\n";
    out << kMonitors << " monitors x " << kPollsEach << " polls, " << parallel << " of them at the same moment, " << QString::number(all.elapsed() / 1000.0, 'f', 2) << " s in all\n";
    out << "one poll\tmedian ms\t95th ms\tslowest ms\n";
    // The goals are only printed; a slow result still returns 0.
    out << "check query (without the connection)\t" << QString::number(percentile(queryMs, 0.5), 'f', 2) << "\t"
        << QString::number(percentile(queryMs, 0.95), 'f', 2) << "\t"
        << QString::number(*std::max_element(queryMs.begin(), queryMs.end()), 'f', 2) << "\t(goals 5 and 50)\n";
    out << "connect, bind, check, disconnect\t" << QString::number(percentile(pollMs, 0.5), 'f', 2) << "\t"
        << QString::number(percentile(pollMs, 0.95), 'f', 2) << "\t"
        << QString::number(*std::max_element(pollMs.begin(), pollMs.end()), 'f', 2) << "\n";
    return 0;
}

} // namespace

ARVENA_BENCHMARK("monitor", "300 tray monitors polling a database of 1M stages and 1M tasks [stages] [parallel]",
                 monitorBenchmark);
