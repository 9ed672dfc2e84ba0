/*
 * Asks for a login and password and signs the user in through the session given in the context.
 * Each time the dialog is shown it sets up the privacy line, fills in the last login and works out
 * whether a password is needed. The button and Enter in the password field both lead to
 * LoginClick, which runs attempt and passes exceptions to the context's onError; the dialog closes
 * as accepted only when every step of attempt succeeded. The context's pointers and callbacks are
 * used without a null check, so the caller must set them first.
 */
#include "shell/dialogs/logowanieform.h"

#include "platform/system/dialogservice.h"
#include "platform/widgets/themeicon.h"
#include "shell/dialogs/zmienhasloform.h"
#include "shell/core/services/apperror.h"
#include "shell/core/services/instancelocks.h"
#include "shell/core/services/signin.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"
#include "storage/ini/encryptedinifile.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace arvena {

namespace {
void warn(QWidget *owner, const QString &text)
{
    DialogService::instance().messageBox(TranslateText(text), owner->windowTitle(), DialogService::Warning,
                                         DialogService::Ok);
}

// A widget in a window that is not shown counts as invisible, so this gives the intended result
// only once the dialog is being shown.
void focusFirstFocusable(QWidget *first, QWidget *second)
{
    if (first->isEnabled() && first->isVisible())
        first->setFocus();
    else
        second->setFocus();
}
} // namespace

