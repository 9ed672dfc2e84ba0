/*
 * Drives MonitorMain by calling its form and timer handlers directly, so that no test waits for a
 * real timer, and checks what reaches the fakes. Each test builds a Rig, calls FormCreate() and
 * then changes the counts, the identity, the lock or the connection before the next handler runs.
 * The first timer looks for waiting work, the second starts imports and the third watches for an
 * update. The connection runs through it all: opened for a short job and closed again, but held
 * while the window is shown.
 */
#include "monitor/core/monitormain.h"
#include "platform/system/namedlock.h"
#include "platform/system/programlocks.h"
#include "shell/core/services/monitortoken.h"
#include "tests/monitor/monitorfakes.h"
#include "tests/support/dialoganswerer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace arvena;
using namespace arvena::monitor;
using namespace arvena::test;

namespace {

// One monitor over fakes, in folders of its own: config.ini (plain), the
// desktop user's monitor.ini, the lock folder.
struct Rig {
    // Declared first and so destroyed last: the folder is deleted after the objects that were
    // given paths inside it.
    QTemporaryDir dir;
    FakeMonitorDatabase database;
    FakeTray tray;
    FakeView view;
    QList<QPair<QString, QStringList>> started;
    // What the fake program starter returns. Empty means the program started; other text is the
    // reason shown to the user.
    QString startError;
    std::unique_ptr<MonitorMain> main;
    // Counts the calls and runs nothing. activate() leaves active as it is, so a test alone
    // decides whether a run seems to be in progress.
    struct Runner : ImportRunner {
        bool active = false;
        int runs = 0;
        int waits = 0;
        bool isActive() const override { return active; }
        void activate() override { ++runs; }
        void waitForRun() override { ++waits; }
    } import;

    // With lastUser 0 no identity is written, which is the state before anybody has signed in on
    // this desktop. Any other number writes a matching token, such as token-7 for 7.
    explicit Rig(const QByteArray &config = "[System]\r\nConfigEncrypted=0\r\n", int lastUser = 7)
    {
        QFile file(dir.filePath("config.ini"));
        file.open(QIODevice::WriteOnly);
        file.write(config);
        // QFile buffers its writes, so the file is closed before the monitor is built and reads
        // it.
        file.close();
        QDir().mkpath(dir.filePath("identity"));
        QDir().mkpath(dir.filePath("locks"));
        if (lastUser)
            setIdentity(lastUser, QStringLiteral("token-%1").arg(lastUser));
        MonitorEnvironment env{dir.path() + "/", dir.filePath("ArvenaMonitor"), dir.filePath("identity"),
                               dir.filePath("locks"), "PC", [](int) { return 0; }};
        // The starter captures this and reads startError at the moment of the call. A test can
        // therefore set the error later, but the Rig must stay at its address and not be copied or
        // moved.
        main = std::make_unique<MonitorMain>(
            env, MonitorPorts{database, tray, view, [this](const QString &program, const QStringList &arguments) {
                                  started.append({program, arguments});
                                  return startError;
                              },
                              &import});
    }
    void setIdentity(int user, const QString &token)
    {
        // On failure QVERIFY records the error and returns from this helper alone; the calling
        // test goes on, already marked as failed.
        QVERIFY(writeMonitorIdentity({user, token}, dir.filePath("identity")));
    }
};

} // namespace

class TestMonitorMain : public QObject {
    Q_OBJECT
private slots:
    void creationRecordsTheWatchedUserAndDisconnects()
    {
        // System occurs twice here, before and after Monitor. The 5000 expected below comes from
        // the second block, so the reader has to merge sections of the same name and not stop at
        // the first.
        Rig rig("[System]\r\nConfigEncrypted=0\r\n[Monitor]\r\nInterval=120000\r\n[System]\r\nFileTransferInterval=5000\r\n");
        rig.main->FormCreate();
        QCOMPARE(rig.main->LastUser(), 7);
        QCOMPARE(rig.view.caption, QString("Vantorel Arvena Monitor - user7"));
        QCOMPARE(rig.database.events, QStringList{"M"});
        QCOMPARE(rig.database.lastToken, QString("token-7"));
        // Recording M needed a connection, but with the window hidden it isn't kept: the monitor
        // closes it once creation is done.
        QVERIFY(!rig.database.isOpen());
        QVERIFY(!rig.main->InitOK());
        QCOMPARE(rig.main->timer1().interval(), 120000);
        QVERIFY(rig.main->timer1().isActive());
        QCOMPARE(rig.main->timer2().interval(), 5000);
        QCOMPARE(rig.main->timer3().interval(), 2000);
    }

