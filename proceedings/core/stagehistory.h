#pragma once
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// What the stage windows list of a proceeding: its history, its planned path
// and the file copies of a stage, and the changes of the current stage's
// handler that the stage window makes outside the actions.
namespace arvena::proceedings {

struct HistoryRow {
    int id = 0;
    QDateTime started;  // "Początek etapu"
    int kind = 0;       // rodzaj_etapu
    QString accepted;   // 'yes', 'no' or empty while open
    bool filesChanged = false;
    QString stageName;
    QString status;
    QString handlerName; // a position in square brackets; the user acted for in brackets
    QString position;    // the user's position text
    int userId = 0;
    QString comment;
    QString department;
};

// The history by `ordering`; the comment cut to 2000 characters unless `wholeComment`.
QList<HistoryRow> ReadHistory(int documentId, bool wholeComment, const QSqlDatabase &db);

struct PathRow {
    int id = 0;
    bool active = true;
    QString stageName;
    bool accepted = false;
    int userId = 0;
    int positionId = 0;
    int ordering = 0;
    int addedHow = 0;      // tryb_dodania
    QString handlerName;   // a position's only holder, a user stage's user
    QString position;
    bool substitution = false;       // czy_zastepstwo
    bool actingSubstitute = false;   // czy_zastepstwo_globalne
    QString substitute;              // "Zastępca"
};

// The planned path by `ordering`: the active stages, every stage when
// `withInactive` (administrators); only the accepted active ones when
// `acceptedOnly` (the earlier stages of action 3).
QList<PathRow> ReadPath(int documentId, bool withInactive, bool acceptedOnly, const QSqlDatabase &db);

struct StageFileRow {
    int id = 0;
    QString addedBy; // "(system)" for the system's copies
    QDateTime added;
    QString description;
    QString name;
    QString fileName;
    QDateTime modified;
    bool inherited = false; // carried over or copied from the document
    int addedById = 0;
};

// The live copies of history row `stageId` by the date added.
QList<StageFileRow> ReadStageFiles(int stageId, const QSqlDatabase &db);

// The refusal of a change made on a stage that moved on meanwhile.
QString StageChangedMeanwhileText();

// A comment as the history grid shows it: past 200 characters, up to the
// first space from the 201st on, then " (...)".
QString ShortComment(const QString &comment);

// Takes over the stage a position holds (the user holds the position): the
// current history row and the document name him. Refused with a text when
// the stage moved on meanwhile.
QString TakeOverStage(int documentId, int stageId, int userId, const QSqlDatabase &db);

// Gives the current stage (of kind 3 or 4) to `newUser`; `actingUser` is
// recorded as who changed it. Refused with a text when the stage moved on.
QString ChangeStageHandler(int documentId, int stageId, int newUser, int actingUser, const QSqlDatabase &db);

// The file copies of the current stage, each refused with a text (empty:
// done) when the stage moved on meanwhile or a copy is being uploaded.
// Copies copy `copyId` of an earlier stage into the current stage.
QString CopyStageFile(int documentId, int stageId, int copyId, int userId, const QSqlDatabase &db);
// Marks copy `copyId` of the current stage deleted; with `onlyOwn` a copy
// another user added is refused.
QString DeleteStageFile(int documentId, int stageId, int copyId, int userId, bool onlyOwn, const QSqlDatabase &db);
// Puts back the previous stage's copies in place of the current stage's.
QString RestoreStageFiles(int documentId, int stageId, const QSqlDatabase &db);

// Whether the document's details may be edited from the stage window.
struct DetailsRule {
    bool windowEditable = false;
    int documentDetailsAction = 2; // _document_details_action
    bool takeOverHidden = true;
    bool administrator = false;
    bool initiator = false;       // acts for the document's creator
    bool anyStageRight = false;   // "postepowanie_edycja_metryczki_na_dowolnym_etapie"
    bool currentHandler = false;
    bool alsoOutsideStage = false; // the type's edycja_metryczki_takze_poza_etapem
    int typeRule = 1;              // the type's postepowanie_edycja_metryczki
    bool lastStageHandler = false; // acts for the handler of the path's last stage
};
bool DocumentDetailsEditable(const DetailsRule &rule);

} // namespace arvena::proceedings
