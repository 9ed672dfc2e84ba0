/*
 * Shows the contractors linked to one document inside the document window and lets the user link,
 * unlink and open them. The page object creates the list on the first load with a saved document
 * and docks it into its panel; later refreshes only pass on whether it is editable. Rows are
 * links, not contractors: the selected id is that of the link, and the contractor's own id comes
 * from customer_id. Changes go straight to the database, after which the list is read again.
 */
#include "documents/windows/documentcustomersform.h"

#include "documents/core/contractorrules.h"
#include "documents/windows/descriptionpage.h"
#include "documents/windows/dokumentynowyform.h"
#include "documents/windows/kontrahenciform.h"
#include "documents/windows/kontrahencinowyform.h"
#include "framework/windows/registerruns.h"
#include "platform/system/dialogservice.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace arvena::documents {

namespace {
const QString kContractors = QStringLiteral("moduly_kontrahenci");

fw::TFormClassForm *contractorWindow(fw::TFormListingForm *owner)
{
    return new TKontrahenciNowyForm(owner->frameworkContext(), owner);
}
} // namespace

// Runs the contractor register as a temporary picker that lives only for this call. An empty
// layout name falls back to the register's own.
QList<int> pickCustomersFromRegister(fw::FrameworkContext &ctx, const CustomerPick &how)
{
    TKontrahenciForm picker(ctx, nullptr);
    fw::ListingConfig config = fw::listingOf(QStringLiteral("kontrahenci"), kContractors, how.caption,
                                             how.layout.isEmpty() ? kContractors : how.layout);
    config.FormClass = contractorWindow;
    config.PermissionFilter = how.permissionFilter;
    picker.GlobalSearchCondition = how.condition;
    return fw::pickIds(picker, config, true);
}

// The default picker calls the register with no condition or caption of its own; pickCustomers can
// be replaced before AddButtonClick runs.
TDocumentCustomersForm::TDocumentCustomersForm(fw::FrameworkContext &ctx, QWidget *owner)
    : fw::TFormListingForm(ctx, owner),
      pickCustomers([](fw::FrameworkContext &c) { return pickCustomersFromRegister(c); })
{
    setObjectName(QStringLiteral("DocumentCustomersForm"));
    LocalQuery.setLine(0, QStringLiteral("select '' as record_user, K.id, KO.id as customer_id, K.kontrahent_id, "
                                         "dbo.GetCustomerLongInfo(K.kontrahent_id) as info, KO.nazwa"));
    LocalQuery.setLine(fw::QueryTemplate::JoinLine, QStringLiteral("join kontrahenci KO on KO.id = K.kontrahent_id"));
    // The text ends at the equals sign, to be completed by the listing's sub-id, which dockInto
    // sets to the document id. Links to deleted contractors are left out of the list. K is the
    // link here, whereas in CustomerPick conditions it is the contractor.
    LocalQuery.setLine(fw::QueryTemplate::FixedConditionLine,
                       QStringLiteral("KO.sys_deleted = 'no' and K.dokument_id ="));
    declareFields({{"customer_id", "Kontrahent ID", fw::FieldTag::Internal, FieldKind::Integer},
                   {"kontrahent_id", "Kontrahent ID", fw::FieldTag::Internal, FieldKind::Integer},
                   {"nazwa", "Kontrahent", fw::FieldTag::Searched, FieldKind::Text, 100, "KO.nazwa", true},
                   {"info", "Informacje", fw::FieldTag::Listed, FieldKind::Text, 100,
                    "dbo.GetCustomerLongInfo(K.kontrahent_id)"}});
    declareColumns({{"nazwa", 0, true, 260}, {"info", 0, true, 400}});
    setDefaultOrder({QStringLiteral("nazwa")});
    followTables({QStringLiteral("kontrahenci")});
    translateForm(QStringLiteral("DocumentCustomers"));
}

