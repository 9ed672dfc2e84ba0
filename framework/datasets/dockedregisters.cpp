/*
 * Searches the main window's child registers for the first embedded one with the given module name
 * and returns its selected id, skipping registers that are windows of their own.
 */
#include "framework/datasets/dockedregisters.h"

#include "framework/core/frameworkcontext.h"
#include "framework/windows/formlistingform.h"

namespace arvena::fw {

std::optional<int> DockedRegisterCurrentId(const FrameworkContext &ctx, const QString &module)
{
    if (!ctx.mainWindow)
        return std::nullopt;
    for (TFormListingForm *form : ctx.mainWindow->findChildren<TFormListingForm *>()) {
        if (form->isWindow() || form->_ModuleName != module)
            continue;
        return form->GetRecordsCount() > 0 ? form->GetSelectedID() : 0;
    }
    return std::nullopt;
}

} // namespace arvena::fw
