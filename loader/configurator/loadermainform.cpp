/*
 * Builds a window of stacked pages and leads the user through signing in, connecting the
 * workstation or installing an update. showEvent picks the first page from the start-up state, and
 * the button handlers move on from there through setPage. The editors of the sign-in page double
 * as storage: the activation steps read login and password from them again while another page is
 * showing. Each account request passes through ShowAccountAnswer, and only an accepted outcome
 * lets the flow continue. The update path is asynchronous: a click starts the download, its
 * signals move the bar, and onDownloadFinished either closes the window or allows another try.
 */
#include "loader/configurator/loadermainform.h"

#include "loader/core/accountclient.h"
#include "loader/core/platformservices.h"
#include "loader/core/updateclient.h"
#include "platform/system/dialogservice.h"
#include "platform/system/exception.h"
#include "platform/system/namedlock.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace arvena::loader {

namespace {

const QString SignInCaption = QStringLiteral("Logowanie do usługi");
const QString RecoveryCaption = QStringLiteral("Odzyskiwanie hasła");

// The page must already have its layout, because the label is appended to it; labels and editors
// appear in the order of the calls.
QLabel *text(QWidget *page, const QString &content, const QString &name = {})
{
    auto *label = new QLabel(content, page);
    label->setObjectName(name);
    label->setWordWrap(true);
    page->layout()->addWidget(label);
    return label;
}

// An empty mask leaves the editor unrestricted. Otherwise the validator matches the whole text:
// with "[a-zA-Z0-9_-]+" the user can type "jan_1", but the space in "jan 1" is refused.
QLineEdit *editor(QWidget *page, const QString &caption, const QString &name, const QString &mask)
{
    auto *label = new QLabel(caption, page);
    auto *edit = new QLineEdit(page);
    edit->setObjectName(name);
    if (!mask.isEmpty())
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(mask), edit));
    label->setBuddy(edit);
    page->layout()->addWidget(label);
    page->layout()->addWidget(edit);
    return edit;
}

// The first call on a page adds a stretch and the row beneath it; later calls find that row by its
// object name. Widgets added to the page afterwards would land below the buttons, so build() adds
// a page's buttons last. The cast relies on addPage having given the page a QVBoxLayout.
QHBoxLayout *buttonRow(QWidget *page)
{
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    if (auto *row = page->findChild<QHBoxLayout *>(QStringLiteral("buttons")))
        return row;
    layout->addStretch(1);
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("buttons"));
    // The leading stretch pushes the buttons to the right edge, in the order they are added.
    row->addStretch(1);
    layout->addLayout(row);
    return row;
}

} // namespace

TLoaderMainForm::TLoaderMainForm(LoaderMain &state, ConfiguratorServices services, QWidget *parent)
    : QWidget(parent), m_state(state), m_services(std::move(services)), m_download(std::make_unique<UpdateDownload>())
{
    setObjectName(QStringLiteral("TLoaderMainForm"));
    setWindowTitle(ConfiguratorTitle());
    // Has to run before the connections, since the progress handler uses m_progress, which is
    // created there.
    build();
    connect(m_download.get(), &UpdateDownload::progress, this, [this](qint64 received, qint64 total) {
        // The bar counts in int while sizes are 64-bit, so both are clamped: a total of
        // 5,000,000,000 becomes 2,147,483,647. A total of -1 becomes 0, which makes Qt show a busy
        // bar. The maximum is set first because the value is clamped against it.
        m_progress->setMaximum(int(std::clamp<qint64>(total, 0, INT_MAX)));
        m_progress->setValue(int(std::clamp<qint64>(received, 0, m_progress->maximum())));
    });
    connect(m_download.get(), &UpdateDownload::finished, this, &TLoaderMainForm::onDownloadFinished);
}

// Defined here and not in the header, because the unique_ptr can delete UpdateDownload only where
// that type is complete.
TLoaderMainForm::~TLoaderMainForm() = default;

