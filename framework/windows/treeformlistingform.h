#pragma once
#include "framework/tree/treenesting.h"
#include "framework/windows/konfiguracjapozycjeform.h"

class QTimer;
class QTreeView;

namespace arvena::fw {

class TreeModel;

// The register of a category tree: the dictionary shown as a tree of entries
// linked by parent_id, entries added under the focused node, moved among
// their siblings or dragged under another node, leaves deleted for good.
class TTreeFormListingForm : public TKonfiguracjaPozycjeForm {
    Q_OBJECT
public:
    TTreeFormListingForm(FrameworkContext &ctx, QWidget *owner);

    void AddButtonClick() override;
    void EditButtonClick() override;
    void DeleteButtonClick() override;
    void ExpandBtnClick();
    void CollapseBtnClick();
    // Rebuilds the tree from the rows the register's query gives.
    virtual void RefreshTreeView();
    // GetNode: the node of a row id, invalid when there is none.
    QModelIndex GetNode(int RecID) const;
    // Moves the nodes under `newParentId` (0: the top level), last among
    // its children; false when refused or not written.
    bool moveNodes(const QVector<int> &ids, int newParentId);

    QTreeView *DBTree;
    TreeModel *DBTreeModel;
    QToolButton *ExpandBtn;
    QToolButton *CollapseBtn;
    QTimer *RefreshTimer;
    int _sel_id = 0;

protected:
    QString GetGroupCode() override;
    QString moveGroupCode() override;
    void showEvent(QShowEvent *event) override;
    // The rows of the tree: the register's query selects id, parent_id and
    // ordering first, then the shown columns.
    virtual QVector<TreeRow> readTreeRows();
    // Whether children keep the node from being deleted: any child, deleted
    // ones included, in a category tree.
    virtual bool hasChildren(int id) const;
    // Picking mode picks the node, else it is edited.
    virtual void DBTreeDblClick(const QModelIndex &index);
    // The focused node became the register's current row.
    virtual void DBTreeChange();
    // The buttons that depend on the focused node, shortly after it changed.
    virtual void RefreshTimerTimer();
    // Focuses the node of `id`, else the first node.
    void selectNode(int id);
};

} // namespace arvena::fw
