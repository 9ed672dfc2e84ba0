#pragma once
#include "platform/report/prepared.h"

#include <exception>
#include <functional>

namespace arvena {

// The show protocol of every printout: a prepared report opens in a modal,
// translated preview that is freed when it closes; a report that was not
// prepared shows nothing. Failures of printing and saving inside the preview
// go to `showError` (the application error dialog).
void ShowReportPreview(const report::PreparedReport &report,
                       const std::function<void(const std::exception &)> &showError);

} // namespace arvena
