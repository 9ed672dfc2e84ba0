#pragma once
#include "documents/core/categoryselection.h"
#include "documents/core/documentrules.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The document register's rules without widgets: which documents a user
// sees, the type tabs, the category condition and what refuses a delete.
namespace arvena::documents {

// Who looks at the register.
struct DocumentViewer {
    int userId = 0;
    bool runningListed = false;  // a proceeding-view right: running proceedings are listed too
    QList<int> positions;        // live positions of the user
    QList<int> sameGroupRoles;   // roles of the positions' groups (right "show_proceedings_from_the_same_group")
};

// Reads the user's positions and, with `sameGroupRight`, their groups' roles.
DocumentViewer ReadDocumentViewer(const QSqlDatabase &db, int userId, bool runningListed, bool sameGroupRight);

// The participant entries of `lista_uczestnikow` that make the viewer a
// participant: ";<user>;", and ";-<position or role>;" for each.
QString DocumentParticipantCondition(const DocumentViewer &viewer);
// The fixed condition of the listing: live documents, plain ones and
// finished or cancelled proceedings (running ones too when listed), and of
// the documents restricted to participants only those the viewer takes part
// in or that are running; user 1 sees every restricted document.
QString DocumentVisibilityCondition(const DocumentViewer &viewer);

// The condition of the category tree's selection on a document's categories
// (a document is listed once whatever number of categories it has).
QString DocumentCategoryCondition(const CategorySelection &selection);

// One tab per document type the user may see (every live type for an
// administrator), by the type's ordering.
struct DocumentTypeTab {
    int id = 0;
    QString name;
};
QList<DocumentTypeTab> ReadDocumentTypeTabs(const QSqlDatabase &db, int userId, bool administrator);
// The first tab's condition: the types of the tabs, none for an administrator.
QString AllTypesCondition(bool administrator, const QList<DocumentTypeTab> &tabs);
QString TypeTabCondition(int typeId);

// The text that refuses deleting the document (untranslated), empty when it
// may go; `user` as for the edit right. Throws when the document cannot be read.
QString DocumentDeleteRefusal(const QSqlDatabase &db, int documentId, const EditRightCase &user);
// "<nazwa> (<nr_rejestracyjny>)", with "-<nr_aneksu>" for an annex.
QString DocumentDescription(const QString &name, const QString &number, int annexNumber);

} // namespace arvena::documents
