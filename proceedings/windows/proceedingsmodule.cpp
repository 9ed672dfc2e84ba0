#include "proceedings/windows/proceedingsmodule.h"

#include "documents/windows/dokumentyform.h"
#include "framework/windows/registerruns.h"
#include "proceedings/core/taskrules.h"
#include "proceedings/windows/documenttaskspage.h"
#include "proceedings/windows/edycjaetapuform.h"
#include "proceedings/windows/postepowaniaform.h"
#include "proceedings/windows/postepowanieetapyform.h"
#include "proceedings/windows/proceedingpage.h"
#include "proceedings/windows/szablonypostepowanform.h"
#include "proceedings/windows/szablonypostepowannowyform.h"
#include "proceedings/windows/templateloadpage.h"
#include "proceedings/windows/zadaniaform.h"
#include "proceedings/windows/zadanianowyform.h"
#include "shell/core/translation/translation.h"

namespace arvena::proceedings {

namespace {
// "Szablony dokumentów": the template register as a window of its own.
void openTemplates(fw::ModuleHost &host)
{
    TSzablonyPostepowanForm form(host.frameworkContext(), host.ownerWindow());
    fw::ModalLook look{host.commandIcon(QStringLiteral("SzablonyPostepowanBtn"))};
    look.hideTabs = false;
    fw::ListingConfig config = TSzablonyPostepowanForm::listing(TranslateText(QStringLiteral("Szablony dokumentów")));
    // The template window may read field values of the document focused in the documents module.
    config.FormClass = [&host](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        auto *window = new TSzablonyPostepowanNowyForm(owner->frameworkContext(), owner);
        window->FindDocumentRegister = [&host] { return host.dockedRegister(QStringLiteral("moduly_dokumenty")); };
        return window;
    };
    fw::showRegisterModal(form, config, look);
}
} // namespace

fw::ModuleDeclaration proceedingsModule(fw::ModuleHost &host)
{
    fw::ModuleDeclaration module;
    module.name = QStringLiteral("proceedings");

    fw::DockedRegister proceedings;
    proceedings.key = QStringLiteral("moduly_postepowania");
    proceedings.make = [&host](QWidget *page) -> QWidget * {
        auto *form = new TPostepowaniaForm(host.frameworkContext(), page);
        form->FindRegister = [&host](const QString &key) { return host.dockedRegister(key); };
        form->LanguageCode = host.languageCode();
        form->setSummaryPrinting(documents::SummaryPrinting::of(host));
        return form;
    };
    // A running proceeding's row opens the stage window instead (the register decides).
    proceedings.formClass = &TPostepowaniaForm::createDocumentWindow;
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
    // The document register opens a running proceeding in the stage window.
    documents::installedDocumentRegisterHooks().openRunningProceeding = [](documents::TDokumentyForm *form,
                                                                           int documentId) {
        TPostepowanieEtapyForm::open(form->frameworkContext(), form, documentId, form->FormEditable() && form->_edit);
        form->LocalQueryRefresh();
    };
    // Proceedings being prepared show their path and start in the document window.
    ProceedingPage::install(documents::installedDocumentHooks());
    TemplateLoadPage::install(documents::installedDocumentHooks());
    module.commands.append({QStringLiteral("SzablonyPostepowanBtn"), QStringLiteral("ustawienia_szablony_postepowan"),
                            [&host] { openTemplates(host); }});
    // Other windows (the file templates) pick a template through this register: before showing it
    // they may set its "DocumentTypeId" property; its record window comes with it (`_form_class`).
    module.pickers.insert(
        QStringLiteral("TSzablonyPostepowanForm"),
        [&host](QWidget *owner, const fw::ListingConfig &config, const fw::UserFieldDef &) -> fw::TFormListingForm * {
            auto *form = new TSzablonyPostepowanForm(host.frameworkContext(), owner);
            fw::ListingConfig own = config;
            if (!own.FormClass)
                own.FormClass = &TSzablonyPostepowanForm::createRecordWindow;
            form->SetListing(own);
            return form;
        });
    return module;
}

} // namespace arvena::proceedings
