#include "framework/scripthost/scripthost.h"

#include "framework/core/frameworkcontext.h"
#include "framework/scripthost/functions.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/widgets/editorbinding.h"
#include "platform/script/convert.h"
#include "shell/services/usersession.h"

#include <QDebug>
#include <QScopeGuard>

namespace arvena::scripthost {

namespace {

using script::Value;

// Every family of the catalogue, registered in this order on every run.
// clang-format off
const RegisterFamily kFamilies[] = {
    registerWorkbookFunctions,
    registerMathFunctions,
    registerHeaderFunctions,
    registerFieldFunctions,
    registerProceedingFunctions,
    registerUtilityFunctions,
    registerRecordFunctions,
    registerFileFunctions,
    registerMailFunctions,
};
// clang-format on

// A field of the grid that the script sees as a variable.
struct FieldVariable {
    QString name;   // the internal name
    QString column; // the row's name
    QChar type;
};

QString variableType(QChar type)
{
    switch (type.unicode()) {
    case 'N':
        return QStringLiteral("Integer");
    case 'D':
        return QStringLiteral("TDateTime");
    case 'C':
        return QStringLiteral("Boolean");
    case 'R':
        return QStringLiteral("Extended");
    default:
        return QStringLiteral("String");
    }
}

} // namespace

ScriptHost::ScriptHost(fw::FrameworkContext &fw) : m_context(fw) {}

bool ScriptHost::registerCatalogue()
{
    for (RegisterFamily family : kFamilies)
        if (!family(m_engine, m_context))
            return false;
    return true;
}

void ScriptHost::addConstants(const ScriptEvent &e)
{
    const UserSession &s = m_context.session();
    const auto add = [this](const char *name, const char *type, const Value &v) {
        m_engine.addConstant(QString::fromLatin1(name), QString::fromLatin1(type), v);
    };
    add("sysEvent", "String", e.event);
    add("sysIsProceeding", "Boolean", e.isProceeding);
    add("sysActionId", "Integer", e.actionId);
    add("sysStage", "String", e.stage);
    add("sysStageMode", "Integer", e.stageMode);
    add("sysProceedingStepId", "Integer", e.stepId);
    add("sysIsAdminLogged", "Boolean", s.IsAdmin());
    add("sysUserId", "Integer", s.userID());
    add("sysUserLogin", "String", s.UserName());
    add("sysUserName", "String", s.FullUserName());
    add("sysUserLanguage", "String", s.UserLanguage());
    add("sysIsEdited", "Boolean", e.isEdited);
    add("sysLastEditedFileName", "String", e.lastEditedFileName);
    add("sysLastEditedFileIdentifier", "String", e.lastEditedFileIdentifier);
    add("sysLastEditedRow", "String", e.lastEditedRow);
    add("sysLastEditedDatasetName", "String", e.lastEditedDatasetName);
    add("sysLastEditedDatasetRecordId", "Integer", e.lastEditedDatasetRecordId);
    add("sysCurrentDocumentId", "Integer", m_context.window ? m_context.window->scriptDocumentId() : 0);
}

QString ScriptHost::run(ScriptWindow &window, const QString &script, const ScriptEvent &event)
{
    if (m_running || script.trimmed().isEmpty())
        return {};
    m_running = true;
    m_context.window = &window;
    const auto leave = qScopeGuard([this] {
        m_context.window = nullptr;
        m_running = false;
    });
    m_engine.clear();
    if (!registerCatalogue())
        return m_engine.errorText();
    addConstants(event);
    m_engine.addVariable(QStringLiteral("ErrorMessage"), QStringLiteral("String"), QString());

    fw::AddFieldsGrid *grid = window.scriptGrid();
    std::vector<FieldVariable> fields;
    if (grid) {
        for (const fw::UserFieldDef &def : grid->fieldDefs()) {
            fw::EditorBinding *binding = grid->fieldBinding(def.fieldName);
            if (def.id == 0 || def.paramsLine().isEmpty() || !binding)
                continue;
            // One badly named field must not break every script of its type.
            if (!m_engine.addVariable(def.internalName, variableType(def.fieldType), fieldValue(*binding))) {
                qWarning().noquote() << "additional field" << def.fieldName
                                     << "is not visible to scripts:" << m_engine.error().message;
                continue;
            }
            fields.push_back({def.internalName, def.fieldName, def.fieldType});
        }
    }

    m_engine.setScript(script);
    if (!m_engine.compile())
        return m_engine.error().message + QStringLiteral(" (") + m_engine.error().position.text() + QLatin1Char(')');
    m_engine.execute(); // a run-time error ends the run; what the script left still counts
    if (!m_engine.error().message.isEmpty())
        qWarning().noquote() << "script" << event.event << "stopped:" << m_engine.errorText();
    const QString answer = script::toText(m_engine.variable(QStringLiteral("ErrorMessage")));

    if (grid)
        for (const FieldVariable &f : fields)
            if (fw::EditorBinding *binding = grid->fieldBinding(f.column))
                setFieldValue(*binding, m_engine.variable(f.name), false);
    return answer;
}

ScriptHost &scriptHostOf(fw::FrameworkContext &fw)
{
    if (!fw.scriptHost)
        fw.scriptHost = std::make_shared<ScriptHost>(fw);
    return *fw.scriptHost;
}

} // namespace arvena::scripthost
