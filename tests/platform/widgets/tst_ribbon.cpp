#include "platform/widgets/ribbon.h"

#include <QGroupBox>
#include <QTest>
#include <QToolButton>

using arvena::TRibbon;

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
