#pragma once
#include "framework/windows/clientmodule.h"

namespace arvena::logs {

// The operation log and the data audit review: docked registers.
fw::ModuleDeclaration logsModule(fw::ModuleHost &host);

} // namespace arvena::logs
