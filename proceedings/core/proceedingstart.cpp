/*
 * Fills a proceeding's planned path in postepowania_osoby, checks it and starts the proceeding.
 * The path is built from the initiator, his default participants, a template and single
 * participants; CheckBeforeStart then consults the script and the user, and StartProceeding does
 * the writing in one transaction. There writeStart adds two rows to the history in
 * postepowania_etapy, with copies of the document's files, and turns the document from 'new' to
 * 'run'. A check that fails throws Refusal, which StartProceeding turns into a rollback and a text
 * for the caller. The functions that build the path open no transaction themselves.
 */
#include "proceedings/core/proceedingstart.h"

#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "proceedings/core/stagedaterules.h"
#include "shell/core/translation/translation.h"

#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <exception>

namespace arvena::proceedings {

namespace {
// A start stopped by a check inside the transaction, with the text to show.
struct Refusal {
    QString text;
};

// copyPath calls this for both halves of its insert, without an alias and with "P.", so target and
// source columns come in the same order.
QString settingsList(const QString &alias)
{
    QStringList out;
    for (const QString &column : PlannedStageSettingColumns())
        out << alias + column;
    return out.join(QStringLiteral(", "));
}

// Appends the live stages of another path table to the document's path, in
// their order: -1 (the initiator) becomes `userId`, inactive stages arrive
// accepted when `inactiveAccepted`.
int copyPath(int documentId, int userId, const QString &table, const QString &ownerColumn, int ownerId,
             PathRowSource source, bool inactiveAccepted, const QSqlDatabase &db)
{
    // Table and column names cannot be bound, so they are written into the text and must be fixed
    // names from the code; the values are bound. A source stage without etap_aktywny counts as
    // active. With `inactiveAccepted` a stage marked 'no' arrives with akceptacja 'yes', otherwise
    // each stage arrives with 'no'.
    const QString sql =
        QStringLiteral("insert into postepowania_osoby (dokument_id, uzytkownik_id, stanowisko_id, tryb_dodania, "
                       "akceptacja, %1) select ?, case when P.uczestnik_postepowania_id = -1 then ? else "
                       "P.uczestnik_postepowania_id end, P.stanowisko_id, ?, case when ? and "
                       "coalesce(P.etap_aktywny, 'yes') <> 'yes' then 'yes' else 'no' end, %2 from %3 P where P.%4 = "
                       "? and P.sys_deleted = 'no' order by P.ordering, P.id")
            .arg(settingsList(QString()), settingsList(QStringLiteral("P.")), table, ownerColumn);
    // The values follow the question marks from left to right, so `ownerId` comes last, for the
    // where clause. The result is the number of stages added.
    return db::execute(db, sql, {documentId, userId, int(source), inactiveAccepted, ownerId}).numRowsAffected();
}

// The statement must return the new id as its first column, and a second column when `second` is
// given. An insert from a select that finds nothing returns no row and is refused here. The
// exception means that it may only run where Refusal is caught.
int insertReturningId(const QSqlDatabase &db, const QString &sql, const QVariantList &values, QVariant *second = nullptr)
{
    QSqlQuery q = db::execute(db, sql, values);
    if (!q.next() || q.value(0).toInt() <= 0)
        throw Refusal{TranslateText(QStringLiteral("Nie udało się zapisać etapu postępowania."))};
    if (second)
        *second = q.value(1);
    return q.value(0).toInt();
}

// Copies the document's live files into a history row, then marks its files unchanged.
void copyDocumentFilesToStage(int documentId, int stageId, const QSqlDatabase &db)
{
    db::execute(db,
                QStringLiteral("insert into postepowania_etapy_pliki (postepowanie_etap_id, nazwa, nazwa_pliku, plik, "
                               "cert_id, opis, data_dodania, sys_user, poprzednie_id) select ?, P.nazwa, "
                               "P.nazwa_pliku, P.plik, P.cert_id, P.opis, P.data_dodania, P.sys_user, 0 from pliki P "
                               "where P.dokument_id = ? and P.sys_deleted = 'no' order by P.id"),
                {stageId, documentId});
    db::execute(db, QStringLiteral("update postepowania_etapy set zmodyfikowane_pliki = 'no' where id = ?"), {stageId});
}

void afterInsert(int stageId, const QSqlDatabase &db)
{
    // The sign of the id is part of the call: writeStart passes the opening row's id negated and
    // the first stage's id as it is.
    db::execute(db, QStringLiteral("select dbo.PostepowaniaEtapyAfterInsert(?)"), {stageId});
}

QVariant orNullDate(const QVariant &value)
{
    // An untyped null is replaced by a null of the date-time type, so the value is bound with the
    // type of the date columns.
    return value.isNull() ? QVariant(QMetaType(QMetaType::QDateTime)) : value;
}

// The start's writes, inside the caller's transaction.
void writeStart(int documentId, const QDate &today, const QSqlDatabase &db)
{
    // "for update" locks the document's row until the transaction ends. A second start of the same
    // proceeding waits here, then reads the status 'run' and is refused, so the history rows are
    // not written twice.
    QSqlQuery doc = db::execute(db,
                                QStringLiteral("select sys_user, postepowanie_opis, postepowanie_status, "
                                               "data_sygnalizacji, data_waznosci from dokumenty where id = ? "
                                               "for update"),
                                {documentId});
    if (!doc.next())
        throw Refusal{TranslateText(QStringLiteral("Dokument nie istnieje."))};
    if (doc.value(2).toString() != QLatin1String("new"))
        throw Refusal{TranslateText(QStringLiteral("Postępowanie zostało już uruchomione."))};
    // The initiator is the user stored in the document's sys_user, who need not be the one
    // pressing the start.
    const int initiator = doc.value(0).toInt();
    DocumentDates dates{doc.value(3), doc.value(4)};

    // The opening row, kind 1, records the start itself: it is accepted from the beginning and
    // carries the proceeding's description as its comment.
    const int opening = insertReturningId(
        db,
        QStringLiteral("insert into postepowania_etapy (dokument_id, uzytkownik_id, role_id, akceptacja, komentarz, "
                       "rodzaj_etapu) values (?, ?, dbo.GetUserRole(?, 0), 'yes', ?, 1) returning id"),
        {documentId, initiator, initiator, doc.value(1)});
    copyDocumentFilesToStage(documentId, opening, db);
    afterInsert(-opening, db);

    // Takes the first active stage still waiting. The initiator's own row is passed over because
    // PrepareInitialPath writes it as accepted.
    QSqlQuery first = db::execute(db,
                                  QStringLiteral("select id from postepowania_osoby where dokument_id = ? and "
                                                 "sys_deleted = 'no' and etap_aktywny = 'yes' and akceptacja = 'no' "
                                                 "order by ordering, id limit 1"),
                                  {documentId});
    if (!first.next())
        throw Refusal{TranslateText(QStringLiteral("Brak aktywnych etapów postępowania."))};
    const int plannedStage = first.value(0).toInt();
    QVariant handler;
    // The handler is worked out by the database from the planned stage's user and position, and
    // read back through "returning" for the document's row. A null handler also becomes 0 in the
    // test that follows, and the rollback then removes this row.
    const int stage = insertReturningId(
        db,
        QStringLiteral("insert into postepowania_etapy (dokument_id, uzytkownik_id, role_id, rodzaj_etapu, sys_date, "
                       "nazwa_etapu, systemowa_nazwa_etapu, postepowania_osoby_id) select O.dokument_id, "
                       "dbo.GetUser(O.stanowisko_id, O.uzytkownik_id), dbo.GetUserRole(O.uzytkownik_id, "
                       "O.stanowisko_id), 2, localtimestamp, O.nazwa_etapu, O.systemowa_nazwa_etapu, O.id from "
                       "postepowania_osoby O where O.id = ? returning id, uzytkownik_id"),
        {plannedStage}, &handler);
    // Nobody (0) marks an ended proceeding: a stage nobody can handle does not start.
    if (handler.toInt() == 0)
        throw Refusal{TranslateText(QStringLiteral("Nie można ustalić osoby obsługującej pierwszy etap postępowania."))};
    copyDocumentFilesToStage(documentId, stage, db);
    afterInsert(stage, db);

    QSqlQuery progress = db::execute(db,
                                     QStringLiteral("select count(*) filter (where akceptacja = 'yes'), count(*) "
                                                    "from postepowania_osoby where dokument_id = ? and "
                                                    "sys_deleted = 'no' and etap_aktywny = 'yes'"),
                                     {documentId});
    // A count without grouping gives exactly one row, so the result needs no test.
    progress.next();
    // Must come before the update, which stores the signal and validity dates as `dates` holds
    // them after this call.
    ApplyStageDateRules(0, plannedStage, today, dates, db);
    const int updated =
        db::execute(db,
                    QStringLiteral("update dokumenty set postepowanie_status = 'run', etap_edytowany = 'no', "
                                   "etap_uzytkownik_id = ?, procent_postepu = ?, data_etapu = localtimestamp, "
                                   "data_sygnalizacji = ?, data_waznosci = ? where id = ? and "
                                   "postepowanie_status = 'new'"),
                    {handler.toInt(), PathProgress(progress.value(0).toInt(), progress.value(1).toInt()),
                     orNullDate(dates.signal), orNullDate(dates.validity), documentId})
            .numRowsAffected();
    // The update asks for the status 'new' once more, and a count other than one undoes the whole
    // start.
    if (updated != 1)
        throw Refusal{TranslateText(QStringLiteral("Postępowanie zostało już uruchomione."))};
}
} // namespace

// Every column named here must exist in postepowania_osoby and in both tables copyPath reads from,
// the users' default participants and the template stages. The list is built once, so the
// reference stays valid.
const QStringList &PlannedStageSettingColumns()
{
    static const QStringList columns = [] {
        QStringList c{QStringLiteral("nazwa_etapu"), QStringLiteral("systemowa_nazwa_etapu"),
                      QStringLiteral("opis_etapu"), QStringLiteral("etap_aktywny")};
        c << StageDateRuleColumns(StageMoment::Start) << StageDateRuleColumns(StageMoment::End);
        c << QStringLiteral("wyslij_przypomnienie") << QStringLiteral("wyslij_powiadomienie_do_przelozonego")
          << QStringLiteral("allow_to_accept_stage_by_email") << QStringLiteral("acceptance_key")
          << QStringLiteral("add_stage_files_to_email") << QStringLiteral("add_summary_to_email");
        return c;
    }();
    return columns;
}

// The initiator's row goes in first and already accepted, so the start does not pick it as the
// stage to wait for. The default stages are copied after it; inactive ones stay unaccepted, unlike
// those from a template.
void PrepareInitialPath(int documentId, int userId, const QSqlDatabase &db)
{
    db::execute(db,
                QStringLiteral("insert into postepowania_osoby (dokument_id, uzytkownik_id, tryb_dodania, akceptacja) "
                               "values (?, ?, ?, 'yes')"),
                {documentId, userId, int(InitiatorRow)});
    copyPath(documentId, userId, QStringLiteral("uzytkownicy_domyslni_uczestnicy_postepowania"),
             QStringLiteral("uzytkownik_id"), userId, DefaultPathRow, false, db);
}

// Goes by tryb_dodania alone, so rows marked as deleted count too, just as CopyTemplatePath
// removes them when it replaces a template.
bool HasTemplatePath(int documentId, const QSqlDatabase &db)
{
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select 1 from postepowania_osoby where dokument_id = ? and "
                                             "tryb_dodania = ? limit 1"),
                              {documentId, int(TemplateRow)}, db::Access::Read);
    return q.next();
}

