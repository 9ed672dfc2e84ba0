#pragma once
#include "platform/db/connection.h"
#include "platform/db/connectionsettings.h"
#include "db/apply/schema.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>

namespace arvena::test {

// The test server: the local cluster over its Unix socket (PGHOST may name
// another socket folder), peer authentication as the user running the tests.
db::ConnectionSettings testServerSettings();

// The repository's db/ folder (ARVENA_SOURCE_DIR set by CTest, else the
// source folder this was built from).
QString sourceDbFolder();

// A database of its own for one test case, dropped when this object goes.
// WithSchema clones a template that holds the schema and server functions of
// the repository's db/ folder (built once, shared across parallel test
// processes, named after a digest of the SQL files); Empty is a new empty
// UTF-8 database.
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
    // An open connection with the session settings.
    QSqlDatabase database() const;
    // Settings that reach this database (for the client's own connections).
    db::ConnectionSettings settings() const;

private:
    QString m_name;
    QString m_error;
    std::unique_ptr<db::ScopedConnection> m_connection;
};

// db::openDatabase with the reason in `error` in place of the exception, for
// tests that report it with QVERIFY2.
bool openDatabase(QSqlDatabase &db, const db::ConnectionSettings &settings, const QString &database, QString &error);

// Runs `sql` on the server's maintenance database as the test user (for
// creating and dropping databases in tests); false with `error` on failure.
bool execOnServer(const QString &sql, QString *error = nullptr);

// Drops a database if it exists, closing its connections.
bool dropDatabase(const QString &name, QString *error = nullptr);

} // namespace arvena::test
