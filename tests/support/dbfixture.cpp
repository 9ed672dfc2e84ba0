/*
 * Gives tests a PostgreSQL database of their own and the connections to reach it. Constructing a
 * TestDatabase clears leftovers of dead processes, ensures the roles, clones a template built from
 * the SQL files (or creates an empty database) and opens a connection as TesterRole, which with
 * the schema is also bound by a token. Statements on whole databases go through a ServerConnection
 * to the maintenance database, where advisory locks make parallel test processes take turns. The
 * helpers catch db::DatabaseError and turn it into a return value, mostly with an error text.
 */
#include "tests/support/dbfixture.h"

#include "platform/db/sqlscript.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <cerrno>
#include <csignal>

namespace arvena::test {

namespace {

// Together these bound the wait in cloneTemplate: 120 pauses of 250 ms are 30 seconds, with one
// last attempt after the final pause.
constexpr int CloneAttempts = 120;
constexpr int CloneRetryMs = 250;

// A connection to the maintenance database for one operation.
class ServerConnection {
public:
    // A failed open leaves its reason in m_error and isOpen() false, so callers check isOpen()
    // before they run anything. Raising client_min_messages keeps out notices such as the one
    // "drop database if exists" gives for a missing database.
    ServerConnection() : m_conn(QStringLiteral("arvena-test-admin"))
    {
        QSqlDatabase db = m_conn.database();
        if (openDatabase(db, testServerSettings(), db::maintenanceDatabase(), m_error))
            exec(QStringLiteral("set client_min_messages = warning"));
    }
    bool isOpen() const { return m_conn.database().isOpen(); }
    QSqlDatabase database() const { return m_conn.database(); }
    const QString &error() const { return m_error; }

