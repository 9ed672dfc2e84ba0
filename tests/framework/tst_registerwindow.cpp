/*
 * Tests the register window from end to end on a fixture database: record actions, searching,
 * filters, grouping, anonymizing, docking, printing and export. The checks shared with other
 * registers are delegated to the register contract through dictionarySpec; the rest use small
 * register classes defined here, among them ProbeRegister, which logs its hooks and lets a test
 * steer them. A test usually adds rows, calls SetListing, shows the form and waits for
 * FormActivated before it looks at the grid. Dialogs are answered through the fixture's answerer,
 * and an answer must be prepared before the click that opens its window.
 */
#include "tests/support/registercontract.h"

#include "framework/listoutput/eksportdanychform.h"
#include "framework/listoutput/gridreport.h"
#include "framework/windows/konfiguracjapozycjeform.h"
#include "framework/windows/konfiguracjapozycjenowaform.h"
#include "platform/report/previewform.h"
#include "platform/system/controlstrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <optional>

using namespace arvena;
using namespace arvena::fw;
using arvena::test::FrameworkFixture;
using namespace arvena::test::registers;
namespace reg = arvena::test::registers;

namespace {

const QString kModule = QStringLiteral("ustawienia_statusy_postepowan");

TFormClassForm *dictionaryEntry(TFormListingForm *owner)
{
    return new TKonfiguracjaPozycjeNowaForm(owner->frameworkContext(), owner);
}

RegisterSpec dictionarySpec()
{
    RegisterSpec spec;
    spec.table = QStringLiteral("statusy_postepowan");
    spec.module = kModule;
    spec.create = [](FrameworkContext &ctx) { return std::make_unique<TKonfiguracjaPozycjeForm>(ctx, nullptr); };
    spec.recordWindow = dictionaryEntry;
    // The edit is found by its object name and used without a null check, so the record window
    // must have a DBNazwa line edit.
    spec.fill = [](TFormClassForm *w, const QString &name) {
        w->findChild<QLineEdit *>(QStringLiteral("DBNazwa"))->setText(name);
    };
    // Each row gets the highest ordering plus one, so an empty table starts at 1 and rows follow
    // the order of insertion. Tests rely on this for positions and footer sums.
    spec.addRow = [](FrameworkFixture &f, const QString &name) {
        return f.insert(QStringLiteral("insert into statusy_postepowan (nazwa, ordering, sys_user) "
                                       "values (?, (select coalesce(max(ordering), 0) + 1 from statusy_postepowan), "
                                       "0) returning id"),
                        {QuotText(name)});
    };
    return spec;
}

// A register grouped by the first letter of the name, with the ordering
// summed in the footer.
class GroupedRegister : public TKonfiguracjaPozycjeForm {
public:
    GroupedRegister(FrameworkContext &ctx, QWidget *owner) : TKonfiguracjaPozycjeForm(ctx, owner)
    {
        // Adds the group letter to the select list; "Lis" gives "L" and "Łania" gives "Ł", two
        // separate groups.
        LocalQuery.setLine(1, QStringLiteral(", upper(left(K.nazwa, 1)) as litera"));
        declareFields({{"id", "Numer ID", 4, FieldKind::Integer},
                       {"nazwa", "Nazwa", 3, FieldKind::Text, 100, {}, true},
                       {"ordering", "Kolejność", 0, FieldKind::Integer, 0, {}, false, ",0"},
                       {"litera", "Litera", 0, FieldKind::Text},
                       {"record_user", "Dodane przez", 0, FieldKind::Text, 100, "SU.imie_nazwisko"}});
        // ordering is shown as a column here so that its footer sum has a place, while litera
        // serves the grouping alone.
        declareColumns({{"DBViewnazwa", "nazwa", "Nazwa pozycji"}, {"DBViewordering", "ordering", "Kolejność"}});
        declareFooter({QStringLiteral("ordering")});
        LocalDS->setGroupField(QStringLiteral("litera"));
        setDefaultOrder({QStringLiteral("nazwa")});
    }
};

// A contractors' list over the base record window: an anonymizable module.
class ContractorRegister : public TFormListingForm {
public:
    // The table can be replaced while the permission module stays the same, which lets a test run
    // the anonymizing of this module on another table.
    ContractorRegister(FrameworkContext &ctx, QWidget *owner, const QString &table = QStringLiteral("kontrahenci"))
        : TFormListingForm(ctx, owner)
    {
        // record_user is selected as an empty text because the join line is cleared next, leaving
        // no joined table to take a name from.
        LocalQuery.setLine(0, QStringLiteral("select '' as record_user, K.id, K.nazwa"));
        LocalQuery.setLine(QueryTemplate::JoinLine, QString());
        declareFields(
            {{"id", "Numer ID", 4, FieldKind::Integer}, {"nazwa", "Nazwa", 3, FieldKind::Text, 100, {}, true}});
        declareColumns({{"DBViewnazwa", "nazwa", "Nazwa"}});
        ListingConfig c;
        c.PermissionName = QStringLiteral("moduly_kontrahenci");
        c.TableName = table;
        c.FormClass = [](TFormListingForm *o) { return new TFormClassForm(o->frameworkContext(), o); };
        // The listing is set in the constructor, so tests using this class just show the form and
        // wait.
        SetListing(c);
    }
};

// A register whose own hooks can be steered by the test.
class ProbeRegister : public TKonfiguracjaPozycjeForm {
public:
    using TKonfiguracjaPozycjeForm::TKonfiguracjaPozycjeForm;
    // The answer DeleteSQL gives; false vetoes the delete.
    bool allowDelete = true;
    // Added to the search as it stands, so a test writes the leading "and" itself, as in " and
    // K.no_such_column = 1".
    QString ownCondition;
    // Names of the hooks in the order they were called, collected over the whole life of the form.
    QStringList hooks;

