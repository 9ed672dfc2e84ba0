/*
 * Builds the tables of the stage windows together with the headers, cells, time stamps, colours
 * and marks shown in them. A caller labels its model with setGridHeaders, fills it with gridCell
 * items and shows it through stageGrid. The functions share no state, and a colour or text that
 * does not apply is passed on as an invalid colour or an empty string.
 */
#include "proceedings/windows/stagegrids.h"

#include "proceedings/core/stageactions.h"
#include "shell/core/translation/translation.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

namespace arvena::proceedings {

QTableView *stageGrid(QWidget *parent, const QString &name, QStandardItemModel *model, int rowHeight)
{
    auto *view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    // The minimum keeps a row from going below rowHeight, and the default gives rows that height.
    view->verticalHeader()->setMinimumSectionSize(rowHeight);
    view->verticalHeader()->setDefaultSectionSize(rowHeight);
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setSectionsMovable(false);
    view->setWordWrap(false);
    return view;
}

void setGridHeaders(QStandardItemModel *model, const QStringList &captions)
{
    QStringList translated;
    for (const QString &c : captions)
        translated << TranslateText(c);
    model->setHorizontalHeaderLabels(translated);
}

QStandardItem *gridCell(const QString &text, const QColor &background, const QColor &foreground)
{
    auto *item = new QStandardItem(text);
    // An invalid colour sets nothing, so the view's own colours show through.
    if (background.isValid())
        item->setBackground(background);
    if (foreground.isValid())
        item->setForeground(foreground);
    return item;
}

QString gridStamp(const QDateTime &when)
{
    // For example 5 March 2024, 14:07:30 gives "2024-03-05 14:07".
    return when.isNull() ? QString() : when.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QColor historyTextColour(int kind)
{
    if (kind == ChosenPerson)
        return QColor(Qt::red);
    if (kind == OpinionRequest)
        return QColor(255, 128, 0);
    // gridCell takes this invalid colour as "no foreground of its own".
    return {};
}

QString acceptanceMark(bool accepted)
{
    return accepted ? QStringLiteral("\u2714") : QString();
}

} // namespace arvena::proceedings
