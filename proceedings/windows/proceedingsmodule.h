#pragma once
#include "framework/windows/clientmodule.h"

namespace arvena::proceedings {

// Proceedings and tasks: the proceedings register docked as the proceedings
// module (the ribbon's "Postępowania", also opened by the command-line
// request), the task register as the tasks module (the ribbon's "Zadania"),
// and the stage window for the document register's running proceedings.
fw::ModuleDeclaration proceedingsModule(fw::ModuleHost &host);

} // namespace arvena::proceedings
