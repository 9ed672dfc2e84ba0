/*
 * Takes additional fields through a real record window: a definition is stored in the database,
 * the window shows it on a page of its own, OK saves the value and a new window reads it back. The
 * tests define their fields before the window loads its row, since the grid is built from the
 * definitions found at that time. Modal windows are driven by callbacks given to the fixture's
 * answerer before the call that blocks. Fields of type X also need the Pickers object, which
 * connects data sets with small registers to choose from.
 */
#include "addfieldstests.h"
#include "framework/core/userfieldddl.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/widgets/nullablespinbox.h"
#include "framework/windows/addfieldpickers.h"
#include "framework/windows/formclassform.h"
#include "framework/windows/formlistingform.h"
#include "shell/core/helpers/formatsettings.h"
#include "tests/support/frameworkfixture.h"
#include "tests/support/recordwindowcontract.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace arvena;
using arvena::fw::AddFieldsGrid;
using arvena::fw::TFormClassForm;
using arvena::test::defineField;
using arvena::test::enter;
using arvena::test::FrameworkFixture;
using arvena::test::shown;

namespace {
// A contractor window with its additional fields on a page of their own.
class ContractorForm : public TFormClassForm {
public:
    // The first page has one required field and the grid goes on a second page, so tab index 1
    // means the additional fields wherever a test looks at PC.
    explicit ContractorForm(fw::FrameworkContext &ctx, bool withGrid = true) : TFormClassForm(ctx, nullptr)
    {
        setWindowTitle(QStringLiteral("Kontrahent"));
        fields(firstPage()).text(QStringLiteral("DBnazwa"), QStringLiteral("Nazwa"), fw::Required);
        // Without a grid the window stays a working record window, which noGridOrNoDefinitions
        // relies on.
        if (!withGrid)
            return;
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        // The grid belongs to the page and the page to the tab widget, so neither is deleted by
        // hand.
        layout->addWidget(new AddFieldsGrid(page));
        PC->addTab(page, QStringLiteral("Pola dodatkowe"));
    }
};

// withGrid is captured by value because the lambda is called after this function has returned.
test::contract::RecordWindowSpec contractorSpec(bool withGrid = true)
{
    test::contract::RecordWindowSpec spec;
    spec.table = QStringLiteral("kontrahenci");
    spec.module = QStringLiteral("moduly_kontrahenci");
    spec.create = [withGrid](fw::FrameworkContext &ctx) { return std::make_unique<ContractorForm>(ctx, withGrid); };
    return spec;
}

// Opens the window on row `id`, lets `act` work in it, and confirms it.
int confirm(FrameworkFixture &f, int id, const std::function<void(TFormClassForm *)> &act)
{
    // The result is -1 when the window cannot be opened, which differs from both Accepted (1) and
    // Rejected (0).
    auto form = test::contract::open(contractorSpec(), f, id);
    if (!form)
        return -1;
    // Has to be registered before showModal, because that call blocks and the callback runs while
    // it is waiting.
    f.answerer.answerWindow([&](QObject *) {
        test::contract::showAndActivate(form.get());
        act(form.get());
        form->OkButton->click();
        // OK leaves the window open when a check refuses the save. It is then closed here so that
        // showModal can return and the test fails on the result instead of hanging.
        if (form->isVisible())
            form->close();
        return form->result();
    });
    return form->showModal();
}

// A window with a handler of its own for hyperlink rows.
class LinkForm : public ContractorForm {
public:
    using ContractorForm::ContractorForm;
    // Field names in the order in which their links were opened.
    QStringList clicked;

protected:
    void HyperlinkClick(const QString &name) override { clicked << name; }
};

// A register that picks rows of one table by one text column.
class PickList : public fw::TFormListingForm {
public:
    PickList(fw::FrameworkContext &ctx, QWidget *owner, const QString &column) : TFormListingForm(ctx, owner)
    {
        setObjectName(QStringLiteral("PickList"));
        // The column is joined into the SQL text, so it has to be a plain column name of the table
        // behind K; Pickers passes nazwa and login. Rows whose sys_user is 0 or null get
        // '(system)' as record_user, because a comparison with null falls through to the else
        // branch.
        LocalQuery.setLine(0, QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else "
                                             "'(system)' end) as record_user, K.id, K.")
                                  + column);
        // The names follow the select list above, with the chosen column standing between the id
        // and the user.
        declareFields({{"id", "Numer ID", 4, FieldKind::Integer},
                       {column, "Nazwa", 3, FieldKind::Text, 100, {}, true},
                       {"record_user", "Dodane przez", 0, FieldKind::Text, 100, "SU.imie_nazwisko"}});
        declareColumns({{QStringLiteral("DBView") + column, column, QStringLiteral("Nazwa")}});
    }
};

