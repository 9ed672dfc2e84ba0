#pragma once
#include "framework/windows/clientmodule.h"

namespace arvena::fw {

// User-defined data sets: the register of their definitions, the rows of
// each data set docked from the data-set menu, the picker of values from a
// data set.
ModuleDeclaration datasetsModule(ModuleHost &host);

} // namespace arvena::fw
