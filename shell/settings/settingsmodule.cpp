/*
 * Builds the command list behind the settings tab, pairing each button and right with a closure
 * that opens a modal window. settingsModule only registers the commands; a window is created when
 * its command runs and is gone when the command returns. The dictionaries share one path driven by
 * a constant table, while company data and program settings are opened by the functions of
 * settingswindows. The closures keep a reference to the host, so the host must outlive the
 * returned declaration.
 */
#include "shell/settings/settingsmodule.h"

#include "framework/windows/appfieldsform.h"
#include "framework/windows/konfiguracjapozycjenowaform.h"
#include "framework/windows/registerruns.h"
#include "framework/windows/treeformclassform.h"
#include "framework/windows/treeformlistingform.h"
#include "shell/settings/settingswindows.h"
#include "shell/core/translation/translation.h"

#include <memory>

namespace arvena {

namespace {
// Ordered dictionaries opened modally from the settings tab: button, right,
// caption, table (also the layout's name), whether kept as a category tree.
struct Dictionary {
    const char *button;
    const char *right;
    const char *caption;
    const char *table;
    bool tree;
};
// The order of the rows is the order in which the commands are added. Captions are read as UTF-8
// and may hold Polish letters; the other texts are read as Latin-1 and must stay plain ASCII.
const Dictionary kDictionaries[] = {
    {"KategorieSzablonowDokumentowBtn", "ustawienia_kategorie_szablonow_dok", "Kategorie szablonów plików",
     "kategorie_szablonow_dokumentow", false},
    {"RodzajeDokumentowKontrahentaBtn", "ustawienia_rodzaje_dokumentow_kontrahenta", "Rodzaje dokumentów kontrahenta",
     "kontrahenci_rodzaje_dokumentow", false},
    {"DzialyFirmyBtn", "ustawienia_dzialy_firmy", "Działy firmy", "dzialy_firmy", false},
    {"StatusyPostepowanBtn", "ustawienia_statusy_postepowan", "Statusy postępowań", "statusy_postepowan", false},
    {"KategorieDokumentowBtn", "ustawienia_kategorie_dokumentow", "Kategorie dokumentów", "kategorie_dokumentow", true},
    {"KategorieFirmBtn", "ustawienia_kategorie_kontrahentow", "Kategorie kontrahentów", "kategorie_firm", true},
};

void openDictionary(fw::ModuleHost &host, const Dictionary &d)
{
    fw::FrameworkContext &ctx = host.frameworkContext();
    std::unique_ptr<fw::TKonfiguracjaPozycjeForm> form;
    // The tree flag picks the listing here and the edit form in FormClass below; both choices must
    // agree.
    if (d.tree)
        form = std::make_unique<fw::TTreeFormListingForm>(ctx, host.ownerWindow());
    else
        form = std::make_unique<fw::TKonfiguracjaPozycjeForm>(ctx, host.ownerWindow());
    fw::ListingConfig config =
        fw::listingOf(QString::fromLatin1(d.table), QString::fromLatin1(d.right), QString::fromUtf8(d.caption));
    // The flag is captured by value, so the factory depends on nothing but the listing passed to
    // it, which also becomes the edit form's owner.
    config.FormClass = [tree = d.tree](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        if (tree)
            return new fw::TTreeFormClassForm(owner->frameworkContext(), owner);
        return new fw::TKonfiguracjaPozycjeNowaForm(owner->frameworkContext(), owner);
    };
    fw::showRegisterModal(*form, config, {host.commandIcon(QString::fromLatin1(d.button))});
}

void openAdditionalFields(fw::ModuleHost &host)
{
    // Called before the window exists, because what is edited there changes the database
    // structure.
    host.closeModulesForStructureChange(
        TranslateText(QStringLiteral("Modyfikacja pól dodatkowych wpływa na strukturę bazy danych.")));
    fw::TAppFieldsForm form(host.frameworkContext(), host.ownerWindow());
    fw::ListingConfig config = fw::listingOf(QStringLiteral("app_fields"), QStringLiteral("ustawienia_pola_dodatkowe"),
                                             QStringLiteral("Pola dodatkowe"));
    // The cast is unchecked: it holds because the listing shown with this config is the
    // TAppFieldsForm above.
    config.FormClass = [](fw::TFormListingForm *owner) {
        return static_cast<fw::TAppFieldsForm *>(owner)->createEditForm();
    };
    fw::ModalLook look;
    look.hideTabs = false; // a tab per table with additional fields
    fw::showRegisterModal(form, config, look);
}
} // namespace

fw::ModuleDeclaration settingsModule(fw::ModuleHost &host)
{
    fw::ModuleDeclaration module;
    module.name = QStringLiteral("settings");
    module.commands.append({QStringLiteral("DaneFirmyBtn"), QStringLiteral("ustawienia_dane_firmy"),
                            [&host] { OpenCompanyData(host.frameworkContext(), host.ownerWindow()); }});
    module.commands.append(
        {QStringLiteral("UstawieniaProgramuBtn"), QStringLiteral("ustawienia_ustawienia_programu"), [&host] {
             // Settings are read again only after a confirmed window; cancelling leaves those in
             // use alone.
             if (OpenProgramSettings(host.frameworkContext(), host.ownerWindow()))
                 host.reloadSettings();
         }});
    // The closure keeps the address of the row. That stays valid after the loop because the table
    // is static and d refers to the row itself, not to a copy.
    for (const Dictionary &d : kDictionaries)
        module.commands.append(
            {QString::fromLatin1(d.button), QString::fromLatin1(d.right), [&host, &d] { openDictionary(host, d); }});
    module.commands.append({QStringLiteral("PolaDodatkoweBtn"), QStringLiteral("ustawienia_pola_dodatkowe"),
                            [&host] { openAdditionalFields(host); }});
    return module;
}

} // namespace arvena
