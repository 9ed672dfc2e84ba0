#include "documents/windows/documentsmodule.h"

#include "documents/windows/datasheetservice.h"
#include "documents/windows/dokumentyform.h"
#include "documents/windows/dokumentynowyform.h"
#include "documents/windows/plikidokumentupage.h"
#include "documents/windows/typydokumentowform.h"
#include "documents/windows/typydokumentownowyform.h"
#include "framework/windows/registerruns.h"

namespace arvena::documents {

namespace {
void openDocumentTypes(fw::ModuleHost &host)
{
    TTypyDokumentowForm form(host.frameworkContext(), host.ownerWindow());
    fw::ListingConfig config = fw::listingOf(QStringLiteral("typy_dokumentow"),
                                             QStringLiteral("ustawienia_typy_dokumentow"),
                                             QStringLiteral("Typy dokumentów"));
    config.FormClass = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new TTypyDokumentowNowyForm(owner->frameworkContext(), owner);
    };
    fw::showRegisterModal(form, config, {host.commandIcon(QStringLiteral("TypyDokumentowBtn"))});
}
} // namespace

fw::ModuleDeclaration documentsModule(fw::ModuleHost &host)
{
    // The pages of this module go into every document window, once per run.
    static const bool pagesInstalled = (installFilesPage(installedDocumentHooks()), true);
    Q_UNUSED(pagesInstalled);
    fw::ModuleDeclaration module;
    module.name = QStringLiteral("documents");
    installDatasheetService(host.frameworkContext());
    // "Dokumenty": the register of documents docked as a module page.
    fw::DockedRegister documents;
    documents.key = QStringLiteral("moduly_dokumenty");
    documents.make = [&host](QWidget *page) -> QWidget * { return new TDokumentyForm(host.frameworkContext(), page); };
    documents.formClass = [&host](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        auto *window = new TDokumentyNowyForm(owner->frameworkContext(), owner);
        window->FindDocumentRegister = [&host] { return host.dockedRegister(QStringLiteral("moduly_dokumenty")); };
        return window;
    };
    documents.followedTables = {QStringLiteral("typy_dokumentow")};
    module.registers.append(documents);
    module.commands.append({QStringLiteral("TypyDokumentowBtn"), QStringLiteral("ustawienia_typy_dokumentow"),
                            [&host] { openDocumentTypes(host); }});
    return module;
}

} // namespace arvena::documents
