/*
 * Shows the category tree cut down to what one user may pick. The base form reads the rows, the
 * user's grants are looked up, and usableCategoryRows drops branches with nothing to pick and
 * gives the remaining nodes one of two image indexes. That index is from then on the only mark of
 * a usable node: the delegate draws by it, and the OK button, its click and the double click test
 * it before passing on to the base form. m_userId says whose grants count, and without it the
 * signed-in user's are taken.
 */
#include "framework/windows/kategoriedokumentowfilteredform.h"

#include "framework/tree/treemodel.h"
#include "framework/tree/treestore.h"
#include "platform/db/connection.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace arvena::fw {

namespace {

// The user whose rights are not looked up: every category is his.
constexpr int FirstUserId = 1;

// Top-level nodes in bold, each node with the icon of its image; a selected
// node shows the open form of it.
class CategoryNodeDelegate : public QStyledItemDelegate {
public:
    explicit CategoryNodeDelegate(QObject *parent) : QStyledItemDelegate(parent)
    {
        m_path = themeIcon(QStringLiteral("folder"));
        m_pathSelected = themeIcon(QStringLiteral("folder-open"));
        m_usable = themeIcon(QStringLiteral("tag"));
    }

protected:
    // The base call fills the option from the model and so has to come first; font and icon are
    // then set over it. Only a path node changes its icon when selected.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->font.setBold(!index.parent().isValid());
        const bool usable = index.data(TreeModel::ImageIndexRole).toInt() == UsableCategoryImage;
        const bool selected = option->state & QStyle::State_Selected;
        option->icon = usable ? m_usable : (selected ? m_pathSelected : m_path);
        // Without this flag the style leaves the icon out when the model supplies no decoration of
        // its own.
        option->features |= QStyleOptionViewItem::HasDecoration;
    }

private:
    QIcon m_path;
    QIcon m_pathSelected;
    QIcon m_usable;
};

// Tells whether the node or anything below it is usable, stopping at the first hit. Nodes are
// addressed by their position in the rows, not by id.
bool anyUsable(const TreeNesting &nesting, const QVector<bool> &usable, int position)
{
    if (usable[position])
        return true;
    for (int child : nesting.children(position))
        if (anyUsable(nesting, usable, child))
            return true;
    return false;
}

} // namespace

// Keeps usable nodes and the path down to them, in the order of the input. Take A with child B, B
// with child C, and D beside A, with only B granted: B is usable, C inherits from it, A stays as a
// path node and D is dropped.
QVector<TreeRow> usableCategoryRows(const QVector<TreeRow> &rows, const QSet<int> &granted, bool allGranted)
{
    const TreeNesting nesting(rows);
    // Parents before children: a node is usable when granted or below a usable one.
    QVector<bool> usable(rows.size(), false);
    QVector<int> pending = nesting.topLevel();
    // The list grows while it is walked, hence the index and the size read afresh each round;
    // iterators would not survive the append. A parent is settled before its children are added,
    // so usable[parent] is final when read.
    for (qsizetype i = 0; i < pending.size(); ++i) {
        const int p = pending[i];
        const int parent = nesting.parent(p);
        usable[p] = allGranted || granted.contains(rows[p].id) || (parent >= 0 && usable[parent]);
        pending += nesting.children(p);
    }
    QVector<TreeRow> shown;
    for (int p = 0; p < rows.size(); ++p) {
        if (!anyUsable(nesting, usable, p))
            continue;
        TreeRow row = rows[p];
        row.imageIndex = usable[p] ? UsableCategoryImage : PathCategoryImage;
        shown << row;
    }
    return shown;
}

