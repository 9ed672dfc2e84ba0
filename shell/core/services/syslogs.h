#pragma once
#include <QSqlDatabase>
#include <QString>

class QObject;

namespace arvena {

class UserSession;

// The operation log (sys_logs, sys_logs_fields) and the data audit
// (sys_data_audits) of the personal-data modules, written as the signed-in user.
class SysLogWriter {
public:
    explicit SysLogWriter(const UserSession &session);

    static bool IsLoggedModule(const QString &module);
    static bool IsAuditedModule(const QString &module);
    static bool IsAnonymizableModule(const QString &module);
    // Whether a column of a table is one of the audited fields of the audited
    // modules (compared exactly). Approval writes only into these.
    static bool IsAuditedField(const QString &table, const QString &column);
    // Whether an editor takes part in field logging: its "tag" property is 9
    // or less (none counts as 0) and it is not a memo (a multi-line text
    // editor). Looked at through QObject, so no widget is needed here.
    static bool IsLoggableControl(const QObject *editor);
    // A title above 1000 characters keeps 997 and "...".
    static QString cutTitle(const QString &title);

    // Id of the new row; 0 (nothing written) for a module that is not logged.
    int AddSysLog(const QString &module, const QString &operationType, int recordId, const QString &recordTitle) const;
    // Id of the new row; 0 (nothing written) when logId is 0.
    int AddSysLogField(int logId, const QString &column, const QString &label, const QString &newDisplayed,
                       const QString &newStored, const QString &oldDisplayed, const QString &oldStored,
                       int ordering) const;
    void DeleteSysLog(int logId) const;
    // Id of the row holding this value (existing or new); 0 when the module is
    // not audited or the value is empty.
    int AddDataAudit(const QString &module, const QString &table, int recordId, const QString &column,
                     const QString &value, const QString &label, const QString &recordTitle) const;

private:
    const UserSession &m_session;
};

} // namespace arvena
