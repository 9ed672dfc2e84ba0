#include "documents/windows/documentsmodule.h"

namespace arvena::documents {

fw::ModuleDeclaration documentsModule(fw::ModuleHost &)
{
    fw::ModuleDeclaration module;
    module.name = QStringLiteral("documents");
    return module;
}

} // namespace arvena::documents
