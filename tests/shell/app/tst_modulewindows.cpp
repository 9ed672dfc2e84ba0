#include "clientfixture.h"

#include "framework/core/openrecords.h"
#include "framework/windows/konfiguracjapozycjeform.h"
#include "framework/windows/konfiguracjapozycjenowaform.h"
#include "platform/system/exception.h"
#include "platform/widgets/ribbon.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

using namespace arvena;
using arvena::test::ClientFixture;

namespace {
const QString kPassword = QStringLiteral("Haslo#123");

// A register with unsaved work of its own: it refuses to close.
class RefusingRegister : public fw::TKonfiguracjaPozycjeForm {
public:
    using TKonfiguracjaPozycjeForm::TKonfiguracjaPozycjeForm;

protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

// A client whose modules are ordered dictionaries docked as registers.
struct Client {
    explicit Client(ClientFixture &f) : m(f.client()), ctx(m.MainDB, m.session(), records) {}

    // The register of module `key`; the last one made is kept under the key.
    void dictionary(const QString &key, bool refuse = false)
    {
        m.registerModule(
            key,
            [this, key, refuse](QWidget *page) -> QWidget * {
                fw::TFormListingForm *form =
                    refuse ? new RefusingRegister(ctx, page) : new fw::TKonfiguracjaPozycjeForm(ctx, page);
                made[key] = form;
                return form;
            },
            [](fw::TFormListingForm *owner) {
                return new fw::TKonfiguracjaPozycjeNowaForm(owner->frameworkContext(), owner);
            });
    }
    fw::TFormListingForm *form(const QString &key) const { return made.value(key); }
    bool activated(const QString &key) const
    {
        return QTest::qWaitFor([&] { return form(key) && form(key)->FormActivated; });
    }

    TMainForm &m;
    fw::OpenRecords records;
    fw::FrameworkContext ctx;
    QHash<QString, QPointer<fw::TFormListingForm>> made;
};

int addRow(ClientFixture &f, const QString &table, const QString &name)
{
    QSqlQuery q(f.db());
    q.exec(
        QStringLiteral("insert into %1 (nazwa, ordering, sys_user) values ('%2', 1, 0) returning id").arg(table, name));
    return q.next() ? q.value(0).toInt() : 0;
}

int signInAdmin(ClientFixture &f)
{
    const int id = f.addUser("admin", kPassword, "yes");
    f.exec("update uprawnienia set dostepne = 'yes'");
    TMainForm &m = f.connected();
    m.session().openUserById(id);
    m.SetUserID(id);
    return id;
}
} // namespace

// Module windows docked in the pages of the main window.
class TestModuleWindows : public QObject {
    Q_OBJECT
private slots:
    // The first module's register lists its rows once its page shows;
    // opening it again brings back its page, not a second window.
    void openingTwiceActivatesTheExistingPage()
    {
        ClientFixture f;
        signInAdmin(f);
        Client c(f);
        c.dictionary("moduly_kontrahenci");
        c.dictionary("moduly_zadania");
        addRow(f, "dzialy_firmy", "Księgowość");
        c.m.OpenModule("moduly_kontrahenci", "dzialy_firmy", "Kontrahenci");
        QVERIFY(c.activated("moduly_kontrahenci"));
        QPointer<fw::TFormListingForm> first = c.form("moduly_kontrahenci");
        QCOMPARE(first->GetRecordsCount(), 1);
        QCOMPARE(first->_table, QString("dzialy_firmy"));
        QVERIFY(!first->isWindow());
        QVERIFY(!first->CancelButton->isVisible()); // the main window closes modules
        QCOMPARE(c.m.PC->tabText(0), QString("Kontrahenci"));

        c.m.OpenModule("moduly_zadania", "statusy_postepowan");
        QVERIFY(c.activated("moduly_zadania"));
        QCOMPARE(c.m.GetActiveForm(), c.form("moduly_zadania"));
        c.m.OpenModule("moduly_kontrahenci", "dzialy_firmy", "Kontrahenci");
        QCOMPARE(c.form("moduly_kontrahenci"), first.data());
        QCOMPARE(c.m.MainWindows.count(), 2);
        QCOMPARE(c.m.PC->count(), 2);
        QCOMPARE(c.m.PC->currentWidget(), c.m.GetPCTab("moduly_kontrahenci"));
        QCOMPARE(c.m.GetActiveForm(), first.data());
        QCOMPARE(c.m.MainWindows.ActiveForm(), first.data());
    }

