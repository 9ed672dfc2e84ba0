/*
 * Carries a running proceeding from one stage to the next, or closes or cancels it.
 * StageActions::run puts its questions and script checks first, then opens a transaction, locks
 * the document row and reads the stage again; it goes on only if that still matches what the user
 * was shown. The document is saved next, and ActionWriter then writes the history row, files,
 * dates and progress in the same transaction. A Refusal thrown at any point inside rolls
 * everything back and becomes the message shown. Cancelling from the register takes its own
 * shorter way through cancelFromRegister and RegisterCancelWriter.
 */
#include "proceedings/core/stageactions.h"

#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/system/dialogservice.h"
#include "proceedings/core/proceedingregister.h"
#include "proceedings/core/proceedingstart.h"
#include "proceedings/core/stagedaterules.h"
#include "proceedings/core/stagehistory.h"
#include "shell/core/translation/translation.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <exception>

namespace arvena::proceedings {

namespace {
// An action stopped inside its transaction, with the text to show.
struct Refusal {
    // Not derived from std::exception, so it needs its own catch; run uses that to tell an
    // expected stop, with finished text, from a database failure.
    QString text;
};

QString questionCaption()
{
    return TranslateText(QStringLiteral("Potwierdź"));
}

// For these actions the caller has to supply a person: a positive user id or minus a position id.
bool isPersonAction(int action)
{
    return action == AcceptToPerson || action == RejectToPerson || action == AskOpinion;
}

QVariant nullInt()
{
    // A null that still carries the integer type, so the driver knows what kind of parameter it
    // binds.
    return QVariant(QMetaType(QMetaType::Int));
}

QVariant orNullDate(const QVariant &value)
{
    // Gives an untyped null the date type before it is bound; a value that is present passes
    // unchanged.
    return value.isNull() ? QVariant(QMetaType(QMetaType::QDateTime)) : value;
}

int intValue(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    // No row, a null and a real 0 all come back as 0, so callers can use it only where 0 means
    // none.
    QSqlQuery q = db::execute(db, sql, values, db::Access::Read);
    return q.next() ? q.value(0).toInt() : 0;
}

// The writes of one action, inside the transaction, on the locked document.
class ActionWriter {
public:
    // Only references are kept, so the connection, request and snapshot must outlive the writer;
    // run uses it as a temporary within one statement. m_current points into the same snapshot.
    ActionWriter(const QSqlDatabase &db, const ActionRequest &request, const StageSnapshot &stage)
        : m_db(db), m_request(request), m_stage(stage), m_current(stage.current)
    {
    }

    void perform(int action, int person, int earlierStage)
    {
        // Stage ids are fixed by the snapshot, but the path is read again while writing. Which
        // planned stage requireNext finds therefore depends on whether the current one has been
        // accepted before the call.
        switch (action) {
        case AcceptAndPassOn:
        case AcceptToPerson: {
            // Accepting comes first so that requireNext finds the stage after it. With 11 accepted
            // and 12 current, 12 is accepted, 13 is next and the date rules get 12 ending and 13
            // starting. From a stage that is not a planned one nothing is accepted: 12 is still
            // the next, and both date arguments are 0.
            const int ending = acceptCurrentPlannedStage();
            const int next = requireNext();
            closeCurrent(true);
            const int row = action == AcceptAndPassOn ? openRow(PlannedStage, 0, next)
                                                      : openRow(ChosenPerson, person, next);
            carryFilesOver(row);
            moveOn(handlerOf(row), true);
            applyDateRules(ending, m_current.Kind == PlannedStage ? next : 0);
            break;
        }
        case ReturnToEarlier: {
            // Acceptances are withdrawn before moveOn counts them. With four stages, two accepted,
            // a return to the second leaves one accepted and the progress falls from 50 to 25.
            reopenFrom(earlierStage);
            closeCurrent(false);
            const int row = openRow(PlannedStage, 0, earlierStage);
            carryFilesOver(row);
            moveOn(handlerOf(row), true);
            applyDateRules(m_stage.plannedStageId, earlierStage);
            break;
        }
        case RejectToPerson:
        case AskOpinion: {
            // The planned stage stays unaccepted, so "next" is normally the one already in hand
            // and the new row names it again. Progress is left alone for the same reason. An
            // opinion request also stores who asked and from which kind of stage, which the answer
            // needs to find its way back.
            const int next = requireNext();
            closeCurrent(false);
            const int row = action == RejectToPerson
                                ? openRow(ChosenPerson, person, next)
                                : openRow(OpinionRequest, person, next, m_request.userId, m_current.Kind);
            carryFilesOver(row);
            moveOn(person, false);
            break;
        }
        case NoObjections:
        case Objections: {
            const int next = requireNext();
            closeCurrent(action == NoObjections);
            // The answer reopens the asker's stage with the kind it had when the question was put.
            // An opinion asked from a planned stage thus returns as a planned stage, and the asker
            // can then accept it. The planned stage itself is not accepted here, even when there
            // were no objections.
            const int row = openRow(m_current.SenderKind, m_current.SenderId, next);
            carryFilesOver(row);
            moveOn(m_current.SenderId, false);
            break;
        }
        case AcceptAndClose:
            // Has to precede end, which deletes the path that requireNext reads.
            applyDateRules(requireNext(), 0);
            closeCurrent(true);
            end(QStringLiteral("fin"));
            break;
        case CancelProceeding:
            closeCurrent(false);
            end(QStringLiteral("can"));
            break;
        default:
            break;
        }
    }

private:
    int firstUnaccepted() const
    {
        // Uses the writer's own connection and so sees acceptances this action has written but not
        // yet committed. The order by ordering and then id is the same as in ReadStageSnapshot, so
        // both agree on which stage is current.
        return intValue(m_db,
                        QStringLiteral("select id from postepowania_osoby where dokument_id = ? and sys_deleted = "
                                       "'no' and etap_aktywny = 'yes' and akceptacja = 'no' order by ordering, id "
                                       "limit 1"),
                        {m_request.documentId});
    }