QWidget *TLoaderMainForm::addPage(const QString &name, const QString &heading)
{
    auto *page = new QWidget(m_tabs);
    page->setObjectName(name);
    // The layout must exist before text() is called for the heading, which adds itself to
    // page->layout().
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 16, 24, 16);
    auto *title = text(page, heading);
    QFont font = title->font();
    // The heading scales with the label's font: 10 points become 14.
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    title->setFont(font);
    m_tabs->addWidget(page);
    return page;
}

// Creates a button in the page's common row and ties it to a handler without arguments; the
// checked flag of clicked() is dropped.
QPushButton *TLoaderMainForm::button(QWidget *page, const QString &name, const QString &caption,
                                     void (TLoaderMainForm::*handler)())
{
    auto *b = new QPushButton(caption, page);
    b->setObjectName(name);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, handler);
    buttonRow(page)->addWidget(b);
    return b;
}

void TLoaderMainForm::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_image = new QLabel(QStringLiteral("Vantorel Arvena"), this);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setMinimumHeight(72);
    m_image->setCursor(Qt::PointingHandCursor);
    m_image->setStyleSheet(QStringLiteral("background: #1f4e79; color: white; font-size: 22pt; font-weight: bold;"));
    m_image->setToolTip(m_services.endpoints.webSite.toString());
    // A label has no click signal, so its mouse events are watched through eventFilter.
    m_image->installEventFilter(this);
    layout->addWidget(m_image);
    m_tabs = new QStackedWidget(this);
    m_tabs->setObjectName(QStringLiteral("Tabs"));
    layout->addWidget(m_tabs, 1);
    // The first page added becomes current at once and already triggers TabsChange. m_logowanie
    // and m_klucz are still null then and match no page, so no editor is touched before it exists.
    connect(m_tabs, &QStackedWidget::currentChanged, this, &TLoaderMainForm::TabsChange);

    m_info = addPage(QStringLiteral("Info"), QStringLiteral("Witamy w systemie konfigurowania usługi Arvena"));
    text(m_info, QStringLiteral("Ten program łączy komputer z usługą Arvena: pobiera parametry połączenia z bazą "
                                "danych, dba o wymaganą wersję programu i uruchamia go."));
    text(m_info, QStringLiteral("Aby podłączyć to stanowisko, zaloguj się identyfikatorem i hasłem konta usługi."));
    button(m_info, QStringLiteral("InfoZalogujSieBtn"), QStringLiteral("Zaloguj się"),
           &TLoaderMainForm::InfoZalogujSieBtnClick);
    button(m_info, QStringLiteral("InfoZakonczBtn"), QStringLiteral("Zakończ"), &TLoaderMainForm::InfoZakonczBtnClick);

    m_logowanie = addPage(QStringLiteral("Logowanie"), QStringLiteral("Logowanie do systemu"));
    m_login =
        editor(m_logowanie, QStringLiteral("Identyfikator"), QStringLiteral("Login"), QStringLiteral("[a-zA-Z0-9_-]+"));
    // No mask here: a password may contain any character.
    m_password = editor(m_logowanie, QStringLiteral("Hasło"), QStringLiteral("Password"), {});
    m_password->setEchoMode(QLineEdit::Password);
    // Enter in the password field takes the same path as the sign-in button, empty-field checks
    // included.
    connect(m_password, &QLineEdit::returnPressed, this, &TLoaderMainForm::LoginBtnClick);
    button(m_logowanie, QStringLiteral("OdzyskajHasloBtn"), QStringLiteral("Odzyskaj hasło"),
           &TLoaderMainForm::OdzyskajHasloBtnClick);
    button(m_logowanie, QStringLiteral("LoginBtn"), QStringLiteral("Zaloguj się"), &TLoaderMainForm::LoginBtnClick);
    // Kept in a member because InfoZalogujSieBtnClick sets its caption each time the page is
    // opened.
    m_logowaniePowrot = button(m_logowanie, QStringLiteral("LogowaniePowrotBtn"), QStringLiteral("Powrót"),
                               &TLoaderMainForm::LogowaniePowrotBtnClick);

    m_aktualneParametry = addPage(QStringLiteral("AktualneParametry"), QStringLiteral("Konto usługi"));
    text(m_aktualneParametry, QStringLiteral("Zalogowano do konta usługi."));
    // Kept in a member because LogInToSystem shows or hides it after each accepted sign-in.
    m_aktywujStanowisko = button(m_aktualneParametry, QStringLiteral("AktywujStanowiskoBtn"),
                                 QStringLiteral("Aktywuj stanowisko"), &TLoaderMainForm::AktywujStanowiskoBtnClick);
    button(m_aktualneParametry, QStringLiteral("AktualneParametryZakonczBtn"), QStringLiteral("Zakończ"),
           &TLoaderMainForm::InfoZakonczBtnClick);

    m_klucz = addPage(QStringLiteral("Klucz"), QStringLiteral("Klucz do szyfrowania danych"));
    // Starts empty; AktywujStanowiskoBtnClick fills in the explanation before opening the page.
    m_kluczOpis = text(m_klucz, {}, QStringLiteral("KluczOpis1"));
    m_encryptionKey = editor(m_klucz, QStringLiteral("Wprowadź klucz (minimum 6 znaków) lub pozostaw pole puste"),
                             QStringLiteral("EncryptionKey"), QStringLiteral("[a-zA-Z0-9!@#$%^&*()_{}:;?<>,.\"]+"));
    button(m_klucz, QStringLiteral("KluczPowrotBtn"), QStringLiteral("Powrót"), &TLoaderMainForm::KluczPowrotBtnClick);
    m_kluczDalej =
        button(m_klucz, QStringLiteral("KluczDalejBtn"), QStringLiteral("Dalej"), &TLoaderMainForm::KluczDalejBtnClick);

    m_update = addPage(QStringLiteral("Update"), QStringLiteral("Aktualizacja programu"));
    text(m_update, QStringLiteral("Program Arvena zainstalowany na Twoim komputerze wymaga aktualizacji. Bez "
                                  "przeprowadzenia aktualizacji nie będzie możliwe dalsze korzystanie z usługi. "));
    m_yourVersion = text(m_update, QStringLiteral("Zainstalowana wersja: "), QStringLiteral("YourVersion"));
    m_newVersion = text(m_update, QStringLiteral("Wymagana wersja: "), QStringLiteral("NewVersion"));
    text(m_update, QStringLiteral("Postęp pobierania aktualizacji"));
    m_progress = new QProgressBar(m_update);
    m_progress->setObjectName(QStringLiteral("_pb"));
    m_progress->setValue(0);
    m_update->layout()->addWidget(m_progress);
    // Kept so that it can be disabled while a download is running.
    m_pobierzInstaluj = button(m_update, QStringLiteral("PobierzInstaluj"), QStringLiteral("Pobierz i instaluj"),
                               &TLoaderMainForm::PobierzInstalujClick);
    button(m_update, QStringLiteral("UpdateZamknij"), QStringLiteral("Zamknij"), &TLoaderMainForm::UpdateZamknijClick);

    resize(600, 420);
}

