/*
 * Builds the ribbon from static tables, ties its buttons to actions and decides which of them the
 * current user sees. Enabled and shown are separate states: the first depends on whether something
 * stands behind a button, the second on rights and the session. buildRibbon creates the controls,
 * then connects, enables and updates them in that order. connectRibbonButton notes each connected
 * name in m_ribbonActions, which enableRibbonButtons reads. openFirstModule relies on the
 * visibility that updateRibbon has set.
 */
#include "shell/app/mainform.h"

#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/ribbon.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/services/storedfiles.h"
#include "shell/core/translation/translation.h"

#include <QMenu>
#include <QToolButton>

namespace arvena {

namespace {
// Ribbon layout: tab, group, buttons with their captions and theme icons.
struct RibbonButton {
    // The key by which the connecting, enabling and showing code finds the button. It is read as
    // Latin-1 and the caption as UTF-8, so Polish letters belong in the caption.
    const char *name;
    const char *caption;
    const char *icon;
};
struct RibbonGroup {
    const char *tab;
    const char *name;
    const char *caption;
    // An initializer_list does not own its elements. The arrays behind the lists in kRibbon last
    // as long as that table; a list copied out of a short-lived group would dangle.
    std::initializer_list<RibbonButton> buttons;
};
// Groups and buttons are added in table order. A tab key must be one of the four that buildRibbon
// adds, and the group keys of StartTab and UstawieniaTab are repeated in updateRibbon, so a
// renamed or added group there needs a change in both places.
const RibbonGroup kRibbon[] = {
    {"StartTab",
     "ModulyProgramuBar",
     "Moduły programu",
     {{"DokumentyBtn", "Dokumenty", "document-multiple"},
      {"PostepowaniaBtn", "Postępowania", "folder-documents"},
      {"KontrahenciBtn", "Kontrahenci", "x-office-address-book"},
      {"ZadaniaBtn", "Zadania", "view-calendar-tasks"},
      {"MailsSentBtn", "Wysłane wiadomości", "mail-folder-sent"}}},
    {"StartTab",
     "RaportyBar",
     "Raporty",
     {{"Raport1Btn", "Czasy trwania", "office-chart-bar"},
      {"Raport2Btn", "Czasy przetwarzania", "office-chart-line"},
      {"Raport3Btn", "Otwarte postępowania", "office-chart-pie"},
      {"Raport4Btn", "Historia zmian", "view-history"}}},
    {"StartTab", "DatasetsBar", "Zbiory danych", {{"OpenDatasetBtn", "Zbiory danych", "server-database"}}},
    {"UstawieniaTab",
     "FirmaUstawieniaBar",
     "Firma",
     {{"DaneFirmyBtn", "Dane firmy", "go-home"}, {"DzialyFirmyBtn", "Działy firmy", "view-list-tree"}}},
    {"UstawieniaTab",
     "DokumentyUstawieniaBar",
     "Dokumenty",
     {{"KategorieDokumentowBtn", "Kategorie dokumentów", "tag"},
      {"TypyDokumentowBtn", "Typy dokumentów", "document-properties"},
      {"SzablonyPostepowanBtn", "Szablony dokumentów", "document-new-from-template"},
      {"StatusyPostepowanBtn", "Statusy postępowań", "flag"},
      {"KategorieSzablonowDokumentowBtn", "Kategorie szablonów plików", "folder-templates"},
      {"SzablonyDokumentowBtn", "Szablony plików", "x-office-document"}}},
    {"UstawieniaTab",
     "KontrahenciUstawieniaBar",
     "Kontrahenci",
     {{"KategorieFirmBtn", "Kategorie kontrahentów", "tag-people"},
      {"RodzajeDokumentowKontrahentaBtn", "Rodzaje dokumentów kontrahenta", "view-list-details"}}},
    {"UstawieniaTab",
     "PozostaleUstawieniaBar",
     "Pozostałe",
     {{"UstawieniaProgramuBtn", "Ustawienia programu", "configure"},
      {"PolaDodatkoweBtn", "Pola dodatkowe", "edit-table-insert-column-right"},
      {"DatasheetsBtn", "Arkusze danych", "x-office-spreadsheet"},
      {"DatasetsBtn", "Zbiory danych", "table"},
      {"PoziomyUprawnienBtn", "Poziomy uprawnień", "view-sort"},
      {"UprawnieniaBtn", "Uprawnienia", "security-high"}}},
    {"SystemTab",
     "LogowanieBar",
     "Logowanie",
     {{"LoginBtn", "Zaloguj się", "im-user-online"},
      {"LogoutBtn", "Wyloguj się", "system-log-out"},
      {"ZamknijBtn", "Zamknij program", "application-exit"}}},
    {"SystemTab",
     "UzytkownicyBar",
     "Użytkownicy",
     {{"UzytkownicyBtn", "Użytkownicy", "user-others"},
      {"ZmienHasloBtn", "Zmień swoje hasło", "lock"},
      {"UstawZastepstwoBtn", "Ustaw zastępstwo", "user-group-new"},
      {"AnulujZastepstwoBtn", "Anuluj zastępstwo", "user-group-delete"},
      {"DomyslneUstawieniaOkienBtn", "Przywróć ustawienia", "edit-reset"}}},
    {"SystemTab",
     "StanowiskaBar",
     "Stanowiska",
     {{"ListaStanowiskBtn", "Stanowiska", "user-group-properties"},
      {"StanowiskaBtn", "Użytkownicy na stanowiskach", "user-properties"},
      {"UstawZastepstwaDlaStanowiskBtn", "Zastępstwa na stanowiskach", "system-switch-user"}}},
    {"SystemTab",
     "RodoBar",
     "RODO",
     {{"DataChangeLogsBtn", "Logi operacji", "document-open-recent"},
      {"DataAuditsBtn", "Audyt danych", "view-certificate"}}},
    {"SystemTab", "KonserwacjaBar", "Konserwacja", {{"WyczyscCacheBtn", "Usuń dane offline", "edit-clear-all"}}},
    {"PomocTab",
     "PomocBar",
     "Pomoc",
     {{"PodrecznikBtn", "Podręcznik", "help-contents"},
      {"WhatsNewBtn", "Nowości", "help-whatsthis"},
      {"RemoteSupportBtn", "Zdalna pomoc", "help-feedback"},
      {"OProgramieBtn", "O programie", "help-about"}}},
    {"PomocTab",
     "KontaktBar",
     "Kontakt",
     {{"StronaWWWBtn", "Strona WWW", "globe"},
      {"KontaktHandlowyBtn", "Kontakt handlowy", "mail-message-new"},
      {"KontaktTechnicznyBtn", "Kontakt techniczny", "mail-send"}}},
};

// Buttons shown by one right each.
const std::pair<const char *, const char *> kRightButtons[] = {
    {"UzytkownicyBtn", "ustawienia_uzytkownicy"},
    {"ListaStanowiskBtn", "system_zarzadzanie_stanowiskami"},
    {"StanowiskaBtn", "system_zarzadzanie_stanowiskami"},
    {"DataChangeLogsBtn", "system_logs"},
    {"DataAuditsBtn", "system_data_audits"},
    {"DokumentyBtn", "moduly_dokumenty"},
    {"PostepowaniaBtn", "moduly_postepowania"},
    {"KontrahenciBtn", "moduly_kontrahenci"},
    {"ZadaniaBtn", "moduly_zadania"},
    {"MailsSentBtn", "modules_mails"},
    {"Raport1Btn", "moduly_raporty"},
    {"Raport2Btn", "moduly_raporty"},
    {"Raport3Btn", "moduly_raporty"},
    {"Raport4Btn", "moduly_historia_zmian"},
    {"DaneFirmyBtn", "ustawienia_dane_firmy"},
    {"DzialyFirmyBtn", "ustawienia_dzialy_firmy"},
    {"KategorieDokumentowBtn", "ustawienia_kategorie_dokumentow"},
    {"TypyDokumentowBtn", "ustawienia_typy_dokumentow"},
    {"SzablonyPostepowanBtn", "ustawienia_szablony_postepowan"},
    {"StatusyPostepowanBtn", "ustawienia_statusy_postepowan"},
    {"KategorieSzablonowDokumentowBtn", "ustawienia_kategorie_szablonow_dok"},
    {"SzablonyDokumentowBtn", "ustawienia_szablony_dokumentow"},
    {"KategorieFirmBtn", "ustawienia_kategorie_kontrahentow"},
    {"RodzajeDokumentowKontrahentaBtn", "ustawienia_rodzaje_dokumentow_kontrahenta"},
    {"UstawieniaProgramuBtn", "ustawienia_ustawienia_programu"},
    {"PolaDodatkoweBtn", "ustawienia_pola_dodatkowe"},
    {"DatasheetsBtn", "settings_datasheets"},
    {"DatasetsBtn", "settings_datasets"},
    {"PoziomyUprawnienBtn", "ustawienia_poziomy_uprawnien"},
};

// Docked modules in the order sign-in tries them: button, right, table.
struct DockedModule {
    const char *button;
    // Doubles as the module's key: moduleBuilt and OpenModule both receive it.
    const char *right;
    // Not unique: PostepowaniaBtn and DokumentyBtn both name dokumenty, so it is the right that
    // tells the modules apart.
    const char *table;
};
const DockedModule kFirstModules[] = {
    {"PostepowaniaBtn", "moduly_postepowania", "dokumenty"},
    {"ZadaniaBtn", "moduly_zadania", "zadania"},
    {"DokumentyBtn", "moduly_dokumenty", "dokumenty"},
    {"KontrahenciBtn", "moduly_kontrahenci", "kontrahenci"},
};
// Connected and enabled like kFirstModules, but not tried by openFirstModule: a user whose one
// module right is system_logs gets no module opened there.
const DockedModule kOtherModules[] = {
    {"MailsSentBtn", "modules_mails", "mails"},
    {"UzytkownicyBtn", "ustawienia_uzytkownicy", "uzytkownicy"},
    {"DataChangeLogsBtn", "system_logs", "sys_logs"},
    {"DataAuditsBtn", "system_data_audits", "sys_data_audits"},
};

// Stops at the first shown group; an empty list gives false.
bool anyShown(const TRibbon *ribbon, std::initializer_list<const char *> groups)
{
    for (const char *g : groups)
        if (ribbon->isGroupShown(QString::fromLatin1(g)))
            return true;
    return false;
}
} // namespace

// Which ribbon buttons and tabs the signed-in user sees, and what they do.

void TMainForm::buildRibbon()
{
    // Tabs, then groups, then buttons: a group names its tab and a button names its group, so the
    // container is there first.
    Ribbon->addRibbonTab(QStringLiteral("StartTab"), QStringLiteral("Start"));
    Ribbon->addRibbonTab(QStringLiteral("UstawieniaTab"), QStringLiteral("Ustawienia"));
    Ribbon->addRibbonTab(QStringLiteral("SystemTab"), QStringLiteral("System"));
    Ribbon->addRibbonTab(QStringLiteral("PomocTab"), QStringLiteral("Pomoc"));
    for (const auto &group : kRibbon) {
        Ribbon->addGroup(QString::fromLatin1(group.tab), QString::fromLatin1(group.name),
                         QString::fromUtf8(group.caption));
        for (const auto &b : group.buttons)
            Ribbon->addButton(QString::fromLatin1(group.name), QString::fromLatin1(b.name),
                              QString::fromUtf8(b.caption), QString::fromLatin1(b.icon));
    }
    // enableRibbonButtons reads the names that connectRibbon collects. In the opposite order,
    // ordinary buttons such as LoginBtn would be disabled although they have handlers.
    connectRibbon();
    enableRibbonButtons();
    updateRibbon();
}

void TMainForm::connectRibbon()
{
    // What a button starts and fails with goes to the error dialog, here as in any window.
    auto on = [this](const char *name, auto handler) { connectRibbonButton(QString::fromLatin1(name), handler); };
    installModules();
    // Both module loops connect their buttons whether or not the module is built;
    // enableRibbonButtons disables the ones that are not.
    for (const auto &m : kFirstModules)
        on(m.button, [this, m] { OpenModule(QString::fromLatin1(m.right), QString::fromLatin1(m.table)); });
    for (const auto &m : kOtherModules)
        on(m.button, [this, m] { OpenModule(QString::fromLatin1(m.right), QString::fromLatin1(m.table)); });
    on("LoginBtn", [this] { LoginBtnClick(); });
    // The true makes LogoutBtnClick go on to a new sign-in once the module windows have all
    // closed.
    on("LogoutBtn", [this] { LogoutBtnClick(true); });
    on("ZmienHasloBtn", [this] { ZmienHasloBtnClick(); });
    on("DomyslneUstawieniaOkienBtn", [this] { DomyslneUstawieniaOkienBtnClick(); });
    on("UstawZastepstwoBtn", [this] { UstawZastepstwoBtnClick(); });
    on("AnulujZastepstwoBtn", [this] { AnulujZastepstwoBtnClick(); });
    on("WhatsNewBtn", [this] { WhatsNewBtnClick(); });
    on("PodrecznikBtn", [this] { PodrecznikBtnClick(); });
    on("RemoteSupportBtn", [this] { RemoteSupportBtnClick(); });
    on("StronaWWWBtn", [this] { StronaWWWBtnClick(); });
    on("KontaktHandlowyBtn", [this] { KontaktHandlowyBtnClick(); });
    on("KontaktTechnicznyBtn", [this] { KontaktTechnicznyBtnClick(); });
    on("ZamknijBtn", [this] { ZamknijBtnClick(); });
    on("OProgramieBtn", [this] { OProgramieBtnClick(); });
    // The condition stops at IsAdmin, so other users are not even asked, and an answer other than
    // Yes leaves the data alone.
    on("WyczyscCacheBtn", [this] {
        // The offline cache and the temporary folders, on the administrator's word.
        if (!IsAdmin()
            || DialogService::instance().question(
                   TranslateText(QStringLiteral("Czy chcesz usunąć całą zawartość offline?")),
                   TranslateText(QStringLiteral("Potwierdź")), DialogService::Yes | DialogService::No,
                   DialogService::No)
                   != DialogService::Yes)
            return;
        DeleteOfflineData();
        // Reached after the deletion has returned; an exception from it goes to the error dialog
        // instead of this message.
        DialogService::instance().messageBox(TranslateText(QStringLiteral("Usunięto dane offline.")), windowTitle(),
                                             DialogService::Information, DialogService::Ok);
    });
}

// Gives a button its handler and one common error path. Qt does not support exceptions that leave
// a slot, so those derived from std::exception are caught here and passed to AppException. A
// second call for the same button adds a connection and does not replace the first, so both
// handlers would run.
void TMainForm::connectRibbonButton(const QString &name, std::function<void()> handler)
{
    // Later compared with the button's objectName, so the two must be spelled alike.
    m_ribbonActions.insert(name);
    connect(Ribbon->button(name), &QToolButton::clicked, this, [this, handler = std::move(handler)] {
        try {
            handler();
        } catch (const std::exception &e) {
            AppException(e);
        }
    });
}

// Works in passes, the later ones overriding the earlier. DataAuditsBtn, for example, has a
// handler and is enabled by the first pass, then disabled again if moduleBuilt is false for
// system_data_audits. Menu buttons come last and are enabled even without a click handler, since
// their entries do the work.
void TMainForm::enableRibbonButtons()
{
    // A button without anything behind it in this build is disabled, not dead;
    // a module's button waits for its register.
    for (TRibbonButton *b : Ribbon->buttons())
        b->setEnabled(m_ribbonActions.contains(b->objectName()));
    auto enableModules = [this](const auto &modules) {
        for (const DockedModule &m : modules)
            Ribbon->button(QString::fromLatin1(m.button))->setEnabled(moduleBuilt(QString::fromLatin1(m.right)));
    };
    enableModules(kFirstModules);
    enableModules(kOtherModules);
    for (const fw::ModuleMenu &m : std::as_const(m_menus))
        Ribbon->button(m.button)->setEnabled(true);
}

// Recomputes visibility from the session and can be repeated after a change of user. Each stage
// reads the one before: the menus decide about their buttons, the groups decide about the tabs,
// and the tabs decide which one becomes active.
void TMainForm::updateRibbon()
{
    const bool in = IsUserLogged();
    auto show = [this](const char *name, bool shown) { Ribbon->setButtonShown(QString::fromLatin1(name), shown); };
    Ribbon->beginUpdate();
    // Buttons with the same right appear and vanish together: Raport1Btn to Raport3Btn share
    // moduly_raporty, while Raport4Btn follows moduly_historia_zmian.
    for (const auto &[button, right] : kRightButtons)
        show(button, CheckPriv(QString::fromLatin1(right)));
    for (const char *b : {"ZmienHasloBtn", "UstawZastepstwoBtn", "DomyslneUstawieniaOkienBtn", "LogoutBtn"})
        show(b, in);
    show("LoginBtn", !in);
    // Shown while the session has a substitute, so that there is something to cancel.
    show("AnulujZastepstwoBtn", in && !m_session.Substitute().isNull());
    // One position hides the button, two show it.
    show("UstawZastepstwaDlaStanowiskBtn", in && m_session.positionCount() > 1);
    show("WyczyscCacheBtn", IsAdmin());
    // The menus must be filled before the next loop, which hides a button whose menu came out
    // empty even if the user has the right.
    RefreshDatasetsButtons();
    for (const fw::ModuleMenu &m : std::as_const(m_menus))
        Ribbon->setButtonShown(m.button, CheckPriv(m.right) && !Ribbon->button(m.button)->menu()->isEmpty());
    // DebugMode also asks for DEBUG as the first program argument, so being an administrator is
    // not enough.
    show("UprawnieniaBtn", IsAdmin() && DebugMode());
    showHelpButtons();
    // Tabs follow the buttons because anyShown asks for the state of their groups. SystemTab and
    // PomocTab are not switched here, which keeps LoginBtn within reach of someone signed out.
    Ribbon->setTabShown(QStringLiteral("StartTab"),
                        in && anyShown(Ribbon, {"ModulyProgramuBar", "RaportyBar", "DatasetsBar"}));
    Ribbon->setTabShown(QStringLiteral("UstawieniaTab"),
                        in
                            && anyShown(Ribbon, {"FirmaUstawieniaBar", "DokumentyUstawieniaBar",
                                                 "KontrahenciUstawieniaBar", "PozostaleUstawieniaBar"}));
    // Signed out, StartTab is hidden and SystemTab, the one with LoginBtn, comes to the front.
    // Each update chooses the tab anew, whichever one was open.
    Ribbon->setActiveTab(Ribbon->isTabShown(QStringLiteral("StartTab")) ? QStringLiteral("StartTab")
                                                                        : QStringLiteral("SystemTab"));
    Ribbon->endUpdate();
}

// Shown and built are both needed. If PostepowaniaBtn is hidden while ZadaniaBtn is shown and
// built, moduly_zadania opens and the rest are not tried.
void TMainForm::openFirstModule()
{
    for (const auto &m : kFirstModules) {
        // The first module the user sees whose register is part of the program.
        if (Ribbon->isButtonShown(QString::fromLatin1(m.button)) && moduleBuilt(QString::fromLatin1(m.right))) {
            OpenModule(QString::fromLatin1(m.right), QString::fromLatin1(m.table));
            return;
        }
    }
    // No module was opened. followUser turned painting off at sign-in, and without this call the
    // window would stay frozen.
    resumePainting();
}

void TMainForm::RefreshDatasetsButtons()
{
    for (const fw::ModuleMenu &m : std::as_const(m_menus))
        fillModuleMenu(m);
}

// Rebuilds a button's menu from nothing; the button must already have one. Clearing comes before
// the checks, so after a sign-out or a failed read no entries of the previous user remain. clear()
// also deletes the old actions, and their connections go with them.
void TMainForm::fillModuleMenu(const fw::ModuleMenu &module)
{
    QMenu *menu = Ribbon->button(module.button)->menu();
    menu->clear();
    if (!_connected || !IsUserLogged())
        return;
    QList<fw::ModuleMenu::Entry> entries;
    try {
        // A lost connection is passed on to the caller, while other failures leave the menu empty
        // and updateRibbon then hides its button.
        entries = module.entries(frameworkContext());
    } catch (const db::ConnectionLost &) {
        throw;
    } catch (const std::exception &) {
        return; // a menu that cannot be read offers nothing
    }
    for (const fw::ModuleMenu::Entry &e : std::as_const(entries)) {
        QAction *item = menu->addAction(e.caption);
        // Table and caption are copied, as entries is gone by the time of a click. The empty first
        // argument stands where docked modules pass their right.
        connect(item, &QAction::triggered, this,
                [this, table = e.table, caption = e.caption] { OpenModule(QString(), table, caption); });
    }
}

} // namespace arvena