int CopyTemplatePath(int documentId, int templateId, int userId, bool replaceEarlier, const QSqlDatabase &db)
{
    // Removes only rows that came from a template; the initiator, the defaults and added
    // participants stay. Without it the new stages join those of the earlier template.
    if (replaceEarlier)
        db::execute(db, QStringLiteral("delete from postepowania_osoby where dokument_id = ? and tryb_dodania = ?"),
                    {documentId, int(TemplateRow)});
    return copyPath(documentId, userId, QStringLiteral("szablony_postepowan_osoby"), QStringLiteral("szablon_id"),
                    templateId, TemplateRow, true, db);
}

// The sign tells a user from a position: 12 is stored as uzytkownik_id 12, -7 as stanowisko_id 7,
// and the other column gets a null. 0 is skipped, and a handler listed twice gets two rows.
void AddParticipants(int documentId, const QList<int> &handlers, const QSqlDatabase &db)
{
    for (const int handler : handlers) {
        if (handler == 0)
            continue;
        db::execute(db,
                    QStringLiteral("insert into postepowania_osoby (dokument_id, uzytkownik_id, stanowisko_id) "
                                   "values (?, ?, ?)"),
                    {documentId, handler > 0 ? QVariant(handler) : QVariant(QMetaType(QMetaType::Int)),
                     handler < 0 ? QVariant(-handler) : QVariant(QMetaType(QMetaType::Int))});
    }
}

