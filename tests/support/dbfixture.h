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
    // An open connection with the session settings, as TesterRole. With the
    // schema it is bound as a maintenance session of the schema's owner, which
    // holds every right (the rows a test sets up pass the server's rights
    // checks), and bound again after a reconnect.
    QSqlDatabase database() const;
    // Settings that reach this database as TesterRole (for the client's own connections).
    db::ConnectionSettings settings() const;
    // A connection to this database as AdminRole (opened on first use), for
    // what only the tool does: applying a schema, changing the version.
    QSqlDatabase adminDatabase() const;
    // Binds a connection to the application user `userId` the way the client
    // binds its further connections: the schema's owner issues a client token
    // for him and the connection calls dbo.app_bind with it; user 0 makes it
    // a maintenance session with every right. The binding is taken again after
    // a reconnect. Returns the token (empty with `error` on failure).
    QString bindSession(const QSqlDatabase &conn, int userId, QString *error = nullptr) const;
    // Only the token of bindSession (a client token with one sign-in, as a
    // signed-in client holds); nothing is bound or recorded.
    QString issueToken(int userId, QString *error = nullptr) const;
    // The user a sign-in with this login and password gets on a connection of
    // its own (0 when the server refuses it): what a test checks a stored
    // password with, as digests cannot be read.
    int signInAnew(const QString &login, const QString &password) const;
    // Runs the statements of a test's own setup (tables of its own, dropping
    // one) as the schema's owner, so that TesterRole may use what they make.
    bool execAsOwner(const QString &sql, QString *error = nullptr);

private:
    QString m_name;
    QString m_error;
    bool m_created = false;
    std::unique_ptr<db::ScopedConnection> m_connection;
    mutable std::unique_ptr<db::ScopedConnection> m_admin;
};

// A connection of its own to a test database as TesterRole, bound to nobody
// (a member who never signed in, or a client before it signs in).
class MemberConnection {
public:
    explicit MemberConnection(const TestDatabase &database);
    QSqlDatabase db() const { return m_conn.database(); }

private:
    db::ScopedConnection m_conn;
};

// db::openDatabase with the reason in `error` in place of the exception, for
// tests that report it with QVERIFY2.
bool openDatabase(QSqlDatabase &db, const db::ConnectionSettings &settings, const QString &database, QString &error);

// Signs a connection in through dbo.app_sign_in as the client does (the
// digest of the password computed for the login's user): the user's id, or 0
// when the server refused; the client token in `token`.
int signIn(const QSqlDatabase &conn, const QString &login, const QString &password, QString *token = nullptr);

// Ends the server process of the connection from another connection, as a
// server restart would, and waits until it is gone; false when it could not.
bool terminateBackend(const QSqlDatabase &db);

// Runs `sql` on the server's maintenance database as AdminRole (for
// creating and dropping databases in tests); false with `error` on failure.
bool execOnServer(const QString &sql, QString *error = nullptr);

// Makes the roles of the access model and TesterRole on the server when
// they are missing (a database the tool makes is then usable by the tester);
// false with `error` when it could not.
bool ensureTesterRole(QString *error = nullptr);

// Drops a database if it exists, closing its connections.
bool dropDatabase(const QString &name, QString *error = nullptr);

} // namespace arvena::test
