/*
 * Takes the program from its configuration file to an open, version-checked database, and turns
 * driver errors into text for the user. The configuration is read first, then connectAndCheck
 * opens the same handle twice: on the maintenance database to look for the target, then on the
 * target itself. A failure in either stage ends the pass with errorDesc filled.
 * translateRightNames is a separate step that needs an open connection and a loaded language,
 * since it writes translated texts into the rights table.
 */
#include "shell/core/services/dbconnect.h"

#include "platform/db/connection.h"
#include "shell/core/translation/translation.h"
#include "storage/ini/meminifile.h"

#include <QSqlQuery>
#include <QStringList>

namespace arvena {

// Missing keys take the defaults given here, so an empty file means Windows authentication, an
// encrypted connection and port 1433. The server text is adjusted last because it depends on
// winAuth, directMode and the port.
DatabaseConfig readDatabaseConfig(const TMemIniFile &ini, const QString &computerNameUpper)
{
    const QString section = QStringLiteral("Database");
    DatabaseConfig c;
    auto &s = c.settings;
    s.user = ini.ReadString(section, QStringLiteral("User"), QString());
    s.password = ini.ReadString(section, QStringLiteral("Password"), QString());
    s.database = ini.ReadString(section, QStringLiteral("Name"), QStringLiteral("vantorel_arvena"));
    s.server = ini.ReadString(section, QStringLiteral("Server"), QString());
    c.port = ini.ReadInteger(section, QStringLiteral("Port"), 1433);
    s.winAuth = ini.ReadBool(section, QStringLiteral("WinAuth"), true);
    s.directMode = ini.ReadBool(section, QStringLiteral("DirectMode"), false);
    s.disconnectMode = ini.ReadBool(section, QStringLiteral("DisconnectMode"), false);
    s.encrypted = ini.ReadBool(section, QStringLiteral("ConnectionEncrypted"), true);
    c.configEncrypted = ini.ReadBool(QStringLiteral("System"), QStringLiteral("ConfigEncrypted"), true);
    // Server "db1" with port 1433 becomes "tcp:db1,1433". In the other modes the text stays as
    // entered and the port is only kept in the result.
    if (!s.winAuth && !s.directMode)
        s.server = QStringLiteral("tcp:%1,%2").arg(s.server).arg(c.port);
    // The tcp form is never empty, so this default applies under Windows authentication or direct
    // mode. Computer "PC7" gives "PC7\SQLEXPRESS".
    if (s.server.trimmed().isEmpty())
        s.server = (computerNameUpper + QStringLiteral("\\SQLEXPRESS")).toUpper();
    return c;
}

namespace {
// The name is put between two separately translated fragments, so each fragment needs its own
// entry in the language file.
QString missingDatabase(const QString &name)
{
    return TranslateText(QStringLiteral("Brak bazy danych")) + QStringLiteral(" \"") + name + QStringLiteral("\" ")
           + TranslateText(QStringLiteral("na wyspecyfikowanym serwerze SQL."));
}

// Hosted users are told to restart for the update and see no numbers. Others get both versions:
// database 41 and program 42 end in " (S41/C42)".
QString versionMismatch(int dbVersion, int appDbVersion, bool hostedMode)
{
    const QString outdated = TranslateText(QStringLiteral("Nieaktualna wersja programu"));
    if (hostedMode)
        return outdated + QStringLiteral(". ")
               + TranslateText(QStringLiteral("Uruchom program ponownie w celu instalacji aktualizacji."));
    return outdated + QStringLiteral(" (S%1/C%2)").arg(dbVersion).arg(appDbVersion);
}

// The driver's text without the indents and blank lines libpq puts in it.
QString trimmedLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // simplified() also collapses blanks inside the line, so a tab-indented line comes out
        // flush left with single spaces.
        const QString trimmed = line.simplified();
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    return lines.join(QLatin1Char('\n'));
}

// True at the first fragment found, ignoring case; an empty list gives false.
bool containsAny(const QString &text, std::initializer_list<const char *> needles)
{
    for (const char *needle : needles)
        if (text.contains(QLatin1String(needle), Qt::CaseInsensitive))
            return true;
    return false;
}
} // namespace