    void unreachableDatabaseAtCreationWatchesNobodyUntilATickReconnects()
    {
        Rig rig;
        rig.database.reachable = false;
        rig.main->FormCreate();
        // The identity file names user 7, yet nobody is watched until the database has confirmed
        // the token. No event is recorded either.
        QCOMPARE(rig.main->LastUser(), 0);
        QVERIFY(rig.database.events.isEmpty());
        rig.database.reachable = true;
        rig.database.counts = {1, 0};
        // One tick does all that creation missed: it connects, takes over user 7, records M and
        // then checks the counts, hence the balloon straight away.
        rig.main->Timer1Timer();
        QCOMPARE(rig.main->LastUser(), 7);
        QCOMPARE(rig.database.events, QStringList{"M"});
        QCOMPARE(rig.tray.balloons.size(), 1);
    }

    void checkTick_data()
    {
        QTest::addColumn<int>("proceedings");
        QTest::addColumn<int>("tasks");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("balloon");
        QTest::newRow("nothing waits") << 0 << 0 << false << QString();
        QTest::newRow("proceedings") << 3 << 0 << false << "Masz nowe postępowania wymagające Twojego działania.";
        QTest::newRow("tasks") << 0 << 2 << false << "Masz nowe zadania wymagające Twojego działania.";
        // Work is waiting in this row as well, so the silence comes from the visible window and
        // not from empty counts.
        QTest::newRow("window shown: silent") << 3 << 2 << true << QString();
    }
    void checkTick()
    {
        QFETCH(int, proceedings);
        QFETCH(int, tasks);
        QFETCH(bool, shown);
        QFETCH(QString, balloon);
        Rig rig;
        rig.main->FormCreate();
        // Set on the fake directly, without ShowWindowRequest(), so the window counts as shown
        // although no connection is being held.
        rig.view.shown = shown;
        rig.database.counts = {proceedings, tasks};
        // FormCreate() has already opened the database once, so the tick is measured as a
        // difference: one more open when the window is hidden, none when it is shown.
        const int opens = rig.database.opens;
        rig.main->Timer1Timer();
        QCOMPARE(rig.tray.balloons.size(), balloon.isEmpty() ? 0 : 1);
        if (!balloon.isEmpty()) {
            QCOMPARE(rig.tray.balloons[0].text, balloon);
            QCOMPARE(rig.tray.balloons[0].title, QString("Vantorel Arvena Monitor"));
            QCOMPARE(rig.tray.balloons[0].icon, TrayNotifier::Information);
            QCOMPARE(rig.tray.balloons[0].milliseconds, 10000);
        }
        QCOMPARE(rig.database.opens, shown ? opens : opens + 1);
        QVERIFY(!rig.database.isOpen());
    }

    void anotherUserSignedInIsWatchedAtTheNextTick()
    {
        Rig rig;
        rig.main->FormCreate();
        rig.setIdentity(9, "token-9");
        // The fake returns tokenUser whatever token it gets, so it has to be changed together with
        // the identity file.
        rig.database.tokenUser = 9;
        rig.main->Timer1Timer();
        QCOMPARE(rig.main->LastUser(), 9);
        QCOMPARE(rig.database.lastToken, QString("token-9"));
        QCOMPARE(rig.view.caption, QString("Vantorel Arvena Monitor - user9"));
        QCOMPARE(rig.database.events, QStringList({"M", "M"}));
        // The second M came from the change of user. A further tick with the same identity adds
        // none, or the log would grow with each check.
        rig.main->Timer1Timer();
        QCOMPARE(rig.database.events.size(), 2);
    }

    void nobodySignedInNeverConnects()
    {
        Rig rig("[System]\r\nConfigEncrypted=0\r\n", 0);
        rig.main->FormCreate();
        rig.main->Timer1Timer();
        // Without an identity neither creation nor a tick tries to connect, so opens stays 0 and
        // not merely unsuccessful.
        QCOMPARE(rig.database.opens, 0);
        QCOMPARE(rig.main->LastUser(), 0);
    }

