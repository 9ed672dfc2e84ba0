/*
 * Shows one owner's link rows in a grid with a column of buttons, and writes each change at once
 * through UserLists. setOwner() picks the owner and reload() fills the grid; a button handler then
 * collects row ids, passes its change to run(), and the grid is read again from the database. The
 * link row's id, kept on the first cell of each data row, connects the grid with the database and
 * lets the selection survive a reload. A configured group field turns the flat list into headings
 * with rights rows below them and adds the flag columns and buttons.
 */
#include "shell/users/linkpanel.h"

#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/translation/translation.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>

namespace arvena::users {

namespace {
// Holds the link row's id on column 0. Group headings never get it and read as 0, so `id > 0` is
// the test for a data row throughout.
constexpr int IdRole = Qt::UserRole + 1;

// The order here sets both the headers and the cells of the flag columns, which therefore line up,
// and the order of the flag buttons.
const struct {
    RightFlag flag;
    const char *name;
    const char *caption;
} kFlags[] = {{RightFlag::Add, "AddPrivButton", "Dodawanie"},
              {RightFlag::Edit, "EditPrivButton", "Edycja"},
              {RightFlag::Delete, "DeletePrivButton", "Usuwanie"}};
} // namespace

QString shownGroupName(const QString &group)
{
    // Cuts a prefix up to the first ": " only: "2: Dokumenty" becomes "Dokumenty", and "A: B: C"
    // becomes "B: C".
    const int colon = group.indexOf(QLatin1String(": "));
    return colon < 0 ? group : group.mid(colon + 2);
}

LinkPanel::LinkPanel(fw::FrameworkContext &ctx, const QString &name, const Config &config, QWidget *parent)
    : QWidget(parent), m_ctx(ctx), m_config(config)
{
    setObjectName(name);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    Grid = new QTreeView(this);
    Grid->setObjectName(name + QStringLiteral("Grid"));
    Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setRootIsDecorated(false);
    Grid->setItemsExpandable(false);
    Grid->setUniformRowHeights(true);
    Grid->setStyleSheet(QStringLiteral("QTreeView::item { min-height: 24px; }"));
    m_model = new QStandardItemModel(this);
    QStringList headers;
    for (const Column &c : m_config.columns)
        headers << TranslateText(c.caption);
    // A group field marks the panel as a rights list, so its query must also return the three flag
    // columns.
    if (!m_config.groupField.isEmpty())
        for (const auto &f : kFlags)
            headers << TranslateText(QString::fromUtf8(f.caption));
    m_model->setHorizontalHeaderLabels(headers);
    // Has to precede the connection to selectionModel() below, since setting a model gives the
    // view a new selection model.
    Grid->setModel(m_model);
    for (int i = 0; i < m_config.columns.size(); ++i)
        Grid->setColumnWidth(i, m_config.columns[i].width);
    // The flag columns follow the configured ones: with two of those, indexes 2 to 4 are set here.
    for (int i = int(m_config.columns.size()); i < headers.size(); ++i)
        Grid->setColumnWidth(i, 90);
    row->addWidget(Grid, 1);

    auto *buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    row->addLayout(buttons);
    AddButton = addButton(name + QStringLiteral("AddButton"), QStringLiteral("list-add"), QStringLiteral("Dodaj"));
    DeleteButton =
        addButton(name + QStringLiteral("DeleteButton"), QStringLiteral("list-remove"), QStringLiteral("Usuń"));
    connect(AddButton, &QToolButton::clicked, this, &LinkPanel::AddButtonClick);
    connect(DeleteButton, &QToolButton::clicked, this, &LinkPanel::DeleteButtonClick);
    // `list` is read without a test, so the configuration must supply it.
    if (m_config.list->ordered) {
        UpButton =
            addButton(name + QStringLiteral("UpButton"), QStringLiteral("go-up"), QStringLiteral("Przesuń w górę"));
        DownButton =
            addButton(name + QStringLiteral("DownButton"), QStringLiteral("go-down"), QStringLiteral("Przesuń w dół"));
        connect(UpButton, &QToolButton::clicked, this, [this] { MoveButtonClick(true); });
        connect(DownButton, &QToolButton::clicked, this, [this] { MoveButtonClick(false); });
    }
    if (!m_config.groupField.isEmpty()) {
        for (const auto &f : kFlags) {
            // The hint names the flag for the user; the column comes from the table above.
            QToolButton *b = addButton(name + QString::fromLatin1(f.name), QStringLiteral("dialog-ok-apply"),
                                       rightFlagColumn(f.flag));
            b->setText(TranslateText(QString::fromUtf8(f.caption)).left(1));
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            FlagButtons.append({b, f.flag});
            connect(b, &QToolButton::clicked, this, [this, flag = f.flag] { SetPrivilegesButtonClick(flag); });
        }
    }
    buttons->addStretch(1);
    // addButton() only creates the buttons; here they enter the layout in order of creation, each
    // just before the stretch, which stays last. Buttons added later place themselves.
    for (QToolButton *b : findChildren<QToolButton *>())
        buttons->insertWidget(buttons->count() - 1, b);
    connect(Grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { updateButtons(); });
    connect(Grid, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        // The click may land on any column, while the id sits on the first. A heading gives 0 and
        // emits nothing.
        const int id = index.siblingAtColumn(0).data(IdRole).toInt();
        if (id > 0)
            emit doubleClicked(id);
    });
    updateButtons();
}

