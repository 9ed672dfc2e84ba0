/*
 * Shows the register's rows as a tree while the hidden grid stays the holder of the current row.
 * Each model reset queues RefreshTreeView, which reads the rows, expands the tree and focuses the
 * former node by id. Focusing a node runs DBTreeChange, which moves the grid to the same row, so
 * the inherited add, edit, delete and move code acts on that node. The buttons follow later
 * through RefreshTimer. Drops in the tree reach moveNodes through the model's move handler.
 */
#include "framework/windows/treeformlistingform.h"

#include "framework/core/tableref.h"
#include "framework/tree/treemodel.h"
#include "framework/tree/treestore.h"
#include "platform/db/connection.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/translation/translation.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace arvena::fw {

namespace {

const QColor kSelection(0xdd, 0xe8, 0xf5); // a quiet selection, black text on it

// Top-level nodes in bold.
class TreeNodeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->font.setBold(!index.parent().isValid());
    }
};

} // namespace

TTreeFormListingForm::TTreeFormListingForm(FrameworkContext &ctx, QWidget *owner) : TKonfiguracjaPozycjeForm(ctx, owner)
{
    setObjectName(QStringLiteral("TreeFormListingForm"));
    LocalQuery.setLine(0, QStringLiteral("select K.id, K.parent_id, K.ordering, dbo.UnQuotText(K.nazwa) as nazwa"));
    // The select list takes its columns from K alone, so no join is needed.
    LocalQuery.setLine(QueryTemplate::JoinLine, QString());
    declareFields({{"id", "Numer ID", FieldTag::Identifier, FieldKind::Integer},
                   {"nazwa", "Nazwa", FieldTag::Searched, FieldKind::Text, 100, {}, true},
                   {"parent_id", "Gałąź nadrzędna", FieldTag::Internal, FieldKind::Integer},
                   {"ordering", "Kolejność", FieldTag::Internal, FieldKind::Integer}});
    declareColumns({{"DBViewnazwa", "nazwa", "Nazwa pozycji", 0, true, 360}});
    PermanentDelete = true;
    TC->hide();

    DBTree = new QTreeView(DBView->parentWidget());
    DBTree->setObjectName(QStringLiteral("DBTree"));
    DBTreeModel = new TreeModel({TranslateText(QStringLiteral("Nazwa"))}, this);
    DBTree->setModel(DBTreeModel);
    DBTree->setItemDelegate(new TreeNodeDelegate(DBTree));
    DBTree->setHeaderHidden(true);
    DBTree->setRootIsDecorated(true);
    DBTree->setUniformRowHeights(true);
    DBTree->setStyleSheet(QStringLiteral("QTreeView::item { height: 24px; }"));
    QPalette palette = DBTree->palette();
    palette.setColor(QPalette::Highlight, kSelection);
    palette.setColor(QPalette::HighlightedText, Qt::black);
    DBTree->setPalette(palette);
    DBTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBTree->setDragDropMode(QAbstractItemView::InternalMove);
    DBTree->setDefaultDropAction(Qt::MoveAction);
    DBTree->setMouseTracking(true);
    auto *row = qobject_cast<QBoxLayout *>(DBView->parentWidget()->layout());
    row->insertWidget(row->indexOf(DBView), DBTree, 1);
    // Hidden, not removed: GetSelectedID and locate still work on the register's current row.
    DBView->hide();

    ExpandBtn =
        addPanelButton(QStringLiteral("ExpandBtn"), QStringLiteral("zoom-in"), QStringLiteral("Rozwiń wszystko"));
    CollapseBtn =
        addPanelButton(QStringLiteral("CollapseBtn"), QStringLiteral("zoom-out"), QStringLiteral("Zwiń wszystko"));

    RefreshTimer = new QTimer(this);
    RefreshTimer->setObjectName(QStringLiteral("RefreshTimer"));
    // Each start() restarts the wait, so walking quickly through nodes ends in one child count
    // query, 100 ms after the last change.
    RefreshTimer->setSingleShot(true);
    RefreshTimer->setInterval(100);

    DBTreeModel->setMoveHandler(
        [this](const QVector<int> &ids, int newParentId) { return moveNodes(ids, newParentId); });
    connect(ExpandBtn, &QToolButton::clicked, this, &TTreeFormListingForm::ExpandBtnClick);
    connect(CollapseBtn, &QToolButton::clicked, this, &TTreeFormListingForm::CollapseBtnClick);
    connect(RefreshTimer, &QTimer::timeout, this, &TTreeFormListingForm::RefreshTimerTimer);
    connect(DBTree->selectionModel(), &QItemSelectionModel::currentChanged, this, &TTreeFormListingForm::DBTreeChange);
    connect(DBTree, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) { DBTreeDblClick(index); });
    // The tree follows the query: rebuilt after every refresh of its rows,
    // once the register has put its current row back.
    connect(LocalDS, &QAbstractItemModel::modelReset, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { RefreshTreeView(); }, Qt::QueuedConnection);
    });

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize s = screen->availableSize();
        setMinimumSize(0, 0); // the base's minimum is that of a wide register
        // An available area of 1920 x 1040 gives 672 x 655; on a 1366 px wide screen 35% would be
        // 478, so the width is 630.
        resize(std::max(630, qRound(s.width() * 0.35)), qRound(s.height() * 0.63));
        setMinimumSize(width() - 30, height() - 30);
    }
    translateForm(QStringLiteral("TreeFormListing"));
}

