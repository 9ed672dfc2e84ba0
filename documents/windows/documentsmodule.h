#pragma once
#include "framework/windows/clientmodule.h"

namespace arvena::documents {

// Documents: what the module offers the client.
fw::ModuleDeclaration documentsModule(fw::ModuleHost &host);

} // namespace arvena::documents
