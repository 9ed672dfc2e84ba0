/*
 * Reads a document's stage history, planned path and stage files into plain rows, and changes the
 * handler or the file copies of its current stage. Each reader is one query whose columns are
 * picked by position. The changes hand a callback to onCurrentStage, which locks the document,
 * checks the stage and then commits or rolls back; file changes go through onStageFiles, which
 * adds refusals with their own text. A change reports through its returned text, empty when done,
 * and its callback stops it by throwing. DocumentDetailsEditable uses no database and decides from
 * the flags it is given.
 */
#include "proceedings/core/stagehistory.h"

#include "platform/db/connection.h"
#include "shell/core/translation/translation.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <exception>

namespace arvena::proceedings {

namespace {
bool yes(const QVariant &v)
{
    // NULL reads as an empty string, so an unset column counts as no.
    return v.toString() == QLatin1String("yes");
}

// Runs `write` in a transaction after locking the document and checking that
// `stageId` is still its current stage; the refusal's text, or empty.
template <typename Write>
QString onCurrentStage(int documentId, int stageId, const QSqlDatabase &db, Write write)
{
    // The copy refers to the same connection; it is needed because transaction, commit and
    // rollback cannot be called on a const QSqlDatabase.
    QSqlDatabase conn = db;
    if (!conn.transaction())
        return TranslateText(QStringLiteral("Nie udało się zapisać zmian."));
    try {
        // The row lock lasts until the commit or rollback, so a second change of this document
        // waits here and then sees the stage as the first one left it. With the lock after the
        // check, both could pass.
        db::execute(conn, QStringLiteral("select id from dokumenty where id = ? for update"), {documentId});
        // The highest ordering wins, then the highest id: of rows 10 (ordering 1), 11 and 12 (both
        // ordering 2) the current one is 12, and a call with 11 is refused. A proceeding whose
        // status is not 'run' gives no row and is refused the same way.
        QSqlQuery cur = db::execute(conn,
                                    QStringLiteral("select E.id from postepowania_etapy E join dokumenty D on D.id = "
                                                   "E.dokument_id and D.postepowanie_status = 'run' where "
                                                   "E.dokument_id = ? order by E.ordering desc, E.id desc limit 1"),
                                    {documentId});
        if (!cur.next() || cur.value(0).toInt() != stageId) {
            conn.rollback();
            return StageChangedMeanwhileText();
        }
        // The callback's return value is not looked at: it has to throw when its update did not
        // take, or the commit below goes ahead.
        write(conn);
        if (!conn.commit())
            throw std::runtime_error("commit");
        return {};
    } catch (const std::exception &) {
        // Reached by a failed statement or commit as well as by a callback's refusal; they share
        // one text, and the exception's message is not passed on.
        conn.rollback();
        return StageChangedMeanwhileText();
    }
}
} // namespace

// A negative uzytkownik_id means a role: -7 shows the name of role 7 in square brackets. The left
// joins keep a history row even when its user, role or department is not found. In a running
// proceeding the last row returned is the one onCurrentStage takes as current, since both sort by
// ordering and then id.
QList<HistoryRow> ReadHistory(int documentId, bool wholeComment, const QSqlDatabase &db)
{
    // The bound values follow the placeholders' order in the text: the comment's case in the
    // select list comes before the document in the where clause.
    QSqlQuery q = db::execute(
        db,
        QStringLiteral(
            "select E.id, E.sys_date, E.rodzaj_etapu, E.akceptacja, E.zmodyfikowane_pliki, "
            "dbo.UnQuotText(E.nazwa_etapu), dbo.UnQuotText(E.status), case when E.uzytkownik_id < 0 then '[' || "
            "coalesce(dbo.UnQuotText(R.name), '') || ']' else coalesce(dbo.UnQuotText(U.imie_nazwisko), '') || case "
            "when E.osoba_zastepowana_id is not null and E.osoba_zastepowana_id <> E.uzytkownik_id then ' (' || "
            "coalesce(dbo.UnQuotText(Z.imie_nazwisko), '') || ')' else '' end end, dbo.UnQuotText(U.stanowisko), "
            "E.uzytkownik_id, case when ? then E.komentarz else left(E.komentarz, 2000) end, "
            "dbo.UnQuotText(DF.nazwa) from postepowania_etapy E left join uzytkownicy U on U.id = E.uzytkownik_id "
            "left join roles R on R.id = -E.uzytkownik_id left join uzytkownicy Z on Z.id = E.osoba_zastepowana_id "
            "left join dzialy_firmy DF on DF.id = U.dzial_id where E.dokument_id = ? order by E.ordering, E.id"),
        {wholeComment, documentId}, db::Access::Read);
    QList<HistoryRow> rows;
    while (q.next()) {
        HistoryRow r;
        r.id = q.value(0).toInt();
        r.started = q.value(1).toDateTime();
        r.kind = q.value(2).toInt();
        r.accepted = q.value(3).toString();
        r.filesChanged = yes(q.value(4));
        r.stageName = q.value(5).toString();
        r.status = q.value(6).toString();
        r.handlerName = q.value(7).toString();
        r.position = q.value(8).toString();
        // Kept as stored, so it is negative while a role holds the stage.
        r.userId = q.value(9).toInt();
        r.comment = q.value(10).toString();
        r.department = q.value(11).toString();
        rows << r;
    }
    return rows;
}

// A stage with a stanowisko_id above 0 shows a person only when the position has exactly one
// assignment. With none or several the name is empty, or the role's name in square brackets when
// `acceptedOnly`, and no acting substitute is worked out. `acceptedOnly` is therefore bound twice,
// first for that name and last for the filter. `withInactive` lifts only the test on etap_aktywny;
// rows marked deleted stay out either way.
QList<PathRow> ReadPath(int documentId, bool withInactive, bool acceptedOnly, const QSqlDatabase &db)
{
    // H: a position's only live holder and whoever acts for him; the stage's user otherwise.
    QSqlQuery q = db::execute(
        db,
        QStringLiteral(
            "select O.id, O.etap_aktywny, dbo.UnQuotText(O.nazwa_etapu), O.akceptacja, O.uzytkownik_id, "
            "O.stanowisko_id, O.ordering, O.tryb_dodania, case when coalesce(O.stanowisko_id, 0) > 0 then case when "
            "H.holders = 1 then dbo.UnQuotText(HU.imie_nazwisko) when ? then '[' || dbo.UnQuotText(R.name) || ']' "
            "else '' end else dbo.UnQuotText(U.imie_nazwisko) end, case when coalesce(O.stanowisko_id, 0) > 0 then "
            "dbo.UnQuotText(R.name) else dbo.UnQuotText(U.stanowisko) end, O.osoba_zastepowana_id is not null, "
            "H.acting is not null and H.acting <> H.holder, dbo.UnQuotText(AU.imie_nazwisko) "
            "from postepowania_osoby O left join uzytkownicy U on U.id = O.uzytkownik_id left join roles R on R.id "
            "= O.stanowisko_id left join lateral (select case when coalesce(O.stanowisko_id, 0) > 0 then (select "
            "count(*) from dbo.role_assignments(O.stanowisko_id)) else 1 end as holders, case when "
            "coalesce(O.stanowisko_id, 0) > 0 then (select min(A.holder_id) from dbo.role_assignments(O.stanowisko_id) "
            "A) else O.uzytkownik_id end as holder, case when coalesce(O.stanowisko_id, 0) > 0 then (select "
            "dbo.getsubstitute(coalesce(min(A.deputy_id), min(A.holder_id))) from dbo.role_assignments(O.stanowisko_id) "
            "A having count(*) = 1) else dbo.getsubstitute(O.uzytkownik_id) end as acting) H on true left join "
            "uzytkownicy HU on HU.id = H.holder left join uzytkownicy AU on AU.id = H.acting and H.acting <> H.holder "
            "where O.dokument_id = ? and O.sys_deleted = 'no' and (? or O.etap_aktywny = 'yes') and (not ? or "
            "O.akceptacja = 'yes') order by O.ordering, O.id"),
        {acceptedOnly, documentId, withInactive, acceptedOnly}, db::Access::Read);
    QList<PathRow> rows;
    while (q.next()) {
        PathRow r;
        r.id = q.value(0).toInt();
        // NULL counts as active here, while `accepted` needs an exact 'yes'. Such a row can appear
        // only with `withInactive`, because the query's own filter asks for 'yes'.
        r.active = q.value(1).toString() != QLatin1String("no");
        r.stageName = q.value(2).toString();
        r.accepted = yes(q.value(3));
        r.userId = q.value(4).toInt();
        r.positionId = q.value(5).toInt();
        r.ordering = q.value(6).toInt();
        r.addedHow = q.value(7).toInt();
        r.handlerName = q.value(8).toString();
        r.position = q.value(9).toString();
        // This tells whether the path row itself names a replaced person; the next two fields are
        // worked out by the query from the position's assignments and dbo.getsubstitute.
        r.substitution = q.value(10).toBool();
        r.actingSubstitute = q.value(11).toBool();
        r.substitute = q.value(12).toString();
        rows << r;
    }
    return rows;
}

// Rows marked deleted are left out, and a stage without files gives an empty list. The select list
// is not in the order of the struct's fields, so a new column must be matched with its index
// below.
QList<StageFileRow> ReadStageFiles(int stageId, const QSqlDatabase &db)
{
    QSqlQuery q = db::execute(
        db,
        QStringLiteral("select case when coalesce(F.sys_user, 0) > 0 then dbo.UnQuotText(U.imie_nazwisko) else "
                       "'(system)' end, F.id, F.data_dodania, dbo.UnQuotText(F.opis), dbo.UnQuotText(F.nazwa), "
                       "F.nazwa_pliku, F.sys_date, coalesce(F.poprzednie_id, -1) >= 0, coalesce(F.sys_user, 0) from "
                       "postepowania_etapy_pliki F left join uzytkownicy U on U.id = F.sys_user where "
                       "F.postepowanie_etap_id = ? and F.sys_deleted = 'no' order by F.data_dodania, F.id"),
        {stageId}, db::Access::Read);
    QList<StageFileRow> rows;
    while (q.next()) {
        StageFileRow r;
        r.addedBy = q.value(0).toString();
        r.id = q.value(1).toInt();
        r.added = q.value(2).toDateTime();
        r.description = q.value(3).toString();
        r.name = q.value(4).toString();
        r.fileName = q.value(5).toString();
        r.modified = q.value(6).toDateTime();
        // The sign of poprzednie_id decides: RestoreStageFiles stores the source's id, say 40,
        // which gives true, while CopyStageFile stores -40, which gives false. NULL is read as -1
        // and gives false too.
        r.inherited = q.value(7).toBool();
        // 0 stands for a NULL sys_user, the same reading DeleteStageFile uses when it compares the
        // owner.
        r.addedById = q.value(8).toInt();
        rows << r;
    }
    return rows;
}

// Also what onCurrentStage returns when a statement fails or an update matches no row.
QString StageChangedMeanwhileText()
{
    return TranslateText(QStringLiteral("Etap postępowania został w międzyczasie zmieniony przez innego "
                                        "użytkownika. Okno zostanie odświeżone."));
}

QString ShortComment(const QString &comment)
{
    constexpr int kShown = 200;
    if (comment.size() <= kShown)
        return comment;
    // The search starts at index 200, so no word is split: with the next space at index 212 the
    // first 212 characters stay. Without a further space the whole comment stays and still gets
    // the suffix.
    const int space = comment.indexOf(QLatin1Char(' '), kShown);
    return (space < 0 ? comment : comment.left(space)) + QStringLiteral(" (...)");
}

QString TakeOverStage(int documentId, int stageId, int userId, const QSqlDatabase &db)
{
    return onCurrentStage(documentId, stageId, db, [&](const QSqlDatabase &conn) {
        // The where clause is the real claim: the row must still belong to a role, and
        // dbo.CheckUserRole must accept the user for it. When user 12 takes a stage held by -7,
        // uzytkownik_id becomes 12, so a second attempt matches nothing. osoba_zastepowana_id gets
        // the same user, which keeps ReadHistory from adding a second name in brackets.
        QSqlQuery q = db::execute(conn,
                                  QStringLiteral("update postepowania_etapy set uzytkownik_id = ?, role_id = "
                                                 "dbo.GetUserRole(?, 0), osoba_zastepowana_id = ? where id = ? and "
                                                 "uzytkownik_id < 0 and dbo.CheckUserRole(-uzytkownik_id, ?) = 1"),
                                  {userId, userId, userId, stageId, userId});
        // Throwing undoes the transaction before the document is touched.
        if (q.numRowsAffected() != 1)
            throw std::runtime_error("taken");
        // The document repeats the handler of its current stage; writing both in one transaction
        // keeps them equal.
        db::execute(conn, QStringLiteral("update dokumenty set etap_uzytkownik_id = ? where id = ?"),
                    {userId, documentId});
    });
}

QString ChangeStageHandler(int documentId, int stageId, int newUser, int actingUser, const QSqlDatabase &db)
{
    return onCurrentStage(documentId, stageId, db, [&](const QSqlDatabase &conn) {
        // The kind is tested in the update itself, so a stage of another kind matches no row and
        // ends in a refusal. The previous handler is not compared.
        QSqlQuery q = db::execute(conn,
                                  QStringLiteral("update postepowania_etapy set uzytkownik_id = ?, role_id = "
                                                 "dbo.GetUserRole(?, 0), sys_user = ? where id = ? and rodzaj_etapu "
                                                 "in (3, 4)"),
                                  {newUser, newUser, actingUser, stageId});
        if (q.numRowsAffected() != 1)
            throw std::runtime_error("kind");
        // Unlike TakeOverStage, this also clears nastepne_przypomnienie along with the change of
        // handler.
        db::execute(conn,
                    QStringLiteral("update dokumenty set etap_uzytkownik_id = ?, nastepne_przypomnienie = null "
                                   "where id = ?"),
                    {newUser, documentId});
    });
}

namespace {
// A refusal raised inside a change of the current stage's copies.
struct FileRefusal {
    // Must not be empty: onStageFiles recognises a refusal by this text alone.
    QString text;
};

QString inTransferText()
{
    return TranslateText(QStringLiteral("Nie możesz wykonać tej operacji, ponieważ niektóre wymagane pliki są "
                                        "aktualnie przesyłane na serwer. Spróbuj później."));
}

// FileRefusal is not a std::exception, so it would pass through the catch in onCurrentStage and
// skip the rollback. It is caught here, its text kept, and a std::runtime_error thrown in its
// place.
template <typename Write>
QString onStageFiles(int documentId, int stageId, const QSqlDatabase &db, Write write)
{
    QString refusal;
    const QString meanwhile = onCurrentStage(documentId, stageId, db, [&](const QSqlDatabase &conn) {
        try {
            write(conn);
        } catch (const FileRefusal &r) {
            refusal = r.text;
            throw std::runtime_error("refused");
        }
    });
    // After a refusal `meanwhile` holds the general text, so the specific one takes precedence.
    // With no refusal it is either empty or a failure's text.
    return refusal.isEmpty() ? meanwhile : refusal;
}
} // namespace

QString CopyStageFile(int documentId, int stageId, int copyId, int userId, const QSqlDatabase &db)
{
    return onStageFiles(documentId, stageId, db, [&](const QSqlDatabase &conn) {
        // The join ties the copy to this document, so the id of a file from another document is
        // answered as not found.
        QSqlQuery source = db::execute(conn,
                                       QStringLiteral("select F.transfer from postepowania_etapy_pliki F join "
                                                      "postepowania_etapy E on E.id = F.postepowanie_etap_id where "
                                                      "F.id = ? and E.dokument_id = ? and F.sys_deleted = 'no'"),
                                       {copyId, documentId});
        if (!source.next())
            throw FileRefusal{TranslateText(QStringLiteral("Nie odnaleziono rekordu."))};
        if (source.value(0).toString() == QLatin1String("yes"))
            throw FileRefusal{TranslateText(QStringLiteral("Nie możesz skopiować pliku, ponieważ jest aktualnie "
                                                           "przesyłany na serwer. Spróbuj później."))};
        // The new row keeps the source's data_dodania but belongs to `userId`. The negative
        // poprzednie_id marks a copy made by hand, as opposed to one carried over by
        // RestoreStageFiles.
        db::execute(conn,
                    QStringLiteral("insert into postepowania_etapy_pliki (postepowanie_etap_id, poprzednie_id, nazwa, "
                                   "nazwa_pliku, plik, cert_id, opis, data_dodania, sys_user) select ?, -F.id, "
                                   "F.nazwa, F.nazwa_pliku, F.plik, F.cert_id, F.opis, F.data_dodania, ? from "
                                   "postepowania_etapy_pliki F where F.id = ?"),
                    {stageId, userId, copyId});
    });
}

QString DeleteStageFile(int documentId, int stageId, int copyId, int userId, bool onlyOwn, const QSqlDatabase &db)
{
    return onStageFiles(documentId, stageId, db, [&](const QSqlDatabase &conn) {
        // The copy must lie in the current stage itself; a file of an earlier stage is reported as
        // not found.
        QSqlQuery copy = db::execute(conn,
                                     QStringLiteral("select coalesce(sys_user, 0), transfer from "
                                                    "postepowania_etapy_pliki where id = ? and postepowanie_etap_id = "
                                                    "? and sys_deleted = 'no'"),
                                     {copyId, stageId});
        if (!copy.next())
            throw FileRefusal{TranslateText(QStringLiteral("Nie odnaleziono rekordu."))};
        // A copy without a user reads as 0, so with `onlyOwn` an ordinary user id cannot delete
        // it. This test precedes the upload test, so someone else's file gets the owner's text
        // even during an upload.
        if (onlyOwn && copy.value(0).toInt() != userId)
            throw FileRefusal{TranslateText(QStringLiteral("Nie możesz usunąć pliku dodanego przez inną osobę."))};
        if (copy.value(1).toString() == QLatin1String("yes"))
            throw FileRefusal{TranslateText(QStringLiteral("Nie możesz usunąć pliku, ponieważ jest aktualnie "
                                                           "przesyłany na serwer. Spróbuj później."))};
        // The row stays in the table, hidden from ReadStageFiles and from copying, until
        // RestoreStageFiles removes it.
        db::execute(conn, QStringLiteral("update postepowania_etapy_pliki set sys_deleted = 'yes' where id = ?"),
                    {copyId});
    });
}

QString RestoreStageFiles(int documentId, int stageId, const QSqlDatabase &db)
{
    return onStageFiles(documentId, stageId, db, [&](const QSqlDatabase &conn) {
        // Rows marked deleted are counted too, because the delete below removes them as well.
        QSqlQuery busy = db::execute(conn,
                                     QStringLiteral("select count(*) from postepowania_etapy_pliki where "
                                                    "postepowanie_etap_id = ? and transfer = 'yes'"),
                                     {stageId});
        if (busy.next() && busy.value(0).toInt() > 0)
            throw FileRefusal{inTransferText()};
        // Has to run before the insert, which would otherwise lose its new rows to it.
        db::execute(conn, QStringLiteral("delete from postepowania_etapy_pliki where postepowanie_etap_id = ?"),
                    {stageId});
        // The previous stage is the one with the next lower id, not the next lower ordering: with
        // stages 10, 14 and 17, restoring 17 takes the files of 14. For the first stage the
        // subquery gives NULL and nothing is inserted. Unlike CopyStageFile, sys_user is carried
        // over, so each file keeps its owner.
        db::execute(conn,
                    QStringLiteral("insert into postepowania_etapy_pliki (postepowanie_etap_id, poprzednie_id, nazwa, "
                                   "nazwa_pliku, plik, cert_id, opis, data_dodania, sys_user) select ?, F.id, "
                                   "F.nazwa, F.nazwa_pliku, F.plik, F.cert_id, F.opis, F.data_dodania, F.sys_user from "
                                   "postepowania_etapy_pliki F where F.sys_deleted = 'no' and F.postepowanie_etap_id "
                                   "= (select E.id from postepowania_etapy E where E.dokument_id = ? and E.id < ? "
                                   "order by E.id desc limit 1) order by F.id"),
                    {stageId, documentId, stageId});
        // ReadHistory shows this flag as filesChanged; the stage has just been given its
        // predecessor's files again.
        db::execute(conn, QStringLiteral("update postepowania_etapy set zmodyfikowane_pliki = 'no' where id = ?"),
                    {stageId});
    });
}

bool DocumentDetailsEditable(const DetailsRule &r)
{
    // These conditions bind everyone, administrators included.
    if (!r.windowEditable || r.documentDetailsAction != 2 || !r.takeOverHidden)
        return false;
    // Passes over both the handler test and the type's rule.
    if (r.administrator || (r.initiator && r.anyStageRight))
        return true;
    if (!r.currentHandler && !r.alsoOutsideStage)
        return false;
    // Rule 2 admits a wider circle than rule 3, and an unknown value denies. An initiator who is
    // not the current handler and lacks anyStageRight gets true under rule 3 when alsoOutsideStage
    // is set; without it the test above has already refused him.
    switch (r.typeRule) {
    case 1:
        return true;
    case 2:
        return r.initiator || r.lastStageHandler;
    case 3:
        return r.initiator;
    default:
        return false;
    }
}

} // namespace arvena::proceedings
