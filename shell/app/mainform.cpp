#include "shell/app/mainform.h"

#include "buildconfig.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/ribbon.h"
#include "shell/dialogs/bladaplikacjiform.h"
#include "shell/dialogs/logowanieform.h"
#include "shell/dialogs/splashform.h"
#include "shell/dialogs/ustawieniaserweraform.h"
#include "shell/dialogs/zmienhasloform.h"
#include "shell/helpers/sqlhelpers.h"
#include "shell/helpers/systemhelpers.h"
#include "shell/services/apperror.h"
#include "shell/services/dbconnect.h"
#include "shell/services/instancelocks.h"
#include "shell/services/syslogs.h"
#include "shell/services/uservalues.h"
#include "shell/translation/translation.h"
#include "storage/ini/encryptedinifile.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace arvena {

const QEvent::Type TMainForm::ForceLogoutEvent = QEvent::Type(QEvent::User + 101);

namespace {
// Ribbon layout: tab, group, buttons with their captions.
struct RibbonButton {
    const char *name;
    const char *caption;
};
struct RibbonGroup {
    const char *tab;
    const char *name;
    const char *caption;
    std::initializer_list<RibbonButton> buttons;
};
const RibbonGroup kRibbon[] = {
    {"StartTab",
     "ModulyProgramuBar",
     "Moduły programu",
     {{"DokumentyBtn", "Dokumenty"},
      {"PostepowaniaBtn", "Postępowania"},
      {"KontrahenciBtn", "Kontrahenci"},
      {"ZadaniaBtn", "Zadania"},
      {"MailsSentBtn", "Wysłane wiadomości"}}},
    {"StartTab",
     "RaportyBar",
     "Raporty",
     {{"Raport1Btn", "Raport 1"},
      {"Raport2Btn", "Raport 2"},
      {"Raport3Btn", "Raport 3"},
      {"Raport4Btn", "Historia zmian"}}},
    {"StartTab", "DatasetsBar", "Zbiory danych", {{"OpenDatasetBtn", "Zbiory danych"}}},
    {"UstawieniaTab",
     "FirmaUstawieniaBar",
     "Firma",
     {{"DaneFirmyBtn", "Dane firmy"}, {"DzialyFirmyBtn", "Działy firmy"}}},
    {"UstawieniaTab",
     "DokumentyUstawieniaBar",
     "Dokumenty",
     {{"KategorieDokumentowBtn", "Kategorie dokumentów"},
      {"TypyDokumentowBtn", "Typy dokumentów"},
      {"SzablonyPostepowanBtn", "Szablony dokumentów"},
      {"StatusyPostepowanBtn", "Statusy postępowań"},
      {"KategorieSzablonowDokumentowBtn", "Kategorie szablonów plików"},
      {"SzablonyDokumentowBtn", "Szablony plików"}}},
    {"UstawieniaTab",
     "KontrahenciUstawieniaBar",
     "Kontrahenci",
     {{"KategorieFirmBtn", "Kategorie kontrahentów"},
      {"RodzajeDokumentowKontrahentaBtn", "Rodzaje dokumentów kontrahenta"}}},
    {"UstawieniaTab",
     "PozostaleUstawieniaBar",
     "Pozostałe",
     {{"UstawieniaProgramuBtn", "Ustawienia programu"},
      {"PolaDodatkoweBtn", "Pola dodatkowe"},
      {"DatasheetsBtn", "Arkusze danych"},
      {"DatasetsBtn", "Zbiory danych"},
      {"PoziomyUprawnienBtn", "Poziomy uprawnień"},
      {"UprawnieniaBtn", "Uprawnienia"}}},
    {"SystemTab", "LogowanieBar", "Logowanie", {{"LoginBtn", "Zaloguj się"}, {"LogoutBtn", "Wyloguj się"}}},
    {"SystemTab",
     "UzytkownicyBar",
     "Użytkownicy",
     {{"UzytkownicyBtn", "Użytkownicy"},
      {"ZmienHasloBtn", "Zmień swoje hasło"},
      {"UstawZastepstwoBtn", "Ustaw zastępstwo"},
      {"AnulujZastepstwoBtn", "Anuluj zastępstwo"},
      {"DomyslneUstawieniaOkienBtn", "Przywróć ustawienia"}}},
    {"SystemTab",
     "StanowiskaBar",
     "Stanowiska",
     {{"ListaStanowiskBtn", "Stanowiska"},
      {"StanowiskaBtn", "Użytkownicy na stanowiskach"},
      {"UstawZastepstwaDlaStanowiskBtn", "Zastępstwa na stanowiskach"}}},
    {"SystemTab", "RodoBar", "RODO", {{"DataChangeLogsBtn", "Logi operacji"}, {"DataAuditsBtn", "Audyt danych"}}},
    {"SystemTab", "KonserwacjaBar", "Konserwacja", {{"WyczyscCacheBtn", "Wyczyść pamięć podręczną"}}},
    {"PomocTab", "PomocBar", "Pomoc", {{"PodrecznikBtn", "Podręcznik"}, {"OProgramieBtn", "O programie"}}},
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
    const char *right;
    const char *table;
};
const DockedModule kFirstModules[] = {
    {"PostepowaniaBtn", "moduly_postepowania", "dokumenty"},
    {"ZadaniaBtn", "moduly_zadania", "zadania"},
    {"DokumentyBtn", "moduly_dokumenty", "dokumenty"},
    {"KontrahenciBtn", "moduly_kontrahenci", "kontrahenci"},
};
const DockedModule kOtherModules[] = {
    {"MailsSentBtn", "modules_mails", "mails"},
    {"UzytkownicyBtn", "ustawienia_uzytkownicy", "uzytkownicy"},
    {"DataChangeLogsBtn", "system_logs", "sys_logs"},
    {"DataAuditsBtn", "system_data_audits", "sys_data_audits"},
};

QString versionCaption()
{
    return TranslateFormat(QStringLiteral("Wersja %s.%s.%s.%s"),
                           {QString::number(ARVENA_VERSION_MAJOR), QString::number(ARVENA_VERSION_MINOR),
                            QString::number(ARVENA_VERSION_PATCH), QStringLiteral("0")});
}

bool anyShown(const TRibbon *ribbon, std::initializer_list<const char *> groups)
{
    for (const char *g : groups)
        if (ribbon->isGroupShown(QString::fromLatin1(g)))
            return true;
    return false;
}
} // namespace