    // Once a module has opened its search text takes the focus; with no
    // module the main panel has it.
    void focusGoesToTheSearchTextOfTheOpenedModule()
    {
        ClientFixture f;
        signInAdmin(f);
        Client c(f);
        c.dictionary("moduly_kontrahenci");
        c.m.show();
        QVERIFY(QTest::qWaitForWindowActive(&c.m));
        c.m.OpenModule("moduly_kontrahenci", "dzialy_firmy");
        QVERIFY(c.activated("moduly_kontrahenci"));
        QVERIFY(QTest::qWaitFor([&] { return !c.m.SetFocusTimer->isActive(); }));
        QVERIFY(c.form("moduly_kontrahenci")->szText->hasFocus());
        // Opening it again while the focus is elsewhere brings the focus back.
        c.form("moduly_kontrahenci")->DBView->setFocus();
        QVERIFY(!c.form("moduly_kontrahenci")->szText->hasFocus());
        c.m.OpenModule("moduly_kontrahenci", "dzialy_firmy");
        QVERIFY(c.m.SetFocusTimer->isActive());
        QVERIFY(QTest::qWaitFor([&] { return c.form("moduly_kontrahenci")->szText->hasFocus(); }));

        c.m.PCCanClose();
        QCOMPARE(c.m.MainWindows.count(), 0);
        c.m.SetFocusTimerTimer();
        QVERIFY(c.m.centralWidget()->hasFocus());
    }

    // Other windows reach a module's register by a reference to its window
    // and re-read its list; a reference to nothing does nothing.
    void registerReachedByReferenceRereadsItsList()
    {
        ClientFixture f;
        signInAdmin(f);
        Client c(f);
        c.dictionary("moduly_kontrahenci");
        addRow(f, "dzialy_firmy", "Administracja");
        c.m.OpenModule("moduly_kontrahenci", "dzialy_firmy");
        QVERIFY(c.activated("moduly_kontrahenci"));
        QWidget *window = c.m.MainWindows.FindForm(QStringLiteral("moduly_kontrahenci"));
        QCOMPARE(c.m.GetFormListing(window), c.form("moduly_kontrahenci"));
        QWidget plain;
        QVERIFY(!c.m.GetFormListing(&plain));
        QVERIFY(!c.m.GetFormListing(nullptr));

        addRow(f, "dzialy_firmy", "Księgowość");
        QCOMPARE(c.form("moduly_kontrahenci")->GetRecordsCount(), 1);
        c.m.RefreshQueryForm(nullptr);
        c.m.RefreshQueryForm(&plain);
        c.m.RefreshQueryForm(window);
        QCOMPARE(c.form("moduly_kontrahenci")->GetRecordsCount(), 2);
    }

