/*
 * Writes and counts the category rows of one document. Adding and removing go through
 * CategoryLinks, set up afresh for each call with kDocumentCategoryLinks, while replacing and
 * counting run their own SQL on dokumenty_kategorie.
 */
#include "documents/core/documentcategories.h"

#include "documents/core/categorylinks.h"
#include "framework/core/transaction.h"
#include "platform/db/connection.h"

#include <QSqlQuery>

namespace arvena::documents {

QString DocumentCategories::listQuery()
{
    return CategoryLinks::listQuery(kDocumentCategoryLinks);
}

int DocumentCategories::add(int documentId, const QList<int> &categoryIds) const
{
    return CategoryLinks(m_db, kDocumentCategoryLinks, m_userId).add(documentId, categoryIds);
}

void DocumentCategories::remove(int documentId, const QList<int> &rowIds) const
{
    CategoryLinks(m_db, kDocumentCategoryLinks, m_userId).remove(documentId, rowIds);
}

void DocumentCategories::replace(int documentId, int categoryId) const
{
    // The delete has no sys_deleted filter, so rows only marked deleted go too. One transaction
    // holds both statements, so the old categories are not given up unless the new one is stored.
    fw::Transaction tx(m_db);
    db::execute(m_db, QStringLiteral("delete from dokumenty_kategorie where dokument_id = ?"), {documentId});
    db::execute(m_db,
                QStringLiteral("insert into dokumenty_kategorie (dokument_id, kategoria_id, sys_date, sys_user) "
                               "values (?, ?, localtimestamp, ?)"),
                {documentId, categoryId, m_userId});
    tx.commit();
}

int DocumentCategories::count(int documentId) const
{
    QSqlQuery q = db::execute(
        m_db, QStringLiteral("select count(*) from dokumenty_kategorie where dokument_id = ? and sys_deleted = 'no'"),
        {documentId}, db::Access::Read);
    // count(*) without grouping yields exactly one row, so next() needs no check.
    q.next();
    return q.value(0).toInt();
}

} // namespace arvena::documents
