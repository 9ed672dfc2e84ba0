#pragma once
#include "framework/windows/clientmodule.h"
#include "shell/app/formlist.h"
#include "shell/core/services/usersession.h"

#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QHeaderView;
class QAction;
class QTabWidget;
class QTimer;

namespace arvena {

class InstanceLocks;
class LocalSettings;
class THelpForm;
class SysLogWriter;
class TFilesTransferPanel;
class TRibbon;
class TSplashForm;
class UserInfoDataSet;
class UserValues;
namespace report {
class Report;
}
namespace db {
class ScopedConnection;
}
namespace fw {
struct FrameworkContext;
class OpenRecords;
class TFormClassForm;
class TFormListingForm;
} // namespace fw

// Process-wide start-up state of the client (one per program run).
struct StartupState {
    QString languageCode = QStringLiteral("pl");
    QString languageName;
    bool firstInstance = true;
    bool hostedMode = false;
    int scriptTimeLimitMs = 0; // [Scripts] TimeLimit of the configuration; 0: the engine's default
    fw::StartRequest start; // the command-line request
    QStringList arguments; // the command line after the program name
};

// The help context of a window: its class name without the namespace.
QString HelpContextOf(const QWidget *window);

// The client's main window: owner of the database connection MainDB, of the
// signed-in user and rights, the module windows and the services that other
// windows call.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // Posted to force a sign-out followed by the sign-in dialog.
    static const QEvent::Type ForceLogoutEvent;

