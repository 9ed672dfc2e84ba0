#include "documents/core/documentrules.h"

#include "documents/core/documentcategories.h"
#include "platform/db/connection.h"
#include "platform/system/exception.h"
#include "shell/core/translation/translation.h"

#include <QSqlQuery>

#include <algorithm>

namespace arvena::documents {

namespace {
bool openedToPrepare(const DocumentState &state, bool hasRight)
{
    return state.editable && (hasRight || state.isNew || state.statusNew());
}
} // namespace

bool descriptionEditable(const DocumentState &state, bool hasRight)
{
    return openedToPrepare(state, hasRight);
}

bool classificationEditable(const DocumentState &state, bool hasRight)
{
    return openedToPrepare(state, hasRight);
}

bool mayEdit(const EditRightCase &c)
{
    if (c.isNew || c.status == QLatin1String("new") || c.status == QLatin1String("run") || c.value.isNull()
        || c.administrator)
        return true;
    switch (c.value.toInt()) {
    case 2:
        return c.status.isEmpty() || c.participants.contains(QLatin1Char(';') + QString::number(c.userId) + QLatin1Char(';'));
    case 3:
        return c.userDepartment == c.responsibleDepartment;
    case 4:
        return c.userId == c.responsibleId;
    case 5:
        return c.levelOrdering < 0 || c.levelOrdering >= c.userLevelOrdering;
    default:
        return true;
    }
}

EditRightCase readEditRightCase(const QSqlDatabase &db, int documentId, EditRightCase user)
{
    QSqlQuery q = db::execute(
        db,
        QStringLiteral("select D.prawo_do_edycji, coalesce(btrim(D.postepowanie_status), ''), "
                       "coalesce(D.uzytkownik_odpowiedzialny_id, 0), coalesce(R.dzial_id, 0), case when "
                       "D.minimalny_poziom_id is null then -1 else coalesce((select P.ordering from poziomy P where "
                       "P.id = D.minimalny_poziom_id and P.sys_deleted = 'no'), -1) end, "
                       "coalesce(D.lista_uczestnikow, ''), D.sys_deleted = 'new' from dokumenty D "
                       "left join uzytkownicy R on R.id = D.uzytkownik_odpowiedzialny_id where D.id = ?"),
        {documentId}, db::Access::Read);
    if (!q.next())
        throw Exception(QStringLiteral("Nie odnaleziono dokumentu."));
    user.value = q.value(0);
    user.status = q.value(1).toString();
    user.responsibleId = q.value(2).toInt();
    user.responsibleDepartment = q.value(3).toInt();
    user.levelOrdering = q.value(4).toInt();
    user.participants = q.value(5).toString();
    user.isNew = q.value(6).toBool();
    return user;
}

QList<OkCheck> orderedChecks(QList<OkCheck> checks)
{
    std::stable_sort(checks.begin(), checks.end(), [](const OkCheck &a, const OkCheck &b) { return a.step < b.step; });
    return checks;
}

QString DocumentChecks::typeRefusal(int typeId)
{
    return typeId > 0 ? QString() : TranslateText(QStringLiteral("Nie zdefiniowano typu dokumentu."));
}

QString DocumentChecks::categoryRefusal(int documentId) const
{
    return DocumentCategories(m_db, 0).count(documentId) > 0
               ? QString()
               : TranslateText(QStringLiteral("Nie zdefiniowano kategorii dokumentu."));
}

QString DocumentChecks::contractorRefusal(int documentId, int typeId, bool proceeding) const
{
    const QString flag = proceeding ? QStringLiteral("postepowanie_wymagane_dodanie_kontrahenta")
                                    : QStringLiteral("dokument_wymagane_dodanie_kontrahenta");
    QSqlQuery q = db::execute(m_db,
                              QStringLiteral("select coalesce(T.%1, 'no') = 'yes' and not exists (select 1 from "
                                             "dokumenty_kontrahenci C where C.dokument_id = ? and C.sys_deleted = 'no') "
                                             "from typy_dokumentow T where T.id = ?")
                                  .arg(flag),
                              {documentId, typeId}, db::Access::Read);
    return q.next() && q.value(0).toBool() ? TranslateText(QStringLiteral("Nie zdefiniowano żadnego kontrahenta."))
                                           : QString();
}

} // namespace arvena::documents
