/*
 * Compares the texts a register's grid shows by itself in English and then in Polish. gridTexts
 * opens a register, sets one filter, opens the column menu and triggers its filter item,
 * collecting a text at each stop. The test calls it twice with the same fixture, before and after
 * SetResourcesStrings, so the language is the one thing that differs between the runs.
 */
#include "tests/support/frameworkfixture.h"

#include "framework/windows/konfiguracjapozycjeform.h"
#include "platform/system/controlstrings.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QTest>

using namespace arvena;
using namespace arvena::fw;
using namespace arvena::test;

namespace {
const QString kModule = QStringLiteral("ustawienia_statusy_postepowan");
const QString kFilter =
    QStringLiteral("NIE (pasuje do ż*) I <> Łódź LUB zawiera się w Żuraw; x LUB jest pomiędzy a i b");

// Fields that were not reached stay empty, so a register that fails to activate or lacks the menu
// item shows up as a failed comparison.
struct Texts {
    QString panel;
    QString menuItem;
    QString filterCaption;
};

// What the grid shows of its own: the filter panel for kFilter, the column
// menu's filter item and the caption of the window asking for a filter.
Texts gridTexts(FrameworkFixture &f)
{
    TKonfiguracjaPozycjeForm form(f.ctx, nullptr);
    ListingConfig config;
    config.PermissionName = kModule;
    config.GridViewName = config.TableName = QStringLiteral("statusy_postepowan");
    config.ModuleCaption = QStringLiteral("Rejestr");
    form.SetListing(config);
    form.show();
    if (!QTest::qWaitFor([&] { return form.FormActivated; }))
        return {};
    Texts texts;
    form.SetColumnFilter(QStringLiteral("nazwa"), kFilter);
    texts.panel = form.FilterPanel->text();
    QHeaderView *header = form.DBView->header();
    // The menu is asked for at a point two pixels inside the nazwa section, so that it belongs to
    // that column.
    emit header->customContextMenuRequested(QPoint(header->sectionPosition(form.DBView->columnOf("nazwa")) + 2, 2));
    QAction *item = form.DBView->findChildren<QAction *>(QStringLiteral("ColumnFilterItem")).value(0);
    if (!item)
        return texts;
    texts.menuItem = item->text();
    // The answer is prepared before the trigger because the window opens during it. Capturing
    // texts by reference works for the same reason: this function is still running.
    f.answerer.answerWindow([&texts](QObject *window) {
        texts.filterCaption = static_cast<QWidget *>(window)->windowTitle();
        return 0;
    });
    item->trigger();
    return texts;
}
} // namespace

// The grid's own texts come from the table of our controls' texts: English
// until the process switches to Polish, as the client does for every
// language but English.
class TestRegisterTexts : public QObject {
    Q_OBJECT
private slots:
    void englishThenPolish()
    {
        // English has to come first: SetResourcesStrings changes the whole process and nothing
        // here switches back.
        FrameworkFixture f(kModule);
        const QString label = QStringLiteral("Nazwa pozycji");
        const Texts english = gridTexts(f);
        // The label is repeated before each condition, and values typed bare, such as Łódź, appear
        // in quotes.
        QCOMPARE(english.panel, label + " not like \"ż*\" and " + label + " <> \"Łódź\" or " + label
                                    + " in (\"Żuraw\"; \"x\") or " + label + " between \"a\" and \"b\"");
        QCOMPARE(english.menuItem, QStringLiteral("Custom Filter"));
        QCOMPARE(english.filterCaption, QStringLiteral("Custom Filter"));

        SetResourcesStrings();
        const Texts polish = gridTexts(f);
        QCOMPARE(polish.panel, label + " nie pasuje do \"ż*\" I " + label + " <> \"Łódź\" LUB " + label
                                   + " zawiera się w (\"Żuraw\"; \"x\") LUB " + label + " jest pomiędzy \"a\" i \"b\"");
        QCOMPARE(polish.menuItem, QStringLiteral("Filtr niestandardowy"));
        QCOMPARE(polish.filterCaption, QStringLiteral("Filtr niestandardowy"));
        QCOMPARE(f.errors, QStringList());
    }
};

QTEST_MAIN(TestRegisterTexts)
#include "tst_registertexts.moc"
