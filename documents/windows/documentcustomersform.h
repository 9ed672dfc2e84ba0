#pragma once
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

// The contractor register as a picker of several contractors.
QList<int> pickCustomersFromRegister(fw::FrameworkContext &ctx);

} // namespace arvena::documents