    // What a module register may bring: a panel at the left, tabs and both
    // extra filter buttons named at length.
    void fillBars()
    {
        placeLeftPanel(new QCheckBox(QStringLiteral("Pokazuj pozycje także z wszystkich podkategorii")));
        TC->setTabText(0, QStringLiteral("Pozycje wymagające mojego działania"));
        TC->addTab(QStringLiteral("Pozycje w których biorę udział"));
        TC->addTab(QStringLiteral("Wszystkie pozycje"));
        // Both buttons get the same treatment: enabled, with one ticked entry whose long caption
        // makes the bar wide.
        for (const auto &[button, popup, caption] :
             {std::tuple{ExtFilter1Btn, ExtFilter1Popup, "Wszystkie typy dokumentów i pism"},
              std::tuple{ExtFilter2Btn, ExtFilter2Popup, "Dowolne statusy pomocnicze postępowań"}}) {
            button->setEnabled(true);
            QAction *all = popup->addAction(QString::fromUtf8(caption));
            all->setCheckable(true);
            all->setChecked(true);
        }
    }

protected:
    bool DeleteSQL(TFormClassForm *) override
    {
        hooks << QStringLiteral("DeleteSQL");
        return allowDelete;
    }
    bool BeforeDelete() override
    {
        hooks << QStringLiteral("BeforeDelete");
        return true;
    }
    bool RefreshSQL(TFormClassForm *, int info) override
    {
        // Negative values are logged as they are: -1 after adding, -2 after editing. The rest
        // become 0, so the expected list does not depend on the value passed.
        hooks << QStringLiteral("RefreshSQL %1").arg(info < 0 ? info : 0);
        return true;
    }
    void AppendSQL(TFormClassForm *form) override
    {
        hooks << QStringLiteral("AppendSQL");
        // The inherited step still has to run, because hooksInOrder also checks the ordering the
        // new entry receives.
        TKonfiguracjaPozycjeForm::AppendSQL(form);
    }
    void EditSQL(TFormClassForm *) override { hooks << QStringLiteral("EditSQL"); }
    QString GetSearchCondition() override { return ownCondition; }
};

// Returns null when the form does not activate in time, so callers verify the pointer before using
// it.
std::unique_ptr<ProbeRegister> openProbe(FrameworkFixture &f)
{
    auto form = std::make_unique<ProbeRegister>(f.ctx, nullptr);
    form->SetListing(config(dictionarySpec()));
    form->show();
    if (!QTest::qWaitFor([&] { return form->FormActivated; }))
        return nullptr;
    return form;
}

// Turns the requested rows back into names. The persistent index is first mapped to its ordinal
// among the data rows, because a row number inside a group would not identify the record.
QStringList printedNames(const TFormListingForm &form, const GridPrintRequest &request)
{
    QStringList names;
    for (const QPersistentModelIndex &row : request.rows)
        names << form.LocalDS->value(form.LocalDS->ordinalOf(row), QStringLiteral("nazwa")).toString();
    return names;
}

// Plays the user of the export dialog: every column chosen, saved to `path`.
void answerExport(FrameworkFixture &f, const QString &path)
{
    // Call this before the export starts. The path is captured by value because the lambda runs
    // after this function has returned.
    f.answerer.answerWindow([path](QObject *window) {
        auto *form = qobject_cast<TEksportDanychForm *>(window);
        // A different window is answered with -1 and left untouched, so the comparison of the file
        // then fails.
        if (!form)
            return -1;
        // The chooser is replaced before OK is clicked, so that the path comes from the test and
        // no file dialog waits for a user.
        form->setFileChooser([path](QWidget *, const QString &) { return path; });
        form->MoveRightAll();
        form->OkButton->click();
        return form->result();
    });
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, which the callers see as wrong contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestRegisterWindow : public QObject {
    Q_OBJECT
private slots:
    // A Polish client: the grid's own texts in Polish.
    void initTestCase() { SetResourcesStrings(); }

    // Qt Test finds slots by name and pairs each with its "_data" slot, so every contract check
    // needs its own forwarding slot here, and a data slot must keep its partner's name.
    void addAndEdit() { reg::addAndEdit(dictionarySpec()); }
    void deleting_data() { reg::deleting_data(); }
    void deleting() { reg::deleting(dictionarySpec()); }
    void deleteLock_data() { reg::deleteLock_data(); }
    void deleteLock() { reg::deleteLock(dictionarySpec()); }
    void rights_data() { reg::rights_data(); }
    void rights() { reg::rights(dictionarySpec()); }
    void picking() { reg::picking(dictionarySpec()); }
    void recordEvents() { reg::recordEvents(dictionarySpec()); }

    // The hooks of adding, editing and deleting run in their order; a new
    // entry goes last; a veto stops the delete before the question.
    void hooksInOrder()
    {
        FrameworkFixture f(kModule);
        const RegisterSpec spec = dictionarySpec();
        // This row takes ordering 1, so an entry added at the end must get 2.
        spec.addRow(f, QStringLiteral("Alfa"));
        auto form = openProbe(f);
        QVERIFY(form);
        // Prepared before the click, which returns once the record window is finished; the
        // references captured by the lambda are therefore still alive.
        answerRecordWindow(f, [&](TFormClassForm *w) {
            spec.fill(w, QStringLiteral("Beta"));
            w->OkButton->click();
        });
        form->AddButton->click();
        // After adding, the new record is the selected one; the edit and both deletes below act on
        // it.
        const int added = form->GetSelectedID();
        QCOMPARE(f.count("select ordering from statusy_postepowan where id = ?", {added}), 2);
        answerRecordWindow(f, [&](TFormClassForm *w) { w->OkButton->click(); });
        form->EditButton->click();
        // With the veto the row must keep its state "no" and no question may have been asked,
        // which is why the boxes are counted before an answer is prepared.
        form->allowDelete = false;
        form->DeleteButton->click();
        QCOMPARE(rowState(f, spec, added), QStringLiteral("no"));
        QCOMPARE(f.answerer.boxes().size(), 0);
        form->allowDelete = true;
        f.answerer.answer(DialogService::Yes);
        form->DeleteButton->click();
        QCOMPARE(rowState(f, spec, added), QStringLiteral("yes"));
        // DeleteSQL appears twice: the first entry is the vetoed attempt, which went no further,
        // the second is the confirmed delete with the steps that follow it.
        QCOMPARE(form->hooks, (QStringList{"AppendSQL", "RefreshSQL -1", "EditSQL", "RefreshSQL -2", "DeleteSQL",
                                           "DeleteSQL", "BeforeDelete", "RefreshSQL 0"}));
    }

    // A condition the server refuses empties the list and reports the
    // search error; the next valid search works again. Searches before the
    // first activation do nothing.
    void failingSearch()
    {
        FrameworkFixture f(kModule);
        dictionarySpec().addRow(f, QStringLiteral("Alfa"));
        auto form = std::make_unique<ProbeRegister>(f.ctx, nullptr);
        form->SetListing(config(dictionarySpec()));
        // The form has not been shown yet, so this search must not reach the server; the key query
        // count stays at 0.
        form->SearchButtonClick();
        QCOMPARE(form->LocalDS->keyQueries(), 0);
        form->show();
        QVERIFY(QTest::qWaitFor([&] { return form->FormActivated; }));
        QCOMPARE(form->GetRecordsCount(), 1);
        // The column does not exist, so the server rejects the whole query.
        form->ownCondition = QStringLiteral(" and K.no_such_column = 1");
        form->SearchButtonClick();
        QCOMPARE(form->GetRecordsCount(), 0);
        // After the failure the search line holds a condition that matches no record, so the list
        // is empty instead of showing the previous result.
        QCOMPARE(form->LocalQuery.line(QueryTemplate::SearchLine), QStringLiteral("and K.id = 0"));
        QCOMPARE(f.errors.size(), 1);
        // Without the bad condition the same form finds its one row again, so the failed search
        // leaves no lasting state.
        form->ownCondition.clear();
        form->SearchButtonClick();
        QCOMPARE(form->GetRecordsCount(), 1);
    }

    // The search field: Polish letters and wildcards that cross "/"; a text
    // searched in a field chosen by its label.
    void searchField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows");
        // The four records added below all come back.
        QTest::newRow("empty text: everything") << "" << 4;
        // Upper case text finds "Łódź", so case is ignored for Polish letters too.
        QTest::newRow("part of a name") << "ŁÓDŹ" << 1;
        // The star has to cover "/03/" in one name and "/04/" in the other. The names go on after
        // the year, so the text may match a part of them.
        QTest::newRow("star crosses slash") << "12*2024" << 2;
        // The question mark stands for one character, 3 or 4 here.
        QTest::newRow("question mark") << "12/0?/2024" << 2;
        // The apostrophe must reach the query as part of the text; if it ended the literal, the
        // search would fail with an error.
        QTest::newRow("quote") << "O'Neill" << 1;
    }
    void searchField()
    {
        QFETCH(QString, text);
        QFETCH(int, rows);
        FrameworkFixture f(kModule);
        for (const char *n : {"Łódź", "12/03/2024 zakończone", "12/04/2024 wstrzymane", "O'Neill"})
            dictionarySpec().addRow(f, QString::fromUtf8(n));
        auto form = openProbe(f);
        QVERIFY(form);
        QCOMPARE(form->szMode->currentText(), QStringLiteral("Nazwa"));
        form->szText->setText(text);
        // Return in the search field starts the search, so the button is not needed here.
        QTest::keyClick(form->szText, Qt::Key_Return);
        QCOMPARE(form->GetRecordsCount(), rows);
        QCOMPARE(f.errors, QStringList());
    }

    // Filter items: the "everything" item comes back when the last condition
    // is unticked and cannot be switched off; conditions of different groups
    // combine.
    void filterPopup()
    {
        FrameworkFixture f(kModule);
        auto form = std::make_unique<ProbeRegister>(f.ctx, nullptr);
        // The menu is filled before SetListing, after which the filter button is expected to be
        // shown.
        QMenu *popup = form->FiltrPopup;
        QAction *all = popup->addAction("Wszystkie");
        // Group 0 with no condition attached marks the "everything" item.
        all->setProperty("groupIndex", 0);
        all->setCheckable(true);
        all->setChecked(true);
        // The condition travels in the action's data and the group in groupIndex. Items of one
        // group replace each other, while those of different groups are joined with "and".
        const auto item = [&](const char *caption, const char *sql, int group) {
            QAction *a = popup->addAction(QString::fromUtf8(caption));
            a->setData(QString::fromUtf8(sql));
            a->setProperty("groupIndex", group);
            a->setProperty("tag", group);
            a->setCheckable(true);
            return a;
        };
        QAction *a = item("Pierwsze", "K.ordering = 1", 1);
        QAction *b = item("Bez pierwszego", "K.ordering > 1", 1);
        QAction *c = item("Nowe", "K.id > 0", 2);
        form->SetListing(config(dictionarySpec()));
        QVERIFY(form->FiltrBtn->isVisibleTo(form.get()));
        a->trigger();
        QVERIFY(!all->isChecked());
        // b is in the same group as a, so ticking it unticks a.
        b->trigger();
        QVERIFY(!a->isChecked());
        c->trigger();
        // The caption names the first ticked item and adds " ..." because c is ticked as well.
        QCOMPARE(form->FiltrBtn->text(), QStringLiteral("Bez pierwszego ..."));
        QCOMPARE(form->FiltrBtn->property("condition").toString(), QStringLiteral("(K.ordering > 1) and (K.id > 0)"));
        QCOMPARE(form->FiltrBtn->property("tag").toInt(), 2);
        all->trigger(); // ticked: the conditions go
        QVERIFY(!b->isChecked() && !c->isChecked());
        all->trigger(); // unticked by itself: ticked again
        QVERIFY(all->isChecked());
        QCOMPARE(form->FiltrBtn->property("condition").toString(), QString());
    }

    // Groups the user collapsed stay collapsed after a refresh; the footer
    // sums the whole result on the server, and HideFooter hides it.
    void groupsAndFooter()
    {
        FrameworkFixture f(kModule);
        for (const char *n : {"Alfa", "Anna", "Beta", "Łania", "Lis"})
            dictionarySpec().addRow(f, QString::fromUtf8(n));
        GroupedRegister form(f.ctx, nullptr);
        form.SetListing(config(dictionarySpec()));
        form.show();
        QVERIFY(QTest::qWaitFor([&] { return form.FormActivated; }));
        QStringList groups;
        // Groups are the top-level rows of the model, so counting from the root visits them
        // without their records.
        for (int g = 0; g < form.LocalDS->rowCount(); ++g)
            groups << form.LocalDS->index(g, 0).data(RegisterModel::GroupKeyRole).toString();
        // The five names make four groups. L and Ł stay apart and in alphabetical order, so "Lis"
        // comes before "Łania".
        QCOMPARE(groups, (QStringList{"A", "B", "L", "Ł"}));
        QCOMPARE(form.GetSelectedID(), form.LocalDS->ids().first()); // the focus skips the group row
        // Row 2 is the group L. Row 3, Ł, is left open to show that the refresh does not simply
        // collapse everything.
        form.DBView->collapse(form.LocalDS->index(2, 0));
        form.RefreshAll();
        QVERIFY(!form.DBView->isExpanded(form.LocalDS->index(2, 0)));
        QVERIFY(form.DBView->isExpanded(form.LocalDS->index(3, 0)));
        QVERIFY(form.Footer->isVisible());
        // The orderings are 1 to 5, so the sum is 15; the collapsed group L still counts.
        QCOMPARE(form.Footer->texts().value(form.LocalDS->fieldColumn("ordering")), QStringLiteral("15"));
        // The footer is hidden by the search that follows the change of the flag.
        form.HideFooter = true;
        form.SearchButtonClick();
        QVERIFY(!form.Footer->isVisible());
    }

    // Anonymizing asks first, works through a read-only record window (no
    // lock is left behind) and needs its right; the handler refuses without it.
    void anonymizing_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("anonymized");
        QTest::newRow("right, yes") << true << int(DialogService::Yes) << true;
        QTest::newRow("right, no") << true << int(DialogService::No) << false;
        // Yes is prepared although no question is expected, so the name can stay unchanged only
        // because the right is missing.
        QTest::newRow("no right") << false << int(DialogService::Yes) << false;
    }
    void anonymizing()
    {
        QFETCH(bool, right);
        QFETCH(int, answer);
        QFETCH(bool, anonymized);
        FrameworkFixture f;
        // The user signs in again after the grant, so the session that opens the register starts
        // with the right already stored.
        if (right) {
            f.grant(f.userId, QStringLiteral("system_anonymization"));
            f.signIn(f.userId);
        }
        const int id = f.insert("insert into kontrahenci (nazwa, sys_user) values ('Jan Kowalski', 0) returning id");
        // The server checks the right of the signed-in user too.
        QVERIFY(!f.database.bindSession(f.db(), f.userId).isEmpty());
        ContractorRegister form(f.ctx, nullptr);
        form.show();
        QVERIFY(QTest::qWaitFor([&] { return form.FormActivated; }));
        // Preparing the popup sets the state of its items, so it has to run before they are
        // checked.
        form.GridPopupPopup();
        QVERIFY(form.AnonymizeItem->isVisible());
        QCOMPARE(form.AnonymizeItem->isEnabled(), right);
        f.answerer.answer(DialogService::Button(answer));
        // The handler is called directly, since a disabled item would not trigger; this way its
        // own check of the right is tested as well.
        form.AnonymizeItemClick();
        QCOMPARE(boxTexts(f.answerer),
                 right ? QStringList{"Czy na pewno chcesz trwale zanonimizować dane wybranego rekordu?"}
                       : QStringList());
        // The replacement text carries the record's id, so record 7 would become "Dane
        // zanonimizowane (7)".
        QCOMPARE(f.value("select nazwa from kontrahenci where id = ?", {id}).toString(),
                 anonymized ? QStringLiteral("Dane zanonimizowane (%1)").arg(id) : QStringLiteral("Jan Kowalski"));
        // The register must show the new name without being refreshed by the test.
        QCOMPARE(form.GetRecordTitle(), f.value("select nazwa from kontrahenci where id = ?", {id}).toString());
        // A missing editor counts as 0, so 0 means that nobody holds the record.
        QCOMPARE(f.count("select coalesce(sys_edit_user, 0) from kontrahenci where id = ?", {id}), 0);
        QCOMPARE(f.errors, QStringList());
    }

