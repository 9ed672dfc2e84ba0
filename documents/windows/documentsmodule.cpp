/*
 * Builds the declaration through which the client learns what the documents module offers: docked
 * registers, registers opened by pickers, and commands. Little is opened here; the declaration
 * carries closures that make a window when the client calls them. Those closures hold the host by
 * reference, so the host must outlive the declaration and whatever copies are taken of it. Two
 * things do happen at once: the document window's extra pages are installed and the datasheet
 * service is set up.
 */
#include "documents/windows/documentsmodule.h"

#include "documents/windows/datasheetseditform.h"
#include "documents/windows/datasheetservice.h"
#include "documents/windows/datasheetsform.h"
#include "documents/windows/documentpreviewpage.h"
#include "documents/windows/dokumentyform.h"
#include "documents/windows/dokumentynowyform.h"
#include "documents/windows/kontrahenciform.h"
#include "documents/windows/kontrahencinowyform.h"
#include "documents/windows/mailsform.h"
#include "documents/windows/plikidokumentupage.h"
#include "documents/windows/plikikontrahentaform.h"
#include "documents/windows/plikiszablonuform.h"
#include "documents/windows/szablonydokumentowform.h"
#include "documents/windows/typydokumentowform.h"
#include "framework/windows/registerruns.h"

namespace arvena::documents {

namespace {
// Runs the spreadsheet register as a modal window. The form lives on the stack, so it is gone when
// this function returns and nothing may keep a pointer to it.
void openDatasheets(fw::ModuleHost &host)
{
    TDatasheetsForm form(host.frameworkContext(), host.ownerWindow());
    fw::ListingConfig config = fw::listingOf(QStringLiteral("datasheets"), QStringLiteral("settings_datasheets"),
                                             QStringLiteral("Arkusze kalkulacyjne"), QStringLiteral("settings_datasheets"));
    // The record window takes the register as its owner and shares its context, so it needs
    // nothing captured from this function.
    config.FormClass = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new TDatasheetsEditForm(owner->frameworkContext(), owner);
    };
    fw::showRegisterModal(form, config, {host.commandIcon(QStringLiteral("DatasheetsBtn"))});
}

// "Kontrahenci": the contractor register docked as a module page.
fw::DockedRegister contractorsRegister(fw::ModuleHost &host)
{
    fw::DockedRegister contractors;
    contractors.key = QStringLiteral("moduly_kontrahenci");
    // The page passed in becomes the owner of the register made for it.
    contractors.make = [&host](QWidget *page) -> QWidget * {
        return new TKontrahenciForm(host.frameworkContext(), page);
    };
    contractors.formClass = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new TKontrahenciNowyForm(owner->frameworkContext(), owner);
    };
    contractors.followedTables = {QStringLiteral("kontrahenci_kategorie"), QStringLiteral("kategorie_firm")};
    return contractors;
}

// "Wysłane wiadomości": the mail queue register. Its rows are written in the
// mail window, which it opens itself; the record window is never made.
fw::DockedRegister mailsRegister(fw::ModuleHost &host)
{
    fw::DockedRegister mails;
    mails.key = QStringLiteral("modules_mails");
    mails.make = [&host](QWidget *page) -> QWidget * { return new TMailsForm(host.frameworkContext(), page); };
    mails.formClass = [](fw::TFormListingForm *) -> fw::TFormClassForm * { return nullptr; };
    return mails;
}

// A register that pickers and owners' record windows open by class name.
template <typename List>
fw::PickerRegister listPicker(fw::ModuleHost &host)
{
    return
        [&host](QWidget *owner, const fw::ListingConfig &config, const fw::UserFieldDef &) -> fw::TFormListingForm * {
            auto *list = new List(host.frameworkContext(), owner);
            // The listing is set before the register is handed back, so the caller gets it already
            // configured. The field definition passed in is not used.
            list->SetListing(config);
            return list;
        };
}
} // namespace

fw::ModuleDeclaration documentsModule(fw::ModuleHost &host)
{
    // The pages of this module go into every document window, once per run.
    static const bool pagesInstalled =
        (installFilesPage(installedDocumentHooks()), installPreviewPage(installedDocumentHooks()), true);
    // The variable exists only for its initialiser: the comma expression runs both installers on
    // the first call, and later calls skip them. Without the static each call would append the
    // same pages again.
    Q_UNUSED(pagesInstalled);
    fw::ModuleDeclaration module;
    module.name = QStringLiteral("documents");
    // Outside the static above, so it runs on each call, with the context of the host given.
    installDatasheetService(host.frameworkContext());
    // "Dokumenty": the register of documents docked as a module page.
    fw::DockedRegister documents;
    documents.key = QStringLiteral("moduly_dokumenty");
    documents.make = [&host](QWidget *page) -> QWidget * {
        auto *form = new TDokumentyForm(host.frameworkContext(), page);
        form->setSummaryPrinting(SummaryPrinting::of(host));
        return form;
    };
    documents.formClass = [&host](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        // A new document takes the type of the register's tab and its selected category.
        const auto *documentsForm = qobject_cast<TDokumentyForm *>(owner);
        // The cast gives null when the owner is not the document register; the window then starts
        // from a default DocumentOpening, with no type or category taken over.
        auto *window = new TDokumentyNowyForm(owner->frameworkContext(), owner,
                                              documentsForm ? documentsForm->newDocumentOpening() : DocumentOpening());
        // The register is looked up when the window asks for it, not when the window is made, so
        // the answer is the one valid at that moment. The key must equal documents.key above.
        window->FindDocumentRegister = [&host] { return host.dockedRegister(QStringLiteral("moduly_dokumenty")); };
        return window;
    };
    documents.followedTables = {QStringLiteral("typy_dokumentow")};
    module.registers.append(documents);
    module.registers.append(contractorsRegister(host));
    module.registers.append(mailsRegister(host));
    // The key is the class name as text. It must stay the same as the name a picker asks for, even
    // if the C++ class is renamed.
    module.pickers.insert(QStringLiteral("TKontrahenciForm"), listPicker<TKontrahenciForm>(host));
    module.pickers.insert(QStringLiteral("TPlikiKontrahentaForm"), listPicker<TPlikiKontrahentaForm>(host));
    module.pickers.insert(QStringLiteral("TPlikiSzablonuForm"), listPicker<TPlikiSzablonuForm>(host));
    module.commands.append(
        {QStringLiteral("SzablonyDokumentowBtn"), QStringLiteral("ustawienia_szablony_dokumentow"), [&host] {
             openFileTemplates(host.frameworkContext(), host.ownerWindow(),
                               host.commandIcon(QStringLiteral("SzablonyDokumentowBtn")));
         }});
    module.commands.append({QStringLiteral("TypyDokumentowBtn"), QStringLiteral("ustawienia_typy_dokumentow"),
                            [&host] {
                                showDocumentTypes(host.frameworkContext(), host.ownerWindow(),
                                                  host.commandIcon(QStringLiteral("TypyDokumentowBtn")));
                            }});
    module.commands.append({QStringLiteral("DatasheetsBtn"), QStringLiteral("settings_datasheets"),
                            [&host] { openDatasheets(host); }});
    return module;
}

} // namespace arvena::documents
