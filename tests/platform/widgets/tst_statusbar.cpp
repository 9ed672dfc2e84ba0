/*
 * Checks that translateItem() sets the text of one status bar panel, chosen by index, and only for
 * the kind "text". Each row starts with the same two panels and lists both texts afterwards, so a
 * refused call is also shown to have changed nothing.
 */
#include "platform/widgets/statusbar.h"

#include <QLabel>
#include <QTest>

using arvena::TStatusBar;

class TestStatusBar : public QObject {
    Q_OBJECT
private slots:
    void panelTakesItsText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("first panel") << "text" << 0 << true << QStringList{"Ready", "Wersja"};
        QTest::newRow("second panel") << "text" << 1 << true << QStringList{"Gotowe", "Ready"};
        // Panels are counted from 0 in the order they were added, so 2 is the first index past the
        // end.
        QTest::newRow("no such panel") << "text" << 2 << false << QStringList{"Gotowe", "Wersja"};
        QTest::newRow("without an index") << "text" << -1 << false << QStringList{"Gotowe", "Wersja"};
        // The index is valid here, so only the kind can cause the refusal.
        QTest::newRow("a caption is no panel text") << "caption" << 0 << false << QStringList{"Gotowe", "Wersja"};
    }
    void panelTakesItsText()
    {
        QFETCH(QString, kind);
        QFETCH(int, index);
        QFETCH(bool, taken);
        QFETCH(QStringList, texts);
        TStatusBar bar;
        bar.addPanel("StatusPanel0", 1)->setText("Gotowe");
        bar.addPanel("StatusPanel1")->setText("Wersja");
        // The bar has this name without the test setting it.
        QCOMPARE(bar.objectName(), QString("StatusBar"));
        QCOMPARE(bar.translateItem(kind, index, "Ready"), taken);
        QCOMPARE(bar.panel(0)->text(), texts[0]);
        QCOMPARE(bar.panel(1)->text(), texts[1]);
    }
};

QTEST_MAIN(TestStatusBar)
#include "tst_statusbar.moc"
