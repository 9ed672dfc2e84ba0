/*
 * Keeps the list of rows open in this client's windows, so that others can ask whether a row is in
 * use. Table names are stored and compared in lower case, and changed() is emitted only when the
 * list really changes.
 */
#include "framework/core/openrecords.h"

namespace arvena::fw {

bool OpenRecords::RecordOpened(const QString &table, int id) const
{
    const QString t = table.toLower();
    for (const Entry &e : m_entries) {
        if (e.table == t && (id == 0 || e.id == id))
            return true;
    }
    return false;
}

bool OpenRecords::AnotherRecordOpened(const QString &table, int id) const
{
    const QString t = table.toLower();
    for (const Entry &e : m_entries) {
        if (e.table == t && e.id != id)
            return true;
    }
    return false;
}

void OpenRecords::AddRecordOpened(const QString &table, int id, QObject *window)
{
    // Id 0 would match any row of the table, so it is exempt: several entries with id 0 may
    // coexist.
    if (RecordOpened(table, id) && id != 0)
        return;
    m_entries.append({table.toLower(), id, window});
    emit changed();
}

void OpenRecords::DeleteRecordOpened(const QString &table, int id)
{
    const QString t = table.toLower();
    // Here id 0 is no wildcard: it removes only entries stored with 0.
    const auto removed = m_entries.removeIf([&](const Entry &e) { return e.table == t && e.id == id; });
    if (removed > 0)
        emit changed();
}

QList<QObject *> OpenRecords::windows() const
{
    QList<QObject *> out;
    for (const Entry &e : m_entries) {
        if (e.window)
            out << e.window.data();
    }
    return out;
}

} // namespace arvena::fw
