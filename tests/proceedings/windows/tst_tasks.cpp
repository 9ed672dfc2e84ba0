/*
 * Tests the task register and the task record window against a real database. A test builds a
 * fixture, inserts tasks with plain SQL, signs in the user under test, opens the register or the
 * window, drives its controls and then checks both the screen and the table. Dialogs and modal
 * windows are answered by handlers queued on the fixture beforehand, because the call that opens
 * one does not return until it is closed. Behaviour common to all registers and record windows is
 * checked by shared contract functions, which get the task-specific parts through the two specs
 * built here. Setup rows mostly go in before the session is bound to a user, since the binding
 * decides which tasks that session can see.
 */
#include "framework/core/userfieldddl.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/windows/registerruns.h"
#include "proceedings/core/taskrules.h"
#include "proceedings/windows/documenttaskspage.h"
#include "proceedings/windows/zadaniaform.h"
#include "proceedings/windows/zadanianowyform.h"
#include "tests/documents/windows/documentfixture.h"
#include "tests/support/recordwindowcontract.h"
#include "tests/support/registercontract.h"
#include "tests/support/registerlook.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace arvena;
using namespace arvena::proceedings;
using arvena::test::FrameworkFixture;
namespace contract = arvena::test::contract;
namespace registers = arvena::test::registers;

namespace {
const QString kRight = QStringLiteral("moduly_zadania");

// A task as the tests describe it: for whom, by whom, and any other columns.
int addTask(FrameworkFixture &f, const QString &description, int forUser, int byUser, const QString &moreColumns = {},
            const QString &moreValues = {})
{
    // The extra columns and values are pasted into the statement as SQL text, so they must match
    // in number and order, and the caller quotes literals himself. With "wykonane" and "'yes'" the
    // lists end in "data_dodania, wykonane" and "interval '1 hour', 'yes'"; with both empty
    // nothing is added. The columns prywatne and data_dodania are already in the list and cannot
    // be named again, so tests that need other values there run an update or an insert of their
    // own.
    return f.insert(QStringLiteral("insert into zadania (opis, uzytkownik_id, sys_user, prywatne, data_dodania%1) "
                                   "values (?, ?, ?, 'no', localtimestamp - interval '1 hour'%2) returning id")
                        .arg(moreColumns.isEmpty() ? QString() : QStringLiteral(", ") + moreColumns,
                             moreValues.isEmpty() ? QString() : QStringLiteral(", ") + moreValues),
                    {description, forUser, byUser});
}

// From here on the client works as the signed-in plain member.
void workAsUser(FrameworkFixture &f, int user)
{
    // Both steps are needed: signIn changes the user the client works as, bindSession the user the
    // database session filters tasks by. A failed binding prints a warning and does not stop the
    // test, so the first sign of it may be a later comparison of listed rows.
    f.signIn(user);
    if (f.database.bindSession(f.db(), user).isEmpty())
        qWarning("the session could not be bound");
}

// Fills in the description, the one field the shared checks need for a task that can be saved. The
// cast is unchecked, so the form passed in must really be a TZadaniaNowyForm; both specs make sure
// of that by creating or opening no other record window.
void fillTask(fw::TFormClassForm *form, const QString &description)
{
    static_cast<TZadaniaNowyForm *>(form)->DBopis->setPlainText(description);
}

// What the shared record window checks need to know about tasks: how to build the window, fill it
// and insert a row to open. The prepare step grants the module right before it binds the session,
// so the user already holds the right when he starts to work. The spec is built anew on each call
// and holds no state, so one check cannot influence the next.
contract::RecordWindowSpec windowSpec()
{
    contract::RecordWindowSpec spec;
    spec.table = QStringLiteral("zadania");
    spec.module = kRight;
    spec.create = [](fw::FrameworkContext &ctx) { return std::make_unique<TZadaniaNowyForm>(ctx, nullptr); };
    spec.fill = [](fw::TFormClassForm *form) { fillTask(form, QStringLiteral("Zadzwonić do klienta")); };
    spec.existingRow = [](FrameworkFixture &f) {
        return addTask(f, QStringLiteral("Wysłać ofertę"), f.userId, f.userId);
    };
    spec.prepare = [](FrameworkFixture &f) {
        f.grant(f.userId, kRight);
        workAsUser(f, f.userId);
    };
    return spec;
}

// The register's counterpart of the window spec. Here addRow signs the user in before it inserts,
// so a check that only adds rows also ends up working as the plain member. The task is both for
// and by that user, which keeps it visible to him under the register's visibility rule.
registers::RegisterSpec registerSpec()
{
    registers::RegisterSpec spec;
    spec.table = QStringLiteral("zadania");
    spec.module = kRight;
    spec.create = [](fw::FrameworkContext &ctx) { return std::make_unique<TZadaniaForm>(ctx, nullptr); };
    spec.recordWindow = &TZadaniaNowyForm::create;
    spec.fill = fillTask;
    spec.addRow = [](FrameworkFixture &f, const QString &name) {
        workAsUser(f, f.userId);
        return addTask(f, name, f.userId, f.userId);
    };
    return spec;
}

// Opens the register on its own and returns it ready for use, or null when it has not become
// active within the default wait; callers test the pointer before using it. Multiple selection is
// switched on because the deleting test marks several rows. The tab is chosen only after
// activation, when the register has finished setting itself up. The default 0 is the tab "Do
// zrobienia".
std::unique_ptr<TZadaniaForm> openTasks(FrameworkFixture &f, int tab = 0)
{
    auto form = std::make_unique<TZadaniaForm>(f.ctx, nullptr);
    fw::ListingConfig config = registers::config(registerSpec());
    config.MultiSelect = true;
    form->SetListing(config);
    form->show();
    if (!QTest::qWaitFor([&] { return form->FormActivated; }))
        return nullptr;
    form->TC->setCurrentIndex(tab);
    return form;
}

// The descriptions listed, in the grid's order.
QStringList listed(const TZadaniaForm &form)
{
    // Counts records, not rows of the view, so the result holds just the tasks even on the tabs
    // where the model also has group rows. Tests that do not care about order sort the result
    // before comparing.
    QStringList out;
    for (int i = 0; i < form.LocalDS->recordCount(); ++i)
        out << form.LocalDS->value(i, QStringLiteral("opis")).toString();
    return out;
}

// The captions of the group rows.
QStringList groupCaptions(const TZadaniaForm &form)
{
    // In a grouped listing the group rows are the model's top-level rows, so index(i, 0) without a
    // parent reaches the caption of group i. Without grouping the count is 0 and the list is
    // empty, which is what the ungrouped tabs expect.
    QStringList out;
    for (int i = 0; i < form.LocalDS->groupCount(); ++i)
        out << form.LocalDS->index(i, 0).data().toString();
    return out;
}

// Opens the task window on a task as its register does and plays its user.
int runWindow(FrameworkFixture &f, int id, const std::function<void(TZadaniaNowyForm *)> &act, QWidget *owner = nullptr,
              int subId = 0)
{
    // Gives the modal result of the window, or -1 when the record could not be set, the window did
    // not come up, or the act left it open. So an act must end by closing the window, with OK,
    // Cancel or close. An id of 0 opens the window for a new task. The form is destroyed on
    // return, so whatever a test wants to check must be copied into its own variables within the
    // act.
    auto form = std::make_unique<TZadaniaNowyForm>(f.ctx, owner);
    form->_ModuleName = kRight;
    if (!form->SetId(id, subId, QStringLiteral("zadania"), QStringLiteral("Zadania")))
        return -1;
    form->SetFields();
    TZadaniaNowyForm *w = form.get();
    // The handler has to be queued before showModal, which returns only after the window is
    // closed. The plain pointer it captures stays valid because the form outlives the call.
    f.answerer.answerWindow([&](QObject *) {
        if (!contract::showAndActivate(w))
            return -1;
        act(w);
        return w->isVisible() ? -1 : w->result();
    });
    return w->showModal();
}
} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name with "_data" first
// to get its rows. Tests with their own body build their own fixture, so no test relies on rows,
// rights or sessions left by another.
class TestTasks : public QObject {
    Q_OBJECT
private slots:
    // These slots only hand a spec to the shared checks, and two of the three data slots among the
    // window checks and the one for rights reuse the shared rows as well. A change of the task
    // window or register that breaks one of them is usually to be answered in the specs above, not
    // here.
    void closingPaths_data() { contract::closingPathRows(); }
    void closingPaths() { contract::closingPath(windowSpec()); }
    void liveLock_data() { contract::liveLockRows(); }
    void liveLock() { contract::liveLock(windowSpec()); }
    void staleLockAndSecondWindow() { contract::staleLockAndSecondWindow(windowSpec()); }
    void takenOverWindowCannotSave() { contract::takenOverWindowCannotSave(windowSpec()); }
    void signOutWithWindowOpen() { contract::signOutWithWindowOpen(windowSpec()); }
    void registerAddAndEdit() { registers::addAndEdit(registerSpec()); }
    void registerRecordEvents() { registers::recordEvents(registerSpec()); }
    void registerRights_data() { registers::rights_data(); }
    void registerRights() { registers::rights(registerSpec()); }
    void registerPicking() { registers::picking(registerSpec()); }
    void registerFitsNarrowScreen() { registers::fitsNarrowScreen(registerSpec()); }

