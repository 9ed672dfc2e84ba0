/*
 * Turns the monitor's proceedings and tasks into two read-only tables for a view. Rows come in
 * whole through setRows, which swaps the list inside a model reset; the view then asks for counts,
 * headings and cell values as it paints. Cell values are chosen by role first and by column
 * second, and both models share the helpers for headings, alignment and the colour of items
 * without a reminder. Nothing here reaches the database, so after a change there the owner has to
 * pass in a fresh list.
 */
#include "monitor/core/monitorlists.h"

#include "monitor/core/monitortexts.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/translation/translation.h"

#include <QColor>

#include <algorithm>

namespace arvena::monitor {

namespace {

const QColor DateBlue(0, 102, 204);
const QColor DueRed(206, 0, 0);

// Gives an invalid QVariant for vertical headers, other roles and sections outside the table,
// which a view takes as "nothing special". Labels are translated at each call, so the static
// arrays hold the untranslated text.
QVariant header(const char *const *labels, int count, int section, Qt::Orientation orientation, int role)
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= count)
        return {};
    return Translate(QString::fromUtf8(labels[section]));
}

// Never snoozed: its name stands out in red.
QVariant neverSnoozed(const QDateTime &reminder)
{
    return reminder.isNull() ? QVariant(QColor(Qt::red)) : QVariant(QColor(Qt::black));
}

QVariant alignment(bool centred)
{
    // The | binds tighter than ?:, so the second choice is left and vertically centred together.
    // The int cast gives both branches the plain number that a QVariant holds.
    return int(centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace

QString CellDateTime(const QDateTime &value)
{
    return value.isNull() ? QString() : value.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

void ProceedingsModel::setRows(QList<ProceedingRow> rows)
{
    // The swap and the sort both belong between begin and end: views drop their indexes and
    // selection at the reset and must not read rows that are still moving.
    beginResetModel();
    m_rows = std::move(rows);
    // The grid sorts by its icon column; rows of one icon keep the list's order.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const ProceedingRow &a, const ProceedingRow &b) { return a.ikona < b.ikona; });
    endResetModel();
}

int ProceedingsModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent gets 0; only the root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ProceedingsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProceedingsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ProceedingRow &r = m_rows.at(index.row());
    // A null progress counts as 0, so the cell text reads "0 %" and ProgressRole gives the bar the
    // same 0.
    const int progress = r.procentPostepu.isNull() ? 0 : r.procentPostepu.toInt();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Nazwa:
            // 150 is the length from which a cut is looked for, not a hard maximum: the text runs
            // on to the next blank and then gets its dots.
            return ShortenCellText(UnQuotText(r.nazwa), 150);
        case EtapNazwa:
            return r.etapNazwa;
        case EtapStatus:
            return UnQuotText(r.etapStatus);
        case Opis:
            return ShortenCellText(UnQuotText(r.opis), 200);
        case DataEtapu:
            return CellDateTime(r.dataEtapu);
        case ProcentPostepu:
            return QStringLiteral("%1 %").arg(progress);
        default:
            return {};
        }
    case Qt::ForegroundRole:
        if (index.column() == DataEtapu)
            return DateBlue;
        if (index.column() == Nazwa || index.column() == Opis)
            return neverSnoozed(r.nastepnePrzypomnienie);
        return QColor(Qt::black);
    case Qt::TextAlignmentRole:
        return alignment(index.column() == DataEtapu || index.column() == ProcentPostepu);
    // Progress and icon are answered for whichever column is asked; the painting side picks the
    // column it draws them in.
    case ProgressRole:
        return progress;
    case IconRole:
        return r.ikona;
    default:
        return {};
    }
}

QVariant ProceedingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // One label for each value of Column, in the same order. header reads up to ColumnCount
    // entries, so a new column needs its label here or the read runs past the array.
    static const char *const labels[] = {"", "Nazwa", "Nazwa etapu", "Status dodatkowy", "Opis", "Data rozpoczęcia etapu",
                                         "Postęp"};
    return header(labels, ColumnCount, section, orientation, role);
}

void TasksModel::setRows(QList<TaskRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Linear search by task id rather than by position, because a row number loses its meaning once
// setRows has replaced the list. Gives -1 for an id that is no longer listed.
int TasksModel::rowOf(int id) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id == id)
            return i;
    }
    return -1;
}

int TasksModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TasksModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TasksModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TaskRow &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case DataSygnalizacji:
            return CellDateTime(r.dataSygnalizacji);
        case TerminWykonania:
            return CellDateTime(r.terminWykonania);
        case DodanePrzez:
            return UnQuotText(r.dodanePrzez);
        case Opis:
            return ShortenCellText(UnQuotText(r.opis), 500);
        default:
            return {};
        }
    case Qt::ForegroundRole:
        if (index.column() == DataSygnalizacji)
            return DateBlue;
        if (index.column() == TerminWykonania)
            return DueRed;
        if (index.column() == Opis)
            return neverSnoozed(r.nastepnePrzypomnienie);
        return QColor(Qt::black);
    case Qt::TextAlignmentRole:
        return alignment(index.column() == DataSygnalizacji || index.column() == TerminWykonania);
    default:
        return {};
    }
}

QVariant TasksModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The order follows TasksModel::Column, with four labels for four columns.
    static const char *const labels[] = {"Data sygnalizacji", "Termin wykonania", "Dodane przez", "Opis zadania"};
    return header(labels, ColumnCount, section, orientation, role);
}

} // namespace arvena::monitor
