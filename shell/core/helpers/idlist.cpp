/*
 * Keeps rows of a query in memory as small records that are read by position or searched by id.
 * Loading replaces the whole list and remembers the query, so Refresh can run it again. Positions
 * outside the list give 0 or an empty text instead of failing.
 */
#include "shell/core/helpers/idlist.h"

namespace arvena {

TIdList::TIdList(const QSqlDatabase &db, const QString &sql) : m_db(db)
{
    if (!sql.isEmpty())
        SetItems(sql);
}

void TIdList::SetItems(const QString &sql)
{
    RefreshSQL = sql;
    Clear();
    // A query that fails or has no rows gives an invalid QVariant, whose list is empty, so the
    // already cleared list stays empty.
    const QVariant rows = SQLToVarArray(sql, m_db);
    for (const QVariant &row : rows.toList()) {
        const QVariantList fields = row.toList();
        // The id and the text are both required; a one-column query loads nothing.
        if (fields.size() < 2)
            return;
        TIdListItem item;
        item.ID = fields[0].toInt();
        item.Value = fields[1].toString();
        if (fields.size() > 2)
            item.Tag = fields[2].toInt();
        m_items.append(item);
    }
}

int TIdList::Id(int index) const
{
    return index >= 0 && index < Count() ? m_items[index].ID : 0;
}

int TIdList::Tag(int index) const
{
    return index >= 0 && index < Count() ? m_items[index].Tag : 0;
}

QString TIdList::Value(int index) const
{
    return index >= 0 && index < Count() ? m_items[index].Value : QString();
}

int TIdList::GetIndexById(int id) const
{
    // With duplicate ids the first row in query order wins.
    for (int i = 0; i < Count(); ++i)
        if (m_items[i].ID == id)
            return i;
    return -1;
}

} // namespace arvena
