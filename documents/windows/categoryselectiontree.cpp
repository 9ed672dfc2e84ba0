/*
 * Shows the categories as a tree with a checkbox below it, and turns the current node and the box
 * into a condition. load() reads the rows and rights, keeps them as a node tree in m_root and,
 * through rebuild() and addItem(), copies that into items which carry the node's id under
 * Qt::UserRole. condition() and selection() pass that id together with m_root, so items and m_root
 * have to come from the same load. load() reports nothing itself; its caller asks for the
 * condition afterwards.
 */
#include "documents/windows/categoryselectiontree.h"

#include "framework/core/frameworkcontext.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/translation/translation.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace arvena::documents {

namespace {
// Compares position by position, so the same rows in another order count as a change and the tree
// is built again.
bool sameRows(const QList<CategoryRow> &a, const QList<CategoryRow> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].parentId != b[i].parentId || a[i].name != b[i].name)
            return false;
    return true;
}

// The selected node shows an open folder; the selection itself is not coloured.
QIcon folderIcon(bool allowed)
{
    const QIcon closed = themeIcon(allowed ? QStringLiteral("folder") : QStringLiteral("folder-grey"));
    const QIcon open = themeIcon(QStringLiteral("folder-open"));
    QIcon icon;
    for (const int side : {16, 22, 32}) {
        icon.addPixmap(closed.pixmap(side), QIcon::Normal);
        icon.addPixmap(open.pixmap(side), QIcon::Selected);
    }
    return icon;
}

QTreeWidgetItem *findItem(QTreeWidgetItem *item, int id)
{
    if (item->data(0, Qt::UserRole).toInt() == id)
        return item;
    for (int i = 0; i < item->childCount(); ++i)
        if (QTreeWidgetItem *found = findItem(item->child(i), id))
            return found;
    return nullptr;
}
} // namespace

CategorySelectionTree::CategorySelectionTree(fw::FrameworkContext &ctx, const QString &subcategoriesCaption,
                                             QWidget *parent)
    : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("CategorySelectionTree"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    SelectionTree = new QTreeWidget(this);
    SelectionTree->setObjectName(QStringLiteral("SelectionTree"));
    SelectionTree->setHeaderHidden(true);
    QPalette plain = SelectionTree->palette();
    // Both groups are changed because the view paints with Inactive once its window loses the
    // focus; with one alone the coloured row would come back.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        plain.setColor(group, QPalette::Highlight, plain.color(group, QPalette::Base));
        plain.setColor(group, QPalette::HighlightedText, plain.color(group, QPalette::Text));
    }
    SelectionTree->setPalette(plain);
    SelectionTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *expand = new QAction(TranslateText(QStringLiteral("Rozwiń wszystko")), SelectionTree);
    expand->setObjectName(QStringLiteral("ExpandAllItem"));
    auto *collapse = new QAction(TranslateText(QStringLiteral("Zwiń wszystko")), SelectionTree);
    collapse->setObjectName(QStringLiteral("CollapseAllItem"));
    SelectionTree->addActions({expand, collapse});
    SumTreeCategories = new QCheckBox(TranslateText(subcategoriesCaption), this);
    SumTreeCategories->setObjectName(QStringLiteral("SumTreeCategories"));
    SumTreeCategories->setChecked(true);
    layout->addWidget(SelectionTree, 1);
    layout->addWidget(SumTreeCategories);
    connect(expand, &QAction::triggered, this, &CategorySelectionTree::ExpandAllItemClick);
    connect(collapse, &QAction::triggered, this, &CategorySelectionTree::CollapseAllItemClick);
    connect(SelectionTree, &QTreeWidget::currentItemChanged, this, &CategorySelectionTree::conditionChanged);
    // clicked, unlike toggled, stays quiet on setChecked(), which is what lets setSubcategories()
    // change the box without a report. The root's caption is refreshed before the signal, so a
    // listener finds tree and box in agreement.
    connect(SumTreeCategories, &QCheckBox::clicked, this, [this] {
        if (QTreeWidgetItem *root = SelectionTree->topLevelItem(0))
            root->setText(0, rootName());
        SelectionTree->setFocus();
        emit conditionChanged();
    });
}

QString CategorySelectionTree::rootName() const
{
    return TranslateText(SumTreeCategories->isChecked() ? QStringLiteral("Wszystkie kategorie")
                                                        : QStringLiteral("Nieprzypisane"));
}

