#pragma once
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace arvena::documents {

// The categories of one document (`dokumenty_kategorie`). Every change is
// written at once, as one statement or one transaction, and throws when it
// fails; the rows survive the window's Cancel (its history compares them).
class DocumentCategories {
public:
    DocumentCategories(QSqlDatabase db, int userId) : m_db(std::move(db)), m_userId(userId) {}

    // The list the window shows: id, kategoria_id, nazwa (the category's
    // path), created_by (who assigned it), by the category's own name.
    static QString listQuery();

    // Assigns the live categories among `categoryIds` that the document does
    // not have yet, in one statement; the id of the last row inserted, 0
    // when there was nothing to add.
    int add(int documentId, const QList<int> &categoryIds) const;
    // Deletes the rows `rowIds` of the document.
    void remove(int documentId, const QList<int> &rowIds) const;
    // Puts exactly that category in place of all the document's categories.
    void replace(int documentId, int categoryId) const;
    // The document's counted (not deleted) categories.
    int count(int documentId) const;

private:
    QSqlDatabase m_db;
    int m_userId;
};

} // namespace arvena::documents
