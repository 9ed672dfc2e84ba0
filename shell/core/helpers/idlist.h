#pragma once
#include "shell/core/helpers/sqlhelpers.h"

#include <QList>
#include <QString>

namespace arvena {

struct TIdListItem {
    int ID = 0;
    QString Value;
    int Tag = 0;
};

// A list of (id, text, tag) triples loaded from a query: column 1 the id,
// column 2 the text, an optional column 3 the tag. Used for register tabs.
class TIdList {
public:
    explicit TIdList(const QSqlDatabase &db, const QString &sql = QString());

    // Loads the rows of `sql`; a failing query keeps the items read before it.
    void SetItems(const QString &sql);
    void Refresh() { SetItems(RefreshSQL); }
    void Clear() { m_items.clear(); }

    int Count() const { return int(m_items.size()); }
    int Id(int index) const;
    int Tag(int index) const;
    QString Value(int index) const;
    int GetIndexById(int id) const;

    int ActiveID = -1;
    QString RefreshSQL;

private:
    QSqlDatabase m_db;
    QList<TIdListItem> m_items;
};

// One stored file version in the preview lists of the document windows.
struct TRecID {
    int RecordID = 0;
    int Version = 0;
    int CertID = 0;
    QString FileName;
    QString Description;
};

} // namespace arvena
