/*
 * Exercises a ribbon built from tabs, groups and buttons that are addressed by name. The tests
 * cover visibility that passes from buttons to their group, the wrapping and cutting of labels,
 * translated captions, and groups that collapse when the width runs out. Parts are added from the
 * outside in: a tab, then its groups, then their buttons. Size checks compare with measured font
 * widths or size hints instead of fixed pixels, so they hold for whatever font the platform
 * supplies.
 */
#include "platform/widgets/ribbon.h"

#include <QHelpEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolTip>

using arvena::TRibbon;
using arvena::TRibbonButton;
using arvena::TRibbonTab;

namespace {
// Width in pixels of the longest label line in the button's own font, the least a button needs to
// show its label uncut.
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
    // The tooltip is shared by the whole application, so one left from an earlier hover must not
    // be read as this button's.
    QToolTip::hideText();
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    // sendEvent() delivers the event before it returns, so the tooltip can be read on the next
    // line.
    QCoreApplication::sendEvent(button, &hover);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}
// Gives the bar names of the collapsed groups in the order of `groups`, not in the order they
// collapsed, so the results can be compared with fixed lists.
QStringList collapsed(const TRibbon &ribbon, const QStringList &groups)
{
    QStringList names;
    for (const QString &group : groups) {
        if (ribbon.group(group + "Bar")->isCollapsed())
            names << group + "Bar";
    }
    return names;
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
        // One shown button is enough to keep the group. It goes with the last button and comes
        // back with the first one shown again.
        QVERIFY(ribbon.isGroupShown("ModulyProgramuBar"));
        ribbon.setButtonShown("ZadaniaBtn", false);
        QVERIFY(!ribbon.isGroupShown("ModulyProgramuBar"));
        ribbon.setButtonShown("DokumentyBtn", true);
        QVERIFY(ribbon.isGroupShown("ModulyProgramuBar"));
        QCOMPARE(ribbon.button("DokumentyBtn")->objectName(), QString("DokumentyBtn"));
        // An unknown name counts as not shown.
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
        // Has a space to break at but stays whole: wrapping depends on the width too, not only on
        // the number of words.
        QTest::newRow("short enough for one line") << "Raport 1" << QStringList{"Raport 1"};
        QTest::newRow("two words") << "Wysłane wiadomości" << QStringList{"Wysłane", "wiadomości"};
        // The break that gives the narrower label wins. Counted in characters, breaking after the
        // first word gives 7 and 22, after the second 18 and 11, so the second break is taken.
        QTest::newRow("break after the longer start")
            << "Rodzaje dokumentów kontrahenta" << QStringList{"Rodzaje dokumentów", "kontrahenta"};
        // The opposite case: 9 and 16 characters against 19 and 6, so the break comes after the
        // first word.
        QTest::newRow("break before the longer end")
            << "Kategorie szablonów plików" << QStringList{"Kategorie", "szablonów plików"};
        // The two characters \r\n make one break, and neither may remain in a line.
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
        // The minimum has to hold the label as well, or a layout short of space could squeeze the
        // button below its text.
        QVERIFY(button->minimumSizeHint().width() >= widestLine(button));
        QVERIFY(!button->icon().isNull());
        QCOMPARE(hoverText(button), QString()); // a label that fits needs no tooltip
    }

    void labelTooLongIsCutAndShownOnHover()
    {
        TRibbon ribbon;
        ribbon.addRibbonTab("StartTab", "Start");
        ribbon.addGroup("StartTab", "Bar", "Grupa");
        // Without a space there is nowhere to wrap, so cutting is the only way to limit the width.
        const QString caption = "Konfiguracjaniezwykledlugiejnazwyprzyciskubezspacji";
        TRibbonButton *button = ribbon.addButton("Bar", "Btn", caption);
        QVERIFY(button->isLabelCut());
        // The cut is marked by an ellipsis character (U+2026), not by three full stops.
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
        // Index -1 means the tab itself; from 0 up the index counts the tab's groups.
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
        // Added first so that the tested tab stands at index 1. A tab that wrote its caption to
        // index 0 would change "System" and fail below.
        ribbon.addRibbonTab("SystemTab", "System");
        auto *tab = ribbon.addRibbonTab("StartTab", "Start");
        ribbon.addGroup("StartTab", "ModulyBar", "Moduły");
        ribbon.addGroup("StartTab", "RaportyBar", "Raporty");
        QCOMPARE(tab->translateItem("caption", index, "Home"), taken);
        QCOMPARE(ribbon.tabText(1), captions[0]);
        QCOMPARE(ribbon.group("ModulyBar")->title(), captions[1]);
        QCOMPARE(ribbon.group("RaportyBar")->title(), captions[2]);
        QCOMPARE(ribbon.tabText(0), QString("System"));
        // Index 0 is a valid group here, so the refusal comes from the kind alone.
        QVERIFY(!tab->translateItem("text", 0, "Home"));
    }

    // A tab too narrow for its groups collapses them from the right, each to
    // a drop-down button with the group's name whose menu presses the group's
    // shown buttons; nothing is cut or scrolled; a wider tab expands them again.
    void narrowTabCollapsesGroupsFromTheRight()
    {
        TRibbon ribbon;
        TRibbonTab *tab = ribbon.addRibbonTab("SettingsTab", "Ustawienia");
        const QStringList groups{"Słowniki", "Szablony", "Kategorie", "Pola"};
        for (const QString &group : groups) {
            ribbon.addGroup("SettingsTab", group + "Bar", group);
            for (int i = 1; i <= 3; ++i)
                ribbon.addButton(group + "Bar", group + QString::number(i) + "Btn", group + QString(" numer %1").arg(i),
                                 "document-multiple");
        }
        // One button hidden and one disabled before any collapse, so that the menu has both cases
        // to reflect.
        ribbon.setButtonShown("Pola2Btn", false);
        ribbon.button("Pola3Btn")->setEnabled(false);
        // Wide enough for all groups to be expanded, which the measurements below rely on.
        ribbon.resize(3000, ribbon.sizeHint().height());
        ribbon.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ribbon));
        QCOMPARE(collapsed(ribbon, groups), QStringList());
        // Both widths must be taken now: once a group is collapsed, the size hints no longer
        // describe the expanded layout.
        const int full = tab->widget()->sizeHint().width();
        const int lastGroup = ribbon.group("PolaBar")->sizeHint().width();
        ribbon.resize(full + 40, ribbon.height());
        QCOMPARE(collapsed(ribbon, groups), QStringList());

        // Too narrow by half of the last group, so collapsing that one group is enough. With 1200
        // for all and 280 for the last, the ribbon would be 1060 wide, 140 short.
        ribbon.resize(full - lastGroup / 2, ribbon.height());
        QCOMPARE(collapsed(ribbon, groups), QStringList({"PolaBar"}));
        QVERIFY(!tab->horizontalScrollBar()->isVisible());
        for (const QString &group : groups) {
            const QWidget *g = ribbon.group(group + "Bar");
            // right() is the last pixel inside the group, hence strictly less than the width.
            QVERIFY2(g->geometry().right() < tab->viewport()->width(), qPrintable(group));
        }
        TRibbonButton *dropDown = ribbon.group("PolaBar")->dropDownButton();
        QVERIFY(dropDown->isVisible());
        QCOMPARE(dropDown->text(), QString("Pola"));
        QCOMPARE(dropDown->objectName(), QString("PolaBarDropDown"));
        // Announces the menu as if it were about to open, so its entries are up to date without a
        // popup on the screen.
        emit dropDown->menu()->aboutToShow();
        const QList<QAction *> items = dropDown->menu()->actions();
        QCOMPARE(items.size(), 2); // the hidden button is not offered
        QCOMPARE(items[0]->text(), QString("Pola numer 1"));
        QVERIFY(items[0]->isEnabled());
        // The second entry is "Pola3Btn", since the hidden second button has no entry; it takes
        // over the disabled state.
        QVERIFY(!items[1]->isEnabled());
        QSignalSpy clicked(ribbon.button("Pola1Btn"), &QAbstractButton::clicked);
        items[0]->trigger();
        // The menu entry must press the real button exactly once, so code connected to that button
        // works in both layouts.
        QCOMPARE(clicked.size(), 1);

        ribbon.resize(full / 3, ribbon.height());
        // How many groups fit into a third of the width depends on the font, so only a lower limit
        // of three out of four is checked.
        QVERIFY(collapsed(ribbon, groups).size() >= 3);
        ribbon.resize(full + 40, ribbon.height());
        QCOMPARE(collapsed(ribbon, groups), QStringList());
        // The same drop-down button is asked again after the group expanded: it is hidden, not
        // deleted.
        QVERIFY(!dropDown->isVisible());
    }

    void updateSuspendsPaintingUntilTheOuterEnd()
    {
        TRibbon ribbon;
        ribbon.beginUpdate();
        ribbon.beginUpdate();
        ribbon.endUpdate();
        // Two begins and one end leave one level open, so painting stays off; only the second end
        // turns it on again.
        QVERIFY(!ribbon.updatesEnabled());
        ribbon.endUpdate();
        QVERIFY(ribbon.updatesEnabled());
    }
};

QTEST_MAIN(TestRibbon)
#include "tst_ribbon.moc"