QWidget *TLoaderMainForm::activePage() const
{
    return m_tabs->currentWidget();
}

void TLoaderMainForm::setPage(QWidget *page)
{
    // The stack emits currentChanged only on a real change. When the page is already showing,
    // TabsChange is called directly so that the focus is set in both cases.
    if (m_tabs->currentWidget() == page)
        TabsChange();
    else
        m_tabs->setCurrentWidget(page);
}

void TLoaderMainForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // restored from the task bar: the page stays
    // Both 3 and -3 open the update page, and the version labels are filled from the state just
    // before; any other value opens the first page.
    if (qAbs(m_state.StartupState) == 3) {
        m_yourVersion->setText(QStringLiteral("Zainstalowana wersja: ") + m_state.InstalledVersionText);
        m_newVersion->setText(QStringLiteral("Wymagana wersja: ") + m_state.RequiredVersionText);
        setPage(m_update);
    } else {
        setPage(m_info);
    }
}

void TLoaderMainForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Qt reports activation changes for gaining and for losing it, so isActiveWindow() keeps only
    // the first. The focus is thereby set again when the user returns to the window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        TabsChange(); // FormActivate
}

bool TLoaderMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // The event is not consumed: the result comes from the base, so the label still receives the
    // release itself.
    if (watched == m_image && event->type() == QEvent::MouseButtonRelease)
        Image1Click();
    return QWidget::eventFilter(watched, event);
}

