#pragma once
#include "framework/core/openrecords.h"
#include "framework/core/recordevents.h"
#include "framework/core/tableschema.h"
#include "shell/core/services/syslogs.h"
#include "shell/core/services/uservalues.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace arvena {
class UserSession;
}
namespace arvena::scripthost {
class ScriptHost;
}

namespace arvena::fw {

class FileTransferDisplay;
struct ListingConfig;
struct UserFieldDef;
class WorkbookService;
class TFormListingForm;

// Makes the register that picks the value of an X field: owned by `owner`,
// given its own record window and configured with `config` (SetListing),
// hiding what a picker of it hides.
using PickerRegister =
    std::function<TFormListingForm *(QWidget *owner, const ListingConfig &config, const UserFieldDef &field)>;

// The command-line request ("arvena:S123"), kept by the main window for the
// program's run: served at the first sign-in, then by the register it opened.
struct StartRequest {
    QChar letter = QLatin1Char('-'); // '-': not served yet; 'x': none
    int recordId = 0;                // negated once the register served it
};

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
    // Committed changes of rows, and the sign-out request.
    RecordEvents events;
    // Record windows in a modal run (sign-out waits until none is).
    int modalDepth = 0;
    // The main window, when there is one (FindMainFormComponent).
    QObject *mainWindow = nullptr;
    // The process's start request; none without a command line.
    StartRequest *startRequest = nullptr;
    // Where a stored file read for the user shows its progress; none
    // without a main window.
    FileTransferDisplay *fileTransfers = nullptr;
    // The registers that pick X fields' values, by class name ("TDokumentyForm",
    // "TKontrahenciForm", "TUzytkownicyForm", "TDatasetForm"); a register not
    // part of the program has none.
    QHash<QString, PickerRegister> pickerRegisters;
    // Runs the picker of an X field; the id chosen, 0 when none. The
    // registers' side of the framework provides it (PickAddFieldValue).
    std::function<int(const UserFieldDef &field, QWidget *owner)> pickAddField;
    // The workbook service of the signed-in user (made at its first use);
    // nullptr when the program has none or nobody is signed in.
    std::function<WorkbookService *()> workbooks;
    // Opens the editor of one planned stage of a path (the table and the
    // row's id) modally; false when the row could not be opened. The
    // proceedings module provides it; without that module there is none.
    std::function<bool(QWidget *owner, const QString &table, int rowId, bool editable)> editPlannedStage;
    // The client's one script engine, made at the first script run.
    std::shared_ptr<scripthost::ScriptHost> scriptHost;

    SysLogWriter sysLog() const { return SysLogWriter(session); }
    UserValues userValues() const { return UserValues(db); }
    int userId() const;
    bool isAdmin() const;
    // Hands an error to the application error dialog.
    void showError(const std::exception &e) const;
};

} // namespace arvena::fw