    // Each page shown activates its own window, also where two modules bear
    // the same caption (two data sets of one name).
    void switchingTabsActivatesTheRightWindow()
    {
        ClientFixture f;
        signInAdmin(f);
        Client c(f);
        c.dictionary("moduly_kontrahenci");
        c.dictionary("moduly_zadania");
        addRow(f, "dzialy_firmy", "Administracja");
        const int departament = addRow(f, "dzialy_firmy", "Księgowość");
        addRow(f, "statusy_postepowan", "Nowe");
        const int status = addRow(f, "statusy_postepowan", "Zamknięte");
        c.m.OpenModule("moduly_kontrahenci", "dzialy_firmy", "Zbiór");
        c.m.OpenModule("moduly_zadania", "statusy_postepowan", "Zbiór");
        QVERIFY(c.activated("moduly_kontrahenci") && c.activated("moduly_zadania"));
        fw::TFormListingForm *departments = c.form("moduly_kontrahenci");
        fw::TFormListingForm *statuses = c.form("moduly_zadania");
        // What each activation relocates to.
        departments->SelectedID = departament;
        statuses->SelectedID = status;

        c.m.PC->setCurrentWidget(c.m.GetPCTab("moduly_kontrahenci"));
        QVERIFY(QTest::qWaitFor([&] { return departments->SelectedID == 0; }));
        QCOMPARE(departments->GetSelectedID(), departament);
        QCOMPARE(c.m.GetActiveForm(), departments);
        QCOMPARE(statuses->SelectedID, status);

        c.m.PC->setCurrentWidget(c.m.GetPCTab("moduly_zadania"));
        QVERIFY(QTest::qWaitFor([&] { return statuses->SelectedID == 0; }));
        QCOMPARE(statuses->GetSelectedID(), status);
        QCOMPARE(c.m.GetActiveForm(), statuses);
    }

    // Closing the active page takes its window out of the form list and shows
    // the next page; a window that refuses keeps its page.
    void closingThePageRemovesItFromTheFormList()
    {
        ClientFixture f;
        signInAdmin(f);
        Client c(f);
        c.dictionary("moduly_kontrahenci");
        c.dictionary("moduly_zadania");
        c.dictionary("moduly_dokumenty", true);
        c.m.OpenModule("moduly_kontrahenci", "dzialy_firmy");
        c.m.OpenModule("moduly_dokumenty", "dzialy_firmy");
        c.m.OpenModule("moduly_zadania", "statusy_postepowan");
        QVERIFY(c.activated("moduly_zadania"));
        QPointer<fw::TFormListingForm> closed = c.form("moduly_zadania");

        c.m.PCCanClose();
        QVERIFY(!closed);
        QVERIFY(!c.m.MainWindows.FindForm("moduly_zadania"));
        QVERIFY(!c.m.GetPCTab("moduly_zadania"));
        QCOMPARE(c.m.MainWindows.count(), 2);
        QCOMPARE(c.m.PC->count(), 2);
        QCOMPARE(c.m.GetActiveForm(), c.form("moduly_dokumenty"));
        QCOMPARE(c.m.MainWindows.ActiveForm(), c.form("moduly_dokumenty"));

        c.m.PCCanClose(); // the refusing register stays
        QCOMPARE(c.m.MainWindows.count(), 2);
        QCOMPARE(c.m.GetActiveForm(), c.form("moduly_dokumenty"));
        QCOMPARE(c.m.MainWindows.ActiveForm(), c.form("moduly_dokumenty"));

        c.m.PC->setCurrentWidget(c.m.GetPCTab("moduly_kontrahenci"));
        c.m.PCCanClose();
        QCOMPARE(c.m.MainWindows.count(), 1);
        QCOMPARE(c.m.GetActiveForm(), c.form("moduly_dokumenty"));
    }

