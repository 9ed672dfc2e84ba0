#pragma once
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

namespace arvena {
class DialogService;
}

// Preparing a proceeding's planned path (from the user's default path, a
// template or chosen participants) and starting it: the initiator's opening
// history row and the first planned stage, in one transaction.
namespace arvena::proceedings {

// Runs the document type's script on an event; empty means go on.
using ScriptEvent = std::function<QString(const QString &event)>;

// The settings of a planned stage that every copy of a path carries over:
// names, notes, the active flag, the twelve date rules, the reminders and
// the four e-mail settings with the acceptance key.
const QStringList &PlannedStageSettingColumns();

// Ways a row enters a proceeding's path (tryb_dodania).
enum PathRowSource {
    InitiatorRow = 0,
    DefaultPathRow = 1,
    TemplateRow = 2
};

// The path of a new proceeding: the initiator's own row (accepted), then
// the default path of `userId` in its order. Throws on a database error.
void PrepareInitialPath(int documentId, int userId, const QSqlDatabase &db);

// Whether the document's path holds rows of an earlier template.
bool HasTemplatePath(int documentId, const QSqlDatabase &db);

// Appends the path of template `templateId` (its live stages in order) to
// the document's path, after deleting the rows of an earlier template when
// `replaceEarlier`. The initiator (-1) becomes `userId`; inactive stages
// arrive accepted. Returns the rows appended; throws on a database error.
int CopyTemplatePath(int documentId, int templateId, int userId, bool replaceEarlier, const QSqlDatabase &db);

// Appends participants chosen by hand: a user id, or minus a position id.
void AddParticipants(int documentId, const QList<int> &handlers, const QSqlDatabase &db);

// What a step of the start decided: `go` on, or stop with `refusal` to show
// (empty when the user himself said no).
struct StartDecision {
    bool go = false;
    QString refusal;
};

// Before the document is saved: the script's "OnPrepareProceeding" (a text
// holding "?" is asked as a question, any other text stops the start) and a
// path with at least one participant.
StartDecision CheckBeforeStart(int documentId, const ScriptEvent &script, DialogService &dialogs,
                               const QSqlDatabase &db);

// After the document was saved: the script's "OnStartProceeding", then in
// one transaction the initiator's opening row and the first active planned
// stage (each with copies of the document's files), the handler, status
// 'run', progress, stage date and the first stage's start date rules on the
// document. Any refusal leaves the proceeding 'new' and says why.
StartDecision StartProceeding(int documentId, const QDate &today, const ScriptEvent &script,
                              const QSqlDatabase &db);

// The progress of a path: accepted among active rows, in per cent, halves
// to even; 0 for a path without active rows.
int PathProgress(int accepted, int active);

} // namespace arvena::proceedings
