#pragma once
#include "framework/windows/clientmodule.h"

namespace arvena::proceedings {

// Proceedings and tasks: the task register docked as the tasks module (the
// ribbon's "Zadania"), and what the proceedings register will need of the
// client.
fw::ModuleDeclaration proceedingsModule(fw::ModuleHost &host);

} // namespace arvena::proceedings
