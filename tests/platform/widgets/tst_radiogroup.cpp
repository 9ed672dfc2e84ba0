/*
 * Checks that translateItem() changes the caption of a single radio button, chosen by kind and
 * index, and reports whether it did. Each row starts from the same two items and lists both
 * captions afterwards, so a change to the wrong item shows up too. The item's value and the
 * group's title must survive the call.
 */
#include "platform/widgets/radiogroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QTest>

using arvena::TRadioGroup;

class TestRadioGroup : public QObject {
    Q_OBJECT
private slots:
    void itemTakesItsCaption_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("first item") << "caption" << 0 << true << QStringList{"Top level", "Pod"};
        QTest::newRow("second item") << "caption" << 1 << true << QStringList{"Główny poziom", "Top level"};
        QTest::newRow("no such item") << "caption" << 2 << false << QStringList{"Główny poziom", "Pod"};
        // The group has a title, yet -1 does not address it: the call is refused and the title
        // stays.
        QTest::newRow("without an index") << "caption" << -1 << false << QStringList{"Główny poziom", "Pod"};
        QTest::newRow("a hint is no caption") << "hint" << 0 << false << QStringList{"Główny poziom", "Pod"};
    }
    void itemTakesItsCaption()
    {
        QFETCH(QString, kind);
        QFETCH(int, index);
        QFETCH(bool, taken);
        QFETCH(QStringList, captions);
        TRadioGroup group;
        group.setTitle("Dodaj do");
        group.addItem("Główny poziom", 0);
        // The value 7 differs from the item's position 1, so the later check cannot pass by
        // reading the index.
        group.addItem("Pod", 7);
        QCOMPARE(group.translateItem(kind, index, "Top level"), taken);
        const QList<QAbstractButton *> items = group.group()->buttons();
        QCOMPARE(items.at(0)->text(), captions[0]);
        QCOMPARE(items.at(1)->text(), captions[1]);
        QCOMPARE(items.at(1)->property("itemValue").toInt(), 7);
        QCOMPARE(group.title(), QString("Dodaj do"));
    }
};

QTEST_MAIN(TestRadioGroup)
#include "tst_radiogroup.moc"