StartDecision CheckBeforeStart(int documentId, const ScriptEvent &script, DialogService &dialogs,
                               const QSqlDatabase &db)
{
    // The script's text decides: empty goes on, text without a question mark refuses the start and
    // is handed back, text with one is put to the user with No as the default. After a No the
    // returned text is empty, as there is nothing more to tell him.
    const QString said = script ? script(QStringLiteral("OnPrepareProceeding")) : QString();
    if (!said.isEmpty()) {
        if (!said.contains(QLatin1Char('?')))
            return {false, said};
        if (dialogs.question(said, TranslateText(QStringLiteral("Potwierdź")), DialogService::Yes | DialogService::No,
                             DialogService::No)
            != DialogService::Yes)
            return {false, QString()};
    }
    // Only live rows with tryb_dodania above 0 count as participants.
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select 1 from postepowania_osoby where dokument_id = ? and "
                                             "tryb_dodania > 0 and sys_deleted = 'no' limit 1"),
                              {documentId}, db::Access::Read);
    if (!q.next())
        return {false, TranslateText(QStringLiteral("Nie zdefiniowano uczestników postępowania."))};
    return {true, QString()};
}

StartDecision StartProceeding(int documentId, const QDate &today, const ScriptEvent &script, const QSqlDatabase &db)
{
    // Here any text refuses the start, even one with a question mark. The script runs before the
    // transaction opens, so no row is locked meanwhile.
    const QString said = script ? script(QStringLiteral("OnStartProceeding")) : QString();
    if (!said.isEmpty())
        return {false, said};
    // transaction() cannot be called on a const object; the copy is a handle to the same
    // connection.
    QSqlDatabase conn = db;
    if (!conn.transaction())
        return {false, TranslateText(QStringLiteral("Nie udało się uruchomić postępowania."))};
    try {
        writeStart(documentId, today, conn);
        // A failed commit is thrown as a Refusal so that it takes the same way out through the
        // rollback.
        if (!conn.commit())
            throw Refusal{TranslateText(QStringLiteral("Nie udało się uruchomić postępowania."))};
        return {true, QString()};
    } catch (const Refusal &refusal) {
        conn.rollback();
        return {false, refusal.text};
    } catch (const std::exception &e) {
        // Refusal does not derive from std::exception, hence the two handlers. This one adds the
        // error's own text on a second line.
        conn.rollback();
        return {false, TranslateText(QStringLiteral("Nie udało się uruchomić postępowania.")) + QLatin1Char('\n') +
                           QString::fromUtf8(e.what())};
    }
}

// The share of active stages accepted, in percent; no active stage gives 0 instead of a division
// by zero. 1 of 8 is 12.5 and becomes 12, 3 of 8 is 37.5 and becomes 38.
int PathProgress(int accepted, int active)
{
    if (active <= 0)
        return 0;
    // The default rounding mode takes halves to the even neighbour.
    return int(std::nearbyint(100.0 * accepted / active));
}

} // namespace arvena::proceedings
