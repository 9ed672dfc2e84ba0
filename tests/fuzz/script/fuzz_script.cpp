// Compiles every input as a script (and as a routine signature) and runs what
// compiles with a small step budget; nothing may crash, hang or leak.
#include "platform/script/engine.h"

#include <cstddef>
#include <cstdint>

using namespace arvena::script;

namespace {

// Stands in for every host routine. Copying the first argument over the others also writes to var
// parameters, so GetAttachmentDetails puts the file identifier, a String, into ACreationDate as
// well. With no arguments the result is null.
Value echo(Object *, const QString &, const QString &, Params &params)
{
    for (std::size_t i = 1; i < params.size(); ++i)
        params[i] = params[0];
    return params.empty() ? Value::null() : params[0];
}

void registerHost(Engine &engine)
{
    engine.addConstant(QStringLiteral("sysUserId"), QStringLiteral("Integer"), Value(7));
    engine.addVariable(QStringLiteral("ErrorMessage"), QStringLiteral("String"));
    engine.addVariable(QStringLiteral("kwota"), QStringLiteral("Extended"), Value::null());
    engine.addFunction(QStringLiteral("function GetAttachmentDetails(AFileIdentifier: String; var AFileName, "
                                      "AFileDescription: String; var ACreationDate: TDateTime): Boolean"),
                       echo);
    engine.addFunction(QStringLiteral("function SendMail(ARecipientName, AEmail: String; ACCEmails: String = ''; "
                                      "AHighPriority: Boolean = False): Boolean"),
                       echo);
    // The class comes first because the method and the object after it refer to it by name.
    engine.addClass(QStringLiteral("TSpreadsheetsHelper"), QStringLiteral("TObject"));
    engine.addMethod(QStringLiteral("TSpreadsheetsHelper"),
                     QStringLiteral("function GetCellValue(AIdentifier, ASheetName, ACell: String): Variant"), echo);
    engine.addObject(QStringLiteral("SpreadsheetsHelper"), QStringLiteral("TSpreadsheetsHelper"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    Engine engine;
    registerHost(engine);
    // The same input is tried as a routine signature, before it is set as the script.
    engine.addFunction(text, echo);
    // The step budget ends endless loops, and the limit of 65536 on text length keeps a script
    // from filling memory by doubling a string.
    engine.setStepBudget(2000);
    engine.setMaxTextLength(1 << 16);
    engine.setScript(text);
    if (engine.compile())
        engine.execute();
    // Read whether or not the script compiled or ran.
    engine.variable(QStringLiteral("ErrorMessage"));
    return 0;
}
