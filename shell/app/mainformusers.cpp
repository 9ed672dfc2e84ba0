/*
 * Connects user administration to the main window: the users register as a module and as a picker,
 * and two ribbon buttons that open the registers of permission levels and of permissions. Nothing
 * is created here except factories and handlers; the forms come into being when a page, a picker
 * or a click asks for them. Each button handler checks access first, then describes its register
 * in a ListingConfig and hands it with the form to showRegister.
 */
#include "shell/app/mainform.h"

#include "framework/core/frameworkcontext.h"
#include "framework/windows/konfiguracjapozycjeform.h"
#include "platform/widgets/ribbon.h"
#include "shell/translation/translation.h"
#include "shell/users/pickers.h"
#include "shell/users/poziomyuprawnienform.h"
#include "shell/users/uprawnieniaform.h"
#include "shell/users/uzytkownicyform.h"
#include "shell/users/uzytkownicynowyform.h"

#include <QLabel>
#include <QToolButton>

namespace arvena {

void TMainForm::connectUsers()
{
    // The factories and handlers capture this flag by value, so a later change of the language
    // code does not reach them.
    const bool english = m_state.languageCode == QLatin1String("en");
    registerModule(
        QStringLiteral("ustawienia_uzytkownicy"),
        [this](QWidget *page) -> QWidget * { return new users::TUzytkownicyForm(frameworkContext(), page); },
        [english](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
            // The context comes from the owning listing, not from the main window, so the entry
            // form works in the same context as the list that opened it.
            return new users::TUzytkownicyNowyForm(owner->frameworkContext(), owner, english);
        });

    // The users register also picks the values of additional fields that name a user.
    frameworkContext().pickerRegisters.insert(
        QStringLiteral("TUzytkownicyForm"),
        [this](QWidget *owner, const fw::ListingConfig &config, const fw::UserFieldDef &) -> fw::TFormListingForm * {
            auto *form = new users::TUzytkownicyForm(frameworkContext(), owner);
            // The listing comes from the caller, so the same register can serve different fields.
            // The form is returned with the owner as its parent.
            form->SetListing(config);
            return form;
        });

    auto on = [this](const char *name, std::function<void()> handler) {
        connectRibbonButton(QString::fromLatin1(name), std::move(handler));
    };
    // Captured by copy in the handlers and called on click, so the register's header shows the
    // icon the button has at that moment.
    auto header = [this](const char *button) {
        return Ribbon->button(QString::fromLatin1(button))->icon().pixmap(32, 32);
    };
    on("PoziomyUprawnienBtn", [this, english, header] {
        if (!CheckPrivMsg(QStringLiteral("ustawienia_poziomy_uprawnien")))
            return;
        // The form lives on the stack and is destroyed when the handler ends, so nothing may hold
        // on to it after showRegister returns.
        fw::TKonfiguracjaPozycjeForm form(frameworkContext(), this);
        fw::ListingConfig config =
            users::registerConfig(QStringLiteral("poziomy"), QStringLiteral("ustawienia_poziomy_uprawnien"),
                                  QStringLiteral("Poziomy uprawnień"));
        config.FormClass = [english](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
            return new users::TPoziomyUprawnienNowyForm(owner->frameworkContext(), owner, english);
        };
        users::showRegister(form, config, true, header("PoziomyUprawnienBtn"));
    });
    on("UprawnieniaBtn", [this, english, header] {
        // Both conditions are needed, an administrator and debug mode. Otherwise the click has no
        // effect and gives no message.
        if (!IsAdmin() || !DebugMode())
            return;
        users::TUprawnieniaForm form(frameworkContext(), this, english);
        fw::ListingConfig config =
            users::registerConfig(QStringLiteral("uprawnienia"), QStringLiteral("*"), QStringLiteral("Uprawnienia"));
        config.FormClass = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
            return new users::TUprawnieniaNoweForm(owner->frameworkContext(), owner);
        };
        users::showRegister(form, config, false, header("UprawnieniaBtn"));
    });
}

} // namespace arvena
