#pragma once
#include "framework/windows/formlistingform.h"

namespace arvena {

// Runs a register modally as a picker of one row of `table` (also its
// layout's name) under `caption`: no tabs, no printing. The chosen id, 0
// when cancelled.
int pickOne(fw::TFormListingForm &picker, const QString &table, const QString &caption);

} // namespace arvena