    int requireNext() const
    {
        const int next = firstUnaccepted();
        // Throwing leaves the action half written, which is harmless only because run rolls the
        // whole transaction back.
        if (next <= 0)
            throw Refusal{TranslateText(QStringLiteral("Brak kolejnego etapu postępowania."))};
        return next;
    }

    int acceptCurrentPlannedStage()
    {
        // A stage handed to a chosen person or an opinion does not use up a planned stage; the 0
        // tells the caller that none ended.
        if (m_current.Kind != PlannedStage || m_stage.plannedStageId <= 0)
            return 0;
        db::execute(m_db, QStringLiteral("update postepowania_osoby set akceptacja = 'yes' where id = ?"),
                    {m_stage.plannedStageId});
        return m_stage.plannedStageId;
    }

    // Action 3: the chosen earlier stage and every stage from it, or from the
    // current planned stage, is no longer accepted.
    void reopenFrom(int earlierStage)
    {
        // Comparing by ordering reopens stages that share a place together. When no planned stage
        // is open, the id 0 finds no ordering, that comparison yields null and the chosen stage
        // alone sets the limit.
        db::execute(m_db,
                    QStringLiteral("update postepowania_osoby set akceptacja = 'no' where dokument_id = ? and "
                                   "sys_deleted = 'no' and etap_aktywny = 'yes' and (ordering >= (select ordering "
                                   "from postepowania_osoby where id = ?) or ordering >= (select ordering from "
                                   "postepowania_osoby where id = ?))"),
                    {m_request.documentId, m_stage.plannedStageId, earlierStage});
    }

    void closeCurrent(bool accepted)
    {
        // The row was opened for a handler who may be a position or someone being substituted; it
        // is closed in the name of the user who acted, with that user's role. The status text is
        // used only when a status was chosen.
        db::execute(m_db,
                    QStringLiteral("update postepowania_etapy set status = dbo.quot_text(?), uzytkownik_id = ?, "
                                   "role_id = dbo.GetUserRole(?, 0), akceptacja = ? where id = ?"),
                    {m_request.statusId.isNull() ? QString(QLatin1String("")) : m_request.statusText,
                     m_request.userId, m_request.userId,
                     accepted ? QStringLiteral("yes") : QStringLiteral("no"), m_current.StageId});
    }

    // A new history row naming planned stage `planned`, for `handler` (0:
    // the planned stage's own handler); its id.
    int openRow(int kind, int handler, int planned, int sender = 0, int senderKind = 0)
    {
        // The inner select settles the handler once, for both the row and its role. A given
        // handler, which may be minus a position id, wins and has role 0; otherwise dbo.GetUser
        // resolves the planned stage's position and user. The handler is bound three times: for
        // the test, the value and the role test. Matching the document as well keeps a stage of
        // another document from being opened.
        QSqlQuery q = db::execute(
            m_db,
            QStringLiteral("insert into postepowania_etapy (dokument_id, uzytkownik_id, role_id, rodzaj_etapu, "
                           "sys_date, nazwa_etapu, systemowa_nazwa_etapu, postepowania_osoby_id, "
                           "nadawca_zapytania_id, rodzaj_etapu_nadawcy_zapytania) select O.dokument_id, O.handler, "
                           "dbo.GetUserRole(O.handler, O.role), ?, localtimestamp, O.nazwa_etapu, "
                           "O.systemowa_nazwa_etapu, O.id, ?, ? from (select P.*, case when ? <> 0 then ? else "
                           "dbo.GetUser(P.stanowisko_id, P.uzytkownik_id) end as handler, case when ? <> 0 then 0 "
                           "else P.stanowisko_id end as role from postepowania_osoby P where P.id = ? and "
                           "P.dokument_id = ?) O returning id, uzytkownik_id"),
            {kind, sender ? QVariant(sender) : nullInt(), sender ? QVariant(senderKind) : nullInt(), handler,
             handler, handler, planned, m_request.documentId});
        if (!q.next() || q.value(0).toInt() <= 0)
            throw Refusal{TranslateText(QStringLiteral("Brak kolejnego etapu postępowania."))};
        // The row has already been inserted at this point; the refusal removes it through the
        // rollback. A null handler reads as 0 and is refused too.
        if (q.value(1).toInt() == 0)
            throw Refusal{
                TranslateText(QStringLiteral("Nie można ustalić osoby obsługującej kolejny etap postępowania."))};
        const int row = q.value(0).toInt();
        // Remembered so that handlerOf can give moveOn the handler the database resolved, without
        // another query.
        m_handlers.insert(row, q.value(1).toInt());
        db::execute(m_db, QStringLiteral("select dbo.PostepowaniaEtapyAfterInsert(?)"), {row});
        return row;
    }

