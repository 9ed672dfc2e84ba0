#pragma once
#include "monitor/core/monitorconfig.h"
#include "monitor/core/monitordatabase.h"
#include "monitor/core/monitorlists.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace arvena::monitor {

// The tray icon's balloons; the program shows them through QSystemTrayIcon,
// tests record them.
class TrayNotifier {
public:
    enum Icon {
        Information,
        Error
    };
    virtual ~TrayNotifier() = default;
    virtual void showBalloon(const QString &title, const QString &text, Icon icon, int milliseconds) = 0;
};

// The monitor window as the core sees it: shown from the tray or hidden to it.
class MonitorView {
public:
    virtual ~MonitorView() = default;
    virtual bool isShown() const = 0;
    virtual void showFromTray() = 0;
    virtual void hideToTray() = 0;
    virtual void setCaption(const QString &caption) = 0;
};

// Starts a program detached; returns an empty text or the system's message.
using ProgramStarter = std::function<QString(const QString &program, const QStringList &arguments)>;

// One run of the scan import on a thread of its own (the import thread).
class ImportRunner {
public:
    virtual ~ImportRunner() = default;
    virtual bool isActive() const = 0;
    virtual void activate() = 0;
    // Waits until a run in progress has finished.
    virtual void waitForRun() = 0;
};

// Where the monitor finds its inputs.
struct MonitorEnvironment {
    QString appDir;            // config.ini, import.ini; ends with "/"
    QString ownPath;           // the program's own file
    QString identityFolder;    // monitor.ini of the desktop user; empty: the default
    QString lockFolder;        // lock files; empty: the per-user runtime folder
    QString computerNameUpper;
    RandomSource random;
};

struct MonitorPorts {
    MonitorDatabase &database;
    TrayNotifier &tray;
    MonitorView &view;
    ProgramStarter startProgram;
    ImportRunner *import = nullptr; // none: no scan import
};

// What the monitor window does, without its widgets: the first contact, the
// three timers' handlers, showing and hiding, snoozing, completing a task,
// opening a proceeding and quitting. The watched user and the token come from
// the desktop user's monitor.ini (written by the client at sign-in).
class MonitorMain : public QObject {
    Q_OBJECT
public:
    MonitorMain(MonitorEnvironment environment, MonitorPorts ports, QObject *parent = nullptr);
    ~MonitorMain() override;

    // Window creation: settings, the first contact, the timers.
    void FormCreate();
    // Throws db::DatabaseError when it cannot connect.
    bool Reconnect();
    // Connects and reads both lists when not connected; false on failure.
    bool OpenSession();

    void Timer1Timer(); // check
    void Timer2Timer(); // import
    void Timer3Timer(); // update watch
    // Double click on the tray icon, a balloon click, "Pokaż oczekujące zadania".
    void ShowWindowRequest();
    // Every minimising: the window goes to the tray and the connection is dropped.
    void ApplicationEventsMinimize();
    // A snooze entry by its Tag (0..7).
    void Snooze(int tag);
    // After the user said Yes: opens the proceeding in the client.
    void OpenProceeding(int id);
    // After the user said Yes: marks the task done and re-reads the list;
    // returns the row to make current (-1: none).
    int CompleteTask(int id, int neighbourId);
    // "Zakończ" and the update watch: waits for the import run, says goodbye
    // and records the end.
    void Quit();

    bool InitOK() const { return m_initOk; }
    int LastUser() const { return m_lastUser; }
    int Interval() const { return m_interval; }
    int FileTransferInterval() const { return m_fileTransferInterval; }
    bool ScannedFilesImport() const { return m_import.enabled; }
    const QString &Caption() const { return m_caption; }
    ProceedingsModel &proceedingsModel() { return m_proceedings; }
    TasksModel &tasksModel() { return m_tasks; }
    QTimer &timer1() { return m_timer1; }
    QTimer &timer2() { return m_timer2; }
    QTimer &timer3() { return m_timer3; }

    // The connection settings last read from config.ini, for the import
    // thread (which must not read the file itself: a damaged file is
    // reported in a message box, which only the GUI thread may show).
    DatabaseConfig currentDatabaseConfig() const;

    static double SnoozeDays(int tag);
    static QStringList SnoozeCaptions();

signals:
    // The program ends (the window closes).
    void quitRequested();
    void countersChanged(int proceedings, int tasks);

private:
    void readConfig();
    void connectAndBind(const MonitorConfig &config);
    void watchUser(int user);
    void readLists();
    void disconnect();
    void restartCheckTimer();

    MonitorEnvironment m_env;
    MonitorPorts m_ports;
    MonitorConfig m_config;
    mutable QMutex m_configLock; // m_config.database, read by the import thread
    ImportSwitch m_import;
    int m_lastUser = 0;              // _LastUser
    int m_interval = DefaultInterval; // _Interval
    int m_fileTransferInterval = DefaultFileTransferInterval;
    bool m_initOk = false; // InitOK
    bool m_quitting = false;
    QString m_caption;
    ProceedingsModel m_proceedings; // QueryPostepowania
    TasksModel m_tasks;             // QueryZadania
    QTimer m_timer1;                // Timer1
    QTimer m_timer2;                // Timer2
    QTimer m_timer3;                // Timer3
};

} // namespace arvena::monitor
