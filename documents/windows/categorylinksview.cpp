/*
 * Lists the categories linked to one owner record and adds or removes links, writing each change
 * to the database at once. The constructor takes the link table, setOwner picks the record and
 * fills the list, and setEditable switches the buttons. Each line carries the id of its link,
 * which is what deletion works with. The list is read again after a removal and after an addition
 * that returned an id, so no second copy has to be kept in step.
 */
#include "documents/windows/categorylinksview.h"

#include "documents/windows/kontrahenciform.h"
#include "framework/core/frameworkcontext.h"
#include "framework/windows/kategoriedokumentowfilteredform.h"
#include "framework/windows/registerruns.h"
#include "platform/db/connection.h"
#include "shell/core/translation/translation.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace arvena::documents {

CategoryLinksView::CategoryLinksView(fw::FrameworkContext &ctx, CategoryLinkTable table, QWidget *parent)
    : QWidget(parent), m_ctx(ctx), m_table(std::move(table))
{
    setObjectName(QStringLiteral("CategoryLinksView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    CategoriesView = new QTreeWidget(this);
    CategoriesView->setObjectName(QStringLiteral("CategoriesView"));
    CategoriesView->setHeaderLabels(
        {TranslateText(QStringLiteral("Kategoria")), TranslateText(QStringLiteral("Dodane przez"))});
    CategoriesView->setRootIsDecorated(false);
    CategoriesView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // CategoriesViewGetCellHeight: rows at least 24 high.
    CategoriesView->setStyleSheet(QStringLiteral("QTreeView::item { min-height: 24px; }"));
    CategoriesView->header()->resizeSection(0, 340);
    layout->addWidget(CategoriesView, 1);
    auto *buttons = new QHBoxLayout;
    CategoryAddButton = new QPushButton(TranslateText(QStringLiteral("Dodaj")), this);
    CategoryAddButton->setObjectName(QStringLiteral("CategoryAddButton"));
    CategoryDeleteButton = new QPushButton(TranslateText(QStringLiteral("Usuń")), this);
    CategoryDeleteButton->setObjectName(QStringLiteral("CategoryDeleteButton"));
    // Neither button may become the default of a surrounding dialog, or Enter could add or remove
    // categories unasked.
    for (QPushButton *button : {CategoryAddButton, CategoryDeleteButton}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(CategoryAddButton, &QPushButton::clicked, this, &CategoryLinksView::CategoryAddButtonClick);
    connect(CategoryDeleteButton, &QPushButton::clicked, this, &CategoryLinksView::CategoryDeleteButtonClick);
    // Deleting depends on the selection, so each change of it updates the buttons.
    connect(CategoriesView, &QTreeWidget::itemSelectionChanged, this, &CategoryLinksView::updateButtons);
    updateButtons();
}

// Put together anew on each call from the connection, the table and the user; the owner is passed
// to the operations instead.
CategoryLinks CategoryLinksView::links() const
{
    return CategoryLinks(m_ctx.db, m_table, m_ctx.userId());
}

void CategoryLinksView::setOwner(int ownerId)
{
    m_ownerId = ownerId;
    refresh();
}

void CategoryLinksView::setEditable(bool editable)
{
    m_editable = editable;
    updateButtons();
}

void CategoryLinksView::updateButtons()
{
    // Adding depends on the editable state alone here; a missing owner is caught when the button
    // is clicked.
    CategoryAddButton->setEnabled(m_editable);
    CategoryDeleteButton->setEnabled(m_editable && !CategoriesView->selectedItems().isEmpty());
}

// Reloads the list and selects the link with the given id. If no line matches, for example because
// that link was removed, the first line is selected.
void CategoryLinksView::refresh(int selectId)
{
    // Clearing comes before the query, so after a failed read the lines of an earlier owner are
    // not left standing.
    CategoriesView->clear();
    QTreeWidgetItem *selected = nullptr;
    try {
        QSqlQuery q = db::execute(m_ctx.db, links().listQuery(), {m_ownerId}, db::Access::Read);
        while (q.next()) {
            auto *item = new QTreeWidgetItem(CategoriesView, {q.value(2).toString(), q.value(3).toString()});
            // Column 0 of the query is the link's id and stays unseen; columns 2 and 3 are the two
            // texts shown.
            item->setData(0, Qt::UserRole, q.value(0).toInt());
            if (q.value(0).toInt() == selectId)
                selected = item;
        }
    } catch (const std::exception &e) {
        m_ctx.showError(e);
    }
    // On an empty list topLevelItem gives a null pointer, hence the second test before selecting.
    if (!selected)
        selected = CategoriesView->topLevelItem(0);
    if (selected) {
        CategoriesView->setCurrentItem(selected);
        selected->setSelected(true);
    }
}

// Gives the link ids in the order of the lines, taken from the list and not from the database.
QList<int> CategoryLinksView::linkIds() const
{
    QList<int> ids;
    for (int i = 0; i < CategoriesView->topLevelItemCount(); ++i)
        ids << CategoriesView->topLevelItem(i)->data(0, Qt::UserRole).toInt();
    return ids;
}

QList<int> CategoryLinksView::pickCategories()
{
    // A picker set from outside replaces the category window entirely.
    if (PickCategories)
        return PickCategories();
    // Without owner, as the record window's picker of categories opens.
    fw::TKategorieDokumentowFilteredForm picker(m_ctx, nullptr);
    return fw::pickIds(picker,
                       fw::listingOf(QStringLiteral("kategorie_dokumentow"), QString(),
                                     TranslateText(QStringLiteral("Kategorie dokumentów"))),
                       true, {{}, true, true});
}

void CategoryLinksView::CategoryAddButtonClick()
{
    // Tested before the picker opens, so nobody chooses categories that could not be linked. The
    // enabled test also covers a direct call that did not come from a click.
    if (m_ownerId <= 0 || !CategoryAddButton->isEnabled())
        return;
    const QList<int> chosen = pickCategories();
    if (chosen.isEmpty())
        return;
    try {
        // A returned 57 reloads the list and selects link 57; a result of 0 or less leaves the
        // list and its selection as they are.
        if (const int last = links().add(m_ownerId, chosen); last > 0)
            refresh(last);
    } catch (const std::exception &e) {
        m_ctx.showError(e);
    }
}

void CategoryLinksView::CategoryDeleteButtonClick()
{
    QList<int> chosen;
    for (QTreeWidgetItem *item : CategoriesView->selectedItems())
        chosen << item->data(0, Qt::UserRole).toInt();
    // The question comes last, so the user is asked only when something is selected and deleting
    // is allowed.
    if (chosen.isEmpty() || !CategoryDeleteButton->isEnabled() || !confirmRemovingSelected())
        return;
    try {
        links().remove(m_ownerId, chosen);
    } catch (const std::exception &e) {
        m_ctx.showError(e);
    }
    // Runs after an error too, so the list shows what the database still holds.
    refresh();
}

} // namespace arvena::documents
