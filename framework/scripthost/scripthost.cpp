#include "framework/scripthost/scripthost.h"

#include "framework/core/frameworkcontext.h"
#include "framework/scripthost/functions.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/widgets/editorbinding.h"
#include "platform/db/statementdeadline.h"
#include "platform/script/convert.h"
#include "shell/core/services/usersession.h"

#include <QDebug>
#include <QScopeGuard>

namespace arvena::scripthost {

namespace {

using script::Value;

// Every family of the catalogue, registered in this order for every compile.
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

struct SystemValue {
    const char *name;
    const char *type;
    Value value;
};

std::vector<SystemValue> systemValues(const ScriptHostContext &host, const ScriptEvent &e)
{
    const UserSession &s = host.session();
    return {
        {"sysEvent", "String", e.event},
        {"sysIsProceeding", "Boolean", e.isProceeding},
        {"sysActionId", "Integer", e.actionId},
        {"sysStage", "String", e.stage},
        {"sysStageMode", "Integer", e.stageMode},
        {"sysProceedingStepId", "Integer", e.stepId},
        {"sysIsAdminLogged", "Boolean", s.IsAdmin()},
        {"sysUserId", "Integer", s.userID()},
        {"sysUserLogin", "String", s.UserName()},
        {"sysUserName", "String", s.FullUserName()},
        {"sysUserLanguage", "String", s.UserLanguage()},
        {"sysIsEdited", "Boolean", e.isEdited},
        {"sysLastEditedFileName", "String", e.lastEditedFileName},
        {"sysLastEditedFileIdentifier", "String", e.lastEditedFileIdentifier},
        {"sysLastEditedRow", "String", e.lastEditedRow},
        {"sysLastEditedDatasetName", "String", e.lastEditedDatasetName},
        {"sysLastEditedDatasetRecordId", "Integer", e.lastEditedDatasetRecordId},
        {"sysCurrentDocumentId", "Integer", host.window ? host.window->scriptDocumentId() : 0},
    };
}

// A field of the grid that the script sees as a variable.
struct FieldVariable {
    QString name;   // the internal name
    QString column; // the row's name
    QChar type;
    fw::EditorBinding *binding = nullptr;
};

std::vector<FieldVariable> fieldsOf(fw::AddFieldsGrid *grid)
{
    std::vector<FieldVariable> fields;
    if (grid)
        for (const fw::UserFieldDef &def : grid->fieldDefs()) {
            fw::EditorBinding *binding = grid->fieldBinding(def.fieldName);
            if (def.id != 0 && !def.paramsLine().isEmpty() && binding)
                fields.push_back({def.internalName, def.fieldName, def.fieldType, binding});
        }
    return fields;
}

// What a compiled program depends on besides the catalogue.
QString programKey(const QString &script, const std::vector<FieldVariable> &fields)
{
    QString key = script;
    for (const FieldVariable &f : fields)
        key += QChar(0) + f.name + QLatin1Char(':') + f.type;
    return key;
}

void warnHidden(const FieldVariable &f, const script::Engine &engine)
{
    qWarning().noquote() << "additional field" << f.column << "is not visible to scripts:" << engine.error().message;
}

// Whether each field became a variable: one badly named field must not break
// every script of its type.
std::vector<bool> addFieldVariables(script::Engine &engine, const std::vector<FieldVariable> &fields)
{
    std::vector<bool> added;
    for (const FieldVariable &f : fields) {
        added.push_back(engine.addVariable(f.name, variableType(f.type)));
        if (!added.back())
            warnHidden(f, engine);
    }
    return added;
}

// Gives the variables the fields' values and keeps the fields to write back:
// those that are variables and whose value the variable could take.
void setFieldVariables(script::Engine &engine, std::vector<FieldVariable> &fields, const std::vector<bool> &added)
{
    std::vector<FieldVariable> kept;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!added[i])
            continue;
        if (engine.setVariable(fields[i].name, fieldValue(*fields[i].binding))) {
            kept.push_back(fields[i]);
        } else {
            warnHidden(fields[i], engine);
            engine.setVariable(fields[i].name, Value::null());
        }
    }
    fields = std::move(kept);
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

// Everything but the fields, on an empty engine.
bool ScriptHost::registerNames()
{
    if (!m_engine.clear() || !registerCatalogue())
        return false;
    for (const SystemValue &v : systemValues(m_context, {}))
        m_engine.addReadOnlyVariable(QString::fromLatin1(v.name), QString::fromLatin1(v.type), v.value);
    return m_engine.addVariable(QStringLiteral("ErrorMessage"), QStringLiteral("String"), QString());
}

void ScriptHost::setSystemValues(const ScriptEvent &event)
{
    for (const SystemValue &v : systemValues(m_context, event))
        m_engine.setVariable(QString::fromLatin1(v.name), v.value);
    m_engine.setVariable(QStringLiteral("ErrorMessage"), QString());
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

    fw::AddFieldsGrid *grid = window.scriptGrid();
    std::vector<FieldVariable> fields = fieldsOf(grid);
    // The program compiled last serves every run of the same text over the same fields.
    if (const QString key = programKey(script, fields); key != m_compiledKey || !m_engine.isCompiled()) {
        m_compiledKey.clear();
        if (!registerNames())
            return m_engine.errorText();
        m_fieldsAccepted = addFieldVariables(m_engine, fields);
        m_engine.setScript(script);
        ++m_compileCount;
        if (!m_engine.compile())
            return m_engine.error().message + QStringLiteral(" (") + m_engine.error().position.text()
                   + QLatin1Char(')');
        m_compiledKey = key;
    }
    setSystemValues(event);
    setFieldVariables(m_engine, fields, m_fieldsAccepted);
    {
        // A statement still running when the time limit passes is cancelled,
        // so a script cannot hold the client in a slow query. The cancel comes
        // a moment after the engine's own limit, so that when the statement
        // returns the engine ends the run.
        constexpr int kCancelAfterLimitMs = 10;
        const int limit = m_engine.timeLimit();
        const db::StatementDeadline deadline(m_context.db(), limit > 0 ? limit + kCancelAfterLimitMs : 0);
        m_engine.execute(); // a run-time error ends the run; what the script left still counts
    }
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
