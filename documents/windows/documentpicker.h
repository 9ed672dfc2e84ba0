#pragma once
#include "framework/windows/formlistingform.h"

namespace arvena::documents {

class TDokumentyNowyForm;

// The document register as the document window opens it: rows in document
// windows, caption "Dokumenty".
fw::ListingConfig documentListing();
// The user may use the documents module; otherwise told so, false.
bool moduleGranted(TDokumentyNowyForm &window);
// One document picked from the register under `condition` (0: none picked).
int pickDocument(TDokumentyNowyForm &window, const QString &condition);
// The current row of the document register open in the main window; 0
// when it has none, and when it is not open, after telling the user so.
int focusedDocumentOfOpenRegister(TDokumentyNowyForm &window);
// The question "…" titled "Potwierdź", No preselected: true for Yes.
bool confirmedByUser(const QString &question);

} // namespace arvena::documents