QToolButton *LinkPanel::addButton(const QString &name, const QString &icon, const QString &hint)
{
    // The panel owns the button as its parent, which is also how the constructor finds it for the
    // layout.
    auto *b = new QToolButton(this);
    b->setObjectName(name);
    b->setIcon(themeIcon(icon));
    b->setToolTip(TranslateText(hint));
    b->setFixedSize(28, 28);
    return b;
}

void LinkPanel::setOwner(int ownerId)
{
    // An id of 0 or less leaves the grid empty. An exception from the reading reaches the caller
    // here, whereas run() catches it.
    m_ownerId = ownerId;
    reload();
}

void LinkPanel::setChangeable(bool changeable)
{
    // The handlers test this flag again, so it holds even if one is called without its button.
    m_changeable = changeable;
    updateButtons();
}

void LinkPanel::updateButtons()
{
    const bool current = currentId() > 0;
    AddButton->setEnabled(m_changeable);
    // Looks at the rows, not at the selection; DeleteButtonClick() itself ignores an empty
    // selection.
    DeleteButton->setEnabled(m_changeable && rowCount() > 0);
    // Both exist only for ordered lists.
    for (QToolButton *b : {UpButton, DownButton})
        if (b)
            b->setEnabled(m_changeable && current);
    for (const auto &[b, flag] : FlagButtons)
        b->setEnabled(m_changeable && current);
}

