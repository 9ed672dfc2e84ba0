#pragma once
#include "framework/windows/konfiguracjapozycjeform.h"

#include <QIcon>

namespace arvena::documents {

// The register of document types: names in their order, the default type
// marked; a new type goes last and the up and down buttons move a type
// among all (the first one up goes last).
class TTypyDokumentowForm : public fw::TKonfiguracjaPozycjeForm {
    Q_OBJECT
public:
    TTypyDokumentowForm(fw::FrameworkContext &ctx, QWidget *owner);
};

// Shows the register of document types ("Typy dokumentów") modally over
// `owner`, with its record window; `header` the picture of what opened it.
void showDocumentTypes(fw::FrameworkContext &ctx, QWidget *owner, const QIcon &header = {});

} // namespace arvena::documents
