/*
 * Holds the rules for contractors: input masks, the letter a name is filed under, number checks,
 * and the links and copies of categories and files. Each link or copy function does its work in a
 * single statement, so filtering, skipping of existing links and inserting happen together in the
 * database. checkContractorNumber gives an answer for the moment, while claimContractorNumber
 * takes a lock first and is meant for the transaction that saves the number.
 */
#include "documents/core/contractorrules.h"

#include "platform/db/connection.h"
#include "platform/db/idarray.h"
#include "shell/core/services/numbering.h"

#include <QSqlQuery>
#include <QStringList>

namespace arvena::documents {

namespace {
// Upper and lower case count as the same number, and deleted contractors do not block one. `ownId`
// leaves out the contractor being edited, which would otherwise collide with itself.
bool numberTaken(const QSqlDatabase &db, const QString &number, int ownId)
{
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select 1 from kontrahenci where sys_deleted = 'no' and id <> ? "
                                             "and numer is not null and lower(numer) = lower(?)"),
                              {ownId, number}, db::Access::Read);
    return q.next();
}

// Takes the greatest id instead of relying on the order in which `returning` delivers the rows:
// 41, 43, 42 gives 43, and no rows give 0.
int lastInserted(QSqlQuery &q)
{
    int last = 0;
    while (q.next())
        last = std::max(last, q.value(0).toInt());
    return last;
}
} // namespace

QString contractorTaxNumberMask()
{
    return QStringLiteral("[A-Za-z0-9-]+");
}

QString contractorStatisticalMask()
{
    return QStringLiteral("\\d+");
}

QString contractorEmailMask()
{
    // Top-level domains are not limited to four letters (".travel", ".museum").
    return QStringLiteral("[A-Za-z0-9._%-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}");
}

// Spaces and encoded quotation marks are dropped first, so `&#34;alfa&#34; Sp.` is filed under "A"
// and not under "&". A name made up of nothing else gives an empty text.
QString contractorNameLetter(const QString &storedName)
{
    QString name = storedName;
    name.remove(QLatin1Char(' ')).remove(QStringLiteral("&#34;")).remove(QStringLiteral("&#39;"));
    return name.left(1).toUpper();
}

// The same steps as contractorNameLetter, done by the database, so a change to the dropped marks
// has to be made in both. `column` goes into the text as it stands and must be a column
// expression, not a value.
QString contractorNameLetterSql(const QString &column)
{
    return QStringLiteral("upper(substring(replace(replace(replace(%1, ' ', ''), '&#34;', ''), '&#39;', ''), 1, 1))")
        .arg(column);
}

// Node -1 also stands for contractors without a category. With subcategories and an empty subtree
// it gives `KK.kategoria_id in (-1) or KK.kategoria_id is null`, where -1 keeps the list from
// being an empty `in ()`. The bare `or` has to be bracketed by a caller that adds `and`. Without
// subcategories, a node that is neither -1 nor a category gets `= -1`.
QString contractorCategoryCondition(bool withSubcategories, int nodeId, bool isCategory, const QString &subtreeIds)
{
    if (withSubcategories) {
        const QString ids = subtreeIds.isEmpty() ? QStringLiteral("-1") : subtreeIds;
        QString condition = QStringLiteral("KK.kategoria_id in (%1)").arg(ids);
        if (nodeId == -1)
            condition += QStringLiteral(" or KK.kategoria_id is null");
        return condition;
    }
    if (nodeId == -1)
        return QStringLiteral("KK.kategoria_id is null");
    if (isCategory)
        return QStringLiteral("KK.kategoria_id in (%1)").arg(nodeId);
    return QStringLiteral("KK.kategoria_id = -1");
}

// Checks run from cheap to costly, and the first failure supplies the message; an empty message
// means the number passed. The result reserves nothing, so another session can still take the
// number before it is saved.
ContractorNumberCheck checkContractorNumber(const QSqlDatabase &db, const QString &numberTemplate,
                                            const QString &number, int ownId)
{
    if (number.trimmed().isEmpty())
        return {QStringLiteral("Nie zdefiniowano numeru kontrahenta."), {}};
    // Stays null without a template, which tells "no counter" apart from a counter of 0. With a
    // template, -2 is the result treated as a mismatch; other values are passed on.
    QVariant counter;
    if (!numberTemplate.isEmpty()) {
        const int index = ExtractIndeksNumeru(numberTemplate, number);
        if (index == -2)
            return {QStringLiteral("Numer kontrahenta jest niezgodny z szablonem."), {}};
        counter = index;
    }
    if (numberTaken(db, number, ownId))
        return {QStringLiteral("W bazie występuje już podany numer kontrahenta."), {}};
    return {{}, counter};
}

// With ids 4, 7, 7 and 9, where 4 is already linked and 9 is deleted, one row is added for 7 and
// its id is returned. The `is not null` in the subselect matters: a single null there would make
// `not in` true for no row, and nothing would be linked.
int linkDocumentCustomers(const QSqlDatabase &db, int documentId, const QList<int> &ids, int userId)
{
    if (ids.isEmpty())
        return 0;
    QSqlQuery q = db::execute(
        db,
        QStringLiteral(
            "insert into dokumenty_kontrahenci (dokument_id, kontrahent_id, sys_date, sys_user) "
            "select :doc, K.id, localtimestamp, :user from kontrahenci K where K.id = any(cast(:ids as int[])) "
            "and K.sys_deleted = 'no' and not K.id in (select kontrahent_id from dokumenty_kontrahenci "
            "where dokument_id = :doc and kontrahent_id is not null) order by K.id returning id"),
        {{QStringLiteral(":doc"), documentId},
         {QStringLiteral(":user"), userId},
         {QStringLiteral(":ids"), db::idArray(ids)}});
    return lastInserted(q);
}

