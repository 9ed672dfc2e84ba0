/*
 * Decides at start-up whether to start the target program, open the configurator or end, and keeps
 * the sign-in and database connection in config.ini. RunStartup fills the shared LoaderMain, takes
 * the launcher mutex, has PrepareConfig read the stored sign-in, checks the account and then
 * compares the client's version with the required one. StartupState carries the reason for opening
 * the configurator. StoreConnection and StartSuccessor serve the step after it: they save a new
 * sign-in and start the loader again.
 */
#include "loader/core/loadermain.h"

#include "loader/core/accountclient.h"
#include "loader/core/platformservices.h"
#include "loader/core/updateclient.h"
#include "loader/core/version.h"
#include "platform/system/deployment.h"
#include "platform/system/dialogservice.h"
#include "platform/system/namedlock.h"
#include "storage/ini/encryptedinifile.h"

#include <QFileInfo>
#include <QLocale>

namespace arvena::loader {

namespace {

const QString DatabaseSection = QStringLiteral("Database");
const QString CloudSection = QStringLiteral("Cloud");

void fillPaths(LoaderMain &state, const QString &ownPath, const QStringList &arguments)
{
    const QFileInfo own(ownPath);
    state.OwnPath = own.absoluteFilePath();
    // The other paths are made by appending a name to AppDir, so the slash has to be there.
    state.AppDir = own.absolutePath() + u'/';
    state.TargetName = TargetNameFor(own.fileName());
    state.Arguments = arguments;
    state.StartupState = 0;
    state.InstalledVersionText.clear();
    state.RequiredVersionText.clear();
    state.StoredDataKey.clear();
    state.RequiredRelease = 0;
}

// The version check after an accepted account check; false ends the loader.
bool checkVersion(LoaderMain &state, UpdateClient &updates, const QJsonObject &data)
{
    bool isNumber = false;
    state.RequiredRelease = GetJsonPairValue(data, QStringLiteral("release_version")).toInt(&isNumber);
    if (!isNumber)
        state.RequiredRelease = 0;
    // This text does not affect the decision, which rests on the release number. When the request
    // fails, GetFullVersion has shown its box and the check goes on with an empty text.
    state.RequiredVersionText = updates.GetFullVersion(state.RequiredRelease, state.Debug());
    state.InstalledVersionText = GetFileVersion(state.ClientPath(), state.ApplicationTitle);
    // GetBuildNumber replaces an empty text with AppVerInfo's version, so the comparison below
    // must not be reached without the client's own.
    if (state.InstalledVersionText.isEmpty())
        return false;
    if (GetBuildNumber(state.InstalledVersionText) != state.RequiredRelease)
        state.StartupState = 3;
    return true;
}

void writeConnection(const LoaderMain &state, const QJsonObject &data)
{
    // The file is opened anew, so PrepareConfig must have saved its reduced section before this
    // runs.
    TEncryptedIniFile config(state.ConfigFile());
    WriteConnection(config, data);
    config.UpdateFile();
}

} // namespace

QString TargetNameFor(const QString &ownFileName)
{
    // Six is the length of "Loader", which is not itself checked. "LoaderMonitor" gives
    // "ArvenaMonitor", and a name of six characters or fewer gives just "Arvena".
    return QStringLiteral("Arvena") + ownFileName.mid(6);
}

bool IsSecondName(const QString &ownFileName)
{
    // The C locale keeps the result independent of the user's language, where "I" may have another
    // lower-case form.
    return QLocale::c().toLower(ownFileName).contains(QLatin1String("monitor"));
}

bool ExecuteFile(ProcessLauncher &launcher, const QString &caption, const QString &file, const QStringList &arguments)
{
    try {
        const QString error = launcher.start(file, arguments);
        if (error.isEmpty())
            return true;
        DialogService::instance().messageBox(error + QStringLiteral(".\r\r") + file, caption, DialogService::Error,
                                             DialogService::Ok);
    } catch (const std::exception &) {
    }
    return false;
}

bool StartWithFirstArgument(const LoaderMain &state, ProcessLauncher &launcher, const QString &program)
{
    const QString first = state.FirstArgument();
    return ExecuteFile(launcher, state.ApplicationTitle, program, first.isEmpty() ? QStringList() : QStringList{first});
}

void PrepareConfig(LoaderMain &state)
{
    TEncryptedIniFile config(state.ConfigFile());
    state.StoredLogin = config.ReadString(CloudSection, QStringLiteral("Login"), {});
    state.StoredPassword = config.ReadString(CloudSection, QStringLiteral("Password"), {});
    state.StoredDataKey = config.ReadString(DatabaseSection, QStringLiteral("BinaryDataPassword"), {});
    const bool directMode = config.ReadBool(DatabaseSection, QStringLiteral("DirectMode"), false);
    const bool disconnectMode = config.ReadBool(DatabaseSection, QStringLiteral("DisconnectMode"), true);
    const bool encrypted = config.ReadBool(DatabaseSection, QStringLiteral("ConnectionEncrypted"), true);
    // Erasing drops the old server, user and password, so they return only with a newly accepted
    // account. The kept values must be read before this line; a missing one is written back as its
    // default.
    config.EraseSection(DatabaseSection);
    if (state.StoredDataKey.isEmpty())
        state.StoredDataKey = DefaultDataKey();
    config.WriteString(DatabaseSection, QStringLiteral("BinaryDataPassword"), state.StoredDataKey);
    config.WriteBool(DatabaseSection, QStringLiteral("DirectMode"), directMode);
    config.WriteBool(DatabaseSection, QStringLiteral("DisconnectMode"), disconnectMode);
    config.WriteBool(DatabaseSection, QStringLiteral("ConnectionEncrypted"), encrypted);
    config.UpdateFile();
}

StartupDecision RunStartup(LoaderMain &state, const QString &ownPath, const QStringList &arguments,
                           LoaderServices services)
{
    fillPaths(state, ownPath, arguments);
    const QString target = state.AppDir + state.TargetName;
    // Under the second name the target starts without an account check when the service cannot be
    // reached or the first argument is RUN. This comes before the mutex, so such a run does not
    // count as another loader at work.
    if (IsSecondName(QFileInfo(ownPath).fileName())) {
        if (!services.account.CheckServiceAvailable() || state.FirstArgument() == QLatin1String("RUN")) {
            StartWithFirstArgument(state, services.launcher, target);
            return StartupDecision::TargetStarted;
        }
    }
    auto mutex = std::make_shared<NamedLock>(QLatin1String(LauncherMutexName), state.LockFolder);
    // Only a mutex that was opened and found to exist already stops the start-up; when create
    // itself fails, the loader goes on.
    if (mutex->create() && mutex->alreadyExisted())
        return StartupDecision::AnotherLoader;
    // The copy in the state keeps the lock held after this function returns.
    state.LauncherMutex = mutex;

    try {
        PrepareConfig(state);
        if (state.StoredLogin.trimmed().isEmpty() || state.StoredPassword.trimmed().isEmpty()) {
            state.StartupState = -1;
            return StartupDecision::OpenConfigurator;
        }
        const AccountAnswer answer =
            services.account.checkAccount(state.StoredLogin, state.StoredPassword, state.StoredDataKey);
        switch (ShowAccountAnswer(AccountOperation::Startup, answer, state.Debug())) {
        case AccountOutcome::Accepted:
            // The connection is saved before the version check, so config.ini already holds it
            // when an update turns out to be required.
            writeConnection(state, answer.data());
            if (!checkVersion(state, services.updates, answer.data()))
                return StartupDecision::Ended;
            break;
        case AccountOutcome::Rejected:
            state.StartupState = 1;
            break;
        case AccountOutcome::Refused:
        case AccountOutcome::Failed:
            return StartupDecision::Ended;
        }
    } catch (const Exception &e) {
        DialogService::instance().messageBox(e.message(), state.ApplicationTitle, DialogService::Error,
                                             DialogService::Ok);
        return StartupDecision::Ended;
    }
    // Here the state is 1 after a rejected sign-in or 3 for a required update; the missing sign-in
    // has returned earlier.
    if (state.StartupState != 0)
        return StartupDecision::OpenConfigurator;
    StartWithFirstArgument(state, services.launcher, target);
    return StartupDecision::TargetStarted;
}

void StoreConnection(const LoaderMain &state, const QString &login, const QString &password, const QString &key,
                     const QJsonObject &data)
{
    TEncryptedIniFile config(state.ConfigFile());
    config.WriteString(CloudSection, QStringLiteral("Login"), login);
    config.WriteString(CloudSection, QStringLiteral("Password"), password);
    config.WriteString(DatabaseSection, QStringLiteral("BinaryDataPassword"), key.isEmpty() ? DefaultDataKey() : key);
    WriteConnection(config, data);
    config.WriteInteger(QStringLiteral("System"), QStringLiteral("LastUser"), 0);
    config.UpdateFile();
}

bool StartSuccessor(LoaderMain &state, ProcessLauncher &launcher)
{
    // The lock goes only with the last shared pointer to it, so no other copy may be held when
    // this runs. It is not taken again if the start fails.
    state.LauncherMutex.reset();
    return StartWithFirstArgument(state, launcher, state.OwnPath);
}

} // namespace arvena::loader
