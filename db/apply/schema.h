#pragma once
#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace arvena::schema {

struct SqlFile {
    QString name; // file name, e.g. "0002_tasks.sql"
    QString text;
    int version = 0; // migrations: the leading number NNNN
};

// The schema migrations (schema/NNNN_<name>.sql) and server functions
// (functions/*.sql) of a database folder, read from disk or from the resource
// that the tool embeds.
class SchemaSource {
public:
    // `dbFolder` holds schema/ and functions/ (the repository's db/ or ":/arvena-db").
    static SchemaSource fromFolder(const QString &dbFolder);
    // The copy embedded in the program (":/arvena-db").
    static SchemaSource embedded();

    const QList<SqlFile> &migrations() const { return m_migrations; }
    const QList<SqlFile> &functions() const { return m_functions; }
    int latestVersion() const;
    // SHA-256 over every file's name and text: a changed schema gives a new digest.
    QByteArray digest() const;
    // Empty when the migrations are numbered 1..N without gaps; else the fault.
    QString problem() const;

private:
    QList<SqlFile> m_migrations;
    QList<SqlFile> m_functions;
    QString m_problem;
};

// The roles of the access model: the owner of schema dbo and everything in it
// (no login), and the role whose members use the programs (no DDL).
inline const QString OwnerRole = QStringLiteral("arvena_owner");
inline const QString UsersRole = QStringLiteral("arvena_users");

// Creates the two roles when the server has none yet and makes the connected
// role a member of the owner, so that what it creates can be handed over.
// Needs a superuser or a role with CREATEROLE.
bool ensureAccessRoles(const QSqlDatabase &db, QString &error);

// The statement that creates a database for the programs: UTF-8 and the Polish
// ICU collation as the default of every text column.
QString createDatabaseSql(const QString &name);

// Brings the connected database up to `upToVersion` (the source's latest when
// negative): creates schema dbo, applies each missing migration in its own
// transaction and records its number in `wersja`; when it reaches the latest
// version, re-applies every server function (one transaction), the last of
// which hands everything to OwnerRole and grants UsersRole its rights.
// Idempotent. Concurrent runs on one database wait for each other, however
// long (the session's lock_timeout does not cut the wait short).
bool applySchema(QSqlDatabase &db, const SchemaSource &source, QString &error, int upToVersion = -1);

// The version stored in the database, 0 when there is no `wersja` table yet;
// -1 when it cannot be read.
int currentSchemaVersion(const QSqlDatabase &db, QString *error = nullptr);

// Runs one administrative statement text (no values to bind); false with the
// driver's message in `error` when it fails.
bool exec(QSqlDatabase &db, const QString &sql, QString &error);

} // namespace arvena::schema
