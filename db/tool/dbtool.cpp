/*
 * Carries out the database tool's commands: create, upgrade and check a program database, and
 * grant or revoke a login's access. Each command opens its own named connections, reports to m_out
 * or m_err and returns an exit code. A new database, for create or as check's reference, is built
 * under a random temporary name that an advisory lock on the maintenance database guards, and is
 * then renamed or dropped. Some helpers report a failure through fail and others only fill an
 * `error` for the caller, so look which it is before adding a message.
 */
#include "db/tool/dbtool.h"

#include "db/apply/schema.h"
#include "platform/db/connection.h"
#include "shell/core/helpers/passwords.h"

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

// check returns 3 when the stored version is not the program's and 4 when the version fits but the
// rules differ; 1 is for whatever kept a command from finishing.
enum ExitCode {
    Ok = 0,
    Failed = 1,
    Mismatch = 3,
    RulesAltered = 4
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
    // 64 random bits as 16 hexadecimal digits, padded with zeros: 255 gives
    // arvena_new_00000000000000ff. dropAbandonedTemporaries finds these databases by the prefix,
    // so the two must change together.
    return QStringLiteral("arvena_new_%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

// Session advisory locks on the maintenance database: a create holds the one
// of its temporary database for as long as it runs.
constexpr int TemporaryLockSpace = 7341009;

// What a database was created with.
struct DatabaseTraits {
    QString encoding;
    bool polishCollation = false; // ICU pl-PL as the default collation
};

// A database counts as Polish when its provider is ICU and its locale starts with "pl" in either
// case: "pl" and "pl-PL" do, a pl_PL locale of the C library does not.
std::optional<DatabaseTraits> readTraits(const QSqlDatabase &db, QString &error)
{
    try {
        QSqlQuery q = db::execute(db,
                                  QStringLiteral("select pg_encoding_to_char(encoding), "
                                                 "datlocprovider = 'i' and coalesce(daticulocale, '') ilike 'pl%' "
                                                 "from pg_database where datname = current_database()"),
                                  QVariantList(), db::Access::Read);
        if (q.next())
            return DatabaseTraits{q.value(0).toString(), q.value(1).toBool()};
        error = QStringLiteral("brak opisu bazy w pg_database");
    } catch (const db::DatabaseError &e) {
        error = e.message();
    }
    return std::nullopt;
}

// Advice only: upgrade prints it and still succeeds. The default collation of an existing database
// cannot be switched in place, so the data has to move to a new one. For "firma" the copy is
// firma_pl, and the old database ends as firma_stara.
QString collationAdvice(const QString &name)
{
    return QStringLiteral(
               "Uwaga: baza danych \"%1\" nie sortuje tekstów po polsku (nie ma domyślnego porównania ICU pl-PL; "
               "np. Ł nie trafia po L). Aby ją przenieść:\n"
               "  1. createdb -T template0 -E UTF8 --locale=C.UTF-8 --locale-provider=icu --icu-locale=pl-PL %1_pl\n"
               "  2. pg_dump -d %1 | psql -d %1_pl\n"
               "  3. przy zamkniętych programach: ALTER DATABASE %1 RENAME TO %1_stara; "
               "ALTER DATABASE %1_pl RENAME TO %1;\n"
               "  4. arvena-db upgrade -d %1")
        .arg(name);
}

// Logins are the server's role names; desktop logins may hold ".", "@" and "-".
QString loginProblem(const QString &login)
{
    // \A and \z bind the whole text, where $ would also accept a line break at the end. The server
    // cuts names off after 63 bytes, and the characters allowed here take one byte each.
    static const QRegularExpression re(QStringLiteral("\\A[A-Za-z0-9_.@-]{1,63}\\z"));
    if (!re.match(login).hasMatch())
        return QStringLiteral("Nieprawidłowy login \"%1\" (dozwolone: litery A-Z, cyfry, \".\", \"_\", \"@\", \"-\"; "
                              "1-63 znaki).")
            .arg(login);
    if (login.startsWith(QLatin1String("pg_"), Qt::CaseInsensitive) || login == schema::OwnerRole
        || login == schema::UsersRole)
        return QStringLiteral("Login \"%1\" jest zastrzeżony.").arg(login);
    return QString();
}

std::optional<bool> roleExists(const QSqlDatabase &db, const QString &role, QString &error)
{
    try {
        return db::execute(db, QStringLiteral("select 1 from pg_roles where rolname = ?"), {role}, db::Access::Read)
            .next();
    } catch (const db::DatabaseError &e) {
        error = e.message();
        return std::nullopt;
    }
}

// Whether `role` is a direct member of `group` (granting it again would only
// draw the server's notice that it already is).
std::optional<bool> isMemberOf(const QSqlDatabase &db, const QString &role, const QString &group, QString &error)
{
    try {
        // In pg_auth_members roleid is the group and member the role in it, so `group` is bound
        // before `role`, the other way round from the parameters. Membership through a third role
        // does not count.
        return db::execute(db,
                           QStringLiteral("select 1 from pg_auth_members m join pg_roles g on g.oid = m.roleid "
                                          "join pg_roles r on r.oid = m.member where g.rolname = ? and r.rolname = ?"),
                           {group, role}, db::Access::Read)
            .next();
    } catch (const db::DatabaseError &e) {
        error = e.message();
        return std::nullopt;
    }
}

// The last step of building a new database: the server function it calls comes with the schema, so
// applySchema must have run before.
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

// Returns an empty text when the account is acceptable. This login is a user inside the database
// and not a server role, so its rule differs from loginProblem's: spaces are allowed and the limit
// is 50.
QString adminAccountProblem(const AdminAccount &admin)
{
    static const QRegularExpression login(QStringLiteral("\\A[A-Za-z0-9 ._@-]{1,50}\\z"));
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

// Databases that a create left behind when it was interrupted: nobody holds
// their lock any more. A create running elsewhere keeps its own.
void DbTool::dropAbandonedTemporaries(QSqlDatabase &server)
{
    QStringList names;
    try {
        // The backslashes make the underscores literal. Without them LIKE would take each for any
        // character, and a database named arvenaXnewX1 would be up for dropping too.
        QSqlQuery q =
            db::execute(server, QStringLiteral("select datname from pg_database where datname like 'arvena\\_new\\_%'"),
                        QVariantList(), db::Access::Read);
        while (q.next())
            names << q.value(0).toString();
    } catch (const db::DatabaseError &e) {
        // Clearing up is a side task: a failure is reported, and createTemporary still goes on to
        // make the new database.
        m_err << QStringLiteral("Nie można sprawdzić pozostałości przerwanego tworzenia bazy: %1").arg(e.message())
              << Qt::endl;
        return;
    }
    for (const QString &name : names) {
        try {
            QSqlQuery lock = db::execute(server, QStringLiteral("select pg_try_advisory_lock(?, hashtext(?))"),
                                         {TemporaryLockSpace, name});
            // The attempt returns at once. While another run holds the lock its database is still
            // being built or read, so it is passed over; getting the lock means that no other
            // session holds it.
            if (!lock.next() || !lock.value(0).toBool())
                continue;
            db::execute(server,
                        QStringLiteral("drop database if exists %1 with (force)").arg(db::quoteIdentifier(name)));
            // The lock belongs to the session and would outlast the statement, so it is given back
            // here.
            db::execute(server, QStringLiteral("select pg_advisory_unlock(?, hashtext(?))"),
                        {TemporaryLockSpace, name});
            m_out << QStringLiteral("Usunięto pozostałość przerwanego tworzenia bazy danych: \"%1\".").arg(name)
                  << Qt::endl;
        } catch (const db::DatabaseError &e) {
            m_err << QStringLiteral("Nie można usunąć pozostałości przerwanego tworzenia bazy danych \"%1\": %2")
                         .arg(name, e.message())
                  << Qt::endl;
        }
    }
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
    // Tested before the schema is applied, because a database brought to any other version would
    // be turned down by check straight afterwards.
    if (m_schema.latestVersion() != db::requiredSchemaVersion()) {
        error = QStringLiteral("Migracje schematu kończą się na wersji %1, a program wymaga wersji %2.")
                    .arg(m_schema.latestVersion())
                    .arg(db::requiredSchemaVersion());
        return false;
    }
    return true;
}

void DbTool::reportDifferences(const QList<schema::RuleDifference> &differences)
{
    m_err << QStringLiteral("Reguły bazy danych \"%1\" (funkcje, wyzwalacze, uprawnienia, polityki) różnią się od "
                            "tych, które tworzy program:")
                 .arg(m_settings.database)
          << Qt::endl;
    for (const schema::RuleDifference &d : differences) {
        const QString kind = d.kind == schema::RuleDifference::Missing   ? QStringLiteral("brak")
                             : d.kind == schema::RuleDifference::Altered ? QStringLiteral("zmieniono")
                                                                         : QStringLiteral("nadmiarowe");
        m_err << QStringLiteral("  %1: %2").arg(kind, d.object) << Qt::endl;
    }
    m_err << QStringLiteral("Brakujące i zmienione przywraca polecenie upgrade; nadmiarowe trzeba usunąć ręcznie.")
          << Qt::endl;
}

// Returns the exit code so that a command can end with `return fail(...)`; helpers that answer
// with bool or nullopt ignore it.
int DbTool::fail(const QString &message)
{
    m_err << message << Qt::endl;
    return Failed;
}

// Advisory locks count within one database, so runs of the tool see each other's locks only
// because they take them on this same one.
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

// Goes through the maintenance database first, so that a wrong name gets a plain message instead
// of a connection error. Then the same connection object is opened again on the target.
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
    // A connection of its own, limited to this function: the server refuses to rename a database
    // while a session is connected to it, and create renames this one next.
    db::ScopedConnection conn(QStringLiteral("arvena-db-new"));
    QSqlDatabase db = conn.database();
    if (!openDatabase(db, tempName))
        return false;
    QString error;
    // The order counts: the version test comes before any change, and the administrator needs what
    // applySchema installs. The chain stops at the first failure, whose reason is then in `error`.
    if (!schemaIsProgramVersion(error) || !schema::applySchema(db, m_schema, error)
        || !createAdministrator(db, admin, error)) {
        fail(QStringLiteral("Nie udało się utworzyć schematu bazy danych: %1").arg(error));
        return false;
    }
    return true;
}

// Builds under a temporary name and renames at the end, so the requested name appears only on a
// finished database. A failure on the way leaves just the temporary one, dropped below or, after
// an interruption, by a later run.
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
    // An early answer; if the name is taken while the schema is being built, the rename below
    // fails instead.
    if (*found)
        return fail(QStringLiteral("Baza danych \"%1\" już istnieje.").arg(m_settings.database));

    const QString temp = createTemporary(server, error);
    if (temp.isEmpty())
        return fail(QStringLiteral("Nie można utworzyć bazy danych: %1").arg(error));
    const bool built = buildInto(temp, admin);
    if (built
        && schema::exec(server,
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
    // buildInto has reported its own failure already, so only that of the rename is still untold.
    if (built)
        fail(QStringLiteral("Nie można nadać bazie danych nazwy \"%1\": %2").arg(m_settings.database, error));
    dropTemporary(server, temp);
    return Failed;
}

QString DbTool::createTemporary(QSqlDatabase &server, QString &error)
{
    dropAbandonedTemporaries(server);
    // Held until this connection closes, also when the process is killed.
    const QString temp = temporaryName();
    // The lock is taken before the database exists, so another run cannot find it unlocked and
    // drop it. hashtext turns the name into the integer that the two-number form of the lock
    // needs. The name holds only letters, digits and underscores, so it can stand between the
    // quotes as it is.
    if (!schema::exec(server,
                      QStringLiteral("select pg_advisory_lock(%1, hashtext('%2'))").arg(TemporaryLockSpace).arg(temp),
                      error)
        || !schema::exec(server, schema::createDatabaseSql(temp), error))
        return QString();
    return temp;
}

void DbTool::dropTemporary(QSqlDatabase &server, const QString &temp)
{
    // An `error` of its own, so that a failed drop does not overwrite the reason the caller still
    // has to report.
    QString error;
    if (!schema::exec(server, QStringLiteral("drop database if exists %1 with (force)").arg(db::quoteIdentifier(temp)),
                      error))
        fail(QStringLiteral("Nie można usunąć niedokończonej bazy \"%1\": %2").arg(temp, error));
}

// Only an older (or the same) version of this program's database in UTF-8:
// an empty or unrelated database would get the schema and no administrator,
// and in another encoding lower() does not fold Polish letters.
bool DbTool::isUpgradable(int version, const QString &encoding)
{
    const QString &name = m_settings.database;
    if (encoding != QLatin1String("UTF8")) {
        fail(QStringLiteral("Baza danych \"%1\" ma kodowanie %2, a program wymaga UTF-8; nie zmieniono jej.")
                 .arg(name, encoding));
        return false;
    }
    // currentSchemaVersion gives 0 when there is no dbo.wersja; applySchema would take that for a
    // new database and run every migration.
    if (version == 0) {
        fail(QStringLiteral("Baza danych \"%1\" nie jest bazą programu (brak numeru wersji w dbo.wersja); "
                            "nie zmieniono jej. Nową bazę tworzy polecenie create.")
                 .arg(name));
        return false;
    }
    // applySchema refuses this as well, but only after it has made the roles and schema dbo.
    if (version > m_schema.latestVersion()) {
        fail(QStringLiteral("Baza danych \"%1\" ma wersję %2, nowszą niż wersja programu (%3); nie zmieniono jej.")
                 .arg(name)
                 .arg(version)
                 .arg(m_schema.latestVersion()));
        return false;
    }
    return true;
}

int DbTool::upgrade()
{
    db::ScopedConnection conn(QStringLiteral("arvena-db"));
    QSqlDatabase db = conn.database();
    if (!openExisting(db))
        return Failed;
    QString error;
    const auto traits = readTraits(db, error);
    // The version is read only when the traits were, so `error` keeps the first reason. -1 stands
    // for either failure, and once it is ruled out below `traits` is known to be set.
    const int before = traits ? schema::currentSchemaVersion(db, &error) : -1;
    if (before < 0 || !schemaIsProgramVersion(error))
        return fail(
            QStringLiteral("Aktualizacja bazy danych \"%1\" nie powiodła się: %2").arg(m_settings.database, error));
    if (!isUpgradable(before, traits->encoding))
        return Failed;
    if (!schema::applySchema(db, m_schema, error))
        return fail(
            QStringLiteral("Aktualizacja bazy danych \"%1\" nie powiodła się: %2").arg(m_settings.database, error));
    // applySchema has run even when the version is the same, since it applies the functions again;
    // the first message says so.
    if (before == m_schema.latestVersion())
        m_out << QStringLiteral("Baza danych \"%1\" ma już wersję %2; funkcje serwera i uprawnienia odświeżono.")
                     .arg(m_settings.database)
                     .arg(before);
    else
        m_out << QStringLiteral("Baza danych \"%1\" zaktualizowana z wersji %2 do wersji %3.")
                     .arg(m_settings.database)
                     .arg(before)
                     .arg(m_schema.latestVersion());
    m_out << Qt::endl;
    if (!traits->polishCollation)
        m_err << collationAdvice(m_settings.database) << Qt::endl;
    return Ok;
}

// Checks the login and opens the server: whether the login exists there;
// nullopt when something failed (reported).
std::optional<bool> DbTool::openForLogin(QSqlDatabase &server, const QString &login)
{
    if (const QString problem = loginProblem(login); !problem.isEmpty()) {
        fail(problem);
        return std::nullopt;
    }
    if (!openServer(server))
        return std::nullopt;
    QString error;
    // Three outcomes: nullopt is a failure already reported, false a login the server does not
    // know, true one it does. grant creates an unknown login, revoke turns it down.
    const auto exists = roleExists(server, login, error);
    if (!exists)
        fail(QStringLiteral("Nie można sprawdzić loginu \"%1\": %2").arg(login, error));
    return exists;
}

int DbTool::grant(const QString &login)
{
    db::ScopedConnection conn(QStringLiteral("arvena-db-server"));
    QSqlDatabase server = conn.database();
    const auto exists = openForLogin(server, login);
    if (!exists)
        return Failed;
    QString error;
    // A lambda, so that membership is looked up only after the steps below have made sure that
    // both roles exist. An existing membership counts as done.
    const auto granted = [&]() -> bool {
        const auto member = isMemberOf(server, login, schema::UsersRole, error);
        return member
               && (*member
                   || schema::exec(server,
                                   QStringLiteral("grant %1 to %2").arg(schema::UsersRole, db::quoteIdentifier(login)),
                                   error));
    };
    // Each step relies on the one before and changes nothing when its result is already there, so
    // a repeated grant succeeds. A login created here gets no password.
    const bool done =
        schema::ensureAccessRoles(server, error)
        && (*exists
            || schema::exec(server, QStringLiteral("create role %1 login").arg(db::quoteIdentifier(login)), error))
        && granted();
    if (!done)
        return fail(QStringLiteral("Nie można nadać dostępu loginowi \"%1\": %2").arg(login, error));
    m_out
        << QStringLiteral("Login \"%1\" może korzystać z baz danych programu (rola %2).").arg(login, schema::UsersRole)
        << Qt::endl;
    return Ok;
}

int DbTool::revoke(const QString &login)
{
    db::ScopedConnection conn(QStringLiteral("arvena-db-server"));
    QSqlDatabase server = conn.database();
    const auto exists = openForLogin(server, login);
    if (!exists)
        return Failed;
    if (!*exists)
        return fail(QStringLiteral("Brak loginu \"%1\" na serwerze.").arg(login));
    QString error;
    // Without the users role nobody can be its member, so there is nothing to take away and the
    // command succeeds. The login itself stays on the server either way.
    const auto users = roleExists(server, schema::UsersRole, error);
    if (!users
        || (*users
            && !schema::exec(
                server, QStringLiteral("revoke %1 from %2").arg(schema::UsersRole, db::quoteIdentifier(login)), error)))
        return fail(QStringLiteral("Nie można odebrać dostępu loginowi \"%1\": %2").arg(login, error));
    m_out << QStringLiteral("Login \"%1\" nie ma już dostępu do baz danych programu.").arg(login) << Qt::endl;
    return Ok;
}

// The rules a database of this program gets: those of a new database built
// from the embedded schema (with one data-set table), dropped afterwards.
std::optional<schema::Rules> DbTool::expectedRules(QString &error)
{
    // Connection names are global in Qt, and a second connection under the same name replaces the
    // first. check still has "arvena-db" open here, so this one and the reference below need other
    // names.
    db::ScopedConnection conn(QStringLiteral("arvena-db-server"));
    QSqlDatabase server = conn.database();
    if (!openServer(server))
        return std::nullopt;
    const QString temp = createTemporary(server, error);
    if (temp.isEmpty())
        return std::nullopt;
    std::optional<schema::Rules> rules;
    {
        // The block ends the reference connection before its database is dropped.
        db::ScopedConnection refConn(QStringLiteral("arvena-db-reference"));
        QSqlDatabase ref = refConn.database();
        // `rules` is set only if each step succeeds. The data-set table gives compareRules its
        // pattern for those of the checked database; without it each of their entries would count
        // as Extra.
        if (openDatabase(ref, temp) && schemaIsProgramVersion(error) && schema::applySchema(ref, m_schema, error)
            && schema::exec(ref, QStringLiteral("select dbo.create_dataset_table('arvena_check')"), error))
            rules = schema::readRules(ref, error);
    }
    dropTemporary(server, temp);
    return rules;
}

// Only reads the checked database, but the connected role needs the right to create databases,
// because the reference is built on the same server.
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
    // The reference is built at the required version, so an older database would show differences
    // that come only from its age. Hence the version is settled first, with an exit code of its
    // own.
    if (version != required) {
        m_err << QStringLiteral("Nieaktualna wersja programu (S%1/C%2)").arg(version).arg(required) << Qt::endl;
        return Mismatch;
    }
    const auto actual = schema::readRules(db, error);
    // The reference is built only when the database's own rules could be read. So `error` keeps
    // the first reason, and an expected map implies an actual one, on which the dereference below
    // relies.
    const auto expected = actual ? expectedRules(error) : std::nullopt;
    if (!expected)
        return fail(QStringLiteral("Nie można sprawdzić reguł bazy danych \"%1\": %2").arg(m_settings.database, error));
    if (const auto differences = schema::compareRules(*expected, *actual); !differences.isEmpty()) {
        reportDifferences(differences);
        return RulesAltered;
    }
    m_out << QStringLiteral("Baza danych \"%1\" jest zgodna z programem (wersja %2, reguły bez zmian).")
                 .arg(m_settings.database)
                 .arg(version)
          << Qt::endl;
    return Ok;
}

} // namespace arvena::dbtool