void TLoaderMainForm::TabsChange()
{
    // An empty, enabled login field gets the focus first. With a login already filled in, the
    // cursor goes straight to the password.
    if (m_tabs->currentWidget() == m_logowanie)
        (m_login->isEnabled() && m_login->text().isEmpty() ? m_login : m_password)->setFocus();
    else if (m_tabs->currentWidget() == m_klucz)
        m_encryptionKey->setFocus();
}

void TLoaderMainForm::warn(const QString &message, const QString &caption, QWidget *focus)
{
    DialogService::instance().messageBox(message, caption, DialogService::Warning, DialogService::Ok);
    // Set after the message, so that the user lands in the field that needs correcting.
    focus->setFocus();
}

void TLoaderMainForm::InfoZakonczBtnClick()
{
    close();
}

void TLoaderMainForm::InfoZalogujSieBtnClick()
{
    // Offers the login stored for this workstation but never its password. The caption and the tag
    // belong together: with tag 0 the button leads back to the first page.
    m_login->setText(m_state.StoredLogin);
    m_password->clear();
    m_logowaniePowrot->setText(QStringLiteral("Powrót"));
    m_logowaniePowrotTag = 0;
    setPage(m_logowanie);
}

void TLoaderMainForm::LoginBtnClick()
{
    // Returning the void call both shows the warning and ends the handler, so no request is sent
    // with a missing field.
    if (m_login->text().trimmed().isEmpty())
        return warn(QStringLiteral("Proszę wprowadzić identyfikator."), SignInCaption, m_login);
    if (m_password->text().isEmpty())
        return warn(QStringLiteral("Proszę wprowadzić hasło."), SignInCaption, m_password);
    if (LogInToSystem())
        setPage(m_aktualneParametry);
}

void TLoaderMainForm::LogowaniePowrotBtnClick()
{
    if (m_logowaniePowrotTag == 1)
        close();
    else
        setPage(m_info);
}

// Checks the typed login and password with the account service and returns true only when they are
// accepted. It is called for signing in and again before activation, so the answer is fresh both
// times.
bool TLoaderMainForm::LogInToSystem()
{
    const QString login = m_login->text().trimmed();
    const QString password = m_password->text().trimmed();
    const AccountAnswer answer = m_services.account.checkAccount(login, password, m_state.StoredDataKey);
    if (ShowAccountAnswer(AccountOperation::LogIn, answer, m_state.Debug()) != AccountOutcome::Accepted)
        return false;
    // Activation is offered when either value differs from the stored one. The same login with a
    // new password shows the button; an identical pair hides it.
    m_aktywujStanowisko->setVisible(login != m_state.StoredLogin || password != m_state.StoredPassword);
    return true;
}

void TLoaderMainForm::OdzyskajHasloBtnClick()
{
    const QString login = m_login->text().trimmed();
    if (login.isEmpty())
        return warn(QStringLiteral("Proszę wprowadzić identyfikator."), RecoveryCaption, m_login);
    const QString question = QStringLiteral("Na Twój adres e-mail zostanie wysłane nowe hasło tymczasowe.\r\n"
                                            "Zalecamy bezzwłoczną zmianę tego hasła na Twoje własne.\r\n\r\n"
                                            "Czy chcesz kontynuować?");
    // Asked before the request goes out, because acceptance replaces the user's password. Anything
    // but Yes, closing the box included, leaves the account alone.
    if (DialogService::instance().messageBox(question, RecoveryCaption, DialogService::Question,
                                             DialogService::Yes | DialogService::No)
        != DialogService::Yes)
        return;
    const AccountAnswer answer = m_services.account.resetPassword(login);
    // A refused request leaves the window open, so the login can be corrected and sent again.
    if (ShowAccountAnswer(AccountOperation::ResetPassword, answer, m_state.Debug()) == AccountOutcome::Accepted)
        close();
}

