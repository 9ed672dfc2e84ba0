#include "documents/core/documentcategories.h"

#include "framework/core/transaction.h"
#include "platform/db/connection.h"
#include "platform/db/idarray.h"

#include <QSqlQuery>

namespace arvena::documents {

QString DocumentCategories::listQuery()
{
    return QStringLiteral("select DK.id, DK.kategoria_id, dbo.GetDocumentCategoryPath(DK.kategoria_id) as nazwa, "
                          "U.imie_nazwisko as created_by from dokumenty_kategorie DK "
                          "left join kategorie_dokumentow K on K.id = DK.kategoria_id "
                          "left join uzytkownicy U on U.id = DK.sys_user "
                          "where DK.dokument_id = ? order by K.nazwa, DK.id");
}

int DocumentCategories::add(int documentId, const QList<int> &categoryIds) const
{
    if (categoryIds.isEmpty())
        return 0;
    QSqlQuery q = db::execute(
        m_db,
        QStringLiteral("insert into dokumenty_kategorie (dokument_id, kategoria_id, sys_date, sys_user) "
                       "select ?, K.id, localtimestamp, ? from kategorie_dokumentow K "
                       "where K.id = any(?::int[]) and K.sys_deleted = 'no' and not exists "
                       "(select 1 from dokumenty_kategorie D where D.dokument_id = ? and D.kategoria_id = K.id) "
                       "order by K.id returning id"),
        {documentId, m_userId, db::idArray(categoryIds), documentId});
    int last = 0;
    while (q.next())
        last = q.value(0).toInt();
    return last;
}

void DocumentCategories::remove(int documentId, const QList<int> &rowIds) const
{
    if (rowIds.isEmpty())
        return;
    db::execute(m_db, QStringLiteral("delete from dokumenty_kategorie where id = any(?::int[]) and dokument_id = ?"),
                {db::idArray(rowIds), documentId});
}

void DocumentCategories::replace(int documentId, int categoryId) const
{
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
    q.next();
    return q.value(0).toInt();
}

} // namespace arvena::documents
