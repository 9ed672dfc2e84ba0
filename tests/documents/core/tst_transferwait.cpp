/*
 * Checks how a waiting event loop treats events until a transfer flag is raised. A worker thread
 * sets the flag while the test posts key, mouse and user events from the waiter's callback.
 * Depending on the mode, input must arrive or be lost, while timers and other events go on.
 */
#include "documents/core/filetransfer.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <thread>

using namespace arvena::documents;
using arvena::TransferFlag;

namespace {

// Counts the input it is given.
class Receiver : public QObject {
public:
    int inputs = 0;
    int others = 0;

protected:
    // Counts before anything is handled and accepts the event, so nothing is passed on to QObject.
    bool event(QEvent *event) override
    {
        (event->isInputEvent() ? inputs : others) += 1;
        return true;
    }
};

} // namespace

class TestTransferWait : public QObject {
    Q_OBJECT
private slots:
    // Input that arrives during the wait is delivered, or dropped for good;
    // timers and other events go on either way.
    void inputDuringTheWait_data()
    {
        QTest::addColumn<WaitMode>("mode");
        QTest::addColumn<int>("inputs");
        QTest::newRow("record window: dispatching") << WaitMode::Dispatching << 2;
        QTest::newRow("register: input discarded") << WaitMode::DiscardingInput << 0;
    }
    void inputDuringTheWait()
    {
        QFETCH(WaitMode, mode);
        QFETCH(int, inputs);
        Receiver receiver;
        TransferFlags flags;
        bool timerRan = false;
        // Due well before the worker raises the flag at 150 ms, so it should fire during the wait.
        QTimer::singleShot(20, [&] { timerRan = true; });
        bool posted = false;
        // Joins on leaving the test, also after a failed check. It is declared after the flags it
        // writes to, so they are still alive then.
        std::jthread worker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            flags.set(TransferFlag::FileTransferFinished);
        });
        EventLoopWaiter waiter;
        // The callback can run on several turns; the guard posts the events only once.
        waiter.waitFor(flags, mode, [&] {
            if (posted)
                return;
            posted = true;
            QCoreApplication::postEvent(&receiver, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
            QCoreApplication::postEvent(&receiver, new QMouseEvent(QEvent::MouseButtonPress, QPointF(1, 1),
                                                                   QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                                                                   Qt::NoModifier));
            QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        });
        QVERIFY(flags.FileTransferFinished());
        // Gives events still queued a chance to arrive. A count of 0 therefore means dropped, not
        // postponed.
        QCoreApplication::processEvents();
        QVERIFY(timerRan);
        QCOMPARE(receiver.others, 1);
        QCOMPARE(receiver.inputs, inputs);
        // Input after the wait is delivered again.
        QCoreApplication::postEvent(&receiver, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
        QCoreApplication::processEvents();
        QCOMPARE(receiver.inputs, inputs + 1);
    }

    // A flag set before the wait ends it at once.
    void flagAlreadySet()
    {
        TransferFlags flags;
        flags.set(TransferFlag::EmptyFile);
        // The first flag wins: a later one is refused and reported as false.
        QVERIFY(!flags.set(TransferFlag::FileTransferFinished));
        EventLoopWaiter waiter;
        int turns = 0;
        waiter.waitFor(flags, WaitMode::DiscardingInput, [&] { ++turns; });
        QCOMPARE(turns, 0);
        QVERIFY(flags.EmptyFile());
    }
};

QTEST_MAIN(TestTransferWait)
#include "tst_transferwait.moc"