    // Who sees which task: an administrator all; anybody else the tasks he
    // created and those he acts on, also for a user he substitutes, unless
    // the task is private.
    void visibility_data()
    {
        // The same six tasks exist in each case and only the signed-in user changes. Anna sees
        // "celina jawne" because she substitutes Celina, but not "celina prywatne", and Bogdan's
        // task for himself stays hidden from her. Having a substitute takes nothing away from
        // Celina, who still lists both of her tasks. The administrator gets all six, the private
        // one included.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("anna, who substitutes celina")
            << "anna" << QStringList{"anna dla siebie", "anna dla bogdana", "bogdan dla anny", "celina jawne"};
        QTest::newRow("bogdan") << "bogdan" << QStringList{"anna dla bogdana", "bogdan dla siebie", "bogdan dla anny"};
        QTest::newRow("celina, away") << "celina" << QStringList{"celina prywatne", "celina jawne"};
        QTest::newRow("administrator") << "szef"
                                       << QStringList{"anna dla siebie", "anna dla bogdana", "bogdan dla siebie",
                                                      "bogdan dla anny", "celina prywatne",  "celina jawne"};
    }
    void visibility()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, rows);
        FrameworkFixture f(kRight);
        const int anna = f.userId;
        const int bogdan = f.addUser(QStringLiteral("bogdan"), QStringLiteral("no"));
        const int celina = f.addUser(QStringLiteral("celina"), QStringLiteral("no"));
        f.grant(bogdan, kRight);
        f.grant(celina, kRight);
        // The substitute is stored on the person who is away: Celina's row names Anna, not the
        // other way round.
        f.exec(QStringLiteral("update uzytkownicy set zastepca_id = ? where id = ?"), {anna, celina});
        addTask(f, QStringLiteral("anna dla siebie"), anna, anna);
        addTask(f, QStringLiteral("anna dla bogdana"), bogdan, anna);
        addTask(f, QStringLiteral("bogdan dla siebie"), bogdan, bogdan);
        addTask(f, QStringLiteral("bogdan dla anny"), anna, bogdan);
        const int secret = addTask(f, QStringLiteral("celina prywatne"), celina, celina);
        // The private flag is set afterwards because addTask writes 'no' into that column itself.
        f.exec(QStringLiteral("update zadania set prywatne = 'yes' where id = ?"), {secret});
        addTask(f, QStringLiteral("celina jawne"), celina, celina);
        const QHash<QString, int> ids{{"anna", anna}, {"bogdan", bogdan}, {"celina", celina}, {"szef", f.adminId}};
        // All tasks are in place before the session is bound to the user under test. The key
        // "szef" stands for the fixture's administrator, so that case needs no user of its own.
        workAsUser(f, ids.value(user));
        // The tab with all tasks is used so that dates and the done flag cannot hide a row, and a
        // missing one can only be due to visibility.
        auto form = openTasks(f, int(TaskTab::All));
        QVERIFY(form);
        QStringList shown = listed(*form);
        shown.sort();
        rows.sort();
        QCOMPARE(shown, rows);
        QCOMPARE(f.errors, QStringList());
    }

    // The document window's page "Zadania" lists the document's tasks, for a
    // user of the task module while no task window is open.
    void documentTasksPage_data()
    {
        // The page needs two things at once, the right to the task module and no open task window.
        // Each negative case takes away just one of them.
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("taskWindowOpen");
        QTest::addColumn<bool>("present");
        QTest::newRow("user of the tasks") << true << false << true;
        QTest::newRow("without the right") << false << false << false;
        QTest::newRow("a task window open") << true << true << false;
    }
    void documentTasksPage()
    {
        QFETCH(bool, right);
        QFETCH(bool, taskWindowOpen);
        QFETCH(bool, present);
        // The fixture is built on the documents' module, so the right to the tasks is there only
        // when the next lines grant it.
        FrameworkFixture f(test::documents::kModule);
        if (right)
            f.grant(f.userId, kRight);
        const int document = test::documents::addDocument(f, QStringLiteral("Pismo"), 0);
        const int other = test::documents::addDocument(f, QStringLiteral("Inne"), 0);
        // One task for each document: the page must show the first and leave out the second, which
        // proves that it filters by the document it is opened on.
        for (const auto &[name, owner] : {std::pair{"do pisma", document}, std::pair{"do innego", other}})
            f.insert(QStringLiteral("insert into zadania (opis, dokument_id, uzytkownik_id, sys_user) values "
                                    "(?, ?, ?, ?) returning id"),
                     {QString::fromUtf8(name), owner, f.userId, f.userId});
        workAsUser(f, f.userId);
        // Registers a task record as open without showing a window. This has to happen before the
        // document window is built, because that is when the page is either added or left out.
        if (taskWindowOpen)
            f.openRecords.AddRecordOpened(QStringLiteral("zadania"), 99);
        documents::DocumentHooks hooks;
        hooks.pages << &makeDocumentTasksPage;
        QStringList tabs;
        QStringList tasks;
        // The act only collects what it sees, and the comparisons follow after the window is
        // closed. A failed QCOMPARE inside the lambda would leave just the lambda, before the
        // Cancel click, and the window would stay open.
        test::documents::runWindow(f, document, [&](documents::TDokumentyNowyForm *w) {
            for (int i = 0; i < w->PC->count(); ++i)
                tabs << w->PC->tabText(i);
            // Without the page there is no embedded register to find, and the task list stays
            // empty as the negative cases expect. With it, the page is brought to the front first,
            // since a widget on a hidden tab page is not shown and so would not become active.
            if (auto *embedded = w->findChild<TZadaniaForm *>()) {
                w->PC->setCurrentIndex(tabs.indexOf(QStringLiteral("Zadania")));
                if (QTest::qWaitFor([&] { return embedded->FormActivated; })) {
                    embedded->TC->setCurrentIndex(int(TaskTab::All));
                    tasks = listed(*embedded);
                }
            }
            w->CancelButton->click();
        }, {}, hooks);
        QCOMPARE(tabs.contains(QStringLiteral("Zadania")), present);
        QCOMPARE(tasks, present ? QStringList{"do pisma"} : QStringList{});
    }

    // Each tab lists what it says; "Do zrobienia" and "Przyszłe" by date group.
    void tabs_data()
    {
        // The tabs overlap on purpose: "termin przedwczoraj" is in the future by its signal and
        // overdue by its due date, so it appears on both tabs, and again among those not done. The
        // expected rows are sorted before comparing, but the group captions are not, so their
        // order counts too. The number in a caption is the size of the group: three tasks signal
        // within seven days, hence "Najbliższe 7 dni (3)".
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("to do") << int(TaskTab::ToDo) << QStringList{"sygnał godzinę temu", "bez sygnału, wczoraj"}
                               << QStringList{"Dzisiejsze (1)", "Z ostatnich 7 dni (1)"};
        QTest::newRow("future") << int(TaskTab::Future)
                                << QStringList{"sygnał za dwa dni", "termin przedwczoraj", "termin wczoraj"}
                                << QStringList{"Najbliższe 7 dni (3)"};
        QTest::newRow("overdue") << int(TaskTab::Overdue) << QStringList{"termin przedwczoraj"} << QStringList{};
        QTest::newRow("not done") << int(TaskTab::NotDone)
                                  << QStringList{"sygnał godzinę temu", "bez sygnału, wczoraj", "sygnał za dwa dni",
                                                 "termin przedwczoraj", "termin wczoraj"}
                                  << QStringList{};
        QTest::newRow("done") << int(TaskTab::Done) << QStringList{"wykonane"} << QStringList{};
        QTest::newRow("all") << int(TaskTab::All)
                             << QStringList{"sygnał godzinę temu", "bez sygnału, wczoraj", "sygnał za dwa dni",
                                            "termin przedwczoraj", "termin wczoraj",       "wykonane"}
                             << QStringList{};
    }
    void tabs()
    {
        QFETCH(int, tab);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, groups);
        FrameworkFixture f(kRight);
        const int u = f.userId;
        // The workstation's wall clock: the session compares in the same zone.
        const QDateTime now = QDateTime::currentDateTime();
        // Turns an offset in seconds into a timestamp text, so at(-3600) is an hour ago. The base
        // is read once, which keeps the distances between the tasks exact however long the inserts
        // take.
        const auto at = [&](qint64 seconds) { return now.addSecs(seconds).toString(Qt::ISODate); };
        addTask(f, QStringLiteral("sygnał godzinę temu"), u, u, QStringLiteral("data_sygnalizacji"),
                QStringLiteral("'%1'").arg(at(-3600)));
        // Inserted without addTask, which fixes the adding date at one hour ago. This task has no
        // signal, so its adding date decides the group: one day and 60 seconds back puts it under
        // "Z ostatnich 7 dni" and not under today's.
        f.insert(QStringLiteral("insert into zadania (opis, uzytkownik_id, sys_user, data_dodania) values "
                                "('bez sygnału, wczoraj', ?, ?, ?) returning id"),
                 {u, u, now.addDays(-1).addSecs(-60)});
        addTask(f, QStringLiteral("sygnał za dwa dni"), u, u, QStringLiteral("data_sygnalizacji"),
                QStringLiteral("'%1'").arg(at(2 * 86400)));
        // Overdue one day after its due date; due yesterday it is not yet.
        addTask(f, QStringLiteral("termin przedwczoraj"), u, u, QStringLiteral("data_sygnalizacji, termin_wykonania"),
                QStringLiteral("'%1', '%2'").arg(at(3 * 86400), at(-2 * 86400 - 60)));
        // The offset is -86400 + 3600 = -82800 seconds, so the task fell due 23 hours ago and is
        // still within its day of grace. The task before it is at -2 * 86400 - 60 = -172860
        // seconds, well past that day, and is the only one on the overdue tab.
        addTask(f, QStringLiteral("termin wczoraj"), u, u, QStringLiteral("data_sygnalizacji, termin_wykonania"),
                QStringLiteral("'%1', '%2'").arg(at(3 * 86400), at(-86400 + 3600)));
        addTask(f, QStringLiteral("wykonane"), u, u, QStringLiteral("wykonane"), QStringLiteral("'yes'"));
        workAsUser(f, u);
        auto form = openTasks(f, tab);
        QVERIFY(form);
        // Watches the model for breaches of the Qt model rules from here on. It matters most on
        // the two grouped tabs, where the parent and child indexes must agree.
        QAbstractItemModelTester tester(form->LocalDS);
        QCOMPARE(form->TC->count(), TaskTabCount);
        // Checks the first and the last of the six captions, which ties the enum values used as
        // tab indexes to what the user reads on the tabs.
        QCOMPARE(form->TC->tabText(0), QStringLiteral("Do zrobienia"));
        QCOMPARE(form->TC->tabText(5), QStringLiteral("Wszystkie"));
        QStringList shown = listed(*form);
        shown.sort();
        rows.sort();
        QCOMPARE(shown, rows);
        QCOMPARE(groupCaptions(*form), groups);
        QCOMPARE(form->LocalDS->grouped(), !groups.isEmpty());
        // A group's caption runs across the row, past the narrow first column.
        for (int g = 0; g < form->LocalDS->groupCount(); ++g)
            QVERIFY(form->DBView->isFirstColumnSpanned(g, QModelIndex()));
    }

    // The selected tasks are deleted after the question; the rows kept stay.
    void deleting_data()
    {
        // The answer travels as an int and is turned back into a dialog button in the test. The
        // lists of rows left are written in alphabetical order because the test sorts only the
        // rows it reads from the grid.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("one") << int(DialogService::Yes) << QStringList{"Beta"} << QStringList{"Alfa", "Gamma"};
        QTest::newRow("two") << int(DialogService::Yes) << QStringList{"Alfa", "Gamma"} << QStringList{"Beta"};
        QTest::newRow("no") << int(DialogService::No) << QStringList{"Beta"} << QStringList{"Alfa", "Beta", "Gamma"};
    }
    void deleting()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, selected);
        QFETCH(QStringList, left);
        FrameworkFixture f(kRight);
        QHash<QString, int> ids;
        for (const char *name : {"Alfa", "Beta", "Gamma"})
            ids.insert(QString::fromLatin1(name), addTask(f, QString::fromLatin1(name), f.userId, f.userId));
        workAsUser(f, f.userId);
        auto form = openTasks(f, int(TaskTab::All));
        QVERIFY(form);
        // The opened register may already have a row selected, and that one would be deleted along
        // with the chosen tasks.
        form->DBView->clearSelection();
        for (const QString &name : selected) {
            const QModelIndex index = form->LocalDS->indexOfId(ids.value(name));
            // Select adds the row to the selection without dropping the earlier ones, which is how
            // two tasks get marked. The current index is then moved with NoUpdate, so the focus
            // follows but the selection stays as built.
            form->DBView->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            form->DBView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
        // The answer is queued before the click, because the question is asked while the click is
        // still being handled.
        f.answerer.answer(DialogService::Button(answer));
        form->DeleteButton->click();
        QCOMPARE(registers::boxTexts(f.answerer), QStringList{"Czy na pewno chcesz usunąć zaznaczone pozycje?"});
        QCOMPARE(f.answerer.boxes().first().caption, QStringLiteral("Potwierdź usunięcie"));
        QStringList shown = listed(*form);
        shown.sort();
        QCOMPARE(shown, left);
        // Deleting marks the row and does not remove it. Of three tasks, two left means 3 - 2 = 1
        // marked, one left means 2, and after the answer "no" all three are left and none is
        // marked.
        QCOMPARE(f.count("select count(*) from zadania where sys_deleted = 'yes'"), 3 - int(left.size()));
        // After a deletion the selection must not be empty or point at a vanished task: it moves
        // to the first row still listed, and to that row alone.
        if (answer == int(DialogService::Yes)) {
            QCOMPARE(form->GetSelectedID(), form->LocalDS->ids().first());
            QCOMPARE(form->GetSelectedCount(), 1);
        }
        QCOMPARE(f.errors, QStringList());
    }

    // A delete the server refuses is told, and the tasks stay listed.
    void refusedDeleteIsTold()
    {
        // The register is opened while the user may still delete, so its button works and the
        // question is asked as usual. The right is withdrawn only afterwards through a second
        // connection, which leaves the refusal to the server. One message must reach the user, the
        // grid must keep the row and the stored row must stay unmarked.
        FrameworkFixture f(kRight);
        const int id = addTask(f, QStringLiteral("Alfa"), f.userId, f.userId);
        workAsUser(f, f.userId);
        auto form = openTasks(f, int(TaskTab::All));
        QVERIFY(form && form->DBView->locate(id));
        // Taken away meanwhile, at another workstation.
        f.otherWorkstation()->database().exec(QStringLiteral("update uzytkownicy_uprawnienia set usuwanie = 'no'"));
        f.answerer.answer(DialogService::Yes);
        form->DeleteButtonClick();
        QCOMPARE(f.told.size(), 1);
        QCOMPARE(listed(*form), QStringList{"Alfa"});
        QCOMPARE(f.value("select sys_deleted from zadania where id = ?", {id}).toString(), QStringLiteral("no"));
    }

    // Marking done and not done: one item by the task's state read afresh,
    // none without the edit right; deleting all done tasks takes only one's
    // own, also those made for others.
    void popupItems_data()
    {
        // The register loads the task as not done in all cases; the column "done" is what the
        // database holds by the time the menu is prepared. In the permission filter a dash in
        // second place takes away editing and one in third place deleting. The item for deleting
        // done tasks depends on the delete right alone: it is shown even when the only task is not
        // done.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("done");
        QTest::addColumn<bool>("doneItem");
        QTest::addColumn<bool>("notDoneItem");
        QTest::addColumn<bool>("deleteDoneItem");
        QTest::newRow("not done") << ""
                                  << "no" << true << false << true;
        QTest::newRow("done meanwhile") << ""
                                        << "yes" << false << true << true;
        QTest::newRow("no edit right") << "*-*"
                                       << "no" << false << false << true;
        QTest::newRow("no delete right") << "**-"
                                         << "no" << true << false << false;
    }
    void popupItems()
    {
        QFETCH(QString, filter);
        QFETCH(QString, done);
        QFETCH(bool, doneItem);
        QFETCH(bool, notDoneItem);
        QFETCH(bool, deleteDoneItem);
        FrameworkFixture f(kRight);
        const int id = addTask(f, QStringLiteral("Alfa"), f.userId, f.userId);
        workAsUser(f, f.userId);
        // Opened by hand and not through openTasks, because the permission filter has to be in the
        // configuration before SetListing gets it.
        auto form = std::make_unique<TZadaniaForm>(f.ctx, nullptr);
        fw::ListingConfig config = registers::config(registerSpec());
        config.PermissionFilter = filter;
        form->SetListing(config);
        form->show();
        QVERIFY(QTest::qWaitFor([&] { return form->FormActivated; }));
        form->TC->setCurrentIndex(int(TaskTab::All));
        QVERIFY(form->DBView->locate(id));
        // Changes the task behind the register's back, so the grid still holds 'no' when the items
        // are updated. Items decided by the grid's value would fail the case "done meanwhile".
        f.exec(QStringLiteral("update zadania set wykonane = ? where id = ?"), {done, id});
        form->UpdateTaskItems();
        QCOMPARE(form->MarkDoneItem->isVisible(), doneItem);
        QCOMPARE(form->MarkNotDoneItem->isVisible(), notDoneItem);
        QCOMPARE(form->DeleteDoneItem->isVisible(), deleteDoneItem);
        // Marking must reach both the table and the focused row of the grid, so the second
        // comparison fails if the register writes the change but does not reread the row.
        if (doneItem) {
            form->MarkDoneItem->trigger();
            QCOMPARE(f.value("select wykonane from zadania where id = ?", {id}).toString(), QStringLiteral("yes"));
            QCOMPARE(form->ViewGetField(QStringLiteral("wykonane")).toString(), QStringLiteral("yes"));
        }
        if (notDoneItem) {
            form->MarkNotDoneItem->trigger();
            QCOMPARE(f.value("select wykonane from zadania where id = ?", {id}).toString(), QStringLiteral("no"));
        }
        QCOMPARE(f.errors, QStringList());
    }

    // What makes a task one's own here is who created it, not whom it is for. Of three done tasks
    // the two created by the signed-in user go, including the one made for Bogdan, while the one
    // Bogdan made for him stays. The fourth is his own but not done and stays as well.
    void deleteAllDoneTakesOnlyOwnTasks()
    {
        FrameworkFixture f(kRight);
        const int bogdan = f.addUser(QStringLiteral("bogdan"), QStringLiteral("no"));
        const auto done = [&](const QString &name, int forUser, int byUser) {
            return addTask(f, name, forUser, byUser, QStringLiteral("wykonane"), QStringLiteral("'yes'"));
        };
        done(QStringLiteral("moje"), f.userId, f.userId);
        done(QStringLiteral("moje dla bogdana"), bogdan, f.userId);
        done(QStringLiteral("bogdana dla mnie"), f.userId, bogdan);
        addTask(f, QStringLiteral("moje niewykonane"), f.userId, f.userId);
        workAsUser(f, f.userId);
        auto form = openTasks(f, int(TaskTab::All));
        QVERIFY(form);
        // Answering "no" comes first, so the same four tasks serve both answers. The texts of the
        // questions add up over both triggers, which is why two equal ones are expected at the
        // end.
        f.answerer.answer(DialogService::No);
        form->DeleteDoneItem->trigger();
        QCOMPARE(f.count("select count(*) from zadania where sys_deleted = 'yes'"), 0);
        f.answerer.answer(DialogService::Yes);
        form->DeleteDoneItem->trigger();
        QCOMPARE(registers::boxTexts(f.answerer),
                 QStringList(2, "Czy na pewno chcesz usunąć wszystkie wykonane zadania (dodane przez Ciebie)?"));
        QStringList shown = listed(*form);
        shown.sort();
        QCOMPARE(shown, (QStringList{"bogdana dla mnie", "moje niewykonane"}));
        QCOMPARE(f.errors, QStringList());
    }

    // A change of who acts for whom reaches an open register: the tasks of a
    // user one now substitutes appear, and go when the substitute is cancelled.
    void substituteChangeRefreshesTheRegister()
    {
        // The user starts with an empty list, as the only task is made by and for Celina. Both
        // changes must then show in the register that is already open, without opening it again or
        // switching tabs.
        FrameworkFixture f(kRight);
        const int celina = f.addUser(QStringLiteral("celina"), QStringLiteral("no"));
        addTask(f, QStringLiteral("celiny"), celina, celina);
        workAsUser(f, f.userId);
        auto form = openTasks(f, int(TaskTab::All));
        QVERIFY(form);
        QCOMPARE(listed(*form), QStringList());
        // Writes the substitute through another connection and then announces the changed user on
        // this client's event hub; that notice is what makes the register reload. The lists are
        // compared right after the call, with no waiting, so the reload has to happen while the
        // notice is being handled. The connection is declared before the query and so outlives it.
        const auto setSubstitute = [&](const QVariant &substitute) {
            auto other = f.otherWorkstation();
            QSqlQuery q(other->database());
            q.prepare(QStringLiteral("update uzytkownicy set zastepca_id = ? where id = ?"));
            q.addBindValue(substitute);
            q.addBindValue(celina);
            QVERIFY(q.exec());
            f.ctx.events.notify(QStringLiteral("uzytkownicy"), celina, fw::RecordChange::Changed);
        };
        setSubstitute(f.userId);
        QCOMPARE(listed(*form), QStringList{"celiny"});
        QCOMPARE(form->ViewGetField(QStringLiteral("czy_zastepstwo")).toString(), QStringLiteral("yes"));
        // A null of type int is bound as SQL NULL, which cancels the substitution.
        setSubstitute(QVariant(QMetaType::fromType<int>()));
        QCOMPARE(listed(*form), QStringList());
    }

    // What the register declares: the fields it reads, searches and exports
    // and the grid's columns, the tick columns among them.
    void declared()
    {
        FrameworkFixture f(kRight);
        workAsUser(f, f.userId);
        auto form = openTasks(f);
        QVERIFY(form);
        // The whole list is compared in order, so adding, dropping or moving a field means
        // changing it here too. An entry gives the field's name, its title, tag, type and size,
        // with "required" at the end where it applies.
        QCOMPARE(registers::declaredFields(*form),
                 (QStringList{"lp \"L.p.\" tag 0 integer size 0",
                              "id \"Numer ID\" tag 4 integer size 0",
                              "uzytkownik_str \"Zadanie dla\" tag 3 text size 100",
                              "priorytet \"Priorytet\" tag 2 integer size 0",
                              "opis \"Opis zadania\" tag 3 text size 0 required",
                              "data_dodania \"Data dodania\" tag 2 datetime size 0",
                              "data_sygnalizacji \"Data sygnalizacji\" tag 2 datetime size 0",
                              "termin_wykonania \"Termin wykonania\" tag 2 datetime size 0",
                              "prywatne \"Prywatne\" tag 10 text size 3",
                              "wykonane \"Wykonane\" tag 10 text size 3",
                              "record_user \"Dodane przez\" tag 2 text size 100",
                              "uwagi \"Uwagi\" tag 3 text size 0",
                              "dokument_id \"Dokument\" tag 0 integer size 0",
                              "kontrahent_id \"Kontrahent\" tag 0 integer size 0",
                              "czy_zastepstwo \"Zastępstwo\" tag 0 text size 3",
                              "zadanie_obce \"Zadanie obce\" tag 0 text size 3",
                              "do_zrobienia \"Do zrobienia\" tag 0 text size 3",
                              "grupa \"Grupa\" tag 0 text size 60",
                              "obce_kolejnosc \"\" tag 0 integer size 0",
                              "priorytet_kolejnosc \"\" tag 0 integer size 0"}));
        // Fields without a column, such as czy_zastepstwo, grupa or the two ending in
        // "_kolejnosc", are read for grouping, order and drawing but are not shown. The id does
        // have a column, though a hidden one of width 0. The tick columns prywatne and wykonane
        // carry tag 10 here as they do among the fields.
        QCOMPARE(registers::declaredColumns(*form),
                 (QStringList{"DBViewLp lp \"L.p.\" tag 123 width 64",
                              "DBViewuzytkownik_str uzytkownik_str \"Zadanie dla\" tag 0 width 160",
                              "DBViewpriorytet priorytet \"Priorytet\" tag 0 width 100",
                              "DBViewopis opis \"Opis zadania\" tag 0 width 360",
                              "DBViewdata_dodania data_dodania \"Data dodania\" tag 0 width 150",
                              "DBViewdata_sygnalizacji data_sygnalizacji \"Data sygnalizacji\" tag 0 width 150",
                              "DBViewtermin_wykonania termin_wykonania \"Termin wykonania\" tag 0 width 150",
                              "DBViewprywatne prywatne \"Prywatne\" tag 10 width 70",
                              "DBViewwykonane wykonane \"Wykonane\" tag 10 width 80",
                              "DBViewRecordOwner record_user \"Dodane przez\" tag 0 width 150",
                              "DBViewID id \"Numer ID\" tag 0 width 0 hidden"}));
    }

    // How the grid draws a task's cells: the priority's name and flag, the
    // description in the priority's colour (bold at the critical one) with a
    // lock for a private task and a mark for one to do now, the person bold
    // (red when acted for), dates centred, and a task from somebody else on
    // its own colour, selected or not.
    void cells_data()
    {
        // An expected look gives the field, the drawn text and then only what differs from a plain
        // cell: text colour, selection colour, background, bold, icon, alignment. A case may list
        // just the cells it is about. The drawn description ends in a space, which belongs to the
        // expected text.
        QTest::addColumn<QString>("task");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QStringList>("looks");
        QTest::newRow("own, low, private") << "own" << false
                                           << QStringList{"lp \"3\" centred",
                                                          "uzytkownik_str \"Jan anna\" bold",
                                                          "priorytet \"Niski\" icon flag-blue",
                                                          "opis \"Własne \" text #0000ff icon object-locked",
                                                          "data_dodania \"01.03.2024 10:15:30\" centred",
                                                          "data_sygnalizacji \"02.01.2999 08:00:00\" centred",
                                                          "termin_wykonania \"03.02.2999 16:00:00\" centred",
                                                          "prywatne \"✓\" centred",
                                                          "wykonane \"\" centred",
                                                          "record_user \"Jan anna\""};
        // Selection treats the two kinds of task differently. One's own task gives up the
        // priority's colour for the normal selected look, while a task from somebody else keeps
        // its red text and swaps #ffee99 for the darker #ddcc77.
        QTest::newRow("own, selected") << "own" << true
                                       << QStringList{"priorytet \"Niski\" icon flag-blue",
                                                      "opis \"Własne \" icon object-locked",
                                                      "data_dodania \"01.03.2024 10:15:30\" centred"};
        QTest::newRow("from somebody else, high")
            << "foreign" << false
            << QStringList{"priorytet \"Wysoki\" on #ffee99 icon flag-red",
                           "opis \"Od Bogdana \" text #ff0000 on #ffee99",
                           "data_dodania \"01.03.2024 10:15:30\" on #ffee99 centred"};
        QTest::newRow("from somebody else, selected")
            << "foreign" << true
            << QStringList{"uzytkownik_str \"Jan anna\" text #000000 selection #ddcc77 on #ddcc77 bold",
                           "opis \"Od Bogdana \" text #ff0000 selection #ddcc77 on #ddcc77",
                           "data_dodania \"01.03.2024 10:15:30\" text #000000 selection #ddcc77 on #ddcc77 centred"};
        QTest::newRow("critical, to do now")
            << "critical" << false
            << QStringList{"priorytet \"Krytyczny\" icon emblem-important",
                           "opis \"Pilne \" text #ff0000 bold icon view-pim-tasks-pending",
                           "data_sygnalizacji \"\" centred"};
        QTest::newRow("acted for") << "deputy" << false
                                   << QStringList{"uzytkownik_str \"Jan celina\" text #ff0000 bold",
                                                  "opis \"Za Celinę \""};
    }
    void cells()
    {
        QFETCH(QString, task);
        QFETCH(bool, selected);
        QFETCH(QStringList, looks);
        FrameworkFixture f(kRight);
        const int bogdan = f.addUser(QStringLiteral("bogdan"), QStringLiteral("no"));
        const int celina = f.addUser(QStringLiteral("celina"), QStringLiteral("no"));
        f.exec(QStringLiteral("update uzytkownicy set zastepca_id = ? where id = ?"), {f.userId, celina});
        const QString columns = QStringLiteral("priorytet, data_sygnalizacji, termin_wykonania, wykonane");
        // The four tasks cover the priorities -1, 0, 1 and 2, drawn as low, normal, high and
        // critical. A signal in 2999 keeps a task from being one to do now; only "critical" has no
        // signal and is not done, so it alone gets the pending mark. The row number "3" expected
        // for "own" depends on the grid's order among these four, so adding a task or changing a
        // priority can alter it.
        const QHash<QString, int> ids{
            {QStringLiteral("own"), addTask(f, QStringLiteral("Własne"), f.userId, f.userId, columns,
                                            QStringLiteral("-1, '2999-01-02 08:00', '2999-02-03 16:00', 'no'"))},
            {QStringLiteral("foreign"), addTask(f, QStringLiteral("Od Bogdana"), f.userId, bogdan, columns,
                                                QStringLiteral("1, '2999-01-02 08:00', '2999-02-03 16:00', 'yes'"))},
            {QStringLiteral("critical"), addTask(f, QStringLiteral("Pilne"), f.userId, f.userId, columns,
                                                 QStringLiteral("2, null, '2999-02-03 16:00', 'no'"))},
            {QStringLiteral("deputy"), addTask(f, QStringLiteral("Za Celinę"), celina, celina, columns,
                                               QStringLiteral("0, '2999-01-02 08:00', null, 'no'"))}};
        f.exec(QStringLiteral("update zadania set prywatne = 'yes' where id = ?"), {ids[QStringLiteral("own")]});
        // Gives all four tasks the same fixed adding date, so the drawn text "01.03.2024 10:15:30"
        // does not depend on when the test runs.
        f.exec(QStringLiteral("update zadania set data_dodania = '2024-03-01 10:15:30'"));
        workAsUser(f, f.userId);
        auto form = openTasks(f, int(TaskTab::All));
        QVERIFY(form);
        QCOMPARE(registers::cellLooks(*form, ids[task], looks, selected), looks);
    }

    // The external filters on another register's focused row: offered while
    // that register is open with a row, and listing the row's tasks; the
    // user filters by who acts and who gave the task.
    void externalFilters_data()
    {
        // The contractor filter is the negative case: no such register is open, so the item is
        // disabled, triggering it changes nothing and both tasks stay listed. The filter on tasks
        // from others needs no second register and is therefore available on its own.
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("the focused document")
            << "Zadania powiązane z zaznaczonym dokumentem" << true << QStringList{"do umowy"};
        QTest::newRow("no contractor register")
            << "Zadania powiązane z zaznaczonym kontrahentem" << false << QStringList{"do umowy", "od bogdana"};
        QTest::newRow("for me from others")
            << "Zadania dla mnie od innych użytkowników" << true << QStringList{"od bogdana"};
    }
    void externalFilters()
    {
        QFETCH(QString, item);
        QFETCH(bool, enabled);
        QFETCH(QStringList, rows);
        FrameworkFixture f(kRight);
        const int bogdan = f.addUser(QStringLiteral("bogdan"), QStringLiteral("no"));
        const int document = f.insert("insert into dokumenty (nazwa, sys_user) values ('Umowa', 0) returning id");
        f.insert("insert into dokumenty (nazwa, sys_user) values ('Aneks', 0) returning id");
        addTask(f, QStringLiteral("do umowy"), f.userId, f.userId, QStringLiteral("dokument_id"),
                QString::number(document));
        addTask(f, QStringLiteral("od bogdana"), f.userId, bogdan);
        workAsUser(f, f.userId);
        // A plain listing of documents stands in for the documents register. It is declared before
        // the task register, so it is still alive when that one is destroyed, and its focused row
        // "Umowa" is the one the filter has to follow.
        fw::TFormListingForm documents(f.ctx, nullptr);
        documents.SetListing(fw::listingOf(QStringLiteral("dokumenty"), QString(), QStringLiteral("Dokumenty")));
        documents.show();
        QVERIFY(QTest::qWaitFor([&] { return documents.FormActivated; }));
        QVERIFY(documents.DBView->locate(document));
        auto form = std::make_unique<TZadaniaForm>(f.ctx, nullptr);
        // Answers only for the documents' key and gives null for the rest, which is how a register
        // that is not open is reported. It is set before the listing starts, so it is in place
        // whenever the items are brought up to date.
        form->FindRegister = [&](const QString &key) -> fw::TFormListingForm * {
            return key == QLatin1String("moduly_dokumenty") ? &documents : nullptr;
        };
        form->SetListing(registers::config(registerSpec()));
        form->show();
        QVERIFY(QTest::qWaitFor([&] { return form->FormActivated; }));
        form->TC->setCurrentIndex(int(TaskTab::All));
        // The item is looked up by its caption, so a renamed one fails here with a null action and
        // not later with a wrong list.
        QAction *action = nullptr;
        for (QAction *a : form->FiltrZewnPopup->actions())
            if (a->text() == item)
                action = a;
        QVERIFY(action);
        QCOMPARE(action->isEnabled(), enabled);
        action->trigger();
        QStringList shown = listed(*form);
        shown.sort();
        QCOMPARE(shown, rows);
        // The filter button shows whether a filter is in force, so it must stay unchecked after
        // the disabled item was triggered.
        QCOMPARE(form->SpecialFilterButton->isChecked(), enabled);
    }

    // Embedded in a document's window: that document's tasks only, without
    // the private and creator columns; a task added there is linked to the
    // document though no link button is shown.
    void embeddedInADocumentWindow()
    {
        FrameworkFixture f(kRight);
        const int document = f.insert("insert into dokumenty (nazwa, sys_user) values ('Umowa', 0) returning id");
        const int other = f.insert("insert into dokumenty (nazwa, sys_user) values ('Aneks', 0) returning id");
        addTask(f, QStringLiteral("do umowy"), f.userId, f.userId, QStringLiteral("dokument_id"),
                QString::number(document));
        addTask(f, QStringLiteral("do aneksu"), f.userId, f.userId, QStringLiteral("dokument_id"),
                QString::number(other));
        workAsUser(f, f.userId);
        // A bare record window on the document is enough as a host. The panel gets a layout before
        // embed is called, so that the register has something to be placed in.
        fw::TFormClassForm host(f.ctx, nullptr);
        QVERIFY(host.SetId(document, 0, QStringLiteral("dokumenty")));
        auto *panel = new QWidget(host.firstPage());
        new QVBoxLayout(panel);
        TZadaniaForm *tasks = TZadaniaForm::embed(f.ctx, panel, TaskOwner::Document, document);
        host.show();
        QVERIFY(QTest::qWaitFor([&] { return tasks->FormActivated; }));
        QVERIFY(!tasks->isWindow());
        // Checked relative to the register itself, so the result does not depend on whether the
        // host around it is visible. The external filters would make no sense here, as the listing
        // is already tied to one document.
        QVERIFY(!tasks->SpecialFilterButton->isVisibleTo(tasks));
        QVERIFY(!tasks->FiltrBtn->isEnabled());
        tasks->TC->setCurrentIndex(int(TaskTab::All));
        QCOMPARE(listed(*tasks), QStringList{"do umowy"});
        // A column taken out of the grid is reported as -1. The check on the description column
        // shows that the lookup does find columns that are there, so -1 is not simply the answer
        // to everything.
        QCOMPARE(tasks->DBView->columnOf(QStringLiteral("DBViewprywatne")), -1);
        QCOMPARE(tasks->DBView->columnOf(QStringLiteral("DBViewRecordOwner")), -1);
        QVERIFY(tasks->DBView->columnOf(QStringLiteral("DBViewopis")) >= 0);

        // Noted while the window is open and checked after it has closed. For the document the
        // automatic label takes the place of the name and the choosing button, because the link is
        // fixed by the host; the contractor's link is still free and keeps its name field.
        bool linkHidden = false;
        registers::answerRecordWindow(f, [&](fw::TFormClassForm *w) {
            auto *window = static_cast<TZadaniaNowyForm *>(w);
            linkHidden = !window->Dokument.Nazwa->isVisible() && !window->Dokument.WybierzBtn->isVisible()
                         && window->Dokument.Auto->isVisible() && window->Kontrahent.Nazwa->isVisible();
            fillTask(w, QStringLiteral("nowe do umowy"));
            w->OkButton->click();
        });
        tasks->AddButton->click();
        QVERIFY(linkHidden);
        // The count helper is used here to read a single number: the document id stored with the
        // new task must be that of the host, though nobody chose it.
        QCOMPARE(f.count("select dokument_id from zadania where opis = 'nowe do umowy'"), document);
        QStringList shown = listed(*tasks);
        shown.sort();
        QCOMPARE(shown, (QStringList{"do umowy", "nowe do umowy"}));
        host.close();
        QCOMPARE(f.errors, QStringList());
    }

    // A new task is for the signed-in user, dated today, its description
    // focused; the same window opened from the tasks module shows every link
    // button.
    void newTask()
    {
        FrameworkFixture f(kRight);
        workAsUser(f, f.userId);
        QVariant user;
        QString date;
        bool focused = false;
        bool buttons = false;
        // The id 0 asks for a new task. Cancelling ends the window without saving, so only the
        // values it starts with are looked at. The focus is waited for, up to a second, because
        // the window system grants it some time after the window appears.
        const int result = runWindow(f, 0, [&](TZadaniaNowyForm *w) {
            user = w->bindings().find(QStringLiteral("uzytkownik_id"))->value();
            date = w->DBdata_dodania->text();
            focused = QTest::qWaitFor([w] { return w->DBopis->hasFocus(); }, 1000);
            buttons = w->Dokument.WybierzBtn->isVisible() && w->Kontrahent.WybierzBtn->isVisible()
                      && !w->Dokument.Auto->isVisible();
            w->CancelButton->click();
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(user.toInt(), f.userId);
        QCOMPARE(date, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        QVERIFY(focused);
        QVERIFY(buttons);
    }

    // Every saved change of an existing task, the notes alone too, makes the
    // monitor remind it again; a window closed without a change leaves the snooze.
    void savedChangeCancelsTheSnooze_data()
    {
        QTest::addColumn<bool>("change");
        QTest::newRow("notes changed") << true;
        QTest::newRow("nothing changed") << false;
    }
    void savedChangeCancelsTheSnooze()
    {
        QFETCH(bool, change);
        FrameworkFixture f(kRight);
        // The snooze is passed as an SQL expression and lies an hour ahead, so it cannot run out
        // during the test; only saving can clear it.
        const int id = addTask(f, QStringLiteral("Alfa"), f.userId, f.userId, QStringLiteral("nastepne_przypomnienie"),
                               QStringLiteral("localtimestamp + interval '1 hour'"));
        workAsUser(f, f.userId);
        // OK is pressed in both cases and both end as accepted. What differs is whether there was
        // anything to save, so the snooze must be null after the changed notes and untouched
        // otherwise.
        QCOMPARE(runWindow(f, id,
                           [&](TZadaniaNowyForm *w) {
                               if (change)
                                   w->DBuwagi->setPlainText(QStringLiteral("Oddzwoni jutro"));
                               w->OkButton->click();
                           }),
                 int(QDialog::Accepted));
        QCOMPARE(f.value("select nastepne_przypomnienie is null from zadania where id = ?", {id}).toBool(), change);
        QCOMPARE(f.errors, QStringList());
    }

    // A task handed on or made private by a user who then no longer sees it
    // is saved all the same, its lock freed and its snooze cancelled; the
    // creator keeps it in sight and in hand.
    void handingATaskOn_data()
    {
        // In the first and third case somebody else made the task, so after handing it to Ewa the
        // user is neither its creator nor the one it is for and loses sight of it. In the second
        // he made it himself and still sees it.
        QTest::addColumn<bool>("creator");
        QTest::addColumn<bool>("personal");
        QTest::newRow("the assignee hands it on") << false << false;
        QTest::newRow("the creator hands it on") << true << false;
        QTest::newRow("the assignee makes it private to another") << false << true;
    }
    void handingATaskOn()
    {
        QFETCH(bool, creator);
        QFETCH(bool, personal);
        FrameworkFixture f(kRight);
        const int boss = f.addUser(QStringLiteral("olek"), QStringLiteral("no"));
        const int next = f.addUser(QStringLiteral("ewa"), QStringLiteral("no"));
        // The column for the creator is what separates the cases: the user himself, or another
        // plain member whom he does not substitute.
        const int id = addTask(f, QStringLiteral("Alfa"), f.userId, creator ? f.userId : boss,
                               QStringLiteral("nastepne_przypomnienie"), QStringLiteral("localtimestamp + interval '1 hour'"));
        workAsUser(f, f.userId);
        QCOMPARE(runWindow(f, id,
                           [&](TZadaniaNowyForm *w) {
                               w->DBuzytkownik_id->setCurrentIndex(w->DBuzytkownik_id->findData(next));
                               w->DBPrywatne->setChecked(personal);
                               w->DBuwagi->setPlainText(QStringLiteral("Przekazane"));
                               w->OkButton->click();
                           }),
                 int(QDialog::Accepted));
        QCOMPARE(f.errors, QStringList());
        // Still counted in the user's own session, so 0 means that the task is hidden from him and
        // not that it is gone; the row itself is read next, in the wider session.
        QCOMPARE(f.value("select count(*) from zadania where id = ?", {id}).toInt(), creator ? 1 : 0);
        f.database.bindSession(f.db(), 0); // back to a session that sees every task
        // The row must carry the new person, the private flag and the notes, with no snooze left.
        // A lock is an editing user's id in sys_edit_user, and coalesce turns a freed one, whether
        // null or 0, into 0.
        QSqlQuery row = db::execute(f.db(),
                                    "select uzytkownik_id, prywatne, uwagi, nastepne_przypomnienie is null, "
                                    "coalesce(sys_edit_user, 0) from zadania where id = ?",
                                    {id});
        QVERIFY(row.next());
        QCOMPARE(row.value(0).toInt(), next);
        QCOMPARE(row.value(1).toString(), QString(personal ? "yes" : "no"));
        QCOMPARE(row.value(2).toString(), QString("Przekazane"));
        QVERIFY(row.value(3).toBool());
        QCOMPARE(row.value(4).toInt(), 0);
    }

    // The user-defined fields' page: only with fields of the table and the
    // right to them; their captions as wide as the user left them last time.
    void additionalFieldsPage_data()
    {
        // The stored caption width is 300 in all cases. With the page shown it must be read as 300
        // and replaced by 280; without it the setting has to survive untouched.
        QTest::addColumn<bool>("field");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("shown");
        QTest::newRow("field and right") << true << true << true;
        QTest::newRow("no right") << true << false << false;
        QTest::newRow("no field") << false << true << false;
    }
    void additionalFieldsPage()
    {
        QFETCH(bool, field);
        QFETCH(bool, right);
        QFETCH(bool, shown);
        FrameworkFixture f(kRight);
        // The order is fixed: the field's system name is built from its id, so the row must be
        // inserted first, then given its name, and only then passed to FieldDefined, which works
        // from the finished row.
        if (field) {
            const int id = f.insert(QStringLiteral(
                "insert into app_fields (nazwa, nazwa_systemowa, table_name, field_type, field_size, field_editable, "
                "field_required, field_visible, ordering, sys_deleted) values ('Miejsce', 'miejsce', 'zadania', 'T', "
                "50, 'yes', 'no', 'yes', 1, 'no') returning id"));
            f.exec(QStringLiteral("update app_fields set field_name = ? where id = ?"),
                   {fw::UserFieldDdl::FieldName(QLatin1Char('T'), id), id});
            fw::UserFieldDdl(f.db()).FieldDefined(id);
        }
        if (right)
            f.grant(f.userId, QStringLiteral("zadanie_dane_uzupelniajace"));
        f.exec(QStringLiteral("insert into uzytkownicy_ustawienia (uzytkownik_id, parametr, wartosc) values (?, "
                              "'task_addfields', '300')"),
               {f.userId});
        const int id = addTask(f, QStringLiteral("Alfa"), f.userId, f.userId);
        workAsUser(f, f.userId);
        bool page = false;
        int width = 0;
        runWindow(f, id, [&](TZadaniaNowyForm *w) {
            // With no such page findChild gives null, and indexOf answers that with -1, so the
            // same expression covers both cases. The grid is touched only when the page is there.
            page = w->PC->indexOf(w->findChild<QWidget *>(QStringLiteral("AddFieldsPage"))) >= 0;
            if (page) {
                width = w->addFieldsGrid()->columnWidth(0);
                w->addFieldsGrid()->setCaptionWidth(280);
            }
            // Closed without saving: the caption width belongs to the user's settings, not to the
            // task, and must be kept even then.
            w->close();
        });
        QCOMPARE(page, shown);
        QCOMPARE(width, shown ? 300 : 0);
        QCOMPARE(f.value("select wartosc from uzytkownicy_ustawienia where parametr = 'task_addfields'").toString(),
                 shown ? QStringLiteral("280") : QStringLiteral("300"));
    }

    // A task shown without the right to change it: every value, nothing to
    // press but the tabs and the close button.
    void readOnlyWindow()
    {
        FrameworkFixture f(kRight);
        const int id =
            addTask(f, QStringLiteral("Alfa"), f.userId, f.userId, QStringLiteral("priorytet"), QStringLiteral("1"));
        workAsUser(f, f.userId);
        // Opened through the contract helper with the last argument false, which makes the window
        // read-only; runWindow has no way to ask for that. This is why the handler below repeats
        // the steps of showing, checking and closing.
        auto form = contract::open(windowSpec(), f, id, false);
        QVERIFY(form);
        auto *w = static_cast<TZadaniaNowyForm *>(form.get());
        bool shownReadOnly = false;
        f.answerer.answerWindow([&](QObject *) {
            if (!contract::showAndActivate(w))
                return -1;
            bool buttons = false;
            // Gathers all buttons of both links and all priority buttons, so a single one that is
            // visible or enabled fails the test. The link buttons must be hidden, the priority
            // buttons only disabled, since they still have to show the stored 1 as
            // PriorytetWysoki.
            for (const auto *link : {&w->Dokument, &w->Kontrahent})
                for (const QToolButton *b : link->buttons())
                    buttons = buttons || b->isVisible();
            bool priorities = false;
            for (const QAbstractButton *b : w->Priorytet->buttons())
                priorities = priorities || b->isEnabled();
            shownReadOnly = !buttons && !priorities && !w->Dokument.Nazwa->isEnabled()
                            && w->DBopis->toPlainText() == QLatin1String("Alfa")
                            && w->Priorytet->checkedButton()->objectName() == QLatin1String("PriorytetWysoki");
            w->close();
            return w->result();
        });
        w->showModal();
        QVERIFY(shownReadOnly);
    }

    // The priority buttons follow the stored value and write it when clicked.
    void priority_data()
    {
        // The values run from -1 for low over 0 for normal and 1 for high to 2 for critical. An
        // empty "click" means that the window is confirmed without touching the buttons.
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QString>("click");
        QTest::addColumn<int>("saved");
        QTest::newRow("critical shown") << 2 << "PriorytetKrytyczny"
                                        << "" << 2;
        QTest::newRow("low clicked") << 0 << "PriorytetNormalny"
                                     << "PriorytetNiski" << -1;
        // A value that no button stands for is shown as low but is not rewritten: confirming the
        // window leaves the 7 in place, and only a click would replace it.
        QTest::newRow("an unknown value checks nothing else") << 7 << "PriorytetNiski"
                                                              << "" << 7;
    }
    void priority()
    {
        QFETCH(int, stored);
        QFETCH(QString, checked);
        QFETCH(QString, click);
        QFETCH(int, saved);
        FrameworkFixture f(kRight);
        const int id = addTask(f, QStringLiteral("Alfa"), f.userId, f.userId, QStringLiteral("priorytet"),
                               QString::number(stored));
        workAsUser(f, f.userId);
        QString shown;
        runWindow(f, id, [&](TZadaniaNowyForm *w) {
            // Read before any click, so it shows the button derived from the stored value and not
            // the one the test presses.
            shown = w->Priorytet->checkedButton()->objectName();
            if (!click.isEmpty())
                w->findChild<QRadioButton *>(click)->click();
            w->OkButton->click();
        });
        QCOMPARE(shown, checked);
        QCOMPARE(f.count("select priorytet from zadania where id = ?", {id}), saved);
    }

    // The linked names: a document with its number, an annex's number, a
    // proceeding in progress; nothing linked, or 0.
    void linkedNames_data()
    {
        // The texts are the values for the name, the registration number, the annexed document,
        // the annex number and the proceeding's state, pasted into the insert as they stand. The
        // annex number follows the registration number as "U/1/2026 - 2", the state 'run' adds the
        // note on the proceeding, and 'fin' adds nothing. Without a registration number the
        // brackets are left out altogether.
        QTest::addColumn<QString>("document"); // columns of dokumenty, empty: none
        QTest::addColumn<QString>("shown");
        QTest::newRow("numbered") << "'Umowa', 'U/1/2026', null, null, null"
                                  << "Umowa (U/1/2026)";
        QTest::newRow("annex, proceeding running") << "'Aneks', 'U/1/2026', 1, 2, 'run'"
                                                   << "Aneks (U/1/2026 - 2) - postępowanie w toku";
        QTest::newRow("no number") << "'Notatka', null, null, null, 'fin'"
                                   << "Notatka";
        QTest::newRow("none") << ""
                              << "(brak powiązania)";
    }
    void linkedNames()
    {
        QFETCH(QString, document);
        QFETCH(QString, shown);
        FrameworkFixture f(kRight);
        // The 0 is stored as the task's link when no document is made, so this case checks that 0
        // reads as no link, just as an empty column would.
        int link = 0;
        if (!document.isEmpty())
            link = f.insert(QStringLiteral("insert into dokumenty (nazwa, nr_rejestracyjny, aneks_do_id, nr_aneksu, "
                                           "postepowanie_status, sys_user) values (%1, 0) returning id")
                                .arg(document));
        const int id = addTask(f, QStringLiteral("Alfa"), f.userId, f.userId, QStringLiteral("dokument_id"),
                               QString::number(link));
        workAsUser(f, f.userId);
        QString text;
        runWindow(f, id, [&](TZadaniaNowyForm *w) {
            text = w->Dokument.Nazwa->text();
            w->close();
        });
        QCOMPARE(text, shown);
    }

    // "Edytuj dane kontrahenta" opens the linked contractor's window, for
    // editing only with the contractors module's edit flag, also from a
    // read-only task; the name follows what was saved there.
    void editContractor_data()
    {
        // Whether the button is enabled depends on the link and on the right to the contractors
        // module, not on the task being editable. The edit flag of that right then decides only
        // how the contractor's window opens.
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("right"); // "edit", "view" or none
        QTest::addColumn<bool>("taskEditable");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("opened"); // "editable", "read-only" or none
        QTest::newRow("edit right") << true << "edit" << true << true << "editable";
        QTest::newRow("view right") << true << "view" << true << true << "read-only";
        QTest::newRow("read-only task") << true << "edit" << false << true << "editable";
        QTest::newRow("no right") << true << "" << true << false << "";
        QTest::newRow("no contractor") << false << "edit" << true << false << "";
    }
    void editContractor()
    {
        QFETCH(bool, linked);
        QFETCH(QString, right);
        QFETCH(bool, taskEditable);
        QFETCH(bool, enabled);
        QFETCH(QString, opened);
        FrameworkFixture f(kRight);
        const int contractor = test::documents::addContractor(f, QStringLiteral("Firma"), QStringLiteral("K/1"));
        const int id = addTask(f, QStringLiteral("Alfa"), f.userId, f.userId, QStringLiteral("kontrahent_id"),
                               linked ? QString::number(contractor) : QStringLiteral("null"));
        if (!right.isEmpty())
            f.grant(f.userId, QStringLiteral("moduly_kontrahenci"));
        // Takes away the edit flag for the contractors module alone; the subselect leaves the
        // right to the tasks as it was, so the task window itself is still opened as the case
        // demands.
        if (right == QLatin1String("view"))
            f.exec(QStringLiteral("update uzytkownicy_uprawnienia set edycja = 'no' where uprawnienie_id = (select id "
                                  "from uprawnienia where nazwa_systemowa = 'moduly_kontrahenci')"));
        workAsUser(f, f.userId);
        auto form = contract::open(windowSpec(), f, id, taskEditable);
        QVERIFY(form);
        auto *w = static_cast<TZadaniaNowyForm *>(form.get());
        bool visible = false;
        bool wasEnabled = false;
        QString openedAs;
        QString nameAfter;
        f.answerer.answerWindow([&](QObject *) {
            if (!contract::showAndActivate(w))
                return -1;
            visible = w->Kontrahent.EdytujBtn->isVisible();
            wasEnabled = w->Kontrahent.EdytujBtn->isEnabled();
            // Queued within the outer handler and before the click, since the contractor's window
            // opens inside that click. When the button is disabled the click does nothing and this
            // handler is not called, which leaves openedAs empty as the case expects.
            f.answerer.answerWindow([&](QObject *window) {
                auto *record = qobject_cast<fw::TFormClassForm *>(window);
                if (!record || !contract::showAndActivate(record))
                    return -1;
                openedAs = record->FormEditable() ? QStringLiteral("editable") : QStringLiteral("read-only");
                // A read-only contractor can only be closed. In an editable one the name is
                // changed and saved, and a window still visible after OK counts as a failure.
                if (!record->FormEditable()) {
                    record->close();
                    return record->result();
                }
                record->findChild<QLineEdit *>(QStringLiteral("DBnazwa"))->setText(QStringLiteral("Firma Nowa"));
                record->OkButton->click();
                return record->isVisible() ? -1 : record->result();
            });
            w->Kontrahent.EdytujBtn->click();
            // The click returns only after the contractor's window has closed, so the name can be
            // read at once. It must show "Firma Nowa (K/1)" after a save and stay "Firma (K/1)"
            // after a mere look.
            nameAfter = w->Kontrahent.Nazwa->text();
            w->close();
            return w->result();
        });
        w->showModal();
        QVERIFY(visible);
        QCOMPARE(wasEnabled, enabled);
        QCOMPARE(openedAs, opened);
        QCOMPARE(f.answerer.windows().contains(QStringLiteral("KontrahenciNowyForm")), !opened.isEmpty());
        if (linked)
            QCOMPARE(nameAfter, opened == QLatin1String("editable") ? QStringLiteral("Firma Nowa (K/1)")
                                                                     : QStringLiteral("Firma (K/1)"));
    }

    // Copying from another task keeps this task's own date and takes the
    // rest, the done flag too; the open tasks module's row is offered first.
    void copyFromAnotherTask()
    {
        FrameworkFixture f(kRight);
        const int bogdan = f.addUser(QStringLiteral("bogdan"), QStringLiteral("no"));
        // The description is stored with its quotation marks as "&#34;", so the test also covers
        // that copying neither loses the marks nor encodes them a second time.
        const int source = addTask(f, QStringLiteral("Zadzwonić &#34;pilnie&#34;"), bogdan, f.userId,
                                   QStringLiteral("wykonane, priorytet, uwagi"), QStringLiteral("'yes', 1, 'Notatka'"));
        // A date far in the past tells the source's date apart from the new task's own, which must
        // be today's.
        f.exec(QStringLiteral("update zadania set data_dodania = '2020-05-05' where id = ?"), {source});
        workAsUser(f, f.userId);
        auto tasks = openTasks(f, int(TaskTab::All));
        QVERIFY(tasks && tasks->DBView->locate(source));
        f.answerer.answer(DialogService::Yes);
        QString today;
        runWindow(f, 0, [&](TZadaniaNowyForm *w) {
            // Offers the open register to the window under the tasks' key. Its focused row is the
            // source, so the window asks whether to copy from it, and the "yes" queued above
            // accepts.
            w->FindRegister = [&](const QString &key) -> fw::TFormListingForm * {
                return key == kRight ? tasks.get() : nullptr;
            };
            today = w->DBdata_dodania->text();
            w->ImportujDaneBtn->click();
            w->OkButton->click();
        });
        QCOMPARE(registers::boxTexts(f.answerer), QStringList{"Czy skopiować dane z zaznaczonego rekordu?"});
        QSqlQuery q(f.db());
        // Only two tasks exist at this point, so the one whose id is not the source's is the copy.
        // The cast to a date drops the time of day before the comparison with today.
        QVERIFY(q.exec(QStringLiteral("select opis, uzytkownik_id, wykonane, priorytet, uwagi, data_dodania::date "
                                      "from zadania where id <> %1")
                           .arg(source)));
        QVERIFY(q.next());
        // Decodes the stored form before comparing, so the check is on the text the user reads.
        QCOMPARE(UnQuotText(q.value(0).toString()), QStringLiteral("Zadzwonić \"pilnie\""));
        QCOMPARE(q.value(1).toInt(), bogdan);
        QCOMPARE(q.value(2).toString(), QStringLiteral("yes"));
        QCOMPARE(q.value(3).toInt(), 1);
        QCOMPARE(q.value(4).toString(), QStringLiteral("Notatka"));
        QCOMPARE(q.value(5).toDate(), QDate::currentDate());
        QCOMPARE(f.errors, QStringList());
    }
};

// Provides the main function with a GUI application and runs the slots of the class. Because the
// class carries Q_OBJECT and is defined in a source file, the generated moc code has to be
// included after it, or linking would fail.
QTEST_MAIN(TestTasks)
#include "tst_tasks.moc"
