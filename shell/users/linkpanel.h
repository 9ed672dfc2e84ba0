#pragma once
#include "framework/core/frameworkcontext.h"
#include "shell/users/core/userlists.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QSqlRecord;
class QStandardItem;
class QStandardItemModel;
class QToolButton;
class QTreeView;

namespace arvena::users {

// A grid over one child list of a user or level, with buttons that pick items
// to add, delete the selected rows and, as the list has them, move the current
// row or flip a rights flag. Every change is written at once; a failure goes
// to the error dialog and the list shows what the database holds.
class LinkPanel : public QWidget {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString caption;
        int width;
    };
    struct Config {
        const LinkList *list = nullptr;
        // The rows; the first output column is the row id, "?" the owner.
        QString query;
        QList<Column> columns;
        // Rights lists: grouped by this field, with the three flag columns.
        QString groupField;
        QString deleteQuestion;
        // Shows a picker; the picked ids (none when cancelled).
        std::function<QList<int>()> pick;
        // Marks a row's cells from its record (fonts of inactive or special rows).
        std::function<void(const QSqlRecord &, const QList<QStandardItem *> &)> decorate;
    };

    LinkPanel(fw::FrameworkContext &ctx, const QString &name, const Config &config, QWidget *parent = nullptr);

    void setOwner(int ownerId);
    // Whether the list may be changed (the window's editability and rights).
    void setChangeable(bool changeable);
    void reload();

    QList<int> selectedIds() const;
    int currentId() const;
    void selectId(int id);
    int rowCount() const;
    // The value of a field on the row of that id, as shown.
    QVariant rowValue(int id, const QString &field) const;

    void AddButtonClick();
    // A further add button below the others: `pick` chooses items of `list`,
    // which must keep its rows in this panel's table.
    QToolButton *addPicker(const QString &name, const QString &icon, const QString &hint, const LinkList &list,
                           std::function<QList<int>()> pick);
    // A further button below the delete button that runs `run`, whatever
    // the list's changeability.
    QToolButton *addCommand(const QString &name, const QString &icon, const QString &hint, std::function<void()> run);
    void DeleteButtonClick();
    void MoveButtonClick(bool up);
    void SetPrivilegesButtonClick(RightFlag flag);

    QTreeView *Grid;
    QToolButton *AddButton;
    QToolButton *DeleteButton;
    QToolButton *UpButton = nullptr;
    QToolButton *DownButton = nullptr;
    QList<QPair<QToolButton *, RightFlag>> FlagButtons;

signals:
    void doubleClicked(int id);
    void changed();

private:
    QToolButton *addButton(const QString &name, const QString &icon, const QString &hint);
    void updateButtons();
    UserLists lists() const;
    bool run(const std::function<void()> &change);

    fw::FrameworkContext &m_ctx;
    Config m_config;
    QStandardItemModel *m_model;
    void addFrom(const LinkList &list, const QList<int> &picked);

    int m_ownerId = 0;
    bool m_changeable = false;
};

// The text of a rights group as shown: after its first ": " (the part before
// it only orders the groups).
QString shownGroupName(const QString &group);

} // namespace arvena::users