// The group of the focused node's children, where a new node will be counted. With `_sub_id` 2 and
// node 15 focused it is "sub_id = 2 and parent_id = 15 and ".
QString TTreeFormListingForm::GetGroupCode()
{
    return QStringLiteral("sub_id = %1 and parent_id = %2 and ").arg(_sub_id).arg(GetSelectedID());
}

// The group of the focused node's siblings, taken from its own parent: for node 15 under 4 it
// holds parent_id = 4. GetGroupCode would order the node among its own children.
QString TTreeFormListingForm::moveGroupCode()
{
    return QStringLiteral("sub_id = %1 and parent_id = %2 and ")
        .arg(_sub_id)
        .arg(ViewGetField(QStringLiteral("parent_id")).toInt());
}

void TTreeFormListingForm::showEvent(QShowEvent *event)
{
    TKonfiguracjaPozycjeForm::showEvent(event);
    // No search bar and no list printing in a tree.
    SearchPanel->hide();
    PrintButton->hide();
    ExpandPrintButton->hide();
    // Follows the base's showEvent, which sets the panel's visibility. isVisibleTo ignores whether
    // the window itself is on screen yet.
    const bool movable = MovePanel->isVisibleTo(this);
    DBTree->setDragEnabled(movable);
    DBTreeModel->setDragEnabled(movable);
    RefreshTreeView();
}

QModelIndex TTreeFormListingForm::GetNode(int RecID) const
{
    return DBTreeModel->indexOfId(RecID);
}

void TTreeFormListingForm::DBTreeDblClick(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    if (_select_mode)
        OkButtonClick();
    else if (EditButton->isEnabled())
        EditButtonClick();
}

QVector<TreeRow> TTreeFormListingForm::readTreeRows()
{
    return loadTreeRows(context().db, LocalQuery.text());
}

void TTreeFormListingForm::RefreshTreeView()
{
    // Read before the rows are replaced, so that the focus can be found again by id and not by an
    // index into the old rows.
    const int keep = GetSelectedID();
    try {
        DBTreeModel->setRows(readTreeRows());
    } catch (const std::exception &e) {
        // After a failed read the tree is emptied, so it does not go on showing old rows.
        DBTreeModel->setRows({});
        context().showError(e);
    }
    DBTree->expandAll();
    selectNode(keep);
}

void TTreeFormListingForm::selectNode(int id)
{
    QModelIndex node = GetNode(id);
    if (!node.isValid())
        node = DBTreeModel->index(0, 0);
    DBTree->setCurrentIndex(node);
    if (node.isValid())
        DBTree->scrollTo(node);
    // Called directly because currentChanged is not emitted when the current index stays the same,
    // for example invalid before and after. A second run only restarts the timer.
    DBTreeChange();
}

