/*
 * Shows the links of one document type as a grid with buttons and writes each change straight to
 * the database. The owner supplies the SQL in Config and a picker, then calls setType() to load
 * the rows and setChangeable() to unlock the buttons. Every button that writes ends the same way:
 * the rows are read again through reload() and a row is selected afresh, since reloading discards
 * the tree items. The link id kept in each row's first column ties the grid to the database.
 */
#include "documents/windows/typelinklist.h"

#include "framework/core/orderswap.h"
#include "framework/core/transaction.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/translation/translation.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace arvena::documents {

namespace {
// Header rows bold on light grey (a shade darker when selected), the
// system names in their colour, every row at least 24 pixels high.
class RowStyle : public QStyledItemDelegate {
public:
    RowStyle(int accentColumn, QObject *parent) : QStyledItemDelegate(parent), m_accentColumn(accentColumn) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // A minimum only; a larger font still gets the height it asks for.
        size.setHeight(qMax(size.height(), 24));
        return size;
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base fills the option from the model, so it has to come first or it would overwrite
        // the changes below.
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == m_accentColumn)
            option->palette.setColor(QPalette::Text, QColor(0x00, 0x66, 0xCC));
        // The header mark is stored on the first column alone, so cells of other columns look it
        // up there.
        if (!index.siblingAtColumn(0).data(TypeLinkList::HeaderRole).toBool())
            return;
        option->font.setBold(true);
        option->backgroundBrush = QColor(0xEE, 0xEE, 0xEE);
        option->palette.setColor(QPalette::Highlight, QColor(0xDE, 0xDE, 0xDE));
        option->palette.setColor(QPalette::HighlightedText, Qt::black);
    }

private:
    // Counted among the shown columns from 0; -1 matches no column and so colours nothing.
    int m_accentColumn;
};
} // namespace

// Keeps a reference to the context, which must outlive the widget. The button row has to exist
// before the first call of button(), which inserts into it.
TypeLinkList::TypeLinkList(fw::FrameworkContext &ctx, const QString &name, Config config, QWidget *parent)
    : QWidget(parent), m_ctx(ctx), m_config(std::move(config))
{
    setObjectName(name);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(m_config.caption, this);
    caption->setObjectName(name + QStringLiteral("Label"));
    caption->setWordWrap(true);
    Grid = new QTreeWidget(this);
    Grid->setObjectName(name + QStringLiteral("Grid"));
    Grid->setRootIsDecorated(false);
    Grid->setUniformRowHeights(true);
    Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Grid->setHeaderLabels(m_config.columns);
    // The first column takes the room the others leave.
    Grid->header()->setStretchLastSection(m_config.columns.size() < 2);
    Grid->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < m_config.columns.size(); ++c)
        Grid->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    Grid->setItemDelegate(new RowStyle(m_config.accentColumn, Grid));
    m_buttonRow = new QHBoxLayout;
    AddButton = button(name + QStringLiteral("AddButton"), m_config.addCaption);
    DeleteButton = button(name + QStringLiteral("DeleteButton"), m_config.deleteCaption);
    // The stretch separates the groups: adding and deleting stay at the left, the order buttons,
    // if there are any, go to the right edge.
    m_buttonRow->addStretch(1);
    // Without an order table the two buttons stay null, so code using them from outside must check
    // first.
    if (!m_config.orderTable.isEmpty()) {
        UpButton = button(name + QStringLiteral("UpButton"), QStringLiteral("Przesuń do góry"));
        DownButton = button(name + QStringLiteral("DownButton"), QStringLiteral("Przesuń do dołu"));
        connect(UpButton, &QPushButton::clicked, this, &TypeLinkList::UpButtonClick);
        connect(DownButton, &QPushButton::clicked, this, &TypeLinkList::DownButtonClick);
    }
    column->addWidget(caption);
    column->addWidget(Grid, 1);
    column->addLayout(m_buttonRow);
    connect(AddButton, &QPushButton::clicked, this, &TypeLinkList::AddButtonClick);
    connect(DeleteButton, &QPushButton::clicked, this, &TypeLinkList::DeleteButtonClick);
    // Locked until the owner says otherwise; this comes after all buttons are made, so each is
    // covered.
    setChangeable(false);
}

// Also enters the button in m_buttons, which is how setChangeable() reaches it.
QPushButton *TypeLinkList::button(const QString &name, const QString &caption, int at)
{
    auto *b = new QPushButton(caption, this);
    b->setObjectName(name);
    m_buttonRow->insertWidget(at, b);
    m_buttons << b;
    return b;
}

QPushButton *TypeLinkList::addButton(const QString &name, const QString &caption)
{
    // The place is straight after "Dodaj", so later buttons come before earlier ones: adding A and
    // then B gives Dodaj, B, A, Usuń.
    QPushButton *b = button(name, caption, m_buttonRow->indexOf(AddButton) + 1);
    b->setEnabled(m_changeable);
    return b;
}

void TypeLinkList::setType(int typeId)
{
    m_typeId = typeId;
    reload();
}

void TypeLinkList::setChangeable(bool changeable)
{
    m_changeable = changeable;
    for (QPushButton *b : std::as_const(m_buttons))
        b->setEnabled(changeable);
}

