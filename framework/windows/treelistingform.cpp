/*
 * Shows a register's rows as a tree in DBTree, with its own columns, node pictures, menu entries
 * and stored header layout. The column list given to setTreeColumns drives both ends: it supplies
 * the header captions and, in readTreeRows, the select list, so values and captions line up by
 * position. Many overrides call the base first and then correct what it left on the widgets.
 * Deleting goes through hasChildren before the base gets to act, and the header layout is written
 * in the destructor, while the tree still exists.
 */
#include "framework/windows/treelistingform.h"

#include "framework/core/tableref.h"
#include "framework/tree/treemodel.h"
#include "framework/tree/treestore.h"
#include "platform/db/connection.h"
#include "shell/core/translation/translation.h"

#include <QAction>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

namespace arvena::fw {

namespace {

// The node's picture in the first column, chosen by its image index.
class NodePictureDelegate : public QStyledItemDelegate {
public:
    // Keeps the pointer rather than a copy, so pictures that setTreeColumns assigns later reach
    // the same delegate. The hash has to live as long as anything is painted through it.
    NodePictureDelegate(const QHash<int, QIcon> *images, QObject *parent)
        : QStyledItemDelegate(parent), m_images(images)
    {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // An empty hash means a tree without pictures, and the cell keeps what the base prepared.
        // Otherwise each cell of column 0 is marked as decorated, even when its index is not in
        // the hash and value() returns an empty icon.
        if (index.column() != 0 || m_images->isEmpty())
            return;
        option->icon = m_images->value(index.data(TreeModel::ImageIndexRole).toInt());
        option->features |= QStyleOptionViewItem::HasDecoration;
    }

private:
    const QHash<int, QIcon> *m_images;
};

} // namespace

TTreeListingForm::TTreeListingForm(FrameworkContext &ctx, QWidget *owner) : TTreeFormListingForm(ctx, owner)
{
    setObjectName(QStringLiteral("TreeListingForm"));
    LocalQuery.setLine(0, QStringLiteral("select K.id, K.parent_id, K.ordering, K.name"));
    declareFields({{"id", "Numer ID", FieldTag::Identifier, FieldKind::Integer},
                   {"name", "Nazwa", FieldTag::Internal, FieldKind::Text, 203, {}, true},
                   {"parent_id", "Gałąź nadrzędna", FieldTag::Internal, FieldKind::Integer},
                   {"ordering", "Kolejność", FieldTag::Internal, FieldKind::Integer}});
    declareColumns({{"name", 0, true, 360}});
    PermanentDelete = false;
    ExpandBtn->hide(); // the tree's menu expands and collapses here
    CollapseBtn->hide();
    // A view does not take ownership of its delegate, so DBTree is also passed as the parent that
    // deletes it.
    DBTree->setItemDelegate(new NodePictureDelegate(&m_images, DBTree));
    DBTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBTree->header()->setStretchLastSection(true);
    DBTree->header()->setSectionsMovable(false);
    // With sorting off, a click on the header cannot rearrange the nodes, and they stay in the
    // model's order.
    DBTree->setSortingEnabled(false);
    setTreeColumns({{QStringLiteral("name"), QStringLiteral("Nazwa")}});
    buildTreePopup();
    translateForm(QStringLiteral("TreeListing"));
}

TTreeListingForm::~TTreeListingForm()
{
    // Inside a destructor the call reaches this class's SaveViewLayout, not an override in a
    // derived form. It has to precede the clearing of the name, since an empty name makes saving
    // return at once.
    SaveViewLayout();
    // The base would store its hidden grid under the same name.
    _grid_view_name.clear();
}

// Reverses SaveViewLayout: text to Latin-1 bytes, then Base64 to the header's binary state.
// Without a user, a layout name or a stored layout the header stays as it is.
void TTreeListingForm::LoadViewLayout()
{
    const int user = context().userId();
    if (user == 0 || _grid_view_name.isEmpty())
        return;
    try {
        if (const auto layout = context().userValues().loadLayout(user, _grid_view_name))
            DBTree->header()->restoreState(QByteArray::fromBase64(layout->toLatin1()));
    } catch (const std::exception &e) {
        context().showError(e);
    }
}

// The header's state is binary, so it is turned into Base64 text to survive being kept as a
// string.
void TTreeListingForm::SaveViewLayout()
{
    const int user = context().userId();
    if (user == 0 || _grid_view_name.isEmpty())
        return;
    try {
        context().userValues().saveLayout(user, _grid_view_name,
                                          QString::fromLatin1(DBTree->header()->saveState().toBase64()));
    } catch (...) {
        // A layout that cannot be stored is not worth an error at closing.
    }
}

void TTreeListingForm::buildTreePopup()
{
    GridPopup->addSeparator();
    ExpandAllItem = GridPopup->addAction(QStringLiteral("Rozwiń wszystko"));
    ExpandAllItem->setObjectName(QStringLiteral("ExpandAllItem"));
    CollapseAllItem = GridPopup->addAction(QStringLiteral("Zwiń wszystko"));
    CollapseAllItem->setObjectName(QStringLiteral("CollapseAllItem"));
    TreePopupSeparatorItem = GridPopup->addSeparator();
    TreePopupSeparatorItem->setObjectName(QStringLiteral("TreePopupSeparatorItem"));
    TreePopupSeparatorItem->setVisible(context().isAdmin());
    // These entries of the shared menu are not offered for the tree.
    for (QAction *item : {ColumnsFixedItem, ColumnsAutoSizeItem, MultiselectItem, SelectAllItem, AnonymizeItem})
        item->setVisible(false);
    connect(ExpandAllItem, &QAction::triggered, this, &TTreeListingForm::ExpandAllItemClick);
    connect(CollapseAllItem, &QAction::triggered, this, &TTreeListingForm::CollapseAllItemClick);
    // The custom policy makes the tree emit a signal instead of handling the menu itself. The
    // position arrives in viewport coordinates, hence the mapping through viewport(), and the
    // entries are adjusted before the menu opens.
    DBTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        treePopupPopup();
        GridPopup->popup(DBTree->viewport()->mapToGlobal(pos));
    });
}

