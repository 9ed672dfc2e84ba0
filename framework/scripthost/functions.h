#pragma once
#include "framework/scripthost/hostcontext.h"

// The families of the script catalogue; each registers its functions with
// the engine for one run.
namespace arvena::scripthost {

bool registerMathFunctions(script::Engine &engine, ScriptHostContext &host);
bool registerUtilityFunctions(script::Engine &engine, ScriptHostContext &host);
bool registerHeaderFunctions(script::Engine &engine, ScriptHostContext &host);
bool registerFieldFunctions(script::Engine &engine, ScriptHostContext &host);
bool registerProceedingFunctions(script::Engine &engine, ScriptHostContext &host);
bool registerRecordFunctions(script::Engine &engine, ScriptHostContext &host);
bool registerFileFunctions(script::Engine &engine, ScriptHostContext &host);
bool registerWorkbookFunctions(script::Engine &engine, ScriptHostContext &host);
bool registerMailFunctions(script::Engine &engine, ScriptHostContext &host);

} // namespace arvena::scripthost