void TTreeFormListingForm::DBTreeChange()
{
    _sel_id = DBTreeModel->idOf(DBTree->currentIndex());
    // Brings the hidden grid to the focused node; skipped when it is already there or no node is
    // focused.
    if (_sel_id > 0 && GetSelectedID() != _sel_id)
        DBView->locate(_sel_id);
    RefreshTimer->start();
}

bool TTreeFormListingForm::hasChildren(int id) const
{
    // Children of any state: a deleted child still names its parent.
    QSqlQuery q =
        db::execute(context().db, QStringLiteral("select count(*) from %1 where parent_id = ?").arg(tableRef(_table)),
                    {id}, db::Access::Read);
    return q.next() && q.value(0).toInt() > 0;
}

void TTreeFormListingForm::RefreshTimerTimer()
{
    // The buttons act on the grid's row, so they are enabled only when the tree and the grid agree
    // on it.
    const bool current = _sel_id > 0 && GetSelectedID() == _sel_id;
    EditButton->setEnabled(current);
    bool deletable = FormEditable() && _delete && current;
    try {
        // The cheap conditions come first: the database is asked only if the node could otherwise
        // be deleted.
        deletable = deletable && !hasChildren(_sel_id);
    } catch (const std::exception &) {
        deletable = false; // the click checks again and reports
    }
    DeleteButton->setEnabled(deletable);
    // Stricter than updateMoveButtons, as it also asks for `_add` or `_edit` and a focused node.
    const bool movable = FormEditable() && (_add || _edit) && current;
    UpBtn->setEnabled(movable);
    DownBtn->setEnabled(movable);
}

void TTreeFormListingForm::AddButtonClick()
{
    TKonfiguracjaPozycjeForm::AddButtonClick();
    DBTree->setFocus();
}

void TTreeFormListingForm::EditButtonClick()
{
    TKonfiguracjaPozycjeForm::EditButtonClick();
    DBTree->setFocus();
}

void TTreeFormListingForm::DeleteButtonClick()
{
    const int id = GetSelectedID();
    // Checked here as well as in the timer, because the button's state may be out of date: a child
    // may have been added since.
    if (!_delete || id <= 0)
        return;
    try {
        if (hasChildren(id))
            return;
    } catch (const std::exception &e) {
        context().showError(e);
        return;
    }
    // Read while the row still exists; after the deletion its parent could not be looked up.
    const int parentId = ViewGetField(QStringLiteral("parent_id")).toInt();
    TKonfiguracjaPozycjeForm::DeleteButtonClick();
    // If node 15 under 4 is still there, it stays current; if it is gone, focus goes to 4, and
    // failing that to the first row. RefreshTreeView then takes over the row located here.
    if (!DBView->locate(id) && !DBView->locate(parentId))
        GridGoFirst();
    RefreshTreeView();
    DBTree->setFocus();
}

void TTreeFormListingForm::ExpandBtnClick()
{
    DBTree->expandAll();
}

void TTreeFormListingForm::CollapseBtnClick()
{
    DBTree->collapseAll();
}

bool TTreeFormListingForm::moveNodes(const QVector<int> &ids, int newParentId)
{
    // The flags are checked here too, since this method is public and can be called without a
    // drag.
    if (!FormEditable() || !(_add || _edit) || ids.isEmpty())
        return false;
    bool moved = false;
    try {
        moved = moveTreeNodes(context().db, _table, _sub_id, ids, newParentId);
        if (moved)
            notifyChanged(0, RecordChange::Changed);
    } catch (const std::exception &e) {
        context().showError(e);
    }
    // Not while the view is still inside its drop: the rows change under it.
    QMetaObject::invokeMethod(
        this,
        [this, id = ids.first()] {
            // `id` is captured by value because the `ids` reference may be gone when the queued
            // call runs. Locating comes before the refresh so that the first moved node stays
            // current. This also runs after a refused or failed move, which brings the tree back
            // to the stored state.
            DBView->locate(id);
            LocalQueryRefresh();
        },
        Qt::QueuedConnection);
    return moved;
}

} // namespace arvena::fw