    // No transaction is opened around the statement, because PostgreSQL refuses "create database"
    // and "drop database" inside one. `error` is written on failure only, so a caller can pass the
    // same string through a chain of calls.
    bool exec(const QString &sql, QString *error = nullptr)
    {
        QSqlQuery q(m_conn.database());
        if (q.exec(sql))
            return true;
        if (error)
            *error = db::errorText(q.lastError());
        return false;
    }
    // Returns the first column of each row. A failed query gives an empty list, just like a query
    // without rows.
    QStringList column(const QString &sql)
    {
        QStringList out;
        QSqlQuery q(m_conn.database());
        if (q.exec(sql))
            while (q.next())
                out << q.value(0).toString();
        return out;
    }

private:
    db::ScopedConnection m_conn;
    QString m_error;
};

// Identifiers cannot be bound as query parameters, so names are quoted into the SQL text. Where a
// name is compared as a string, as with datname, the plain name goes between single quotes
// instead.
QString q(const QString &name)
{
    return db::quoteIdentifier(name);
}

// Process id, counter and four random hex digits make a name such as arvena_t_4711_1_00af. The
// counter separates databases of one process. dropOrphans reads the process id back from this
// layout, so the two must change together.
QString uniqueName(const QString &prefix)
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("%1_%2_%3_%4")
        .arg(prefix)
        .arg(QCoreApplication::applicationPid())
        .arg(++counter)
        .arg(QRandomGenerator::global()->generate() & 0xffff, 4, 16, QLatin1Char('0'));
}

bool createEmpty(ServerConnection &server, const QString &name, QString *error)
{
    return server.exec(schema::createDatabaseSql(name), error);
}

// The roles of the access model and TesterRole, a member of arvena_users, once
// per process; parallel test processes take turns.
bool ensureTester(ServerConnection &server, QString *error)
{
    static bool done = false;
    if (done)
        return true;
    // Advisory locks count per database, and this one works across processes because each
    // ServerConnection is connected to the same maintenance database. Without it two processes
    // could both find the role missing and both try to create it.
    if (!server.exec(QStringLiteral("select pg_advisory_lock(7341006)"), error))
        return false;
    QString e;
    // The chain stops at the first failure with its text in `e`, and `done` stays false, so the
    // next call tries again. The "do" block is there because "create role" has no "if not exists"
    // form.
    done = schema::ensureAccessRoles(server.database(), e)
           && server.exec(QStringLiteral("do $$ begin if not exists (select from pg_roles where rolname = '%1') then "
                                         "create role %1 login; end if; end $$")
                              .arg(TesterRole),
                          &e)
           && server.exec(QStringLiteral("grant %1 to %2").arg(schema::UsersRole, TesterRole), &e);
    // Reached after success and failure alike, so that waiting processes can go on. No error
    // string is passed, which keeps the first failure in `e`.
    server.exec(QStringLiteral("select pg_advisory_unlock(7341006)"));
    if (!done && error)
        *error = e;
    return done;
}

bool populate(const QString &name, QString *error)
{
    // The connection is local because ensureTemplate renames the database right after this call,
    // and PostgreSQL does not rename a database that has sessions.
    db::ScopedConnection conn(QStringLiteral("arvena-test-build"));
    QSqlDatabase d = conn.database();
    QString e;
    if (!openDatabase(d, testServerSettings(), name, e)
        || !schema::applySchema(d, schema::SchemaSource::fromFolder(sourceDbFolder()), e)
        // Digests of test users need no production cost.
        || !schema::exec(d, QStringLiteral("update arvena_auth.config set bcrypt_cost = 4"), e)) {
        if (error)
            *error = e;
        return false;
    }
    return true;
}

// Builds the template unless it exists; parallel test processes wait on an
// advisory lock so that only one builds it.
bool ensureTemplate(ServerConnection &server, const QString &name, QString *error)
{
    if (!server.exec(QStringLiteral("select pg_advisory_lock(7341007)"), error))
        return false;
    // The build happens under a second name and is renamed only once the schema is in. A process
    // that dies halfway therefore leaves only the "_b" database, which is never taken for a
    // finished template and is dropped by the next build.
    const QString building = name + QStringLiteral("_b");
    bool ok = !server.column(QStringLiteral("select 1 from pg_database where datname = '%1'").arg(name)).isEmpty();
    if (!ok) {
        // Dropping the "_b" database with force cannot hit another process's build, as the lock is
        // held. Once allow_connections is false no new ordinary session can enter the template,
        // which would otherwise block cloning.
        ok = server.exec(QStringLiteral("drop database if exists %1 with (force)").arg(q(building)), error)
             && createEmpty(server, building, error) && populate(building, error)
             && server.exec(QStringLiteral("alter database %1 rename to %2").arg(q(building), q(name)), error)
             && server.exec(
                 QStringLiteral("alter database %1 with is_template true allow_connections false").arg(q(name)), error);
        // Templates of other schema versions stay: other source trees may be
        // cloning them on this server at the same moment.
        if (!ok)
            server.exec(QStringLiteral("drop database if exists %1 with (force)").arg(q(building)));
    }
    server.exec(QStringLiteral("select pg_advisory_unlock(7341007)"));
    return ok;
}

QString templateName(QString *error)
{
    const schema::SchemaSource source = schema::SchemaSource::fromFolder(sourceDbFolder());
    if (!source.problem().isEmpty()) {
        if (error)
            *error = source.problem();
        return QString();
    }
    // A change in the SQL files changes the digest and so the name, which makes ensureTemplate
    // build a new template instead of using a stale one. An empty name, returned above, means that
    // the source folder could not be used.
    return QStringLiteral("arvena_tpl_") + QString::fromLatin1(source.digest().left(16));
}

// A clone fails while another session is still connected to the template
// ("being accessed by other users"): retry for a while. A database's own
// privileges are not cloned: the clone gets the template's.
bool cloneTemplate(ServerConnection &server, const QString &tpl, const QString &name, QString *error)
{
    for (int attempt = 0;; ++attempt) {
        QString e;
        if (server.exec(QStringLiteral("create database %1 template %2").arg(q(name), q(tpl)), &e))
            return server.exec(QStringLiteral("do $$ declare r record; begin "
                                              "execute format('revoke all on database %I from public', '%1'); "
                                              "for r in select e.grantee, e.privilege_type from pg_database d, "
                                              "aclexplode(d.datacl) e where d.datname = '%2' and e.grantee <> d.datdba "
                                              "loop execute format('grant %s on database %I to %s', r.privilege_type, "
                                              "'%1', case when r.grantee = 0 then 'public' "
                                              "else quote_ident(pg_get_userbyid(r.grantee)) end); "
                                              "end loop; end $$")
                                   .arg(name, tpl),
                               error);
        // Only the "being accessed" failure is worth waiting for; another one, such as a missing
        // template, returns at once so that the constructor can rebuild. The match expects the
        // server's messages in English.
        if (!e.contains(QLatin1String("being accessed by other users")) || attempt >= CloneAttempts) {
            if (error)
                *error = e;
            return false;
        }
        QThread::msleep(CloneRetryMs);
    }
}

// Databases left by test processes that died before dropping them: their
// names carry the process id. Done once per process.
void dropOrphans(ServerConnection &server)
{
    static bool done = false;
    if (done)
        return;
    // Set before the work, so a sweep that fails is not repeated by later test cases.
    done = true;
    static const QRegularExpression re(QStringLiteral("^arvena_t_(\\d+)_"));
    // The escaped underscores match literally. As wildcards they would also list the arvena_tpl_
    // templates.
    for (const QString &name :
         server.column(QStringLiteral("select datname from pg_database where datname like 'arvena\\_t\\_%'"))) {
        // Signal 0 delivers nothing and only checks whether the process exists. ESRCH means that
        // it is gone; a process of another user gives EPERM instead, and its database is kept. An
        // id that is in use again also keeps the old database, until a later run.
        const auto m = re.match(name);
        if (m.hasMatch() && kill(pid_t(m.captured(1).toLongLong()), 0) != 0 && errno == ESRCH)
            server.exec(QStringLiteral("drop database if exists %1 with (force)").arg(q(name)));
    }
}

} // namespace

