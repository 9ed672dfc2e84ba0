/*
 * Fills one page of a document window with a tab for each data set given to both the current user
 * and the document's type, and passes row changes on to the window's script. Loading a document
 * and changing its type run the same query, so the tabs follow the type. Cancelling deletes the
 * document's rows from the tables of the data sets listed at that time.
 */
#include "documents/windows/datasetspage.h"

#include "documents/windows/dokumentynowyform.h"
#include "framework/core/tableref.h"
#include "framework/core/transaction.h"
#include "framework/datasets/datasettabs.h"
#include "platform/db/connection.h"

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace arvena::documents {

DatasetsPage::DatasetsPage(TDokumentyNowyForm &window) : m_window(window)
{
    Page = new QWidget;
    Page->setObjectName(QStringLiteral("DatasetsTab"));
    auto *rows = new QVBoxLayout(Page);
    Tabs = new fw::DatasetTabs(window.frameworkContext(),
                               {QStringLiteral("document_id"), QStringLiteral("document_window"),
                                QStringLiteral("documents_")},
                               Page);
    rows->addWidget(Tabs);
    // A row of a data set saved or deleted in this page raises the type script's event.
    QObject::connect(Tabs, &fw::DatasetTabs::rowChanged, Page,
                     [this](const QString &event, const QString &table, int id) {
                         m_window.ExecuteScript(event, table, id);
                     });
}

QString DatasetsPage::caption() const
{
    return QStringLiteral("Zbiory danych");
}

void DatasetsPage::load(const DocumentState &state)
{
    LoadDatasetTabs(state);
}

void DatasetsPage::typeChanged(const DocumentState &state)
{
    LoadDatasetTabs(state);
}

void DatasetsPage::LoadDatasetTabs(const DocumentState &state)
{
    Tabs->setRecordId(state.id);
    Tabs->load(QStringLiteral("select dbo.UnQuotText(D.name), D.system_name from datasets D "
                              "join users_datasets UD on UD.dataset_id = D.id and UD.user_id = ? "
                              "where D.sys_deleted = 'no' and D.show_in_document_window = 'yes' and exists "
                              "(select 1 from document_types_datasets T where T.dataset_id = D.id "
                              "and T.document_type_id = ? and T.sys_deleted = 'no') order by UD.ordering, D.id"),
               {m_window.frameworkContext().userId(), state.typeId});
    // With no data sets both the tab strip and the whole page are hidden; _hide_datasets_tab hides
    // the page even when there are some.
    Tabs->Tabs->setVisible(Tabs->count() > 0);
    QTabWidget *pages = m_window.PC;
    pages->setTabVisible(pages->indexOf(Page), Tabs->count() > 0 && !m_window._hide_datasets_tab);
    if (Tabs->count() > 0)
        Tabs->showTab(0);
}

void DatasetsPage::cancelled(const DocumentState &state)
{
    if (Tabs->SystemNames.isEmpty())
        return;
    const QSqlDatabase db = m_window.frameworkContext().db;
    try {
        // Copies of a QSqlDatabase share one connection, so the transaction covers each delete run
        // through db. One failing table therefore undoes the deletes made before it.
        fw::Transaction tx(db);
        // A table name cannot be bound as a parameter, so it is built into the text: the system
        // name "ceny" gives datasets_ext_ceny. The document id is bound.
        for (const QString &name : std::as_const(Tabs->SystemNames))
            db::execute(db,
                        QStringLiteral("delete from %1 where document_id = ?")
                            .arg(fw::tableRef(QStringLiteral("datasets_ext_") + name)),
                        {state.id});
        tx.commit();
    } catch (const std::exception &) {
        // Rolled back: rows of a data set that cannot be cleaned stay, as
        // those of a data set no longer shown do.
    }
}

} // namespace arvena::documents
