#pragma once
#include "documents/core/documentregister.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The proceedings register without widgets: its query, whose proceedings
// each tab lists, its filters and the test of a proceeding that bulk
// acceptance takes.
namespace arvena::proceedings {

enum ProceedingTab {
    MyActionTab = 0,  // "Postępowania wymagające mojego działania"
    TakingPartTab = 1, // "Postępowania w których biorę udział"
    AllProceedingsTab = 2 // "Wszystkie postępowania"
};

// The rights "postepowanie_podglad_wszystkich_postepowan" and
// "postepowanie_podglad_postepowan_widzianych_typow".
inline const QString kSeeAllProceedingsRight = QStringLiteral("postepowanie_podglad_wszystkich_postepowan");
inline const QString kSeeTypesProceedingsRight = QStringLiteral("postepowanie_podglad_postepowan_widzianych_typow");

// Who looks at the register and what he may see.
struct ProceedingViewer {
    int userId = 0;
    bool editNewAsSubstitute = false; // "postepowanie_edycja_nowych_postepowan_w_zastepstwie"
    bool seeAll = false;              // kSeeAllProceedingsRight
    bool seeTypes = false;            // kSeeTypesProceedingsRight
    // A supervisor's start request adds this proceeding to the first tab (0: none).
    int supervisedId = 0;
};

// The select list of the listing; "#akceptacja#", "#opiniowanie#" and
// "#zamykanie#" stand for the translated stage-kind words.
QString ProceedingSelectSql();
// The expression of the "Rodzaj etapu" column, with the same placeholders.
QString ProceedingStageKindSql();
QString ReplaceStageKindWords(QString sql, const QString &acceptance, const QString &opinion, const QString &closing);
QString ProceedingJoinSql();
// The register's rows: live proceedings being prepared or running.
QString ProceedingFixedCondition();

// The tab's condition (" and (...)"): nothing (" and (K.id = 0)") for an
// unknown tab or a third tab the viewer may not see.
QString ProceedingTabCondition(int tab, const ProceedingViewer &viewer);

// The external filters by tag that need only the user (100, 101, 110, 111,
// 112); the ones of a focused row elsewhere (102 the document's group, 103
// the contractor, 113 the task's document) need that value > 0. Empty when
// the condition cannot be formed.
QString ProceedingExternalFilter(int tag, int userId, int focusedValue = 0);

// The files of the proceeding's current stage (its newest live history
// row) offered in the register's grid menu: live, not being sent, by name,
// at most `limit`.
QList<documents::PopupFile> ReadStagePopupFiles(const QSqlDatabase &db, int documentId,
                                                int limit = documents::PopupFileLimit);

// True when bulk acceptance takes the proceeding: live, running, handled by
// a user (not a position) and open in no window.
bool BulkAcceptanceTakes(int documentId, const QSqlDatabase &db);

} // namespace arvena::proceedings
