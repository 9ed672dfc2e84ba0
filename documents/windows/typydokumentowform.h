#pragma once
#include "framework/windows/konfiguracjapozycjeform.h"

namespace arvena::documents {

// The register of document types: names in their order, the default type
// marked; a new type goes last and the up and down buttons move a type
// among all (the first one up goes last).
class TTypyDokumentowForm : public fw::TKonfiguracjaPozycjeForm {
    Q_OBJECT
public:
    TTypyDokumentowForm(fw::FrameworkContext &ctx, QWidget *owner);
};

} // namespace arvena::documents