    int handlerOf(int row) const { return m_handlers.value(row); }

    // The live copies of the current stage, the blobs unchanged, go with the proceeding.
    void carryFilesOver(int row)
    {
        // Each copy keeps the id of the file it came from in poprzednie_id, which links the
        // versions from stage to stage. Files deleted in the current stage are left behind.
        db::execute(m_db,
                    QStringLiteral("insert into postepowania_etapy_pliki (postepowanie_etap_id, poprzednie_id, nazwa, "
                                   "nazwa_pliku, plik, cert_id, opis, data_dodania, sys_user) select ?, P.id, "
                                   "P.nazwa, P.nazwa_pliku, P.plik, P.cert_id, P.opis, P.data_dodania, P.sys_user "
                                   "from postepowania_etapy_pliki P where P.postepowanie_etap_id = ? and "
                                   "P.sys_deleted = 'no' order by P.id"),
                    {row, m_current.StageId});
        // Set after the copying, so the new stage starts as unmodified whatever the insert did to
        // the flag.
        db::execute(m_db, QStringLiteral("update postepowania_etapy set zmodyfikowane_pliki = 'no' where id = ?"),
                    {row});
    }

    int progress() const
    {
        // Only live, active stages count on both sides: 2 accepted of 4 give 50, and inactive ones
        // neither help nor delay. An aggregate always returns a row, so a document without a path
        // reaches PathProgress with 0 and 0.
        QSqlQuery q = db::execute(m_db,
                                  QStringLiteral("select count(*) filter (where akceptacja = 'yes'), count(*) from "
                                                 "postepowania_osoby where dokument_id = ? and sys_deleted = 'no' "
                                                 "and etap_aktywny = 'yes'"),
                                  {m_request.documentId}, db::Access::Read);
        return q.next() ? PathProgress(q.value(0).toInt(), q.value(1).toInt()) : 0;
    }

    void moveOn(int handler, bool withProgress)
    {
        // Clears the 'yes' that a save without an action leaves in etap_edytowany, because the new
        // stage has not been edited yet. The progress is computed in either case, but stored only
        // when withProgress is set.
        db::execute(m_db,
                    QStringLiteral("update dokumenty set etap_edytowany = 'no', nastepne_przypomnienie = null, "
                                   "data_etapu = localtimestamp, etap_uzytkownik_id = ?, procent_postepu = case "
                                   "when ? then ? else procent_postepu end where id = ?"),
                    {handler, withProgress, progress(), m_request.documentId});
    }

    void applyDateRules(int ending, int starting)
    {
        // The dates are read from the database and not from the request, so whatever saveDocument
        // wrote to them earlier in this transaction is the starting point.
        QSqlQuery doc = db::execute(m_db,
                                    QStringLiteral("select data_sygnalizacji, data_waznosci from dokumenty where "
                                                   "id = ?"),
                                    {m_request.documentId}, db::Access::Read);
        if (!doc.next())
            return;
        DocumentDates dates{doc.value(0), doc.value(1)};
        // The structure goes in with the present dates and is written back afterwards; 0 stands
        // for no stage ending or no stage starting.
        ApplyStageDateRules(ending, starting, m_request.today, dates, m_db);
        db::execute(m_db, QStringLiteral("update dokumenty set data_sygnalizacji = ?, data_waznosci = ? where id = ?"),
                    {orNullDate(dates.signal), orNullDate(dates.validity), m_request.documentId});
    }

    // Closing and cancelling: the document takes the last stage's copies as
    // its files, the path and every stage's copies go, the notices are queued.
    void end(const QString &status)
    {
        const bool closing = status == QLatin1String("fin");
        // Runs while the path still exists, so the list of participants is taken before its rows
        // are deleted. Closing sets the progress to 100, while cancelling keeps the percentage
        // reached.
        db::execute(m_db,
                    QStringLiteral("update dokumenty set etap_edytowany = null, lista_uczestnikow = "
                                   "dbo.GetProceedingParticipants(id), procent_postepu = case when ? then 100 else "
                                   "procent_postepu end, nastepne_przypomnienie = null, data_etapu = localtimestamp, "
                                   "etap_uzytkownik_id = 0, postepowanie_status = ? where id = ?"),
                    {closing, status, m_request.documentId});
        // The document's own files give way to the copies of the last stage. If that stage has no
        // live copies, the document is left without files, which closingQuestion announces
        // beforehand.
        db::execute(m_db, QStringLiteral("delete from pliki where dokument_id = ?"), {m_request.documentId});
        db::execute(m_db,
                    QStringLiteral("insert into pliki (dokument_id, nazwa, nazwa_pliku, plik, cert_id, opis, "
                                   "data_dodania, sys_user) select ?, P.nazwa, P.nazwa_pliku, P.plik, P.cert_id, "
                                   "P.opis, P.data_dodania, P.sys_user from postepowania_etapy_pliki P where "
                                   "P.postepowanie_etap_id = ? and P.sys_deleted = 'no' order by P.id"),
                    {m_request.documentId, m_current.StageId});
        db::execute(m_db, QStringLiteral("delete from postepowania_osoby where dokument_id = ?"), {m_request.documentId});
        // Must follow the copying above, since the stage copies are its source.
        db::execute(m_db, QStringLiteral("select dbo.proceeding_drop_stage_files(?)"), {m_request.documentId});
        sendNotices(closing ? QStringLiteral("dbo.SendNotificationOnProceedingClose")
                            : QStringLiteral("dbo.SendNotificationOnProceedingCancel"));
    }

