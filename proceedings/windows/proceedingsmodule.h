#pragma once
#include "framework/windows/clientmodule.h"

namespace arvena::proceedings {

// Proceedings and tasks: what their docked registers need of the client. The
// registers' windows come with the module's windows; until then the main
// window opens none.
fw::ModuleDeclaration proceedingsModule(fw::ModuleHost &host);

} // namespace arvena::proceedings