// Matching is by English fragments, so a message in another language usually ends as Other. The
// first matching group wins, which makes the order of the tests part of the result.
ConnectFailure classifyConnectError(const QString &driverMessage)
{
    // The server's own refusals come first: they also carry "connection to
    // server ... failed:" in front.
    if (containsAny(driverMessage, {"authentication failed", "password", "role \"", "no pg_hba.conf entry",
                                    "permission denied for database", "CONNECT privilege"}))
        return ConnectFailure::BadLogin;
    // Both fragments are required, because "does not exist" alone can also be said of other
    // objects. A message such as: database "x" does not exist, passes both tests.
    if (driverMessage.contains(QLatin1String("database \"")) && driverMessage.contains(QLatin1String("does not exist")))
        return ConnectFailure::NoDatabase;
    // Besides network failures this covers a server that answers but is still starting or stopping
    // ("the database system is ...").
    if (containsAny(driverMessage,
                    {"could not connect", "Connection refused", "No such file or directory",
                     "could not translate host name", "timeout expired", "Network is unreachable", "No route to host",
                     "the database system is", "server closed the connection", "Is the server running"}))
        return ConnectFailure::ServerUnreachable;
    return ConnectFailure::Other;
}

QString connectFailureSentence(ConnectFailure failure)
{
    // There is no default branch, so a compiler that checks enum switches can point out a cause
    // added later without a sentence.
    switch (failure) {
    case ConnectFailure::ServerUnreachable:
        return TranslateText(QStringLiteral("Serwer bazy danych nie odpowiada. Sprawdź, czy jest uruchomiony i "
                                            "osiągalny z tego komputera."));
    case ConnectFailure::BadLogin:
        return TranslateText(QStringLiteral("Serwer bazy danych odrzucił login lub hasło. Sprawdź dane logowania "
                                            "w ustawieniach połączenia."));
    case ConnectFailure::NoDatabase:
        return TranslateText(QStringLiteral("Na serwerze nie ma bazy danych o podanej nazwie."));
    case ConnectFailure::Other:
        break;
    }
    return TranslateText(QStringLiteral("Nie udało się połączyć z bazą danych."));
}

// The cause is taken from the cleaned text, the same text the user sees. An empty driver message
// classifies as Other and gives the sentence alone, without the trailing blank line.
QString describeConnectError(const QString &driverMessage)
{
    const QString detail = trimmedLines(driverMessage);
    const QString sentence = connectFailureSentence(classifyConnectError(detail));
    return detail.isEmpty() ? sentence : sentence + QStringLiteral("\n\n") + detail;
}

namespace {
// Opens `database` on the server; false with the retry dialog's text when the
// driver refuses.
bool openOrDescribe(QSqlDatabase &db, const db::ConnectionSettings &settings, const QString &database,
                    const QString &computerNameUpper, QString &errorDesc)
{
    // Only database errors become text here; any other exception passes through to the caller.
    try {
        db::openDatabase(db, settings, database, computerNameUpper);
        return true;
    } catch (const db::DatabaseError &e) {
        errorDesc = describeConnectError(e.message());
        return false;
    }
}
} // namespace

// On success db is left open on the target database for the caller. connected becomes true only at
// the very end, so each early return reports a failure with its reason in errorDesc.
ConnectOutcome connectAndCheck(QSqlDatabase &db, const DatabaseConfig &config, int appDbVersion, bool hostedMode,
                               const QString &computerNameUpper, const std::function<void(const QString &)> &progress)
{
    ConnectOutcome out;
    const auto &s = config.settings;
    progress(QStringLiteral("Łączenie się z bazą danych..."));
    // The target may not exist, and connecting to it directly could not be told apart from other
    // refusals as clearly; the maintenance database allows asking for it by name.
    if (!openOrDescribe(db, s, db::maintenanceDatabase(), computerNameUpper, out.errorDesc)) {
        progress(QStringLiteral("Wystąpił problem z serwerem SQL"));
        return out;
    }
    progress(QStringLiteral("Połączenie uzyskane..."));
    progress(QStringLiteral("Sprawdzanie bazy danych..."));
    bool exists = false;
    try {
        exists = db::databaseExists(db, s.database);
    } catch (const db::DatabaseError &e) {
        // The connection was already open when this query failed, so it has to be closed here
        // before giving up.
        out.errorDesc = describeConnectError(e.message());
        db.close();
        return out;
    }
    // The handle is reused for the target database, so the maintenance connection must end first,
    // whether or not the target was found.
    db.close();
    if (!exists) {
        out.errorDesc = missingDatabase(s.database);
        return out;
    }
    if (!openOrDescribe(db, s, s.database, computerNameUpper, out.errorDesc)) {
        progress(QStringLiteral("Wystąpił problem z serwerem SQL"));
        return out;
    }
    // An unreadable or empty wersja counts as version 0 and fails the check.
    int dbVersion = 0;
    // The error is dropped on purpose: dbVersion keeps its 0 and the comparison below reports the
    // problem as a version mismatch.
    try {
        dbVersion = db::readSchemaVersion(db);
    } catch (const db::DatabaseError &) {
    }
    // The versions must be equal; a database newer than the program is refused just like an older
    // one.
    if (dbVersion != appDbVersion) {
        progress(QStringLiteral("Nieaktualna wersja programu"));
        out.errorDesc = versionMismatch(dbVersion, appDbVersion, hostedMode);
        db.close();
        return out;
    }
    out.connected = true;
    return out;
}

