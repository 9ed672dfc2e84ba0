#include "db/tool/dbtool.h"

#include "platform/db/connection.h"
#include "db/apply/schema.h"
#include "shell/helpers/passwords.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <optional>

namespace arvena::dbtool {

namespace {

// Whether the database exists; nullopt with the reason when the server cannot say.
std::optional<bool> findDatabase(const QSqlDatabase &db, const QString &name, QString *error)
{
    try {
        return db::databaseExists(db, name);
    } catch (const db::DatabaseError &e) {
        *error = e.message();
        return std::nullopt;
    }
}

enum ExitCode {
    Ok = 0,
    Failed = 1,
    Mismatch = 3
};

bool isCredentialError(const QString &e)
{
    static const QRegularExpression re(
        QStringLiteral("authentication failed|no password supplied|role \".*\" does not exist|no pg_hba\\.conf entry|"
                       "permission denied for database"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(e).hasMatch();
}

QString connectionMessage(const QString &error)
{
    return isCredentialError(error) ? QStringLiteral("Serwer bazy danych odrzucił dane logowania: %1").arg(error)
                                    : QStringLiteral("Nie można połączyć się z serwerem bazy danych: %1").arg(error);
}

QString temporaryName()
{
    return QStringLiteral("arvena_new_%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

bool exec(QSqlDatabase &db, const QString &sql, QString &error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    error = db::errorText(q.lastError());
    return false;
}

bool createAdministrator(QSqlDatabase &db, const AdminAccount &admin, QString &error)
{
    // Always user 1: the digest is salted with that id.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select dbo.create_first_administrator(?, ?, ?)"));
    q.addBindValue(admin.login);
    q.addBindValue(PasswordHash(QStringLiteral("1"), admin.password));
    q.addBindValue(admin.fullName.isEmpty() ? QStringLiteral("Administrator") : admin.fullName);
    if (q.exec())
        return true;
    error = db::errorText(q.lastError());
    return false;
}

} // namespace

QString adminAccountProblem(const AdminAccount &admin)
{
    static const QRegularExpression login(QStringLiteral("^[A-Za-z0-9 ._@-]{1,50}$"));
    if (!login.match(admin.login).hasMatch())
        return QStringLiteral(
            "Nieprawidłowy login administratora (litery, cyfry, spacja, \".\", \"_\", \"@\", \"-\"; 1-50 znaków).");
    if (admin.password.trimmed() != admin.password)
        return QStringLiteral("Hasło administratora nie może zaczynać się ani kończyć spacją.");
    if (!IsStrongPassword(admin.password))
        return QStringLiteral(
            "Podane hasło nie jest wystarczająco silne (musi zawierać litery, cyfry i znaki specjalne).");
    return QString();
}

DbTool::DbTool(db::ConnectionSettings settings, QTextStream &out, QTextStream &err, schema::SchemaSource schema)
    : m_settings(std::move(settings)), m_schema(std::move(schema)), m_out(out), m_err(err)
{}

// The schema must end at the version this program requires.
bool DbTool::schemaIsProgramVersion(QString &error) const
{
    if (!m_schema.problem().isEmpty()) {
        error = m_schema.problem();
        return false;
    }
    if (m_schema.latestVersion() != db::requiredSchemaVersion()) {
        error = QStringLiteral("Migracje schematu kończą się na wersji %1, a program wymaga wersji %2.")
                    .arg(m_schema.latestVersion())
                    .arg(db::requiredSchemaVersion());
        return false;
    }
    return true;
}

int DbTool::fail(const QString &message)
{
    m_err << message << Qt::endl;
    return Failed;
}

bool DbTool::openServer(QSqlDatabase &db)
{
    return openDatabase(db, db::maintenanceDatabase());
}

bool DbTool::openDatabase(QSqlDatabase &db, const QString &name)
{
    try {
        db::openDatabase(db, m_settings, name);
        return true;
    } catch (const db::DatabaseError &e) {
        fail(connectionMessage(e.message()));
        return false;
    }
}

bool DbTool::openExisting(QSqlDatabase &db)
{
    if (!openServer(db))
        return false;
    QString error;
    const auto found = findDatabase(db, m_settings.database, &error);
    if (!found) {
        fail(QStringLiteral("Nie można sprawdzić listy baz danych: %1").arg(error));
        return false;
    }
    if (!*found) {
        fail(QStringLiteral("Brak bazy danych \"%1\" na wyspecyfikowanym serwerze SQL.").arg(m_settings.database));
        return false;
    }
    return openDatabase(db, m_settings.database);
}

bool DbTool::buildInto(const QString &tempName, const AdminAccount &admin)
{
    db::ScopedConnection conn(QStringLiteral("arvena-db-new"));
    QSqlDatabase db = conn.database();
    if (!openDatabase(db, tempName))
        return false;
    QString error;
    if (!schemaIsProgramVersion(error) || !schema::applySchema(db, m_schema, error)
        || !createAdministrator(db, admin, error)) {
        fail(QStringLiteral("Nie udało się utworzyć schematu bazy danych: %1").arg(error));
        return false;
    }
    return true;
}

int DbTool::create(const AdminAccount &admin)
{
    if (!db::isSafeIdentifier(m_settings.database))
        return fail(QStringLiteral("Nieprawidłowa nazwa bazy danych \"%1\" (dozwolone: litery A-Z, cyfry, \"_\").")
                        .arg(m_settings.database));
    if (const QString problem = adminAccountProblem(admin); !problem.isEmpty())
        return fail(problem);
    db::ScopedConnection conn(QStringLiteral("arvena-db-server"));
    QSqlDatabase server = conn.database();
    if (!openServer(server))
        return Failed;
    QString error;
    const auto found = findDatabase(server, m_settings.database, &error);
    if (!found)
        return fail(QStringLiteral("Nie można sprawdzić listy baz danych: %1").arg(error));
    if (*found)
        return fail(QStringLiteral("Baza danych \"%1\" już istnieje.").arg(m_settings.database));

    const QString temp = temporaryName();
    if (!exec(server,
              QStringLiteral("create database %1 template template0 encoding 'UTF8' locale 'C.UTF-8'")
                  .arg(db::quoteIdentifier(temp)),
              error))
        return fail(QStringLiteral("Nie można utworzyć bazy danych: %1").arg(error));
    const bool built = buildInto(temp, admin);
    if (built
        && exec(server,
                QStringLiteral("alter database %1 rename to %2")
                    .arg(db::quoteIdentifier(temp), db::quoteIdentifier(m_settings.database)),
                error)) {
        m_out << QStringLiteral("Utworzono bazę danych \"%1\" (wersja %2), administrator: %3")
                     .arg(m_settings.database)
                     .arg(db::requiredSchemaVersion())
                     .arg(admin.login)
              << Qt::endl;
        return Ok;
    }
    if (built)
        fail(QStringLiteral("Nie można nadać bazie danych nazwy \"%1\": %2").arg(m_settings.database, error));
    QString dropError;
    if (!exec(server, QStringLiteral("drop database if exists %1 with (force)").arg(db::quoteIdentifier(temp)),
              dropError))
        fail(QStringLiteral("Nie można usunąć niedokończonej bazy \"%1\": %2").arg(temp, dropError));
    return Failed;
}

int DbTool::upgrade()
{
    db::ScopedConnection conn(QStringLiteral("arvena-db"));
    QSqlDatabase db = conn.database();
    if (!openExisting(db))
        return Failed;
    QString error;
    const int before = schema::currentSchemaVersion(db, &error);
    if (before < 0 || !schemaIsProgramVersion(error) || !schema::applySchema(db, m_schema, error))
        return fail(
            QStringLiteral("Aktualizacja bazy danych \"%1\" nie powiodła się: %2").arg(m_settings.database, error));
    if (before == m_schema.latestVersion())
        m_out << QStringLiteral("Baza danych \"%1\" ma już wersję %2; funkcje serwera odświeżono.")
                     .arg(m_settings.database)
                     .arg(before);
    else
        m_out << QStringLiteral("Baza danych \"%1\" zaktualizowana z wersji %2 do wersji %3.")
                     .arg(m_settings.database)
                     .arg(before)
                     .arg(m_schema.latestVersion());
    m_out << Qt::endl;
    return Ok;
}

int DbTool::check()
{
    db::ScopedConnection conn(QStringLiteral("arvena-db"));
    QSqlDatabase db = conn.database();
    if (!openExisting(db))
        return Failed;
    QString error;
    const int version = schema::currentSchemaVersion(db, &error);
    if (version < 0)
        return fail(QStringLiteral("Nie można odczytać wersji bazy danych \"%1\": %2").arg(m_settings.database, error));
    const int required = db::requiredSchemaVersion();
    if (version != required) {
        m_err << QStringLiteral("Nieaktualna wersja programu (S%1/C%2)").arg(version).arg(required) << Qt::endl;
        return Mismatch;
    }
    m_out << QStringLiteral("Baza danych \"%1\" jest zgodna z programem (wersja %2).")
                 .arg(m_settings.database)
                 .arg(version)
          << Qt::endl;
    return Ok;
}

} // namespace arvena::dbtool