    void showingKeepsTheConnectionUntilMinimised()
    {
        Rig rig("[System]\r\nConfigEncrypted=0\r\n[Monitor]\r\nInterval=60000\r\n");
        rig.main->FormCreate();
        rig.database.proceedingRows = {{1, {}, "Sprawa", {}, 40, {}, {}, {}, "3"}};
        rig.database.taskRows = {{5, {}, {}, "Zadanie", "Ewa", {}}, {6, {}, {}, "Drugie", "Ewa", {}}};
        rig.main->ShowWindowRequest();
        QVERIFY(rig.view.shown);
        QVERIFY(rig.main->InitOK());
        QVERIFY(rig.database.isOpen());
        QCOMPARE(rig.main->proceedingsModel().rowCount(), 1);
        QCOMPARE(rig.main->tasksModel().rowCount(), 2);
        // Nonzero counts make the tick meaningful: with zeros there would be no balloon even if
        // the window were hidden. The connection must also survive this tick, because the shown
        // lists depend on it.
        rig.database.counts = {1, 2};
        rig.main->Timer1Timer();
        QVERIFY(rig.tray.balloons.isEmpty());
        QVERIFY(rig.database.isOpen());

        // Stopped first so that finding it active afterwards proves that minimising started it
        // again.
        rig.main->timer1().stop();
        rig.main->ApplicationEventsMinimize();
        QVERIFY(!rig.view.shown);
        QVERIFY(!rig.database.isOpen());
        QVERIFY(rig.main->timer1().isActive());
        // With an interval of 60000 ms, more than 59000 left means a full new period: the user
        // isn't disturbed soon after closing the window.
        QCOMPARE(rig.main->timer1().remainingTime() > 59000, true);
    }

    void showingWithoutConnectionWarns()
    {
        DialogAnswerer answers;
        Rig rig;
        rig.main->FormCreate();
        // The connection is lost after a normal creation, so the failure happens while showing.
        // The window then stays hidden and one warning appears in its place.
        rig.database.reachable = false;
        rig.main->ShowWindowRequest();
        QVERIFY(!rig.view.shown);
        QCOMPARE(answers.boxes().size(), 1);
        QCOMPARE(answers.boxes()[0].text, QString("Usługa jest nieaktywna lub brak połączenia z internetem."));
        QCOMPARE(answers.boxes()[0].caption, QString("Vantorel Arvena Monitor"));
    }

