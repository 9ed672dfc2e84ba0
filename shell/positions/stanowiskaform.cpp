/*
 * Shows the assignments listing with the assigned user's column and adds its own name and
 * translation.
 */
#include "shell/positions/stanowiskaform.h"

namespace arvena {

TStanowiskaForm::TStanowiskaForm(fw::FrameworkContext &ctx, QWidget *owner) : AssignmentsListing(ctx, owner, true)
{
    setObjectName(QStringLiteral("StanowiskaForm"));
    translateForm(QStringLiteral("Stanowiska"));
}

} // namespace arvena
