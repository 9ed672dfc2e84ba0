/*
 * Fills a tab bar from a query and builds, for the chosen tab, a register embedded in the panel
 * below it. load() works with the bar's signals blocked, so it opens no register: the caller
 * follows it with showTab(), while later tab changes reach showTab() through currentChanged.
 * SystemNames runs parallel to the tabs and supplies the table name. The record id and the footer
 * flag are read only while a register is being built, so they have to be set before showTab().
 */
#include "framework/datasets/datasettabs.h"

#include "framework/core/querytemplate.h"
#include "framework/core/recordevents.h"
#include "framework/datasets/dataseteditform.h"
#include "framework/datasets/datasetform.h"
#include "platform/db/connection.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace arvena::fw {

namespace {
QString datasetEvent(RecordChange change)
{
    switch (change) {
    case RecordChange::Added:
        return QStringLiteral("OnDatasetRecordAdded");
    case RecordChange::Changed:
        return QStringLiteral("OnDatasetRecordEdited");
    case RecordChange::Deleted:
        break;
    }
    // Deleted leaves the switch by its break, so the function ends in a return for a value outside
    // the cases too.
    return QStringLiteral("OnDatasetRecordDeleted");
}
} // namespace

DatasetTabs::DatasetTabs(FrameworkContext &ctx, Kind kind, QWidget *parent)
    : QWidget(parent), m_ctx(ctx), m_kind(std::move(kind))
{
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    Tabs = new QTabBar(this);
    Tabs->setObjectName(QStringLiteral("DatasetsTabs"));
    Tabs->setExpanding(false);
    Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("DatasetPanel"));
    auto *panel = new QVBoxLayout(Panel);
    panel->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(Tabs);
    rows->addWidget(Panel, 1);
    // Only the changes made by a register or row window of these tabs.
    connect(&m_ctx.events, &RecordEvents::recordChanged, this,
            [this](const QString &table, int id, RecordChange change, const QObject *origin) {
                // The event source is shared through the context, so the parents of the origin are
                // climbed until these tabs are met. A null origin, or one under another window,
                // ends the loop without a signal.
                for (const QObject *o = origin; o; o = o->parent())
                    if (o == this) {
                        emit rowChanged(datasetEvent(change), table, id);
                        return;
                    }
            });
    connect(Tabs, &QTabBar::currentChanged, this, [this](int index) {
        // An exception must not escape into Qt's signal delivery, so it is shown here. Code that
        // calls showTab() directly gets the exception itself.
        try {
            showTab(index);
        } catch (const std::exception &e) {
            m_ctx.showError(e);
        }
    });
}

int DatasetTabs::count() const
{
    return Tabs->count();
}

void DatasetTabs::clearTabs()
{
    // Removing the current tab makes the bar choose another and emit currentChanged, which would
    // open a register for each tab on its way out.
    const QSignalBlocker quiet(Tabs);
    while (Tabs->count() > 0)
        Tabs->removeTab(0);
    SystemNames.clear();
}

void DatasetTabs::load(const QString &sql, const QVariantList &values)
{
    clearTabs();
    try {
        const QSignalBlocker quiet(Tabs);
        QSqlQuery q = db::execute(m_ctx.db, sql, values, db::Access::Read);
        while (q.next()) {
            Tabs->addTab(q.value(0).toString());
            SystemNames << q.value(1).toString().trimmed();
        }
        Tabs->setCurrentIndex(Tabs->count() > 0 ? 0 : -1);
    } catch (const std::exception &e) {
        m_ctx.showError(e);
        // The query can fail after some tabs were added; emptying both lists keeps their indexes
        // in step.
        clearTabs();
    }
    Tabs->updateGeometry(); // filled while hidden: the layout learns its height
}

QString DatasetTabs::permissions(const QString &table) const
{
    const QString p = m_kind.flagPrefix;
    // The signs stand for add, edit and delete in that order: yes, no, yes gives "+-+", and a null
    // flag counts as no. The prefix forms column names, which cannot be bound as parameters; the
    // table name is bound.
    QSqlQuery q = db::execute(
        m_ctx.db,
        QStringLiteral("select case when %1_add = 'yes' then '+' else '-' end || case when %1_edit = 'yes' "
                       "then '+' else '-' end || case when %1_delete = 'yes' then '+' else '-' end from datasets "
                       "where lower('datasets_ext_' || trim(system_name)) = lower(?) and sys_deleted = 'no'")
            .arg(p),
        {table}, db::Access::Read);
    // A data set gone meanwhile allows nothing.
    return q.next() ? q.value(0).toString() : QStringLiteral("---");
}

void DatasetTabs::showTab(int index)
{
    // The bar reports -1 when it has no current tab.
    if (index < 0 || index >= SystemNames.size())
        return;
    const QString table = QStringLiteral("datasets_ext_") + SystemNames.at(index);
    QWidget *window = this->window();
    window->setUpdatesEnabled(false);
    // The guard turns painting back on however the function ends, also when permissions() throws.
    const auto resume = qScopeGuard([window] { window->setUpdatesEnabled(true); });
    delete m_register;
    // Cleared before the new form is constructed, so that a throwing constructor leaves null here
    // and not a pointer to the deleted register.
    m_register = nullptr;
    auto *rows = new TDatasetForm(m_ctx, this);
    m_register = rows;
    rows->setWindowTitle(Tabs->tabText(index));
    rows->setMinimumSize(0, 0);
    rows->SpecialFilterButton->hide();
    rows->FiltrBtn->setEnabled(false);
    rows->LocalQuery.setLine(QueryTemplate::FixedConditionLine, TDatasetForm::EmbeddedCondition(m_kind.linkColumn));
    // The Widget flag makes the form a plain child of the panel instead of a window. Changing the
    // parent hides a widget, hence the show() at the end.
    rows->setParent(Panel, Qt::Widget);
    Panel->layout()->addWidget(rows);
    rows->CancelButton->hide();
    rows->HideTabs();
    rows->HideFooter = !m_footerVisible;
    ListingConfig config;
    config.PermissionFilter = permissions(table);
    config.ShowSearch = true;
    config.FormClass = [](TFormListingForm *owner) -> TFormClassForm * {
        return new TDatasetEditForm(owner->frameworkContext(), owner);
    };
    config.SubId = m_recordId;
    config.TableName = table;
    config.GridViewName = m_kind.layoutPrefix + table;
    config.ModuleCaption = Tabs->tabText(index);
    rows->SetListing(config);
    rows->show();
}

} // namespace arvena::fw