    // The add/edit/delete mask a module imposes on the user's rights, and
    // multi-selection for the data audits only.
    void moduleMaskLimitsTheRights_data()
    {
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("operations"); // add, edit, delete
        QTest::addColumn<bool>("multiSelect");
        QTest::newRow("by the rights") << "moduly_kontrahenci" << QString() << "+-+" << false;
        QTest::newRow("proceedings edit") << "moduly_postepowania" << QString() << "+++" << false;
        QTest::newRow("logs read only") << "system_logs" << QString() << "---" << false;
        QTest::newRow("audits edit") << "system_data_audits" << QString() << "---" << true;
        QTest::newRow("data set's menu") << QString() << "datasets_ext_umowy"
                                         << "-++" << false;
        QTest::newRow("data set gone") << QString() << "datasets_ext_stare"
                                       << "---" << false;
    }
    void moduleMaskLimitsTheRights()
    {
        QFETCH(QString, right);
        QFETCH(QString, table);
        QFETCH(QString, operations);
        QFETCH(bool, multiSelect);
        ClientFixture f;
        const int id = f.addUser("anna", kPassword);
        const QString granted = right.isEmpty() ? QStringLiteral("modules_datasets") : right;
        f.grant(id, granted);
        // add and delete granted, edit refused
        f.exec("update uzytkownicy_uprawnienia set edycja = 'no', usuwanie = 'yes'");
        f.exec("insert into datasets (name, system_name, main_menu_add, main_menu_edit, main_menu_delete, sys_user) "
               "values ('Umowy', 'umowy', 'no', 'yes', 'yes', 0)");
        TMainForm &m = f.connected();
        m.session().openUserById(id);
        m.SetUserID(id);
        Client c(f);
        const QString key = right.isEmpty() ? "modules_" + table : right;
        c.dictionary(key);
        c.m.OpenModule(right, table.isEmpty() ? QStringLiteral("dzialy_firmy") : table);
        fw::TFormListingForm *form = c.form(key);
        QVERIFY(form);
        const auto sign = [](bool allowed) { return allowed ? QLatin1Char('+') : QLatin1Char('-'); };
        QCOMPARE(QString() + sign(form->_add) + sign(form->_edit) + sign(form->_delete), operations);
        QCOMPARE(form->_multi_select, multiSelect);
        QCOMPARE(form->_grid_view_name, key);
    }

    // The data-set button lists the data sets the signed-in user keeps in his
    // main menu, in his order; an entry docks that data set's rows.
    void datasetMenuListsTheUsersMainMenu()
    {
        ClientFixture f;
        const int id = signInAdmin(f);
        const int other = f.addUser("ewa", kPassword);
        const auto dataset = [&](const char *name, const char *shown, int owner, int ordering) {
            QVERIFY(f.exec("insert into datasets (name, system_name, show_in_main_menu, sys_user) values (?, ?, ?, 0)",
                           {QString::fromUtf8(name), QString::fromUtf8(name).toLower(), QString::fromLatin1(shown)}));
            QVERIFY(f.exec("insert into users_datasets (user_id, dataset_id, ordering) "
                           "select ?, id, ? from datasets where name = ?",
                           {owner, ordering, QString::fromUtf8(name)}));
        };
        dataset("Umowy", "yes", id, 2);
        dataset("Pojazdy", "yes", id, 1);
        dataset("Ukryty", "no", id, 3);
        dataset("Cudzy", "yes", other, 1);
        TMainForm &m = f.client();
        m.session().setUserID(id); // the rights anew, and the ribbon with them
        QMenu *menu = m.Ribbon->button("OpenDatasetBtn")->menu();
        QVERIFY(menu);
        QStringList captions;
        for (const QAction *a : menu->actions())
            captions << a->text();
        QCOMPARE(captions, (QStringList{"Pojazdy", "Umowy"}));
        QVERIFY(m.Ribbon->isButtonShown("OpenDatasetBtn"));

        QWidget *opened = nullptr;
        m.registerModule("modules_datasets_ext_umowy", [&opened](QWidget *page) { return opened = new QWidget(page); });
        menu->actions().at(1)->trigger();
        QVERIFY(opened);
        QCOMPARE(m.MainWindows.FindForm("modules_datasets_ext_umowy"), opened);
        QCOMPARE(opened->windowTitle(), QStringLiteral("Umowy"));
    }

    // The button follows committed changes of the definitions and of the
    // user's own list: it shows once a data set reaches his main menu.
    void datasetMenuFollowsItsTables_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("shown");
        QTest::newRow("definitions") << "datasets" << true;
        QTest::newRow("the user's list") << "uzytkownicy" << true;
        QTest::newRow("another table") << "dzialy_firmy" << false;
    }

