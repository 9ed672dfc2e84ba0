#include "documents/core/documentregister.h"

#include "platform/db/connection.h"
#include "platform/system/exception.h"

#include <QSqlQuery>

namespace arvena::documents {

namespace {
QList<int> readIds(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    QSqlQuery q = db::execute(db, sql, params, db::Access::Read);
    QList<int> ids;
    while (q.next())
        ids << q.value(0).toInt();
    return ids;
}

QString joined(const QStringList &ids)
{
    return ids.join(QLatin1Char(','));
}
} // namespace

DocumentViewer ReadDocumentViewer(const QSqlDatabase &db, int userId, bool runningListed, bool sameGroupRight)
{
    DocumentViewer viewer;
    viewer.userId = userId;
    viewer.runningListed = runningListed;
    viewer.positions = readIds(db,
                               QStringLiteral("select stanowisko_id from stanowiska_uzytkownicy where uzytkownik_id = "
                                              "? and sys_deleted = 'no' order by stanowisko_id"),
                               {userId});
    if (sameGroupRight)
        for (int position : viewer.positions)
            viewer.sameGroupRoles << readIds(
                db, QStringLiteral("select roleid from dbo.GetRolesFromTheSameGroup(?) order by roleid"), {position});
    return viewer;
}

QString DocumentParticipantCondition(const DocumentViewer &viewer)
{
    // Every entry is an integer: the pattern list is built from numbers only.
    QStringList patterns{QStringLiteral("'%;%1;%'").arg(viewer.userId)};
    for (int id : viewer.positions + viewer.sameGroupRoles)
        patterns << QStringLiteral("'%;-%1;%'").arg(id);
    patterns.removeDuplicates();
    return QStringLiteral("K.lista_uczestnikow like any (array[%1])").arg(joined(patterns));
}

QString DocumentVisibilityCondition(const DocumentViewer &viewer)
{
    const QString statuses = viewer.runningListed ? QStringLiteral("'run', 'can', 'fin'") : QStringLiteral("'can', 'fin'");
    QString condition = QStringLiteral("K.sys_deleted = 'no' and (K.postepowanie_status is null or "
                                       "K.postepowanie_status in (%1))")
                            .arg(statuses);
    if (viewer.userId == 1)
        return condition;
    // An unset restriction restricts nothing.
    return condition
           + QStringLiteral(" and (coalesce(K.widoczny_tylko_dla_uczestnikow, 'no') = 'no' or "
                            "K.postepowanie_status = 'run' or %1)")
                 .arg(DocumentParticipantCondition(viewer));
}

QString DocumentCategoryCondition(const CategorySelection &selection)
{
    if (!selection.any)
        return QString();
    // Semi-joins on the links: a document is listed once, and the server
    // hashes the categories' documents once instead of probing per row.
    const QString live = QStringLiteral("select DK.dokument_id from dokumenty_kategorie DK where DK.sys_deleted = "
                                        "'no' and DK.dokument_id is not null");
    QStringList parts;
    if (!selection.ids.isEmpty())
        parts << QStringLiteral("K.id in (%1 and DK.kategoria_id in (%2))").arg(live, joined(selection.ids));
    if (selection.uncategorised)
        parts << QStringLiteral("K.id not in (%1)").arg(live);
    return parts.join(QStringLiteral(" or "));
}

QList<DocumentTypeTab> ReadDocumentTypeTabs(const QSqlDatabase &db, int userId, bool administrator)
{
    const QString sql = administrator
                            ? QStringLiteral("select id, dbo.UnQuotText(nazwa) from typy_dokumentow where "
                                             "sys_deleted = 'no' order by ordering, id")
                            : QStringLiteral("select T.id, dbo.UnQuotText(T.nazwa) from uzytkownicy_uprawnienia_typy_dok "
                                             "U join typy_dokumentow T on T.id = U.typ_id and T.sys_deleted = 'no' "
                                             "where U.sys_deleted = 'no' and U.uzytkownik_id = ? group by T.id, "
                                             "T.nazwa, T.ordering order by T.ordering, T.id");
    const QVariantList params = administrator ? QVariantList{} : QVariantList{userId};
    QSqlQuery q = db::execute(db, sql, params, db::Access::Read);
    QList<DocumentTypeTab> tabs;
    while (q.next())
        tabs.append({q.value(0).toInt(), q.value(1).toString()});
    return tabs;
}

QString AllTypesCondition(bool administrator, const QList<DocumentTypeTab> &tabs)
{
    if (administrator)
        return QString();
    QStringList ids;
    for (const DocumentTypeTab &tab : tabs)
        ids << QString::number(tab.id);
    if (ids.isEmpty())
        ids << QStringLiteral("-1");
    return QStringLiteral(" and TD.id in (%1)").arg(joined(ids));
}

QString TypeTabCondition(int typeId)
{
    return QStringLiteral(" and (TD.id = %1)").arg(typeId);
}

QString DocumentDeleteRefusal(const QSqlDatabase &db, int documentId, const EditRightCase &user)
{
    QSqlQuery q = db::execute(
        db,
        QStringLiteral("select coalesce(D.postepowanie_status, ''), case when D.postepowanie_status is null then "
                       "T.dokument_brak_usuwania else T.postepowanie_brak_usuwania end, coalesce(D.aneks_do_id, 0), "
                       "(select count(*) from dokumenty A where A.sys_deleted = 'no' and A.aneks_do_id = D.id) "
                       "from dokumenty D left join typy_dokumentow T on T.id = D.typ_dokumentu_id where D.id = ?"),
        {documentId}, db::Access::Read);
    if (!q.next())
        throw Exception(QStringLiteral("Nie odnaleziono dokumentu."));
    const QString status = q.value(0).toString();
    if (status == QLatin1String("run"))
        return QStringLiteral("Nie możesz usunąć uruchomionego postępowania.");
    if (q.value(1).toString() == QLatin1String("yes") && !user.administrator)
        return QStringLiteral("Możliwość usuwania dokumentów danego typu jest zablokowana.");
    if (!mayEdit(readEditRightCase(db, documentId, user)))
        return QStringLiteral("Nie masz uprawnień do usunięcia tego dokumentu.");
    if (q.value(2).toInt() == 0 && q.value(3).toInt() > 0)
        return QStringLiteral("Dokument nie może zostać usunięty, ponieważ posiada aneksy.");
    return QString();
}

QString DocumentDescription(const QString &name, const QString &number, int annexNumber)
{
    return annexNumber > 0 ? QStringLiteral("%1 (%2-%3)").arg(name, number).arg(annexNumber)
                           : QStringLiteral("%1 (%2)").arg(name, number);
}

} // namespace arvena::documents
