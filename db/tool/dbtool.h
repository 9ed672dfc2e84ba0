#pragma once
#include "db/apply/rules.h"
#include "db/apply/schema.h"
#include "platform/db/connectionsettings.h"

#include <QSqlDatabase>
#include <QString>
#include <QTextStream>

#include <optional>

namespace arvena::dbtool {

struct AdminAccount {
    QString login;
    QString password;
    QString fullName;
};

// The commands of arvena-db. Each writes what it did to `out` and why it
// failed to `err`, and returns the exit code (0 on success).
class DbTool {
public:
    // `schema` is what the commands apply: the program's embedded copy.
    DbTool(db::ConnectionSettings settings, QTextStream &out, QTextStream &err,
           schema::SchemaSource schema = schema::SchemaSource::embedded());

    // A new database with the schema, the server functions and the first
    // administrator; created under a temporary name and renamed only when
    // everything succeeded, dropped otherwise.
    int create(const AdminAccount &admin);
    // Brings an older schema up to this program's version and re-applies the
    // server functions and rights; idempotent. Refuses anything but a database
    // of this program of an older or the same version in UTF-8.
    int upgrade();
    // Lets a login (created when missing, without a password: the local
    // server's peer authentication) use the databases: membership of
    // arvena_users. Revoke takes the membership away and keeps the login.
    int grant(const QString &login);
    int revoke(const QString &login);
    // Whether the database's schema version is this program's and its rules
    // (functions, triggers, privileges, policies) are those the program
    // creates: each one missing, altered or added is reported (exit code 4).
    int check();

private:
    bool openServer(QSqlDatabase &db);
    bool openDatabase(QSqlDatabase &db, const QString &name);
    // Connects to the named database after checking that it exists (reported when not).
    bool openExisting(QSqlDatabase &db);
    bool buildInto(const QString &tempName, const AdminAccount &admin);
    void dropAbandonedTemporaries(QSqlDatabase &server);
    // A new database under a temporary name, locked for as long as `server`
    // is open; "" with `error` when it could not be made.
    QString createTemporary(QSqlDatabase &server, QString &error);
    void dropTemporary(QSqlDatabase &server, const QString &temp);
    std::optional<schema::Rules> expectedRules(QString &error);
    void reportDifferences(const QList<schema::RuleDifference> &differences);
    std::optional<bool> openForLogin(QSqlDatabase &server, const QString &login);
    bool isUpgradable(int version, const QString &encoding);
    int fail(const QString &message);
    bool schemaIsProgramVersion(QString &error) const;

    db::ConnectionSettings m_settings;
    schema::SchemaSource m_schema;
    QTextStream &m_out;
    QTextStream &m_err;
};

// Problems with the first administrator's login or password, or "".
QString adminAccountProblem(const AdminAccount &admin);

} // namespace arvena::dbtool
