/*
 * Passes the preview a setup step that translates the form and installs the caller's error
 * handler, but only if there is one.
 */
#include "framework/listoutput/showpreview.h"

#include "platform/report/previewform.h"
#include "shell/core/translation/translation.h"

namespace arvena {

void ShowReportPreview(const report::PreparedReport &report,
                       const std::function<void(const std::exception &)> &showError)
{
    report::ShowPreview(report, TranslateText, [&](report::TPreviewForm &form) {
        TranslateForm(&form, QString());
        if (showError)
            form.setErrorHandler(showError);
    });
}

} // namespace arvena
