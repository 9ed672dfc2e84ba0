/*
 * Writes one history row per call to data_changes through a single parameterised insert. The
 * session supplies both the user id and the database connection, so the row joins whatever
 * transaction is open on that connection.
 */
#include "shell/core/services/datachanges.h"

#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/usersession.h"

#include <QVariantList>

namespace arvena {

namespace {
// Trims before quoting, so blanks at the ends never reach the table.
QString stored(const QString &text)
{
    return QuotText(text.trimmed());
}
} // namespace

// Only a reference is kept; the session must outlive this object.
DataChanges::DataChanges(const UserSession &session) : m_session(session) {}

bool DataChanges::RegisterDataChange(QChar AChangeType, const QString &ATableName, int ARecordID,
                                     const QString &ARecordDesc, bool AExternalData, const QString &AColumnName,
                                     const QString &AColumnDesc, const QString &AOldValue, const QString &ANewValue,
                                     const QString &AOldIDS, const QString &ANewIDS) const
{
    // Thirteen columns meet twelve bound values, because change_date is filled by localtimestamp;
    // keep the list below in column order.
    const SqlCommand insert(
        QStringLiteral("insert into data_changes (user_id, change_date, change_type, table_name, record_id, "
                       "record_description, external_data, column_name, column_description, old_value, new_value, "
                       "old_ids, new_ids) values (?, localtimestamp, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        QVariantList{m_session.userID(), QString(AChangeType.toUpper()), ATableName, ARecordID, stored(ARecordDesc),
                     AExternalData ? QStringLiteral("yes") : QStringLiteral("no"), AColumnName.trimmed(),
                     stored(AColumnDesc), stored(AOldValue), stored(ANewValue), AOldIDS.trimmed(), ANewIDS.trimmed()});
    return ExecSQLText(insert, m_session.database());
}

} // namespace arvena
