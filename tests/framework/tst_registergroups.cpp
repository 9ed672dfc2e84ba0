/*
 * Runs a grouped register against a fixture database to see how its group rows behave: the arrow
 * keys step over them, while a collapsed one holds the focus and can be edited. Each test adds
 * rows through the spec's addRow, opens the register with openRegister and then works on DBView.
 * GroupedStatuses supplies the grouping and keeps the key of the edited group, which a test reads
 * after casting the form back to that class.
 */
#include "tests/support/registercontract.h"

#include "framework/windows/konfiguracjapozycjeform.h"
#include "framework/windows/konfiguracjapozycjenowaform.h"

#include <QTest>

using namespace arvena;
using namespace arvena::fw;
using arvena::test::FrameworkFixture;
using namespace arvena::test::registers;

namespace {

const QString kModule = QStringLiteral("ustawienia_statusy_postepowan");

// Statuses grouped by the first letter of their name; editing a group row
// is noted instead of opening a record window.
class GroupedStatuses : public TKonfiguracjaPozycjeForm {
public:
    GroupedStatuses(FrameworkContext &ctx, QWidget *owner) : TKonfiguracjaPozycjeForm(ctx, owner)
    {
        // This line extends the select list, so litera exists in the result before the fields
        // below declare it. "Alfa" and "Anna" both give "A"; upper() would put "anna" there too.
        LocalQuery.setLine(1, QStringLiteral(", upper(left(K.nazwa, 1)) as litera"));
        declareFields({{"id", "Numer ID", 4, FieldKind::Integer},
                       {"nazwa", "Nazwa", 3, FieldKind::Text, 100, {}, true},
                       {"litera", "Litera", 0, FieldKind::Text},
                       {"record_user", "Dodane przez", 0, FieldKind::Text, 100, "SU.imie_nazwisko"}});
        // litera gets no column of its own: it is declared as a field because the grouping needs
        // it.
        declareColumns({{"DBViewnazwa", "nazwa", "Nazwa pozycji"}});
        LocalDS->setGroupField(QStringLiteral("litera"));
        setDefaultOrder({QStringLiteral("nazwa")});
    }
    // Stays empty until a group is edited, so a filled value also proves that EditGroup ran.
    QString editedGroup;

protected:
    // The key comes from the focused row, so the focus must be on a group row when this is called.
    void EditGroup() override { editedGroup = DBView->currentIndex().data(RegisterModel::GroupKeyRole).toString(); }
};

RegisterSpec statuses()
{
    RegisterSpec spec;
    spec.table = QStringLiteral("statusy_postepowan");
    spec.module = kModule;
    spec.create = [](FrameworkContext &ctx) { return std::make_unique<GroupedStatuses>(ctx, nullptr); };
    spec.recordWindow = [](TFormListingForm *owner) -> TFormClassForm * {
        return new TKonfiguracjaPozycjeNowaForm(owner->frameworkContext(), owner);
    };
    // All rows share ordering 1, which does no harm because the register sorts by nazwa.
    spec.addRow = [](FrameworkFixture &f, const QString &name) {
        return f.insert(QStringLiteral("insert into statusy_postepowan (nazwa, ordering, sys_user) "
                                       "values (?, 1, 0) returning id"),
                        {name});
    };
    return spec;
}

QString currentName(const TFormListingForm &form)
{
    return form.ViewGetField(QStringLiteral("nazwa")).toString();
}

} // namespace

// Group rows of a register: the arrow keys pass them by in both directions; a
// collapsed group row keeps the focus, and editing it is the register's own.
class TestRegisterGroups : public QObject {
    Q_OBJECT
private slots:
    void arrowKeysPassGroupRows_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        // With all three records the grid reads A, Alfa, Anna, B, Beta, so a plain step down from
        // Anna would stop on B.
        QTest::newRow("down into the next group") << "Anna" << int(Qt::Key_Down) << "Beta";
        QTest::newRow("up into the previous group") << "Beta" << int(Qt::Key_Up) << "Anna";
        // Above Alfa there is just the group row A, so the focus has nowhere to go and stays.
        QTest::newRow("up from the first record") << "Alfa" << int(Qt::Key_Up) << "Alfa";
    }
    void arrowKeysPassGroupRows()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        FrameworkFixture f(kModule);
        const RegisterSpec spec = statuses();
        QHash<QString, int> ids;
        for (const char *name : {"Alfa", "Anna", "Beta"})
            ids[name] = spec.addRow(f, name);
        auto form = openRegister(spec, f);
        QVERIFY(form);
        // SelectedID is set before the request, which then brings the focus to that record; the
        // key is pressed once it has arrived.
        form->SelectedID = ids.value(from);
        form->SendActivationRequest();
        QVERIFY(QTest::qWaitFor([&] { return currentName(*form) == from; }));
        QTest::keyClick(form->DBView, Qt::Key(key));
        QCOMPARE(currentName(*form), to);
    }

    void collapsedGroupIsEditedAsAGroup()
    {
        FrameworkFixture f(kModule);
        const RegisterSpec spec = statuses();
        for (const char *name : {"Alfa", "Beta", "Brzoza"})
            spec.addRow(f, name);
        auto form = openRegister(spec, f);
        QVERIFY(form);
        auto *grouped = static_cast<GroupedStatuses *>(form.get());
        const QModelIndex last = form->LocalDS->index(1, 0);
        // Collapsing comes first: an expanded group would hand the focus to its first record and
        // the comparison below would fail.
        form->DBView->collapse(last);
        form->DBView->setCurrentIndex(last);
        QCOMPARE(form->DBView->currentIndex(), last);

        form->EditButtonClick();
        QCOMPARE(grouped->editedGroup, QString("B"));
        QVERIFY(f.answerer.windows().isEmpty()); // no record window

        // An expanded group gives the focus to its first record.
        form->DBView->setCurrentIndex(form->LocalDS->index(0, 0));
        QCOMPARE(currentName(*form), QString("Alfa"));
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output is included below; without
// it the program would not link.
QTEST_MAIN(TestRegisterGroups)
#include "tst_registergroups.moc"
