/*
 * Checks that tab captions can be changed after the pages were added, either through a page's
 * window title or through translateItem(). The first way has to find the page's current tab, while
 * the second addresses a tab by kind and index. Every test works on a control of its own.
 */
#include "platform/widgets/pagecontrol.h"

#include <QTest>

using arvena::TPageControl;

class TestPageControl : public QObject {
    Q_OBJECT
private slots:
    void tabFollowsItsPageCaption()
    {
        TPageControl pages;
        auto *first = new QWidget;
        auto *second = new QWidget;
        pages.addTab(first, "Dane podstawowe");
        pages.addTab(second, "Uwagi");
        second->setWindowTitle("Notes"); // what a translated caption of the page sets
        QCOMPARE(pages.tabText(1), QString("Notes"));
        QCOMPARE(pages.tabText(0), QString("Dane podstawowe"));
        auto *inserted = new QWidget;
        pages.insertTab(0, inserted, "Nowa");
        inserted->setWindowTitle("New");
        QCOMPARE(pages.tabText(0), QString("New"));
        // The insertion moved "Notes" from index 1 to 2, so a caption belongs to its page and not
        // to a fixed position.
        QCOMPARE(pages.tabText(2), QString("Notes"));
    }

    void tabListTakesOneCaptionALine_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("tabs") << "tabs.strings" << 1 << QStringList{"Dane", "Notes"};
        QTest::newRow("properties") << "properties.tabs.strings" << 0 << QStringList{"Notes", "Uwagi"};
        // Two pages have the indexes 0 and 1, so 2 is just past the end.
        QTest::newRow("no such tab") << "tabs.strings" << 2 << QStringList{"Dane", "Uwagi"};
        QTest::newRow("other kind") << "caption" << 0 << QStringList{"Dane", "Uwagi"};
    }
    void tabListTakesOneCaptionALine()
    {
        QFETCH(QString, kind);
        QFETCH(int, index);
        QFETCH(QStringList, tabs);
        TPageControl pages;
        pages.addTab(new QWidget, "Dane");
        pages.addTab(new QWidget, "Uwagi");
        // The expected result is derived from the row: true exactly when its captions differ from
        // the starting pair.
        QCOMPARE(pages.translateItem(kind, index, "Notes"), tabs != QStringList({"Dane", "Uwagi"}));
        QCOMPARE(QStringList({pages.tabText(0), pages.tabText(1)}), tabs);
    }
};

QTEST_MAIN(TestPageControl)
#include "tst_pagecontrol.moc"
