/*
 * Tests reordering of dictionary entries through the real register window, using the case status
 * table as the sample dictionary. A specification ties table, module and window factories
 * together, and the shared register helpers open the window from it. Each move is made by a mouse
 * click on the up or down button and then checked in two places, the database and the grid, since
 * either could be left behind. A last test shows the window with no rights and expects the move
 * panel to be hidden.
 */
#include "tests/support/registercontract.h"

#include "framework/windows/konfiguracjapozycjeform.h"
#include "framework/windows/konfiguracjapozycjenowaform.h"

#include <QFrame>
#include <QTest>
#include <QToolButton>

using namespace arvena;
using namespace arvena::fw;
using arvena::test::FrameworkFixture;
using namespace arvena::test::registers;

namespace {

const QString kTable = QStringLiteral("statusy_postepowan");

RegisterSpec dictionarySpec()
{
    // Built anew on each call, so a test can take just the module name from it or create a window
    // without sharing state with another test.
    RegisterSpec spec;
    spec.table = kTable;
    spec.module = QStringLiteral("ustawienia_statusy_postepowan");
    spec.create = [](FrameworkContext &ctx) { return std::make_unique<TKonfiguracjaPozycjeForm>(ctx, nullptr); };
    spec.recordWindow = [](TFormListingForm *owner) -> TFormClassForm * {
        return new TKonfiguracjaPozycjeNowaForm(owner->frameworkContext(), owner);
    };
    return spec;
}

// Reads the order straight from the database, so it does not depend on whether the grid was
// refreshed. Deleted entries are skipped; any other live entry in the table would appear in the
// result and fail the comparison.
QStringList namesInOrder(FrameworkFixture &f)
{
    QSqlQuery q(f.db());
    q.exec(QStringLiteral("select nazwa from statusy_postepowan where sys_deleted = 'no' order by ordering"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

} // namespace

class TestDictionaryMoves : public QObject {
    Q_OBJECT
private slots:
    void moving_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("up") << "B" << true << QStringList{"B", "A", "C"};
        QTest::newRow("down") << "B" << false << QStringList{"A", "C", "B"};
        // Moves wrap round at the ends. A going up from first place becomes last and the others
        // close up, which gives B, C, A instead of swapping A with C.
        QTest::newRow("first up goes last") << "A" << true << QStringList{"B", "C", "A"};
        QTest::newRow("last down goes first") << "C" << false << QStringList{"C", "A", "B"};
    }
    // A move reorders the entries in the database and the grid, and the
    // moved entry stays the current row.
    void moving()
    {
        QFETCH(QString, entry);
        QFETCH(bool, up);
        QFETCH(QStringList, order);
        FrameworkFixture f(dictionarySpec().module);
        QHash<QString, int> ids;
        // Each insert takes the highest ordering plus one, with coalesce covering an empty table,
        // so A, B and C get rising values in loop order.
        for (const QString &name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
            ids[name] = f.insert(QStringLiteral("insert into statusy_postepowan (nazwa, ordering, sys_user) values "
                                                "(?, (select coalesce(max(ordering), 0) + 1 from statusy_postepowan), "
                                                "0) returning id"),
                                 {name});
        auto form = openRegister(dictionarySpec(), f);
        QVERIFY(form);
        auto *dictionary = qobject_cast<TKonfiguracjaPozycjeForm *>(form.get());
        QVERIFY(dictionary->MovePanel->isVisible());
        // The move applies to the current row, so the entry must be located before the button is
        // clicked.
        QVERIFY(form->DBView->locate(ids[entry]));
        QToolButton *button = up ? dictionary->UpBtn : dictionary->DownBtn;
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(namesInOrder(f), order);
        // After the reorder the entry sits in another row. Comparing ids rather than row numbers
        // shows that the selection followed the entry.
        QCOMPARE(form->GetSelectedID(), ids[entry]);
        QStringList shown;
        for (int r = 0; r < form->GetRecordsCount(); ++r)
            shown << form->LocalDS->index(r, 0).data(RegisterModel::IdRole).toString();
        // The grid is compared by record id, so the expected names are turned into the ids that
        // were stored at insertion.
        QStringList expected;
        for (const QString &name : order)
            expected << QString::number(ids[name]);
        QCOMPARE(shown, expected);
    }

    // Without the add and the edit right there is nothing to move with.
    void hiddenWithoutRights()
    {
        FrameworkFixture f(dictionarySpec().module);
        auto form = dictionarySpec().create(f.ctx);
        ListingConfig c = config(dictionarySpec());
        // The filter must be set before SetListing hands the configuration to the window. That is
        // why this test builds the window itself instead of using openRegister.
        c.PermissionFilter = QStringLiteral("---");
        form->SetListing(c);
        form->show();
        // Waits for activation first; a check made earlier could find the panel hidden merely
        // because the window was not up yet.
        QVERIFY(QTest::qWaitFor([&] { return form->FormActivated; }));
        QVERIFY(!qobject_cast<TKonfiguracjaPozycjeForm *>(form.get())->MovePanel->isVisible());
    }
};

QTEST_MAIN(TestDictionaryMoves)
#include "tst_dictionarymoves.moc"