    TMainForm(StartupState &state, InstanceLocks &locks, const QString &appPath, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The framework's view of this window (the connection, the user, the rows
    // open in record windows), made on first use.
    fw::FrameworkContext &frameworkContext();

    QString AppPath;
    QSqlDatabase MainDB;
    bool _connected = false;
    TFormList MainWindows;
    QString VersionStr;
    int AppDBVersion = 0;
    QString PrintTitle = QStringLiteral("Vantorel Arvena");
    bool MSWordInstalled = false; // no Word here
    QSqlRecord UstawieniaQuery;   // the settings row in force

    TRibbon *Ribbon;
    QTabWidget *PC;
    QLabel *StatusPanel[7];
    TFilesTransferPanel *FilesTransferPanel; // where a file opened for the user shows its progress

    StartupState &startup() { return m_state; }
    UserSession &session() { return m_session; }
    QString configFile() const { return AppPath + QStringLiteral("config.ini"); }
    QString computerName() const;

    // Start-up (run by the program entry).
    bool readConfig();
    void showSplash();
    void DBConnect();
    void TranslateUserRights();
    QString SplashInfo() const;
    void setSplashInfo(const QString &text);
    void setSplashDelay(int ms) { m_splashDelayMs = ms; }
    void FormShow();
    void FormActivate();

    // The signed-in user and rights.
    int UserID() const { return m_session.userID(); }
    void SetUserID(int value);
    bool IsUserLogged() const { return m_session.IsUserLogged(); }
    bool IsAdmin() const { return m_session.IsAdmin(); }
    bool DebugMode() const;
    bool CheckPriv(const QString &moduleName, bool ignoreAdmin = false) const;
    bool CheckPrivMsg(const QString &moduleName, bool ignoreAdmin = false);
    bool CheckSupervisor() const;
    void LoginUser(bool autoLogin);
    void LoginBtnClick();
    void LogoutBtnClick(bool withSender);
    void ForceLogout();
    void AfterLogging();
    void LoadQueryForm();
    void ZmienHasloBtnClick();

    // Help, what's new and support (the help window is created with the main
    // window and reused; the timer shows the what's-new page after a sign-in).
    THelpForm *helpForm() const { return m_helpForm; } // HelpForm
    QTimer *ShowHelpTimer;
    void ShowContextHelp(const QString &context, const QString &caption, QWidget *parentWindow);
    void ShowHelpTimerTimer();
    void WhatsNewBtnClick();
    void PodrecznikBtnClick();
    void RemoteSupportBtnClick();
    void StronaWWWBtnClick();
    void KontaktHandlowyBtnClick();
    void KontaktTechnicznyBtnClick();
    void ZamknijBtnClick();
    void OProgramieBtnClick();

    // The signed-in user's substitute and the interface language.
    void UstawZastepstwoBtnClick();
    void AnulujZastepstwoBtnClick();
    void StatusBarPanels5Click();
    void StatusBarPanels6Click();

    // Errors that no window handles.
    void AppException(const std::exception &e);
    // What every printout of the client may call: the function UnQuotText and
    // the data set "UserInfo" (the signed-in user).
    void PrepareReport(report::Report &report);

    // Layouts and per-user values.
    QString GetUserVar(int userId, const QString &name, const QString &defaultValue) const;
    void SetUserVar(int userId, const QString &name, const QString &value) const;
    void SaveLayout(int user, const QString &layoutName, QHeaderView *view, QAction *autoSizeOption,
                    QAction *showPreviewOption);
    bool LoadLayout(int user, const QString &layoutName, QHeaderView *view, QAction *autoSizeOption,
                    QAction *showPreviewOption);
    // A tree list's layout: the same rows, no values.
    void SaveTreeListLayout(int user, const QString &layoutName, QHeaderView *view);
    void LoadTreeListLayout(int user, const QString &layoutName, QHeaderView *view);
    void DomyslneUstawieniaOkienBtnClick();

    // Operation log and data audit writer of the signed-in user.
    SysLogWriter sysLog() const;

    // Modules: what each declares (docked registers, ribbon commands, pickers)
    // is installed from the one list of the client's modules.
    void installModule(const fw::ModuleDeclaration &module);
    // The window docked under a module key is made by `factory` (a register
    // as a rule) and its rows' record window by `formClass`; what the module
    // serving the key declares besides (rights mask, followed tables) stays.
    using ModuleFactory = std::function<QWidget *(QWidget *page)>;
    using RecordFactory = std::function<fw::TFormClassForm *(fw::TFormListingForm *owner)>;
    void registerModule(const QString &key, ModuleFactory factory, RecordFactory formClass = {});
    void OpenModule(const QString &permissionName, const QString &tableName, const QString &caption = {});
    QWidget *GetPCTab(const QString &key) const;
    // The module window of the active page, or none.
    QWidget *GetActiveForm() const;
    bool IsActiveForm() const;
    // The page being shown: its register gets an activation request.
    void TabChanged(QWidget *page);
    // Closes the module of the active page; a window that refuses stays.
    void PCCanClose();
    // Fills the menus of the modules' ribbon buttons (the data sets of the main menu).
    void RefreshDatasetsButtons();
    // The register window a reference points at, none for none; and a re-read
    // of that window's list (nothing for none).
    fw::TFormListingForm *GetFormListing(QWidget *FormPnt) const;
    void RefreshQueryForm(QWidget *FormPnt);
    // After a module opens: the focus goes to its search text.
    QTimer *SetFocusTimer;
    void SetFocusTimerTimer();

    void suspendPainting();
    void resumePainting();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    void buildRibbon();
    void buildStatusBar();
    void buildCommands();
    void showHelpButtons();
    void afterSubstituteChange();
    LocalSettings localSettings() const;
    // Followers of the session: panels 4 and 5, the ribbon, painting and pages.
    void showUser();
    void updateRibbon();
    void followUser();
    void connectRibbon();
    void installModules();
    // The docked register declared for a module key; none when no module serves it.
    const fw::DockedRegister *dockedDeclaration(const QString &key) const;
    // Whether the window of a module key is part of the program.
    bool moduleBuilt(const QString &key) const;
    void fillModuleMenu(const fw::ModuleMenu &module);
    void enableRibbonButtons();
    bool serveStartRequest();
    void signOut();
    // Signs out again once every modal run of a record window has returned.
    void signOutLater(bool withSender);
    void deleteAbandonedNewRows();
    void openFirstModule();
    void freeClosedPages();
    // A newly docked register: listing of the module's table and rights.
    void setUpRegister(fw::TFormListingForm *form, const QString &key, const QString &table,
                       const fw::DockedRegister &module);
    void showBesideFirstCopy();
    void applyToggle(QAction *option, bool checked, int tag);
    UserValues values() const;
    // Runs `handler` on the button's click, its errors to the error dialog; the button counts as built.
    void connectRibbonButton(const QString &name, std::function<void()> handler);
    bool closeModulesForStructureChange(const QString &warning);
    class Host;

    StartupState &m_state;
    // The language the texts were loaded in; a switch takes effect at the next start.
    const QString m_runningLanguage = m_state.languageCode;
    InstanceLocks &m_locks;
    UserSession m_session;
    std::unique_ptr<db::ScopedConnection> m_connection;
    QPointer<TSplashForm> m_splash;
    THelpForm *m_helpForm = nullptr;        // HelpForm
    std::unique_ptr<fw::ModuleHost> m_host; // a Host
    QList<fw::DockedRegister> m_registers;  // exact keys first, then families of keys
    QList<fw::ModuleMenu> m_menus;
    QSet<QString> m_ribbonActions; // buttons with a handler of their own
    bool m_openModuleBusy = false;
    std::shared_ptr<fw::OpenRecords> m_openRecords;
    std::shared_ptr<fw::FrameworkContext> m_frameworkContext;
    std::shared_ptr<UserInfoDataSet> m_userInfo; // frxUserDataSet
    bool m_activated = false;
    bool m_closing = false;
    int m_splashDelayMs = 400;
};

} // namespace arvena
