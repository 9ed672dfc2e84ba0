/*
 * Loads numbered migrations and server functions from a folder and brings a connected database up
 * to them. A fault in the files is kept in the source as its problem, and applySchema refuses such
 * a source before it touches the database. Otherwise it takes a session lock, makes the roles and
 * the schema, reads the stored version and runs the migrations above it, each committed together
 * with its number. The functions have no stored number and run again whenever the latest version
 * is reached.
 */
#include "db/apply/schema.h"

#include "platform/db/connection.h"
#include "platform/db/sqlscript.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace arvena::schema {

namespace {

// The *.sql files of a folder in name order; a file that cannot be read is
// named in `problem`.
QList<SqlFile> readFolder(const QString &folder, QString &problem)
{
    QList<SqlFile> files;
    const QDir dir(folder);
    // Name order is the order of execution: the zero-padded numbers sort the migrations, and the
    // functions need it too, since the last of them hands out owners and rights.
    for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            files.append({name, QString::fromUtf8(f.readAll()), 0});
        else if (problem.isEmpty())
            problem = QStringLiteral("Nie można odczytać pliku %1: %2").arg(f.fileName(), f.errorString());
    }
    return files;
}

// Runs `work` in one transaction, rolled back when it fails.
template <typename Work>
bool inTransaction(QSqlDatabase &db, QString &error, Work work)
{
    if (!db.transaction()) {
        error = db::errorText(db.lastError());
        return false;
    }
    // The commit counts as part of the work: when it fails, the change is rolled back and reported
    // like a failed statement. The driver's error is used only when `work` left no reason, so
    // `error` must be empty on entry.
    if (work() && db.commit())
        return true;
    if (error.isEmpty())
        error = db::errorText(db.lastError());
    db.rollback();
    return false;
}

bool recordVersion(QSqlDatabase &db, int version, QString &error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("update dbo.wersja set db_version = ?"));
    q.addBindValue(version);
    if (!q.exec()) {
        error = db::errorText(q.lastError());
        return false;
    }
    // No row affected means that the table is still empty, so the first number is inserted. The
    // table itself must have come with the migration just applied, in the same transaction.
    if (q.numRowsAffected() > 0)
        return true;
    q.prepare(QStringLiteral("insert into dbo.wersja (db_version) values (?)"));
    q.addBindValue(version);
    if (!q.exec()) {
        error = db::errorText(q.lastError());
        return false;
    }
    return true;
}

// Turns the script runner's exception into a false result, on which inTransaction rolls back.
bool applyFile(QSqlDatabase &db, const SqlFile &file, QString &error)
{
    try {
        db::runSqlScript(db, file.text);
        return true;
    } catch (const db::DatabaseError &e) {
        error = file.name + QStringLiteral(": ") + e.message();
        return false;
    }
}

} // namespace

SchemaSource SchemaSource::fromFolder(const QString &dbFolder)
{
    SchemaSource s;
    static const QRegularExpression re(QStringLiteral("^(\\d{4})_[A-Za-z0-9_]+\\.sql$"));
    for (SqlFile f : readFolder(dbFolder + QStringLiteral("/schema"), s.m_problem)) {
        const auto m = re.match(f.name);
        if (!m.hasMatch()) {
            s.m_problem = QStringLiteral("Nieprawidłowa nazwa pliku migracji: %1").arg(f.name);
            continue;
        }
        f.version = m.captured(1).toInt();
        s.m_migrations.append(f);
    }
    // Version i + 1 must stand at index i: files 0001, 0002 and 0004 stop at i = 2 with number 3
    // reported missing, and a number used twice is caught the same way.
    for (qsizetype i = 0; i < s.m_migrations.size() && s.m_problem.isEmpty(); ++i)
        if (s.m_migrations[i].version != i + 1)
            s.m_problem = QStringLiteral("Brak migracji numer %1").arg(i + 1);
    if (s.m_migrations.isEmpty() && s.m_problem.isEmpty())
        s.m_problem = QStringLiteral("Brak plików schematu w %1").arg(dbFolder);
    s.m_functions = readFolder(dbFolder + QStringLiteral("/functions"), s.m_problem);
    return s;
}

SchemaSource SchemaSource::embedded()
{
    return fromFolder(QStringLiteral(":/arvena-db"));
}

int SchemaSource::latestVersion() const
{
    return m_migrations.isEmpty() ? 0 : m_migrations.last().version;
}

QByteArray SchemaSource::digest() const
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const auto *list : {&m_migrations, &m_functions}) {
        for (const SqlFile &f : *list) {
            h.addData(f.name.toUtf8());
            // The zero byte marks where a name or text ends; without it, characters moved from one
            // to the next could leave the digest unchanged.
            h.addData(QByteArrayView("\0", 1));
            h.addData(f.text.toUtf8());
            h.addData(QByteArrayView("\0", 1));
        }
    }
    return h.result().toHex();
}

QString SchemaSource::problem() const
{
    return m_problem;
}

int currentSchemaVersion(const QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    // to_regclass gives null, not an error, for an unknown table, so a database without a version
    // (0) is told apart from one that cannot be read (-1).
    if (!q.exec(QStringLiteral("select to_regclass('dbo.wersja') is not null")) || !q.next()) {
        if (error)
            *error = db::errorText(q.lastError());
        return -1;
    }
    if (!q.value(0).toBool())
        return 0;
    try {
        return db::readSchemaVersion(db);
    } catch (const db::DatabaseError &e) {
        if (error)
            *error = e.message();
        return -1;
    }
}

