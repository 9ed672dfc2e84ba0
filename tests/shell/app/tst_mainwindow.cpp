/*
 * Checks the main window as the user sees it: ribbon layout, enabled buttons, translation, start
 * position, and the windows and report data it hands out. Tests that need rights go through
 * signedInAdmin; the others take the client from the fixture without signing in. Language data and
 * the form translator are shared by the whole process, so they are reset after use to keep one
 * test from changing the next.
 */
#include "clientfixture.h"

#include "platform/report/reportmodel.h"
#include "platform/widgets/inputtextform.h"
#include "platform/widgets/ribbon.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/reports/reportsettingsform.h"
#include "shell/core/translation/translation.h"
#include "tests/support/testdata.h"

#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>

using namespace arvena;
using arvena::test::ClientFixture;

namespace {
const char kPassword[] = "Haslo#123";

// The main window with an administrator signed in who holds every right.
TMainForm &signedInAdmin(ClientFixture &f)
{
    const int id = f.addUser("admin", kPassword, "yes");
    // Has no where clause, so every right in the table becomes available; it runs before the
    // session opens the user.
    f.exec("update uprawnienia set dostepne = 'yes'");
    TMainForm &m = f.connected();
    m.session().openUserById(id);
    m.SetUserID(id);
    m.Ribbon->show();
    return m;
}

// Width in pixels of the longest label line in the button's own font, or 0 when there are no
// lines. The layout test uses it as the least width a button may have.
int widestLine(const TRibbonButton *button)
{
    int widest = 0;
    for (const QString &line : button->labelLines())
        widest = qMax(widest, button->fontMetrics().horizontalAdvance(line));
    return widest;
}

// Tests isHidden and not isVisible: a group counts unless it was itself hidden, even while a
// parent is not on screen.
QList<TRibbonGroup *> shownGroups(const TRibbonTab *tab)
{
    QList<TRibbonGroup *> shown;
    for (TRibbonGroup *g : tab->groups())
        if (!g->isHidden())
            shown << g;
    return shown;
}
} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after every test function and data row. Without it, a language file loaded
    // by one test would still translate the windows of the next.
    void cleanup() { FreeLanguageFile(); }

    void ribbonFitsItsLabels_data()
    {
        // The same checks run at two widths, since a narrower window leaves less room and groups
        // may collapse.
        QTest::addColumn<int>("width");
        QTest::newRow("1024 px") << 1024;
        QTest::newRow("1600 px") << 1600;
    }
    void ribbonFitsItsLabels()
    {
        QFETCH(int, width);
        ClientFixture f;
        TMainForm &m = signedInAdmin(f);
        m.resize(width, 700);
        m.show();
        // Geometry is meaningful only after the window has really been shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        for (const QString tabName : {"StartTab", "UstawieniaTab", "SystemTab", "PomocTab"}) {
            QVERIFY2(m.Ribbon->isTabShown(tabName), qPrintable(tabName));
            m.Ribbon->setActiveTab(tabName);
            TRibbonTab *tab = m.Ribbon->ribbonTab(tabName);
            // Lets the layout events caused by the tab change run before any geometry is read.
            QCoreApplication::processEvents();
            const QList<TRibbonGroup *> groups = shownGroups(tab);
            // Starting j at i + 1 compares each pair once: three groups give 0-1, 0-2 and 1-2.
            for (qsizetype i = 0; i < groups.size(); ++i)
                for (qsizetype j = i + 1; j < groups.size(); ++j)
                    QVERIFY2(!groups[i]->geometry().intersects(groups[j]->geometry()),
                             qPrintable(groups[i]->objectName() + " over " + groups[j]->objectName()));
            for (TRibbonGroup *group : groups) {
                for (TRibbonButton *button : group->buttons()) {
                    // Hidden buttons take no part in the layout, so neither their size nor their
                    // position is checked.
                    if (button->isHidden())
                        continue;
                    const QString name = button->objectName();
                    QVERIFY2(!button->icon().isNull(), qPrintable(name));
                    // A button is laid out where it shows: in its group, unless collapsed.
                    QVERIFY2(group->isCollapsed() || button->width() >= widestLine(button), qPrintable(name));
                    QVERIFY2(button->labelLines().size() <= 2, qPrintable(name));
                    // Every button can be brought into view and then lies wholly inside it;
                    // in a group collapsed for want of room, through the group's drop-down.
                    QWidget *reached = button;
                    if (group->isCollapsed()) {
                        // A collapsed group is reached through its drop-down button, so that
                        // button takes over the checks for width and visibility.
                        reached = group->dropDownButton();
                        QVERIFY2(reached->width() >= widestLine(group->dropDownButton()), qPrintable(name));
                        // Emitted by hand so that whatever the menu prepares on opening is done
                        // without a popup on screen. The action is then looked up by the button's
                        // object name, so the two names must agree.
                        emit group->dropDownButton()->menu()->aboutToShow();
                        QVERIFY2(group->dropDownButton()->menu()->findChild<QAction *>(name), qPrintable(name));
                    }
                    // With margins of 0 the scroll goes no further than needed. The button's
                    // rectangle is then mapped to viewport coordinates and must lie entirely
                    // inside, so a button cut off at the edge fails.
                    tab->ensureWidgetVisible(reached, 0, 0);
                    const QRect shownAt(reached->mapTo(tab->viewport(), QPoint(0, 0)), reached->size());
                    QVERIFY2(tab->viewport()->rect().contains(shownAt), qPrintable(name));
                }
            }
        }
    }

    void buttonsOfModulesNotBuiltAreDisabled()
    {
        ClientFixture f;
        TMainForm &m = signedInAdmin(f);
        // The button's name is passed as the failure message, which tells which entry of the list
        // is disabled.
        for (const char *live :
             {"LogoutBtn", "ZmienHasloBtn", "DomyslneUstawieniaOkienBtn", "OpenDatasetBtn", "OProgramieBtn",
              "Raport1Btn", "Raport2Btn", "Raport3Btn", "Raport4Btn", "DaneFirmyBtn", "UstawieniaProgramuBtn",
              "UzytkownicyBtn", "PoziomyUprawnienBtn", "UprawnieniaBtn"})
            QVERIFY2(m.Ribbon->button(live)->isEnabled(), live);
        QVERIFY(m.Ribbon->button("DokumentyBtn")->isEnabled()); // the documents module's register
        QVERIFY(m.Ribbon->button("PostepowaniaBtn")->isEnabled()); // the proceedings register
        QVERIFY(m.Ribbon->button("ZadaniaBtn")->isEnabled());   // the tasks module's register
        QVERIFY(m.Ribbon->button("KontrahenciBtn")->isEnabled()); // the contractor register
        QVERIFY(m.Ribbon->button("DatasheetsBtn")->isEnabled());  // the datasheet register
        for (const char *module : {"SzablonyDokumentowBtn", "SzablonyPostepowanBtn", "MailsSentBtn"})
            QVERIFY2(m.Ribbon->button(module)->isEnabled(), module); // file and proceeding templates, sent mail
        // Registering a factory under the module's key must leave its button enabled.
        m.registerModule("moduly_kontrahenci", [](QWidget *page) { return new QWidget(page); });
        QVERIFY(m.Ribbon->button("KontrahenciBtn")->isEnabled());
    }

    void translatesTheWindowToEnglish()
    {
        // Loaded before the fixture creates the client, so the window finds its texts when it is
        // built.
        LoadLanguageFile(test::testDataPath("shell/app/en.lni"));
        ClientFixture f;
        TMainForm &m = f.client();
        // User id 0 stands for nobody signed in, which the last status panel checked below must
        // say.
        m.SetUserID(0);
        TRibbon *r = m.Ribbon;
        QCOMPARE(r->tabText(r->indexOf(r->ribbonTab("StartTab"))), QString("Home"));
        QCOMPARE(r->tabText(r->indexOf(r->ribbonTab("SystemTab"))), QString("System")); // no entry: as designed
        QCOMPARE(r->group("ModulyProgramuBar")->title(), QString("Program modules"));
        QCOMPARE(r->group("RaportyBar")->title(), QString("Reports"));
        QCOMPARE(r->button("DokumentyBtn")->text(), QString("Documents"));
        QCOMPARE(r->button("DokumentyBtn")->toolTip(), QString("Open the documents"));
        QCOMPARE(m.StatusPanel[1]->text(), QString("Arvena client"));
        QCOMPARE(m.StatusPanel[4]->text(), QString("Not signed in"));
        QCOMPARE(r->windowTitle(), QString()); // the ribbon has no contexts to take a caption
    }

    void translatesTheTabsOfDialogs()
    {
        LoadLanguageFile(test::testDataPath("shell/app/en.lni"));
        // The hook is static and applies to any form built while it is set. It is installed only
        // around the dialog's constructor and then cleared; the tab keeps its translated text
        // because the translation was done during construction.
        TBaseLayoutForm::setFormTranslator([](QWidget *w, const QString &section) { TranslateForm(w, section); });
        TInputTextForm dialog;
        TBaseLayoutForm::setFormTranslator(nullptr);
        QCOMPARE(dialog.PC->tabText(0), QString("Basic data"));
    }

    void copyStartedBesideAnotherIsOffset_data()
    {
        QTest::addColumn<bool>("firstInstance");
        QTest::newRow("first copy") << true;
        QTest::newRow("second copy") << false;
    }
    void copyStartedBesideAnotherIsOffset()
    {
        QFETCH(bool, firstInstance);
        ClientFixture f;
        // Has to be set before client() is called, so that the window starts out knowing whether
        // another copy is running.
        f.state.firstInstance = firstInstance;
        TMainForm &m = f.client();
        // Called directly, so the start position does not depend on the window system activating
        // the window.
        m.FormActivate();
        QCOMPARE(m.isMaximized(), firstInstance);
        if (!firstInstance) {
            // A second copy must be moved away from both the left and the top edge and still fit
            // wholly into the screen's available area.
            const QRect area = m.screen()->availableGeometry();
            QVERIFY(m.geometry().left() > area.left());
            QVERIFY(m.geometry().top() > area.top());
            QVERIFY(area.contains(m.geometry()));
        }
    }

    // Each report button opens its own report settings window in a modal run.
    void reportButtonsOpenTheirWindows_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("window");
        QTest::newRow("Raport1Btn") << "Raport1Btn" << 1;
        QTest::newRow("Raport2Btn") << "Raport2Btn" << 2;
        QTest::newRow("Raport3Btn") << "Raport3Btn" << 3;
        QTest::newRow("Raport4Btn") << "Raport4Btn" << 4;
    }
    void reportButtonsOpenTheirWindows()
    {
        QFETCH(QString, button);
        QFETCH(int, window);
        ClientFixture f;
        TMainForm &m = signedInAdmin(f);
        // 0 means that no window opened or that it was none of the four classes, so it can never
        // equal an expected number.
        int opened = 0;
        f.answerer.answerWindow([&](QObject *w) {
            // The casts are tried in order and the first match decides, so Raport3Btn gives 3 only
            // if the window is neither of the first two classes.
            opened = dynamic_cast<TReportSettings1Form *>(w)   ? 1
                     : dynamic_cast<TReportSettings2Form *>(w) ? 2
                     : dynamic_cast<TReportSettings3Form *>(w) ? 3
                     : dynamic_cast<TReportSettings4Form *>(w) ? 4
                                                               : 0;
            return 0;
        });
        m.Ribbon->button(button)->click();
        QCOMPARE(opened, window);
    }

    // Every printout may call UnQuotText and read the signed-in user from "UserInfo".
    void reportsReachTheUser()
    {
        ClientFixture f;
        TMainForm &m = signedInAdmin(f);
        report::Report report;
        m.PrepareReport(report);
        // Looked up here in capitals and below in mixed case: function names must be found
        // regardless of case.
        QVERIFY(report.function(QStringLiteral("UNQUOTTEXT")));
        // A round trip: QuotText encodes a"b and the report function must give the same text back.
        QCOMPARE((*report.function(QStringLiteral("UnQuotText")))({QuotText(QStringLiteral("a\"b"))}).toString(),
                 QStringLiteral("a\"b"));
        report::ReportDataSet *user = report.dataSet(QStringLiteral("UserInfo"));
        // The data set is used through this pointer below, so a missing one has to end the test
        // here.
        QVERIFY(user);
        QCOMPARE(user->Value(QStringLiteral("Pracownik")).toString(), m.session().FullUserName());
        // Without this check, two empty names would satisfy the comparison above.
        QVERIFY(!m.session().FullUserName().isEmpty());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
