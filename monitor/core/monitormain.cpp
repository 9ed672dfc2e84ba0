/*
 * Runs the monitor behind its window: it connects, fills the two list models, raises balloons,
 * starts imports and ends the program. A connection is short-lived while the window is hidden, as
 * each check opens it, counts and closes it again; while the window is shown it stays open until
 * minimising. m_initOk tells whether a session with freshly read lists is open, and m_lastUser
 * keeps the user already announced, so that reconnecting does not record him again. FormCreate has
 * to run first, since it reads the settings and starts the check and import timers; the update
 * watch runs from construction.
 */
#include "monitor/core/monitormain.h"

#include "monitor/core/monitortexts.h"
#include "platform/db/errors.h"
#include "platform/system/dialogservice.h"
#include "platform/system/namedlock.h"
#include "platform/system/programlocks.h"
#include "shell/core/services/monitortoken.h"
#include "shell/core/translation/translation.h"
#include "storage/ini/encryptedinifile.h"

namespace arvena::monitor {

namespace {

constexpr int UpdateWatchInterval = 2000;
constexpr int BalloonMilliseconds = 10000;

struct SnoozeEntry {
    const char *caption;
    double days;
};

// The position in this table is the tag: captions and day counts are both read by it, so entries
// must keep their order. Tag 3 is "Za 6 godzin" and gives 6/24 = 0.25 days; "Nigdy" is simply a
// very long snooze of 999999 days.
const SnoozeEntry SnoozeEntries[] = {
    {"Za godzinę", 1.0 / 24},  {"Za 2 godziny", 2.0 / 24}, {"Za 3 godziny", 3.0 / 24}, {"Za 6 godzin", 6.0 / 24},
    {"Za 12 godzin", 1.0 / 2}, {"Za 24 godziny", 1.0},     {"Za tydzień", 7.0},        {"Nigdy", 999999.0},
};

} // namespace

MonitorMain::MonitorMain(MonitorEnvironment environment, MonitorPorts ports, QObject *parent)
    : QObject(parent), m_env(std::move(environment)), m_ports(std::move(ports))
{
    connect(&m_timer1, &QTimer::timeout, this, &MonitorMain::Timer1Timer);
    connect(&m_timer2, &QTimer::timeout, this, &MonitorMain::Timer2Timer);
    connect(&m_timer3, &QTimer::timeout, this, &MonitorMain::Timer3Timer);
    m_timer3.setInterval(UpdateWatchInterval);
    m_timer3.start();
}

MonitorMain::~MonitorMain() = default;

double MonitorMain::SnoozeDays(int tag)
{
    // A tag outside the table gives 0 days instead of reading past its end.
    return tag >= 0 && tag < int(std::size(SnoozeEntries)) ? SnoozeEntries[tag].days : 0.0;
}

QStringList MonitorMain::SnoozeCaptions()
{
    QStringList captions;
    for (const SnoozeEntry &e : SnoozeEntries)
        captions.append(Translate(QString::fromUtf8(e.caption)));
    return captions;
}

void MonitorMain::readConfig()
{
    MonitorConfig config;
    try {
        config = ReadMonitorConfigFile(m_env.appDir, m_env.computerNameUpper, m_env.random);
    } catch (const std::exception &) {
        // When reading throws, config still holds its defaults; the database part is then built
        // from an empty ini, so the monitor carries on with default settings.
        config.database = readDatabaseConfig(TMemIniFile(), m_env.computerNameUpper);
    }
    // The file is read before the lock is taken, so the import thread, asking for the database
    // settings, waits only for the assignment.
    const QMutexLocker locked(&m_configLock);
    m_config = config;
}

DatabaseConfig MonitorMain::currentDatabaseConfig() const
{
    const QMutexLocker locked(&m_configLock);
    return m_config.database;
}

void MonitorMain::FormCreate()
{
    readConfig();
    // Both intervals and the import switch are taken once, here. Later readConfig calls renew
    // m_config, but the running timers keep these values.
    m_interval = m_config.interval;
    m_fileTransferInterval = m_config.fileTransferInterval;
    m_import = ReadImportSwitch(m_env.appDir + QStringLiteral("import.ini"));
    m_initOk = false;
    // First contact: the caption and the 'M' record for the watched user.
    try {
        connectAndBind(m_config);
        readLists();
    } catch (const std::exception &) {
        // With 0 kept here, the next successful connection sets the caption and records 'M' as if
        // it were the first.
        m_lastUser = 0;
    }
    disconnect();
    // The timers start even when the first contact failed, as the check timer is what tries to
    // connect again.
    m_timer1.start(m_interval);
    m_timer2.start(m_fileTransferInterval);
}

void MonitorMain::connectAndBind(const MonitorConfig &config)
{
    // The watched user and his token are the desktop user's own: another
    // desktop user of this computer watches his own items.
    const MonitorIdentity identity = WatchedIdentity(m_env.identityFolder);
    const int user = m_ports.database.open(config.database, identity.token);
    watchUser(user);
}

void MonitorMain::watchUser(int user)
{
    // Each check reconnects, so this test keeps one user from getting an 'M' record at every tick.
    if (user == m_lastUser)
        return;
    m_caption = MonitorTitle() + QStringLiteral(" - ") + m_ports.database.login(user);
    m_ports.view.setCaption(m_caption);
    m_ports.database.recordEvent(QLatin1Char('M'), m_env.computerNameUpper);
    // Set last: if the login lookup or the record throws, the user still counts as new and the
    // next connection repeats the whole step.
    m_lastUser = user;
}

bool MonitorMain::Reconnect()
{
    readConfig();
    connectAndBind(m_config);
    return true;
}

void MonitorMain::readLists()
{
    m_proceedings.setRows(m_ports.database.proceedings());
    m_tasks.setRows(m_ports.database.tasks());
    // Set only after both lists were read, so a failure halfway leaves the session marked as not
    // open.
    m_initOk = true;
    emit countersChanged(m_proceedings.rowCount(), m_tasks.rowCount());
}

bool MonitorMain::OpenSession()
{
    if (m_initOk)
        return true;
    try {
        Reconnect();
        readLists();
    } catch (const std::exception &) {
        // Closes a connection that opened before the lists failed, and makes the result below
        // false.
        disconnect();
    }
    return m_initOk;
}

void MonitorMain::disconnect()
{
    m_ports.database.close();
    m_initOk = false;
}

void MonitorMain::Timer1Timer()
{
    // A shown window owns the open connection, and the disconnect at the end of this check would
    // take it away.
    if (m_ports.view.isShown())
        return;
    if (!OpenSession())
        return;
    try {
        const CheckCounts counts = m_ports.database.check();
        const QString text = BalloonText(counts.proceedings, counts.tasks);
        if (!text.isEmpty())
            m_ports.tray.showBalloon(MonitorTitle(), Translate(text), TrayNotifier::Information, BalloonMilliseconds);
    } catch (const std::exception &) {
        // The next tick tries again.
    }
    disconnect();
}

void MonitorMain::Timer2Timer()
{
    // activate waits for a run in progress, which would freeze the window; a tick that finds the
    // import busy is therefore skipped.
    if (m_import.enabled && m_ports.import && !m_ports.import->isActive())
        m_ports.import->activate();
}

void MonitorMain::Timer3Timer()
{
    if (!NamedLock::exists(QLatin1String(UpdateMutexName), m_env.lockFolder))
        return;
    // Stopped before Quit, which can take longer than the two-second watch interval while it waits
    // for an import.
    m_timer3.stop();
    Quit();
}

void MonitorMain::ShowWindowRequest()
{
    if (m_ports.view.isShown())
        return;
    if (!OpenSession()) {
        DialogService::instance().messageBox(
            TranslatePChar(QStringLiteral("Usługa jest nieaktywna lub brak połączenia z internetem.")), MonitorTitle(),
            DialogService::Warning, DialogService::Ok);
        return;
    }
    // The session stays open from here on; ApplicationEventsMinimize closes it.
    m_ports.view.showFromTray();
}

void MonitorMain::restartCheckTimer()
{
    m_timer1.stop();
    // Starts a full interval from the moment of hiding, so a balloon does not follow at once.
    m_timer1.start(m_interval);
}

void MonitorMain::ApplicationEventsMinimize()
{
    restartCheckTimer();
    m_ports.view.hideToTray();
    if (m_initOk)
        disconnect();
}

void MonitorMain::Snooze(int tag)
{
    if (m_initOk) {
        try {
            m_ports.database.snooze(SnoozeDays(tag));
        } catch (const db::DatabaseError &e) {
            DialogService::instance().messageBox(e.message(), MonitorTitle(), DialogService::Error, DialogService::Ok);
        }
    }
    // The window goes to the tray whether or not the snooze was saved; an error has been shown by
    // then.
    ApplicationEventsMinimize();
}

void MonitorMain::OpenProceeding(int id)
{
    ApplicationEventsMinimize();
    const QString program = ProceedingOpenerPath(m_env.ownPath, m_config.hostedEdition);
    const QString error = m_ports.startProgram(program, {QStringLiteral("arvena:U%1").arg(id)});
    if (!error.isEmpty())
        DialogService::instance().messageBox(
            TranslateFormatPChar(QStringLiteral("Nie można uruchomić programu %s.\\n%s"), {program, error}),
            MonitorTitle(), DialogService::Warning, DialogService::Ok);
}

int MonitorMain::CompleteTask(int id, int neighbourId)
{
    try {
        m_ports.database.completeTask(id);
        // The new list is fetched before setRows is entered, so when the fetch throws the model
        // keeps its old rows and rowOf can still find the task.
        m_tasks.setRows(m_ports.database.tasks());
    } catch (const db::DatabaseError &e) {
        DialogService::instance().messageBox(e.message(), MonitorTitle(), DialogService::Error, DialogService::Ok);
        return m_tasks.rowOf(id);
    }
    emit countersChanged(m_proceedings.rowCount(), m_tasks.rowCount());
    const int neighbour = neighbourId > 0 ? m_tasks.rowOf(neighbourId) : -1;
    // The neighbour's row is looked up after the re-read, since rows have moved. Without a
    // neighbour the first row is taken, and -1 stands for an empty list.
    return neighbour >= 0 ? neighbour : (m_tasks.rowCount() > 0 ? 0 : -1);
}

void MonitorMain::Quit()
{
    // A second request, such as the menu entry after the update watch, must not record the end
    // twice.
    if (m_quitting)
        return;
    m_quitting = true;
    m_timer1.stop();
    m_timer2.stop();
    // The import is let finish before the farewell, so that quitting does not cut off a file
    // halfway through.
    if (m_ports.import)
        m_ports.import->waitForRun();
    m_ports.tray.showBalloon(MonitorTitle(),
                             Translate(QStringLiteral("Monitorowanie postępowań i zadań zostało wyłączone.")),
                             TrayNotifier::Error, BalloonMilliseconds);
    try {
        // With the window hidden there is usually no session, so one is opened just for the 'X'
        // record, without reading the lists.
        if (!m_initOk) {
            readConfig();
            connectAndBind(m_config);
            m_initOk = true;
        }
        if (m_lastUser != 0)
            m_ports.database.recordEvent(QLatin1Char('X'), m_env.computerNameUpper);
    } catch (const std::exception &) {
        // Nothing to record without a connection.
    }
    disconnect();
    emit quitRequested();
}

} // namespace arvena::monitor
