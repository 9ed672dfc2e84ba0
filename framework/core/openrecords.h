#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace arvena::fw {

// The rows shown in record windows of this client, {lower(table), id}, with
// the window showing each (innermost last).
class OpenRecords : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // With id 0: any row of the table.
    bool RecordOpened(const QString &table, int id) const;
    // A row of the table other than this one is open.
    bool AnotherRecordOpened(const QString &table, int id) const;
    void AddRecordOpened(const QString &table, int id, QObject *window = nullptr);
    void DeleteRecordOpened(const QString &table, int id);
    // The windows registered, in the order they were opened.
    QList<QObject *> windows() const;

signals:
    void changed();

private:
    struct Entry {
        QString table;
        int id;
        QPointer<QObject> window;
    };
    QList<Entry> m_entries;
};

} // namespace arvena::fw
