#pragma once
#include "framework/windows/formlistingform.h"

namespace arvena::documents {

// The plain register of documents: the live documents and the finished or
// cancelled proceedings (not those being prepared or running), with the
// document window as their record window.
class TDokumentyForm : public fw::TFormListingForm {
    Q_OBJECT
public:
    TDokumentyForm(fw::FrameworkContext &ctx, QWidget *owner);
};

} // namespace arvena::documents