    // An entry open for editing in another client is not moved: the user
    // is told who edits it.
    void movingAnEntryEditedElsewhere()
    {
        FrameworkFixture f(kModule);
        const RegisterSpec spec = dictionarySpec();
        spec.addRow(f, QStringLiteral("Pierwszy"));
        const int second = spec.addRow(f, QStringLiteral("Drugi"));
        // A second connection plays the other client: the lock is held there, and the register
        // meets it through the fixture's own connection.
        db::ScopedConnection other;
        QSqlDatabase otherDb = other.database();
        db::openDatabase(otherDb, f.database.settings(), f.database.name());
        EditLock lock;
        int seen = 0;
        // The lock is taken under the administrator's id, whose name the message below has to
        // show.
        QCOMPARE(lock.acquire(otherDb, spec.table, second, QStringLiteral("no"), f.adminId, &seen),
                 EditLock::Outcome::Taken);
        auto form = openRegister(spec, f);
        QVERIFY(form);
        QVERIFY(form->DBView->locate(second));
        // The move buttons belong to the derived class. The cast is valid because the spec creates
        // exactly that class.
        auto *ordered = static_cast<TKonfiguracjaPozycjeForm *>(form.get());
        QVERIFY(ordered->UpBtn->isEnabled());
        // The button is enabled, so the lock is found out during the move itself and not from the
        // state of the button.
        ordered->UpBtnClick();
        QCOMPARE(boxTexts(f.answerer), QStringList{"Ten rekord jest teraz edytowany przez użytkownika \"Jan szef\"."});
        // Had the move gone through, the second entry would no longer have ordering 2.
        QCOMPARE(f.count("select ordering from statusy_postepowan where id = ?", {second}), 2);
        // Released by hand while the other connection is still open.
        lock.release(false, false, false);
    }