// Empties the grid and fills it for the current type. If reading fails, the error is shown and the
// grid keeps the rows read up to then; reloaded() is emitted either way. The selection is lost, so
// callers that need one set it afterwards.
void TypeLinkList::reload()
{
    Grid->clear();
    try {
        QSqlQuery q = db::execute(m_ctx.db, m_config.rowsSql, {m_typeId}, db::Access::Read);
        // Becomes -1 when no header column is configured or the query lacks it, and then no row is
        // marked.
        const int header = m_config.headerField.isEmpty() ? -1 : q.record().indexOf(m_config.headerField);
        while (q.next()) {
            auto *item = new QTreeWidgetItem(Grid);
            item->setData(0, Qt::UserRole, q.value(0));
            if (header >= 0 && q.value(header).toString() == QLatin1String("yes")) {
                item->setData(0, HeaderRole, true);
                // Spanning works only for an item already in the tree, which creating it with Grid
                // as parent ensures.
                item->setFirstColumnSpanned(true);
            }
            // Field 0 is the id, so field c goes to column c - 1. With two columns and a row of
            // id, name, code, flag, c runs over 1 and 2 and the flag is not shown. A query with
            // fewer fields leaves the remaining columns blank.
            for (int c = 1; c <= m_config.columns.size() && c < q.record().count(); ++c)
                item->setText(c - 1, UnQuotText(q.value(c).toString()));
        }
    } catch (const std::exception &e) {
        m_ctx.showError(e);
    }
    emit reloaded();
}

// Does nothing while locked, without a type or without a picker; an empty pick leaves the grid
// untouched.
void TypeLinkList::AddButtonClick()
{
    if (!m_changeable || m_typeId <= 0 || !m_picker)
        return;
    const QList<int> picked = m_picker();
    if (picked.isEmpty())
        return;
    int last = 0;
    try {
        fw::Transaction tx(m_ctx.db);
        for (int item : picked) {
            // The parameters are bound in the order type, item, user. No row back means that
            // nothing was linked, so the last id actually created is kept for the selection.
            QSqlQuery q = db::execute(m_ctx.db, m_config.linkSql, {m_typeId, item, m_ctx.userId()});
            if (q.next())
                last = q.value(0).toInt();
        }
        tx.commit();
    } catch (const std::exception &e) {
        m_ctx.showError(e);
        // An id received before the failure must not be selected as though the link had been
        // saved.
        last = 0;
    }
    reload();
    if (last > 0)
        selectId(last);
}

// Asks before unlinking, with "No" as the default answer. The ids are collected first, so with no
// row selected the question does not appear.
void TypeLinkList::DeleteButtonClick()
{
    if (!m_changeable)
        return;
    QList<int> ids;
    for (const QTreeWidgetItem *item : Grid->selectedItems())
        ids << item->data(0, Qt::UserRole).toInt();
    if (ids.isEmpty()
        || DialogService::instance().question(TranslateText(m_config.deleteQuestion),
                                              TranslateText(QStringLiteral("Potwierdź usunięcie")),
                                              DialogService::Yes | DialogService::No, DialogService::No)
               != DialogService::Yes)
        return;
    try {
        fw::Transaction tx(m_ctx.db);
        for (int id : ids)
            db::execute(m_ctx.db, m_config.unlinkSql, {id});
        tx.commit();
    } catch (const std::exception &e) {
        m_ctx.showError(e);
    }
    reload();
    // The deleted rows are gone, so the first remaining one becomes current.
    if (Grid->topLevelItemCount() > 0)
        Grid->setCurrentItem(Grid->topLevelItem(0));
}

void TypeLinkList::UpButtonClick()
{
    move(true);
}

void TypeLinkList::DownButtonClick()
{
    move(false);
}

// Shared by both order buttons; needs an order table and a current row with a positive id.
void TypeLinkList::move(bool up)
{
    const int id = currentId();
    if (!m_changeable || m_config.orderTable.isEmpty() || id <= 0)
        return;
    try {
        // False means nothing was swapped, so the grid is already right and keeps its selection.
        // After a swap or an error the rows are read again and the same link is selected, in its
        // new place if it moved.
        if (!fw::SwapWithNeighbour(m_ctx.db, m_config.orderTable, m_config.orderOwner, m_typeId, id, up))
            return;
    } catch (const std::exception &e) {
        m_ctx.showError(e);
    }
    reload();
    selectId(id);
}

int TypeLinkList::currentId() const
{
    const QTreeWidgetItem *item = Grid->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

int TypeLinkList::rowCount() const
{
    return Grid->topLevelItemCount();
}

// A row outside the list gives an empty text.
QString TypeLinkList::text(int row, int column) const
{
    const QTreeWidgetItem *item = Grid->topLevelItem(row);
    return item ? item->text(column) : QString();
}

// An id that is not in the list leaves the current row as it was.
void TypeLinkList::selectId(int id)
{
    for (int i = 0; i < Grid->topLevelItemCount(); ++i)
        if (Grid->topLevelItem(i)->data(0, Qt::UserRole).toInt() == id)
            Grid->setCurrentItem(Grid->topLevelItem(i));
}

void TypeLinkList::selectLast()
{
    if (const int n = Grid->topLevelItemCount(); n > 0)
        Grid->setCurrentItem(Grid->topLevelItem(n - 1));
}

} // namespace arvena::documents
