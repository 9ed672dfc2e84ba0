/*
 * Checks where a dialog opens, first as plain arithmetic on rectangles and then with real windows.
 * placedFrame() gets the owner, the free screen area, the dialog's size and its frame margins, and
 * gives the outer rectangle including the frame. The window test installs DialogPlacement on the
 * application, so dialogs are placed on show() without a call of their own.
 */
#include "platform/widgets/windowplacement.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTest>

using arvena::placedFrame;

class TestWindowPlacement : public QObject {
    Q_OBJECT
private slots:
    void placedFrame_data()
    {
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("placed");
        const QRect screen(0, 0, 1024, 768);
        // Half of the spare room goes to each side: x = 100 + (800 - 400) / 2 = 300, y = 100 +
        // (600 - 300) / 2 = 250.
        QTest::newRow("centred on the owner")
            << QRect(100, 100, 800, 600) << screen << QSize(400, 300) << QMargins() << QRect(300, 250, 400, 300);
        // 392 + 4 + 4 = 400 and 272 + 24 + 4 = 300, so the outer size and the result equal those
        // of the row above.
        QTest::newRow("the frame counts") << QRect(100, 100, 800, 600) << screen << QSize(392, 272)
                                          << QMargins(4, 24, 4, 4) << QRect(300, 250, 400, 300);
        // Centring gives (650, 450). The right edge would be at 1050, so x moves back to 1024 -
        // 400 = 624; the bottom at 750 fits and y stays.
        QTest::newRow("owner near the corner: back onto the screen")
            << QRect(700, 500, 300, 200) << screen << QSize(400, 300) << QMargins() << QRect(624, 450, 400, 300);
        QTest::newRow("owner off the top left")
            << QRect(-300, -200, 400, 300) << screen << QSize(400, 300) << QMargins() << QRect(0, 0, 400, 300);
        QTest::newRow("larger than the screen: the screen's size")
            << QRect(0, 0, 1024, 768) << screen << QSize(1100, 900) << QMargins(4, 24, 4, 4) << screen;
        // Each direction is limited by itself: the height shrinks from 800 to 740, while the width
        // stays and is centred at (1024 - 600) / 2 = 212.
        QTest::newRow("taller only") << QRect(0, 0, 1024, 768) << QRect(0, 0, 1024, 740) << QSize(600, 800)
                                     << QMargins() << QRect(212, 0, 600, 740);
        // The screen starts at x = 1024, so positions are limited to that area and not to one that
        // starts at 0.
        QTest::newRow("owner on the second screen") << QRect(1100, 100, 800, 600) << QRect(1024, 0, 1600, 900)
                                                    << QSize(400, 300) << QMargins() << QRect(1300, 250, 400, 300);
    }
    void placedFrame()
    {
        QFETCH(QRect, owner);
        QFETCH(QRect, available);
        QFETCH(QSize, size);
        QFETCH(QMargins, frame);
        QFETCH(QRect, placed);
        // Needs the namespace, because inside the class the plain name means this test slot.
        QCOMPARE(arvena::placedFrame(owner, available, size, frame), placed);
    }

    // Every dialog of the application, on its first show: centred on its
    // owner, and no larger than the screen.
    void dialogsOpenOnTheirOwner()
    {
        arvena::DialogPlacement placement;
        qApp->installEventFilter(&placement);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget owner;
        // Placed relative to the free area, so that the small dialog fits around the owner's
        // centre without being pushed back.
        owner.setGeometry(QRect(available.topLeft() + QPoint(40, 30), QSize(500, 400)));
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));

        QDialog small(&owner);
        small.resize(200, 100);
        small.show();
        QCOMPARE(small.frameGeometry().center(), owner.frameGeometry().center());

        QDialog large(&owner);
        large.resize(available.size() + QSize(300, 200));
        large.show();
        QVERIFY(available.contains(large.frameGeometry()));
        // Compares the size with the frame: the contents have to shrink by the margins as well.
        QCOMPARE(large.frameGeometry().size(), available.size());

        // Moved by the user after it opened: a second show leaves it there.
        small.hide();
        // The corner is far from the owner's centre, so a second centring would be noticed.
        small.move(available.topLeft());
        small.show();
        QCOMPARE(small.pos(), available.topLeft());
        qApp->removeEventFilter(&placement);
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
