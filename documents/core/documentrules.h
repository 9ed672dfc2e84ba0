#pragma once
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace arvena {
class UserSession;
}

namespace arvena::documents {

// How a document window was opened, and the row's state as its pages see it.
struct DocumentState {
    int id = 0;
    bool isNew = false;       // opened to add: the row stays 'new' until OK
    bool asProceeding = false; // opened from the proceedings register
    QString status;           // postepowanie_status: empty for a plain document
    int typeId = 0;
    bool editable = true;

    bool statusNew() const { return status == QLatin1String("new"); }
    bool isProceeding() const { return !status.isEmpty(); }
};

// Rule M (the description data) and rule K (the classification): the
// window is editable and the user has the page's right, or the row is new,
// or its proceeding is being prepared.
bool descriptionEditable(const DocumentState &state, bool hasRight);
bool classificationEditable(const DocumentState &state, bool hasRight);

// What decides whether a user may edit (and delete) a stored document.
struct EditRightCase {
    QVariant value;           // prawo_do_edycji (null: no rule)
    QString status;           // postepowanie_status
    bool isNew = false;       // a row being added is never restricted
    bool administrator = false;
    int userId = 0;
    int userDepartment = 0;        // 0: none
    int responsibleId = 0;
    int responsibleDepartment = 0; // 0: none
    int levelOrdering = -1;        // the minimal level's ordering; -1 when unset, missing or deleted
    int userLevelOrdering = 0;
    QString participants;     // lista_uczestnikow: ";id;" per participant
};

// The edit right of a document: 1 all who see it, 2 the participants of a
// finished or cancelled proceeding, 3 the responsible person's department,
// 4 the responsible person, 5 users of at least the minimal level (a smaller
// ordering is a higher level). Running and prepared proceedings follow their
// stages instead; administrators are never restricted.
bool mayEdit(const EditRightCase &c);
// The signed-in user's side of a case: administrator flag, id, department
// and level ordering.
EditRightCase EditRightUser(const UserSession &session);
// The case of a stored document for `user` (its administrator flag, id,
// department and level ordering filled in from the session); throws when it
// cannot be read.
EditRightCase readEditRightCase(const QSqlDatabase &db, int documentId, EditRightCase user);

// A document type's defaults of the edit right and the visibility, for a
// plain document or a proceeding.
struct EditRightDefaults {
    bool rightLocked = false;      // users may not change the edit right
    int right = 1;                 // an empty default reads as 1
    QVariant level;                // null: none (the user's own level)
    bool visibilityLocked = false; // users may not change the visibility
    QString visibility = QStringLiteral("no");
};

// One check of OK. The checks run by their step (the order OK lists them
// in), those of one step in the order they were added. `refusal` gives the
// text that stops OK (empty: it passes) and throws when it cannot tell, so a
// failed query stops OK with an error instead of passing. A question asks
// its text; No stops OK.
struct OkCheck {
    enum Step {
        Classification = 10,
        Number = 20,
        Contractors = 30,
        Files = 40,
        FileEvent = 50,
        Script = 60,
        ProceedingStart = 70
    };
    OkCheck(int checkStep, QString checkPage, std::function<QString()> check, bool ask = false)
        : step(checkStep), page(std::move(checkPage)), refusal(std::move(check)), question(ask)
    {}

    int step = 0;
    QString page; // the page shown after a refusal
    std::function<QString()> refusal;
    bool question = false;
    // The check has shown its refusal itself; OK only stops.
    bool shown = false;
    // After the refusal was shown (e.g. focuses the editor at fault).
    std::function<void()> refused;
};

// The checks in the order OK runs them.
QList<OkCheck> orderedChecks(QList<OkCheck> checks);

// The lookups of OK's own checks; each throws when its query fails.
class DocumentChecks {
public:
    explicit DocumentChecks(QSqlDatabase db) : m_db(std::move(db)) {}

    // "Nie zdefiniowano typu dokumentu." or nothing.
    static QString typeRefusal(int typeId);
    // "Nie zdefiniowano kategorii dokumentu." while the document has no counted category.
    QString categoryRefusal(int documentId) const;
    // "Nie zdefiniowano żadnego kontrahenta." when the type requires a
    // contractor for this kind of document and it has none.
    QString contractorRefusal(int documentId, int typeId, bool proceeding) const;
    // The question OK asks while a live file of the document still waits for
    // its template fields to be filled; nothing when none does.
    QString unfilledFilesQuestion(int documentId) const;

    // The type's defaults; none when the type is not found. Throws when the query fails.
    std::optional<EditRightDefaults> editRightDefaults(int typeId, bool proceeding) const;
    // "Wybrana osoba nie posiada uprawnień ..." when the responsible person
    // (not user 1) sees none of the document's categories, or not its type;
    // nothing without a type or a category. Throws when it cannot tell.
    QString responsibleAccessRefusal(int documentId, int typeId, int personId) const;

private:
    QSqlDatabase m_db;
};

} // namespace arvena::documents
