#pragma once
#include "platform/db/connectionsettings.h"
#include "db/apply/schema.h"

#include <QSqlDatabase>
#include <QString>
#include <QTextStream>

namespace arvena::dbtool {

struct AdminAccount {
    QString login;
    QString password;
    QString fullName;
};

// The three commands of arvena-db. Each writes what it did to `out` and why it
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
    // server functions; idempotent.
    int upgrade();
    // Whether the database's schema version is this program's.
    int check();

private:
    bool openServer(QSqlDatabase &db);
    bool openDatabase(QSqlDatabase &db, const QString &name);
    // Connects to the named database after checking that it exists (reported when not).
    bool openExisting(QSqlDatabase &db);
    bool buildInto(const QString &tempName, const AdminAccount &admin);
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
