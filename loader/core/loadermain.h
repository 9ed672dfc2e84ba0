#pragma once
#include "loader/core/loadersettings.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace arvena {
class NamedLock;
class TMemIniFile;
} // namespace arvena

namespace arvena::loader {

class AccountClient;
class Clock;
class ProcessLauncher;
class UpdateClient;

// The launcher's state, shared by start-up, the configurator and the update.
struct LoaderMain {
    QString AppDir;       // ends with "/"
    QString OwnPath;      // the loader's own file
    QString TargetName;   // the program to start
    int StartupState = 0; // 0 start, -1 no sign-in, 1 sign-in rejected, 3 update required
    QString InstalledVersionText;
    QString RequiredVersionText;
    int RequiredRelease = 0;
    QString StoredLogin;
    QString StoredPassword;
    QString StoredDataKey;
    QStringList Arguments; // after the program's name
    QString ApplicationTitle = QStringLiteral("Loader");
    QString LockFolder; // empty: the per-user runtime folder

    // The launcher mutex while this loader holds it; the update mutex once
    // the monitor was asked to quit. Both live until the loader ends.
    std::shared_ptr<NamedLock> LauncherMutex;
    std::shared_ptr<NamedLock> UpdateMutex;

    QString FirstArgument() const { return Arguments.value(0); }
    bool Debug() const { return FirstArgument().toUpper() == QLatin1String("DEBUG"); }
    QString ConfigFile() const { return AppDir + QStringLiteral("config.ini"); }
    // The installed client, whose version is checked also under the second name.
    QString ClientPath() const { return AppDir + QStringLiteral("Arvena"); }
};

// "Arvena" followed by what follows "Loader" in the file name.
QString TargetNameFor(const QString &ownFileName);
// The second name: the file name, lower-cased, contains "monitor".
bool IsSecondName(const QString &ownFileName);

// Starts a file with its arguments; a failure shows the system's message
// and the file in a box captioned with the application title.
bool ExecuteFile(ProcessLauncher &launcher, const QString &caption, const QString &file, const QStringList &arguments);
// The target (or another program) with the loader's first argument, when it has one.
bool StartWithFirstArgument(const LoaderMain &state, ProcessLauncher &launcher, const QString &program);

// Reads the sign-in and the key, reduces [Database] to the four kept keys
// (an empty key becomes the default data key) and saves config.ini.
void PrepareConfig(LoaderMain &state);

// The services start-up uses; main() wires real ones, tests fakes and a
// loopback server.
struct LoaderServices {
    AccountClient &account;
    UpdateClient &updates;
    ProcessLauncher &launcher;
};

enum class StartupDecision {
    TargetStarted,    // the target was started (or its start failed after its box)
    AnotherLoader,    // another loader holds the launcher mutex
    Ended,            // a box ended the loader
    OpenConfigurator, // StartupState tells which page
};

// The loader's start-up: decides from the own path, the arguments, config.ini
// and the services' answers.
StartupDecision RunStartup(LoaderMain &state, const QString &ownPath, const QStringList &arguments,
                           LoaderServices services);

// Connecting this workstation to an accepted account: stores the sign-in, the
// key (the default data key when empty) and the connection, and clears
// [System] LastUser.
void StoreConnection(const LoaderMain &state, const QString &login, const QString &password, const QString &key,
                     const QJsonObject &data);
// Starts a new loader with the first argument; the launcher mutex is released
// first, so the new loader does not take this one for another at work.
bool StartSuccessor(LoaderMain &state, ProcessLauncher &launcher);

// The configurator's caption and the application title while it is open.
inline QString ConfiguratorTitle()
{
    return QStringLiteral("Vantorel Arvena - Konfigurator usługi");
}

} // namespace arvena::loader