    // A failing anonymization (here: a table the server has no procedure
    // for) tells the user so, and nothing is changed or logged.
    void failingAnonymization()
    {
        FrameworkFixture f;
        // The right is granted so that the attempt gets past the permission check and fails on the
        // server.
        f.grant(f.userId, QStringLiteral("system_anonymization"));
        f.signIn(f.userId);
        const int id = f.insert("insert into dzialy_firmy (nazwa, sys_user) values ('Kadry', 0) returning id");
        ContractorRegister form(f.ctx, nullptr, QStringLiteral("dzialy_firmy"));
        form.show();
        QVERIFY(QTest::qWaitFor([&] { return form.FormActivated; }));
        // The question is answered with Yes, so the procedure really is attempted.
        f.answerer.answer(DialogService::Yes);
        form.AnonymizeItemClick();
        QCOMPARE(f.told, QStringList{"Wystąpił błąd podczas anonimizacji rekordu."});
        QCOMPARE(f.value("select nazwa from dzialy_firmy where id = ?", {id}).toString(), QStringLiteral("Kadry"));
        QCOMPARE(f.count("select count(*) from sys_logs where operation_type = 'anonymize'"), 0);
    }

    // A table name that is no identifier (it may come from data) never
    // reaches the register's SQL: the register says so and shows nothing.
    void tableNameThatIsNoIdentifier_data()
    {
        QTest::addColumn<QString>("table");
        // This text would read as valid SQL after "from", with columns id and nazwa of its own, so
        // the name has to be checked before a query is built.
        QTest::newRow("a second relation") << "(select 1 as id, 'x' as nazwa) X, statusy_postepowan";
        // Differs from the real table by the final newline alone; a pattern ending in "$" would
        // accept it, because "$" also matches just before a last newline.
        QTest::newRow("a trailing newline") << "statusy_postepowan\n";
    }
    void tableNameThatIsNoIdentifier()
    {
        QFETCH(QString, table);
        FrameworkFixture f(kModule);
        dictionarySpec().addRow(f, QStringLiteral("Otwarte"));
        // The row was added under the real table name and the spec is changed afterwards, so there
        // is a record that would appear if the name were used.
        RegisterSpec spec = dictionarySpec();
        spec.table = table;
        // Built by hand because SetListing is expected to return false here.
        auto form = spec.create(f.ctx);
        QVERIFY(!form->SetListing(reg::config(spec, false, false)));
        form->show();
        // The form still activates after the refusal; it is merely empty.
        QVERIFY(QTest::qWaitFor([&] { return form->FormActivated; }));
        QCOMPARE(form->GetRecordsCount(), 0);
        QCOMPARE(f.errors, QStringList{QStringLiteral("Niedozwolona nazwa tabeli: \"%1\".").arg(table)});
    }