bool CategorySelectionTree::subcategories() const
{
    return SumTreeCategories->isChecked();
}

void CategorySelectionTree::setSubcategories(bool on)
{
    // Without the box's click: the caller recomputes when it needs to.
    SumTreeCategories->setChecked(on);
    if (QTreeWidgetItem *root = SelectionTree->topLevelItem(0))
        root->setText(0, rootName());
}

void CategorySelectionTree::load(bool selectRoot)
{
    const QList<CategoryRow> rows = ReadCategoryRows(m_ctx.db);
    const QSet<int> rights = ReadAllowedCategories(m_ctx.userId(), m_ctx.db);
    // Must be read before rebuild(), whose clear() drops the current item.
    const int selected = selectedId();
    // m_built is false before the first load and after setAllAllowed() changed its flag. With no
    // rows the tree is rebuilt each time; otherwise equal rows and rights keep the items, and with
    // them the expanded branches.
    if (!m_built || rows.isEmpty() || !sameRows(rows, m_prevCategories) || rights != m_prevRights) {
        m_prevCategories = rows;
        m_prevRights = rights;
        m_root = BuildCategorySelectionTree(rows, rights, m_allAllowed || m_ctx.isAdmin(), rootName());
        rebuild();
    }
    // The caller reads the condition after loading: no change is reported.
    const QSignalBlocker quiet(SelectionTree);
    // selectedId() gives AllCategoriesNode - 1 when nothing was current, which falls below the
    // limit and ends at the special node. An id that has left the tree ends at the root too,
    // through selectId().
    selectId(selectRoot || selected < AllCategoriesNode ? AllCategoriesNode : selected);
}

void CategorySelectionTree::rebuild()
{
    // clear() would otherwise report the loss of the current item while m_root is already new and
    // the tree still empty.
    const QSignalBlocker quiet(SelectionTree);
    SelectionTree->clear();
    QTreeWidgetItem *root = addItem(m_root, nullptr);
    root->setText(0, rootName());
    root->setExpanded(true);
    m_built = true;
}

QTreeWidgetItem *CategorySelectionTree::addItem(const CategoryNode &node, QTreeWidgetItem *parent)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(SelectionTree);
    item->setText(0, node.name);
    item->setData(0, Qt::UserRole, node.id);
    // Usable categories show as folders; the way to them is greyed.
    item->setIcon(0, folderIcon(node.allowed));
    // Greyed by colour alone: the item's flags stay as they were, so the node can still be made
    // current.
    if (!node.allowed)
        item->setForeground(0, palette().color(QPalette::Disabled, QPalette::Text));
    for (const CategoryNode &child : node.children)
        addItem(child, item);
    return item;
}

QString CategorySelectionTree::condition() const
{
    return SelectionTree->currentItem() ? CategoryTreeCondition(m_root, selectedId(), subcategories()) : QString();
}

CategorySelection CategorySelectionTree::selection() const
{
    return SelectionTree->currentItem() ? SelectedCategories(m_root, selectedId(), subcategories())
                                        : CategorySelection();
}

int CategorySelectionTree::selectedId() const
{
    const QTreeWidgetItem *item = SelectionTree->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : AllCategoriesNode - 1;
}

void CategorySelectionTree::selectId(int id)
{
    QTreeWidgetItem *root = SelectionTree->topLevelItem(0);
    QTreeWidgetItem *item = root ? findItem(root, id) : nullptr;
    // An id that is not found falls back to the root; with an empty tree nothing happens.
    if (!item)
        item = root;
    if (item) {
        SelectionTree->setCurrentItem(item);
        SelectionTree->scrollToItem(item);
    }
}

void CategorySelectionTree::ExpandAllItemClick()
{
    SelectionTree->expandAll();
}

void CategorySelectionTree::CollapseAllItemClick()
{
    SelectionTree->collapseAll();
    // collapseAll() closes the root as well, which would leave one line; opening it again shows
    // the first level. scrollToItem() then opens the parents of the current item, so a deep
    // selection stays in sight.
    if (QTreeWidgetItem *root = SelectionTree->topLevelItem(0))
        root->setExpanded(true);
    if (QTreeWidgetItem *current = SelectionTree->currentItem())
        SelectionTree->scrollToItem(current);
    emit conditionChanged();
}

} // namespace arvena::documents