    void sendNotices(const QString &function)
    {
        // A null flag or comparison reads as false, so an unset setting sends nothing.
        QSqlQuery doc = db::execute(m_db,
                                    QStringLiteral("select notify_initiator = 'yes', dbo.getsubstitute(sys_user) <> "
                                                   "sys_user, notify_person_responsible = 'yes', "
                                                   "coalesce(notify_person_id, 0) <> 0 from dokumenty where id = ?"),
                                    {m_request.documentId}, db::Access::Read);
        if (!doc.next())
            return;
        QStringList codes;
        // The substitute's code depends on the initiator's: without a notice to the initiator
        // there is none to the substitute either.
        if (doc.value(0).toBool()) {
            codes << QStringLiteral("IN");
            if (doc.value(1).toBool())
                codes << QStringLiteral("IS");
        }
        if (doc.value(2).toBool())
            codes << QStringLiteral("PR");
        if (doc.value(3).toBool())
            codes << QStringLiteral("OP");
        // The function name is put into the text because a name cannot be bound; it comes from the
        // two constants in end. Each code is a call of its own.
        for (const QString &code : codes)
            db::execute(m_db, QStringLiteral("select %1(?, ?)").arg(function), {m_request.documentId, code});
    }

    // These references are valid for one action only; m_handlers maps the history rows opened by
    // that action to their handlers.
    const QSqlDatabase &m_db;
    const ActionRequest &m_request;
    const StageSnapshot &m_stage;
    const CurrentStage &m_current;
    QHash<int, int> m_handlers;
};

// The register's cancel: the rows that its Part gives, on the locked document.
class RegisterCancelWriter {
public:
    RegisterCancelWriter(const QSqlDatabase &db, const RegisterCancel &cancel) : m_db(db), m_cancel(cancel) {}

    void perform()
    {
        // The current stage is the newest row before the cancel's own.
        const int current = intValue(m_db,
                                     QStringLiteral("select id from postepowania_etapy where dokument_id = ? order by "
                                                    "ordering desc, id desc limit 1"),
                                     {m_cancel.documentId});
        QSqlQuery row = db::execute(m_db,
                                    QStringLiteral("insert into postepowania_etapy (dokument_id, uzytkownik_id, role_id, "
                                                   "komentarz, rodzaj_etapu, sys_date) values (?, ?, "
                                                   "dbo.GetUserRole(?, 0), dbo.quot_text(?), 2, localtimestamp) "
                                                   "returning id"),
                                    {m_cancel.documentId, m_cancel.userId, m_cancel.userId, m_cancel.comment});
        row.next();
        db::execute(m_db, QStringLiteral("select dbo.PostepowaniaEtapyAfterInsert(?)"), {-row.value(0).toInt()});
        // Like end, this takes the list of participants before the path is deleted. The progress
        // is left as it was.
        db::execute(m_db,
                    QStringLiteral("update dokumenty set lista_uczestnikow = dbo.GetProceedingParticipants(id), "
                                   "nastepne_przypomnienie = null, data_etapu = localtimestamp, etap_uzytkownik_id = "
                                   "0, postepowanie_status = 'can' where id = ?"),
                    {m_cancel.documentId});
        // The copies are taken over before proceeding_drop_stage_files removes them. A proceeding
        // that was not running keeps the document's files as they are.
        if (m_cancel.running)
            takeStageFiles(current);
        db::execute(m_db, QStringLiteral("delete from postepowania_osoby where dokument_id = ?"), {m_cancel.documentId});
        // Without a running proceeding there are no stage copies to drop, and nobody is notified.
        if (!m_cancel.running)
            return;
        db::execute(m_db, QStringLiteral("select dbo.proceeding_drop_stage_files(?)"), {m_cancel.documentId});
        sendNotices();
    }

private:
    void takeStageFiles(int stage)
    {
        // Clears the document's files first, so that old and new ones do not stand side by side.
        db::execute(m_db, QStringLiteral("delete from pliki where dokument_id = ?"), {m_cancel.documentId});
        db::execute(m_db,
                    QStringLiteral("insert into pliki (dokument_id, nazwa, nazwa_pliku, plik, cert_id, opis, "
                                   "data_dodania, sys_user) select ?, P.nazwa, P.nazwa_pliku, P.plik, P.cert_id, "
                                   "P.opis, P.data_dodania, P.sys_user from postepowania_etapy_pliki P where "
                                   "P.postepowanie_etap_id = ? and P.sys_deleted = 'no' order by P.id"),
                    {m_cancel.documentId, stage});
    }

