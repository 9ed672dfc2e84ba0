#pragma once
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>

namespace arvena {
class DialogService;
}

// The stage actions of a running proceeding: what the handler of the current
// stage may do with it (pass it on, return it, ask for an opinion, close or
// cancel the proceeding) and the one service that does it, for the stage
// window and for the proceedings register's bulk acceptance.
namespace arvena::proceedings {

// The newest history row of a proceeding; null numbers read as 0.
struct CurrentStage {
    int StageId = 0;
    int UserId = 0; // a user id, or minus a position id
    int Kind = 0;   // rodzaj_etapu
    int SenderId = 0;
    int SenderKind = 0;
    QString Name;
    QString SystemName;
};

enum StageKind {
    OpeningRow = 1,
    PlannedStage = 2,
    ChosenPerson = 3,
    OpinionRequest = 4
};

// The nine actions, numbered as their options.
enum StageAction {
    NoAction = 0,
    AcceptAndPassOn = 1,
    AcceptToPerson = 2,
    ReturnToEarlier = 3,
    RejectToPerson = 4,
    AskOpinion = 5,
    AcceptAndClose = 6,
    CancelProceeding = 7,
    NoObjections = 8,
    Objections = 9
};

// Modes of the stage window.
enum StageMode {
    TakeOverMode = -1,
    ViewMode = 0,
    PlannedMode = 2,
    ChosenPersonMode = 3,
    OpinionMode = 4,
    LastStageMode = 5
};

// What the stage window shows of a proceeding, read in one go.
struct StageSnapshot {
    CurrentStage current;
    int plannedStageId = 0;  // the first active unaccepted planned stage (_postepowania_osoby_id)
    int followingStageId = 0; // the active unaccepted planned stage after it
    int activeStages = 0;
    int acceptedStages = 0;
    int earlierStages = 0; // accepted active planned stages (the targets of action 3)
    int initiator = 0;     // the document's sys_user
    QString status;        // postepowanie_status
};

// Reads the snapshot of document `documentId`; a document without history
// gives an empty current stage. Throws on a database error.
StageSnapshot ReadStageSnapshot(int documentId, const QSqlDatabase &db);

// The mode of the window: 0 when it is not editable or the user does not act
// for the current handler; -1 while a position holds the stage; the stage's
// kind otherwise, 5 for a planned stage that is the last unaccepted one.
int ChooseActionMode(bool editable, bool isActor, const StageSnapshot &snapshot);

// The options offered in `mode`, in the order of their numbers. An action
// whose new row would name no planned stage is left out, and closing is then
// offered in its place, so no proceeding is stranded. `mayCancel`: the user
// acts for the initiator or holds the right to cancel proceedings.
QList<int> OfferedActions(int mode, const StageSnapshot &snapshot, bool mayCancel);

// True when `handler` (a user id, or minus a position id) is `userId`, a
// holder of that position, or somebody `userId` currently acts for.
bool IsActor(int handler, int userId, const QSqlDatabase &db);

// The document type's script as the actions see it: "OnCheck", "OnAction"
// and "OnSave" with the action's number (empty: go on), and the targets a
// script preset for actions 2 to 5 (0: none).
class ScriptEvents {
public:
    virtual ~ScriptEvents() = default;
    virtual QString run(const QString &event, int action) = 0;
    virtual int preset(int action) const
    {
        Q_UNUSED(action);
        return 0;
    }
};

// A script that never says anything.
class NoScriptEvents : public ScriptEvents {
public:
    QString run(const QString &, int) override { return {}; }
};

// What the user chose and what his window showed.
struct ActionRequest {
    int documentId = 0;
    int userId = 0;         // the signed-in user
    StageSnapshot shown;    // what the window showed when it was loaded
    bool wantsAction = false; // "Chcę wykonać akcję"
    int action = NoAction;
    int person = 0;       // the chosen person of actions 2, 4 and 5 (minus a position)
    int earlierStage = 0; // the planned stage chosen for action 3
    QVariant statusId;    // the auxiliary status chosen (null: none)
    QString statusText;   // its display text
    bool bulk = false;    // bulk acceptance: nothing is shown or asked
    bool mayCancel = false;  // acts for the initiator or holds the right to cancel
    bool supervisor = false; // a supervisor opened the proceeding: he acts for the handler
    QDate today;
    QString caption;      // of the boxes that the window's caption titles
    // The required additional fields are filled; when not, it says so
    // itself (outside bulk acceptance). Empty: nothing required.
    std::function<bool()> requiredFieldsFilled;
    // The window's own save of the document row, inside the action's
    // transaction, after the row is locked and the stage re-checked. Throws
    // to refuse. Empty: nothing of the window to save.
    std::function<void(const QSqlDatabase &)> saveDocument;
    // The check of files in transfer of the current stage (the window asks
    // administrators); empty: refused while any copy is in transfer.
    std::function<bool()> filesTransferCheck;
};

struct ActionResult {
    enum Outcome {
        Stopped, // a check stopped it: nothing saved, the window stays open
        Refused, // the transaction was refused and rolled back: the window reloads
        Done     // saved (and the action done): the window closes
    };
    Outcome outcome = Stopped;
    int action = NoAction;       // the number the events got
    bool actionPerformed = false;
    QString message;             // what was shown (or would have been in bulk)
    // The script event whose answer refused it ("OnCheck", "OnAction"),
    // shown as a warning; empty for any other stop.
    QString refusedBy;
};

// Cancelling a proceeding from the proceedings register, which writes rows
// of its own (not those of the stage window's action 7): a history row
// saying so, the path dropped and the document ended as 'can'; a running
// proceeding also leaves the document its current stage's file copies and
// tells the initiator (and whoever acts for him), the responsible person and
// the person to notify, each through a task and a server notification.
struct RegisterCancel {
    int documentId = 0;
    int userId = 0;      // the signed-in user
    bool running = true; // 'run'; false: a proceeding not started ('new')
    QString comment;     // the history row's komentarz, translated
    // The notice task's text around the number and the name, translated:
    // "Postępowanie nr ", "dotyczące dokumentu", "zostało anulowane".
    QString noticeNumber;
    QString noticeConcerning;
    QString noticeCancelled;
};

// Moves proceedings on. Every action runs in one transaction: the document's
// row is locked and the stage the user acted on re-checked before anything is
// saved, so of two users acting at once one wins and the other is refused; a
// failing statement rolls everything back.
class StageActions {
public:
    explicit StageActions(QSqlDatabase db) : m_db(std::move(db)) {}

    ActionResult run(const ActionRequest &request, ScriptEvents &scripts, DialogService &dialogs);

    // The text of the closing question, or empty when nothing is to be asked:
    // the settings' question, and a note when the document would be left
    // without files.
    QString closingQuestion(const ActionRequest &request) const;

    // Cancels in one transaction, the document row locked and its state
    // checked again first. Empty when done; the refusal when the proceeding
    // changed meanwhile (another status, or a window holds it). A failing
    // statement rolls everything back and is thrown.
    QString cancelFromRegister(const RegisterCancel &cancel);

private:
    QSqlDatabase m_db;
};

} // namespace arvena::proceedings
