#pragma once
#include "shell/positions/assignmentslisting.h"

namespace arvena {

// "Zarządzanie stanowiskami": which user holds which position, under which
// superior position, and who stands in for him there.
class TStanowiskaForm : public AssignmentsListing {
    Q_OBJECT
public:
    TStanowiskaForm(fw::FrameworkContext &ctx, QWidget *owner);
};

} // namespace arvena
