/*
 * Edits the link rows that tie a user, or a permission level, to rights, document types,
 * categories, path participants and datasets. Each LinkList constant names the tables and columns
 * from which the shared methods build their SQL, so one add, remove, toggle or move serves several
 * lists. Every changing method first runs its permission checks, which throw AppError before
 * anything is written, and only then touches the database. An administrator passes those checks at
 * once; for other editors the limits come from the editor's id and his own rows in the database.
 */
#include "shell/users/core/userlists.h"

#include "framework/core/orderswap.h"
#include "framework/core/transaction.h"
#include "platform/db/connection.h"
#include "platform/db/idarray.h"
#include "shell/core/services/apperror.h"
#include "shell/core/translation/translation.h"

#include <QSqlQuery>
#include <QStringList>

namespace arvena::users {

// The three guarded lists are the ones checkAllowed() closes to a non-administrator on his own
// row, and the ones dropRightsOfAdministrator() empties.
const LinkList kUserRights{
    "uzytkownicy_uprawnienia", "uzytkownik_id", "uprawnienie_id", "uprawnienia", true, false, true};
const LinkList kUserDocTypes{
    "uzytkownicy_uprawnienia_typy_dok", "uzytkownik_id", "typ_id", "typy_dokumentow", true, false, true};
const LinkList kUserCategories{"uzytkownicy_uprawnienia_kategorie_dok",
                               "uzytkownik_id",
                               "kategoria_id",
                               "kategorie_dokumentow",
                               true,
                               false,
                               true};
// This list and kPathPositions share one table and owner column and differ in the item column.
// move() passes only table and owner on, so a user's rows of both kinds form one sequence. Neither
// is unique: the same participant may be added again.
const LinkList kPathUsers{"uzytkownicy_domyslni_uczestnicy_postepowania",
                          "uzytkownik_id",
                          "uczestnik_postepowania_id",
                          "uzytkownicy",
                          false,
                          true,
                          false};
const LinkList kPathPositions{
    "uzytkownicy_domyslni_uczestnicy_postepowania", "uzytkownik_id", "stanowisko_id", "roles", false, true, false};
const LinkList kUserDatasets{"users_datasets", "user_id", "dataset_id", "datasets", true, true, false};
// The owner here is a level, not a user. The list must stay unguarded, because checkAllowed()
// would otherwise compare a level id with the editor's user id; checkHeldItems() names this list
// explicitly instead.
const LinkList kLevelRights{
    "poziomy_uprawnienia_domyslne", "poziom_id", "uprawnienie_id", "uprawnienia", true, false, false};

namespace {
// Identifiers cannot be bound to `?`, so they are placed in the SQL text. They come from the
// LinkList constants; values such as ids are bound.
QString name(const char *identifier)
{
    return QString::fromLatin1(identifier);
}
} // namespace

namespace {
[[noreturn]] void refuse(const QString &text)
{
    const QString translated = TranslateText(text);
    throw AppError(translated, translated);
}

// Holds Polish letters, so it is read with fromUtf8() and not with name(), which expects Latin-1.
const char *const kBeyondOwnRights = "Nie możesz nadać uprawnień, których sam nie posiadasz.";

// The user window's refusal of the change, made by a non-administrator.
[[noreturn]] void refuseChange(bool ownRow, bool GuardedChange::*what)
{
    // Takes the text from refusedChange(), so the window and these methods refuse in the same
    // words. The pair passed in must be one that function refuses to a non-administrator, or the
    // message would be empty; both pairs used below are: own row with `rights`, and
    // `administrator` on either row.
    GuardedChange change;
    change.*what = true;
    refuse(refusedChange(false, EditedUser{ownRow, false, false}, change));
}
} // namespace

void UserLists::checkAllowed(const LinkList &list, int ownerId) const
{
    // The owner id is a user id only for guarded lists, so `guarded` has to be part of the
    // condition.
    if (list.guarded && !m_editorIsAdmin && ownerId == m_editorId)
        refuseChange(true, &GuardedChange::rights);
}

void UserLists::checkWithinEditorsRights(const QString &candidates, const QVariantList &params) const
{
    if (m_editorIsAdmin)
        return;
    // The placeholders of `candidates` stand first in the finished statement, so the editor's id
    // must come after its parameters.
    QVariantList values = params;
    values << m_editorId;
    // Counts the candidates with no matching live right of the editor. A flag matters only when it
    // is asked for: candidate (7, 'yes', 'no', 'no') needs right 7 with dodawanie = 'yes'. If the
    // editor holds 7 without it, the count is 1 and the change is refused. The candidates query
    // must return exactly four columns in the order right, add, edit, delete.
    QSqlQuery q = db::execute(m_db,
                              QStringLiteral("select count(*) from (") + candidates
                                  + QStringLiteral(") C (r, a, e, d) where not exists (select 1 from "
                                                   "uzytkownicy_uprawnienia E where E.uzytkownik_id = ? and "
                                                   "coalesce(E.sys_deleted, 'no') = 'no' and E.uprawnienie_id = C.r "
                                                   "and (C.a <> 'yes' or E.dodawanie = 'yes') "
                                                   "and (C.e <> 'yes' or E.edycja = 'yes') "
                                                   "and (C.d <> 'yes' or E.usuwanie = 'yes'))"),
                              values, db::Access::Read);
    // A count that cannot be read refuses as well.
    if (!q.next() || q.value(0).toInt() > 0)
        refuse(QString::fromUtf8(kBeyondOwnRights));
}

void UserLists::checkHeldItems(const LinkList &list, const QList<int> &itemIds) const
{
    if (m_editorIsAdmin)
        return;
    // The lists are recognised by address, so a copy of a constant would not match. This test
    // comes before the `guarded` one because kLevelRights is unguarded yet still grants rights.
    // Three 'no' flags mean that holding the right is enough, as add() sets no flags.
    if (&list == &kUserRights || &list == &kLevelRights) {
        checkWithinEditorsRights(QStringLiteral("select x, 'no', 'no', 'no' from unnest(?::int[]) x"),
                                 {db::idArray(itemIds)});
        return;
    }
    if (!list.guarded)
        return;
    // For document types and categories the editor's own rows in the same table are the measure:
    // each item needs a row with his id as owner.
    QSqlQuery q = db::execute(m_db,
                              QStringLiteral("select count(*) from unnest(?::int[]) x where not exists "
                                             "(select 1 from %1 where %2 = ? and %3 = x)")
                                  .arg(name(list.table), name(list.owner), name(list.item)),
                              {db::idArray(itemIds), m_editorId}, db::Access::Read);
    if (!q.next() || q.value(0).toInt() > 0)
        refuse(QString::fromUtf8(kBeyondOwnRights));
}

int UserLists::add(const LinkList &list, int ownerId, const QList<int> &itemIds) const
{
    checkAllowed(list, ownerId);
    if (itemIds.isEmpty())
        return 0;
    checkHeldItems(list, itemIds);
    // The same `from ... where` text serves the count and the insert, so both see the same choice
    // of items. With `any`, an id given twice matches its source row once: {5, 5, 9} yields at
    // most two rows, and only 9 when the list is unique and already holds 5.
    QString source = QStringLiteral("from %1 where id = any(?::int[]) and sys_deleted = 'no'").arg(name(list.source));
    if (list.unique)
        source += QStringLiteral(" and not id in (select %1 from %2 where %3 = ?)")
                      .arg(name(list.item), name(list.table), name(list.owner));
    // A unique list has a second placeholder, the owner in the `not in` subquery, so its values
    // need the owner id too.
    const QVariantList where = list.unique ? QVariantList{db::idArray(itemIds), ownerId} : QVariantList{db::idArray(itemIds)};
    QSqlQuery count = db::execute(m_db, QStringLiteral("select count(*) ") + source, where, db::Access::Read);
    if (!count.next() || count.value(0).toInt() == 0)
        return 0;
    // Follows the order of the placeholders: owner and sys_user in the select list, then those of
    // `source`.
    QVariantList values{ownerId, m_editorId};
    values += where;
    QSqlQuery insert = db::execute(m_db,
                                   QStringLiteral("insert into %1 (%2, %3, sys_date, sys_user) select ?, id, "
                                                  "localtimestamp, ? %4 order by id returning id")
                                       .arg(name(list.table), name(list.owner), name(list.item), source),
                                   values);
    int last = 0;
    while (insert.next())
        last = insert.value(0).toInt();
    return last;
}

void UserLists::remove(const LinkList &list, int ownerId, const QList<int> &rowIds) const
{
    checkAllowed(list, ownerId);
    if (rowIds.isEmpty())
        return;
    // The owner condition leaves row ids of another owner untouched. Removing takes no comparison
    // with the editor's own rights; only checkAllowed() applies.
    db::execute(
        m_db,
        QStringLiteral("delete from %1 where id = any(?::int[]) and %2 = ?").arg(name(list.table), name(list.owner)),
        {db::idArray(rowIds), ownerId});
}

void UserLists::toggle(const LinkList &list, int ownerId, RightFlag flag, const QList<int> &rowIds) const
{
    checkAllowed(list, ownerId);
    if (rowIds.isEmpty())
        return;
    const QString column = rightFlagColumn(flag);
    // What the flip grants: the flag on the rows where it sets it.
    QStringList flags;
    // For RightFlag::Edit this gives 'no', 'yes', 'no', so the editor needs the edit flag himself
    // but not the other two.
    for (RightFlag f : {RightFlag::Add, RightFlag::Edit, RightFlag::Delete})
        flags << (f == flag ? QStringLiteral("'yes'") : QStringLiteral("'no'"));
    // Must run before the update, since it looks for rows where the flag is not yet set. Rows that
    // are about to lose the flag are left out, so clearing one needs no matching right. The list's
    // table must have uprawnienie_id and the flag columns.
    checkWithinEditorsRights(QStringLiteral("select uprawnienie_id, %1 from %2 where id = any(?::int[]) and %3 = ? "
                                            "and coalesce(%4, 'no') <> 'yes'")
                                 .arg(flags.join(QStringLiteral(", ")), name(list.table), name(list.owner), column),
                             {db::idArray(rowIds), ownerId});
    // Each row flips on its own, so a mixed selection stays mixed. A null flag becomes 'yes', in
    // line with the coalesce in the check above.
    db::execute(m_db,
                QStringLiteral("update %1 set %2 = case when %2 = 'yes' then 'no' else 'yes' end "
                               "where id = any(?::int[]) and %3 = ?")
                    .arg(name(list.table), column, name(list.owner)),
                {db::idArray(rowIds), ownerId});
}

bool UserLists::move(const LinkList &list, int ownerId, int rowId, bool up) const
{
    checkAllowed(list, ownerId);
    return fw::SwapWithNeighbour(m_db, name(list.table), name(list.owner), ownerId, rowId, up);
}

void UserLists::copyLevelDefaults(int userId, int levelId) const
{
    checkAllowed(kUserRights, userId);
    // The level's defaults are judged with their flags, before the transaction starts and the old
    // rows go.
    checkWithinEditorsRights(QStringLiteral("select * from dbo.level_default_rights(?)"), {levelId});
    // The delete and the insert belong together: without the transaction a failed insert would
    // leave the user with no rights.
    fw::Transaction tx(m_db);
    db::execute(m_db, QStringLiteral("delete from uzytkownicy_uprawnienia where uzytkownik_id = ?"), {userId});
    db::execute(m_db,
                QStringLiteral("insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, dodawanie, edycja, "
                               "usuwanie) select ?, uprawnienie_id, dodawanie, edycja, usuwanie from "
                               "poziomy_uprawnienia_domyslne where sys_deleted = 'no' and poziom_id = ?"),
                {userId, levelId});
    tx.commit();
}

void UserLists::dropRightsOfAdministrator(int userId) const
{
    if (!m_editorIsAdmin)
        refuseChange(false, &GuardedChange::administrator);
    for (const LinkList *list : {&kUserRights, &kUserDocTypes, &kUserCategories})
        db::execute(m_db, QStringLiteral("delete from %1 where %2 = ?").arg(name(list->table), name(list->owner)),
                    {userId});
}

void UserLists::pushLevelDefaults(int levelId) const
{
    if (!m_editorIsAdmin) {
        // Pushing the editor's own level would change his own rights, so it is refused like a
        // direct edit. A null level reads as 0.
        QSqlQuery own = db::execute(m_db, QStringLiteral("select coalesce(poziom_id, 0) from uzytkownicy where id = ?"),
                                    {m_editorId}, db::Access::Read);
        if (own.next() && own.value(0).toInt() == levelId)
            refuseChange(true, &GuardedChange::rights);
        checkWithinEditorsRights(QStringLiteral("select * from dbo.level_default_rights(?)"), {levelId});
    }
    db::execute(m_db, QStringLiteral("select dbo.UpdatePrivileges(?)"), {levelId});
}

EditedUser UserLists::editedUser(int userId) const
{
    // The second column is true only for an active administrator when no other live, active one
    // exists. With two such administrators it is false for both.
    QSqlQuery q = db::execute(
        m_db,
        QStringLiteral("select U.administrator = 'yes', U.administrator = 'yes' and U.aktywny = 'yes' and not exists "
                       "(select 1 from uzytkownicy O where O.id <> U.id and O.sys_deleted = 'no' and "
                       "O.administrator = 'yes' and O.aktywny = 'yes') from uzytkownicy U where U.id = ?"),
        {userId}, db::Access::Read);
    EditedUser user;
    user.ownRow = userId == m_editorId;
    // For an id without a row only ownRow is set.
    if (q.next()) {
        user.administrator = q.value(0).toBool();
        user.lastActiveAdministrator = q.value(1).toBool();
    }
    return user;
}

} // namespace arvena::users
