#pragma once
#include "documents/windows/plikinowyform.h"

class QCheckBox;

namespace arvena::documents {

// The record window of one file of a proceeding template: a stored file that
// is copied into each document made from the template, filled there with the
// document's data when so marked.
class TPlikiSzablonuNowyForm : public TPlikiNowyForm {
    Q_OBJECT
public:
    TPlikiSzablonuNowyForm(fw::FrameworkContext &ctx, QWidget *owner);

    QCheckBox *DBwypelnij_dokument = nullptr;

protected:
    void AppendSQL() override;
    void RefreshForm() override;
    // "Edytuj pola szablonu" offers the markers of a document of the
    // proceeding template's type.
    std::unique_ptr<TemplateMarkerSource> templateFieldMarkers() override;

private:
    // The document type chosen in the proceeding template's window (0: none).
    int templateDocumentType() const;
};

} // namespace arvena::documents
