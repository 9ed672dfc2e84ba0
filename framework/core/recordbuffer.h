#pragma once
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <optional>

namespace arvena::fw {

// One row of one table: the values read, the changes made since, and the
// statements that load, insert and update it, all with bound values. Column
// names are matched without regard to case and written with the row's own
// spelling, quoted. Database errors throw arvena::Exception.
class RecordBuffer {
public:
    // `select <columns> from dbo."<t>" where id = ? and sys_deleted = ?`; false
    // (and an empty buffer) when there is no such row. The columns are all
    // but a file table's content `plik`, here and in what insert and post
    // return.
    bool load(const QSqlDatabase &db, const QString &table, int id, const QString &state);
    // `insert into dbo."<t>" (<changed columns>) values (...) returning <columns>`: the
    // pending values make the new row, which then fills the buffer.
    void insert(const QSqlDatabase &db, const QString &table);
    // `update dbo."<t>" set <changed columns>, [sys_deleted = 'no',] [sys_edit = me]
    // where id = <row> and coalesce(sys_edit_user, 0) = me returning <columns>`. False
    // when no row came back: the row's lock is not (or no longer) ours.
    bool post(const QSqlDatabase &db, const QString &table, int me, bool confirmNew);

    bool isEmpty() const { return m_record.isEmpty(); }
    int id() const { return m_record.value(QStringLiteral("id")).toInt(); }
    const QSqlRecord &record() const { return m_record; }
    bool hasColumn(const QString &column) const { return m_record.indexOf(column) >= 0; }

    // The value with the pending change, if any.
    QVariant value(const QString &column) const;
    QVariant originalValue(const QString &column) const { return m_record.value(column); }
    // A pending change; on a loaded row the column must exist (throws otherwise).
    void setValue(const QString &column, const QVariant &value);
    // Takes a pending change out of the buffer (nothing when there is none).
    std::optional<QVariant> takeChange(const QString &column);
    QStringList changedColumns() const;
    // The columns whose pending value differs from the value read (an empty
    // text and NULL count as the same).
    QStringList modifiedColumns() const;
    void discardChanges() { m_changes.clear(); }
    void clear();

private:
    void readRow(QSqlQuery &q);
    const QString &columnList(const QSqlDatabase &db, const QString &table);
    int changeIndex(const QString &column) const;
    // The column as the row spells it, checked and quoted.
    QString quotedColumn(const QString &column) const;

    QSqlRecord m_record;
    QList<QPair<QString, QVariant>> m_changes;
    QString m_columns; // of m_columnsOf, quoted and joined
    QString m_columnsOf;
};

} // namespace arvena::fw
