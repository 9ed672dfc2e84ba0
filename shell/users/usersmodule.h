#pragma once
#include "framework/windows/clientmodule.h"

namespace arvena::users {

// User administration: the users register with its record window, the
// permission levels and the rights catalogue, the users picker of additional
// fields, and each user's deputies on his positions.
fw::ModuleDeclaration usersModule(fw::ModuleHost &host);

} // namespace arvena::users
