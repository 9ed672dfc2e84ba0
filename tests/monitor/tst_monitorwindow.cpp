/*
 * Drives the monitor's window and its MonitorMain together, with fakes in place of the database,
 * the tray and program starts. init() writes the configuration and identity files, builds the
 * window and the main object, joins them with attach() and shows the window, so a test begins with
 * one proceeding and two tasks listed. The tests then call the window's handlers, menu actions or
 * resize and read the outcome from its widgets, the models, the fake database and m_started.
 */
#include "monitor/app/monitorwindow.h"
#include "tests/monitor/monitorfakes.h"
#include "tests/support/dialoganswerer.h"
#include "shell/core/services/monitortoken.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace arvena;
using namespace arvena::monitor;
using namespace arvena::test;

// The monitor window over the monitor's core with a fake database.
class TestMonitorWindow : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    FakeMonitorDatabase m_database;
    FakeTray m_tray;
    QStringList m_started;
    std::unique_ptr<TMainForm> m_window;
    // Declared after m_window, so plain member destruction would also end it before the window,
    // the same order that cleanup() uses.
    std::unique_ptr<MonitorMain> m_main;

private slots:
    void init()
    {
        QFile config(m_dir.filePath("config.ini"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[System]\r\nConfigEncrypted=0\r\n");
        config.close();
        QVERIFY(writeMonitorIdentity({7, "token"}, m_dir.filePath("id")));
        // Qt Test runs the test functions on one object, so rows and snoozes left by an earlier
        // test have to be wiped before the new rows go in.
        m_database = {};
        m_database.proceedingRows = {{1, {}, "Sprawa", "opis", 40, {}, {}, {}, "1"}};
        m_database.taskRows = {{5, {}, {}, "a", {}, {}}, {6, {}, {}, "b", {}, {}}};
        m_window = std::make_unique<TMainForm>();
        m_main = std::make_unique<MonitorMain>(
            MonitorEnvironment{m_dir.path() + "/", m_dir.filePath("ArvenaMonitor"), m_dir.filePath("id"),
                               m_dir.filePath("locks"), "PC", [](int) { return 0; }},
            MonitorPorts{m_database, m_tray, *m_window, [this](const QString &program, const QStringList &args) {
                             // Nothing is launched: a start becomes one string, the program, a
                             // blank and the arguments joined by blanks.
                             m_started << program + " " + args.join(' ');
                             return QString();
                         }});
        m_window->attach(m_main.get());
        m_main->FormCreate();
        m_main->ShowWindowRequest();
        QVERIFY(m_window->isVisible());
    }
    void cleanup()
    {
        m_main.reset();
        m_window.reset();
    }

    void countersFollowTheLists()
    {
        QCOMPARE(m_window->findChild<QLabel *>("ProceedingsCounterLabel")->text(), QString("1"));
        QCOMPARE(m_window->findChild<QLabel *>("TasksCounterLabel")->text(), QString("2"));
        QCOMPARE(m_window->tasksView()->currentIndex().row(), 0);
    }

    void markingATaskDoneAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("tasksLeft");
        QTest::newRow("yes") << int(DialogService::Yes) << 1;
        QTest::newRow("no") << int(DialogService::No) << 2;
    }
    // The data column holds a plain int, which is cast back to a button. The answer is set before
    // the double click because the handler asks within the call. Starting from the two tasks of
    // init(), "yes" leaves one and "no" leaves both, and the first row is the current one in
    // either case.
    void markingATaskDoneAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(int, tasksLeft);
        DialogAnswerer answers;
        answers.answer(DialogService::Button(answer));
        m_window->ZadaniaViewCellDblClick();
        QCOMPARE(answers.boxes().size(), 1);
        QCOMPARE(answers.boxes()[0].text, QString("Czy oznaczyć zadanie jako wykonane?"));
        QCOMPARE(answers.boxes()[0].caption, QString("Vantorel Arvena Monitor"));
        QCOMPARE(m_main->tasksModel().rowCount(), tasksLeft);
        QCOMPARE(m_window->findChild<QLabel *>("TasksCounterLabel")->text(), QString::number(tasksLeft));
        QCOMPARE(m_window->tasksView()->currentIndex().row(), 0);
    }

    void openingAProceedingHidesTheWindow()
    {
        DialogAnswerer answers;
        answers.answer(DialogService::Yes);
        m_window->DBViewCellDblClick();
        QCOMPARE(answers.boxes()[0].text, QString("Czy otworzyć wybrane postępowanie?"));
        // The program started is Arvena in the test directory, although the environment given to
        // the main object names ArvenaMonitor there.
        QCOMPARE(m_started, QStringList{m_dir.filePath("Arvena") + " arvena:U1"});
        QVERIFY(!m_window->isVisible());
        QVERIFY(!m_database.isOpen());
    }

    void descriptionColumnOnlyOnWideWindows()
    {
        // The window is visible after init(), so Qt delivers the resize event before resize()
        // returns and the column can be checked at once. The limit lies somewhere between 1100 and
        // 1300.
        m_window->resize(1100, 600);
        QVERIFY(m_window->proceedingsView()->isColumnHidden(ProceedingsModel::Opis));
        m_window->resize(1300, 600);
        QVERIFY(!m_window->proceedingsView()->isColumnHidden(ProceedingsModel::Opis));
    }

    void snoozeMenuSnoozesAllAndHides()
    {
        const QList<QAction *> entries = m_window->snoozeMenu()->actions();
        QCOMPARE(entries.size(), 8);
        QCOMPARE(entries.first()->text(), QString("Za godzinę"));
        QCOMPARE(entries.last()->text(), QString("Nigdy"));
        // Index 6 is the last entry but one, just before "Nigdy".
        entries.at(6)->trigger();
        // A single 7.0 for two listed tasks: the snooze reaches the database as one call, not one
        // per task.
        QCOMPARE(m_database.snoozes, QList<double>{7.0});
        QVERIFY(!m_window->isVisible());
    }

    void closingTheWindowPutsItIntoTheTray()
    {
        m_window->close();
        QVERIFY(!m_window->isVisible());
        QVERIFY(!m_database.isOpen());
        // Closing ends neither the main object nor its timer; it only hides the window and drops
        // the connection.
        QVERIFY(m_main->timer1().isActive());
    }
};

// The window is a widget, so the tests need the full QApplication that this macro creates.
QTEST_MAIN(TestMonitorWindow)
#include "tst_monitorwindow.moc"