// The registers of contractors and users as the program provides them for
// X fields' pickers, and the configuration each got last.
struct Pickers {
    // The lambdas stored in f.ctx hold references to f and, for the registers, this object's
    // address. A Pickers object must therefore stay where it is and live until the last pick; the
    // tests create it after the fixture and before the window.
    explicit Pickers(FrameworkFixture &f)
    {
        f.ctx.pickAddField = [&f](const fw::UserFieldDef &field, QWidget *owner) {
            return fw::PickAddFieldValue(f.ctx, field, owner);
        };
        // Only these two registers exist here, so a data set served by another one has no entry to
        // find. That is what xFieldWithoutItsRegisterCannotPick depends on.
        for (const auto &[name, column] : {std::pair{"TKontrahenciForm", "nazwa"}, {"TUzytkownicyForm", "login"}})
            f.ctx.pickerRegisters.insert(QString::fromLatin1(name),
                                         [this, &f, column = QString::fromLatin1(column)](
                                             QWidget *owner, const fw::ListingConfig &c, const fw::UserFieldDef &) {
                                             // Copied before the register is created, so a test
                                             // can inspect it after the register has closed. The
                                             // next pick overwrites it.
                                             config = c;
                                             auto *list = new PickList(f.ctx, owner, column);
                                             list->SetListing(c);
                                             return list;
                                         });
    }
    fw::ListingConfig config;
};

// Creates a field of type X and then ties it to a data set. Both steps have to be done before a
// window loads the definitions. Returns the definition's id, from which callers build the column
// name.
int defineXField(FrameworkFixture &f, int datasetId)
{
    const int id = defineField(f, QStringLiteral("X"), 200);
    f.exec(QStringLiteral("update app_fields set dataset_id = ? where id = ?"), {datasetId, id});
    return id;
}
} // namespace