// Expects ids of the link rows, not of the contractors, and deletes the rows for good.
void unlinkDocumentCustomers(const QSqlDatabase &db, const QList<int> &linkIds)
{
    db::execute(db, QStringLiteral("delete from dokumenty_kontrahenci where id = any(cast(? as int[]))"),
                {db::idArray(linkIds)});
}

// Works like linkDocumentCustomers: repeated ids add one row, categories already linked or deleted
// are skipped, and 0 means nothing was added.
int linkContractorCategories(const QSqlDatabase &db, int contractorId, const QList<int> &ids, int userId)
{
    if (ids.isEmpty())
        return 0;
    QSqlQuery q = db::execute(
        db,
        QStringLiteral("insert into kontrahenci_kategorie (kontrahent_id, kategoria_id, sys_date, sys_user) "
                       "select :customer, C.id, localtimestamp, :user from kategorie_firm C "
                       "where C.id = any(cast(:ids as int[])) and C.sys_deleted = 'no' and not C.id in "
                       "(select kategoria_id from kontrahenci_kategorie where kontrahent_id = :customer "
                       "and kategoria_id is not null) order by C.id returning id"),
        {{QStringLiteral(":customer"), contractorId},
         {QStringLiteral(":user"), userId},
         {QStringLiteral(":ids"), db::idArray(ids)}});
    return lastInserted(q);
}

void unlinkContractorCategories(const QSqlDatabase &db, const QList<int> &linkIds)
{
    db::execute(db, QStringLiteral("delete from kontrahenci_kategorie where id = any(cast(? as int[]))"),
                {db::idArray(linkIds)});
}

// Both parts of the statement see the table as it was before, so the insert does not depend on
// when the delete runs. Deleted links and links to deleted categories are not carried over; if the
// source has no live ones, the target ends up with none.
void copyContractorCategories(const QSqlDatabase &db, int fromId, int toId, int userId)
{
    // One statement: either the copy replaces the categories or nothing changes.
    db::execute(db,
                QStringLiteral("with dropped as (delete from kontrahenci_kategorie where kontrahent_id = :to) "
                               "insert into kontrahenci_kategorie (kontrahent_id, kategoria_id, sys_date, sys_user) "
                               "select :to, KK.kategoria_id, localtimestamp, :user from kontrahenci_kategorie KK "
                               "join kategorie_firm C on C.id = KK.kategoria_id and C.sys_deleted = 'no' "
                               "where KK.kontrahent_id = :from and KK.sys_deleted = 'no' order by KK.id"),
                {{QStringLiteral(":to"), toId}, {QStringLiteral(":user"), userId}, {QStringLiteral(":from"), fromId}});
}

} // namespace arvena::documents

namespace arvena::documents {
// With `liveOnly` the last bracket comes down to `sys_deleted = 'no'`; without it the bracket is
// true for all rows, so deleted files still in transfer count too.
bool contractorFilesInTransfer(const QSqlDatabase &db, int contractorId, bool liveOnly)
{
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select 1 from kontrahenci_pliki where kontrahent_id = ? "
                                             "and transfer = 'yes' and (sys_deleted = 'no' or not ?)"),
                              {contractorId, liveOnly}, db::Access::Read);
    return q.next();
}
} // namespace arvena::documents

namespace arvena::documents {
// Adds to the target's files and replaces none, so a second call makes second copies. The added
// date and user are those of the copying, and `transfer` is not in the list, so it gets the
// column's default.
void copyContractorFiles(const QSqlDatabase &db, int fromId, int toId, int userId)
{
    db::execute(
        db,
        QStringLiteral("insert into kontrahenci_pliki (kontrahent_id, nazwa, nazwa_pliku, rodzaj_pliku_id, plik, "
                       "cert_id, opis, data_sygnalizacji, data_waznosci, przypomnienie, data_dodania, sys_user) "
                       "select :to, nazwa, nazwa_pliku, rodzaj_pliku_id, plik, cert_id, opis, data_sygnalizacji, "
                       "data_waznosci, przypomnienie, current_date, :user from kontrahenci_pliki "
                       "where kontrahent_id = :from and sys_deleted = 'no' order by id"),
        {{QStringLiteral(":to"), toId}, {QStringLiteral(":user"), userId}, {QStringLiteral(":from"), fromId}});
}

QString claimContractorNumber(const QSqlDatabase &db, const QString &number, int ownId)
{
    if (number.trimmed().isEmpty())
        return QStringLiteral("Nie zdefiniowano numeru kontrahenta.");
    // The lock has to come before the check: a second session waits here until the first
    // transaction ends and then looks for the number. It lasts as long as the transaction, so the
    // caller must save the number in that same one; outside a transaction it would be gone before
    // the check. The key is fixed, so claims of different numbers wait for each other too.
    db::execute(db, QStringLiteral("select pg_advisory_xact_lock(hashtext('kontrahenci.numer'))"));
    return numberTaken(db, number, ownId) ? QStringLiteral("W bazie występuje już podany numer kontrahenta.")
                                          : QString();
}
} // namespace arvena::documents
