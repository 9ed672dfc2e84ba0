#include "shell/app/mainform.h"

#include "framework/windows/formclassform.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/ribbon.h"
#include "shell/dialogs/logowanieform.h"
#include "shell/dialogs/zmienhasloform.h"
#include "shell/core/helpers/systemhelpers.h"
#include "shell/core/services/instancelocks.h"
#include "shell/core/services/keyprofiles.h"
#include "shell/core/services/monitortoken.h"
#include "shell/core/translation/translation.h"
#include "storage/ini/encryptedinifile.h"

#include <algorithm>

#include <QLabel>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTimer>

namespace arvena {

namespace {
// CheckBinaryDataPassword: another data key than the database was filled
// with is only a warning.
void checkDataKey(const QString &configFile, const QSqlDatabase &db, const QString &caption)
{
    if (CheckBinaryDataPassword(KeyProfiles::fromConfigFile(configFile), db) == DataKeyCheck::Mismatch)
        DialogService::instance().messageBox(dataKeyMismatchMessage(), caption, DialogService::Warning,
                                             DialogService::Ok);
}
} // namespace

// The signed-in user, rights, sign-in and sign-out.

void TMainForm::SetUserID(int value)
{
    // The ribbon, the status bar and the window follow the session's signals.
    m_session.setUserID(value);
}

void TMainForm::followUser()
{
    // Painting stays off from a sign-in until the first module is open.
    if (IsUserLogged())
        suspendPainting();
    PC->setVisible(IsUserLogged() && PC->count() > 0);
    if (!IsUserLogged())
        resumePainting();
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
    return m_session.CheckSupervisor(m_state.start.recordId);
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
    context.SetUserID = [this](int id) { SetUserID(id); };
    context.onError = [this](const std::exception &e) { AppException(e); };
    context.framework = &frameworkContext();
    auto dialog = std::make_unique<TLogowanieForm>(context, this);

    bool signedIn = false;
    const int lastUser = dialog->usr_id;
    if (autoLogin && !m_state.firstInstance && m_locks.markerExists(lastUser)) {
        // A copy started while the last user is signed in elsewhere on this desktop.
        // It signs in with the token the first copy left beside the marker
        // (the server records the sign-in).
        try {
            if (m_session.signInWithToken(m_locks.markerToken(lastUser), computerName()) == lastUser) {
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
    if (!signedIn) {
        resumePainting();
        return;
    }
    deleteAbandonedNewRows();
    LoadQueryForm();
    AfterLogging();
    try {
        checkDataKey(configFile(), MainDB, windowTitle());
    } catch (const std::exception &e) {
        AppException(e);
    }
    ShowHelpTimer->start();
    if (!serveStartRequest())
        openFirstModule();
}

bool TMainForm::serveStartRequest()
{
    if (m_state.start.letter != QLatin1Char('-') || m_state.arguments.isEmpty())
        return false;
    const QString prefix = QStringLiteral("arvena:");
    const QString argument = m_state.arguments.first();
    if (!argument.toLower().startsWith(prefix) || argument.size() <= prefix.size() + 1)
        return false;
    const QString request = argument.mid(prefix.size());
    m_state.start.letter = request.at(0).toUpper();
    bool ok = false;
    m_state.start.recordId = request.mid(1).toInt(&ok);
    if (!ok)
        m_state.start.recordId = 0;
    const auto serving = std::find_if(m_registers.cbegin(), m_registers.cend(), [this](const fw::DockedRegister &r) {
        return !r.keyPrefix && r.startLetters.contains(m_state.start.letter);
    });
    if (serving != m_registers.cend()) {
        OpenModule(serving->key, serving->startTable);
    } else {
        m_state.start.letter = QLatin1Char('x');
        m_state.start.recordId = 0;
        resumePainting();
    }
    return true;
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
        TEncryptedIniFile config(configFile(), TranslatePChar);
        config.WriteInteger(QStringLiteral("System"), QStringLiteral("LastUser"), UserID());
        // The tray monitor acts for LastUser with the narrow token, kept privately.
        if (!m_session.monitorToken().isEmpty())
            writeMonitorIdentity({UserID(), m_session.monitorToken()});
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

void TMainForm::deleteAbandonedNewRows()
{
    // New rows the user's crashed or cut-off clients left unconfirmed; rows a
    // live window of his other client holds stay.
    try {
        db::execute(MainDB, QStringLiteral("select dbo.delete_abandoned_new_rows(?)"), {UserID()}, db::Access::Write);
    } catch (const std::exception &e) {
        AppException(e);
    }
}

void TMainForm::LogoutBtnClick(bool withSender)
{
    if (!_connected)
        return;
    // Record windows close first, each through its one closing path (an
    // unconfirmed new row is deleted, the lock released); one that may not
    // close keeps the user signed in.
    if (!fw::rejectRecordWindows(frameworkContext()))
        return;
    // The code that opened a record window resumes when its modal run returns:
    // the module windows go only after every such run has returned.
    if (frameworkContext().modalDepth > 0) {
        signOutLater(withSender);
        return;
    }
    suspendPainting();
    const bool allClosed = MainWindows.CloseAll();
    freeClosedPages();
    if (allClosed && IsUserLogged())
        signOut();
    resumePainting();
    // A module that refused keeps its user: no other may sign in under it.
    if (withSender && allClosed)
        LoginUser(false);
}

void TMainForm::signOut()
{
    // Signed out also when the server cannot record it (connection lost, server
    // down): the error says so, and nobody stays half signed in.
    try {
        m_session.signOut(computerName());
    } catch (const std::exception &e) {
        SetUserID(0);
        AppException(e);
        return;
    }
    SetUserID(0);
}

void TMainForm::signOutLater(bool withSender)
{
    // Not at once: a modal run that cannot return yet (a message box above
    // it) would keep the retries spinning.
    constexpr int retryMs = 50;
    QTimer::singleShot(retryMs, this, [this, withSender] {
        try {
            LogoutBtnClick(withSender);
        } catch (const std::exception &e) {
            AppException(e);
        }
    });
}

void TMainForm::ForceLogout()
{
    try {
        LogoutBtnClick(true);
    } catch (const std::exception &e) {
        AppException(e);
    }
}

void TMainForm::ZmienHasloBtnClick()
{
    if (!IsUserLogged())
        return;
    changePassword(frameworkContext(), UserID());
}

} // namespace arvena
