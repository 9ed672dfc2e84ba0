/*
 * Lists, adds and removes the links between an owner row and its document categories. One set of
 * queries serves several link tables: the table and owner column names come from a
 * CategoryLinkTable and are placed in the SQL text, while values are bound as parameters.
 */
#include "documents/core/categorylinks.h"

#include "platform/db/connection.h"
#include "platform/db/idarray.h"

#include <QSqlQuery>

namespace arvena::documents {

namespace {
// The table's names come from this program, never from data; quoted all the same.
QString tableOf(const CategoryLinkTable &t)
{
    return db::quoteIdentifier(t.table);
}

QString ownerOf(const CategoryLinkTable &t)
{
    return db::quoteIdentifier(t.ownerColumn);
}
} // namespace

QString CategoryLinks::listQuery(const CategoryLinkTable &table)
{
    // The left joins keep a link whose category or user row is gone. Sorting uses the category's
    // own name, not the full path shown. The caller binds the owner id.
    return QStringLiteral("select DK.id, DK.kategoria_id, dbo.GetDocumentCategoryPath(DK.kategoria_id) as nazwa, "
                          "U.imie_nazwisko as created_by from %1 DK "
                          "left join kategorie_dokumentow K on K.id = DK.kategoria_id "
                          "left join uzytkownicy U on U.id = DK.sys_user "
                          "where DK.%2 = ? order by K.nazwa, DK.id")
        .arg(tableOf(table), ownerOf(table));
}

int CategoryLinks::add(int ownerId, const QList<int> &categoryIds) const
{
    if (categoryIds.isEmpty())
        return 0;
    // Categories that are deleted or already linked are skipped: with 3 linked, adding {3, 5}
    // inserts only 5. The owner id is bound twice, once per placeholder.
    QSqlQuery q = db::execute(m_db,
                              QStringLiteral("insert into %1 (%2, kategoria_id, sys_date, sys_user) "
                                             "select ?, K.id, localtimestamp, ? from kategorie_dokumentow K "
                                             "where K.id = any(?::int[]) and K.sys_deleted = 'no' and not exists "
                                             "(select 1 from %1 D where D.%2 = ? and D.kategoria_id = K.id) "
                                             "order by K.id returning id")
                                  .arg(tableOf(m_table), ownerOf(m_table)),
                              {ownerId, m_userId, db::idArray(categoryIds), ownerId});
    // Stays 0 when no row was inserted.
    int last = 0;
    while (q.next())
        last = q.value(0).toInt();
    return last;
}

void CategoryLinks::remove(int ownerId, const QList<int> &rowIds) const
{
    if (rowIds.isEmpty())
        return;
    // The owner condition leaves rows of another owner untouched even if their ids are passed.
    db::execute(m_db,
                QStringLiteral("delete from %1 where id = any(?::int[]) and %2 = ?").arg(tableOf(m_table),
                                                                                         ownerOf(m_table)),
                {db::idArray(rowIds), ownerId});
}

} // namespace arvena::documents
