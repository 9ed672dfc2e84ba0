/*
 * Offers two commands under one shared right, one for the tree of positions and one for the
 * assignments of users. Each command builds its register on the stack, describes it in a
 * ListingConfig together with the form that edits a row, and runs it modally. The commands hold
 * the host by reference, so it must outlive the declaration.
 */
#include "shell/positions/positionsmodule.h"

#include "framework/windows/registerruns.h"
#include "shell/positions/roleseditform.h"
#include "shell/positions/rolesform.h"
#include "shell/positions/stanowiskaform.h"
#include "shell/positions/stanowiskanoweform.h"

#include <QPushButton>

namespace arvena {

namespace {
const QString kPositionsRight = QStringLiteral("system_zarzadzanie_stanowiskami");

// The form is a local object, which works because the modal run ends before the function returns.
// The FormClass factory gets the listing as owner and takes the context from it.
void openRoles(fw::ModuleHost &host)
{
    TRolesForm form(host.frameworkContext(), host.ownerWindow());
    fw::ListingConfig config = fw::listingOf(QStringLiteral("roles"), kPositionsRight, QStringLiteral("Stanowiska"));
    config.ShowSearch = false;
    config.FormClass = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new TRolesEditForm(owner->frameworkContext(), owner);
    };
    form.PrintButton->hide();
    fw::showRegisterModal(form, config, {host.commandIcon(QStringLiteral("ListaStanowiskBtn"))});
}

// Runs like openRoles, but leaves the search and the print button as the listing sets them.
void openAssignments(fw::ModuleHost &host)
{
    TStanowiskaForm form(host.frameworkContext(), host.ownerWindow());
    fw::ListingConfig config = fw::listingOf(QStringLiteral("stanowiska_uzytkownicy"), kPositionsRight,
                                             QStringLiteral("Zarządzanie stanowiskami"));
    config.FormClass = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new TStanowiskaNoweForm(owner->frameworkContext(), owner);
    };
    fw::showRegisterModal(form, config, {host.commandIcon(QStringLiteral("StanowiskaBtn"))});
}
} // namespace

fw::ModuleDeclaration positionsModule(fw::ModuleHost &host)
{
    fw::ModuleDeclaration module;
    module.name = QStringLiteral("positions");
    module.commands.append({QStringLiteral("ListaStanowiskBtn"), kPositionsRight, [&host] { openRoles(host); }});
    module.commands.append({QStringLiteral("StanowiskaBtn"), kPositionsRight, [&host] { openAssignments(host); }});
    return module;
}

} // namespace arvena
