#pragma once
#include "framework/windows/treelistingform.h"

class QAction;

namespace arvena {

// "Stanowiska": the tree of positions and position groups (`roles`) with the
// users assigned to each position. Also the position picker of other windows:
// only a position can be chosen, and while CheckUsersExist only one that has
// users.
class TRolesForm : public fw::TTreeListingForm {
    Q_OBJECT
public:
    TRolesForm(fw::FrameworkContext &ctx, QWidget *owner);

    // Copies the selected node's branch as a new top-level branch, after asking.
    void DuplicateTreeItemClick();
    // Whether the node may be picked: a position, with users while CheckUsersExist.
    bool choosable(const QModelIndex &node) const;

    // The position picker: the register in picking mode, owned by `owner`,
    // on the node `current` when it is > 0. The chosen id, 0 when cancelled.
    static int ChooseRole(fw::FrameworkContext &ctx, QWidget *owner, int current, bool checkUsersExist);
    void RefreshTreeView() override;
    void treePopupPopup() override;

    QAction *DuplicateTreeItem;
    bool CheckUsersExist = true;
    int PreselectedID = 0; // the node focused when the tree is first filled

    // Kinds of nodes (the `icon` column).
    static constexpr int Position = 0;
    static constexpr int PositionGroup = 1;

protected:
    void DBTreeDblClick(const QModelIndex &index) override;
    void DBTreeChange() override;
    void showEvent(QShowEvent *event) override;
};

// The pictures of positions and position groups.
QIcon positionIcon(int kind);

} // namespace arvena
