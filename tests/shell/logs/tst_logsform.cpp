/*
 * These Qt tests put rows into sys_logs, open the operation log register on them and compare what
 * it lists, filters and draws, and what its entry window shows. Most tests follow one path:
 * addLog() inserts rows, openLogs() builds the form from logsSpec() and waits for it to activate,
 * and titles() reads the listed rows back. The rights and picking tests hand the same spec to the
 * shared register suite instead. Rows must be inserted before the form opens, or be followed by
 * RefreshAll(), for the form to list them.
 */
#include "shell/logs/logcatalogue.h"
#include "shell/logs/logsform.h"
#include "tests/support/registercontract.h"

#include <QComboBox>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace arvena;
using namespace arvena::test;

namespace {

const QString kModule = QStringLiteral("system_logs");

// Returns the new row's id. The record id is fixed at 7 and the login at 'anna', so entries differ
// only in title, module, type and date. With the defaults, the entry is an edit in the
// contractors' module dated now.
int addLog(FrameworkFixture &f, const QString &title, const QString &module = QStringLiteral("moduly_kontrahenci"),
           const QString &type = QStringLiteral("edit"), const QString &date = QString())
{
    // The values are bound by position, so their order follows the SQL and not the parameter list:
    // title comes after type. An empty date is bound as a typed null, which makes coalesce fall
    // back to the database's localtimestamp; an empty string would fail the cast to timestamp.
    return f.insert(
        QStringLiteral("insert into sys_logs (user_id, user_login, module, operation_type, record_id, "
                       "record_title, operation_date, sys_user) values (?, 'anna', ?, ?, 7, ?, "
                       "coalesce(?::timestamp, localtimestamp), ?) returning id"),
        {f.userId, module, type, title, date.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : date, f.userId});
}

// Describes this register to the shared suite and to openLogs(), so both build the form in the
// same way.
registers::RegisterSpec logsSpec()
{
    registers::RegisterSpec spec;
    spec.table = QStringLiteral("sys_logs");
    spec.module = kModule;
    spec.create = [](fw::FrameworkContext &ctx) { return std::make_unique<logs::TLogsForm>(ctx, nullptr); };
    spec.recordWindow = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new logs::TLogsEditForm(owner->frameworkContext(), owner);
    };
    // Listed newest first: each row is dated a second before the previous,
    // so the rows keep the order they were added in.
    spec.addRow = [](FrameworkFixture &f, const QString &name) {
        // The count is taken before the insert, so the first row is dated 12:00:00, the second
        // 11:59:59 and the third 11:59:58. Starting at noon keeps the rows on today's date, which
        // matters because the register shows only today's entries when it opens.
        const int older = f.count(QStringLiteral("select count(*) from sys_logs"));
        return addLog(f, name, QStringLiteral("moduly_kontrahenci"), QStringLiteral("edit"),
                      QDateTime(QDate::currentDate(), QTime(12, 0)).addSecs(-older).toString(Qt::ISODate));
    };
    return spec;
}

// Returns null when the form does not activate within the wait, so callers check the result before
// using it. The caller owns the form, and the fixture whose context it uses must outlive it.
std::unique_ptr<fw::TFormListingForm> openLogs(FrameworkFixture &f)
{
    auto spec = logsSpec();
    fw::ListingConfig config = registers::config(spec);
    // Replaces the filter from the shared configuration with the one the rights test uses for its
    // view-only row, so these tests see the register as a user without add, edit or delete rights.
    config.PermissionFilter = QStringLiteral("---");
    auto form = spec.create(f.ctx);
    form->SetListing(config);
    form->show();
    // Callers read rows, filter items and buttons straight after this returns, so the event loop
    // has to run until activation is done.
    if (!QTest::qWaitFor([&] { return form->FormActivated; }))
        return nullptr;
    return form;
}

// Reads the titles from the form's local data, not from the database, so the result reflects the
// current tab and filter. Sorting makes it independent of the display order; expected lists must
// therefore be in sorted order too.
QStringList titles(fw::TFormListingForm &form)
{
    QStringList list;
    for (int i = 0; i < form.GetRecordsCount(); ++i)
        list << form.LocalDS->value(i, QStringLiteral("record_title")).toString();
    list.sort();
    return list;
}

