#pragma once
#include "framework/windows/clientmodule.h"

namespace arvena {

// The settings tab: company data, program settings, the ordered and tree
// dictionaries and the additional-field definitions.
fw::ModuleDeclaration settingsModule(fw::ModuleHost &host);

} // namespace arvena
