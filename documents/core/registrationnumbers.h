#pragma once
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace arvena::documents {

// A registration number checked against its template and the database.
struct NumberCheck {
    QString refusal; // empty: the number may be used
    QVariant index;  // its counter (null without a template; -1 for a template that is no numbering format)
};

// What an annex takes from its main document (the main document's type's flags).
struct AnnexCopyFlags {
    bool name = false;
    bool contractors = false;
    bool responsible = false;
    bool signature = false;
    bool categories = false;
    bool description = false;
    bool type = false;
    bool files = false;
    bool dates = false;
    bool ask = false; // the type asks before copying

    bool any() const
    {
        return name || contractors || responsible || signature || categories || description || type || files
               || dates;
    }
};

// Registration numbers and annex numbers of documents. The database keeps
// the numbers of main documents unique (letter case aside); every query
// throws when it fails, so a check that cannot tell refuses.
class RegistrationNumbers {
public:
    RegistrationNumbers(QSqlDatabase db, int userId) : m_db(std::move(db)), m_userId(userId) {}

    // The type's numbering format, else the settings' one.
    QString numberTemplate(int typeId) const;
    // The number for a document: not blank, fitting the template, and for a
    // main document unique among the other live documents.
    NumberCheck check(const QString &number, const QString &numberTemplate, int documentId, bool mainDocument) const;
    // Gives the new row `documentId` the next number of the template on
    // `date`, under the numbering lock, committed at once; "" without a template.
    QString reserveNext(int documentId, const QString &numberTemplate, const QDate &date) const;
    // Writes a checked number into the row at once, so other clients see it
    // taken; the refusal when another client took it meanwhile.
    QString store(int documentId, const QString &number, const QVariant &index) const;

    // The main document's stored number.
    QVariant mainNumber(int mainId) const;
    // The highest annex number of the main document's other live annexes + 1;
    // -1 without a main document.
    int nextAnnexNumber(int mainId, int documentId) const;
    // "Dla danego dokumentu głównego występuje już podany numer aneksu." or nothing.
    QString annexNumberRefusal(int mainId, int annexNumber, int documentId) const;
    // The main document's number, no counter and the annex number go into the row.
    void setMainDocument(int documentId, int mainId, int annexNumber) const;
    // After a main document is saved its live annexes take its number, no counter.
    void renumberAnnexes(int mainId, const QString &number) const;

    // The copy flags of the main document's type (the annex's kind picks the question flag).
    AnnexCopyFlags copyFlags(int mainId, bool proceeding) const;
    // The annex's contractors and categories replaced by the main
    // document's, as the flags say, in one transaction.
    void copyLists(int annexId, int mainId, const AnnexCopyFlags &flags) const;

private:
    bool numberTaken(const QString &number, int documentId) const;

    QSqlDatabase m_db;
    int m_userId;
};

} // namespace arvena::documents
