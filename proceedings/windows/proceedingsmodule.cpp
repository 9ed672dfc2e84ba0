#include "proceedings/windows/proceedingsmodule.h"

namespace arvena::proceedings {

namespace {
// Who acts for whom (substitutes, deputies on positions) decides whose
// proceedings and tasks a user sees.
const QStringList kActingFor = {QStringLiteral("uzytkownicy"), QStringLiteral("stanowiska_uzytkownicy")};
} // namespace

fw::ModuleDeclaration proceedingsModule(fw::ModuleHost &)
{
    fw::ModuleDeclaration module;
    module.name = QStringLiteral("proceedings");

    fw::DockedRegister proceedings;
    proceedings.key = QStringLiteral("moduly_postepowania");
    // Whoever may use the module opens a proceeding for editing: its stages decide what he may change.
    proceedings.permissionFilter = [](fw::FrameworkContext &, const QString &) { return QStringLiteral("*+*"); };
    proceedings.followedTables = kActingFor;
    // The command-line requests "S" and "U" are served by the proceedings register.
    proceedings.startLetters = QStringLiteral("SU");
    proceedings.startTable = QStringLiteral("dokumenty");
    module.registers.append(proceedings);

    fw::DockedRegister tasks;
    tasks.key = QStringLiteral("moduly_zadania");
    tasks.followedTables = kActingFor;
    module.registers.append(tasks);
    return module;
}

} // namespace arvena::proceedings