    // User-defined fields come into the query as hidden columns the user can
    // show; numbers are summed in the footer.
    void additionalFields()
    {
        FrameworkFixture f;
        // The columns are created first and described in app_fields next: one numeric, one text of
        // up to 40 characters. The register is built after both steps, so it finds the fields when
        // it loads.
        QVERIFY(f.exec("select dbo.add_field('kontrahenci', 'cln_kwota', 'R', 0)"));
        QVERIFY(f.exec("select dbo.add_field('kontrahenci', 'cln_opis', 'T', 40)"));
        // The second caption is stored with &#34; in place of the quotation marks, so the header
        // check below also covers the decoding.
        for (const char *row : {"'Kwota', 'cln_kwota', 'R', 0, 1", "'Opis &#34;A&#34;', 'cln_opis', 'T', 40, 2"})
            QVERIFY(f.exec(QStringLiteral("insert into app_fields (nazwa, field_name, field_type, field_size, "
                                          "ordering, table_name, field_visible, sys_deleted) values (%1, "
                                          "'kontrahenci', 'yes', 'no')")
                               .arg(QString::fromLatin1(row))));
        f.exec("insert into kontrahenci (nazwa, cln_kwota, cln_opis, sys_user) values ('A', 1.25, 'x', 0), "
               "('B', 2.50, 'y', 0)");
        ContractorRegister form(f.ctx, nullptr);
        form.show();
        QVERIFY(QTest::qWaitFor([&] { return form.FormActivated; }));
        QVERIFY(form.AdditionalFields());
        // The grid column is named after the field with "col_" in front.
        const int kwota = form.DBView->columnOf("col_cln_kwota");
        // The index is tested first, since hiding can be asked only of a column that was found.
        QVERIFY(kwota >= 0 && form.DBView->isColumnHidden(kwota));
        QCOMPARE(form.LocalDS->headerData(form.DBView->columnOf("col_cln_opis"), Qt::Horizontal).toString(),
                 QStringLiteral("Opis \"A\""));
        // Row 1 is the record B. Its 2.50 is shown with a decimal comma and two places, and the
        // footer adds 1.25 to give 3,75.
        QCOMPARE(form.LocalDS->data(form.LocalDS->index(1, kwota)).toString(), QStringLiteral("2,50"));
        QCOMPARE(form.Footer->texts().value(kwota), QStringLiteral("3,75"));
        QCOMPARE(f.errors, QStringList());
    }