TMainForm::TMainForm(StartupState &state, InstanceLocks &locks, const QString &appPath, QWidget *parent)
    : QMainWindow(parent), m_state(state), m_locks(locks)
{
    // FormCreate
    setObjectName(QStringLiteral("MainForm"));
    AppPath = appPath.endsWith(QLatin1Char('/')) ? appPath : appPath + QLatin1Char('/');
    m_connection = std::make_unique<db::ScopedConnection>(QStringLiteral("MainDB"));
    MainDB = m_connection->database();
    m_session.setDatabase(MainDB);
    SetMainDB(MainDB);
    setWindowTitle(QStringLiteral("Vantorel Arvena"));
    VersionStr = versionCaption();
    AppDBVersion = db::requiredSchemaVersion();

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    Ribbon = new TRibbon(central);
    PC = new QTabWidget(central);
    PC->setObjectName(QStringLiteral("PC"));
    PC->tabBar()->hide(); // modules are switched from the ribbon
    PC->hide();
    layout->addWidget(Ribbon);
    layout->addWidget(PC, 1);
    layout->addStretch(); // keeps the ribbon at the top while no module is open
    setCentralWidget(central);
    buildRibbon();
    buildStatusBar();
    Ribbon->hide();
    TranslateForm(this, QString());
    resize(1024, 700);
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

TMainForm::~TMainForm()
{
    // FormDestroy
    MainWindows.CloseAll();
    delete m_splash;
    if (MainDB.isOpen())
        MainDB.close();
    // Every handle goes before the connection itself is removed.
    ResetMainDB();
    MainDB = QSqlDatabase();
    m_session.setDatabase(QSqlDatabase());
    m_connection.reset();
}

QString TMainForm::computerName() const
{
    return GetComputerNameUpper();
}

void TMainForm::buildRibbon()
{
    Ribbon->addRibbonTab(QStringLiteral("StartTab"), QStringLiteral("Start"));
    Ribbon->addRibbonTab(QStringLiteral("UstawieniaTab"), QStringLiteral("Ustawienia"));
    Ribbon->addRibbonTab(QStringLiteral("SystemTab"), QStringLiteral("System"));
    Ribbon->addRibbonTab(QStringLiteral("PomocTab"), QStringLiteral("Pomoc"));
    for (const auto &group : kRibbon) {
        Ribbon->addGroup(QString::fromLatin1(group.tab), QString::fromLatin1(group.name),
                         QString::fromUtf8(group.caption));
        for (const auto &b : group.buttons)
            Ribbon->addButton(QString::fromLatin1(group.name), QString::fromLatin1(b.name),
                              QString::fromUtf8(b.caption));
    }
    auto *datasets = new QMenu(Ribbon->button(QStringLiteral("OpenDatasetBtn")));
    datasets->setObjectName(QStringLiteral("OpenDatasetMenu"));
    Ribbon->button(QStringLiteral("OpenDatasetBtn"))->setMenu(datasets);
    Ribbon->button(QStringLiteral("OpenDatasetBtn"))->setPopupMode(QToolButton::InstantPopup);
    connect(datasets, &QMenu::aboutToShow, this, [this] { RefreshDatasetsButtons(); });
    connectRibbon();
    updateRibbon();
}

void TMainForm::connectRibbon()
{
    auto on = [this](const char *name, auto handler) {
        connect(Ribbon->button(QString::fromLatin1(name)), &QToolButton::clicked, this, handler);
    };
    for (const auto &m : kFirstModules)
        on(m.button, [this, m] { OpenModule(QString::fromLatin1(m.right), QString::fromLatin1(m.table)); });
    for (const auto &m : kOtherModules)
        on(m.button, [this, m] { OpenModule(QString::fromLatin1(m.right), QString::fromLatin1(m.table)); });
    on("LoginBtn", [this] { LoginBtnClick(); });
    on("LogoutBtn", [this] { LogoutBtnClick(true); });
    on("ZmienHasloBtn", [this] { ZmienHasloBtnClick(); });
    on("DomyslneUstawieniaOkienBtn", [this] { DomyslneUstawieniaOkienBtnClick(); });
}

void TMainForm::buildStatusBar()
{
    for (int i = 0; i < 7; ++i) {
        StatusPanel[i] = new QLabel(this);
        StatusPanel[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        statusBar()->addWidget(StatusPanel[i], i == 0 ? 1 : 0);
    }
    StatusPanel[1]->setText(QStringLiteral("Vantorel Arvena"));
    StatusPanel[2]->setText(VersionStr);
    statusBar()->hide();
}

bool TMainForm::readConfig()
{
    try {
        TEncryptedIniFile config(configFile());
        m_state.hostedMode = !config.ReadString(QStringLiteral("Cloud"), QStringLiteral("Login"), QString()).isEmpty();
        return true;
    } catch (const std::exception &) {
        DialogService::instance().messageBox(
            TranslateText(QStringLiteral("Błąd przy odczycie pliku konfiguracyjnego. Skontaktuj się z producentem "
                                         "programu lub administratorem.")),
            QStringLiteral("Arvena24"), DialogService::Error, DialogService::Ok);
        return false;
    }
}

void TMainForm::showSplash()
{
    if (!m_state.firstInstance)
        return;
    m_splash = new TSplashForm;
    TranslateForm(m_splash, QString());
    m_splash->VersionLabel->setText(VersionStr);
    m_splash->show();
    m_splash->repaint();
}

QString TMainForm::SplashInfo() const
{
    return m_state.firstInstance && m_splash ? m_splash->info() : QString();
}

void TMainForm::setSplashInfo(const QString &text)
{
    if (!m_state.firstInstance || !m_splash)
        return;
    m_splash->setInfo(TranslateText(text));
    // Each line stays readable for a moment; painting goes on, input waits.
    QEventLoop wait;
    QTimer::singleShot(m_splashDelayMs, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

void TMainForm::DBConnect()
{
    bool retry = true;
    while (!_connected && retry) {
        setSplashInfo(QStringLiteral("Pobieranie danych konfiguracyjnych..."));
        DatabaseConfig config;
        try {
            TEncryptedIniFile ini(configFile());
            config = readDatabaseConfig(ini, computerName());
        } catch (const std::exception &) {
            config = readDatabaseConfig(TMemIniFile(), computerName());
        }
        StatusPanel[3]->setVisible(!config.configEncrypted);
        const auto outcome = connectAndCheck(MainDB, config, AppDBVersion, m_state.hostedMode, computerName(),
                                             [this](const QString &line) { setSplashInfo(line); });
        if (outcome.connected) {
            _connected = true;
            m_session.setConnected(true);
            if (!StatusPanel[3]->isHidden())
                StatusPanel[3]->setText(config.settings.server);
            break;
        }
        TUstawieniaSerweraForm dialog;
        dialog.fill(outcome.errorDesc, config, StatusPanel[3]->isHidden());
        if (m_splash)
            m_splash->hide();
        retry = dialog.showModal() == QDialog::Accepted;
        if (m_splash)
            m_splash->show();
    }
}

void TMainForm::TranslateUserRights()
{
    const QString code = m_state.languageCode;
    if (!_connected || code == QLatin1String("pl") || !db::isSafeIdentifier(code))
        return;
    const QString group = QStringLiteral("group_name_") + code;
    const QString right = QStringLiteral("right_name_") + code;
    const int missing = GetSQLValue(QStringLiteral("select count(*) from uprawnienia where %1 is null or %2 is null")
                                        .arg(db::quoteIdentifier(group), db::quoteIdentifier(right)),
                                    varInteger, false, MainDB)
                            .toInt();
    if (missing <= 0)
        return;
    MainDB.transaction();
    QSqlQuery rows(MainDB);
    if (rows.exec(QStringLiteral("select id, nazwa_grupy, nazwa_uprawnienia from uprawnienia"))) {
        QSqlQuery update(MainDB);
        update.prepare(QStringLiteral("update uprawnienia set %1 = ?, %2 = ? where id = ?")
                           .arg(db::quoteIdentifier(group), db::quoteIdentifier(right)));
        while (rows.next()) {
            update.addBindValue(TranslateText(rows.value(1).toString()));
            update.addBindValue(TranslateText(rows.value(2).toString()));
            update.addBindValue(rows.value(0));
            if (!update.exec())
                break;
        }
    }
    // Committed also when an error stopped the loop: what was done is kept.
    MainDB.commit();
}

void TMainForm::FormShow()
{
    setSplashInfo(QStringLiteral("Pobieranie danych początkowych..."));
    delete m_splash;
    StatusPanel[6]->setText(m_state.languageName);
}

void TMainForm::FormActivate()
{
    if (m_activated)
        return;
    m_activated = true;
    showMaximized();
    statusBar()->show();
    QCoreApplication::processEvents();
    if (_connected)
        LoginUser(true);
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_activated)
        return;
    FormShow();
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

// ---- The signed-in user, rights and sign-out ---------------------------------

void TMainForm::SetUserID(int value)
{
    m_session.setUserID(value);
    if (IsUserLogged())
        suspendPainting();
    updateRibbon();
    StatusPanel[4]->setText(IsUserLogged() ? m_session.FullUserName() : TranslateText(QStringLiteral("Niezalogowany")));
    const QVariant substitute = m_session.Substitute();
    StatusPanel[5]->setText(IsUserLogged() && !substitute.isNull() ? substitute.toString() : QString());
    PC->setVisible(IsUserLogged() && PC->count() > 0);
    if (!IsUserLogged())
        resumePainting();
}

void TMainForm::updateRibbon()
{
    const bool in = IsUserLogged();
    auto show = [this](const char *name, bool shown) { Ribbon->setButtonShown(QString::fromLatin1(name), shown); };
    Ribbon->beginUpdate();
    for (const auto &[button, right] : kRightButtons)
        show(button, CheckPriv(QString::fromLatin1(right)));
    for (const char *b : {"ZmienHasloBtn", "UstawZastepstwoBtn", "DomyslneUstawieniaOkienBtn", "LogoutBtn"})
        show(b, in);
    show("LoginBtn", !in);
    show("AnulujZastepstwoBtn", in && !m_session.Substitute().isNull());
    show("UstawZastepstwaDlaStanowiskBtn", in && m_session.positionCount() > 1);
    show("WyczyscCacheBtn", IsAdmin());
    RefreshDatasetsButtons();
    show("OpenDatasetBtn", CheckPriv(QStringLiteral("modules_datasets")) && !DatasetSystemNames.isEmpty());
    show("UprawnieniaBtn", IsAdmin() && DebugMode());
    show("PodrecznikBtn", QFileInfo::exists(AppPath + QStringLiteral("help_%1.pdf").arg(m_state.languageCode)));
    show("OProgramieBtn", true);
    Ribbon->setTabShown(QStringLiteral("StartTab"),
                        in && anyShown(Ribbon, {"ModulyProgramuBar", "RaportyBar", "DatasetsBar"}));
    Ribbon->setTabShown(QStringLiteral("UstawieniaTab"),
                        in
                            && anyShown(Ribbon, {"FirmaUstawieniaBar", "DokumentyUstawieniaBar",
                                                 "KontrahenciUstawieniaBar", "PozostaleUstawieniaBar"}));
    Ribbon->setActiveTab(Ribbon->isTabShown(QStringLiteral("StartTab")) ? QStringLiteral("StartTab")
                                                                        : QStringLiteral("SystemTab"));
    Ribbon->endUpdate();
}

bool TMainForm::DebugMode() const
{
    return !m_state.arguments.isEmpty() && m_state.arguments.first() == QLatin1String("DEBUG") && IsAdmin();
}

bool TMainForm::CheckPriv(const QString &moduleName, bool ignoreAdmin) const
{
    return m_session.CheckPriv(moduleName, ignoreAdmin);
}

bool TMainForm::CheckPrivMsg(const QString &moduleName, bool ignoreAdmin)
{
    const bool allowed = CheckPriv(moduleName, ignoreAdmin);
    if (!allowed)
        DialogService::instance().messageBox(TranslateText(QStringLiteral("Nie masz uprawnień do tego modułu.")),
                                             windowTitle(), DialogService::Warning, DialogService::Ok);
    return allowed;
}

bool TMainForm::CheckSupervisor() const
{
    return m_session.CheckSupervisor(m_state.startRecordId);
}

void TMainForm::LoginUser(bool autoLogin)
{
    SignInContext context;
    context.session = &m_session;
    context.locks = &m_locks;
    context.configFile = configFile();
    context.appPath = AppPath;
    context.languageCode = m_state.languageCode;
    context.computerName = computerName();
    try {
        context.desktopUser = GetWindowsUserName();
    } catch (const std::exception &) {
    }
    context.uniqueAccountName = GetUserNameExStr(6);
    context.setUserID = [this](int id) { SetUserID(id); };
    context.onError = [this](const std::exception &e) { AppException(e); };
    auto dialog = std::make_unique<TLogowanieForm>(context, this);

    bool signedIn = false;
    const int lastUser = dialog->usr_id;
    if (autoLogin && !m_state.firstInstance && m_locks.markerExists(lastUser)) {
        // A copy started while the last user is signed in elsewhere on this desktop.
        try {
            if (m_session.openUserById(lastUser) == 1) {
                SetUserID(lastUser);
                signedIn = IsUserLogged();
            }
        } catch (const std::exception &e) {
            AppException(e);
        }
    }
    // A user who is gone or inactive since is not signed in silently: he is asked.
    if (!signedIn)
        signedIn = dialog->showModal() == QDialog::Accepted && IsUserLogged();
    dialog.reset();
    Ribbon->show();
    QCoreApplication::processEvents();
    if (!signedIn) {
        resumePainting();
        return;
    }
    QCoreApplication::processEvents();
    LoadQueryForm();
    AfterLogging();
    if (!serveStartRequest())
        openFirstModule();
}

bool TMainForm::serveStartRequest()
{
    if (m_state.startLetter != QLatin1Char('-') || m_state.arguments.isEmpty())
        return false;
    const QString prefix = QStringLiteral("arvena:");
    const QString argument = m_state.arguments.first();
    if (!argument.toLower().startsWith(prefix) || argument.size() <= prefix.size() + 1)
        return false;
    const QString request = argument.mid(prefix.size());
    m_state.startLetter = request.at(0).toUpper();
    bool ok = false;
    m_state.startRecordId = request.mid(1).toInt(&ok);
    if (!ok)
        m_state.startRecordId = 0;
    if (m_state.startLetter == QLatin1Char('S') || m_state.startLetter == QLatin1Char('U')) {
        OpenModule(QStringLiteral("moduly_postepowania"), QStringLiteral("dokumenty"));
    } else {
        m_state.startLetter = QLatin1Char('x');
        m_state.startRecordId = 0;
        resumePainting();
    }
    return true;
}

void TMainForm::openFirstModule()
{
    for (const auto &m : kFirstModules) {
        if (Ribbon->isButtonShown(QString::fromLatin1(m.button))) {
            OpenModule(QString::fromLatin1(m.right), QString::fromLatin1(m.table));
            return;
        }
    }
    resumePainting();
}

void TMainForm::LoadQueryForm()
{
    QSqlQuery q(MainDB);
    UstawieniaQuery = QSqlRecord();
    if (q.exec(QStringLiteral("select * from ustawienia where id = "
                              "(select max(id) from ustawienia where sys_deleted = 'no')"))
        && q.next())
        UstawieniaQuery = q.record();
}

void TMainForm::AfterLogging()
{
    try {
        TEncryptedIniFile config(configFile());
        config.WriteInteger(QStringLiteral("System"), QStringLiteral("LastUser"), UserID());
        config.UpdateFile();
    } catch (const std::exception &e) {
        AppException(e);
    }
}

void TMainForm::LoginBtnClick()
{
    if (_connected)
        LoginUser(false);
}

void TMainForm::LogoutBtnClick(bool withSender)
{
    if (!_connected)
        return;
    suspendPainting();
    const bool allClosed = MainWindows.CloseAll();
    freeClosedPages();
    if (allClosed) {
        if (IsUserLogged()) {
            m_session.LoginLogout(UserID(), QLatin1Char('O'), computerName());
            SetUserID(0);
        }
        QCoreApplication::processEvents();
    }
    resumePainting();
    if (withSender)
        LoginUser(false);
}

void TMainForm::ForceLogout()
{
    try {
        LogoutBtnClick(true);
    } catch (const std::exception &e) {
        AppException(e);
    }
}

void TMainForm::customEvent(QEvent *event)
{
    if (event->type() == ForceLogoutEvent) {
        ForceLogout();
        return;
    }
    QMainWindow::customEvent(event);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // FormCloseQuery always allows closing; FormClose signs out without a new sign-in.
    suspendPainting();
    Ribbon->hide();
    try {
        LogoutBtnClick(false);
    } catch (const std::exception &e) {
        AppException(e);
    }
    event->accept();
}

void TMainForm::ZmienHasloBtnClick()
{
    if (!IsUserLogged())
        return;
    TZmienHasloForm form(MainDB, UserID());
    if (form.SetId(UserID(), 0, QStringLiteral("uzytkownicy"))) {
        form.SetFields();
        form.showModal();
    }
}

// ---- Errors ----------------------------------------------------------------

void TMainForm::AppException(const std::exception &e)
{
    resumePainting();
    TBladAplikacjiForm dialog(this);
    dialog.SetException(e);
    dialog.showModal();
}

// ---- Layouts and per-user values --------------------------------------------

UserValues TMainForm::values() const
{
    return UserValues(MainDB);
}

QString TMainForm::GetUserVar(int userId, const QString &name, const QString &defaultValue) const
{
    return values().GetUserVar(userId, name, defaultValue);
}

void TMainForm::SetUserVar(int userId, const QString &name, const QString &value) const
{
    values().SetUserVar(userId, name, value);
}

void TMainForm::SaveLayout(int user, const QString &layoutName, QHeaderView *view, QAction *autoSizeOption,
                           QAction *showPreviewOption)
{
    if (user == 0 || layoutName.isEmpty())
        return;
    values().saveLayout(user, layoutName, QString::fromLatin1(view->saveState().toBase64()));
    if (autoSizeOption)
        SetUserVar(user, layoutName + QStringLiteral("_columns_fixed"),
                   autoSizeOption->isChecked() ? QStringLiteral("yes") : QStringLiteral("no"));
    if (showPreviewOption && CheckPriv(QStringLiteral("okno_dokumentu_pliki")))
        SetUserVar(user, layoutName + QStringLiteral("_preview_panel_size"),
                   QString::number(showPreviewOption->property("tag").toInt()));
}

void TMainForm::applyToggle(QAction *option, bool checked, int tag)
{
    // The window applies the state once: quietly set, then one trigger.
    option->setProperty("tag", tag);
    {
        const QSignalBlocker quiet(option);
        option->setChecked(checked);
    }
    emit option->triggered(checked);
}

bool TMainForm::LoadLayout(int user, const QString &layoutName, QHeaderView *view, QAction *autoSizeOption,
                           QAction *showPreviewOption)
{
    int usedUser = user;
    const auto layout = values().loadLayout(user, layoutName, &usedUser);
    if (!layout)
        return false;
    // Rows in an older or foreign form are ignored, not fatal.
    view->restoreState(QByteArray::fromBase64(layout->toLatin1()));
    if (autoSizeOption)
        applyToggle(autoSizeOption,
                    GetUserVar(usedUser, layoutName + QStringLiteral("_columns_fixed"), QStringLiteral("yes"))
                        == QLatin1String("yes"),
                    autoSizeOption->property("tag").toInt());
    if (showPreviewOption && CheckPriv(QStringLiteral("okno_dokumentu_pliki"))) {
        const QString size =
            GetUserVar(usedUser, layoutName + QStringLiteral("_preview_panel_size"), QStringLiteral("0"));
        bool ok = false;
        const int tag = size.toInt(&ok);
        if (!ok)
            throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(size));
        applyToggle(showPreviewOption, tag > 0, tag);
    }
    return true;
}

void TMainForm::SaveTreeListLayout(int user, const QString &layoutName, QHeaderView *view)
{
    SaveLayout(user, layoutName, view, nullptr, nullptr);
}

void TMainForm::LoadTreeListLayout(int user, const QString &layoutName, QHeaderView *view)
{
    LoadLayout(user, layoutName, view, nullptr, nullptr);
}

void TMainForm::DomyslneUstawieniaOkienBtnClick()
{
    if (!_connected)
        return;
    const QString text =
        TranslateText(QStringLiteral("Czy chcesz przywrócić domyślne ustawienia okien dla Twojego konta?"))
        + QLatin1Char(' ')
        + TranslateText(
            QStringLiteral("Kontynuacja spowoduje konieczność zamknięcia wszystkich otwartych modułów programu."));
    if (DialogService::instance().question(text, TranslateText(QStringLiteral("Potwierdź")),
                                           DialogService::Yes | DialogService::No, DialogService::No)
        != DialogService::Yes)
        return;
    suspendPainting();
    MainWindows.CloseAll();
    freeClosedPages();
    values().deleteAll(UserID());
    resumePainting();
}

SysLogWriter TMainForm::sysLog() const
{
    return SysLogWriter(m_session);
}

// ---- Module windows ----------------------------------------------------------

void TMainForm::registerModule(const QString &key, ModuleFactory factory)
{
    m_modules.insert(key, std::move(factory));
}

QWidget *TMainForm::GetPCTab(const QString &key) const
{
    return PC->findChild<QWidget *>(QStringLiteral("__tb__") + key);
}

void TMainForm::OpenModule(const QString &permissionName, const QString &tableName, const QString &caption)
{
    if (m_openModuleBusy)
        return;
    if (!permissionName.isEmpty() && !CheckPrivMsg(permissionName))
        return;
    const QString key = permissionName.isEmpty() ? QStringLiteral("modules_") + tableName : permissionName;
    const ModuleFactory factory = m_modules.value(key);
    if (!factory) {
        resumePainting(); // the register of this module is not part of the program yet
        return;
    }
    m_openModuleBusy = true;
    suspendPainting();
    auto finish = qScopeGuard([this] {
        QCoreApplication::processEvents();
        resumePainting();
        m_openModuleBusy = false;
        PC->setVisible(IsUserLogged() && PC->count() > 0);
    });
    QWidget *page = GetPCTab(key);
    if (!page) {
        page = new QWidget;
        page->setObjectName(QStringLiteral("__tb__") + key);
        new QVBoxLayout(page);
        PC->addTab(page, QString());
    }
    if (QWidget *existing = MainWindows.FindForm(key)) {
        MainWindows.setActiveForm(existing);
    } else {
        QWidget *form = factory(page);
        if (!caption.trimmed().isEmpty())
            form->setWindowTitle(caption);
        page->layout()->addWidget(form);
        PC->setTabText(PC->indexOf(page), form->windowTitle());
        MainWindows.add(key, form);
        form->show();
    }
    PC->setCurrentWidget(page);
}

void TMainForm::freeClosedPages()
{
    for (int i = PC->count() - 1; i >= 0; --i) {
        QWidget *page = PC->widget(i);
        const QString key = page->objectName().mid(6);
        if (!MainWindows.FindForm(key)) {
            PC->removeTab(i);
            delete page;
        }
    }
}

void TMainForm::RefreshDatasetsButtons()
{
    QMenu *menu = Ribbon->button(QStringLiteral("OpenDatasetBtn"))->menu();
    menu->clear();
    DatasetSystemNames.clear();
    if (!_connected || !IsUserLogged())
        return;
    QStringList names;
    SQLPairsToStrings({QStringLiteral("select D.name, D.system_name from datasets D left join users_datasets UD "
                                      "on UD.dataset_id = D.id and UD.user_id = ? where D.sys_deleted = 'no' "
                                      "and D.show_in_main_menu = 'yes' and UD.id is not null order by UD.ordering"),
                       {UserID()}},
                      names, DatasetSystemNames, MainDB);
    for (int i = 0; i < names.size(); ++i) {
        QAction *item = menu->addAction(names[i]);
        const QString table = QStringLiteral("datasets_ext_") + DatasetSystemNames.value(i);
        connect(item, &QAction::triggered, this,
                [this, table, caption = names[i]] { OpenModule(QString(), table, caption); });
    }
}

void TMainForm::suspendPainting()
{
    setUpdatesEnabled(false);
}

void TMainForm::resumePainting()
{
    setUpdatesEnabled(true);
}

} // namespace arvena