class TestAddFieldsWindow : public QObject {
    Q_OBJECT
private slots:
    // Define → fill in the record window → save → read back → delete the
    // definition, for every field type.
    void everyTypeRoundTrip_data()
    {
        // The input is what gets entered, and a null input leaves the editor untouched. The stored
        // text is the column's content in the database, and shownAgain is what a newly opened
        // window displays.
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shownAgain");
        // The date is written in the current short format, because that is what the editor takes
        // and shows; the stored text does not depend on it.
        const QString date = QDate(2026, 12, 17).toString(CurrentFormatSettings().shortDateFormat);
        // Quotes are saved as the entities &#34; and &#39; and turned back into characters when
        // the value is shown.
        QTest::newRow("T quotes") << "T" << 50 << "Ala \"ma\" 'kota'"
                                  << "Ala &#34;ma&#34; &#39;kota&#39;"
                                  << "Ala \"ma\" 'kota'";
        // A size of 300 is above the limit of 200 for a single line, so this value goes through
        // the multi-line editor and must keep its line break.
        QTest::newRow("T memo") << "T" << 300 << "linia 1\nlinia 2"
                                << "linia 1\nlinia 2"
                                << "linia 1\nlinia 2";
        // Nothing is entered here, yet the column has to read no after saving, not null.
        QTest::newRow("C untouched") << "C" << 0 << QString() << "no"
                                     << "no";
        QTest::newRow("C ticked") << "C" << 0 << "yes"
                                  << "yes"
                                  << "yes";
        // The column holds a time as well, so a date alone is stored with midnight.
        QTest::newRow("D") << "D" << 0 << date << "2026-12-17 00:00:00" << date;
        QTest::newRow("N") << "N" << 0 << "42"
                           << "42"
                           << "42";
        // Entered with a decimal comma and one decimal place, stored with a point and two places,
        // and shown again with a comma and both places.
        QTest::newRow("R") << "R" << 0 << "1234,5"
                           << "1234.50"
                           << "1234,50";
        QTest::newRow("L typed") << "L" << 30 << "trzecia"
                                 << "trzecia"
                                 << "trzecia";
        // An X field stores the text of the chosen row, not its id.
        QTest::newRow("X") << "X" << 50 << "Firma (K/1)"
                           << "Firma (K/1)"
                           << "Firma (K/1)";
        QTest::newRow("H") << "H" << 100 << "https://example.com/?a=1"
                           << "https://example.com/?a=1"
                           << "https://example.com/?a=1";
    }
    void everyTypeRoundTrip()
    {
        QFETCH(QString, type);
        QFETCH(int, size);
        QFETCH(QString, input);
        QFETCH(QString, stored);
        QFETCH(QString, shownAgain);
        FrameworkFixture f;
        const int id = defineField(f, type, size);
        const QString column = fw::UserFieldDdl::FieldName(type.at(0), id);
        const int record = f.insert(QStringLiteral("insert into kontrahenci (nazwa) values ('Firma') returning id"));
        // Gives DeleteLayouts a saved layout to remove; without this row the count of 0 at the end
        // would prove nothing.
        f.exec(QStringLiteral("insert into uzytkownicy_uklady (uzytkownik_id, nazwa_ukladu) values (?, "
                              "'moduly_kontrahenci')"),
               {f.adminId});
        QCOMPARE(confirm(f, record,
                         [&](TFormClassForm *form) {
                             // A failed check in this lambda leaves only the lambda, so confirm
                             // still clicks OK afterwards.
                             QVERIFY(form->AdditionalFields());
                             QCOMPARE(form->addFieldsGrid()->topLevelItem(0)->text(0), QStringLiteral("Opis \"pola\""));
                             if (!input.isNull())
                                 enter(form->addFieldsGrid()->findChild<QWidget *>(column), input);
                         }),
                 int(QDialog::Accepted));
        // The cast to text lets columns of different types be compared with the same kind of
        // expected string, without a conversion by the database driver.
        QCOMPARE(
            f.value(QStringLiteral("select %1::text from kontrahenci where id = ?").arg(column), {record}).toString(),
            stored);
        // A second window on the same row has nothing but the database to read from, so what it
        // shows has made the full round trip.
        auto again = test::contract::open(contractorSpec(), f, record, false);
        QVERIFY(again);
        QCOMPARE(shown(again->addFieldsGrid()->findChild<QWidget *>(column)), shownAgain);
        // The window is destroyed before the column it shows is dropped.
        again.reset();

        // The definition is first marked as deleted and only then handed to FieldDeleted, which
        // removes the column from the table.
        f.exec(QStringLiteral("update app_fields set sys_deleted = 'yes' where id = ?"), {id});
        fw::UserFieldDdl ddl(f.db(), &f.ctx.schemas);
        QVERIFY(ddl.FieldDeleted(id));
        ddl.DeleteLayouts(QStringLiteral("kontrahenci"));
        // PostgreSQL keeps a row in pg_attribute for a dropped column and sets attisdropped, so
        // the flag has to be part of the condition.
        QCOMPARE(
            f.count(QStringLiteral("select count(*) from pg_attribute where attrelid = 'dbo.kontrahenci'::regclass "
                                   "and attname = ? and not attisdropped"),
                    {column}),
            0);
        QCOMPARE(f.count(QStringLiteral("select count(*) from uzytkownicy_uklady")), 0);
        // The grid itself is still on its page, but with no definitions left it has no rows and
        // the window reports no additional fields.
        auto without = test::contract::open(contractorSpec(), f, record, false);
        QVERIFY(without);
        QVERIFY(!without->AdditionalFields());
        QCOMPARE(without->addFieldsGrid()->topLevelItemCount(), 0);
    }

