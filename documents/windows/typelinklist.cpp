#include "documents/windows/typelinklist.h"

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
#include <QTreeWidget>
#include <QVBoxLayout>

namespace arvena::documents {

TypeLinkList::TypeLinkList(fw::FrameworkContext &ctx, const QString &name, Config config, QWidget *parent)
    : QWidget(parent), m_ctx(ctx), m_config(std::move(config))
{
    setObjectName(name);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(m_config.caption, this);
    caption->setObjectName(name + QStringLiteral("Label"));
    Grid = new QTreeWidget(this);
    Grid->setObjectName(name + QStringLiteral("Grid"));
    Grid->setRootIsDecorated(false);
    Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Grid->setHeaderLabels(m_config.columns);
    Grid->header()->setStretchLastSection(true);
    Grid->setStyleSheet(QStringLiteral("QTreeWidget::item { min-height: 24px; }"));
    auto *buttons = new QHBoxLayout;
    AddButton = new QPushButton(QStringLiteral("Dodaj"), this);
    AddButton->setObjectName(name + QStringLiteral("AddButton"));
    DeleteButton = new QPushButton(QStringLiteral("Usuń"), this);
    DeleteButton->setObjectName(name + QStringLiteral("DeleteButton"));
    buttons->addWidget(AddButton);
    buttons->addWidget(DeleteButton);
    buttons->addStretch(1);
    column->addWidget(caption);
    column->addWidget(Grid, 1);
    column->addLayout(buttons);
    connect(AddButton, &QPushButton::clicked, this, &TypeLinkList::AddButtonClick);
    connect(DeleteButton, &QPushButton::clicked, this, &TypeLinkList::DeleteButtonClick);
    setChangeable(false);
}

void TypeLinkList::setType(int typeId)
{
    m_typeId = typeId;
    reload();
}

void TypeLinkList::setChangeable(bool changeable)
{
    m_changeable = changeable;
    AddButton->setEnabled(changeable);
    DeleteButton->setEnabled(changeable);
}

void TypeLinkList::reload()
{
    Grid->clear();
    try {
        QSqlQuery q = db::execute(m_ctx.db, m_config.rowsSql, {m_typeId}, db::Access::Read);
        while (q.next()) {
            auto *item = new QTreeWidgetItem(Grid);
            item->setData(0, Qt::UserRole, q.value(0));
            for (int c = 1; c < q.record().count(); ++c)
                item->setText(c - 1, UnQuotText(q.value(c).toString()));
        }
    } catch (const std::exception &e) {
        m_ctx.showError(e);
    }
}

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
            QSqlQuery q = db::execute(m_ctx.db, m_config.linkSql, {m_typeId, item, m_ctx.userId()});
            if (q.next())
                last = q.value(0).toInt();
        }
        tx.commit();
    } catch (const std::exception &e) {
        m_ctx.showError(e);
    }
    reload();
    if (last > 0)
        selectId(last);
}

void TypeLinkList::DeleteButtonClick()
{
    if (!m_changeable)
        return;
    QList<int> ids;
    for (const QTreeWidgetItem *item : Grid->selectedItems())
        ids << item->data(0, Qt::UserRole).toInt();
    if (ids.isEmpty()
        || DialogService::instance().question(
               TranslateText(QStringLiteral("Czy na pewno chcesz usunąć zaznaczone pozycje?")),
               TranslateText(QStringLiteral("Potwierdź usunięcie")), DialogService::Yes | DialogService::No,
               DialogService::No)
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
    if (Grid->topLevelItemCount() > 0)
        Grid->setCurrentItem(Grid->topLevelItem(0));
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

void TypeLinkList::selectId(int id)
{
    for (int i = 0; i < Grid->topLevelItemCount(); ++i)
        if (Grid->topLevelItem(i)->data(0, Qt::UserRole).toInt() == id)
            Grid->setCurrentItem(Grid->topLevelItem(i));
}

} // namespace arvena::documents
