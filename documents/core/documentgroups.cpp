/*
 * Maintains dokumenty.group_id, the value that related documents share. join and detach each open
 * a transaction and run leave inside it, so clearing the old id, dissolving a lone remainder and
 * setting the new id take effect together.
 */
#include "documents/core/documentgroups.h"

#include "framework/core/transaction.h"
#include "platform/db/connection.h"
#include "platform/system/exception.h"

#include <QSqlQuery>

namespace arvena::documents {

QVariant DocumentGroups::groupOf(int documentId) const
{
    QSqlQuery q = db::execute(m_db, QStringLiteral("select group_id from dokumenty where id = ?"), {documentId},
                              db::Access::Read);
    return q.next() ? q.value(0) : QVariant();
}

void DocumentGroups::join(int documentId, int partnerId) const
{
    fw::Transaction tx(m_db);
    // Leaving must come before the partner's group is read: if these two were the only members,
    // leaving dissolves that group, and an id read earlier would be stale.
    leave(documentId);
    // The partner's group, or a new one given to the partner first.
    QSqlQuery group = db::execute(m_db,
                                  QStringLiteral("update dokumenty set group_id = coalesce(group_id, "
                                                 "nextval('dbo.dokumenty_group_seq')) where id = ? returning group_id"),
                                  {partnerId});
    if (!group.next())
        throw Exception(QStringLiteral("Nie odnaleziono dokumentu."));
    db::execute(m_db, QStringLiteral("update dokumenty set group_id = ? where id = ?"), {group.value(0), documentId});
    tx.commit();
}

void DocumentGroups::leave(int documentId) const
{
    // The "mine" part sees the row as it was before the update, so the statement returns the old
    // group id; returning group_id directly would give NULL. No row comes back for a document
    // without a group.
    QSqlQuery q = db::execute(m_db,
                              QStringLiteral("with mine as (select group_id from dokumenty where id = ? and group_id is "
                                             "not null) update dokumenty set group_id = null where id = ? and group_id "
                                             "is not null returning (select group_id from mine)"),
                              {documentId, documentId});
    // A group left with one member is dissolved, whoever may see that member.
    if (q.next())
        db::execute(m_db, QStringLiteral("select dbo.document_dissolve_lone_group(?)"), {q.value(0)});
}

void DocumentGroups::detach(int documentId) const
{
    fw::Transaction tx(m_db);
    leave(documentId);
    tx.commit();
}

} // namespace arvena::documents
