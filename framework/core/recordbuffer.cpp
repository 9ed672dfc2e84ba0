/*
 * Holds one database row together with the edits not yet written to it. load() fills the buffer,
 * setValue() collects changes beside the row without touching it, and insert() or post() turns the
 * changes into one statement whose "returning" clause refills the row with what the database
 * stored. After a successful read or write no changes are pending; if the statement throws, or
 * post() returns false, the row and its changes stay for another attempt.
 */
#include "framework/core/recordbuffer.h"

#include "framework/core/tableref.h"
#include "framework/core/valuecheck.h"
#include "platform/db/connection.h"
#include "platform/system/exception.h"

#include <QSqlField>

namespace arvena::fw {

void RecordBuffer::clear()
{
    m_record = QSqlRecord();
    m_changes.clear();
}

// Drops the pending changes even when there is no row, since they belonged to the previous one. An
// empty record is what isEmpty() reports.
void RecordBuffer::readRow(QSqlQuery &q)
{
    m_changes.clear();
    m_record = q.next() ? q.record() : QSqlRecord();
}

// A stored file's content (`plik` of the file tables) is moved by the file
// transfer alone: a record never carries it. Other binary columns (a logo)
// are edited in their windows like any value.
const QString &RecordBuffer::columnList(const QSqlDatabase &db, const QString &table)
{
    // The list is kept for the last table asked for, so repeated loads and posts of one table
    // query the catalogue once. The returned reference points to m_columns, which a call for
    // another table overwrites.
    if (m_columnsOf != table || m_columns.isEmpty()) {
        QSqlQuery q = db::execute(db,
                                  QStringLiteral("select string_agg(quote_ident(attname), ', ' order by attnum) "
                                                 "from pg_attribute where attrelid = to_regclass(?) and attnum > 0 "
                                                 "and not attisdropped and attname <> 'plik'"),
                                  {tableRef(table)}, db::Access::Read);
        // string_agg over no rows gives NULL, as when to_regclass does not know the table. The "*"
        // then lets the real statement run and report the error itself.
        m_columns = q.next() && !q.value(0).isNull() ? q.value(0).toString() : QStringLiteral("*");
        m_columnsOf = table;
    }
    return m_columns;
}

bool RecordBuffer::load(const QSqlDatabase &db, const QString &table, int id, const QString &state)
{
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select %1 from %2 where id = ? and sys_deleted = ?")
                                  .arg(columnList(db, table), tableRef(table)),
                              {id, state}, db::Access::Read);
    readRow(q);
    return !isEmpty();
}

// At least one change must be pending, as PostgreSQL accepts no empty column list. Columns that
// were not set take their database defaults, and "returning" brings these and the new id into the
// buffer.
void RecordBuffer::insert(const QSqlDatabase &db, const QString &table)
{
    QStringList columns;
    QStringList marks;
    QVariantList values;
    for (const auto &[column, value] : m_changes) {
        columns << quotedColumn(column);
        marks << QStringLiteral("?");
        values << value;
    }
    QSqlQuery q =
        db::execute(db,
                    QStringLiteral("insert into %1 (%2) values (%3) returning %4")
                        .arg(tableRef(table), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                             columnList(db, table)),
                    values);
    readRow(q);
}

// Needs a loaded row: its id selects the record and its columns decide whether sys_edit is
// written. Every pending change is written, including one that equals the value read. With no
// change, no confirmNew and no sys_edit column there would be nothing to set.
bool RecordBuffer::post(const QSqlDatabase &db, const QString &table, int me, bool confirmNew)
{
    QStringList sets;
    QVariantList values;
    for (const auto &[column, value] : m_changes) {
        const QString name = column.toLower();
        // These columns are set below, and PostgreSQL refuses an update that assigns one column
        // twice. A pending sys_edit is therefore ignored in favour of me.
        if (name == QLatin1String("sys_edit") || (confirmNew && name == QLatin1String("sys_deleted")))
            continue;
        sets << quotedColumn(column) + QStringLiteral(" = ?");
        values << value;
    }
    if (confirmNew)
        sets << QStringLiteral("sys_deleted = 'no'");
    // Rows of the log tables have no sys_edit column.
    if (hasColumn(QStringLiteral("sys_edit"))) {
        sets << QStringLiteral("sys_edit = ?");
        values << me;
    }
    // The values must follow the order of the question marks: changes, sys_edit, then the two of
    // the "where".
    values << id() << me;
    QSqlQuery q =
        db::execute(db,
                    QStringLiteral("update %1 set %2 where id = ? and coalesce(sys_edit_user, 0) = ? returning %3")
                        .arg(tableRef(table), sets.join(QStringLiteral(", ")), columnList(db, table)),
                    values);
    // The pending changes are kept here, so the caller can still show or save them.
    if (!q.next())
        return false;
    m_record = q.record();
    m_changes.clear();
    return true;
}

int RecordBuffer::changeIndex(const QString &column) const
{
    for (int i = 0; i < m_changes.size(); ++i) {
        if (m_changes.at(i).first.compare(column, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Unlike changedColumns(), leaves out a column that was set back to the value read.
QStringList RecordBuffer::modifiedColumns() const
{
    QStringList columns;
    for (const auto &[column, value] : m_changes) {
        const QVariant original = m_record.value(column);
        // If either side is binary, the bytes are compared directly instead of their text form.
        const bool bytes = value.typeId() == QMetaType::QByteArray || original.typeId() == QMetaType::QByteArray;
        if (bytes ? value.toByteArray() != original.toByteArray() : valueText(value) != valueText(original))
            columns << column;
    }
    return columns;
}

// An unknown column gives an invalid QVariant, where setValue() on a loaded row throws.
QVariant RecordBuffer::value(const QString &column) const
{
    const int i = changeIndex(column);
    return i >= 0 ? m_changes.at(i).second : m_record.value(column);
}

std::optional<QVariant> RecordBuffer::takeChange(const QString &column)
{
    const int i = changeIndex(column);
    if (i < 0)
        return std::nullopt;
    return m_changes.takeAt(i).second;
}

// Keeps one entry per column whatever the case of the name, so no column appears twice in an
// insert or update. Setting it again replaces the value and keeps its place.
void RecordBuffer::setValue(const QString &column, const QVariant &value)
{
    QString name = column;
    // With an empty buffer there is no row to check against, so the name is stored as given and
    // first tested when quotedColumn() writes it.
    if (!isEmpty()) {
        const int field = m_record.indexOf(column);
        if (field < 0)
            throw Exception(QStringLiteral("Nie odnaleziono pola \"%1\".").arg(column));
        name = m_record.fieldName(field);
    }
    const int i = changeIndex(name);
    if (i >= 0)
        m_changes[i].second = value;
    else
        m_changes.append({name, value});
}

QStringList RecordBuffer::changedColumns() const
{
    QStringList out;
    for (const auto &change : m_changes)
        out << change.first;
    return out;
}

QString RecordBuffer::quotedColumn(const QString &column) const
{
    // Names become part of the SQL text and cannot be bound like values, so each one is checked
    // before use.
    if (!db::isSafeIdentifier(column))
        throw Exception(QStringLiteral("Niedozwolona nazwa pola: \"%1\".").arg(column));
    // Columns are created lower case unless quoted mixed-case on purpose; the
    // row's own spelling decides.
    const int field = m_record.indexOf(column);
    return db::quoteIdentifier(field >= 0 ? m_record.fieldName(field) : column.toLower());
}

} // namespace arvena::fw
