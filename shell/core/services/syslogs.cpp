/*
 * Records work on the personal-data modules in the database: operation entries with their changed
 * fields, and field values put forward for the data audit. AddSysLog yields the id that
 * AddSysLogField takes, and its 0 for an unlogged module turns the field calls into no-ops, so a
 * caller can run the whole sequence without asking first. AddDataAudit works apart from the log
 * and looks for the same value before it adds a row. The inserts go through insertRow, which turns
 * a database failure into an AppError with a translated message.
 */
#include "shell/core/services/syslogs.h"

#include "platform/db/connection.h"
#include "shell/core/helpers/passwords.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/services/apperror.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QObject>
#include <QPair>
#include <QStringList>
#include <QVariant>

namespace arvena {

namespace {
// The three lists hold the same names today but are kept apart, as each
// decides a different thing.
const QStringList kLoggedModules = {QStringLiteral("moduly_kontrahenci"), QStringLiteral("ustawienia_uzytkownicy")};
// Copied from kLoggedModules during static initialisation, which runs top to bottom within one
// source file, so both copies must stay below it.
const QStringList kAuditedModules = kLoggedModules;
const QStringList kAnonymizableModules = kLoggedModules;
// The editors marked for audit in the record windows of those modules.
const QList<QPair<QString, QString>> kAuditedFields = {{QStringLiteral("kontrahenci"), QStringLiteral("uwagi")},
                                                       {QStringLiteral("uzytkownicy"), QStringLiteral("uwagi")}};

// Inserts one row and returns its id; any failure becomes the AppError `info`.
int insertRow(const QSqlDatabase &db, const QString &sql, db::NamedValues values, const char *info)
{
    // The statement has to end in "returning id": the id is read from the first column of the
    // first row, and no row gives 0. The message is translated only on failure, and the SQL text
    // travels in the AppError with it.
    try {
        QSqlQuery q = db::execute(db, sql, values);
        return q.next() ? q.value(0).toInt() : 0;
    } catch (const std::exception &e) {
        throw AppError(e, TranslateText(QString::fromUtf8(info)), sql);
    }
}
} // namespace

// The session is held by reference and must outlive the writer. User id and login are read from it
// at each write, so an entry names whoever is signed in at that moment.
SysLogWriter::SysLogWriter(const UserSession &session) : m_session(session) {}

bool SysLogWriter::IsLoggedModule(const QString &module)
{
    return kLoggedModules.contains(module);
}
bool SysLogWriter::IsAuditedModule(const QString &module)
{
    return kAuditedModules.contains(module);
}
bool SysLogWriter::IsAnonymizableModule(const QString &module)
{
    return kAnonymizableModules.contains(module);
}

bool SysLogWriter::IsAuditedField(const QString &table, const QString &column)
{
    // Table and column must match as one pair, and case counts: {"kontrahenci", "uwagi"} is found,
    // {"Kontrahenci", "uwagi"} is not.
    return kAuditedFields.contains({table, column});
}

bool SysLogWriter::IsLoggableControl(const QObject *editor)
{
    if (!editor || editor->property("tag").toInt() > 9)
        return false;
    // inherits() compares class names up the whole inheritance chain, so subclasses of the two
    // memo editors are refused as well, and no widget header has to be included.
    return !editor->inherits("QPlainTextEdit") && !editor->inherits("QTextEdit");
}

QString SysLogWriter::cutTitle(const QString &title)
{
    // 1000 characters pass unchanged; 1001 become 997 plus three dots, which is 1000 again, so the
    // stored title never grows past 1000.
    return title.size() > 1000 ? title.left(997) + QStringLiteral("...") : title;
}

int SysLogWriter::AddSysLog(const QString &module, const QString &operationType, int recordId,
                            const QString &recordTitle) const
{
    if (!IsLoggedModule(module))
        return 0;
    // The placeholder :user occurs twice in the statement, so one value fills both user_id and
    // sys_user.
    return insertRow(m_session.database(),
                     QStringLiteral("insert into sys_logs (user_id, user_login, module, operation_type, record_id, "
                                    "record_title, sys_user) values (:user, :login, :module, :type, :record, "
                                    ":title, :user) returning id"),
                     {{":user", m_session.userID()},
                      {":login", m_session.UserName()},
                      {":module", module},
                      {":type", operationType},
                      {":record", recordId},
                      {":title", cutTitle(recordTitle)}},
                     "Wystąpił błąd podczas dodawania logów systemowych.");
}

int SysLogWriter::AddSysLogField(int logId, const QString &column, const QString &label, const QString &newDisplayed,
                                 const QString &newStored, const QString &oldDisplayed, const QString &oldStored,
                                 int ordering) const
{
    if (logId == 0)
        return 0;
    // Every value is stored in two forms: sys_new_value and sys_value take the new and old text as
    // displayed, sys_new_value2 and sys_value2 the same pair as stored. The column name is
    // lower-cased here, whatever spelling the caller used.
    return insertRow(m_session.database(),
                     QStringLiteral("insert into sys_logs_fields (sys_log_id, sys_field, sys_field2, sys_new_value, "
                                    "sys_new_value2, sys_value, sys_value2, ordering) values (:log, :field, :label, "
                                    ":newShown, :newStored, :oldShown, :oldStored, :ordering) returning id"),
                     {{":log", logId},
                      {":field", column.toLower()},
                      {":label", label},
                      {":newShown", newDisplayed},
                      {":newStored", newStored},
                      {":oldShown", oldDisplayed},
                      {":oldStored", oldStored},
                      {":ordering", ordering}},
                     "Wystąpił błąd podczas dodawania pola do logów systemowych.");
}

void SysLogWriter::DeleteSysLog(int logId) const
{
    // Members never delete log rows themselves: the server takes back only
    // the signed-in user's entry of the running transaction, with its fields.
    ExecSQLText({QStringLiteral("select dbo.delete_sys_log(?)"), {logId}}, m_session.database());
}

int SysLogWriter::AddDataAudit(const QString &module, const QString &table, int recordId, const QString &column,
                               const QString &value, const QString &label, const QString &recordTitle) const
{
    if (!IsAuditedModule(module))
        return 0;
    const QSqlDatabase db = m_session.database();
    const QString hash = ValueHash(value);
    // The value is looked up by its hash among the live rows of this field, whether approved or
    // not, so a value that is already recorded is not put forward again. The insert below stores
    // the same hash, which is what lets a later call find the row.
    const int existing =
        GetSQLValue({QStringLiteral("select id from sys_data_audits where module = ? and record_id = ? and "
                                    "field_name = ? and field_hash = ? and sys_deleted = 'no'"),
                     {module, recordId, column, hash}},
                    varInteger, false, db)
            .toInt();
    if (existing > 0)
        return existing;
    // Each field keeps at most one waiting value: the latest.
    ExecSQLText({QStringLiteral("select dbo.drop_waiting_audit(?, ?, ?)"), {module, recordId, column}}, db);
    // Tested only after the waiting value was dropped: clearing a field withdraws what was waiting
    // and puts nothing in its place.
    if (value.isEmpty())
        return 0;
    return insertRow(db,
                     QStringLiteral("insert into sys_data_audits (user_id, user_login, module, approved, record_table, "
                                    "record_id, record_title, field_name, field_title, field_value, field_hash, "
                                    "sys_user) values (:user, :login, :module, 'no', :table, :record, :title, "
                                    ":field, :label, :value, :hash, :user) returning id"),
                     {{":user", m_session.userID()},
                      {":login", m_session.UserName()},
                      {":module", module},
                      {":table", table},
                      {":record", recordId},
                      {":title", cutTitle(recordTitle)},
                      {":field", column},
                      {":label", label},
                      {":value", value},
                      {":hash", hash}},
                     "Wystąpił błąd podczas dodawania danych do audytu.");
}

} // namespace arvena
