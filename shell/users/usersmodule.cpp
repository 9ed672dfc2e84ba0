/*
 * Declares to the host what user administration offers: a docked users register, a user picker for
 * additional fields and three commands. `usersModule` opens no window itself; it fills the
 * declaration with callbacks that build the windows when the host calls them. The callbacks that
 * use the host hold a reference to it, so it has to outlive the declaration, while the language is
 * worked out once and copied into those that need it. The command functions build their register
 * on the stack and show it modally.
 */
#include "shell/users/usersmodule.h"

#include "framework/windows/konfiguracjapozycjeform.h"
#include "framework/windows/registerruns.h"
#include "shell/positions/zastepstwadlastanowiskform.h"
#include "shell/users/pickers.h"
#include "shell/users/poziomyuprawnienform.h"
#include "shell/users/uprawnieniaform.h"
#include "shell/users/uzytkownicyform.h"
#include "shell/users/uzytkownicynowyform.h"

namespace arvena::users {

namespace {
// Opens the same table under the same right as `openLevels` in the pickers, here with the
// command's icon.
void openLevelsCommand(fw::ModuleHost &host, bool english)
{
    fw::TKonfiguracjaPozycjeForm form(host.frameworkContext(), host.ownerWindow());
    fw::ListingConfig config = fw::listingOf(QStringLiteral("poziomy"), QStringLiteral("ustawienia_poziomy_uprawnien"),
                                             QStringLiteral("Poziomy uprawnień"));
    // The listing passes itself as the owner of the record window and supplies the context.
    config.FormClass = [english](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new TPoziomyUprawnienNowyForm(owner->frameworkContext(), owner, english);
    };
    // The icon is looked up by the key under which the command is registered below.
    fw::showRegisterModal(form, config, {host.commandIcon(QStringLiteral("PoziomyUprawnienBtn"))});
}

// The check comes before the form is built, so a refused call has no effect and shows no message.
void openRightsCommand(fw::ModuleHost &host, bool english)
{
    // The catalogue is the developers' tool: an administrator in debug mode only.
    if (!host.frameworkContext().isAdmin() || !host.debugMode())
        return;
    TUprawnieniaForm form(host.frameworkContext(), host.ownerWindow(), english);
    fw::ListingConfig config =
        fw::listingOf(QStringLiteral("uprawnienia"), QStringLiteral("*"), QStringLiteral("Uprawnienia"));
    config.FormClass = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new TUprawnieniaNoweForm(owner->frameworkContext(), owner);
    };
    fw::ModalLook look{host.commandIcon(QStringLiteral("UprawnieniaBtn"))};
    look.hideTabs = false; // a tab per group of rights
    fw::showRegisterModal(form, config, look);
}

void openDeputiesCommand(fw::ModuleHost &host)
{
    fw::FrameworkContext &ctx = host.frameworkContext();
    TZastepstwaDlaStanowiskForm form(ctx, host.ownerWindow());
    // The positions window gets its user picker as a callback; a cancelled pick reaches it as 0.
    form.PickDeputy = [&ctx](QWidget *owner) { return pickDeputy(ctx, owner); };
    fw::ListingConfig config =
        fw::listingOf(QStringLiteral("stanowiska_uzytkownicy"), QString(), QStringLiteral("Zastępstwa dla stanowisk"),
                      QStringLiteral("stanowiska_zastepstwa"));
    // Several positions can be marked at once, while `pickDeputy` returns a single user for them.
    config.MultiSelect = true;
    fw::showRegisterModal(form, config, {host.commandIcon(QStringLiteral("UstawZastepstwaDlaStanowiskBtn"))});
}
} // namespace

fw::ModuleDeclaration usersModule(fw::ModuleHost &host)
{
    // The names of rights and levels follow the language the program started in.
    const bool english = host.languageCode() == QLatin1String("en");
    fw::ModuleDeclaration module;
    module.name = QStringLiteral("users");

    fw::DockedRegister users;
    users.key = QStringLiteral("ustawienia_uzytkownicy");
    // The page becomes the parent and so owns the register.
    users.make = [&host](QWidget *page) -> QWidget * { return new TUzytkownicyForm(host.frameworkContext(), page); };
    users.formClass = [english](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new TUzytkownicyNowyForm(owner->frameworkContext(), owner, english);
    };
    module.registers.append(users);

    // The users register also picks the values of additional fields that name a user.
    module.pickers.insert(
        QStringLiteral("TUzytkownicyForm"),
        [&host](QWidget *owner, const fw::ListingConfig &config, const fw::UserFieldDef &) -> fw::TFormListingForm * {
            auto *form = new TUzytkownicyForm(host.frameworkContext(), owner);
            form->SetListing(config);
            return form;
        });

    module.commands.append({QStringLiteral("PoziomyUprawnienBtn"), QStringLiteral("ustawienia_poziomy_uprawnien"),
                            [&host, english] { openLevelsCommand(host, english); }});
    // Whether this command may run is decided in `openRightsCommand` at each click, as debug mode
    // and the administrator flag are read there.
    module.commands.append(
        {QStringLiteral("UprawnieniaBtn"), QString(), [&host, english] { openRightsCommand(host, english); }});
    module.commands.append(
        {QStringLiteral("UstawZastepstwaDlaStanowiskBtn"), QString(), [&host] { openDeputiesCommand(host); }});
    return module;
}

} // namespace arvena::users
