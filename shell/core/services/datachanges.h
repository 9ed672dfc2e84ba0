#pragma once
#include <QChar>
#include <QSqlDatabase>
#include <QString>

namespace arvena {

class UserSession;

// The change history of documents (data_changes): one row per added, deleted
// or changed record, per changed field and per changed set of linked rows.
// Rows are only ever appended.
class DataChanges {
public:
    explicit DataChanges(const UserSession &session);

    // Appends one row as the signed-in user at the server's time. The texts
    // are trimmed; descriptions and values keep their quotes as "&#34;" and
    // "&#39;". All values are bound. A failure is swallowed (false), and inside
    // the caller's transaction it does not abort it; a lost connection still
    // throws db::ConnectionLost.
    bool RegisterDataChange(QChar AChangeType, const QString &ATableName, int ARecordID, const QString &ARecordDesc,
                            bool AExternalData, const QString &AColumnName, const QString &AColumnDesc,
                            const QString &AOldValue, const QString &ANewValue, const QString &AOldIDS,
                            const QString &ANewIDS) const;

private:
    const UserSession &m_session;
};

} // namespace arvena
