#pragma once
// How the GUI workers of the benchmark program start: without a screen
// unless one is asked for, on a test database that is the client's main
// one, with a user signed in.
#include "framework/core/frameworkcontext.h"
#include "framework/core/openrecords.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/services/usersession.h"
#include "tests/support/dbfixture.h"

#include <QApplication>
#include <QTextStream>

#include <functional>

namespace arvena::bench {

// Runs `work` in an application without a screen (unless one is asked
// for) on a fresh test database made the main one; its exit code, or 1
// when no database can be had. The report goes to standard output.
inline int runOnTestDatabase(int argc, char **argv,
                             const std::function<int(QTextStream &out, test::TestDatabase &database)> &work)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    test::TestDatabase database;
    if (!database.isValid()) {
        out << "no test database: " << database.error() << "\n";
        return 1;
    }
    SetMainDB(database.database());
    const int result = work(out, database);
    ResetMainDB();
    return result;
}

// The same, for work that needs only the connection.
inline int runOnTestDatabase(int argc, char **argv,
                             const std::function<int(QTextStream &out, const QSqlDatabase &db)> &work)
{
    return runOnTestDatabase(argc, argv, std::function<int(QTextStream &, test::TestDatabase &)>(
                                             [&work](QTextStream &out, test::TestDatabase &database) {
                                                 return work(out, database.database());
                                             }));
}

// The framework's context of `user` signed in on `db`.
struct SignedIn {
    SignedIn(const QSqlDatabase &db, int user) : session(db), ctx(db, session, records)
    {
        session.setConnected(true);
        session.openUserById(user);
        session.setUserID(user);
    }
    UserSession session;
    fw::OpenRecords records;
    fw::FrameworkContext ctx;
};

} // namespace arvena::bench