// Matches the whole caption and returns null when no item has it. The popup is searched anew on
// each call, so no action pointer has to survive a refresh that rebuilds the items.
QAction *filterItem(fw::TFormListingForm &form, const QString &caption)
{
    for (QAction *a : form.FiltrPopup->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

} // namespace

class TestLogsForm : public QObject {
    Q_OBJECT
private slots:
    // The log is read-only: only "Zobacz", which opens the entry view
    // without a lock, whatever the user's rights.
    void rights_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("canAdd");
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<bool>("canDelete");
        // The single row expects adding, editing and deleting all to be refused.
        QTest::newRow("view only") << "---" << false << false << false;
    }
    void rights() { registers::rights(logsSpec()); }
    void picking() { registers::picking(logsSpec()); }

    // The tabs list all modules, the contractors' or the users' entries.
    void tabs_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("listed");
        // The expected titles are written in sorted order, as titles() returns them.
        QTest::newRow("all") << 0 << "Wszystkie" << QStringList{"Firma", "Jan"};
        QTest::newRow("contractors") << 1 << "Baza kontrahentów" << QStringList{"Firma"};
        QTest::newRow("users") << 2 << "Baza użytkowników" << QStringList{"Jan"};
    }
    void tabs()
    {
        QFETCH(int, tab);
        QFETCH(QString, caption);
        QFETCH(QStringList, listed);
        FrameworkFixture f(kModule);
        // The default module puts "Firma" under the contractors, while "Jan" is stored under the
        // users' module. Each of the narrower tabs must therefore drop exactly one of the two
        // entries.
        addLog(f, QStringLiteral("Firma"));
        addLog(f, QStringLiteral("Jan"), QStringLiteral("ustawienia_uzytkownicy"), QStringLiteral("view"));
        auto form = openLogs(f);
        QVERIFY(form);
        QVERIFY(form->AddButton->isHidden());
        QVERIFY(form->DeleteButton->isHidden());
        // The edit button stays although nothing can be edited, because it is the way into the
        // entry view; entryView() clicks this same button.
        QVERIFY(form->EditButton->isVisible());
        // Checking the caption first ties the index to the intended tab, so a reordering of the
        // tabs fails here and not as a puzzling list of titles.
        QCOMPARE(form->TC->tabText(tab), caption);
        form->TC->setCurrentIndex(tab);
        // Polls instead of comparing once, so the list may be refilled after the tab change has
        // returned.
        QTRY_COMPARE(titles(*form), listed);
    }

    // One filter item per year that has entries, rebuilt on refresh; today's
    // entries are shown at first.
    void yearItems()
    {
        FrameworkFixture f(kModule);
        addLog(f, QStringLiteral("dzisiaj"));
        // This entry lies outside today, so it is hidden at first, yet it must still give its year
        // a filter item.
        addLog(f, QStringLiteral("dawno"), QStringLiteral("moduly_kontrahenci"), QStringLiteral("add"),
               QStringLiteral("2019-05-04 10:00:00"));
        auto form = openLogs(f);
        QVERIFY(form);
        QCOMPARE(titles(*form), QStringList{"dzisiaj"});
        const QString thisYear = QString::number(QDate::currentDate().year());
        // Items whose "tag" property is 1 are the year items; the tag keeps other entries of the
        // popup out of the comparison, which also fixes the order as oldest year first.
        QStringList years;
        for (QAction *a : form->FiltrPopup->actions())
            if (a->property("tag").toInt() == 1)
                years << a->text();
        QCOMPARE(years, (QStringList{"Operacje z roku 2019", "Operacje z roku " + thisYear}));

        // The list is compared right after the trigger without polling, so the filter has to be
        // applied before trigger() returns.
        filterItem(*form, QStringLiteral("Operacje z roku 2019"))->trigger();
        QCOMPARE(titles(*form), QStringList{"dawno"});
        QCOMPARE(form->FiltrBtn->text(), QStringLiteral("Operacje z roku 2019"));

        // A new year appears with the next refresh; the chosen year stays chosen.
        addLog(f, QStringLiteral("stare"), QStringLiteral("moduly_kontrahenci"), QStringLiteral("add"),
               QStringLiteral("2015-01-01 08:00:00"));
        // The 2015 entry gets its filter item here but stays unlisted, since 2019 is still the
        // chosen year. The items are looked up again afterwards because the refresh rebuilds them.
        form->RefreshAll();
        QVERIFY(filterItem(*form, QStringLiteral("Operacje z roku 2015")));
        QVERIFY(filterItem(*form, QStringLiteral("Operacje z roku 2019"))->isChecked());
        QCOMPARE(titles(*form), QStringList{"dawno"});
    }

    // Each operation type draws its row: name and image in its column, bold
    // or its colour in every cell; the module column shows the module's name.
    void drawing_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QColor>("colour");
        // An invalid QColor() means that the type has no colour of its own and the text must keep
        // the view's normal colour.
        QTest::newRow("add") << "add"
                             << "Dodanie" << true << QColor();
        QTest::newRow("edit") << "edit"
                              << "Edycja" << false << QColor(0, 102, 204);
        QTest::newRow("delete") << "delete"
                                << "Usunięcie" << false << QColor(206, 0, 0);
        QTest::newRow("remove") << "remove"
                                << "Trwałe usunięcie" << false << QColor(206, 0, 0);
        QTest::newRow("export") << "export"
                                << "Eksport" << false << QColor(128, 0, 128);
        QTest::newRow("view") << "view"
                              << "Podgląd" << false << QColor();
        QTest::newRow("anonymize") << "anonymize"
                                   << "Anonimizacja" << false << QColor(0, 128, 0);
    }
    void drawing()
    {
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(bool, bold);
        QFETCH(QColor, colour);
        FrameworkFixture f(kModule);
        // The entry is stored under the users' module so that the last check can see the stored
        // module key replaced by a readable name.
        addLog(f, QStringLiteral("Firma"), QStringLiteral("ustawienia_uzytkownicy"), type);
        auto form = openLogs(f);
        QVERIFY(form);
        QCOMPARE(form->GetRecordsCount(), 1);
        // Runs the view's cell drawing hook without painting. The option starts with the view's
        // own font and palette and the raw cell text, the hook changes it in place, and the
        // returned copy shows what would be drawn.
        const auto cell = [&](const QString &field) {
            QStyleOptionViewItem option;
            option.initFrom(form->DBView);
            const QModelIndex index = form->LocalDS->index(0, form->LocalDS->fieldColumn(field));
            option.text = index.data().toString();
            form->DBView->customDrawCell()(option, index);
            return option;
        };
        const QStyleOptionViewItem typeCell = cell(QStringLiteral("operation_type"));
        QCOMPARE(typeCell.text, name);
        QVERIFY(!typeCell.icon.isNull());
        // The title cell is examined because bold and colour must cover the whole row, not just
        // the operation type's own cell.
        const QStyleOptionViewItem titleCell = cell(QStringLiteral("record_title"));
        QCOMPARE(titleCell.font.bold(), bold);
        if (colour.isValid())
            QCOMPARE(titleCell.palette.color(QPalette::Text), colour);
        else
            QCOMPARE(titleCell.palette.color(QPalette::Text), form->DBView->palette().color(QPalette::Text));
        QCOMPARE(cell(QStringLiteral("module")).text, QStringLiteral("Baza użytkowników"));
    }

    // A value is its displayed text, with the stored value in brackets when
    // the two differ.
    void shownValue_data()
    {
        QTest::addColumn<QString>("displayed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("differ") << "Kowalski"
                                << "17"
                                << "Kowalski [17]";
        QTest::newRow("equal") << "17"
                               << "17"
                               << "17";
        // The brackets stand alone here, with no space left in front of them.
        QTest::newRow("nothing displayed") << ""
                                           << "17"
                                           << "[17]";
        // An empty stored value differs from the displayed one but must not add empty brackets.
        QTest::newRow("nothing stored") << "Kowalski"
                                        << ""
                                        << "Kowalski";
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "";
    }
    void shownValue()
    {
        QFETCH(QString, displayed);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(logs::shownValue(displayed, stored), shown);
    }

    // The entry view: the entry's data read-only and its fields in order.
    void entryView()
    {
        FrameworkFixture f(kModule);
        const int id = addLog(f, QStringLiteral("Firma"), QStringLiteral("moduly_kontrahenci"), QStringLiteral("edit"));
        const QString fields = QStringLiteral("insert into sys_logs_fields (sys_log_id, sys_field, sys_field2, "
                                              "sys_value, sys_value2, sys_new_value, sys_new_value2, ordering) "
                                              "values (?, ?, ?, ?, ?, ?, ?, ?)");
        // The fields are inserted against their order, number 2 before number 1, so the expected
        // rows come out right only if the view sorts by "ordering". This one has differing
        // displayed and stored values and becomes "Kowalski [17] -> Nowak [18]"; the other has
        // equal ones and becomes "A -> B".
        f.exec(fields, {id, "opiekun_id", "Opiekun", "Kowalski", "17", "Nowak", "18", 2});
        f.exec(fields, {id, "nazwa", "Nazwa", "A", "A", "B", "B", 1});
        auto form = openLogs(f);
        QVERIFY(form);
        QStringList rows;
        // Starts as true so that the test fails if the window never opens and the callback never
        // runs.
        bool editable = true;
        QString module;
        // The callback has to be in place before the click, because the record window is handled
        // while the click runs and its results are checked right after. Widgets are found by
        // object name, so "DBmodule" and "DataView" must stay in step with the form.
        registers::answerRecordWindow(f, [&](fw::TFormClassForm *w) {
            editable = w->FormEditable();
            module = w->findChild<QComboBox *>(QStringLiteral("DBmodule"))->currentText();
            auto *view = w->findChild<QTreeWidget *>(QStringLiteral("DataView"));
            for (int i = 0; i < view->topLevelItemCount(); ++i) {
                const QTreeWidgetItem *item = view->topLevelItem(i);
                rows << item->text(0) + " | " + item->text(1) + " -> " + item->text(3);
            }
            w->close();
        });
        form->EditButton->click();
        QVERIFY(!editable);
        QCOMPARE(module, QStringLiteral("Baza kontrahentów"));
        QCOMPARE(rows, (QStringList{"Nazwa | A -> B", "Opiekun | Kowalski [17] -> Nowak [18]"}));
        // Looking at an entry must leave no editing user on it; coalesce lets a null count as 0.
        QCOMPARE(f.count("select coalesce(sys_edit_user, 0) from sys_logs where id = ?", {id}), 0);
    }
};

// Generates main() with a QApplication, which the widgets need. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestLogsForm)
#include "tst_logsform.moc"
