#pragma once
#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>

class QStandardItem;
class QStandardItemModel;
class QTableView;
class QWidget;

// The read-only grids of the stage windows: rows chosen whole, one at a time,
// at least `rowHeight` pixels high.
namespace arvena::proceedings {

QTableView *stageGrid(QWidget *parent, const QString &name, QStandardItemModel *model, int rowHeight);
// Translated column captions.
void setGridHeaders(QStandardItemModel *model, const QStringList &captions);
QStandardItem *gridCell(const QString &text, const QColor &background = {}, const QColor &foreground = {});
QString gridStamp(const QDateTime &when);
// History rows of a freely chosen person red, of an opinion request orange.
QColor historyTextColour(int kind);
// The acceptance column's mark.
QString acceptanceMark(bool accepted);

} // namespace arvena::proceedings
