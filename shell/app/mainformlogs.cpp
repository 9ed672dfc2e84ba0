/*
 * Registers the operation log and the data audit as docked modules, each with a factory for its
 * list and one for its record window. The button names go into m_ribbonActions first, because
 * registerModule ends by enabling the ribbon buttons.
 */
#include "shell/app/mainform.h"

#include "framework/core/frameworkcontext.h"
#include "shell/logs/dataauditsform.h"
#include "shell/logs/logsform.h"

namespace arvena {

// The operation log and the data audit: docked module registers.
void TMainForm::connectLogs()
{
    m_ribbonActions.insert(QStringLiteral("DataChangeLogsBtn"));
    m_ribbonActions.insert(QStringLiteral("DataAuditsBtn"));
    // The list is created with the page as its parent, so the page deletes it.
    registerModule(
        QStringLiteral("system_logs"),
        [this](QWidget *page) -> QWidget * { return new logs::TLogsForm(frameworkContext(), page); },
        [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
            return new logs::TLogsEditForm(owner->frameworkContext(), owner);
        });
    registerModule(
        QStringLiteral("system_data_audits"),
        [this](QWidget *page) -> QWidget * { return new logs::TDataAuditsForm(frameworkContext(), page); },
        [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
            return new logs::TDataAuditsEditForm(owner->frameworkContext(), owner);
        });
}

} // namespace arvena
