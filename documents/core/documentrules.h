#pragma once
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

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

private:
    QSqlDatabase m_db;
};

} // namespace arvena::documents