void TTreeListingForm::treePopupPopup()
{
    // The base runs first, so whatever it decides about AnonymizeItem is overruled by the next
    // line.
    GridPopupPopup();
    AnonymizeItem->setVisible(false);
}

// Replaces columns, image field and pictures together; the rows follow at the next readTreeRows.
// Leaving out the last two arguments also drops an earlier image field and its pictures.
void TTreeListingForm::setTreeColumns(const QList<TreeColumn> &columns, const QString &imageField,
                                      const QHash<int, QIcon> &images)
{
    m_columns = columns;
    m_imageField = imageField;
    m_images = images;
    QStringList captions;
    for (const TreeColumn &c : columns)
        captions << c.caption;
    DBTreeModel->setHeaders(captions);
    // A single column needs no caption, so the header appears from two columns on. The
    // constructor's one column therefore leaves it hidden.
    DBTree->setHeaderHidden(columns.size() < 2);
}

void TTreeListingForm::SetFormElements()
{
    TTreeFormListingForm::SetFormElements();
    showRefreshOnly();
    // Outside picking several nodes can be chosen, to drag them at once.
    DBTree->setSelectionMode(_multi_select || !_select_mode ? QAbstractItemView::ExtendedSelection
                                                            : QAbstractItemView::SingleSelection);
}

