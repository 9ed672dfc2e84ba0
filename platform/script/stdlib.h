#pragma once
#include "platform/script/compiler.h"

namespace arvena::script {

// Fills `lib` with the standard functions, constants and classes (TObject,
// TStringList) that every script sees unless a registered name shadows them.
void installStandardLibrary(Library &lib);

} // namespace arvena::script