TKategorieDokumentowFilteredForm::TKategorieDokumentowFilteredForm(FrameworkContext &ctx, QWidget *owner)
    : TTreeFormListingForm(ctx, owner)
{
    setObjectName(QStringLiteral("KategorieDokumentowFilteredForm"));
    // The view does not take ownership of a delegate; the tree is given as its parent so that it
    // is freed along with it.
    DBTree->setItemDelegate(new CategoryNodeDelegate(DBTree));
    // The base confirms on any node; only a usable one may be taken here.
    disconnect(OkButton, &QPushButton::clicked, nullptr, nullptr);
    connect(OkButton, &QPushButton::clicked, this, &TKategorieDokumentowFilteredForm::OkButtonClick);
}

void TKategorieDokumentowFilteredForm::showEvent(QShowEvent *event)
{
    // Set ahead of the base handler, so whatever that reads goes by the signed-in user's grants.
    m_userId = context().session.userID();
    TTreeFormListingForm::showEvent(event);
    // Callers open it without a caption of their own.
    setWindowTitle(TranslateText(QStringLiteral("Kategorie dokumentów")));
    CaptionLabel->setText(windowTitle());
    OkButton->setText(TranslateText(QStringLiteral("Wybierz")));
    // A picker: no moving, no dragging; the tree takes the panel's room.
    MovePanel->hide();
    DBTree->setDragEnabled(false);
    DBTreeModel->setDragEnabled(false);
    DBTree->setFocus();
    // Sets the OK button by the node that is current at opening, before the user has moved in the
    // tree.
    DBTreeChange();
}

// Reads the categories granted to the user, leaving out rows marked as deleted. With no grants the
// set is empty and, unless all are granted, so is the tree.
QSet<int> TKategorieDokumentowFilteredForm::grantedCategories(int userId) const
{
    QSqlQuery q = db::execute(context().db,
                              QStringLiteral("select kategoria_id from uzytkownicy_uprawnienia_kategorie_dok "
                                             "where uzytkownik_id = ? and sys_deleted = 'no'"),
                              {userId}, db::Access::Read);
    QSet<int> granted;
    while (q.next())
        granted.insert(q.value(0).toInt());
    return granted;
}

QVector<TreeRow> TKategorieDokumentowFilteredForm::readTreeRows()
{
    // Covers a reading that comes before any user has been set.
    const int user = m_userId > 0 ? m_userId : context().session.userID();
    const bool all = user == FirstUserId;
    // For the first user the grants are not queried; the empty set does no harm there, as the last
    // argument makes every node usable.
    return usableCategoryRows(TTreeFormListingForm::readTreeRows(), all ? QSet<int>() : grantedCategories(user), all);
}

// Reads the tree again with another user's grants. Painting is off meanwhile, so the half-built
// tree does not flicker on screen.
void TKategorieDokumentowFilteredForm::ConvertTree(int _user_id)
{
    m_userId = _user_id;
    DBTree->setUpdatesEnabled(false);
    RefreshTreeView();
    DBTree->setUpdatesEnabled(true);
}

bool TKategorieDokumentowFilteredForm::isSelectedUsable() const
{
    return DBTree->currentIndex().data(TreeModel::ImageIndexRole).toInt() == UsableCategoryImage;
}

void TKategorieDokumentowFilteredForm::DBTreeChange()
{
    TTreeFormListingForm::DBTreeChange();
    OkButton->setEnabled(isSelectedUsable());
}

void TKategorieDokumentowFilteredForm::OkButtonClick()
{
    if (!isSelectedUsable())
        return;
    // PrepareIDS takes its ids from the list, not from the tree, so the list is moved to the
    // chosen node before the base handler runs.
    DBView->locate(DBTreeModel->idOf(DBTree->currentIndex()));
    TTreeFormListingForm::OkButtonClick();
}

// Tests the node that was clicked; on a path node the double click does not reach the base form
// and so picks nothing.
void TKategorieDokumentowFilteredForm::DBTreeDblClick(const QModelIndex &index)
{
    if (index.data(TreeModel::ImageIndexRole).toInt() == UsableCategoryImage)
        TTreeFormListingForm::DBTreeDblClick(index);
}

} // namespace arvena::fw