void TTreeListingForm::showRefreshOnly()
{
    // Only direct children are switched, so widgets nested inside the ones that stay keep their
    // own visibility.
    for (QWidget *w : SearchPanel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        w->setVisible(w == RefreshButton || w == HeaderImage);
    SearchPanel->show();
}

void TTreeListingForm::showEvent(QShowEvent *event)
{
    TTreeFormListingForm::showEvent(event);
    // Repeated after the base's handler, so that the reduced search bar is what remains on screen.
    showRefreshOnly();
    RefreshView();
}

void TTreeListingForm::SetMultiSelect()
{
    TTreeFormListingForm::SetMultiSelect();
    DBTree->setSelectionMode(_multi_select ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

// The base refreshes first, then dragging is switched for view and model together.
// isVisibleTo(this) tells whether MovePanel would show along with the form, so the answer is right
// even while the form itself is still hidden.
void TTreeListingForm::RefreshView()
{
    TTreeFormListingForm::RefreshView();
    // Dragging writes parents: only in an editable register, with the edit right.
    const bool draggable = FormEditable() && _edit && MovePanel->isVisibleTo(this);
    DBTree->setDragEnabled(draggable);
    DBTreeModel->setDragEnabled(draggable);
}

QVector<TreeRow> TTreeListingForm::readTreeRows()
{
    // The register's query under the tree's own select list: the derived
    // layouts choose their select list freely.
    QStringList select{QStringLiteral("q.id"), QStringLiteral("q.parent_id"), QStringLiteral("q.ordering")};
    for (const TreeColumn &c : m_columns)
        select << QStringLiteral("q.") + c.field;
    if (!m_imageField.isEmpty())
        select << QStringLiteral("q.") + m_imageField;
    // With the constructor's single column this gives "select q.id, q.parent_id, q.ordering,
    // q.name from (...) q". Both texts go in through one arg() call, so a %1 inside the query is
    // not replaced again, and the line breaks keep a trailing line comment from swallowing the
    // parenthesis.
    const QString sql =
        QStringLiteral("select %1 from (\n%2\n) q").arg(select.join(QStringLiteral(", ")), LocalQuery.text());
    QVector<TreeRow> rows = loadTreeRows(context().db, sql);
    // The image field was selected last, so taking off the last value leaves only the shown
    // columns. A value that is no number becomes index 0.
    if (!m_imageField.isEmpty())
        for (TreeRow &row : rows)
            row.imageIndex = row.values.takeLast().toInt();
    return rows;
}

bool TTreeListingForm::hasChildren(int id) const
{
    // Live children only: a node whose children were all deleted can go.
    QSqlQuery q = db::execute(
        context().db,
        QStringLiteral("select count(*) from %1 where parent_id = ? and sys_deleted = 'no'").arg(tableRef(_table)),
        {id}, db::Access::Read);
    // The count yields 0 for a leaf; a result without a row also counts as childless.
    return q.next() && q.value(0).toInt() > 0;
}

void TTreeListingForm::RefreshTimerTimer()
{
    // Must come first: the next statement reads EditButton's state and overwrites that of
    // DeleteButton.
    TTreeFormListingForm::RefreshTimerTimer();
    // Deleting stays offered: a node with children is refused with a word why.
    DeleteButton->setEnabled(FormEditable() && _delete && EditButton->isEnabled());
}

void TTreeListingForm::DeleteButtonClick()
{
    const int id = GetSelectedID();
    if (!_delete || id <= 0)
        return;
    try {
        if (hasChildren(id)) {
            warning(TranslatePChar(QStringLiteral("Nie możesz usunąć danego elementu, ponieważ zawiera podpozycje.")));
            return;
        }
    } catch (const std::exception &e) {
        // When the check itself fails, it is unknown whether the node has children, so nothing is
        // deleted.
        context().showError(e);
        return;
    }
    TTreeFormListingForm::DeleteButtonClick();
}

void TTreeListingForm::ExpandAllItemClick()
{
    DBTree->expandAll();
    // Records the last menu command only; nodes opened or closed by hand do not change it.
    TreeExpanded = true;
}

void TTreeListingForm::CollapseAllItemClick()
{
    DBTree->collapseAll();
    TreeExpanded = false;
}

int TTreeListingForm::GetSelectedCount() const
{
    // selectedRows() gives one index per node, so a node shown in three columns still counts once.
    return int(DBTree->selectionModel()->selectedRows().size());
}

bool TTreeListingForm::IsRecordView(bool MutliSelect) const
{
    return MutliSelect ? DBTree->selectionModel()->hasSelection() : DBTreeModel->rowCount() > 0;
}

} // namespace arvena::fw