    void datasetMenuFollowsItsTables()
    {
        QFETCH(QString, table);
        QFETCH(bool, shown);
        ClientFixture f;
        const int id = signInAdmin(f);
        TMainForm &m = f.client();
        QVERIFY(!m.Ribbon->isButtonShown("OpenDatasetBtn"));
        QVERIFY(f.exec("insert into datasets (name, system_name, show_in_main_menu, sys_user) "
                       "values ('Umowy', 'umowy', 'yes', 0)"));
        QVERIFY(f.exec("insert into users_datasets (user_id, dataset_id, ordering) "
                       "select ?, id, 1 from datasets where name = 'Umowy'",
                       {id}));
        m.frameworkContext().events.notify(table, 0, fw::RecordChange::Changed);
        QCOMPARE(m.Ribbon->isButtonShown("OpenDatasetBtn"), shown);
    }

    // A register that opens another module while it is being made: the
    // opening in progress ignores the second; an error leaves nothing half open.
    void openingInProgressIgnoresAnother()
    {
        ClientFixture f;
        signInAdmin(f);
        Client c(f);
        c.dictionary("moduly_zadania");
        bool fail = true;
        c.m.registerModule("moduly_kontrahenci", [&](QWidget *page) -> QWidget * {
            c.m.OpenModule("moduly_zadania", "statusy_postepowan");
            if (fail)
                throw Exception(QStringLiteral("Brak połączenia"));
            return new fw::TKonfiguracjaPozycjeForm(c.ctx, page);
        });
        QVERIFY_THROWS_EXCEPTION(Exception, c.m.OpenModule("moduly_kontrahenci", "dzialy_firmy"));
        QCOMPARE(c.m.MainWindows.count(), 0);
        QCOMPARE(c.m.PC->count(), 0);
        fail = false;
        c.m.OpenModule("moduly_kontrahenci", "dzialy_firmy");
        QCOMPARE(c.m.MainWindows.count(), 1);
        QVERIFY(!c.m.MainWindows.FindForm("moduly_zadania"));
        QVERIFY(c.m.MainWindows.FindForm("moduly_kontrahenci"));
    }

    // A register that refuses to close stops the sign-out as a record window
    // does: the user stays signed in and no sign-in dialog follows.
    void registerRefusingToCloseStopsSignOut_data()
    {
        QTest::addColumn<bool>("withSender");
        QTest::newRow("sign-out button") << true;
        QTest::newRow("closing the program") << false;
    }
    void registerRefusingToCloseStopsSignOut()
    {
        QFETCH(bool, withSender);
        ClientFixture f;
        const int id = f.addUser("admin", kPassword, "yes");
        // The proceedings and tasks modules would open by themselves at the sign-in.
        f.exec("update uprawnienia set dostepne = case when nazwa_systemowa in ('moduly_postepowania', "
               "'moduly_zadania') then 'no' else 'yes' end");
        f.connected();
        Client c(f);
        c.dictionary("moduly_dokumenty", true);
        c.dictionary("moduly_kontrahenci");
        f.answerSignIn("admin", kPassword);
        c.m.LoginUser(false);
        c.m.OpenModule("moduly_dokumenty", "dzialy_firmy");
        c.m.OpenModule("moduly_kontrahenci", "statusy_postepowan");
        QCOMPARE(c.m.MainWindows.count(), 2);
        const int dialogs = int(f.answerer.windows().size());

        c.m.LogoutBtnClick(withSender);
        QCOMPARE(c.m.UserID(), id);
        QCOMPARE(f.events(), QStringList({QString("%1:I").arg(id)}));
        QCOMPARE(int(f.answerer.windows().size()), dialogs);
        QCOMPARE(c.m.MainWindows.count(), 1);
        QVERIFY(c.m.MainWindows.FindForm("moduly_dokumenty"));
        QCOMPARE(c.m.PC->count(), 1);
        QCOMPARE(c.m.PC->currentWidget(), c.m.GetPCTab("moduly_dokumenty"));
    }
};

QTEST_MAIN(TestModuleWindows)
#include "tst_modulewindows.moc"
