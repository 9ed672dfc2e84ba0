#pragma once
#include "framework/windows/clientmodule.h"

namespace arvena {

// The statistical reports: each report button opens its settings window.
fw::ModuleDeclaration reportsModule(fw::ModuleHost &host);

} // namespace arvena