void LinkPanel::reload()
{
    // Must be read before the rows go, as removing them loses the current index.
    const int keep = currentId();
    m_model->removeRows(0, m_model->rowCount());
    if (m_ownerId > 0) {
        QSqlQuery q = db::execute(m_ctx.db, m_config.query, {m_ownerId}, db::Access::Read);
        const bool grouped = !m_config.groupField.isEmpty();
        QStandardItem *group = nullptr;
        QString groupName;
        while (q.next()) {
            const QSqlRecord r = q.record();
            QList<QStandardItem *> cells;
            // At least one column must be configured, because the id is stored on the first cell.
            for (const Column &c : m_config.columns)
                cells << new QStandardItem(r.value(c.field).toString());
            if (grouped)
                for (const auto &f : kFlags)
                    cells << new QStandardItem(r.value(rightFlagColumn(f.flag)).toString() == QLatin1String("yes")
                                                   ? QStringLiteral("✓")
                                                   : QString());
            // The query's first field must be the link row's id, whatever columns are shown.
            cells.first()->setData(r.value(0).toInt(), IdRole);
            if (m_config.decorate)
                m_config.decorate(r, cells);
            for (QStandardItem *cell : cells)
                cell->setEditable(false);
            if (!grouped) {
                m_model->appendRow(cells);
                continue;
            }
            const QString name = r.value(m_config.groupField).toString();
            // A heading starts whenever the group name changes, so the query has to sort by group
            // or a heading would repeat. The full names are compared: "1: X" and "2: X" stay two
            // groups although both show "X".
            if (!group || name != groupName) {
                group = new QStandardItem(shownGroupName(name));
                group->setFlags(Qt::ItemIsEnabled); // neither focused nor selected
                QFont bold = group->font();
                bold.setBold(true);
                group->setFont(bold);
                groupName = name;
                m_model->appendRow(group);
            }
            group->appendRow(cells);
        }
        if (grouped) {
            Grid->setRootIsDecorated(false);
            // The user cannot expand items in this grid, so rows under a heading would stay hidden
            // without this.
            Grid->expandAll();
            for (int i = 0; i < m_model->rowCount(); ++i)
                Grid->setFirstColumnSpanned(i, QModelIndex(), true);
        }
    }
    // Returns to the earlier row, or to the first one when that row is gone.
    selectId(keep);
    // Needed on its own, because an empty grid gives selectId() no row to make current.
    updateButtons();
}

namespace {
// Collects the data rows in display order from both shapes of the model: top-level rows with an id
// in a flat list, and the children of headings in a grouped one. The indexes are good only until
// the next reload.
QList<QModelIndex> dataRows(const QStandardItemModel *model)
{
    QList<QModelIndex> rows;
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex top = model->index(i, 0);
        if (top.data(IdRole).toInt() > 0)
            rows << top;
        for (int j = 0; j < model->rowCount(top); ++j)
            rows << model->index(j, 0, top);
    }
    return rows;
}
} // namespace

int LinkPanel::rowCount() const
{
    return int(dataRows(m_model).size());
}

QList<int> LinkPanel::selectedIds() const
{
    QList<int> ids;
    // Headings are filtered out by their missing id.
    for (const QModelIndex &index : Grid->selectionModel()->selectedRows(0))
        if (const int id = index.data(IdRole).toInt(); id > 0)
            ids << id;
    return ids;
}

int LinkPanel::currentId() const
{
    // Without a current row the index is invalid and the result is 0.
    return Grid->currentIndex().siblingAtColumn(0).data(IdRole).toInt();
}

