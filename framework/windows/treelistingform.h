#pragma once
#include "framework/windows/treeformlistingform.h"

#include <QHash>
#include <QIcon>

class QAction;

namespace arvena::fw {

// A register whose rows form a tree by parent_id, shown in several columns
// (the positions tree). Nodes are soft-deleted, and only when no live child
// hangs under them; several nodes can be dragged under another at once.
class TTreeListingForm : public TTreeFormListingForm {
    Q_OBJECT
public:
    // A shown column of the tree: the query's output column and its caption.
    struct TreeColumn {
        QString field;
        QString caption;
    };

    TTreeListingForm(FrameworkContext &ctx, QWidget *owner);
    ~TTreeListingForm() override; // stores the tree's layout

    void DeleteButtonClick() override;
    void ExpandAllItemClick();
    void CollapseAllItemClick();
    // Number of selected nodes.
    int GetSelectedCount() const override;
    // Whether there is something to act on: any node, or with several
    // chosen at once, any selected node.
    bool IsRecordView(bool MutliSelect) const;
    // GridPopupPopup for the tree: its context menu is about to show.
    virtual void treePopupPopup();

    QAction *ExpandAllItem;
    QAction *CollapseAllItem;
    QAction *TreePopupSeparatorItem;
    bool TreeExpanded = false;

protected:
    // The tree's columns, and the output column whose value picks the
    // node's picture from `images` (none: no pictures).
    void setTreeColumns(const QList<TreeColumn> &columns, const QString &imageField = {},
                        const QHash<int, QIcon> &images = {});
    const QList<TreeColumn> &treeColumns() const { return m_columns; }
    // After the listing is set: the search bar with only its refresh button,
    // whatever ShowSearch said, and the selection that picking allows.
    void SetFormElements() override;
    QVector<TreeRow> readTreeRows() override;
    bool hasChildren(int id) const override;
    void RefreshTimerTimer() override;
    void SetMultiSelect() override;
    // The tree's columns under the register's layout name, stored also
    // before the first activation.
    void LoadViewLayout() override;
    void SaveViewLayout() override;
    void RefreshView() override;
    void showEvent(QShowEvent *event) override;

private:
    void buildTreePopup();
    void showRefreshOnly();

    QList<TreeColumn> m_columns;
    QString m_imageField;
    QHash<int, QIcon> m_images;
};

} // namespace arvena::fw