namespace {

// For the time it lives: the files' notices ("already exists, skipping") are
// no news to anybody, and a second upgrade of the same database waits for the
// first instead of tripping over its half. The wait has no time limit: an
// upgrade that gave up on the lock would run alongside the other one.
class ApplySession {
public:
    // Only a reference is kept, so the connection must outlive this object.
    explicit ApplySession(const QSqlDatabase &db) : m_db(db) {}
    ~ApplySession()
    {
        if (!m_locked)
            return;
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("select pg_advisory_unlock(%1)").arg(LockKey));
        q.exec(QStringLiteral("reset client_min_messages"));
    }
    ApplySession(const ApplySession &) = delete;
    ApplySession &operator=(const ApplySession &) = delete;

    bool lock(QString &error)
    {
        try {
            db::execute(m_db, QStringLiteral("set client_min_messages = warning"));
            QSqlQuery timeout =
                db::execute(m_db, QStringLiteral("show lock_timeout"), QVariantList(), db::Access::Read);
            const QString saved = timeout.next() ? timeout.value(0).toString() : QStringLiteral("0");
            db::execute(m_db, QStringLiteral("set lock_timeout = 0"));
            db::execute(m_db, QStringLiteral("select pg_advisory_lock(%1)").arg(LockKey));
            // Set as soon as the lock is held, so that the destructor still releases it if
            // restoring lock_timeout fails.
            m_locked = true;
            // SET takes no bound values, so the saved text goes back through set_config; false
            // makes it last for the session and not just the transaction.
            db::execute(m_db, QStringLiteral("select set_config('lock_timeout', ?, false)"), {saved});
            return true;
        } catch (const db::DatabaseError &e) {
            error = e.message();
            return false;
        }
    }

private:
    static constexpr qint64 LockKey = 7341008;
    const QSqlDatabase &m_db;
    bool m_locked = false;
};

} // namespace

bool ensureAccessRoles(const QSqlDatabase &db, QString &error)
{
    // Another session may be creating them at the same moment.
    static const QString createRoles =
        QStringLiteral("do $$ begin "
                       "if not exists (select from pg_roles where rolname = '%1') then create role %1 nologin; end if; "
                       "if not exists (select from pg_roles where rolname = '%2') then create role %2 nologin; end if; "
                       "exception when duplicate_object or unique_violation then null; "
                       "end $$");
    static const QString joinOwner = QStringLiteral(
        "do $$ begin "
        "if not pg_has_role(current_user, '%1', 'MEMBER') then execute format('grant %1 to %I', current_user); end if; "
        "end $$");
    try {
        db::execute(db, createRoles.arg(OwnerRole, UsersRole));
        db::execute(db, joinOwner.arg(OwnerRole));
        return true;
    } catch (const db::DatabaseError &e) {
        error = e.message();
        return false;
    }
}

QString createDatabaseSql(const QString &name)
{
    // Only template0 may be copied with an encoding or locale other than its own.
    return QStringLiteral("create database %1 template template0 encoding 'UTF8' locale 'C.UTF-8' "
                          "locale_provider icu icu_locale 'pl-PL'")
        .arg(db::quoteIdentifier(name));
}

bool applySchema(QSqlDatabase &db, const SchemaSource &source, QString &error, int upToVersion)
{
    error.clear();
    if (!source.problem().isEmpty()) {
        error = source.problem();
        return false;
    }
    ApplySession session(db);
    if (!session.lock(error))
        return false;
    const int latest = source.latestVersion();
    // A number above the latest is capped: with latest 5, 9 gives 5.
    const int target = upToVersion < 0 ? latest : std::min(upToVersion, latest);
    // The migrations hand objects to the owner role: a new server has none yet.
    if (!ensureAccessRoles(db, error))
        return false;
    if (!exec(db, QStringLiteral("create schema if not exists dbo"), error))
        return false;
    // Read under the lock, so that a run that had to wait sees the version the other one left and
    // does not repeat its migrations.
    const int current = currentSchemaVersion(db, &error);
    if (current < 0)
        return false;
    if (current > latest) {
        error = QStringLiteral("Baza danych ma wersję %1, nowszą niż wersja programu (%2).").arg(current).arg(latest);
        return false;
    }
    // With current 3 and target 5, versions 4 and 5 run. Each commits on its own, so a failure in
    // 5 leaves the database at 4 and the next run starts with 5.
    for (const SqlFile &m : source.migrations()) {
        if (m.version <= current || m.version > target)
            continue;
        if (!inTransaction(db, error, [&] { return applyFile(db, m, error) && recordVersion(db, m.version, error); }))
            return false;
    }
    // A run that stops at an earlier version ends here, without the functions and the rights they
    // hand out.
    if (target < latest)
        return true;
    // all_of stops at the first file that fails, and the rollback takes back those before it, so
    // the old set of functions stays whole.
    return inTransaction(db, error, [&] {
        return std::all_of(source.functions().begin(), source.functions().end(),
                           [&](const SqlFile &f) { return applyFile(db, f, error); });
    });
}

bool exec(QSqlDatabase &db, const QString &sql, QString &error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    error = db::errorText(q.lastError());
    return false;
}

} // namespace arvena::schema