void TLoaderMainForm::AktywujStanowiskoBtnClick()
{
    // Signs in once more with the editors' current text; a refusal keeps the user on the account
    // page.
    if (!LogInToSystem())
        return;
    m_kluczOpis->setText(QStringLiteral(
        "Podaj dodatkowy klucz szyfrowania danych, ustalony przy zakładaniu konta. Przechowuj go w bezpiecznym "
        "miejscu: bez niego nie da się odczytać danych przesłanych na serwer."));
    // Takes over the caption of the button that led here, so both name the same action.
    m_kluczDalej->setText(m_aktywujStanowisko->text());
    // Must be set before the page is used: both of its buttons do nothing while the tag is not 2.
    m_kluczDalejTag = 2;
    setPage(m_klucz);
}

void TLoaderMainForm::KluczPowrotBtnClick()
{
    if (m_kluczDalejTag == 2)
        setPage(m_aktualneParametry);
}

void TLoaderMainForm::KluczDalejBtnClick()
{
    // Login and password come from the editors of the hidden sign-in page, which keep their text.
    // The key may be empty and is passed on as it is.
    if (m_kluczDalejTag == 2)
        ActivateComputer(m_login->text().trimmed(), m_password->text().trimmed(), m_encryptionKey->text().trimmed());
}

// Connects the workstation in a fixed order: confirm, check the account, store, start the
// successor, close. Each step that fails returns early and leaves the window open.
void TLoaderMainForm::ActivateComputer(const QString &login, const QString &password, const QString &key)
{
    if (DialogService::instance().messageBox(QStringLiteral("Czy podłączyć to stanowisko do konta usługi?"),
                                             QStringLiteral("Aktywacja stanowiska"), DialogService::Question,
                                             DialogService::Yes | DialogService::No)
        != DialogService::Yes)
        return;
    // Asked again although the user has just signed in, because the data of this very answer is
    // what StoreConnection receives.
    const AccountAnswer answer = m_services.account.checkAccount(login, password, m_state.StoredDataKey);
    if (ShowAccountAnswer(AccountOperation::Activate, answer, m_state.Debug()) != AccountOutcome::Accepted)
        return;
    try {
        StoreConnection(m_state, login, password, key, answer.data());
    } catch (const Exception &e) {
        // Failing to store is reported and ends the activation here, so StartSuccessor is never
        // reached without a stored connection.
        DialogService::instance().messageBox(e.message(), m_state.ApplicationTitle, DialogService::Error,
                                             DialogService::Ok);
        return;
    }
    StartSuccessor(m_state, m_services.launcher);
    close();
}

void TLoaderMainForm::PobierzInstalujClick()
{
    // Blocks a second click while the download runs. Only the failure branch of onDownloadFinished
    // enables the button again.
    m_pobierzInstaluj->setEnabled(false);
    m_download->start(m_services.updates.downloadRequest(m_state.RequiredRelease));
}

void TLoaderMainForm::onDownloadFinished(const HttpResult &result)
{
    // Initialised by position, so the order here has to follow the fields of UpdateRun.
    const UpdateRun run{m_state.RequiredRelease, m_state.RequiredVersionText, m_services.endpoints.publisherKey,
                        m_services.tempRoot, m_state.LockFolder};
    std::unique_ptr<NamedLock> updateMutex;
    const bool started = RunDownloadedUpdate(result, run, m_services.clock, m_services.launcher, updateMutex);
    // The lock moves into the shared state, which the form only refers to, so closing and
    // destroying the window does not release it. This happens before the result is looked at.
    m_state.UpdateMutex = std::move(updateMutex);
    if (started) {
        close();
        return;
    }
    // After a failure the bar returns to zero, and once the message is closed the button allows a
    // new attempt.
    m_progress->setValue(0);
    DialogService::instance().messageBox(QStringLiteral("Wystąpił błąd podczas pobierania aktualizacji."),
                                         m_state.ApplicationTitle, DialogService::Error, DialogService::Ok);
    m_pobierzInstaluj->setEnabled(true);
}

void TLoaderMainForm::UpdateZamknijClick()
{
    // Stops the transfer before the window goes away.
    m_download->stop();
    close();
}

void TLoaderMainForm::Image1Click()
{
    DialogService::instance().openUrl(m_services.endpoints.webSite);
}

} // namespace arvena::loader
