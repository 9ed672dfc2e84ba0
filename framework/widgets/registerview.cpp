/*
 * Shows a RegisterModel as a grid with optional group rows and a footer of texts under the
 * columns. The row delegate prepares each cell and hands data cells to the register's own drawer.
 * Column settings and the model may arrive in either order, as applyColumns runs after both. A
 * model reset wipes the header, spans and expansion, so the view saves the header state before it
 * and restores everything afterwards, using group keys rather than indexes. Focus that lands on a
 * group row is normally passed on to a record.
 */
#include "framework/widgets/registerview.h"

#include "platform/system/controlstrings.h"

#include "framework/core/registermodel.h"

#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace arvena::fw {

namespace {

// Rows at least 24 pixels high with a horizontal grid line under each.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int MinRowHeight = 24;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(std::max(s.height(), MinRowHeight));
        return s;
    }
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The delegate's parent is the view that created it, which is how it reaches the drawer
        // and the model.
        const auto *view = qobject_cast<const RegisterView *>(parent());
        // The drawer runs after the base class has filled the option, so its changes win. Group
        // rows never reach it.
        if (view && view->customDrawCell() && view->registerModel() && !view->registerModel()->isGroupRow(index))
            view->customDrawCell()(*option, index);
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The cell goes first, or its background would cover the grid line.
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

} // namespace

// The footer keeps no geometry of its own. It repaints whenever a column is resized or moved or
// the view scrolls sideways, and reads the header anew each time.
RegisterFooter::RegisterFooter(QTreeView *view, QWidget *parent) : QWidget(parent), m_view(view)
{
    QHeaderView *header = view->header();
    const auto repaint = [this] { update(); };
    connect(header, &QHeaderView::sectionResized, this, repaint);
    connect(header, &QHeaderView::sectionMoved, this, repaint);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void RegisterFooter::setTexts(const QHash<int, QString> &texts)
{
    m_texts = texts;
    update();
}

QSize RegisterFooter::sizeHint() const
{
    return {100, fontMetrics().height() + 8};
}

void RegisterFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(rect().topLeft(), rect().topRight());
    p.setPen(palette().color(QPalette::WindowText));
    const QHeaderView *header = m_view->header();
    // The footer is the view's sibling, not its ancestor: compare both on the screen.
    const int offset = m_view->viewport()->mapToGlobal(QPoint(0, 0)).x() - mapToGlobal(QPoint(0, 0)).x();
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it) {
        if (header->isSectionHidden(it.key()))
            continue;
        // With the viewport at screen x 110 and the footer at 100, the offset is 10, and a section
        // at viewport position 50 is drawn from 60.
        const QRect cell(offset + header->sectionViewportPosition(it.key()), 0, header->sectionSize(it.key()),
                         height());
        p.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, it.value());
    }
}

void BlackTextDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // The base class may put the model's foreground colour into the palette, so black has to be
    // set after it. Only the Text role changes; HighlightedText is left alone.
    QStyledItemDelegate::initStyleOption(option, index);
    option->palette.setColor(QPalette::Text, Qt::black);
}

RegisterView::RegisterView(QWidget *parent) : QTreeView(parent), m_chooser(new QMenu(this))
{
    // The view takes one row's height for all, which spares it measuring each row.
    setUniformRowHeights(true);
    setItemDelegate(new RowDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setRootIsDecorated(false);
    setAllColumnsShowFocus(true);
    // The tree must not sort by itself; the sectionClicked handler below decides the order.
    setSortingEnabled(false);
    header()->setSectionsMovable(true);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header(), &QHeaderView::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The menu is refilled at each opening, so its ticks match the columns shown now. Clearing
        // it also deletes the filter entry of the previous opening.
        fillChooser();
        const int section = header()->logicalIndexAt(pos);
        // A click beyond the last column gives -1, and the menu then offers no filter.
        if (section >= 0) {
            m_chooser->addSeparator();
            QAction *filter = m_chooser->addAction(ControlText(ControlFamily::Filter, u"Custom Filter"));
            filter->setObjectName(QStringLiteral("ColumnFilterItem"));
            connect(filter, &QAction::triggered, this, [this, section] { emit filterRequested(section); });
        }
        m_chooser->popup(header()->mapToGlobal(pos));
    });
    connect(header(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (!m_model)
            return;
        if (section < 0 || section >= m_model->fields().size())
            return;
        // Only an order by exactly this one field counts as the same. Repeated clicks thus give
        // ascending, descending, ascending, while a click after a sort on several fields starts at
        // ascending.
        const bool same = m_model->orderColumns() == QStringList{m_model->fields().at(section).name};
        const Qt::SortOrder order =
            same && m_model->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        // Read before the sort, which may move the record to another row or drop the current
        // index.
        const int id = currentId();
        m_model->sort(section, order);
        header()->setSortIndicator(section, order);
        if (!locate(id))
            GridGoFirst();
    });
    // Groups are remembered by key, since their indexes do not survive a reset.
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex &i) { m_collapsed.insert(i.data(RegisterModel::GroupKeyRole).toString()); });
    connect(this, &QTreeView::expanded, this,
            [this](const QModelIndex &i) { m_collapsed.remove(i.data(RegisterModel::GroupKeyRole).toString()); });
}

void RegisterView::setRegisterModel(RegisterModel *model)
{
    m_model = model;
    setModel(model);
    // A reset of the model resets the header too: widths, order and the
    // columns the user hid come back from before it.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_headerState = header()->saveState(); });
    // Connected after setModel, so the view and header handle the reset first and the restored
    // state is not wiped again.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        setRootIsDecorated(m_model->grouped());
        if (!m_headerState.isEmpty())
            header()->restoreState(m_headerState);
        restoreGroups();
    });
    applyColumns();
}

