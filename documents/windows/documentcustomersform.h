#pragma once
#include "documents/windows/documentpage.h"
#include "framework/windows/formlistingform.h"

namespace arvena::documents {

// The contractors of one document (its id is the listing's sub-id), docked
// in the document window: contractors are added through the contractor
// register as a picker, links removed, a contractor's window opened.
class TDocumentCustomersForm : public fw::TFormListingForm {
    Q_OBJECT
public:
    TDocumentCustomersForm(fw::FrameworkContext &ctx, QWidget *owner);

    // Docks the list into `panel` for document `documentId` as the document
    // window shows it, and shows it.
    void dockInto(QWidget *panel, int documentId);

    void AddButtonClick() override;
    void DeleteButtonClick() override;
    void EditButtonClick() override;
    void DBViewCellDblClick() { EditButtonClick(); }

    // Picks contractors; the ids chosen (none: cancelled). The contractor
    // register by default; tests put their own picker here.
    std::function<QList<int>(fw::FrameworkContext &ctx)> pickCustomers;
};

// "Kontrahenci przypisani do dokumentu" on "Metryczka dokumentu": the list
// above, docked once the row exists, editable with the window.
class DocumentCustomersPage : public DocumentPage {
public:
    explicit DocumentCustomersPage(TDokumentyNowyForm &window);

    PagePlace place() const override { return PagePlace::ContractorsPanel; }
    QWidget *widget() override { return m_panel; }
    void load(const DocumentState &state) override;
    void refresh(const DocumentState &state) override;

    // Reads the links again, when the list is there.
    void refreshList();

    TDocumentCustomersForm *DocumentCustomers = nullptr;

private:
    TDokumentyNowyForm &m_window;
    QWidget *m_panel;
};

// How the contractor register is shown as a picker: a condition on its
// rows (K. the contractor), its caption and layout, the permission filter.
struct CustomerPick {
    QString condition;
    QString caption;
    QString layout;
    QString permissionFilter;
};

// The contractor register as a picker of several contractors.
QList<int> pickCustomersFromRegister(fw::FrameworkContext &ctx, const CustomerPick &how = {});

} // namespace arvena::documents