    // A required field left empty stops OK on its own page; the window stays
    // open with nothing saved.
    void requiredFieldStopsTheSave()
    {
        FrameworkFixture f;
        // The last argument makes the field required.
        const int id = defineField(f, QStringLiteral("T"), 20, true);
        const QString column = fw::UserFieldDdl::FieldName('T', id);
        const int record = f.insert(QStringLiteral("insert into kontrahenci (nazwa) values ('Firma') returning id"));
        QString state;
        QCOMPARE(confirm(f, record,
                         [&](TFormClassForm *form) {
                             form->findChild<QLineEdit *>(QStringLiteral("DBnazwa"))->setText(QStringLiteral("Nowa"));
                             // This first OK is meant to be refused. The state is taken right
                             // after it, then the field is filled in so that the OK clicked by
                             // confirm can succeed.
                             form->OkButton->click();
                             state = QStringLiteral("%1 %2").arg(form->isVisible()).arg(form->PC->currentIndex());
                             enter(form->addFieldsGrid()->findChild<QWidget *>(column), QStringLiteral("wpisane"));
                         }),
                 int(QDialog::Accepted));
        // The first 1 says the window is still visible, the second that the page with the grid is
        // now in front.
        QCOMPARE(state, QStringLiteral("1 1"));
        // One box in all: the refused OK raised it and the later, successful one added none.
        QCOMPARE(f.answerer.boxes().size(), 1);
        // The field's caption contains quotes itself and appears unescaped inside those of the
        // message.
        QCOMPARE(f.answerer.boxes().first().text, QStringLiteral("Wypełnij pole \"Opis \"pola\"\"."));
        QCOMPARE(f.answerer.boxes().first().caption, QStringLiteral("Kontrahent"));
        // Both the ordinary column and the additional one are written by the second OK. If either
        // were null, the joined text would be null too and the comparison would fail.
        QCOMPARE(
            f.value(QStringLiteral("select nazwa || '|' || %1 from kontrahenci where id = ?").arg(column), {record})
                .toString(),
            QStringLiteral("Nowa|wpisane"));
    }

    // Values copied from a template row are saved into the window's own row.
    void copiedValuesAreSavedIntoTheOwnRow()
    {
        FrameworkFixture f;
        const int id = defineField(f, QStringLiteral("T"), 20);
        const QString column = fw::UserFieldDdl::FieldName('T', id);
        const int source = f.insert(
            QStringLiteral("insert into kontrahenci (nazwa, %1) values ('Wzór', 'z wzoru') returning id").arg(column));
        const int own = f.insert(QStringLiteral("insert into kontrahenci (nazwa) values ('Nowy') returning id"));
        QCOMPARE(confirm(f, own,
                         [&](TFormClassForm *form) {
                             // Replaces the values shown in the open window by those of the source
                             // row. The window keeps its own id, which is the row that OK then
                             // writes.
                             form->SetAddFields(QString(), source, QStringLiteral("kontrahenci"));
                             QCOMPARE(form->GetFieldValue(column), QStringLiteral("z wzoru"));
                         }),
                 int(QDialog::Accepted));
        QCOMPARE(f.value(QStringLiteral("select %1 from kontrahenci where id = ?").arg(column), {own}).toString(),
                 QStringLiteral("z wzoru"));
        // The row the value was copied from must stay as it was.
        QCOMPARE(f.value(QStringLiteral("select %1 from kontrahenci where id = ?").arg(column), {source}).toString(),
                 QStringLiteral("z wzoru"));
    }

