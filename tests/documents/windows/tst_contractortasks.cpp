// The contractor window's page "Zadania" lists the contractor's tasks
// through the task register the proceedings module offers.
#include "documents/windows/kontrahencinowyform.h"
#include "proceedings/core/taskrules.h"
#include "proceedings/windows/zadaniaform.h"
#include "tests/support/recordwindowcontract.h"

#include <QTabWidget>
#include <QTest>

using namespace arvena;
using arvena::test::FrameworkFixture;
namespace contract = arvena::test::contract;

// Builds two contractors in a test database, opens the record window on the first, and follows its
// tasks page down to the embedded task register. The register has to be entered in the context
// before the window is made, and its rows are read after its tab has been shown and the form
// reports itself activated. The test ends by cancelling the window.
class TestContractorTasks : public QObject {
    Q_OBJECT
private slots:
    void aContractorsTasksAreListed()
    {
        FrameworkFixture f(QStringLiteral("moduly_kontrahenci"));
        f.grant(f.userId, QStringLiteral("moduly_zadania"));
        f.signIn(f.userId);
        QVERIFY(!f.database.bindSession(f.db(), f.userId).isEmpty()); // tasks are read as the user
        f.ctx.pickerRegisters.insert(QStringLiteral("TZadaniaForm"), proceedings::TZadaniaForm::picker(f.ctx));
        const int alfa = f.insert("insert into kontrahenci (nazwa, numer, odbiorca, sys_user) values ('Alfa', 'A/1', "
                                  "'yes', 0) returning id");
        const int beta = f.insert("insert into kontrahenci (nazwa, numer, odbiorca, sys_user) values ('Beta', 'B/1', "
                                  "'yes', 0) returning id");
        // Alfa gets two tasks and Beta one, so a list that ignored the contractor would show three
        // rows instead of two.
        for (const auto &[name, owner] : {std::pair{"Zadzwonić", alfa}, {"Wysłać umowę", alfa}, {"Inne", beta}})
            f.insert("insert into zadania (opis, kontrahent_id, uzytkownik_id, sys_user) values (?, ?, ?, ?) "
                     "returning id",
                     {QString::fromUtf8(name), owner, f.userId, f.userId});

        documents::TKontrahenciNowyForm form(f.ctx, nullptr);
        form._ModuleName = QStringLiteral("moduly_kontrahenci");
        QVERIFY(form.SetId(alfa, 0, QStringLiteral("kontrahenci"), QStringLiteral("Kontrahenci")));
        form.SetFields();
        QVERIFY(contract::showAndActivate(&form));
        const int page = form.PC->indexOf(form.TasksPanel->parentWidget());
        QVERIFY(page >= 0);
        QVERIFY(form.PC->isTabVisible(page));
        auto *tasks = form.TasksPanel->findChild<proceedings::TZadaniaForm *>();
        QVERIFY(tasks);
        QVERIFY(tasks->EmbeddedLayout);
        form.PC->setCurrentIndex(page);
        // Activation follows the change of page and may need the event loop, so the test waits
        // before it touches the register's tabs and rows.
        QVERIFY(QTest::qWaitFor([&] { return tasks->FormActivated; }));
        tasks->TC->setCurrentIndex(int(proceedings::TaskTab::All));
        QStringList listed;
        for (int i = 0; i < tasks->LocalDS->recordCount(); ++i)
            listed << tasks->LocalDS->value(i, QStringLiteral("opis")).toString();
        // Sorting takes the register's own row order out of the comparison: "Wysłać umowę" comes
        // before "Zadzwonić" whichever is listed first.
        listed.sort();
        QCOMPARE(listed, (QStringList{"Wysłać umowę", "Zadzwonić"}));
        QCOMPARE(tasks->_sub_id, alfa);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.value(0)));
        form.CancelButton->click();
    }
};

QTEST_MAIN(TestContractorTasks)
#include "tst_contractortasks.moc"
