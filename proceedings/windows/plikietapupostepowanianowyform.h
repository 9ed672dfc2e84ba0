#pragma once
#include "documents/windows/plikinowyform.h"

namespace arvena::proceedings {

// "Plik dokumentu" of a proceeding stage: one file copy of a stage's history
// row, added at the stage or carried over from an earlier one. The stage
// window opens it; with Tag set the user may rename and describe the copy but
// not replace its content. A file template marked for filling is filled with
// the document's data as it is stored, without asking.
class TPlikiEtapuPostepowaniaNowyForm : public documents::TPlikiNowyForm {
    Q_OBJECT
public:
    // `owner` is the stage window when there is one: its document type picks
    // the file templates and its document fills their markers.
    TPlikiEtapuPostepowaniaNowyForm(fw::FrameworkContext &ctx, QWidget *owner);

    // Non-zero: the content may not be replaced.
    int Tag = 0;

protected:
    void AppendSQL() override;
    void RefreshForm() override;
    bool SaveFields() override;
    void takeTemplateRow(const QSqlRecord &row) override;
    void dropTemplateRow() override;

private:
    // The owner stage window's record, or nullptr.
    fw::TFormClassForm *stageWindow() const;

    bool _wypelnij_dokument = false;
};

} // namespace arvena::proceedings
