#include "platform/widgets/ribbon.h"

#include <QHelpEvent>
#include <QTabBar>
#include <QTest>
#include <QToolTip>

using arvena::TRibbon;
using arvena::TRibbonButton;

namespace {
int widestLine(const TRibbonButton *button)
{
    int widest = 0;
    for (const QString &line : button->labelLines())
        widest = qMax(widest, button->fontMetrics().horizontalAdvance(line));
    return widest;
}

// What hovering the button shows: the tooltip's text, empty when there is none.
QString hoverText(TRibbonButton *button)
{
    QToolTip::hideText();
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(button, &hover);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}
} // namespace

class TestRibbon : public QObject {
    Q_OBJECT
private slots:
    void groupFollowsItsButtons()
    {
        TRibbon ribbon;
        ribbon.addRibbonTab("StartTab", "Start");
        ribbon.addGroup("StartTab", "ModulyProgramuBar", "Moduły");
        ribbon.addButton("ModulyProgramuBar", "DokumentyBtn", "Dokumenty");
        ribbon.addButton("ModulyProgramuBar", "ZadaniaBtn", "Zadania");
        ribbon.setButtonShown("DokumentyBtn", false);
        QVERIFY(ribbon.isGroupShown("ModulyProgramuBar"));
        ribbon.setButtonShown("ZadaniaBtn", false);
        QVERIFY(!ribbon.isGroupShown("ModulyProgramuBar"));
        ribbon.setButtonShown("DokumentyBtn", true);
        QVERIFY(ribbon.isGroupShown("ModulyProgramuBar"));
        QCOMPARE(ribbon.button("DokumentyBtn")->objectName(), QString("DokumentyBtn"));
        QVERIFY(!ribbon.isButtonShown("NoSuchBtn"));
    }

    void tabsHideAndActivateByName()
    {
        TRibbon ribbon;
        ribbon.addRibbonTab("StartTab", "Start");
        ribbon.addRibbonTab("SystemTab", "System");
        ribbon.setTabShown("StartTab", false);
        QVERIFY(!ribbon.isTabShown("StartTab"));
        QVERIFY(ribbon.isTabShown("SystemTab"));
        ribbon.setActiveTab("SystemTab");
        QCOMPARE(ribbon.activeTabName(), QString("SystemTab"));
    }

    void labelWrapsToTwoLines_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("one word") << "Dokumenty" << QStringList{"Dokumenty"};
        QTest::newRow("short enough for one line") << "Raport 1" << QStringList{"Raport 1"};
        QTest::newRow("two words") << "Wysłane wiadomości" << QStringList{"Wysłane", "wiadomości"};
        QTest::newRow("break after the longer start")
            << "Rodzaje dokumentów kontrahenta" << QStringList{"Rodzaje dokumentów", "kontrahenta"};
        QTest::newRow("break before the longer end")
            << "Kategorie szablonów plików" << QStringList{"Kategorie", "szablonów plików"};
        QTest::newRow("a translation's own break") << "Window\r\nsettings" << QStringList{"Window", "settings"};
    }
    void labelWrapsToTwoLines()
    {
        QFETCH(QString, caption);
        QFETCH(QStringList, lines);
        TRibbon ribbon;
        ribbon.addRibbonTab("StartTab", "Start");
        ribbon.addGroup("StartTab", "Bar", "Grupa");
        TRibbonButton *button = ribbon.addButton("Bar", "Btn", caption, "document-multiple");
        QCOMPARE(button->labelLines(), lines);
        QCOMPARE(button->text(), caption); // the caption itself is not changed
        QVERIFY(!button->isLabelCut());
        QVERIFY(button->sizeHint().width() >= widestLine(button));
        QVERIFY(button->minimumSizeHint().width() >= widestLine(button));
        QVERIFY(!button->icon().isNull());
        QCOMPARE(hoverText(button), QString()); // a label that fits needs no tooltip
    }

    void labelTooLongIsCutAndShownOnHover()
    {
        TRibbon ribbon;
        ribbon.addRibbonTab("StartTab", "Start");
        ribbon.addGroup("StartTab", "Bar", "Grupa");
        const QString caption = "Konfiguracjaniezwykledlugiejnazwyprzyciskubezspacji";
        TRibbonButton *button = ribbon.addButton("Bar", "Btn", caption);
        QVERIFY(button->isLabelCut());
        QVERIFY(button->labelLines().first().endsWith(QChar(0x2026)));
        QVERIFY(button->sizeHint().width() >= widestLine(button));
        QCOMPARE(hoverText(button), caption);
        button->setToolTip("Własna podpowiedź"); // a hint of its own wins
        QCOMPARE(hoverText(button), QString("Własna podpowiedź"));
    }

    void tabTakesItsCaptionAndItsGroupsCaptions_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("captions"); // tab, first group, second group
        QTest::newRow("tab") << -1 << true << QStringList{"Home", "Moduły", "Raporty"};
        QTest::newRow("first group") << 0 << true << QStringList{"Start", "Home", "Raporty"};
        QTest::newRow("second group") << 1 << true << QStringList{"Start", "Moduły", "Home"};
        QTest::newRow("no such group") << 2 << false << QStringList{"Start", "Moduły", "Raporty"};
    }
    void tabTakesItsCaptionAndItsGroupsCaptions()
    {
        QFETCH(int, index);
        QFETCH(bool, taken);
        QFETCH(QStringList, captions);
        TRibbon ribbon;
        ribbon.addRibbonTab("SystemTab", "System");
        auto *tab = ribbon.addRibbonTab("StartTab", "Start");
        ribbon.addGroup("StartTab", "ModulyBar", "Moduły");
        ribbon.addGroup("StartTab", "RaportyBar", "Raporty");
        QCOMPARE(tab->translateItem("caption", index, "Home"), taken);
        QCOMPARE(ribbon.tabText(1), captions[0]);
        QCOMPARE(ribbon.group("ModulyBar")->title(), captions[1]);
        QCOMPARE(ribbon.group("RaportyBar")->title(), captions[2]);
        QCOMPARE(ribbon.tabText(0), QString("System"));
        QVERIFY(!tab->translateItem("text", 0, "Home"));
    }

    void updateSuspendsPaintingUntilTheOuterEnd()
    {
        TRibbon ribbon;
        ribbon.beginUpdate();
        ribbon.beginUpdate();
        ribbon.endUpdate();
        QVERIFY(!ribbon.updatesEnabled());
        ribbon.endUpdate();
        QVERIFY(ribbon.updatesEnabled());
    }
};

QTEST_MAIN(TestRibbon)
#include "tst_ribbon.moc"