void LinkPanel::selectId(int id)
{
    const QList<QModelIndex> rows = dataRows(m_model);
    // The first data row is the fallback, so selectId(0) means "go to the top".
    QModelIndex target = rows.isEmpty() ? QModelIndex() : rows.first();
    for (const QModelIndex &index : rows)
        if (index.data(IdRole).toInt() == id)
            target = index;
    if (!target.isValid())
        return;
    // Replaces a multiple selection by this one row. Whole rows must be selected, since
    // selectedIds() asks for complete rows.
    Grid->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Gives the text shown in the cell, not the database value. An unknown id or a field that is not a
// configured column, which includes the flags, gives an invalid QVariant.
QVariant LinkPanel::rowValue(int id, const QString &field) const
{
    int column = -1;
    for (int i = 0; i < m_config.columns.size(); ++i)
        if (m_config.columns[i].field == field)
            column = i;
    for (const QModelIndex &index : dataRows(m_model))
        if (index.data(IdRole).toInt() == id)
            return column < 0 ? QVariant() : index.siblingAtColumn(column).data();
    return {};
}

UserLists LinkPanel::lists() const
{
    // Built anew for each operation, so it carries the user and administrator state of that
    // moment.
    return UserLists(m_ctx.db, m_ctx.userId(), m_ctx.isAdmin());
}

bool LinkPanel::run(const std::function<void()> &change)
{
    bool done = false;
    try {
        change();
        done = true;
    } catch (const std::exception &e) {
        m_ctx.showError(e);
    }
    // Reloading has its own try block so that it also follows a failed change and the grid shows
    // what the database holds. The result speaks of the change alone: if only the reload fails,
    // the error is shown and true is returned.
    try {
        reload();
    } catch (const std::exception &e) {
        m_ctx.showError(e);
    }
    emit changed();
    return done;
}

void LinkPanel::AddButtonClick()
{
    if (!m_changeable || m_ownerId <= 0 || !m_config.pick)
        return;
    addFrom(*m_config.list, m_config.pick());
}

void LinkPanel::addFrom(const LinkList &list, const QList<int> &picked)
{
    if (picked.isEmpty())
        return;
    int last = 0;
    // A last id of 0 means nothing was inserted, for example when every picked item was already
    // listed; the row chosen by the reload then stays current.
    if (run([&] { last = lists().add(list, m_ownerId, picked); }) && last > 0)
        selectId(last);
}

QToolButton *LinkPanel::addPicker(const QString &name, const QString &icon, const QString &hint, const LinkList &list,
                                  std::function<QList<int>()> pick)
{
    QToolButton *b = addButton(name, icon, hint);
    // Item 1 of the panel's layout is the button column, after the grid at 0, so this depends on
    // the order in the constructor. Each new picker goes directly below the add button, above
    // earlier ones.
    auto *buttons = qobject_cast<QBoxLayout *>(AddButton->parentWidget()->layout()->itemAt(1)->layout());
    buttons->insertWidget(buttons->indexOf(AddButton) + 1, b);
    // `list` is captured by reference and must outlive the button, as the LinkList constants do.
    connect(b, &QToolButton::clicked, this, [this, &list, pick = std::move(pick)] {
        if (m_changeable && m_ownerId > 0)
            addFrom(list, pick());
    });
    return b;
}

QToolButton *LinkPanel::addCommand(const QString &name, const QString &icon, const QString &hint,
                                   std::function<void()> run)
{
    QToolButton *b = addButton(name, icon, hint);
    auto *buttons = qobject_cast<QBoxLayout *>(AddButton->parentWidget()->layout()->itemAt(1)->layout());
    buttons->insertWidget(buttons->indexOf(DeleteButton) + 1, b);
    // `run` is the parameter here, not LinkPanel::run(): the command gets no reload, no error
    // handling and no test of m_changeable, and updateButtons() leaves its button alone.
    connect(b, &QToolButton::clicked, this, std::move(run));
    return b;
}

void LinkPanel::DeleteButtonClick()
{
    const QList<int> ids = selectedIds();
    if (!m_changeable || ids.isEmpty())
        return;
    // "No" is the default answer, so a hasty Enter deletes nothing.
    if (DialogService::instance().question(TranslateText(m_config.deleteQuestion),
                                           TranslateText(QStringLiteral("Potwierdź usunięcie")),
                                           DialogService::Yes | DialogService::No, DialogService::No)
        != DialogService::Yes)
        return;
    run([&] { lists().remove(*m_config.list, m_ownerId, ids); });
    selectId(0);
}

void LinkPanel::MoveButtonClick(bool up)
{
    const int id = currentId();
    if (!m_changeable || id <= 0)
        return;
    // Moves only the current row, even when several are selected. The false that move() returns at
    // either end of the list is dropped, so nothing is reported.
    run([&] { lists().move(*m_config.list, m_ownerId, id, up); });
    selectId(id);
}

void LinkPanel::SetPrivilegesButtonClick(RightFlag flag)
{
    const QList<int> ids = selectedIds();
    if (!m_changeable || ids.isEmpty())
        return;
    run([&] { lists().toggle(*m_config.list, m_ownerId, flag, ids); });
    // After flipping all selected rows only the last id of the list stays selected; the test above
    // ensures there is one.
    selectId(ids.last());
}

} // namespace arvena::users
