#pragma once
#include "documents/core/categoryselection.h"
#include "documents/core/documentrules.h"
#include "framework/core/fielddesc.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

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

// The listing's columns (the lines of its select list, from "select") and
// joins on "dokumenty K": the register's query, and the summary's row of
// one document, read alike.
QStringList DocumentListingColumns();
QStringList DocumentListingJoins();
// The number as listed: the registration number, with " - <annex number>" for an annex.
QString DocumentNumberExpression();
// The fields from "id" to "data_waznosci" that every register listing
// documents declares alike (the proceedings register too), searched by their
// captions. `deadlines` is the kind of the signalling and expiry dates: days
// where the listing reads them as days.
QList<fw::FieldDesc> DocumentListingFields(FieldKind deadlines);

// The names of the additional fields a document type shows, by their ordering.
QStringList ReadTypeFieldNames(const QSqlDatabase &db, int typeId);

// The icon (of the Breeze theme) of a document's proceeding status in the
// listing: a plain document, a cancelled, an approved and a running
// proceeding; none for any other value.
QString DocumentStatusIcon(const QVariant &status);

// A file item of the register's popup menu: the file and its caption
// "<nazwa> (<EXT>)".
struct PopupFile {
    int id = 0;
    QString caption;
};
// The document's live files that are not being sent to the server, by name,
// at most `limit` of them.
constexpr int PopupFileLimit = 20;
QList<PopupFile> ReadPopupFiles(const QSqlDatabase &db, int documentId, int limit = PopupFileLimit);
// The items of the rows of `query` (id, nazwa, nazwa_pliku), in their order.
QList<PopupFile> PopupFilesOf(QSqlQuery &query);

// One line of the summary's "DocumentAdditionalFields".
struct SummaryField {
    QString tytul;
    QString typ_pola;
    QString wartosc;
};
// The additional fields of the document's type with the document's values,
// by the type's ordering: only the fields marked visible, or all of them.
// Throws the database layer's errors.
QList<SummaryField> ReadSummaryFields(const QSqlDatabase &db, int documentId, bool hiddenToo);
// A field's value as the summary prints it ("TAK"/"NIE" for a tick, dates
// and numbers in the program's formats); empty for a null value or a type
// without a printed value.
QString SummaryFieldValue(const QString &fieldType, const QVariant &value);

// The summary's "DocumentExt": the document's description and remarks and
// the responsible person's name (a live user only). Empty texts for a
// document that is not there.
struct DocumentExtValues {
    QString opis;
    QString uwagi;
    QString osoba_odpowiedzialna;
};
DocumentExtValues ReadDocumentExt(const QSqlDatabase &db, int documentId);
// The value of the "DocumentExt" field `name` in any letter case; empty
// for a name that is none of the three.
QString DocumentExtText(const DocumentExtValues &values, const QString &name);

} // namespace arvena::documents
