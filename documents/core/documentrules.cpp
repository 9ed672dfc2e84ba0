/*
 * Decides who may edit a document and what has to be filled in before it is accepted. The edit
 * right takes three steps: EditRightUser describes the person from the session, readEditRightCase
 * adds the document's values, and mayEdit judges the finished case without touching the database.
 * The DocumentChecks methods only read; apart from editRightDefaults, which fetches a type's
 * presets, they return translated text that is empty when there is nothing to report.
 */
#include "documents/core/documentrules.h"

#include "documents/core/documentcategories.h"
#include "platform/db/connection.h"
#include "platform/system/exception.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QSqlQuery>

#include <algorithm>
#include <optional>

namespace arvena::documents {

namespace {
// The editable flag is required in any case; beyond it, the right, a new document or the status
// "new" is enough.
bool openedToPrepare(const DocumentState &state, bool hasRight)
{
    return state.editable && (hasRight || state.isNew || state.statusNew());
}
} // namespace

bool descriptionEditable(const DocumentState &state, bool hasRight)
{
    return openedToPrepare(state, hasRight);
}

// Gives the same answer as descriptionEditable, so a change in openedToPrepare moves both.
bool classificationEditable(const DocumentState &state, bool hasRight)
{
    return openedToPrepare(state, hasRight);
}

bool mayEdit(const EditRightCase &c)
{
    // These cases pass before the stored right is considered, and a right that is not set
    // restricts nobody.
    if (c.isNew || c.status == QLatin1String("new") || c.status == QLatin1String("run") || c.value.isNull()
        || c.administrator)
        return true;
    // Right 2 leaves plain documents open and limits proceedings to participants entered by user
    // id: user 7 needs ";7;", and an entry for one of his positions does not count. For right 5 a
    // smaller ordering ranks higher: with a minimum of 3, a user at 2 passes and one at 4 does
    // not, while a negative minimum means no limit. Unlisted values, 1 among them, allow editing.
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

// Fills in the person's half only; the case has to go through readEditRightCase before mayEdit can
// judge a document.
EditRightCase EditRightUser(const UserSession &session)
{
    EditRightCase user;
    user.administrator = session.IsAdmin();
    user.userId = session.userID();
    user.userDepartment = session.UserDepartment();
    user.userLevelOrdering = session.UserLevel();
    return user;
}

// The case is taken by value, so a caller can reuse the same person for several documents.
EditRightCase readEditRightCase(const QSqlDatabase &db, int documentId, EditRightCase user)
{
    // The level ordering is -1 both when no minimum is set and when the level has been deleted;
    // mayEdit treats either as no limit. Blanks around the status are trimmed, as mayEdit compares
    // it exactly.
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
    // A stable sort keeps checks of the same step in the order given: steps 2a, 1, 2b become 1,
    // 2a, 2b.
    std::stable_sort(checks.begin(), checks.end(), [](const OkCheck &a, const OkCheck &b) { return a.step < b.step; });
    return checks;
}

QString DocumentChecks::typeRefusal(int typeId)
{
    return typeId > 0 ? QString() : TranslateText(QStringLiteral("Nie zdefiniowano typu dokumentu."));
}

QString DocumentChecks::categoryRefusal(int documentId) const
{
    // The user id 0 is never written anywhere, since count only reads.
    return DocumentCategories(m_db, 0).count(documentId) > 0
               ? QString()
               : TranslateText(QStringLiteral("Nie zdefiniowano kategorii dokumentu."));
}

QString DocumentChecks::contractorRefusal(int documentId, int typeId, bool proceeding) const
{
    // The flag is one of two fixed column names, placed in the text because a column cannot be
    // bound.
    const QString flag = proceeding ? QStringLiteral("postepowanie_wymagane_dodanie_kontrahenta")
                                    : QStringLiteral("dokument_wymagane_dodanie_kontrahenta");
    QSqlQuery q = db::execute(m_db,
                              QStringLiteral("select coalesce(T.%1, 'no') = 'yes' and not exists (select 1 from "
                                             "dokumenty_kontrahenci C where C.dokument_id = ? and C.sys_deleted = 'no') "
                                             "from typy_dokumentow T where T.id = ?")
                                  .arg(flag),
                              {documentId, typeId}, db::Access::Read);
    // A type that is not found gives no row and therefore no refusal; an unset flag counts as not
    // required.
    return q.next() && q.value(0).toBool() ? TranslateText(QStringLiteral("Nie zdefiniowano żadnego kontrahenta."))
                                           : QString();
}

QString DocumentChecks::unfilledFilesQuestion(int documentId) const
{
    QSqlQuery q = db::execute(m_db,
                              QStringLiteral("select exists (select 1 from pliki where dokument_id = ? and "
                                             "sys_deleted = 'no' and wypelnij_dokument = 'yes')"),
                              {documentId}, db::Access::Read);
    return q.next() && q.value(0).toBool()
               ? TranslateText(QStringLiteral("Część plików składowych dokumentu nie została wypełniona danymi. "
                                              "Czy mimo to chcesz kontynuować?"))
               : QString();
}

std::optional<EditRightDefaults> DocumentChecks::editRightDefaults(int typeId, bool proceeding) const
{
    // Both variants deliver five columns in the same order, so the code below reads either. For a
    // plain document the visibility is constant: locked and not limited to participants.
    const QString columns =
        proceeding ? QStringLiteral("postepowanie_blokuj_zmiany_prawa_do_edycji, postepowanie_prawo_do_edycji_dokumentu, "
                                    "postepowanie_minimalny_poziom_id, postepowanie_blokuj_zmiany_widocznosci, "
                                    "dok_widoczny_dla_uczestnikow")
                   : QStringLiteral("dokument_blokuj_zmiany_prawa_do_edycji, dokument_prawo_do_edycji, "
                                    "dokument_minimalny_poziom_id, 'yes', 'no'");
    QSqlQuery q = db::execute(m_db, QStringLiteral("select %1 from typy_dokumentow where id = ?").arg(columns),
                              {typeId}, db::Access::Read);
    if (!q.next())
        return std::nullopt;
    EditRightDefaults d;
    // Only an explicit "no" unlocks; an unset flag locks. The visibility below leans the other way
    // and needs an explicit "yes".
    d.rightLocked = q.value(0).toString() != QLatin1String("no");
    // An unset right becomes 1, which mayEdit lets everyone pass.
    d.right = q.value(1).isNull() ? 1 : q.value(1).toInt();
    d.level = q.value(2);
    d.visibilityLocked = q.value(3).toString() != QLatin1String("no");
    d.visibility = q.value(4).toString() == QLatin1String("yes") ? QStringLiteral("yes") : QStringLiteral("no");
    return d;
}

// With categories 1 > 2 > 3 and a grant on 2, "usable" holds 2 and 3, and "seen" adds 1 on the way
// up. Both recursions use union rather than union all, so rows already found are dropped and a
// loop among the parents cannot run forever.
QString DocumentChecks::responsibleAccessRefusal(int documentId, int typeId, int personId) const
{
    if (typeId <= 0 || personId == 1)
        return {};
    // The categories the person sees: those granted to him and all below
    // them, and every category on the way to them.
    QSqlQuery q = db::execute(
        m_db,
        QStringLiteral(
            "with recursive usable as (select K.id from kategorie_dokumentow K where K.sys_deleted = 'no' and K.id in "
            "(select G.kategoria_id from uzytkownicy_uprawnienia_kategorie_dok G where G.uzytkownik_id = :person and "
            "G.sys_deleted = 'no') union select K.id from kategorie_dokumentow K join usable U on K.parent_id = U.id "
            "where K.sys_deleted = 'no'), seen as (select id from usable union select K.parent_id from "
            "kategorie_dokumentow K join seen S on K.id = S.id where K.parent_id > 0) "
            "select exists (select 1 from dokumenty_kategorie C where C.dokument_id = :document and C.sys_deleted = "
            "'no'), exists (select 1 from dokumenty_kategorie C where C.dokument_id = :document and C.sys_deleted = "
            "'no' and C.kategoria_id in (select id from seen)), exists (select 1 from "
            "uzytkownicy_uprawnienia_typy_dok P where P.uzytkownik_id = :person and P.typ_id = :type and "
            "P.sys_deleted = 'no')"),
        db::NamedValues{{QStringLiteral(":person"), personId}, {QStringLiteral(":document"), documentId},
                        {QStringLiteral(":type"), typeId}},
        db::Access::Read);
    if (!q.next())
        throw Exception(QStringLiteral("Nie można sprawdzić uprawnień osoby odpowiedzialnej."));
    // A document without live categories is not refused, whatever the person's rights. Otherwise
    // one visible category is enough, but the grant for the type is needed as well: in categories
    // 4 and 9, seeing only 9 passes with that grant and fails without it.
    if (!q.value(0).toBool() || (q.value(1).toBool() && q.value(2).toBool()))
        return {};
    return TranslateText(QStringLiteral("Wybrana osoba nie posiada uprawnień pozwalających jej na dostęp do "
                                        "wybranego typu lub kategorii dokumentów."));
}

} // namespace arvena::documents