namespace {

db::ConnectionSettings localSocketAs(const QString &role)
{
    db::ConnectionSettings s;
    s.server.clear();
    s.winAuth = false;
    s.user = role;
    return s;
}

} // namespace

db::ConnectionSettings testServerSettings()
{
    return localSocketAs(AdminRole);
}

db::ConnectionSettings testMemberSettings()
{
    return localSocketAs(TesterRole);
}

QString sourceDbFolder()
{
    // A variable that is set but empty counts as unset.
    QString root = qEnvironmentVariable("ARVENA_SOURCE_DIR");
    if (root.isEmpty())
        root = QStringLiteral(ARVENA_DEFAULT_SOURCE_DIR);
    return QDir(root).filePath(QStringLiteral("db"));
}

// On each early return m_connection stays null, so isValid() is false and m_error holds the
// reason. After a template was rebuilt, m_error can still hold the text of the first attempt, so
// success is judged by isValid() and not by an empty error().
TestDatabase::TestDatabase(Kind kind) : m_name(uniqueName(QStringLiteral("arvena_t")))
{
    ServerConnection server;
    if (!server.isOpen()) {
        m_error = server.error();
        return;
    }
    dropOrphans(server);
    bool ok = ensureTester(server, &m_error);
    if (!ok)
        return;
    ok = false;
    if (kind == Empty) {
        ok = createEmpty(server, m_name, &m_error);
    } else {
        // Another checkout with other SQL files may drop this template meanwhile: build it again.
        const QString tpl = templateName(&m_error);
        // Up to three rounds of building and cloning. Only "does not exist" leads to another
        // round, since that is what a template dropped between the two steps gives; other errors
        // would just repeat.
        for (int attempt = 0; !ok && attempt < 3 && !tpl.isEmpty(); ++attempt) {
            ok = ensureTemplate(server, tpl, &m_error) && cloneTemplate(server, tpl, m_name, &m_error);
            if (!ok && !m_error.contains(QLatin1String("does not exist")))
                break;
        }
    }
    if (!ok)
        return;
    // Must be set before bindSession below: it issues its token through adminDatabase(), which
    // opens nothing until m_created is true.
    m_created = true;
    // Kept in a local until it is open and bound, so database() never hands out a half-prepared
    // connection.
    auto conn = std::make_unique<db::ScopedConnection>(QStringLiteral("arvena-test"));
    QSqlDatabase d = conn->database();
    if (!openDatabase(d, settings(), m_name, m_error))
        return;
    if (kind == WithSchema && bindSession(d, 0, &m_error).isEmpty())
        return;
    m_connection = std::move(conn);
}

