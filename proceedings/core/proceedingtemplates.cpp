/*
 * Builds the conditions of the template register, edits a template's stages and categories, and
 * reads or copies what a template gives to a document. The tests for live rows sit inside the
 * inserting statements themselves, and the rows handed back by "returning id" tell what was really
 * written or deleted. Lists of ids travel as one bound array made by idArray. No transaction is
 * opened here, so a caller that needs several of these calls to succeed together must bring its
 * own. PendingTemplateLoad decides from a stored row whether a template still has to be applied,
 * and MarkTemplatePathLoaded changes the mode it reads.
 */
#include "proceedings/core/proceedingtemplates.h"

#include "platform/db/connection.h"
#include "shell/core/helpers/texthelpers.h"

#include <QSqlQuery>
#include <QVariant>

namespace arvena::proceedings {

namespace {
// Ids as a bound integer array.
QString idArray(const QList<int> &ids)
{
    // Ids 4 and 9 become {4,9}, the text PostgreSQL casts with ?::int[]. An empty list gives {},
    // an empty array: "= any" then matches no row and unnest yields none, so callers need no test
    // for an empty selection.
    QStringList out;
    for (const int id : ids)
        out << QString::number(id);
    return QLatin1Char('{') + out.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Doubles single quotes so that a text can stand as a literal inside SQL that is built rather than
// bound: it's becomes 'it''s'.
QString quoted(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

int rowsOf(QSqlQuery &q)
{
    // Used on "returning id" results, where each row stands for one row written. The query is left
    // after its last row, so values must be read before counting.
    int n = 0;
    while (q.next())
        ++n;
    return n;
}
} // namespace

// The condition is appended to a query in which TD must be the alias of the document types. Types
// 3 and 7 give " and TD.id in (3,7)". With no types the list is -1, because "in ()" is not valid
// SQL.
QString TemplateTypesCondition(const QList<int> &typeIds, bool admin)
{
    if (admin)
        return {};
    QStringList ids;
    for (const int id : typeIds)
        ids << QString::number(id);
    return QStringLiteral(" and TD.id in (%1)").arg(ids.isEmpty() ? QStringLiteral("-1") : ids.join(QLatin1Char(',')));
}

TemplateTypes ReadTemplateTypes(int userId, bool admin, const QSqlDatabase &db)
{
    // Both queries yield the id and the name in the same columns, so one loop reads either. A user
    // without the admin flag gets a type only while both the right and the type itself are live.
    QSqlQuery q = admin ? db::execute(db,
                                      QStringLiteral("select id, dbo.UnQuotText(nazwa) from typy_dokumentow "
                                                     "where sys_deleted = 'no' order by ordering, id"),
                                      {}, db::Access::Read)
                        : db::execute(db,
                                      QStringLiteral("select T.id, dbo.UnQuotText(T.nazwa) from "
                                                     "uzytkownicy_uprawnienia_typy_dok U join typy_dokumentow T on "
                                                     "T.id = U.typ_id and T.sys_deleted = 'no' where U.sys_deleted = "
                                                     "'no' and U.uzytkownik_id = ? order by T.ordering, T.id"),
                                      {userId}, db::Access::Read);
    TemplateTypes types;
    while (q.next()) {
        if (types.ids.contains(q.value(0).toInt()))
            continue; // a right given twice is one tab
        // The two lists grow together, so position n in one belongs to position n in the other;
        // the skip above leaves both untouched.
        types.ids << q.value(0).toInt();
        types.names << q.value(1).toString();
    }
    types.allCondition = TemplateTypesCondition(types.ids, admin);
    return types;
}

QString TemplateSearchCondition(const QString &tabCondition, const QString &treeCondition)
{
    // The brackets matter when the tree's condition holds an "or": "and" binds tighter, so without
    // them the second alternative would escape the tab's condition.
    return treeCondition.isEmpty() ? tabCondition : tabCondition + QStringLiteral(" and (") + treeCondition + QLatin1Char(')');
}

QString TemplateKindSql(const QString &documents, const QString &proceedings, const QString &undefined)
{
    // The double case is tested first, since either single test would catch it too. A null flag
    // does not equal 'yes' and falls through. All texts go into one arg call, so a %2 inside a
    // translation is not replaced in its turn. K must be the template's alias in the caller's
    // query.
    return QStringLiteral("(case when K.szablon_dokumentu = 'yes' and K.szablon_postepowania = 'yes' then %1 "
                          "when K.szablon_dokumentu = 'yes' then %2 when K.szablon_postepowania = 'yes' then %3 "
                          "else %4 end)")
        .arg(quoted(documents + QStringLiteral(" / ") + proceedings), quoted(documents), quoted(proceedings),
             quoted(undefined));
}

int AddTemplateUserStages(int templateId, const QList<int> &userIds, int signedInUser, const QSqlDatabase &db)
{
    // The ordinality number keeps the order of the list, which a plain join would not promise. The
    // join drops deleted and unknown users, while an id listed twice gives two stages. The count
    // can therefore differ from the size of the list.
    QSqlQuery q = db::execute(db,
                              QStringLiteral("insert into szablony_postepowan_osoby (szablon_id, "
                                             "uczestnik_postepowania_id, sys_date, sys_user) select ?, U.id, "
                                             "localtimestamp, ? from unnest(?::int[]) with ordinality P(id, n) join "
                                             "uzytkownicy U on U.id = P.id and U.sys_deleted = 'no' order by P.n "
                                             "returning id"),
                              {templateId, signedInUser, idArray(userIds)});
    return rowsOf(q);
}

int AddTemplatePositionStage(int templateId, int positionId, int signedInUser, const QSqlDatabase &db)
{
    // Selecting from roles instead of using plain values makes the check and the insert one step:
    // a deleted or unknown position selects nothing, inserts nothing and ends as 0.
    QSqlQuery q = db::execute(db,
                              QStringLiteral("insert into szablony_postepowan_osoby (szablon_id, stanowisko_id, "
                                             "sys_date, sys_user) select ?, R.id, localtimestamp, ? from roles R "
                                             "where R.id = ? and R.sys_deleted = 'no' returning id"),
                              {templateId, signedInUser, positionId});
    return q.next() ? q.value(0).toInt() : 0;
}

int AddTemplateInitiatorStage(int templateId, int signedInUser, const QSqlDatabase &db)
{
    // The stored -1 stands for whoever starts the proceeding; CopyTemplatePath puts the real user
    // in its place, so no lookup among the users is made here.
    QSqlQuery q = db::execute(db,
                              QStringLiteral("insert into szablony_postepowan_osoby (szablon_id, "
                                             "uczestnik_postepowania_id, sys_date, sys_user) values (?, -1, "
                                             "localtimestamp, ?) returning id"),
                              {templateId, signedInUser});
    return q.next() ? q.value(0).toInt() : 0;
}

int DeleteTemplateStages(int templateId, const QList<int> &stageIds, const QSqlDatabase &db)
{
    // Matching the template as well as the ids keeps a stage of another template from being
    // deleted through a wrong or outdated id.
    QSqlQuery q = db::execute(db,
                              QStringLiteral("delete from szablony_postepowan_osoby where szablon_id = ? and id = "
                                             "any(?::int[]) returning id"),
                              {templateId, idArray(stageIds)});
    return rowsOf(q);
}

int AddTemplateCategories(int templateId, const QList<int> &categoryIds, int signedInUser, const QSqlDatabase &db)
{
    // Categories already attached through a live row are left out, so repeating the call adds
    // nothing and returns 0. The template id is bound twice, first for the inserted value and last
    // for the "not exists" test.
    QSqlQuery q = db::execute(
        db,
        QStringLiteral("insert into szablony_postepowan_kategorie (szablon_id, kategoria_id, sys_date, sys_user) "
                       "select distinct on (C.id) ?, C.id, localtimestamp, ? from kategorie_dokumentow C where C.id = "
                       "any(?::int[]) and C.sys_deleted = 'no' and not exists (select 1 from "
                       "szablony_postepowan_kategorie S where S.szablon_id = ? and S.kategoria_id = C.id and "
                       "S.sys_deleted = 'no') order by C.id returning id"),
        {templateId, signedInUser, idArray(categoryIds), templateId});
    // The largest id is taken instead of that of the last row read, so the result does not depend
    // on the order in which rows are returned.
    int last = 0;
    while (q.next())
        last = std::max(last, q.value(0).toInt());
    return last;
}

int DeleteTemplateCategories(int templateId, const QList<int> &rowIds, const QSqlDatabase &db)
{
    QSqlQuery q = db::execute(db,
                              QStringLiteral("delete from szablony_postepowan_kategorie where szablon_id = ? and id = "
                                             "any(?::int[]) returning id"),
                              {templateId, idArray(rowIds)});
    return rowsOf(q);
}

TemplateValues ReadTemplateValues(int templateId, const QSqlDatabase &db)
{
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select nazwa, opis, postepowanie_opis, coalesce(postepowanie_priorytet, "
                                             "0), rtrim(notify_initiator), rtrim(notify_person_responsible), "
                                             "notify_person_id, coalesce(typ_dokumentu_id, 0), uzyj_klasyfikacji, "
                                             "kopiuj_pola_dodatkowe, rtrim(szablon_dokumentu), "
                                             "rtrim(szablon_postepowania) from szablony_postepowan where id = ?"),
                              {templateId}, db::Access::Read);
    TemplateValues t;
    if (!q.next())
        return t;
    // A null column stays a null QString and skips the decoding, so an unset text can still be
    // told from an empty one.
    const auto text = [&q](int column) { return q.value(column).isNull() ? QString() : UnQuotText(q.value(column).toString()); };
    t.found = true;
    t.name = text(0);
    t.description = text(1);
    t.proceedingDescription = text(2);
    t.priority = q.value(3).toInt();
    t.notifyInitiator = text(4);
    t.notifyResponsible = text(5);
    // Kept as a QVariant so that a null person is passed on as null and does not turn into user 0.
    t.notifyPerson = q.value(6);
    t.typeId = q.value(7).toInt();
    t.useClassification = q.value(8).toString() == QLatin1String("yes");
    t.copyFields = q.value(9).toString() == QLatin1String("yes");
    // Only an explicit 'no' keeps a template from a module.
    t.forDocuments = q.value(10).toString() != QLatin1String("no");
    // The query trims both flags first; a padded "no " would otherwise differ from "no" and count
    // as allowed. A null flag allows the module too.
    t.forProceedings = q.value(11).toString() != QLatin1String("no");
    return t;
}

bool ReplaceDocumentCategories(int documentId, int templateId, int signedInUser, const QSqlDatabase &db)
{
    // Deleting and inserting in one statement leaves no moment without categories. The delete runs
    // although nothing reads its result, as PostgreSQL completes data-changing "with" parts
    // regardless. Its "exists" test keeps the document's own categories when the template has
    // none, and the result is then false.
    QSqlQuery q = db::execute(
        db,
        QStringLiteral("with T as (select id, kategoria_id from szablony_postepowan_kategorie where szablon_id = ? and "
                       "sys_deleted = 'no'), D as (delete from dokumenty_kategorie where dokument_id = ? and exists "
                       "(select 1 from T)) insert into dokumenty_kategorie (dokument_id, kategoria_id, sys_user) "
                       "select ?, kategoria_id, ? from T order by id returning id"),
        {templateId, documentId, documentId, signedInUser});
    return rowsOf(q) > 0;
}

int CopyTemplateFiles(int documentId, int templateId, int signedInUser, const QSqlDatabase &db)
{
    const QString inTransfer = QStringLiteral("exists (select 1 from szablony_postepowan_pliki where szablon_id = ? "
                                              "and sys_deleted = 'no' and transfer = 'yes')");
    // This first look exists to tell -1 from 0: after the insert alone, a blocked copy and a
    // template without files would both count as no rows.
    QSqlQuery check = db::execute(db, QStringLiteral("select ") + inTransfer, {templateId}, db::Access::Read);
    if (check.next() && check.value(0).toBool())
        return -1;
    // The same test is repeated inside the insert, so a transfer that begins after the first look
    // still prevents a partial copy; the result is then 0. The template id is bound once for the
    // files and once for that test.
    QSqlQuery q = db::execute(
        db,
        QStringLiteral("insert into pliki (dokument_id, nazwa, nazwa_pliku, plik, cert_id, opis, wypelnij_dokument, "
                       "data_dodania, sys_user) select ?, F.nazwa, F.nazwa_pliku, F.plik, F.cert_id, F.opis, "
                       "F.wypelnij_dokument, current_date, ? from szablony_postepowan_pliki F where F.szablon_id = ? "
                       "and F.sys_deleted = 'no' and not %1 order by F.id returning id")
            .arg(inTransfer),
        {documentId, signedInUser, templateId, templateId});
    return rowsOf(q);
}

std::optional<TemplateLoadMode> PendingTemplateLoad(const QString &status, const QVariant &loadMode,
                                                    const QVariant &templateId)
{
    // An empty status counts as being prepared. A row with status "run" and mode 1 therefore asks
    // for nothing, however its mode was left.
    if (!status.trimmed().isEmpty() && status.trimmed() != QLatin1String("new"))
        return std::nullopt;
    if (templateId.isNull() || templateId.toInt() <= 0)
        return std::nullopt;
    // A null mode converts to 0 and so takes the default branch, like mode 0 itself.
    switch (loadMode.toInt()) {
    case 1:
        return TemplateLoadMode::Pending;
    case 2:
        return TemplateLoadMode::PendingWithoutPath;
    default:
        return std::nullopt;
    }
}

void MarkTemplatePathLoaded(int documentId, const QSqlDatabase &db)
{
    // From now on PendingTemplateLoad answers PendingWithoutPath: the template's other values may
    // still be loaded, but its path is not appended a second time.
    db::execute(db, QStringLiteral("update dokumenty set template_load_mode = 2 where id = ?"), {documentId});
}

} // namespace arvena::proceedings
