#pragma once
#include "framework/core/openrecords.h"
#include "framework/core/tableschema.h"
#include "shell/services/syslogs.h"
#include "shell/services/uservalues.h"

#include <QSqlDatabase>
#include <QString>

#include <exception>
#include <functional>

class QObject;
class QWidget;

namespace arvena {
class UserSession;
}

namespace arvena::fw {

// What record windows and registers reach of the main window: the
// connection, the signed-in user and rights, the open rows, logs and layouts.
// The main window builds one; tests build one without a main window.
struct FrameworkContext {
    FrameworkContext(QSqlDatabase database, UserSession &userSession, OpenRecords &records)
        : db(std::move(database)), session(userSession), openRecords(records)
    {}

    QSqlDatabase db; // MainDB; GUI thread only
    UserSession &session;
    OpenRecords &openRecords;
    SchemaCache schemas;
    // The application error dialog; without one the error is rethrown.
    std::function<void(const std::exception &)> appException;
    // Translates a window from a section of the language file.
    std::function<void(QWidget *, const QString &)> translateForm;
    // Record windows in a modal run (sign-out waits until none is).
    int modalDepth = 0;
    // The main window, when there is one (FindMainFormComponent).
    QObject *mainWindow = nullptr;

    SysLogWriter sysLog() const { return SysLogWriter(session); }
    UserValues userValues() const { return UserValues(db); }
    int userId() const;
    bool isAdmin() const;
    // Hands an error to the application error dialog.
    void showError(const std::exception &e) const;
};

} // namespace arvena::fw