    // The grid's column filter runs on the server, crosses "/" and is shown
    // in words; an empty pattern removes it.
    void columnFilter()
    {
        FrameworkFixture f(kModule);
        for (const char *n : {"12/03/2024 zakończone", "12/04/2024 wstrzymane", "Łódź"})
            dictionarySpec().addRow(f, QString::fromUtf8(n));
        auto form = openProbe(f);
        QVERIFY(form);
        // The star covers "/04/2024 ", slashes included; the other date ends in a different word
        // and "Łódź" does not start with 12.
        form->SetColumnFilter("nazwa", "12*wstrzymane");
        QCOMPARE(form->GetRecordsCount(), 1);
        QCOMPARE(form->FilterPanel->text(), QStringLiteral("Nazwa pozycji pasuje do \"12*wstrzymane\""));
        form->szText->setText("Łódź");
        form->SearchButtonClick();
        // The search and the column filter apply together: "Łódź" meets the search but not the
        // filter, so nothing is left.
        QCOMPARE(form->GetRecordsCount(), 0);
        form->SetColumnFilter("nazwa", QString());
        // Removing the filter leaves the search text in force, so one row returns and not all
        // three.
        QCOMPARE(form->GetRecordsCount(), 1);
        QVERIFY(!form->FilterPanel->isVisibleTo(form.get()));
    }

    // Operators and joins of the column filter reach the server and read
    // in words in the panel.
    void columnFilterOperators()
    {
        FrameworkFixture f(kModule);
        for (const char *n : {"Łódź", "Żuraw", "O'Neill"})
            dictionarySpec().addRow(f, QString::fromUtf8(n));
        auto form = openProbe(f);
        QVERIFY(form);
        form->SetColumnFilter("nazwa", QStringLiteral("NIE (pasuje do ż*) I <> Łódź LUB zawiera się w Żuraw; x"));
        QCOMPARE(form->GetRecordsCount(), 2);
        QCOMPARE(form->FilterPanel->text(),
                 QStringLiteral("Nazwa pozycji nie pasuje do \"ż*\" I Nazwa pozycji <> \"Łódź\" LUB Nazwa pozycji "
                                "zawiera się w (\"Żuraw\"; \"x\")"));
        QCOMPARE(f.errors, QStringList());
    }

    // An extra filter button is hidden while the window is too narrow for it
    // and comes back when it is widened.
    void extraFilterButtonFollowsTheWidth()
    {
        FrameworkFixture f(kModule);
        ProbeRegister form(f.ctx, nullptr);
        // The button is enabled and given a ticked entry before SetListing, so it has a caption by
        // the time the bar is laid out.
        form.ExtFilter1Btn->setEnabled(true);
        QAction *all = form.ExtFilter1Popup->addAction("Wszystkie stany");
        all->setCheckable(true);
        all->setChecked(true);
        form.SetListing(config(dictionarySpec()));
        // The minimum size is cleared because it could stop the window from shrinking to 520
        // pixels.
        form.setMinimumSize(0, 0);
        form.resize(1200, 500);
        form.show();
        QVERIFY(QTest::qWaitFor([&] { return form.FormActivated; }));
        // Visibility follows the resize through the event loop, so each check waits for it instead
        // of reading it at once.
        QTRY_VERIFY(form.ExtFilter1Btn->isVisible());
        form.resize(520, 500);
        QTRY_VERIFY(!form.ExtFilter1Btn->isVisible());
        form.resize(1200, 500);
        QTRY_VERIFY(form.ExtFilter1Btn->isVisible());
        QVERIFY(form.Shape4->isVisible());
    }

