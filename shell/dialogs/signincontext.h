#pragma once
#include <QString>

#include <exception>
#include <functional>

namespace arvena {

class InstanceLocks;
class UserSession;
namespace fw {
struct FrameworkContext;
}

// What the sign-in dialog needs of the main window.
struct SignInContext {
    UserSession *session = nullptr;
    InstanceLocks *locks = nullptr;
    QString configFile; // config.ini next to the program
    QString appPath;    // program folder, with trailing "/"
    QString languageCode = QStringLiteral("pl");
    QString computerName;                                // upper case, for the sign-in events
    QString desktopUser;                                 // the desktop user's login
    QString uniqueAccountName;                           // a domain account's unique name; empty here
    std::function<void(int)> SetUserID;                  // TMainForm.SetUserID
    std::function<void(const std::exception &)> onError; // TMainForm.AppException
    fw::FrameworkContext *framework = nullptr;           // the main window's, for the password window
};

} // namespace arvena
