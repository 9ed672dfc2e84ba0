/*
 * Picks numbering formats, checks and stores registration numbers, and keeps annexes in step with
 * their main document, mostly by single SQL statements on one connection. A number given by the
 * caller goes through numberTemplate, check and store: check yields a refusal text or a counter,
 * and store writes number and counter and turns a lost race into the same refusal. reserveNext
 * instead lets the numbering service pick the number and commits it. An annex repeats its main
 * document's number and has no counter. The object keeps no results between calls, so the caller
 * carries template, number and index from one to the next.
 */
#include "documents/core/registrationnumbers.h"

#include "framework/core/transaction.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "shell/core/services/numbering.h"
#include "shell/core/translation/translation.h"

#include <QSqlQuery>

namespace arvena::documents {

namespace {
// Decodes the literal as UTF-8 before the translation lookup, so the Polish letters of the source
// text match.
QString refusalText(const char *text)
{
    return TranslateText(QString::fromUtf8(text));
}
} // namespace

QString RegistrationNumbers::numberTemplate(int typeId) const
{
    // A type format that is blank or only spaces turns into null through btrim and nullif, so "  "
    // falls back to the settings row with the highest live id just as a missing type does. The
    // last '' covers the case where neither gives a format.
    QSqlQuery q = db::execute(m_db,
                              QStringLiteral("select coalesce(nullif(btrim((select format_numeracji from "
                                             "typy_dokumentow where id = ?)), ''), (select "
                                             "format_numeracji_dokumentow from ustawienia where id = (select "
                                             "max(id) from ustawienia where sys_deleted = 'no')), '')"),
                              {typeId}, db::Access::Read);
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

bool RegistrationNumbers::numberTaken(const QString &number, int documentId) const
{
    // The server sees the numbers of documents hidden from this user too.
    QSqlQuery q = db::execute(m_db, QStringLiteral("select dbo.document_number_taken(?, ?)"), {number, documentId},
                              db::Access::Read);
    // No answer from the server is not read as "free"; the caller gets an exception instead of a
    // wrong yes.
    if (!q.next())
        throw Exception(QStringLiteral("Nie można sprawdzić numeru rejestracyjnego."));
    return q.value(0).toBool();
}

NumberCheck RegistrationNumbers::check(const QString &number, const QString &numberTemplate, int documentId,
                                       bool mainDocument) const
{
    // Every early return pairs a refusal with a null index, so the index counts only when the
    // refusal is empty.
    if (number.trimmed().isEmpty())
        return {refusalText("Nie zdefiniowano numeru dokumentu."), {}};
    NumberCheck result;
    if (!numberTemplate.isEmpty()) {
        // Only -2 refuses the number. Other results, -1 among them, go on as the index.
        const int index = ExtractIndeksNumeru(numberTemplate, number);
        if (index == -2)
            return {refusalText("Numer rejestracyjny jest niezgodny z szablonem."), {}};
        result.index = index;
    }
    // An annex shares its main document's number, so the uniqueness test would refuse every annex
    // and is left out for it.
    if (mainDocument && numberTaken(number, documentId))
        return {refusalText("W bazie występuje już podany numer rejestracyjny."), {}};
    return result;
}

QString RegistrationNumbers::reserveNext(int documentId, const QString &numberTemplate, const QDate &date) const
{
    if (numberTemplate.isEmpty())
        return {};
    // An exception from AssignNumber skips the commit. The counter comes back in `index` but is
    // not passed on; the caller gets just the text.
    fw::Transaction tx(m_db);
    int index = 0;
    const QString number =
        Numbering(m_db).AssignNumber(NumberedTable::documents(), numberTemplate, date.startOfDay(), documentId, index);
    tx.commit();
    return number;
}

QString RegistrationNumbers::store(int documentId, const QString &number, const QVariant &index) const
{
    try {
        // check and this update are separate statements, so another client can store the same
        // number between them; the error of the update is what reveals it.
        db::execute(m_db, QStringLiteral("update dokumenty set nr_rejestracyjny = ?, nr_rej_indeks = ? where id = ?"),
                    {number, index, documentId});
    } catch (const db::DatabaseError &) {
        // The database refuses a number another client stored meanwhile.
        if (numberTaken(number, documentId))
            return refusalText("W bazie występuje już podany numer rejestracyjny.");
        // The number is free, so the update failed for some other reason and the caller must see
        // the original error.
        throw;
    }
    return {};
}

QVariant RegistrationNumbers::mainNumber(int mainId) const
{
    // A missing row and a row without a number both give a null value.
    QSqlQuery q = db::execute(m_db, QStringLiteral("select nr_rejestracyjny from dokumenty where id = ?"), {mainId},
                              db::Access::Read);
    return q.next() ? q.value(0) : QVariant();
}

int RegistrationNumbers::nextAnnexNumber(int mainId, int documentId) const
{
    if (mainId <= 0)
        return -1;
    QSqlQuery q = db::execute(m_db,
                              QStringLiteral("select dbo.document_next_annex_number(?, ?)"),
                              {mainId, documentId}, db::Access::Read);
    if (!q.next())
        throw Exception(QStringLiteral("Nie można odczytać numeru aneksu."));
    return q.value(0).toInt();
}

QString RegistrationNumbers::annexNumberRefusal(int mainId, int annexNumber, int documentId) const
{
    // Without a main document or a positive annex number there is nothing to compare, so the
    // answer is "no refusal". The -1 of nextAnnexNumber passes here as well; an empty text does
    // not prove the number valid.
    if (mainId <= 0 || annexNumber <= 0)
        return {};
    QSqlQuery q = db::execute(m_db,
                              QStringLiteral("select dbo.document_annex_number_taken(?, ?, ?)"),
                              {mainId, annexNumber, documentId}, db::Access::Read);
    if (!q.next())
        throw Exception(QStringLiteral("Nie można sprawdzić numeru aneksu."));
    return q.value(0).toBool() ? refusalText("Dla danego dokumentu głównego występuje już podany numer aneksu.")
                               : QString();
}

void RegistrationNumbers::setMainDocument(int documentId, int mainId, int annexNumber) const
{
    // The number is copied by a subselect within the same update, so it is the one stored at that
    // moment. That is why mainId is bound twice, once as the link and once for the subselect.
    db::execute(m_db,
                QStringLiteral("update dokumenty set aneks_do_id = ?, nr_aneksu = ?, nr_rej_indeks = null, "
                               "nr_rejestracyjny = (select nr_rejestracyjny from dokumenty where id = ?) where id = ?"),
                {mainId, annexNumber, mainId, documentId});
}

void RegistrationNumbers::renumberAnnexes(int mainId, const QString &number) const
{
    // A blank number is stored as null, not as an empty text.
    const QVariant stored = number.trimmed().isEmpty() ? QVariant() : QVariant(number);
    db::execute(m_db,
                QStringLiteral("update dokumenty set nr_rejestracyjny = ?, nr_rej_indeks = null where aneks_do_id = ? "
                               "and sys_deleted <> 'yes'"),
                {stored, mainId});
    // The annexes this user cannot see follow too.
    db::execute(m_db, QStringLiteral("select dbo.document_renumber_annexes(?, ?)"), {mainId, number});
}

AnnexCopyFlags RegistrationNumbers::copyFlags(int mainId, bool proceeding) const
{
    // Parameters bind by position: the `?` of the case expression stands before the one in the
    // where clause, so `proceeding` comes before mainId.
    QSqlQuery q = db::execute(
        m_db,
        QStringLiteral("select T.kopiuj_nazwa, T.kopiuj_kontrahenci, T.kopiuj_osoba_odp, T.kopiuj_sygnatura, "
                       "T.kopiuj_kategorie, T.kopiuj_opis_dok, T.kopiuj_typ_dokumentu, T.kopiuj_pliki, T.kopiuj_daty, "
                       "case when ? then T.postepowanie_kopiowanie_do_aneksu else T.dokument_kopiowanie_do_aneksu end "
                       "from dokumenty D join typy_dokumentow T on T.id = D.typ_dokumentu_id where D.id = ?"),
        {proceeding, mainId}, db::Access::Read);
    // Without a row the flags stay false: nothing is copied and no question is asked.
    AnnexCopyFlags f;
    if (!q.next())
        return f;
    // Only the exact text "yes" sets a flag; null or other text leaves it off.
    auto yes = [&q](int column) { return q.value(column).toString() == QLatin1String("yes"); };
    f.name = yes(0);
    f.contractors = yes(1);
    f.responsible = yes(2);
    f.signature = yes(3);
    f.categories = yes(4);
    f.description = yes(5);
    f.type = yes(6);
    f.files = yes(7);
    f.dates = yes(8);
    // This column reads the other way round: "no" sets `ask`, while "yes" or null leaves it off.
    f.ask = q.value(9).toString() == QLatin1String("no");
    return f;
}

void RegistrationNumbers::copyLists(int annexId, int mainId, const AnnexCopyFlags &flags) const
{
    if (!flags.contractors && !flags.categories)
        return;
    // The annex's rows go physically; the main document's live ones come again for the annex.
    auto replace = [this, annexId, mainId](const QString &table, const QString &column) {
        // The delete must come before the insert, otherwise it would remove the rows just copied.
        db::execute(m_db, QStringLiteral("delete from %1 where dokument_id = ?").arg(table), {annexId});
        // Table and column names cannot be bound as values, so arg puts them in from the fixed
        // literals below, at both places of each. The ids and the user stay bound.
        db::execute(m_db,
                    QStringLiteral("insert into %1 (dokument_id, %2, sys_date, sys_user) select ?, %2, "
                                   "localtimestamp, ? from %1 where dokument_id = ? and sys_deleted = 'no' order by id")
                        .arg(table, column),
                    {annexId, m_userId, mainId});
    };
    // Both lists share one transaction, so a failure in the second does not commit the first
    // alone.
    fw::Transaction tx(m_db);
    if (flags.contractors)
        replace(QStringLiteral("dokumenty_kontrahenci"), QStringLiteral("kontrahent_id"));
    if (flags.categories)
        replace(QStringLiteral("dokumenty_kategorie"), QStringLiteral("kategoria_id"));
    tx.commit();
}

} // namespace arvena::documents