void RegisterView::restoreGroups()
{
    if (!m_model->grouped())
        return;
    for (int g = 0; g < m_model->rowCount(); ++g) {
        const QModelIndex group = m_model->index(g, 0);
        // The group's caption runs across the row, whatever the first column's width.
        setFirstColumnSpanned(g, QModelIndex(), true);
        // Collapsing emits nothing for a group that was never expanded.
        const QSignalBlocker quiet(this);
        // A group whose key was never collapsed, a new one included, opens expanded.
        setExpanded(group, !m_collapsed.contains(group.data(RegisterModel::GroupKeyRole).toString()));
    }
}

void RegisterView::setColumns(const QList<ColumnDesc> &columns)
{
    m_columns = columns;
    applyColumns();
}

int RegisterView::columnOf(const QString &name) const
{
    for (const ColumnDesc &c : m_columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return m_model ? m_model->fieldColumn(c.field) : -1;
    return -1;
}

// Does nothing without a model; setRegisterModel calls it again once there is one. It also sets
// the captions in the model and puts visibility back to the declared state, undoing what the user
// chose in the column chooser.
void RegisterView::applyColumns()
{
    if (!m_model)
        return;
    QSet<int> declared;
    for (const ColumnDesc &c : m_columns) {
        const int section = m_model->fieldColumn(c.field);
        // When two declared columns show the same field, the first one decides its caption,
        // visibility and width.
        if (section < 0 || declared.contains(section))
            continue;
        declared.insert(section);
        m_model->setCaption(section, c.caption);
        setColumnHidden(section, !c.visible);
        // A width of 0 leaves the section as wide as it is.
        if (c.width > 0)
            setColumnWidth(section, c.width);
    }
    for (int section = 0; section < m_model->columnCount(); ++section)
        if (!declared.contains(section))
            setColumnHidden(section, true);
}

void RegisterView::fillChooser()
{
    m_chooser->clear();
    int entries = 0;
    for (const ColumnDesc &c : m_columns) {
        const int section = m_model ? m_model->fieldColumn(c.field) : -1;
        // The counter stands last so that columns skipped for another reason do not use up the
        // limit: the 25th eligible column sees 24 and is added, the 26th sees 25 and is left out.
        if (section < 0 || c.caption.isEmpty() || m_withheld.contains(c.name) || entries++ >= MaxChooserEntries)
            continue;
        QAction *a = m_chooser->addAction(c.caption);
        a->setObjectName(c.name);
        a->setCheckable(true);
        a->setChecked(!isColumnHidden(section));
        // Connected only after the tick is set, so filling the menu does not itself show or hide
        // columns.
        connect(a, &QAction::toggled, this, [this, section](bool on) { setColumnHidden(section, !on); });
    }
}

void RegisterView::GridGoFirst()
{
    if (!m_model || m_model->recordCount() == 0)
        return;
    setCurrentIndex(m_model->indexOfOrdinal(0));
}

bool RegisterView::locate(int id)
{
    if (!m_model || id <= 0)
        return false;
    const QModelIndex index = m_model->indexOfId(id);
    if (!index.isValid())
        return false;
    // A record inside a collapsed group has no visible row. Expanding also takes the group out of
    // the remembered collapsed ones, through the expanded signal.
    if (index.parent().isValid())
        expand(index.parent());
    setCurrentIndex(index);
    scrollTo(index);
    return true;
}

int RegisterView::currentId() const
{
    return m_model ? m_model->idOf(currentIndex()) : 0;
}

QList<int> RegisterView::selectedIds() const
{
    QList<int> ids;
    if (!m_model)
        return ids;
    // Rows whose id is 0 are left out.
    for (const QModelIndex &i : selectionModel()->selectedRows())
        if (const int id = m_model->idOf(i))
            ids << id;
    return ids;
}

// Redirects the focus from group rows. Each setCurrentIndex here enters this method again with the
// new index, and that inner call reaches the base class if it lands on a record. Group tests use
// column 0, because a parent index is in that column while the current cell may be in another. An
// empty group has no record to pass the focus to and keeps it.
void RegisterView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (!m_model || !m_model->isGroupRow(current) || m_model->rowCount(current) == 0) {
        QTreeView::currentChanged(current, previous);
        return;
    }
    // Moving up from a group's first record: the record above the group, else
    // the focus would be caught between the group row and its first record.
    if (previous.isValid() && previous.parent() == current.siblingAtColumn(0)) {
        QModelIndex above = indexAbove(current);
        if (above.isValid() && m_model->isGroupRow(above)) {
            // Going up from the first record of group B when group A above it is collapsed: A is
            // opened, and with three records its row 2 becomes current. Were A open, indexAbove
            // would already give that record.
            expand(above);
            above = m_model->index(m_model->rowCount(above) - 1, current.column(), above);
        }
        // Above the very first group there is nothing, so the focus returns to the record it came
        // from.
        setCurrentIndex(above.isValid() ? above : previous);
        return;
    }
    // A collapsed group that is the last row keeps the focus (editing it is
    // the register's EditGroup); any other group row gives it to its first record.
    if (!isExpanded(current.siblingAtColumn(0)) && !indexBelow(current).isValid()) {
        QTreeView::currentChanged(current, previous);
        return;
    }
    expand(current);
    setCurrentIndex(m_model->index(0, current.column(), current));
}

void RegisterView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (m_model && index.isValid() && !m_model->isGroupRow(index)) {
        // The base class is not called for a record. Group rows still reach it, and it expands or
        // collapses them.
        emit recordDoubleClicked(m_model->idOf(index));
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

} // namespace arvena::fw