// Both own connections go first. The drop runs even when construction failed, because a clone
// whose grants failed already exists; "if exists" covers the case where nothing was made.
TestDatabase::~TestDatabase()
{
    m_connection.reset();
    m_admin.reset();
    dropDatabase(m_name);
}

QSqlDatabase TestDatabase::database() const
{
    return m_connection ? m_connection->database() : QSqlDatabase();
}

db::ConnectionSettings TestDatabase::settings() const
{
    db::ConnectionSettings s = testMemberSettings();
    s.database = m_name;
    return s;
}

QSqlDatabase TestDatabase::adminDatabase() const
{
    if (!m_admin && m_created) {
        auto conn = std::make_unique<db::ScopedConnection>(QStringLiteral("arvena-test-admin-") + m_name);
        QSqlDatabase d = conn->database();
        QString error;
        // Only an open connection is kept. After a failure m_admin stays null, so the caller gets
        // an invalid QSqlDatabase and the next call tries again.
        if (openDatabase(d, testServerSettings(), m_name, error))
            m_admin = std::move(conn);
        else
            qWarning().noquote() << "admin connection:" << error;
    }
    return m_admin ? m_admin->database() : QSqlDatabase();
}

QString TestDatabase::issueToken(int userId, QString *error) const
{
    // Two random 64-bit numbers in hex, at most 32 digits, as leading zeros are not padded.
    const QString token = QString::fromLatin1(QByteArray::number(QRandomGenerator::global()->generate64(), 16)
                                              + QByteArray::number(QRandomGenerator::global()->generate64(), 16));
    try {
        // The table gets only the SHA-256 of the token, so the returned string is the one place to
        // get its plain text. User 7 gives kind C with user_id 7; user 0 gives kind S, and nullif
        // turns the id into null.
        db::execute(adminDatabase(),
                    QStringLiteral("insert into arvena_auth.tokens (hash, kind, user_id, sign_ins) "
                                   "values (sha256(convert_to(?, 'UTF8')), ?, nullif(?, 0), 1)"),
                    {token, userId > 0 ? QStringLiteral("C") : QStringLiteral("S"), userId});
    } catch (const db::DatabaseError &e) {
        if (error)
            *error = e.message();
        return QString();
    }
    return token;
}

QString TestDatabase::bindSession(const QSqlDatabase &conn, int userId, QString *error) const
{
    const QString token = issueToken(userId, error);
    if (token.isEmpty())
        return token;
    try {
        // The token is captured by value because the restore hook outlives this call. The
        // connection comes in as a parameter, so the same function serves the first binding and
        // the later ones. The hook is added only after the first binding succeeded.
        const auto bind = [token](const QSqlDatabase &d) {
            db::execute(d, QStringLiteral("select dbo.app_bind(?)"), {token});
        };
        bind(conn);
        db::addRestoreHook(conn, bind);
    } catch (const db::DatabaseError &e) {
        if (error)
            *error = e.message();
        return QString();
    }
    return token;
}

int TestDatabase::signInAnew(const QString &login, const QString &password) const
{
    const MemberConnection member(*this);
    return signIn(member.db(), login, password);
}

bool TestDatabase::execAsOwner(const QString &sql, QString *error)
{
    const QSqlDatabase d = adminDatabase();
    try {
        // The admin connection is shared by later calls, so the role has to be reset on both
        // paths. If it stayed set, later admin statements would run as the owner.
        db::execute(d, QStringLiteral("set role %1").arg(schema::OwnerRole));
        db::runSqlScript(d, sql);
        db::execute(d, QStringLiteral("reset role"));
        return true;
    } catch (const db::DatabaseError &e) {
        if (error)
            *error = e.message();
        else
            qWarning().noquote() << sql << "->" << e.message();
        // QSqlQuery::exec reports failure by its result and does not throw, so it can be used
        // within the handler.
        QSqlQuery(d).exec(QStringLiteral("reset role"));
        return false;
    }
}

