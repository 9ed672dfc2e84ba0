#include "shell/logs/core/dataauditapproval.h"

#include "framework/core/editlock.h"
#include "platform/db/connection.h"
#include "platform/db/idarray.h"
#include "platform/system/exception.h"
#include "shell/core/helpers/passwords.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/syslogs.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace arvena::logs {

namespace {
// The record's table and column, checked against the audited fields before
// they become part of a statement.
QPair<QString, QString> auditedTarget(const DataAuditApproval::Entry &entry)
{
    if (!SysLogWriter::IsAuditedField(entry.table, entry.field) || !db::isSafeIdentifier(entry.table)
        || !db::isSafeIdentifier(entry.field))
        throw Exception(QStringLiteral("Pole \"%1.%2\" nie podlega audytowi danych (wpis %3).")
                            .arg(entry.table, entry.field)
                            .arg(entry.id));
    return {QStringLiteral("dbo.") + db::quoteIdentifier(entry.table), db::quoteIdentifier(entry.field)};
}
} // namespace

DataAuditApproval::DataAuditApproval(QSqlDatabase db) : m_db(std::move(db)) {}

QString DataAuditApproval::auditedText(const QString &stored)
{
    return UnQuotText(stored);
}

QList<DataAuditApproval::Entry> DataAuditApproval::pending(const QList<int> &ids) const
{
    QList<Entry> entries;
    if (ids.isEmpty())
        return entries;
    QSqlQuery q = db::execute(m_db,
                              QStringLiteral("select id, record_table, record_id, field_name, field_value, field_hash "
                                             "from sys_data_audits where approved = 'no' and sys_deleted = 'no' "
                                             "and id = any(?::int[]) order by id"),
                              {db::idArray(ids)}, db::Access::Read);
    while (q.next())
        entries.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toString(),
                        q.value(4).toString(), q.value(5).toString()});
    return entries;
}

QString DataAuditApproval::currentValue(const Entry &entry) const
{
    const auto [table, column] = auditedTarget(entry);
    QSqlQuery q = db::execute(m_db, QStringLiteral("select %1::text from %2 where id = ?").arg(column, table),
                              {entry.recordId}, db::Access::Read);
    return q.next() ? auditedText(q.value(0).toString()) : QString();
}

DataAuditApproval::Outcome DataAuditApproval::approve(const Entry &entry, int *holder) const
{
    // The entry window's save would otherwise write over the approved entry.
    if (const int editing = fw::EditLock::liveHolder(m_db, QStringLiteral("sys_data_audits"), entry.id)) {
        if (holder)
            *holder = editing;
        return Outcome::EntryEdited;
    }
    if (ValueHash(currentValue(entry)) != entry.hash)
        return Outcome::RecordChanged;
    // The entry window may have corrected the value; the record keeps text
    // in its stored quote form, an empty value as NULL, as its window does.
    // The server writes it and marks the entry approved by the signed-in user.
    const QString value = auditedText(entry.value);
    db::execute(m_db, QStringLiteral("select dbo.approve_data_audit(?, ?, ?)"),
                {entry.id, value.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QuotText(value)),
                 ValueHash(value)});
    return Outcome::Applied;
}

} // namespace arvena::logs
