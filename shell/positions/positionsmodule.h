#pragma once
#include "framework/windows/clientmodule.h"

namespace arvena {

// Positions: the tree of positions and groups, and users on positions with
// their superiors and deputies.
fw::ModuleDeclaration positionsModule(fw::ModuleHost &host);

} // namespace arvena