    void snooze_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<double>("days");
        // The tag is the position in the list of eight captions, and the result is in days: tag 0
        // gives 1/24, tag 4 half a day and tag 6 seven days. The last tag, 7, passes 999999 for
        // never.
        QTest::newRow("an hour") << 0 << 1.0 / 24;
        QTest::newRow("12 hours") << 4 << 0.5;
        QTest::newRow("a week") << 6 << 7.0;
        QTest::newRow("never") << 7 << 999999.0;
    }
    void snooze()
    {
        QFETCH(int, tag);
        QFETCH(double, days);
        Rig rig;
        rig.main->FormCreate();
        rig.main->ShowWindowRequest();
        rig.main->Snooze(tag);
        QCOMPARE(rig.database.snoozes, QList<double>{days});
        // Choosing a snooze also puts the window away and drops the connection, just as minimising
        // does.
        QVERIFY(!rig.view.shown);
        QVERIFY(!rig.database.isOpen());
        QCOMPARE(MonitorMain::SnoozeCaptions().size(), 8);
    }

    void completingATaskKeepsANeighbourCurrent()
    {
        Rig rig;
        rig.main->FormCreate();
        rig.database.taskRows = {{5, {}, {}, "a", {}, {}}, {6, {}, {}, "b", {}, {}}, {7, {}, {}, "c", {}, {}}};
        rig.main->ShowWindowRequest();
        // Attached after the window has loaded its lists, so that signals from loading aren't
        // counted.
        QSignalSpy counters(rig.main.get(), &MonitorMain::countersChanged);
        // The second argument is the id of the task to select afterwards, and the result is its
        // row. Removing 6 from 5, 6, 7 leaves 5 and 7, so task 7 is now at row 1.
        QCOMPARE(rig.main->CompleteTask(6, 7), 1);
        QCOMPARE(rig.main->tasksModel().rowCount(), 2);
        QCOMPARE(counters.size(), 1);
        // An id of 0 matches no task, and the first remaining row, 0, is given. Once the last task
        // is gone there is no row to select and the result is -1.
        QCOMPARE(rig.main->CompleteTask(7, 0), 0);
        QCOMPARE(rig.main->CompleteTask(5, 0), -1);
        QCOMPARE(rig.main->tasksModel().rowCount(), 0);
        // The signal's second argument is the number of tasks, 0 once all three are completed.
        QCOMPARE(counters.last().at(1).toInt(), 0);
    }

    void openingAProceeding_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("program");
        QTest::newRow("local installation") << QByteArray("[System]\r\nConfigEncrypted=0\r\n") << "Arvena";
        // A login in the Cloud section is what marks the hosted edition; proceedings are then
        // opened through Loader and not through the client itself.
        QTest::newRow("hosted edition") << QByteArray("[System]\r\nConfigEncrypted=0\r\n[Cloud]\r\nLogin=biuro\r\n")
                                        << "Loader";
    }
    void openingAProceeding()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, program);
        DialogAnswerer answers;
        Rig rig(config);
        rig.main->FormCreate();
        rig.main->ShowWindowRequest();
        rig.main->OpenProceeding(42);
        QCOMPARE(rig.started.size(), 1);
        QCOMPARE(rig.started[0].first, rig.dir.filePath(program));
        // The proceeding's id travels in the single argument, here 42. The window is hidden after
        // a successful start and no message appears.
        QCOMPARE(rig.started[0].second, QStringList{"arvena:U42"});
        QVERIFY(!rig.view.shown);
        QVERIFY(answers.boxes().isEmpty());

        // The starter reports this text from the next call on. The message must name the full
        // program path and pass on the reason.
        rig.startError = "No such file or directory";
        rig.main->OpenProceeding(43);
        QCOMPARE(answers.boxes().size(), 1);
        // The message's line break is the language files' "\n", so that its
        // English entry can be written on one line.
        QCOMPARE(answers.boxes()[0].text, QString("Nie można uruchomić programu %1.\r\nNo such file or directory")
                                              .arg(rig.dir.filePath(program)));
    }

    void importTickStartsARunOnlyWhenNoneIsActive_data()
    {
        QTest::addColumn<QByteArray>("importIni");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("runs");
        QTest::newRow("enabled, idle") << QByteArray("[Import]\r\nEnabled=1\r\nCount=1\r\n") << false << 1;
        // The import is enabled here too, so the run already in progress is the one thing that
        // keeps a second from starting.
        QTest::newRow("enabled, a run in progress") << QByteArray("[Import]\r\nEnabled=1\r\n") << true << 0;
        QTest::newRow("disabled") << QByteArray("[Import]\r\nEnabled=0\r\nCount=1\r\n") << false << 0;
        QTest::newRow("no import.ini") << QByteArray() << false << 0;
    }
    void importTickStartsARunOnlyWhenNoneIsActive()
    {
        QFETCH(QByteArray, importIni);
        QFETCH(bool, active);
        QFETCH(int, runs);
        Rig rig;
        // An empty value means no file at all, which has to count as disabled. Otherwise the file
        // is closed at the end of this block, before the tick reads it.
        if (!importIni.isEmpty()) {
            QFile file(rig.dir.filePath("import.ini"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(importIni);
        }
        rig.main->FormCreate();
        rig.import.active = active;
        rig.main->Timer2Timer();
        QCOMPARE(rig.import.runs, runs);
    }

    void updateLockEndsTheMonitorWithItsEndRecorded()
    {
        Rig rig;
        rig.main->FormCreate();
        QSignalSpy quit(rig.main.get(), &MonitorMain::quitRequested);
        // A tick without the lock must change nothing; this shows that the quit request below is
        // caused by the lock.
        rig.main->Timer3Timer();
        QCOMPARE(quit.size(), 0);
        // Created in the folder the monitor was given for its locks; in another folder the tick
        // wouldn't find it. It is held until the test ends.
        NamedLock update(QLatin1String(UpdateMutexName), rig.dir.filePath("locks"));
        QVERIFY(update.create());
        rig.main->Timer3Timer();
        QCOMPARE(quit.size(), 1);
        // The monitor waits for the import runner before it goes, and does so even when no run is
        // active.
        QCOMPARE(rig.import.waits, 1);
        QVERIFY(!rig.main->timer1().isActive());
        QVERIFY(!rig.main->timer3().isActive());
        // The connection was closed after creation, so recording X takes a new one, which is
        // closed again. Without it the log would show a monitor that never ended.
        QCOMPARE(rig.database.events, QStringList({"M", "X"}));
        QCOMPARE(rig.tray.balloons.last().text, QString("Monitorowanie postępowań i zadań zostało wyłączone."));
        QCOMPARE(rig.tray.balloons.last().icon, TrayNotifier::Error);
        QVERIFY(!rig.database.isOpen());
    }
};

QTEST_GUILESS_MAIN(TestMonitorMain)
#include "tst_monitormain.moc"