namespace {
// Writes the translated names of one right under a savepoint; false (and the
// row undone) when the server refuses it.
bool translateRow(const QSqlDatabase &db, const QString &update, const QSqlQuery &row)
{
    // The savepoint name is reused for each row, which works because it is released after a
    // success and a refused row ends the caller's loop.
    db::execute(db, QStringLiteral("savepoint right_name"));
    try {
        // The bound order follows the update's placeholders: group name, right name, then id,
        // while the row delivers id first (column 0).
        db::execute(
            db, update,
            QVariantList{TranslateText(row.value(1).toString()), TranslateText(row.value(2).toString()), row.value(0)});
    } catch (const db::ConnectionLost &) {
        // A dead connection cannot execute the rollback below, so this case goes straight to the
        // caller. The handler must stay ahead of the general one to be reached.
        throw;
    } catch (const db::DatabaseError &) {
        // Returns the transaction to a usable state, without which the caller's commit could not
        // keep the earlier rows.
        db::execute(db, QStringLiteral("rollback to savepoint right_name"));
        return false;
    }
    // Drops the savepoint so that they do not pile up over the loop; the row's change stays part
    // of the transaction.
    db::execute(db, QStringLiteral("release savepoint right_name"));
    return true;
}
} // namespace

// The handle is passed by value, but copies of a QSqlDatabase share one connection, so the
// transaction runs on the caller's connection.
int translateRightNames(QSqlDatabase db, const QString &languageCode)
{
    // The code becomes part of column names, which cannot be bound as values, so it must be a
    // plain identifier. Polish is the language of the source names and needs no copy.
    if (languageCode == QLatin1String("pl") || !db::isSafeIdentifier(languageCode))
        return 0;
    const QString group = db::quoteIdentifier(QStringLiteral("group_name_") + languageCode);
    const QString right = db::quoteIdentifier(QStringLiteral("right_name_") + languageCode);
    int written = 0;
    try {
        // This count spares the full rewrite at starts where nothing is missing. It runs before
        // the transaction, so the early return leaves nothing to undo.
        QSqlQuery missing = db::execute(
            db, QStringLiteral("select count(*) from uprawnienia where %1 is null or %2 is null").arg(group, right),
            QVariantList(), db::Access::Read);
        if (!missing.next() || missing.value(0).toInt() <= 0)
            return 0;
        if (!db.transaction())
            return 0;
        // All rights are read, not just the incomplete ones: one missing name causes the existing
        // translations to be written again too.
        QSqlQuery rows =
            db::execute(db, QStringLiteral("select id, nazwa_grupy, nazwa_uprawnienia from uprawnienia order by id"),
                        QVariantList(), db::Access::Read);
        const QString update = QStringLiteral("update uprawnienia set %1 = ?, %2 = ? where id = ?").arg(group, right);
        // PostgreSQL aborts the whole transaction on an error; the savepoint
        // of each row keeps the rows written before the one that failed.
        while (rows.next() && translateRow(db, update, rows))
            ++written;
    } catch (const db::DatabaseError &) {
        // The connection failed under the loop: the server has undone it.
        db.rollback();
        // The count is discarded because the rollback also removed the rows already written.
        return 0;
    }
    // Also reached when a row was refused: if the third of ten fails, the first two are committed
    // and the result is 2.
    db.commit();
    return written;
}

} // namespace arvena