    // Who hears of it, in order: the initiator and whoever acts for him, the
    // responsible person, the person to notify.
    void sendNotices()
    {
        // Everything the notices need is read in one go; missing persons and a missing priority
        // become 0 here.
        QSqlQuery doc = db::execute(
            m_db,
            QStringLiteral("select K.sys_user, K.notify_initiator = 'yes', dbo.GetSubstituteInt(K.sys_user, 0, 0, 0), "
                           "K.notify_person_responsible = 'yes', coalesce(K.uzytkownik_odpowiedzialny_id, 0), "
                           "coalesce(K.notify_person_id, 0), coalesce(K.postepowanie_priorytet, 0), ")
                + ProceedingNumberSql() + QStringLiteral(", dbo.UnQuotText(K.nazwa) from dokumenty K where K.id = ?"),
            {m_cancel.documentId}, db::Access::Read);
        if (!doc.next())
            return;
        const int initiator = doc.value(0).toInt();
        // Priority, creator and text are the same for all recipients and must be set before the
        // first call of notify.
        m_priority = doc.value(6).toInt();
        m_creator = initiator;
        // With the texts "No. ", "concerning" and "cancelled", number 12 and the name Lease, this
        // gives: No. 12 concerning "Lease" cancelled. The caller's number text has to bring its
        // own trailing space.
        m_text = m_cancel.noticeNumber + doc.value(7).toString() + QLatin1Char(' ') + m_cancel.noticeConcerning
                 + QStringLiteral(" \"") + doc.value(8).toString() + QStringLiteral("\" ") + m_cancel.noticeCancelled;
        if (doc.value(1).toBool()) {
            notify(initiator, QStringLiteral("IN"));
            // Without a substitute the function is expected to give the initiator back, and the
            // comparison then prevents a second notice to the same person.
            if (const int substitute = doc.value(2).toInt(); substitute != initiator)
                notify(substitute, QStringLiteral("IS"));
        }
        if (doc.value(3).toBool())
            notify(doc.value(4).toInt(), QStringLiteral("PR"));
        // Needs no flag of its own: a missing person is 0 and notify passes over it.
        notify(doc.value(5).toInt(), QStringLiteral("OP"));
    }

    void notify(int recipient, const QString &code)
    {
        // Drops unset recipients, so the callers can pass on ids without testing them.
        if (recipient <= 0)
            return;
        // The task is entered in the name of the initiator, not of the user who cancelled, and is
        // due on the same day.
        db::execute(m_db,
                    QStringLiteral("insert into zadania (uzytkownik_id, dokument_id, priorytet, opis, data_dodania, "
                                   "data_sygnalizacji, sys_date, sys_user) values (?, ?, ?, dbo.quot_text(?), "
                                   "current_date, current_date, localtimestamp, ?)"),
                    {recipient, m_cancel.documentId, m_priority, m_text, m_creator});
        db::execute(m_db, QStringLiteral("select dbo.SendNotificationOnProceedingCancel(?, ?)"),
                    {m_cancel.documentId, code});
    }

