#pragma once
#include "db/apply/schema.h"
#include "platform/db/connection.h"
#include "platform/db/connectionsettings.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>

namespace arvena::test {

// The test server: the local cluster over its Unix socket (PGHOST may name
// another socket folder), peer authentication of the user running the tests
// under two role names (scripts/pg.sh maps them):
//  - AdminRole creates, upgrades and drops databases (no superuser needed);
//  - TesterRole, a plain member of arvena_users, does the client's work.
inline const QString AdminRole = QStringLiteral("arvena_admin");
inline const QString TesterRole = QStringLiteral("arvena_tester");
db::ConnectionSettings testServerSettings(); // as AdminRole
db::ConnectionSettings testMemberSettings(); // as TesterRole

// The repository's db/ folder (ARVENA_SOURCE_DIR set by CTest, else the
// source folder this was built from).
QString sourceDbFolder();

// A database of its own for one test case, dropped when this object goes.
// WithSchema clones a template that holds the schema and server functions of
// the repository's db/ folder (built once, shared across parallel test
// processes, named after a digest of the SQL files); Empty is a new empty
// database (UTF-8, Polish ICU collation) in which only adminDatabase() can
// create anything.
class TestDatabase {
public:
    enum Kind {
        WithSchema,
        Empty
    };

    explicit TestDatabase(Kind kind = WithSchema);
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    bool isValid() const { return m_connection != nullptr; }
    const QString &error() const { return m_error; }
    const QString &name() const { return m_name; }
    // An open connection with the session settings, as TesterRole.
    QSqlDatabase database() const;
    // Settings that reach this database as TesterRole (for the client's own connections).
    db::ConnectionSettings settings() const;
    // A connection to this database as AdminRole (opened on first use), for
    // what only the tool does: applying a schema, changing the version.
    QSqlDatabase adminDatabase();
    // Runs the statements of a test's own setup (tables of its own, dropping
    // one) as the schema's owner, so that TesterRole may use what they make.
    bool execAsOwner(const QString &sql, QString *error = nullptr);

private:
    QString m_name;
    QString m_error;
    std::unique_ptr<db::ScopedConnection> m_connection;
    std::unique_ptr<db::ScopedConnection> m_admin;
};

// db::openDatabase with the reason in `error` in place of the exception, for
// tests that report it with QVERIFY2.
bool openDatabase(QSqlDatabase &db, const db::ConnectionSettings &settings, const QString &database, QString &error);

// Ends the server process of the connection from another connection, as a
// server restart would, and waits until it is gone; false when it could not.
bool terminateBackend(const QSqlDatabase &db);

// Runs `sql` on the server's maintenance database as AdminRole (for
// creating and dropping databases in tests); false with `error` on failure.
bool execOnServer(const QString &sql, QString *error = nullptr);

// Drops a database if it exists, closing its connections.
bool dropDatabase(const QString &name, QString *error = nullptr);

} // namespace arvena::test
