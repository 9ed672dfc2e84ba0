/*
 * Shows the tree of positions and groups with their users, and doubles as a modal picker of one
 * position. The constructor declares query, fields and tree columns; the overridden handlers call
 * the base class and add the rules of picking and duplicating. In select mode choosable() decides
 * for both the OK button and the double click, so the two ways of choosing agree. Duplication is
 * offered only outside select mode and on an editable form, and it ends with a reload of the
 * listing.
 */
#include "shell/positions/rolesform.h"

#include "framework/tree/treemodel.h"
#include "framework/windows/registerruns.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/themeicon.h"
#include "shell/positions/core/rolebranch.h"
#include "shell/core/translation/translation.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

namespace arvena {

namespace {
// Must match the order given to setTreeColumns in the constructor, where name is 0 and
// users_for_role is 1.
constexpr int kUsersColumn = 1; // the assigned users among the tree's columns
}

// Any kind other than PositionGroup gets the single-person picture.
QIcon positionIcon(int kind)
{
    return themeIcon(kind == TRolesForm::PositionGroup ? QStringLiteral("system-users") : QStringLiteral("im-user"));
}

TRolesForm::TRolesForm(fw::FrameworkContext &ctx, QWidget *owner) : fw::TTreeListingForm(ctx, owner)
{
    setObjectName(QStringLiteral("RolesForm"));
    LocalQuery.setLine(0, QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else '' end) as "
                                         "record_user, K.id, K.name, K.icon, K.ordering, K.parent_id, "
                                         "dbo.GetUsersFromRole(K.id) as users_for_role"));
    LocalQuery.setLine(fw::QueryTemplate::JoinLine, QStringLiteral("left join uzytkownicy SU on SU.id = K.sys_user"));
    declareFields({{"id", "Numer ID", fw::FieldTag::Identifier, FieldKind::Integer},
                   {"name", "Nazwa", fw::FieldTag::Internal, FieldKind::Text, 203, {}, true},
                   {"icon", "Rodzaj elementu", fw::FieldTag::Internal, FieldKind::Integer},
                   {"ordering", "Kolejność", fw::FieldTag::Internal, FieldKind::Integer},
                   {"parent_id", "Gałąź nadrzędna", fw::FieldTag::Internal, FieldKind::Integer},
                   {"users_for_role", "Użytkownicy", fw::FieldTag::Internal, FieldKind::Text},
                   {"record_user", "Dodane przez", fw::FieldTag::Internal, FieldKind::Text, 100, "SU.imie_nazwisko"}});
    declareColumns({{"name", 0, true, 360}});
    setDefaultOrder({QStringLiteral("ordering")});
    // The tree takes each node's picture from the icon field: 0 maps to Position, 1 to
    // PositionGroup. choosable() later tests the same number.
    setTreeColumns(
        {{QStringLiteral("name"), QStringLiteral(" ") + TranslateText(QStringLiteral("Nazwa stanowiska lub grupy"))},
         {QStringLiteral("users_for_role"),
          QStringLiteral(" ") + TranslateText(QStringLiteral("Użytkownicy przypisani do stanowiska"))}},
        QStringLiteral("icon"), {{Position, positionIcon(Position)}, {PositionGroup, positionIcon(PositionGroup)}});

    DBTree->setColumnWidth(0, 300); // until the user's layout says otherwise
    GridPopup->addSeparator();
    DuplicateTreeItem = GridPopup->addAction(TranslateText(QStringLiteral("Duplikuj gałąź")));
    DuplicateTreeItem->setObjectName(QStringLiteral("DuplicateTreeItem"));
    DuplicateTreeItem->setIcon(themeIcon(QStringLiteral("edit-copy")));
    connect(DuplicateTreeItem, &QAction::triggered, this, &TRolesForm::DuplicateTreeItemClick);
}

// Both settings are made before the run, because the refresh and the selection handlers read them.
// On an empty result value(0) yields 0, the answer for a cancelled pick.
int TRolesForm::ChooseRole(fw::FrameworkContext &ctx, QWidget *owner, int current, bool checkUsersExist)
{
    TRolesForm picker(ctx, owner);
    picker.CheckUsersExist = checkUsersExist;
    picker.PreselectedID = current;
    return fw::pickIds(picker, fw::listingOf(QStringLiteral("roles"), QString(), QStringLiteral("Stanowiska")), false)
        .value(0);
}

void TRolesForm::RefreshTreeView()
{
    // The row is located before the base refreshes the tree, and the id is then cleared, so a
    // later refresh does not pull the user back to the first node.
    if (PreselectedID > 0) {
        DBView->locate(PreselectedID);
        PreselectedID = 0;
    }
    fw::TTreeListingForm::RefreshTreeView();
}

void TRolesForm::showEvent(QShowEvent *event)
{
    fw::TTreeListingForm::showEvent(event);
    DBTree->expandAll();
}

void TRolesForm::treePopupPopup()
{
    fw::TTreeListingForm::treePopupPopup();
    // Visibility is decided anew each time the menu is prepared, after the base has done its own
    // part.
    DuplicateTreeItem->setVisible(FormEditable() && !_select_mode);
}

bool TRolesForm::choosable(const QModelIndex &node) const
{
    // A group is refused even if users are listed beside it.
    if (!node.isValid() || node.data(fw::TreeModel::ImageIndexRole).toInt() != Position)
        return false;
    // The index may come from any column, so the users are read from the sibling in their own
    // column. Text of blanks only counts as no users: such a position is refused while
    // CheckUsersExist is true and accepted when it is false.
    const QString users = node.siblingAtColumn(kUsersColumn).data().toString();
    return !CheckUsersExist || !users.trimmed().isEmpty();
}

void TRolesForm::DBTreeChange()
{
    fw::TTreeListingForm::DBTreeChange();
    // Set after the base handler, so that this decision about the button is the last one.
    if (_select_mode)
        OkButton->setEnabled(choosable(DBTree->currentIndex()));
}

void TRolesForm::DBTreeDblClick(const QModelIndex &index)
{
    // A double click on a node that may not be chosen stops here, so the base handler never sees
    // it.
    if (_select_mode && !choosable(index))
        return;
    fw::TTreeListingForm::DBTreeDblClick(index);
}

void TRolesForm::DuplicateTreeItemClick()
{
    // The menu item is hidden in these cases, but the method is public and can be called without
    // the menu, so it checks again.
    const int id = GetSelectedID();
    if (id <= 0 || !FormEditable() || _select_mode)
        return;
    // "No" is the default button, so a hasty Enter copies nothing.
    if (DialogService::instance().question(
            TranslatePChar(QStringLiteral(
                "Czy chcesz zduplikować fragment struktury stanowisk począwszy od zaznaczonej pozycji?")),
            TranslateText(windowTitle()), DialogService::Yes | DialogService::No, DialogService::No)
        != DialogService::Yes)
        return;
    // The copy is a single statement, so after an exception no partial branch exists and the tree
    // needs no reload.
    try {
        duplicateRoleBranch(context().db, id);
    } catch (const std::exception &e) {
        context().showError(e);
        return;
    }
    LocalQueryRefresh();
}

} // namespace arvena
