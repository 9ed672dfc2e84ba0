/*
 * Builds the declaration of the logs module: two docked registers, each with a key, a factory for
 * its page, a factory for its entry form and a permission filter. Nothing is opened here, since
 * the factories are lambdas that run later. Both page factories keep a reference to the host, so
 * it must outlive the returned declaration.
 */
#include "shell/logs/logsmodule.h"

#include "shell/logs/dataauditsform.h"
#include "shell/logs/logsform.h"

namespace arvena::logs {

fw::ModuleDeclaration logsModule(fw::ModuleHost &host)
{
    fw::ModuleDeclaration module;
    module.name = QStringLiteral("logs");

    fw::DockedRegister log;
    log.key = QStringLiteral("system_logs");
    log.make = [&host](QWidget *page) -> QWidget * { return new TLogsForm(host.frameworkContext(), page); };
    log.formClass = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new TLogsEditForm(owner->frameworkContext(), owner);
    };
    // The mask is constant, whatever context and name are passed in, so no user's rights widen it.
    log.permissionFilter = [](fw::FrameworkContext &, const QString &) { return QStringLiteral("---"); };
    module.registers.append(log);

    fw::DockedRegister audits;
    audits.key = QStringLiteral("system_data_audits");
    audits.make = [&host](QWidget *page) -> QWidget * { return new TDataAuditsForm(host.frameworkContext(), page); };
    audits.formClass = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new TDataAuditsEditForm(owner->frameworkContext(), owner);
    };
    // Entries are corrected, never added or removed; several are approved at once.
    audits.permissionFilter = [](fw::FrameworkContext &, const QString &) { return QStringLiteral("-*-"); };
    audits.multiSelect = true;
    module.registers.append(audits);
    return module;
}

} // namespace arvena::logs