TLogowanieForm::TLogowanieForm(SignInContext context, QWidget *parent)
    : TBaseLayoutForm(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("LogowanieForm"));
    setWindowTitle(QStringLiteral("Zaloguj się"));
    PC->setTabText(0, QStringLiteral("Dane logowania"));
    QWidget *page = firstPage();
    LoginImage = new QLabel(page);
    LoginImage->setObjectName(QStringLiteral("LoginImage"));
    const QIcon icon = themeIcon(QStringLiteral("dialog-password"));
    LoginImage->setPixmap((icon.isNull() ? style()->standardIcon(QStyle::SP_DialogApplyButton) : icon).pixmap(48, 48));
    auto *loginLabel = new QLabel(QStringLiteral("Login"), page);
    loginLabel->setObjectName(QStringLiteral("LoginLabel"));
    login = new QLineEdit(page);
    login->setObjectName(QStringLiteral("login"));
    auto *passwordLabel = new QLabel(QStringLiteral("Hasło"), page);
    passwordLabel->setObjectName(QStringLiteral("PasswordLabel"));
    password = new QLineEdit(page);
    password->setObjectName(QStringLiteral("password"));
    password->setEchoMode(QLineEdit::Password);
    password->installEventFilter(this);
    auto *grid = new QGridLayout;
    grid->addWidget(LoginImage, 0, 0, 2, 1);
    grid->addWidget(loginLabel, 0, 1);
    grid->addWidget(login, 0, 2);
    grid->addWidget(passwordLabel, 1, 1);
    grid->addWidget(password, 1, 2);
    GdprLabel = new QLabel(this);
    GdprLabel->setObjectName(QStringLiteral("GdprLabel"));
    GdprLabel->setWordWrap(true);
    GdprLabel->setContentsMargins(9, 4, 9, 4); // in line with the page above
    GdprLabel->hide();
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    layout->addStretch();
    // The cast relies on the dialog's own layout being a QVBoxLayout; index 1 puts the label after
    // the layout's first item.
    static_cast<QVBoxLayout *>(this->layout())->insertWidget(1, GdprLabel);
    GdprLabel->installEventFilter(this);

    OkButton->setText(QStringLiteral("Zaloguj"));
    connect(OkButton, &QPushButton::clicked, this, [this] { LoginClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(login, &QLineEdit::textChanged, this, [this] { loginPropertiesChange(); });
    translateForm(QStringLiteral("LogowanieForm"));

    // FormCreate: the last user from config.ini.
    try {
        // User 1 is the fallback both when the entry is absent and when reading the file throws an
        // Exception.
        TEncryptedIniFile config(m_context.configFile, TranslatePChar);
        usr_id = config.ReadInteger(QStringLiteral("System"), QStringLiteral("LastUser"), 1);
    } catch (const Exception &) {
        usr_id = 1;
    }
}

void TLogowanieForm::showEvent(QShowEvent *event)
{
    TBaseLayoutForm::showEvent(event);
    showPrivacyLink();
    fillLastLogin();
    // Needed although textChanged is connected to the same method: setText with an unchanged text
    // sends no signal, and fillLastLogin enables the password field after the signal has been
    // handled. This call has the last word on the field, and the choice of focus below depends on
    // it.
    loginPropertiesChange();
    if (login->text().isEmpty())
        login->setFocus();
    else
        focusFirstFocusable(password, OkButton);
    if (qEnvironmentVariableIsSet("ARVENA_EXIT_AT_SIGNIN")) { // used only by the start-up benchmark
        // The benchmark times the start up to this line, not the ending.
        std::fputs("sign-in dialog shown\n", stdout);
        // Output to a pipe is buffered, so without the flush the waiting reader would get the line
        // late.
        std::fflush(stdout);
        // Queued, so that showEvent returns before the event loop is told to exit.
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
}

void TLogowanieForm::showPrivacyLink()
{
    QString label;
    QString link;
    try {
        TEncryptedIniFile config(m_context.configFile, TranslatePChar);
        const QString section = QStringLiteral("gdpr");
        // The keys end in the language code, for example "label_pl" and "url_pl". If reading
        // throws, whatever was not read yet stays empty, and an empty label hides the line.
        label = config.ReadString(section, QStringLiteral("label_") + m_context.languageCode, QString());
        link = config.ReadString(section, QStringLiteral("url_") + m_context.languageCode, QString());
    } catch (const Exception &) {
    }
    // One leading backslash means the program folder: "\info.pdf" with the folder "/opt/app/"
    // becomes "/opt/app/info.pdf". The backslash is dropped because appPath already ends in "/". A
    // network path starting with two backslashes and a lone backslash stay as they are.
    if (link.size() > 1 && link.startsWith(QLatin1Char('\\')) && !link.startsWith(QStringLiteral("\\\\")))
        link = m_context.appPath + link.mid(1);
    if (label.isEmpty()) {
        GdprLabel->hide();
        resize(width(), 210);
        return;
    }
    GdprLabel->setText(label);
    // The tooltip is also where the link is stored: GdprLabelClick reads it back from there.
    GdprLabel->setToolTip(link);
    GdprLabel->show();
    QFont font = GdprLabel->font();
    font.setUnderline(!link.isEmpty());
    GdprLabel->setFont(font);
    GdprLabel->setStyleSheet(link.isEmpty() ? QString() : QStringLiteral("color: black;"));
    GdprLabel->setCursor(link.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // Measured after the text and font are set, since both change the size hint; a hint of 30
    // gives a height of 250.
    resize(width(), GdprLabel->sizeHint().height() + 220);
}

void TLogowanieForm::GdprLabelClick()
{
    const QString link = GdprLabel->toolTip();
    if (link.isEmpty())
        return;
    // Web and mail links leave the program, and files inside the program
    // folder open; any other path or scheme in the configuration is refused.
    const QUrl url(link, QUrl::StrictMode);
    if (isSafeHyperlink(url)) {
        DialogService::instance().openUrl(url);
        return;
    }
    const QString file = signin::privacyLinkFile(link, m_context.appPath);
    // An empty name means that the link was not accepted as a file, and the click does nothing.
    if (!file.isEmpty())
        DialogService::instance().openFile(file);
}

bool TLogowanieForm::isWindowsAccountLogin(const QString &loginText) const
{
    return signin::isWindowsAccountLogin(m_context.session->database(), loginText, m_context.desktopUser,
                                         m_context.uniqueAccountName);
}

void TLogowanieForm::fillLastLogin()
{
    const QSqlDatabase db = m_context.session->database();
    if (isWindowsAccountLogin(m_context.desktopUser)) {
        login->setText(m_context.desktopUser);
        password->clear();
        password->setEnabled(false);
        return;
    }
    // An id of 0 or less skips the lookup and leaves the login empty.
    const QString last = usr_id > 0 ? signin::loginOfUser(db, usr_id) : QString();
    login->setText(last);
    password->setEnabled(true);
}

void TLogowanieForm::loginPropertiesChange()
{
    const QString text = login->text();
    // Decides in both directions on every change of the login; the check below can only switch the
    // field off. An empty or unknown login leaves it enabled, unless the login counts as a Windows
    // account.
    password->setEnabled(text.isEmpty() || !isWindowsAccountLogin(text));
    const QSqlDatabase db = m_context.session->database();
    const int id = signin::userIdForLogin(db, text);
    if (id > 0 && !signin::hasPassword(db, id))
        password->setEnabled(false); // its text stays
}

void TLogowanieForm::LoginClick()
{
    if (login->text().isEmpty()) {
        warn(this, QStringLiteral("Wprowadź login użytkownika."));
        login->setFocus();
        return;
    }
    try {
        attempt();
    } catch (const AppError &e) {
        m_context.onError(e);
    } catch (const std::exception &e) {
        m_context.onError(AppError(e, TranslateText(QStringLiteral("Wystąpił błąd podczas logowania."))));
    }
}

void TLogowanieForm::attempt()
{
    UserSession &session = *m_context.session;
    const QString text = login->text();
    // Looked up again because the login may have been edited since the dialog opened. It has to
    // precede the digest, which is computed from this id. An unknown login is not turned away here
    // but goes through signIn as well.
    usr_id = signin::userIdForLogin(session.database(), text);
    // The server checks the password and records the attempt ('I' or 'F').
    if (session.signIn(text, signin::passwordDigest(usr_id, password->text()), m_context.computerName) <= 0) {
        refuse();
        return;
    }
    // The user is already signed in at this point, so giving up the password change has to undo
    // that. The dialog stays open for another attempt.
    if (!passwordChangeDone(usr_id)) {
        session.signOut(m_context.computerName);
        session.closeUser();
        return;
    }
    // Only now is the sign-in completed and the main window told of the user. An exception in any
    // of these steps skips accept() and ends up in LoginClick.
    session.finishSignIn(m_context.computerName);
    m_context.SetUserID(usr_id);
    m_context.locks->createMarker(usr_id, session.clientToken());
    accept();
}

void TLogowanieForm::refuse()
{
    warn(this, QStringLiteral("Nieprawidłowy login lub hasło."));
    // The password field is disabled for logins that need no password; the focus then goes to the
    // login.
    focusFirstFocusable(password, login);
    password->selectAll(); // typing the password again replaces the wrong one
}

bool TLogowanieForm::passwordChangeDone(int userId)
{
    // Reads the signed-in user's record, so signIn must have succeeded before. Any value other
    // than "yes", an empty one included, lets the user go on.
    if (m_context.session->userField(QStringLiteral("change_password_required")).toString() != QLatin1String("yes"))
        return true;
    return changePassword(*m_context.framework, userId, height()) == QDialog::Accepted;
}

bool TLogowanieForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == GdprLabel && event->type() == QEvent::MouseButtonRelease) {
        GdprLabelClick();
        return true;
    }
    if (watched == password && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter in the password edit signs in, once.
            if (OkButton->isEnabled())
                OkButton->click();
            // Consuming the key keeps it from travelling on to QDialog, which would press the
            // default button a second time. It is consumed even while the button is disabled.
            return true;
        }
    }
    return TBaseLayoutForm::eventFilter(watched, event);
}

} // namespace arvena
