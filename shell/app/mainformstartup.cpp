/*
 * Takes the main window from reading its settings to its first appearance. The configuration file
 * supplies values kept in m_state and the connection details, and progress goes through
 * setSplashInfo to a splash window that only the first running copy has. DBConnect loops between
 * connecting and a settings dialog until one of them ends it, and _connected then decides whether
 * rights are translated and whether sign-in is offered. The first show event runs FormShow at once
 * and FormActivate from the event loop, with m_activated keeping the second from running twice.
 */
#include "shell/app/mainform.h"

#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/ribbon.h"
#include "shell/dialogs/splashform.h"
#include "shell/dialogs/ustawieniaserweraform.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/services/dbconnect.h"
#include "shell/core/translation/translation.h"
#include "storage/ini/encryptedinifile.h"
#include "storage/ini/meminifile.h"

#include <QEventLoop>
#include <QLabel>
#include <QScreen>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace arvena {

// Start-up: configuration, splash, connection, translated rights, first showing.

bool TMainForm::readConfig()
{
    // Anything thrown while the file is opened or read ends in a message box and false. Values
    // already stored in m_state before the exception stay there.
    try {
        TEncryptedIniFile config(configFile(), TranslatePChar);
        // The mode is derived, not stored: a non-empty Login entry in the Cloud section is what
        // switches it on.
        m_state.hostedMode = !config.ReadString(QStringLiteral("Cloud"), QStringLiteral("Login"), QString()).isEmpty();
        // Seconds one document-type script may run; within 1 s to 1 h.
        const int seconds = config.ReadInteger(QStringLiteral("Scripts"), QStringLiteral("TimeLimit"), 0);
        // A TimeLimit of 7200 is cut to 3600 and stored as 3600000 ms, while zero, a negative
        // number or a missing entry gives 0. Cutting before multiplying keeps a huge entry from
        // overflowing int.
        m_state.scriptTimeLimitMs = seconds > 0 ? std::min(seconds, 3600) * 1000 : 0;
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
    // Paints straight away, because start-up goes on without returning to an event loop that would
    // deliver an ordinary update.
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
    // The local loop is also the timer's context object, so the timer cannot fire into a loop that
    // is already gone. The caller is held here for m_splashDelayMs.
    QTimer::singleShot(m_splashDelayMs, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

void TMainForm::DBConnect()
{
    bool retry = true;
    // Ends on a connection or when the user leaves the dialog without accepting it; in the second
    // case _connected stays false. A call when already connected does nothing.
    while (!_connected && retry) {
        setSplashInfo(QStringLiteral("Pobieranie danych konfiguracyjnych..."));
        // Read again on each turn, so a file changed since the last attempt takes effect without a
        // restart.
        DatabaseConfig config;
        try {
            TEncryptedIniFile ini(configFile(), TranslatePChar);
            config = readDatabaseConfig(ini, computerName());
        } catch (const std::exception &) {
            // An unreadable file is treated like an empty one, which keeps the loop going towards
            // the settings dialog instead of ending start-up with an exception.
            config = readDatabaseConfig(TMemIniFile(), computerName());
        }
        StatusPanel[3]->setVisible(!config.configEncrypted);
        const auto outcome = connectAndCheck(MainDB, config, AppDBVersion, m_state.hostedMode, computerName(),
                                             [this](const QString &line) { setSplashInfo(line); });
        if (outcome.connected) {
            _connected = true;
            m_session.setConnected(true);
            // isHidden() reads the panel's own flag, set a few lines above. isVisible() would not
            // do here, since it is also false while the whole status bar is hidden, as
            // buildStatusBar leaves it.
            if (!StatusPanel[3]->isHidden())
                StatusPanel[3]->setText(config.settings.server);
            break;
        }
        TUstawieniaSerweraForm dialog;
        dialog.fill(outcome.errorDesc, config, StatusPanel[3]->isHidden());
        // The splash steps aside for the modal dialog and comes back for the next attempt.
        if (m_splash)
            m_splash->hide();
        retry = dialog.showModal() == QDialog::Accepted;
        if (m_splash)
            m_splash->show();
    }
}

void TMainForm::TranslateUserRights()
{
    if (_connected)
        translateRightNames(MainDB, m_state.languageCode);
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
    // Set before the window changes its state, so that a show event caused by that change finds
    // the flag and returns early.
    m_activated = true;
    if (m_state.firstInstance)
        showMaximized();
    else
        showBesideFirstCopy();
    statusBar()->show();
    // The window paints first; the sign-in dialog follows from the event loop.
    if (_connected)
        QMetaObject::invokeMethod(
            this, [this] { LoginUser(true); }, Qt::QueuedConnection);
    else
        Ribbon->show(); // given up at start: signed out, and the sign-in button does nothing
}

void TMainForm::showBesideFirstCopy()
{
    // The first copy fills the screen; another one left in the same place would hide it.
    const int step = 48;
    // On a 1920 by 1080 area at the origin the window starts at 48, 48 and ends 24 short of the
    // right and bottom edges, which makes it 1848 by 1008.
    if (QScreen *screen = this->screen())
        setGeometry(screen->availableGeometry().adjusted(step, step, -step / 2, -step / 2));
    showNormal();
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_activated)
        return;
    FormShow();
    // A zero timer lets the current show event finish before FormActivate maximizes or moves the
    // window.
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

} // namespace arvena
