#include "proceedings/windows/proceedingsmodule.h"

#include "proceedings/core/taskrules.h"
#include "proceedings/windows/documenttaskspage.h"
#include "proceedings/windows/edycjaetapuform.h"
#include "proceedings/windows/proceedingpage.h"
#include "proceedings/windows/zadaniaform.h"
#include "proceedings/windows/zadanianowyform.h"

namespace arvena::proceedings {

fw::ModuleDeclaration proceedingsModule(fw::ModuleHost &host)
{
    fw::ModuleDeclaration module;
    module.name = QStringLiteral("proceedings");

    fw::DockedRegister proceedings;
    proceedings.key = QStringLiteral("moduly_postepowania");
    // Whoever may use the module opens a proceeding for editing: its stages decide what he may change.
    proceedings.permissionFilter = [](fw::FrameworkContext &, const QString &) { return QStringLiteral("*+*"); };
    // Who acts for whom (substitutes, deputies on positions) decides whose proceedings a user sees.
    proceedings.followedTables = ActingForTables();
    // The command-line requests "S" and "U" are served by the proceedings register.
    proceedings.startLetters = QStringLiteral("SU");
    proceedings.startTable = QStringLiteral("dokumenty");
    module.registers.append(proceedings);

    fw::DockedRegister tasks;
    tasks.key = QStringLiteral("moduly_zadania");
    tasks.make = [&host](QWidget *page) -> QWidget * {
        auto *form = new TZadaniaForm(host.frameworkContext(), page);
        form->FindRegister = [&host](const QString &key) { return host.dockedRegister(key); };
        return form;
    };
    tasks.formClass = &TZadaniaNowyForm::create;
    tasks.followedTables = ActingForTables();
    module.registers.append(tasks);
    module.pickers.insert(QStringLiteral("TZadaniaForm"), TZadaniaForm::picker(host.frameworkContext()));
    installDocumentTasksPage();

    // The paths of templates, of users' default paths and of proceedings are edited stage by stage here.
    host.frameworkContext().editPlannedStage = [&host](QWidget *owner, const QString &table, int rowId,
                                                       bool editable) {
        return EditPlannedStage(host.frameworkContext(), owner, table, rowId, editable);
    };
    // Proceedings being prepared show their path and start in the document window.
    ProceedingPage::install(documents::installedDocumentHooks());
    return module;
}

} // namespace arvena::proceedings
