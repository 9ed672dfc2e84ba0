#pragma once
#include "framework/windows/formlistingform.h"

namespace arvena {

// The users' assignments to positions (`stanowiska_uzytkownicy`) as a list:
// the position's path, its superior position, the deputy in red and the
// remarks; with the assigned user too, red and struck out when inactive.
class AssignmentsListing : public fw::TFormListingForm {
    Q_OBJECT
protected:
    AssignmentsListing(fw::FrameworkContext &ctx, QWidget *owner, bool withUser);
};

} // namespace arvena
