#include "shell/app/mainform.h"

#include "framework/windows/formlistingform.h"

namespace arvena {

// Found by table: the registers of documents are docked under more than one
// module key.
void TMainForm::refreshDocumentRegisters()
{
    for (const auto &item : MainWindows.items())
        if (fw::TFormListingForm *listing = GetFormListing(item.Form);
            listing && listing->_table == QLatin1String("dokumenty"))
            listing->RefreshAll();
}

} // namespace arvena
