#pragma once
#include "monitor/core/monitordatabase.h"

#include <QAbstractTableModel>
#include <QList>

namespace arvena::monitor {

// The role that carries a proceeding's progress (0 when never set) for the
// bar drawn in its cell, and the row's icon value ("1".."3") in the icon column.
inline constexpr int ProgressRole = Qt::UserRole + 1;
inline constexpr int IconRole = Qt::UserRole + 2;

// The proceedings list (DBView), read-only, sorted by its icon value.
class ProceedingsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Ikona,
        Nazwa,
        EtapNazwa,
        EtapStatus,
        Opis,
        DataEtapu,
        ProcentPostepu,
        ColumnCount
    };
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QList<ProceedingRow> rows);
    const QList<ProceedingRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<ProceedingRow> m_rows;
};

// The tasks list (ZadaniaView), read-only.
class TasksModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        DataSygnalizacji,
        TerminWykonania,
        DodanePrzez,
        Opis,
        ColumnCount
    };
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QList<TaskRow> rows);
    const QList<TaskRow> &rows() const { return m_rows; }
    int rowOf(int id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<TaskRow> m_rows;
};

// The date-time of a list cell; empty for none.
QString CellDateTime(const QDateTime &value);

} // namespace arvena::monitor
