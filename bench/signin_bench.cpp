// Benchmark "signin": a sign-in through the server (dbo.app_sign_in: the
// bcrypt check of the digest at the production cost, the events, the session
// binding and the tokens), and a re-binding with the token as after a
// reconnect, on a database of its own on the test server.
#include "bench/bench.h"
#include "platform/db/connection.h"
#include "shell/core/services/signin.h"
#include "shell/core/services/usersession.h"
#include "tests/support/dbfixture.h"

#include <QElapsedTimer>
#include <QSqlQuery>

#include <algorithm>
#include <vector>

namespace {

using namespace arvena;

constexpr char Password[] = "Bench#2024";

// Takes its own copy, so sorting leaves the caller's timings in order. An even count gives the
// upper of the two middle values: 20 runs give index 10, the eleventh smallest. An empty list
// gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int signInBenchmark(const QStringList &args, QTextStream &out)
{
    // Text that is not a number converts to 0, which the lower bound raises to one run, so the
    // medians have at least one value.
    const int runs = std::max(1, args.value(0, QStringLiteral("20")).toInt());
    test::TestDatabase database;
    if (!database.isValid()) {
        out << "no test database: " << database.error() << "\n";
        return 1;
    }
    try {
        // The production cost, not the tests' one.
        db::execute(database.adminDatabase(), QStringLiteral("update arvena_auth.config set bcrypt_cost = default"));
        QSqlQuery q = db::execute(database.database(), QStringLiteral("insert into uzytkownicy (login, imie_nazwisko) "
                                                                      "values ('bench', 'Bench') returning id"));
        // The returned row has to be stepped to before its id can be read.
        q.next();
        const int id = q.value(0).toInt();
        // The digest is computed from the user's id, which the insert hands out, so the password
        // can only be set in a second statement.
        db::execute(database.database(), QStringLiteral("update uzytkownicy set pass = ? where id = ?"),
                    {signin::passwordDigest(id, QString::fromLatin1(Password)), id});

        // Declared before the handle and the session that use it, so it is destroyed after them.
        db::ScopedConnection conn(QStringLiteral("arvena-bench-signin"));
        QSqlDatabase d = conn.database();
        db::openDatabase(d, database.settings(), database.name());
        UserSession session(d);
        std::vector<double> signIns;
        std::vector<double> binds;
        // Computed once before the loop, which keeps the client's digest work out of the timings.
        const QString digest = signin::passwordDigest(id, QString::fromLatin1(Password));
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer timer;
            timer.start();
            // An answer other than the new user's id ends the benchmark, since a refused sign-in
            // would give a meaningless time.
            if (session.signIn(QStringLiteral("bench"), digest, QStringLiteral("bench")) != id) {
                out << "the sign-in was refused\n";
                return 1;
            }
            signIns.push_back(double(timer.nsecsElapsed()) / 1e6);
            // Restarted so that the binding is timed alone. It runs on the connection that has
            // just signed in, which stays open.
            timer.restart();
            session.bindConnection(d);
            binds.push_back(double(timer.nsecsElapsed()) / 1e6);
            // Outside both timings; it ends the session so that the next pass signs in anew.
            session.signOut(QStringLiteral("bench"));
        }
        // The cost is read back from the database, so the report names the one in force and not an
        // assumed one.
        QSqlQuery c =
            db::execute(database.adminDatabase(), QStringLiteral("select bcrypt_cost from arvena_auth.config"));
        out << QStringLiteral("sign-in (bcrypt cost %1): median %2 ms over %3 runs; re-binding with the token: "
                              "median %4 ms\n")
                   .arg(c.next() ? c.value(0).toInt() : 0)
                   .arg(median(signIns), 0, 'f', 1)
                   .arg(runs)
                   .arg(median(binds), 0, 'f', 2);
    } catch (const std::exception &e) {
        out << "failed: " << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }
    return 0;
}

} // namespace

ARVENA_BENCHMARK("signin", "sign-in through the server at the production bcrypt cost, and a token re-binding [runs]",
                 signInBenchmark);