    // A list bound to a workbook range that cannot be read shows the stored
    // value, offers nothing else and saves the value as it was, required or not.
    void unreadableRangeListKeepsItsValue_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shownText");
        // The stored text contains entities while the list shows plain quotes, so saving the value
        // unchanged also means ending up with the same entities.
        QTest::newRow("a value") << QVariant(QStringLiteral("druga &#39;b&#39;")) << QStringLiteral("druga 'b'");
        // A null of type QString, which is bound as a database null and not as an empty text.
        QTest::newRow("no value") << QVariant(QMetaType::fromType<QString>()) << QString();
    }
    void unreadableRangeListKeepsItsValue()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, shownText);
        FrameworkFixture f;
        // The field is required, so the row without a value also shows that a list nobody can
        // change does not block OK.
        const int id = defineField(f, QStringLiteral("L"), 50, true);
        // No range with this id is created in the test, so the list has nowhere to read its
        // options from.
        f.exec(QStringLiteral("update app_fields set spreadsheet_range_id = 7 where id = ?"), {id});
        const QString column = fw::UserFieldDdl::FieldName('L', id);
        const int record = f.insert(
            QStringLiteral("insert into kontrahenci (nazwa, %1) values ('Firma', ?) returning id").arg(column), {stored});
        QString seen;
        QCOMPARE(confirm(f, record,
                         [&](TFormClassForm *form) {
                             auto *list = form->addFieldsGrid()->findChild<QComboBox *>(column);
                             // Text and state are collected here and compared after the window has
                             // closed, where a failure ends the test itself and not just the
                             // lambda.
                             seen = list->currentText() + (list->isEnabled() ? "|changeable" : "|fixed");
                             // A change to another field shows that the row was really saved, and
                             // not merely left alone.
                             form->findChild<QLineEdit *>(QStringLiteral("DBnazwa"))->setText(QStringLiteral("Nowa"));
                         }),
                 int(QDialog::Accepted));
        QCOMPARE(seen, shownText + "|fixed");
        QCOMPARE(f.value(QStringLiteral("select nazwa from kontrahenci where id = ?"), {record}).toString(),
                 QStringLiteral("Nowa"));
        // Unlike =, is not distinct from treats two nulls as equal, which the row without a value
        // needs. The comparison uses the raw column content, entities included.
        QVERIFY(f.value(QStringLiteral("select %1 is not distinct from ? from kontrahenci where id = ?").arg(column),
                        {stored, record})
                    .toBool());
    }

    // A read-only window's additional fields cannot be changed, whether it
    // was made read-only before its row was loaded (to delete) or after.
    void readOnlyWindowLocksItsFields_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("beforeLoading");
        // Each type runs twice, once for either order of loading and locking.
        for (const char *type : {"T", "C", "L", "D", "X", "H"}) {
            QTest::addRow("%s, read-only after loading", type) << QString::fromLatin1(type) << false;
            QTest::addRow("%s, read-only before loading", type) << QString::fromLatin1(type) << true;
        }
    }
    void readOnlyWindowLocksItsFields()
    {
        QFETCH(QString, type);
        QFETCH(bool, beforeLoading);
        FrameworkFixture f;
        Pickers pickers(f);
        // An X field needs a data set with a register, otherwise its pick button would be disabled
        // anyway and say nothing about the read-only window.
        const int id = type == QLatin1String("X") ? defineXField(f, -2) : defineField(f, type, 50);
        const QString column = fw::UserFieldDdl::FieldName(type.at(0), id);
        const int record = f.insert(QStringLiteral("insert into kontrahenci (nazwa) values ('Firma') returning id"));
        // The window is created through the spec and loaded step by step, so that it can be made
        // read-only between creation and SetId.
        auto form = contractorSpec().create(f.ctx);
        if (beforeLoading)
            form->SetFormEditable(false);
        QVERIFY(form->SetId(record, 0, QStringLiteral("kontrahenci")));
        form->SetFields();
        // Runs in both cases. With beforeLoading it is the second such call, made now that the row
        // has been loaded.
        form->SetFormEditable(false);
        AddFieldsGrid *grid = form->addFieldsGrid();
        QWidget *editor = grid->findChild<QWidget *>(column);
        QVERIFY(editor);
        const auto *line = qobject_cast<QLineEdit *>(editor);
        // A line edit may be locked by being read-only while it stays enabled, so both states are
        // considered before an editor counts as open to typing.
        const bool typing = editor->isEnabled() && !(line && line->isReadOnly());
        QVERIFY2(!typing || type == QLatin1String("X"), qPrintable(column));
        // The buttons beside the editors change or open values without typing, so they have to be
        // locked separately.
        for (const QToolButton *button : grid->findChildren<QToolButton *>())
            QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));

        form->SetFormEditable(true);
        // Unlocking has to restore the editors. The line of an X field stays read-only even then,
        // because its text is picked and not typed.
        QVERIFY(editor->isEnabled() && !(line && line->isReadOnly() && type != QLatin1String("X")));
    }

    // Without the grid, or without definitions, a window has no additional
    // fields and its check passes.
    void noGridOrNoDefinitions_data()
    {
        QTest::addColumn<bool>("withGrid");
        QTest::addColumn<bool>("withDefinition");
        // Here a required definition exists in the database, but the window has no grid to show it
        // in.
        QTest::newRow("no grid") << false << true;
        QTest::newRow("no definitions") << true << false;
    }
    void noGridOrNoDefinitions()
    {
        QFETCH(bool, withGrid);
        QFETCH(bool, withDefinition);
        FrameworkFixture f;
        if (withDefinition)
            defineField(f, QStringLiteral("T"), 20, true);
        const int record = f.insert(QStringLiteral("insert into kontrahenci (nazwa) values ('Firma') returning id"));
        auto form = test::contract::open(contractorSpec(withGrid), f, record);
        QVERIFY(form);
        QVERIFY(!form->AdditionalFields());
        // Asking for a field the window does not have gives a null value.
        QVERIFY(form->GetAddFieldValue(QStringLiteral("cln_t1")).isNull());
    }

    void xFieldPicksThroughItsRegister_data()
    {
        QTest::addColumn<int>("datasetId");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<bool>("pick");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // A contractor is written as name and number, a user as full name and login, in both cases
        // with the second part in brackets. A cancelled or refused pick leaves the text empty.
        QTest::newRow("contractor") << -2 << true << true << "Firma Łąka (K/7)"
                                    << "";
        QTest::newRow("cancelled") << -2 << true << false << ""
                                   << "";
        QTest::newRow("active user") << -3 << true << true << "Jan szef (szef)"
                                     << "";
        QTest::newRow("no right") << -3 << false << true << ""
                                  << "Nie masz uprawnień do tego modułu.";
    }
    // The ellipsis of an X field opens the register of its data set for
    // picking (after its right); the row picked gives the field its text.
    void xFieldPicksThroughItsRegister()
    {
        QFETCH(int, datasetId);
        QFETCH(bool, granted);
        QFETCH(bool, pick);
        QFETCH(QString, text);
        QFETCH(QString, message);
        FrameworkFixture f;
        // The right concerns the register of users, data set -3. Only the last row goes without
        // it.
        if (granted)
            f.grant(f.userId, QStringLiteral("ustawienia_uzytkownicy"));
        f.signIn(f.userId);
        Pickers pickers(f);
        const QString column = fw::UserFieldDdl::FieldName(QLatin1Char('X'), defineXField(f, datasetId));
        const int firm = f.insert(QStringLiteral("insert into kontrahenci (nazwa, numer, sys_user) values "
                                                 "('Firma Łąka', 'K/7', 0) returning id"));
        // An inactive user, so that the list of active users is shorter than the list of all users
        // and the count at the end can tell them apart.
        f.exec(QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, aktywny, sys_user) values "
                              "('stary', 'Jan stary', 'no', 0)"));
        const int picked = datasetId == -2 ? firm : f.adminId;
        auto form = test::contract::open(contractorSpec(), f, firm);
        QVERIFY(form);
        QVERIFY(test::contract::showAndActivate(form.get()));
        // Stays -1 if the register is never opened, which no count from the database can equal.
        int listed = -1;
        // Registered before the button is clicked, because the register runs modally inside that
        // click.
        f.answerer.answerWindow([&](QObject *w) {
            auto *list = qobject_cast<fw::TFormListingForm *>(w);
            list->show();
            // The records are counted only once the register has been activated; if that does not
            // happen in time, the pick ends as rejected (0).
            if (!QTest::qWaitFor([&] { return list->FormActivated; }))
                return 0;
            listed = list->GetRecordsCount();
            // The same 0 ends the cancelled case and a pick whose row is not in the list, so a
            // register that wrongly hides the row shows up as an empty text below.
            if (!pick || !list->DBView->locate(picked))
                return 0;
            list->OkButton->click();
            return list->result();
        });
        auto *pickButton = form->findChild<QToolButton *>(column + QStringLiteral("_pick"));
        QVERIFY(pickButton && pickButton->isEnabled());
        // Returns after the register has closed, so the field already has its final text on the
        // next line.
        pickButton->click();
        QCOMPARE(form->findChild<QLineEdit *>(column)->text(), text);
        QStringList messages;
        for (const auto &box : f.answerer.boxes())
            messages << box.text;
        QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{message});
        // Without the right the message must come before any window opens. No configuration was
        // recorded in that case, so the checks below do not apply.
        if (!message.isEmpty()) {
            QVERIFY(f.answerer.windows().isEmpty());
            return;
        }
        // The register must be opened for choosing a row, with its search shown.
        QVERIFY(pickers.config.SelectMode && pickers.config.ShowSearch);
        const QString table = datasetId == -2 ? QStringLiteral("kontrahenci") : QStringLiteral("uzytkownicy");
        QCOMPARE(pickers.config.TableName, table);
        QCOMPARE(pickers.config.GridViewName, table + QStringLiteral("_view"));
        // Users are picked among the active ones only.
        QCOMPARE(listed, f.count(QStringLiteral("select count(*) from %1 where sys_deleted = 'no' and %2")
                                     .arg(table, datasetId == -2 ? QStringLiteral("true")
                                                                 : QStringLiteral("aktywny = 'yes'"))));
    }

    // A field whose register is not part of the program has nothing to pick
    // from.
    void xFieldWithoutItsRegisterCannotPick()
    {
        FrameworkFixture f;
        Pickers pickers(f);
        // Both fields are in the same window and differ only in their data set: -1 has no register
        // in Pickers, -2 has one. The difference between their buttons therefore comes from the
        // register.
        const QString documents = fw::UserFieldDdl::FieldName(QLatin1Char('X'), defineXField(f, -1));
        const QString contractors = fw::UserFieldDdl::FieldName(QLatin1Char('X'), defineXField(f, -2));
        const int firm = f.insert(QStringLiteral("insert into kontrahenci (nazwa, sys_user) values ('Firma', 0) "
                                                 "returning id"));
        auto form = test::contract::open(contractorSpec(), f, firm);
        QVERIFY(form);
        QVERIFY(!form->findChild<QToolButton *>(documents + QStringLiteral("_pick"))->isEnabled());
        QVERIFY(form->findChild<QToolButton *>(contractors + QStringLiteral("_pick"))->isEnabled());
    }

    // A hyperlink row clicked open goes to the desktop and to the window's
    // own handler, which windows with scripts use.
    void hyperlinkReachesTheWindowsHandler()
    {
        FrameworkFixture f;
        const QString column = fw::UserFieldDdl::FieldName(QLatin1Char('H'), defineField(f, QStringLiteral("H"), 200));
        const int firm = f.insert(QStringLiteral("insert into kontrahenci (nazwa, sys_user) values ('Firma', 0) "
                                                 "returning id"));
        // Built directly and not through the spec, because the test reads the clicked list, which
        // only LinkForm has.
        LinkForm form(f.ctx);
        QVERIFY(form.SetId(firm, 0, QStringLiteral("kontrahenci")));
        form.SetFields();
        // The address is only typed in, never saved, so opening takes the editor's current text.
        form.findChild<QLineEdit *>(column)->setText(QStringLiteral("https://example.com/umowa"));
        form.findChild<QAction *>(column + QStringLiteral("_open"))->trigger();
        QCOMPARE(f.answerer.openedUrls(), QList<QUrl>{QUrl(QStringLiteral("https://example.com/umowa"))});
        // The handler receives the field's name, not the address, and is called once.
        QCOMPARE(form.clicked, QStringList{column});
    }

    void dataSetPickerColumns_data()
    {
        QTest::addColumn<QString>("visible");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("taken");
        // Spaces around the names are dropped and each name ends up between semicolons, the first
        // and last included.
        QTest::newRow("fields") << "numer, kwota"
                                << "numer"
                                << ";numer;kwota;"
                                << "numer";
        // A link such as @customer becomes the register column customer_name, both in the list of
        // visible columns and as the value taken.
        QTest::newRow("links") << "@document, @customer, @user"
                               << "@customer"
                               << ";document_name;customer_name;user_name;"
                               << "customer_name";
        // An empty list still gives the two outer semicolons, while an empty value column stays
        // empty.
        QTest::newRow("none") << ""
                              << ""
                              << ";;"
                              << "";
    }
    // A data set's picker shows the chosen columns and takes one, its links
    // named as the register's columns.
    void dataSetPickerColumns()
    {
        QFETCH(QString, visible);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QFETCH(QString, taken);
        // Both functions work from the definition alone, so no database or window is needed here.
        fw::UserFieldDef field;
        field.datasetId = 4;
        field.listVisibleColumns = visible;
        field.datasetValueColumn = value;
        QCOMPARE(fw::PickerVisibleColumns(field), shown);
        QCOMPARE(fw::PickerValueColumn(field), taken);
    }
};

// As the class is declared in a .cpp file, its generated meta-object code is included below.
QTEST_MAIN(TestAddFieldsWindow)
#include "tst_addfieldswindow.moc"