    // However long its bars' captions, a register docked in the main window
    // fits a screen 1024 pixels wide: the extra filter buttons that do not
    // fit give way, and nothing is squeezed.
    void fitsNarrowScreen()
    {
        FrameworkFixture f(kModule);
        ProbeRegister form(f.ctx, nullptr);
        // The bars are filled before the listing is set, so the first layout already has to cope
        // with the long captions.
        form.fillBars();
        form.SetListing(config(dictionarySpec()));
        reg::fitsNarrowScreen(form);
    }

    // The layout of the grid is stored when the register goes and comes back
    // with the next one; a docked register ignores Esc.
    void layoutAndDocking()
    {
        FrameworkFixture f(kModule);
        dictionarySpec().addRow(f, QStringLiteral("Alfa"));
        {
            auto form = openProbe(f);
            QVERIFY(form);
            // Shows that the column starts visible; otherwise the later checks would prove
            // nothing.
            QVERIFY(!form->DBView->isColumnHidden(form->DBView->columnOf("DBViewRecordOwner")));
            form->DBView->setColumnHidden(form->DBView->columnOf("DBViewRecordOwner"), true);
            // A new search must not bring the hidden column back.
            form->SearchButtonClick();
            QVERIFY(form->DBView->isColumnHidden(form->DBView->columnOf("DBViewRecordOwner")));
        }
        // The page owns the docked register and is declared after the fixture, so both are
        // destroyed while the fixture still exists.
        QWidget page;
        auto *docked = new ProbeRegister(f.ctx, &page);
        // Given a parent and the plain widget flag, the register becomes a part of the page
        // instead of a window of its own.
        docked->setWindowFlags(Qt::Widget);
        // Both activation flags are cleared before SetListing, so the register waits for its page
        // to be shown and then activates.
        docked->PreActivate = false;
        docked->DontSendActivationRequest = false;
        docked->SetListing(config(dictionarySpec()));
        page.show();
        docked->show();
        QVERIFY(QTest::qWaitFor([&] { return docked->FormActivated; }));
        QVERIFY(docked->DBView->isColumnHidden(docked->DBView->columnOf("DBViewRecordOwner")));
        // Esc would close a register standing alone; docked, it must stay, and it has no cancel
        // button either.
        QTest::keyClick(docked, Qt::Key_Escape);
        QVERIFY(docked->isVisible());
        QVERIFY(!docked->CancelButton->isVisible());
    }

    // A register on a page that is not shown yet (a hidden tab) is made
    // read-only before or after its rights, or editable again: the buttons
    // follow the last call, and its record windows open accordingly.
    void editabilityOffScreen_data()
    {
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("editable");
        // The rights arrive last here and must not bring back the buttons that the read-only call
        // took away.
        QTest::newRow("read-only before the rights") << QStringList{"read-only", "rights"} << false;
        QTest::newRow("read-only after the rights") << QStringList{"rights", "read-only"} << false;
        QTest::newRow("editable again") << QStringList{"rights", "read-only", "editable"} << true;
        QTest::newRow("editable again before the rights") << QStringList{"read-only", "editable", "rights"} << true;
    }
    void editabilityOffScreen()
    {
        QFETCH(QStringList, calls);
        QFETCH(bool, editable);
        FrameworkFixture f(kModule);
        const int id = dictionarySpec().addRow(f, QStringLiteral("Alfa"));
        QTabWidget tabs;
        // The first tab stays current, so the register on the second page is not shown until the
        // test switches tabs.
        tabs.addTab(new QWidget, QStringLiteral("Widoczna"));
        auto *hiddenPage = new QWidget;
        tabs.addTab(hiddenPage, QStringLiteral("Ukryta"));
        auto *form = new TKonfiguracjaPozycjeForm(f.ctx, hiddenPage);
        form->setWindowFlags(Qt::Widget);
        form->PreActivate = false;
        form->DontSendActivationRequest = false;
        tabs.show();
        // "rights" stands for SetListing; the other two words set the editability, true for
        // "editable" and false for "read-only".
        for (const QString &call : calls) {
            if (call == QLatin1String("rights"))
                form->SetListing(config(dictionarySpec()));
            else
                form->SetFormEditable(call == QLatin1String("editable"));
        }
        QVERIFY(!form->isVisible());
        // isHidden tells whether a button was hidden itself. isVisible would be false for all of
        // them while the page is not shown, whatever the calls did.
        QVERIFY(!form->EditButton->isHidden());
        QCOMPARE(form->AddButton->isHidden(), !editable);
        QCOMPARE(form->DeleteButton->isHidden(), !editable);
        // The edit button stays in both cases, but its caption turns into one for viewing details.
        QCOMPARE(form->EditButton->text(), editable ? QStringLiteral("Edytuj") : QStringLiteral("Zobacz szczegóły"));

        // Showing the page starts the activation that has been pending so far.
        tabs.setCurrentIndex(1);
        QVERIFY(QTest::qWaitFor([&] { return form->FormActivated; }));
        QVERIFY(form->DBView->locate(id));
        // Empty until a record window opens, so a missing window is not mistaken for a read-only
        // one.
        std::optional<bool> opened;
        answerRecordWindow(f, [&](TFormClassForm *w) {
            opened = w->FormEditable();
            w->close();
        });
        form->EditButtonClick();
        QCOMPARE(opened, std::optional<bool>(editable));
    }