// A failed open only logs a warning; the object still exists, and db() then returns a connection
// that is not open.
MemberConnection::MemberConnection(const TestDatabase &database) : m_conn(QStringLiteral("arvena-test-member"))
{
    QSqlDatabase d = m_conn.database();
    QString error;
    if (!openDatabase(d, database.settings(), database.name(), error))
        qWarning().noquote() << "member connection:" << error;
}

bool openDatabase(QSqlDatabase &db, const db::ConnectionSettings &settings, const QString &database, QString &error)
{
    try {
        db::openDatabase(db, settings, database);
        return true;
    } catch (const db::DatabaseError &e) {
        error = e.message();
        return false;
    }
}

// Returns 0 both for a refusal and for a database error; only the error logs a warning. `token` is
// written on success only.
int signIn(const QSqlDatabase &conn, const QString &login, const QString &password, QString *token)
{
    try {
        QSqlQuery id = db::execute(conn, QStringLiteral("select coalesce(dbo.app_user_id_of_login(?), 0)"), {login});
        const QString userId = id.next() ? id.value(0).toString() : QStringLiteral("0");
        // The user id is part of the digest: password "abc" for user 7 is hashed as "abc@7",
        // giving 40 hex digits. An unknown login counts as user 0, and the server is still asked,
        // so that it makes the decision.
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash((password + QLatin1Char('@') + userId).toUtf8(), QCryptographicHash::Sha1)
                .toHex());
        QSqlQuery q = db::execute(conn, QStringLiteral("select user_id, token from dbo.app_sign_in(?, ?, 'test')"),
                                  {login, digest});
        if (!q.next())
            return 0;
        if (token)
            *token = q.value(1).toString();
        return q.value(0).toInt();
    } catch (const db::DatabaseError &e) {
        qWarning().noquote() << "sign-in:" << e.message();
        return 0;
    }
}

bool terminateBackend(const QSqlDatabase &db)
{
    // A role may end its own sessions: a second connection as the same login.
    const QString name = QStringLiteral("arvena-test-terminator");
    bool terminated = false;
    {
        // cloneDatabase copies the settings but does not open the connection, hence the open()
        // below. The block ends the lives of `killer` and its query before removeDatabase, which
        // Qt requires to be called with no copies in use.
        QSqlDatabase killer = QSqlDatabase::cloneDatabase(db, name);
        try {
            QSqlQuery pid = db::execute(db, QStringLiteral("select pg_backend_pid()"));
            if (killer.open() && pid.next()) {
                // The second argument makes the server wait up to 10000 ms for the process to end;
                // when that time runs out the result is false.
                QSqlQuery q =
                    db::execute(killer, QStringLiteral("select pg_terminate_backend(?, 10000)"), {pid.value(0)});
                terminated = q.next() && q.value(0).toBool();
            }
        } catch (const db::DatabaseError &) {
        }
        killer.close();
    }
    QSqlDatabase::removeDatabase(name);
    return terminated;
}

// Each call has a connection of its own, so session settings made by one statement do not carry
// over to the next call.
bool execOnServer(const QString &sql, QString *error)
{
    ServerConnection server;
    if (!server.isOpen()) {
        if (error)
            *error = server.error();
        return false;
    }
    return server.exec(sql, error);
}

bool ensureTesterRole(QString *error)
{
    ServerConnection server;
    if (!server.isOpen()) {
        if (error)
            *error = server.error();
        return false;
    }
    return ensureTester(server, error);
}

// With force the server ends sessions still open on the database, such as one of a
// MemberConnection that is still alive, which would otherwise make the drop fail.
bool dropDatabase(const QString &name, QString *error)
{
    return execOnServer(QStringLiteral("drop database if exists %1 with (force)").arg(q(name)), error);
}

} // namespace arvena::test