    const QSqlDatabase &m_db;
    const RegisterCancel &m_cancel;
    int m_priority = 0;
    int m_creator = 0;
    QString m_text;
};

bool sameStage(const StageSnapshot &a, const StageSnapshot &b)
{
    // A new history row changes StageId, someone taking over a position's stage changes UserId,
    // and an edited path changes plannedStageId. Differences in the later stages or the counts do
    // not matter here; the offered actions are worked out again from the fresh snapshot.
    return a.status == b.status && a.current.StageId == b.current.StageId && a.current.UserId == b.current.UserId
           && a.plannedStageId == b.plannedStageId;
}

// A target chosen for an action that the path does not hold, or a person
// who is no live user or position, is refused.
void checkTarget(const QSqlDatabase &db, const ActionRequest &request, int action, int person, int earlierStage)
{
    if (isPersonAction(action)) {
        // The sign chooses the table: 25 is looked up as user 25, -7 as position 7. The check is
        // made under the lock, because the person may have been deleted since the dialog was
        // opened.
        const int known =
            person > 0 ? intValue(db,
                                  QStringLiteral("select count(*) from uzytkownicy where id = ? and sys_deleted = "
                                                 "'no'"),
                                  {person})
                       : intValue(db,
                                  QStringLiteral("select count(*) from roles where id = ? and icon = 0 and "
                                                 "sys_deleted = 'no'"),
                                  {-person});
        if (person == 0 || known == 0)
            throw Refusal{TranslateText(QStringLiteral("Nie został wybrany następny uczestnik postępowania."))};
    }
    // Only an accepted, active stage of this same document can be returned to, which also rules
    // out the stage currently in hand.
    if (action == ReturnToEarlier
        && intValue(db,
                    QStringLiteral("select count(*) from postepowania_osoby where id = ? and dokument_id = ? and "
                                   "sys_deleted = 'no' and etap_aktywny = 'yes' and akceptacja = 'yes'"),
                    {earlierStage, request.documentId})
               == 0)
        throw Refusal{TranslateText(QStringLiteral("Nie został wybrany etap postępowania."))};
}
} // namespace

StageSnapshot ReadStageSnapshot(int documentId, const QSqlDatabase &db)
{
    StageSnapshot s;
    // The left join keeps a document without a path in the result, with both counts 0, so a
    // missing row means that the document itself is missing. The stage conditions stand in the
    // join for that reason; in "where" they would remove such a document.
    QSqlQuery doc = db::execute(db,
                                QStringLiteral("select D.sys_user, D.postepowanie_status, count(O.id), count(O.id) "
                                               "filter (where O.akceptacja = 'yes') from dokumenty D left join "
                                               "postepowania_osoby O on O.dokument_id = D.id and O.sys_deleted = "
                                               "'no' and O.etap_aktywny = 'yes' where D.id = ? group by D.id"),
                                {documentId}, db::Access::Read);
    if (!doc.next())
        return s;
    s.initiator = doc.value(0).toInt();
    s.status = doc.value(1).toString();
    s.activeStages = doc.value(2).toInt();
    s.acceptedStages = doc.value(3).toInt();
    // Accepted stages are the ones a return can choose from, the same rule that checkTarget
    // applies.
    s.earlierStages = s.acceptedStages;

    // The newest history row is the current stage, whatever its kind; without one, current keeps
    // its defaults.
    QSqlQuery cur = db::execute(db,
                                QStringLiteral("select id, uzytkownik_id, rodzaj_etapu, nadawca_zapytania_id, "
                                               "rodzaj_etapu_nadawcy_zapytania, nazwa_etapu, systemowa_nazwa_etapu "
                                               "from postepowania_etapy where dokument_id = ? order by ordering desc, "
                                               "id desc limit 1"),
                                {documentId}, db::Access::Read);
    if (cur.next()) {
        CurrentStage &c = s.current;
        c.StageId = cur.value(0).toInt();
        c.UserId = cur.value(1).toInt();
        c.Kind = cur.value(2).toInt();
        c.SenderId = cur.value(3).toInt();
        c.SenderKind = cur.value(4).toInt();
        c.Name = cur.value(5).toString();
        c.SystemName = cur.value(6).toString();
    }
    // Two rows suffice: the first is the stage in hand, the second tells whether another follows.
    // With 12 and 13 open they are 12 and 13; once 12 is accepted, 13 comes first and no following
    // stage is set.
    QSqlQuery next = db::execute(db,
                                 QStringLiteral("select id from postepowania_osoby where dokument_id = ? and "
                                                "sys_deleted = 'no' and etap_aktywny = 'yes' and akceptacja = 'no' "
                                                "order by ordering, id limit 2"),
                                 {documentId}, db::Access::Read);
    if (next.next())
        s.plannedStageId = next.value(0).toInt();
    if (next.next())
        s.followingStageId = next.value(0).toInt();
    return s;
}

int ChooseActionMode(bool editable, bool isActor, const StageSnapshot &snapshot)
{
    const CurrentStage &c = snapshot.current;
    // The order of these tests matters: someone who may not act only views, even if the stage
    // still waits for a position.
    if (!editable || !isActor)
        return ViewMode;
    // A negative handler is a position, so a person has to take the stage over before acting on
    // it.
    if (c.UserId < 0)
        return TakeOverMode;
    // With 13 in hand and nothing after it the mode is LastStageMode; with 12 in hand and 13
    // following it is PlannedMode.
    if (c.Kind == PlannedStage)
        return snapshot.plannedStageId > 0 && snapshot.followingStageId == 0 ? LastStageMode : PlannedMode;
    // The stage kind doubles as the mode here, so the numbers of both enumerations have to stay in
    // step.
    return c.Kind;
}

QList<int> OfferedActions(int mode, const StageSnapshot &snapshot, bool mayCancel)
{
    QList<int> out;
    // These two limits decide most of the offers: whether an unaccepted stage is left, and whether
    // an accepted one can be returned to.
    const bool next = snapshot.plannedStageId > 0;
    const bool earlier = snapshot.earlierStages > 0;
    switch (mode) {
    case PlannedMode:
    case ChosenPersonMode: {
        // Accepting a planned stage passes on to the one after it.
        const bool afterAccepting = snapshot.current.Kind == PlannedStage ? snapshot.followingStageId > 0 : next;
        if (afterAccepting)
            out << AcceptAndPassOn << AcceptToPerson;
        if (earlier)
            out << ReturnToEarlier;
        if (next)
            out << RejectToPerson << AskOpinion;
        else
            out << AcceptAndClose;
        if (mayCancel)
            out << CancelProceeding;
        break;
    }
    case OpinionMode:
        // An answer goes back to the asker and still names a planned stage, so one must be open.
        // Returning to an earlier stage and cancelling are not offered here.
        if (next)
            out << NoObjections << Objections;
        else
            out << AcceptAndClose;
        break;
    case LastStageMode:
        if (earlier)
            out << ReturnToEarlier;
        // There is no stage to pass on to, so accepting means closing.
        out << RejectToPerson << AskOpinion << AcceptAndClose;
        if (mayCancel)
            out << CancelProceeding;
        break;
    // Viewing and taking over offer nothing; run relies on this empty list to refuse an action in
    // those modes.
    default:
        break;
    }
    // The final order is that of the action numbers, so the order of the additions above does not
    // matter.
    std::sort(out.begin(), out.end());
    return out;
}

bool IsActor(int handler, int userId, const QSqlDatabase &db)
{
    // Handler 0 means nobody, and without this test it would reach the substitute lookup below.
    if (handler == 0 || userId <= 0)
        return false;
    // Handler -7 is position 7: anyone who holds that role may act, and substitutes are not looked
    // up here.
    if (handler < 0)
        return intValue(db, QStringLiteral("select dbo.CheckUserRole(?, ?)"), {-handler, userId}) == 1;
    return handler == userId || intValue(db, QStringLiteral("select dbo.GetSubstitute(?)"), {handler}) == userId;
}

QString StageActions::closingQuestion(const ActionRequest &request) const
{
    // Collects up to two parts, a configured question and a warning about missing files, separated
    // by a blank line. An empty result means that there is nothing to ask. Cancelling uses the
    // same text as an addition to its own question.
    QStringList parts;
    QSqlQuery settings = db::execute(m_db,
                                     QStringLiteral("select dbo.unquottext(pytanie_przed_zamknieciem_postepowania) "
                                                    "from ustawienia where id = (select max(id) from ustawienia "
                                                    "where sys_deleted = 'no')"),
                                     {}, db::Access::Read);
    if (settings.next() && !settings.value(0).isNull())
        parts << settings.value(0).toString();
    // Looks at the stage the user was shown, because this runs before the document is locked.
    if (intValue(m_db,
                 QStringLiteral("select count(*) from postepowania_etapy_pliki where postepowanie_etap_id = ? and "
                                "sys_deleted = 'no'"),
                 {request.shown.current.StageId})
        == 0)
        parts << TranslateText(QStringLiteral("Ostatni etap postępowania nie ma kopii plików: dokument zostanie bez "
                                              "plików."));
    return parts.join(QStringLiteral("\n\n"));
}

ActionResult StageActions::run(const ActionRequest &request, ScriptEvents &scripts, DialogService &dialogs)
{
    ActionResult result;
    // Without a wanted action this is a plain save: it passes through the same scripts, lock and
    // comparison, but writes no history.
    const int action = request.wantsAction ? request.action : int(NoAction);
    result.action = action;
    const auto show = [&](const QString &text, const QString &caption, DialogService::Icon icon) {
        // The message is kept in the result even in bulk, where no box appears, so the caller can
        // report it.
        result.message = text;
        if (!request.bulk && !text.isEmpty())
            dialogs.messageBox(text, caption, icon, DialogService::Ok);
    };
    const auto confirmed = [&](const QString &text) {
        // No is the preselected button, so a hasty Enter does not confirm.
        return dialogs.question(text, questionCaption(), DialogService::Yes | DialogService::No, DialogService::No)
               == DialogService::Yes;
    };
    // A script's answer: empty goes on, a question is asked, anything else stops.
    const auto scriptLets = [&](const QString &event) {
        // In bulk the script still runs, but its answer neither asks nor stops.
        const QString said = scripts.run(event, action);
        if (said.isEmpty() || request.bulk)
            return true;
        if (said.contains(QLatin1Char('?')))
            return confirmed(said);
        show(said, request.caption, DialogService::Warning);
        // Set only when the script itself stopped the action; a question answered with No ends the
        // run without it.
        result.refusedBy = event;
        return false;
    };
    // A preset of the script replaces the user's choice.
    const auto target = [&](int chosen) { return scripts.preset(action) != 0 ? scripts.preset(action) : chosen; };

    if (request.wantsAction) {
        if (isPersonAction(action) && target(request.person) == 0) {
            show(TranslateText(QStringLiteral("Nie został wybrany następny uczestnik postępowania.")), request.caption,
                 DialogService::Information);
            return result;
        }
        if (action == ReturnToEarlier && target(request.earlierStage) == 0) {
            show(TranslateText(QStringLiteral("Nie został wybrany etap postępowania.")), request.caption,
                 DialogService::Information);
            return result;
        }
        // Asked before the scripts and before the transaction, so no lock is held while the user
        // is thinking.
        if (action == AcceptAndClose && !request.bulk) {
            const QString question = closingQuestion(request);
            if (!question.isEmpty() && !confirmed(question))
                return result;
        }
        // A caller's own check replaces the query altogether. Passing on copies the stage's files,
        // and one still in transfer could be copied incomplete.
        const bool transferFree =
            request.filesTransferCheck
                ? request.filesTransferCheck()
                : intValue(m_db,
                           QStringLiteral("select count(*) from postepowania_etapy_pliki where "
                                          "postepowanie_etap_id = ? and sys_deleted = 'no' and transfer = 'yes'"),
                           {request.shown.current.StageId})
                      == 0;
        if (!transferFree) {
            // Only the result carries this text; unlike the refusals above, no box is opened for
            // it.
            result.message = TranslateText(QStringLiteral("Nie możesz wykonać tej operacji, ponieważ niektóre "
                                                          "wymagane pliki są aktualnie przesyłane na serwer. "
                                                          "Spróbuj później."));
            return result;
        }
    }
    // Also runs for a plain save, whereas OnAction below needs an action.
    if (!scriptLets(QStringLiteral("OnCheck")))
        return result;
    if (request.requiredFieldsFilled && !request.requiredFieldsFilled())
        return result;
    if (action > 0 && !scriptLets(QStringLiteral("OnAction")))
        return result;
    bool perform = action > 0;
    // A cancel that is declined does not end the run: perform turns false, the document is still
    // saved, and actionPerformed tells the caller that the proceeding goes on.
    if (action == CancelProceeding) {
        QString question = TranslateText(QStringLiteral("Czy na pewno chcesz anulować postępowanie?"));
        const QString note = closingQuestion(request);
        perform = confirmed(note.isEmpty() ? question : question + QStringLiteral("\n\n") + note);
    }
    // Read only now, because the scripts run above may have set a preset since the first check.
    const int person = target(request.person);
    const int earlierStage = target(request.earlierStage);

    // A copy of a QSqlDatabase refers to the same connection, so everything done through conn
    // shares this one transaction.
    QSqlDatabase conn = m_db;
    if (!conn.transaction()) {
        result.outcome = ActionResult::Refused;
        show(TranslateText(QStringLiteral("Nie udało się wykonać akcji.")), request.caption, DialogService::Warning);
        return result;
    }
    try {
        // The row lock lasts until commit or rollback and makes two actions on the same document
        // wait for each other. It has to come before the snapshot, or the stage could change
        // between reading and writing.
        if (!db::execute(conn, QStringLiteral("select id from dokumenty where id = ? for update"),
                         {request.documentId})
                 .next())
            throw Refusal{TranslateText(QStringLiteral("Dokument nie istnieje."))};
        const StageSnapshot fresh = ReadStageSnapshot(request.documentId, conn);
        // Three conditions share one answer: the proceeding still runs, the stage is the one
        // shown, and the user may act on it. A supervisor needs only the first two.
        if (fresh.status != QLatin1String("run") || !sameStage(fresh, request.shown)
            || !(request.supervisor || IsActor(fresh.current.UserId, request.userId, conn)))
            throw Refusal{StageChangedMeanwhileText()};
        if (perform) {
            // Both flags are true because the right to act has just been checked, so the mode
            // follows from the stage alone. A stage still held by a position gives TakeOverMode,
            // which offers nothing, and the action is refused.
            const int mode = ChooseActionMode(true, true, fresh);
            if (!OfferedActions(mode, fresh, request.mayCancel).contains(action))
                throw Refusal{TranslateText(QStringLiteral("Ta akcja nie jest dostępna na tym etapie postępowania."))};
            checkTarget(conn, request, action, person, earlierStage);
        }
        // Saved inside the transaction, so a refused or failed action takes the document's changes
        // back with it.
        if (request.saveDocument)
            request.saveDocument(conn);
        // Runs before the action, so that moveOn and end have the last word on progress and on
        // etap_edytowany. With the stage unchanged, a plain save marks it as edited here.
        db::execute(conn,
                    QStringLiteral("update dokumenty set procent_postepu = ?, etap_edytowany = case when ? then "
                                   "'yes' else etap_edytowany end where id = ?"),
                    {PathProgress(fresh.acceptedStages, fresh.activeStages), action == NoAction,
                     request.documentId});
        if (perform)
            ActionWriter(conn, request, fresh).perform(action, person, earlierStage);
        // A failed commit takes the same way out as any other refusal, including the rollback.
        if (!conn.commit())
            throw Refusal{TranslateText(QStringLiteral("Nie udało się wykonać akcji."))};
    } catch (const Refusal &refusal) {
        conn.rollback();
        result.outcome = ActionResult::Refused;
        show(refusal.text, request.caption, DialogService::Warning);
        return result;
    } catch (const std::exception &e) {
        // Comes before the snapshot is read again: after a failed statement PostgreSQL rejects
        // every further one until the transaction is rolled back.
        conn.rollback();
        result.outcome = ActionResult::Refused;
        // A concurrent action shows as a failed lock or a row changed meanwhile.
        const bool meanwhile = !sameStage(ReadStageSnapshot(request.documentId, conn), request.shown);
        QString text = meanwhile ? StageChangedMeanwhileText() : TranslateText(QStringLiteral("Nie udało się wykonać akcji."));
        if (!meanwhile) {
            // Only a database error has a text worth adding; any other exception shows the general
            // message alone.
            if (const auto *dbError = dynamic_cast<const db::DatabaseError *>(&e))
                text += QLatin1Char('\n') + dbError->message();
        }
        show(text, request.caption, DialogService::Warning);
        return result;
    }
    result.outcome = ActionResult::Done;
    result.actionPerformed = perform;
    // Runs after the commit, so what the script says is shown as a notice and can no longer stop
    // or undo anything.
    const QString saved = scripts.run(QStringLiteral("OnSave"), action);
    show(saved, request.caption, DialogService::Warning);
    return result;
}

// Returns a text when the cancel is refused and an empty one when it succeeded; database failures
// are thrown, so a caller has to handle both ways.
QString StageActions::cancelFromRegister(const RegisterCancel &cancel)
{
    QSqlDatabase conn = m_db;
    if (!conn.transaction())
        throw db::DatabaseError(TranslateText(QStringLiteral("Nie udało się wykonać akcji.")));
    try {
        QSqlQuery row = db::execute(conn,
                                    QStringLiteral("select postepowanie_status, coalesce(sys_edit_user, 0) from "
                                                   "dokumenty where id = ? and sys_deleted = 'no' for update"),
                                    {cancel.documentId});
        // The status must still be the one the register acted on: a proceeding listed as new that
        // has since been started is refused, as running ones are cancelled differently.
        const QString wanted = cancel.running ? QStringLiteral("run") : QStringLiteral("new");
        // A deleted document gives no row and is refused like a changed one. So is a document
        // whose sys_edit_user is set.
        if (!row.next() || row.value(0).toString() != wanted || row.value(1).toInt() != 0) {
            conn.rollback();
            return StageChangedMeanwhileText();
        }
        RegisterCancelWriter(conn, cancel).perform();
        if (!conn.commit())
            throw db::DatabaseError(conn.lastError().text());
    } catch (...) {
        // Undoes the partial cancel and frees the lock before the exception travels on to the
        // caller.
        conn.rollback();
        throw;
    }
    return {};
}

} // namespace arvena::proceedings