    // "Drukuj listę" is the print button's only, default item. It prints the
    // visible columns in their on-screen order and widths with the footer
    // sums and every data row (no group row); while picking several rows only
    // the picked ones, in the grid's order, without the footer. The printout
    // opens in the preview.
    void printList()
    {
        FrameworkFixture f(kModule);
        // The orderings are 1, 2 and 3 in this sequence, which sum to 6, while the grid sorts by
        // name: Alfa, Anna, Beta.
        for (const char *n : {"Beta", "Alfa", "Anna"})
            dictionarySpec().addRow(f, QString::fromUtf8(n));
        GroupedRegister form(f.ctx, nullptr);
        form.SetListing(config(dictionarySpec()));
        form.show();
        QVERIFY(QTest::qWaitFor([&] { return form.FormActivated; }));
        QVERIFY(form.PrintButton->isVisible() && form.PrintButton->isEnabled());
        // The arrow that opens the menu stays hidden, as a single item leaves nothing to choose.
        QVERIFY(!form.ExpandPrintButton->isVisible());
        QCOMPARE(form.PrintPopup->actions().size(), 1);
        QCOMPARE(form.PrintPopup->actions().first()->text(), QStringLiteral("Drukuj listę"));
        QVERIFY(form.PrintPopup->actions().first()->font().bold());

        QHeaderView *header = form.DBView->header();
        const int ordering = form.LocalDS->fieldColumn("ordering");
        // moveSection takes on-screen positions, so the model column is translated first. Moving
        // it to the front makes the screen order differ from the declared one.
        header->moveSection(header->visualIndex(ordering), 0);
        header->resizeSection(ordering, 90);
        const GridPrintRequest all = form.gridPrintRequest();
        QStringList captions;
        QStringList footers;
        for (const GridPrintColumn &c : all.columns)
            captions << c.caption, footers << c.footerText;
        QCOMPARE(captions, (QStringList{"Kolejność", "Nazwa pozycji"}));
        QCOMPARE(all.columns.first().width, 90);
        QCOMPARE(all.columns.first().kind, FieldKind::Integer);
        // Captions and footers are collected in the same order: the sum belongs to the moved
        // column, and the name column has none.
        QCOMPARE(footers, (QStringList{"6", ""}));
        QVERIFY(all.footer);
        QCOMPARE(printedNames(form, all), (QStringList{"Alfa", "Anna", "Beta"}));

        form.MultiselectItem->setChecked(true);
        QItemSelectionModel *selection = form.DBView->selectionModel();
        // The rows are picked in reverse, Beta before Alfa, yet the request must list them in the
        // grid's order.
        for (const int ordinal : {2, 0})
            selection->select(form.LocalDS->indexOfOrdinal(ordinal),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const GridPrintRequest picked = form.gridPrintRequest();
        QCOMPARE(printedNames(form, picked), (QStringList{"Alfa", "Beta"}));
        QVERIFY(!picked.footer);

        bool previewed = false;
        // Records whether the window that opens is the preview. The flag stays false if none
        // opens, so that case fails too.
        f.answerer.answerWindow([&](QObject *window) {
            previewed = qobject_cast<report::TPreviewForm *>(window) != nullptr;
            return 0;
        });
        form.PrintButton->click();
        QVERIFY(previewed);
        QVERIFY(f.errors.isEmpty());
    }

    // The export writes every row of the query in its order, not only the
    // focused or picked one, and the focused row stays. Exports of a module
    // whose operations are logged log each exported row.
    void exportRows()
    {
        FrameworkFixture f(kModule);
        const RegisterSpec spec = dictionarySpec();
        // Beta is added first and gets the lower ordering, so it leads the export although Alfa
        // comes first in the alphabet.
        const int beta = spec.addRow(f, QStringLiteral("Beta"));
        const int alfa = spec.addRow(f, QStringLiteral("Alfa"));
        auto form = openRegister(spec, f);
        QVERIFY(form);
        QVERIFY(form->ExportButton->isVisible() && form->ExportButton->isEnabled());
        // The focus goes to the second row, which would be the sole row in the file if the export
        // followed the focus.
        form->DBView->locate(alfa);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lista.csv"));
        answerExport(f, path);
        form->ExportButton->click();
        // The first line holds the field labels, not the column captions, with semicolons between
        // the values and CRLF at the end of each line. The content is plain ASCII, so Latin-1
        // loses nothing.
        QCOMPARE(fileBytes(path),
                 QStringLiteral("Numer ID;Nazwa\r\n%1;Beta\r\n%2;Alfa\r\n").arg(beta).arg(alfa).toLatin1());
        QCOMPARE(form->GetSelectedID(), alfa);
        // Operations of this dictionary are not logged, so its export leaves no entry; the
        // contractors below show the opposite case.
        QCOMPARE(f.count("select count(*) from sys_logs where operation_type = 'export'"), 0);

        const int contractor =
            f.insert("insert into kontrahenci (nazwa, sys_user) values ('Jan Kowalski', 0) returning id");
        ContractorRegister contractors(f.ctx, nullptr);
        contractors.show();
        QVERIFY(QTest::qWaitFor([&] { return contractors.FormActivated; }));
        // The export dialog opens a second time and needs a new answer. The path is the same, so
        // the file must be replaced and not appended to.
        answerExport(f, path);
        contractors.ExportButtonClick();
        QCOMPARE(fileBytes(path), QStringLiteral("Numer ID;Nazwa\r\n%1;Jan Kowalski\r\n").arg(contractor).toLatin1());
        // Counting by record id shows that the log names the exported record and not merely that
        // an export took place.
        QCOMPARE(
            f.count("select count(*) from sys_logs where module = 'moduly_kontrahenci' and operation_type = 'export' "
                    "and record_id = ?",
                    {contractor}),
            1);
        QVERIFY(f.errors.isEmpty());
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// has no header for moc to process.
QTEST_MAIN(TestRegisterWindow)
#include "tst_registerwindow.moc"
