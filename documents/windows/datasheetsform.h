#pragma once
#include "framework/windows/formlistingform.h"

namespace arvena::documents {

// The register of datasheets: the workbooks scripts and text templates
// compute with, inactive ones in silver, the names of active ones in bold.
class TDatasheetsForm : public fw::TFormListingForm {
    Q_OBJECT
public:
    TDatasheetsForm(fw::FrameworkContext &ctx, QWidget *owner);

private:
    void drawCell(QStyleOptionViewItem &option, const QModelIndex &index) const;
};

} // namespace arvena::documents
