#include "documents/core/documentrules.h"

#include "documents/core/documentcategories.h"
#include "platform/db/connection.h"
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