// Turns the form from a window into a child of the panel, then starts the listing for the
// document. It must run before the buttons are of use, as AddButtonClick does nothing while the
// sub-id is not positive.
void TDocumentCustomersForm::dockInto(QWidget *panel, int documentId)
{
    setMinimumSize(0, 0);
    SpecialFilterButton->hide();
    FiltrBtn->setEnabled(false);
    setParent(panel, Qt::Widget);
    // A widget can have only one layout, so one already there, such as that made by
    // DocumentCustomersPage, is reused.
    if (!panel->layout())
        new QVBoxLayout(panel);
    panel->layout()->setContentsMargins(0, 0, 0, 0);
    panel->layout()->addWidget(this);
    fw::ListingConfig config;
    config.PermissionName = QStringLiteral("*");
    config.ShowSearch = false;
    config.FormClass = contractorWindow;
    config.MultiSelect = true;
    config.SubId = documentId;
    config.TableName = QStringLiteral("dokumenty_kontrahenci");
    config.GridViewName = QStringLiteral("dokumenty_kontrahenci");
    SetListing(config);
    DBView->setColumnHidden(DBView->columnOf(QStringLiteral("DBViewRecordOwner")), true);
    HideTabs();
    PrintButton->hide();
    CancelButton->hide();
    // Changing the parent hides a widget in Qt, so it has to be shown explicitly.
    show();
    SendActivationRequest();
}

// Links the picked contractors to the document, then selects the link whose id came back and
// reports it as added.
void TDocumentCustomersForm::AddButtonClick()
{
    if (!FormEditable() || _sub_id <= 0)
        return;
    const QList<int> chosen = pickCustomers(frameworkContext());
    if (chosen.isEmpty())
        return;
    int last = 0;
    try {
        last = linkDocumentCustomers(frameworkContext().db, _sub_id, chosen, frameworkContext().userId());
    } catch (const std::exception &) {
        // A link that could not be written shows as missing when the rows are read again.
    }
    if (last <= 0)
        return;
    DBView->clearSelection();
    LocalQueryRefresh();
    DBView->locate(last);
    notifyChanged(last, fw::RecordChange::Added);
}

// Removes the marked links, or the current one when none is marked; the contractors themselves
// stay. Listeners get one notice with the first id: removing links 41, 42 and 43 reports 41.
void TDocumentCustomersForm::DeleteButtonClick()
{
    if (!FormEditable())
        return;
    QList<int> links = DBView->selectedIds();
    if (links.isEmpty() && GetSelectedID() > 0)
        links << GetSelectedID();
    if (links.isEmpty())
        return;
    if (!confirmRemovingSelected())
        return;
    try {
        unlinkDocumentCustomers(frameworkContext().db, links);
        notifyChanged(links.constFirst(), fw::RecordChange::Deleted);
    } catch (const std::exception &) {
        // The list shows the links as they are once read again.
    }
    DBView->clearSelection();
    LocalQueryRefresh();
    GridGoFirst();
}

// Also works when the list is read-only: the contractor's window then opens without editing.
// Editing needs both an editable list and the user's edit right for contractors.
void TDocumentCustomersForm::EditButtonClick()
{
    if (GetSelectedID() <= 0)
        return;
    const int customer = ViewGetField(QStringLiteral("customer_id")).toInt();
    ShowContractorWindow(frameworkContext(), this, customer,
                         FormEditable() && frameworkContext().session.CheckPrivEdit(kContractors), windowTitle());
    // The link id is taken before the rows are read again, so that the same row can be found
    // afterwards.
    const int link = GetSelectedID();
    LocalQueryRefresh();
    DBView->locate(link);
}

DocumentCustomersPage::DocumentCustomersPage(TDokumentyNowyForm &window) : m_window(window)
{
    m_panel = new QWidget;
    m_panel->setObjectName(QStringLiteral("CustomersPanelBorder"));
    new QVBoxLayout(m_panel);
}

// Creates the list once. A document without an id has nothing to link to yet, so creation waits
// for a load that brings one; later loads leave the existing list alone.
void DocumentCustomersPage::load(const DocumentState &state)
{
    if (DocumentCustomers || state.id <= 0)
        return;
    // The panel is the parent and so deletes the list along with itself.
    DocumentCustomers = new TDocumentCustomersForm(m_window.frameworkContext(), m_panel);
    DocumentCustomers->dockInto(m_panel, state.id);
    DocumentCustomers->SetFormEditable(state.editable);
    m_window.Metryczka->CustomersPanelLabel->show();
}

void DocumentCustomersPage::refresh(const DocumentState &state)
{
    // Passes the flag on only when it differs from what the list already has.
    if (DocumentCustomers && DocumentCustomers->FormEditable() != state.editable)
        DocumentCustomers->SetFormEditable(state.editable);
}

void DocumentCustomersPage::refreshList()
{
    if (DocumentCustomers)
        DocumentCustomers->LocalQueryRefresh();
}

} // namespace arvena::documents
