/*
 * Exercises the two stage editors against the three path tables they edit. spec() ties a table to
 * its editor class, addStage() inserts a row, and openStage() opens that row through the shared
 * record window contract. The tests then work the widgets as a user would, press OkButton where
 * saving matters, and read the columns back with SQL. Tests that open a stage themselves build
 * their own FrameworkFixture, so they share no fixture object, only the table names and helpers
 * above them.
 */
#include "framework/widgets/nullablespinbox.h"
#include "proceedings/windows/edycjaetapuform.h"
#include "tests/support/recordwindowcontract.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

using namespace arvena;
using namespace arvena::proceedings;
using arvena::test::FrameworkFixture;
namespace contract = arvena::test::contract;

namespace {
const QString kProceedingPath = QStringLiteral("postepowania_osoby");
const QString kTemplatePath = QStringLiteral("szablony_postepowan_osoby");
const QString kDefaultPath = QStringLiteral("uzytkownicy_domyslni_uczestnicy_postepowania");

// A stage row of one of the three path tables; `handler` goes into the user column.
int addStage(FrameworkFixture &f, const QString &table, int handler, int position = 0,
             const QString &moreColumns = {}, const QString &moreValues = {})
{
    // The user column is named differently in the proceeding table than in the template and
    // default path tables.
    const QString user = table == kProceedingPath ? QStringLiteral("uzytkownik_id")
                                                  : QStringLiteral("uczestnik_postepowania_id");
    // Table and column names cannot be bound as parameters, so they are put into the text, while
    // the user and position are bound. The extra columns and values must match in number and
    // order, and the values are SQL literals with their own quotes: "acceptance_key" with
    // "'stary'" adds ", acceptance_key" and ", 'stary'". A handler of 0 and a position of 0 become
    // null, but a handler of -1 is stored as it is, since it stands for the initiator.
    return f.insert(QStringLiteral("insert into %1 (%2, stanowisko_id, nazwa_etapu, sys_user%3) values "
                                   "(?, ?, 'Etap', 0%4) returning id")
                        .arg(table, user, moreColumns.isEmpty() ? QString() : QStringLiteral(", ") + moreColumns,
                             moreValues.isEmpty() ? QString() : QStringLiteral(", ") + moreValues),
                    {handler > 0 || handler == -1 ? QVariant(handler) : QVariant(), position > 0 ? QVariant(position) : QVariant()});
}

// Positions are rows of roles; the returned id is what a stage stores in stanowisko_id.
int addPosition(FrameworkFixture &f, const QString &name)
{
    return f.insert(QStringLiteral("insert into roles (name, icon, parent_id, sys_user) values (?, 0, 0, 0) "
                                   "returning id"),
                    {name});
}

// Describes one table to the record window contract: how to create the editor, fill it and supply
// an existing row. The template and default path tables share one editor class.
contract::RecordWindowSpec spec(const QString &table)
{
    contract::RecordWindowSpec spec;
    spec.table = table;
    // The table name is captured by value because the function object outlives this call and its
    // reference parameter.
    spec.create = [table](fw::FrameworkContext &ctx) -> std::unique_ptr<fw::TFormClassForm> {
        if (table == kProceedingPath)
            return std::make_unique<TEdycjaEtapuPostepowaniaForm>(ctx, nullptr);
        return std::make_unique<TEdycjaEtapuSzablonuForm>(ctx, nullptr);
    };
    // The name field belongs to the common base class, so a single fill function serves both
    // editors.
    spec.fill = [](fw::TFormClassForm *form) {
        static_cast<TEdycjaEtapuForm *>(form)->DBnazwa_etapu->setText(QStringLiteral("Akceptacja"));
    };
    spec.existingRow = [table](FrameworkFixture &f) { return addStage(f, table, f.userId); };
    return spec;
}

// Returns null when the window cannot be shown and activated; callers verify the pointer before
// touching a widget.
std::unique_ptr<TEdycjaEtapuForm> openStage(FrameworkFixture &f, const QString &table, int id, bool editable = true)
{
    auto form = contract::open(spec(table), f, id, editable);
    // The contract returns the general form type. The cast holds because spec() creates only
    // editors derived from TEdycjaEtapuForm, and the released pointer gets its new owner on the
    // next line, so the form is destroyed on the failing path too.
    auto *editor = static_cast<TEdycjaEtapuForm *>(form.release());
    std::unique_ptr<TEdycjaEtapuForm> out(editor);
    if (out && !contract::showAndActivate(out.get()))
        return nullptr;
    return out;
}

// Turns each entry into "data=text", so one list comparison covers the ids, the labels and their
// order.
QStringList itemsOf(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemData(i).toString() + QLatin1Char('=') + combo->itemText(i);
    return out;
}

// Unlike setting the check state, click() also emits the clicked signal, as a user's press would,
// and it does nothing on a disabled box.
void click(QCheckBox *box)
{
    box->click();
}
} // namespace

class TestStageEditors : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("QT_QPA_PLATFORM", "offscreen"); }

    // The closing paths of the record window, for both editors and all three tables.
    void closingPaths_data() { contract::closingPathRows(false); }
    void closingPaths()
    {
        // The template editor runs twice, once for each table it can be bound to.
        for (const QString &table : {kProceedingPath, kTemplatePath, kDefaultPath})
            contract::closingPath(spec(table));
    }

    // The user list: the template editor offers the initiator first, for a
    // default path too; the proceeding's editor offers only active users.
    void userList_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("initiator");
        QTest::newRow("proceeding") << kProceedingPath << false;
        QTest::newRow("template") << kTemplatePath << true;
        QTest::newRow("default path") << kDefaultPath << true;
    }
    void userList()
    {
        QFETCH(QString, table);
        QFETCH(bool, initiator);
        FrameworkFixture f;
        const int gone = f.addUser(QStringLiteral("zenon"), QStringLiteral("no"));
        // Zenon is missing from the expected list for all three tables, so an inactive user must
        // not appear in the template editor either.
        f.exec(QStringLiteral("update uzytkownicy set aktywny = 'no' where id = ?"), {gone});
        auto form = openStage(f, table, addStage(f, table, f.userId));
        QVERIFY(form);
        QStringList expected;
        if (initiator)
            expected << QStringLiteral("-1=(Inicjator postępowania)");
        expected << QStringLiteral("%1=Jan anna (anna)").arg(f.userId) << QStringLiteral("%1=Jan szef (szef)").arg(f.adminId);
        QCOMPARE(itemsOf(form->DBuser), expected);
        // DBuser is one member for both editors, but its object name follows the user column of
        // the table being edited.
        QCOMPARE(form->DBuser->objectName(),
                 table == kProceedingPath ? QStringLiteral("DBuzytkownik_id") : QStringLiteral("DBuczestnik_postepowania_id"));
    }

    // The handler: a position stage opens on "Stanowisko" while positions
    // exist; otherwise the stage is a user stage and saving clears the position.
    void handlerChoice_data()
    {
        QTest::addColumn<bool>("positionStage");
        QTest::addColumn<bool>("positionExists");
        QTest::addColumn<bool>("positionChosen");
        QTest::newRow("user stage") << false << true << false;
        QTest::newRow("position stage") << true << true << true;
        QTest::newRow("position stage, no position left") << true << false << false;
    }
    void handlerChoice()
    {
        QFETCH(bool, positionStage);
        QFETCH(bool, positionExists);
        QFETCH(bool, positionChosen);
        FrameworkFixture f;
        const int position = addPosition(f, QStringLiteral("Kierownik"));
        const int stage = addStage(f, kProceedingPath, positionStage ? 0 : f.userId, positionStage ? position : 0);
        // The position is marked deleted after the stage has stored its id, so the third row opens
        // a stage that still refers to a position no longer on offer.
        if (!positionExists)
            f.exec(QStringLiteral("update roles set sys_deleted = 'yes'"));
        auto form = openStage(f, kProceedingPath, stage);
        QVERIFY(form);
        QCOMPARE(form->StanowiskoRB->isChecked(), positionChosen);
        QCOMPARE(form->StanowiskoRB->isEnabled(), positionExists);
        QCOMPARE(form->DBstanowisko_id->isEnabled(), positionChosen);
        QCOMPARE(form->DBuser->isEnabled(), !positionChosen);
        form->UzytkownikRB->click();
        // A position stage was inserted with a null user, so a user has to be picked before
        // saving.
        form->DBuser->setCurrentIndex(form->DBuser->findData(f.userId));
        form->OkButton->click();
        // Converting a null to int would give 0, the same as a stored 0; coalesce maps null to -99
        // so that the cleared position can be told apart.
        QCOMPARE(f.value(QStringLiteral("select coalesce(stanowisko_id, -99) from postepowania_osoby where id = ?"),
                         {stage})
                     .toInt(),
                 -99);
        QCOMPARE(f.value(QStringLiteral("select uzytkownik_id from postepowania_osoby where id = ?"), {stage}).toInt(),
                 f.userId);
    }

    // A set box and the clear box of the same moment and date exclude each
    // other; a ticked set box enables its count, which starts at 1.
    void dateRuleCouplings_data()
    {
        QTest::addColumn<int>("rule"); // start signal, start validity, end signal, end validity
        QTest::addColumn<bool>("clearFirst");
        // Four rules in two click orders give eight rows.
        for (int rule = 0; rule < 4; ++rule) {
            QTest::addRow("rule %d: set after clear", rule) << rule << true;
            QTest::addRow("rule %d: clear after set", rule) << rule << false;
        }
    }
    void dateRuleCouplings()
    {
        QFETCH(int, rule);
        QFETCH(bool, clearFirst);
        FrameworkFixture f;
        auto form = openStage(f, kProceedingPath, addStage(f, kProceedingPath, f.userId));
        QVERIFY(form);
        const TEdycjaEtapuForm::DateRule &r = form->DateRules.at(rule);
        // The stage was inserted without any rule columns, so no count is open for entry yet.
        QVERIFY(!r.days->isEnabled());
        if (clearFirst) {
            // The first click has to be undone by the second one: whichever box is clicked last
            // stays ticked.
            click(r.clear);
            click(r.set);
            QCOMPARE(r.set->checkState(), Qt::Checked);
            QCOMPARE(r.clear->checkState(), Qt::Unchecked);
            QVERIFY(r.days->isEnabled());
            // The count is optional because the box can be empty; ticking the set box alone brings
            // the 1, as nothing is typed here.
            QCOMPARE(r.days->number(), std::optional<int>(1));
        } else {
            click(r.set);
            click(r.clear);
            QCOMPARE(r.set->checkState(), Qt::Unchecked);
            QCOMPARE(r.clear->checkState(), Qt::Checked);
            QVERIFY(!r.days->isEnabled());
        }
        // No other rule moved.
        for (int other = 0; other < 4; ++other) {
            if (other == rule)
                continue;
            QCOMPARE(form->DateRules.at(other).set->checkState(), Qt::Unchecked);
            QCOMPARE(form->DateRules.at(other).clear->checkState(), Qt::Unchecked);
        }
    }

    // Every setting is written to its column.
    void savesEverySetting()
    {
        FrameworkFixture f;
        // The stage starts with the initiator as its handler, and the expected text below begins
        // with -1 because saving must keep it.
        const int stage = addStage(f, kTemplatePath, -1);
        auto form = openStage(f, kTemplatePath, stage);
        QVERIFY(form);
        QCOMPARE(form->DBuser->currentData().toInt(), -1);
        form->DBnazwa_etapu->setText(QStringLiteral("Zatwierdzenie"));
        form->DBsystemowa_nazwa_etapu->setText(QStringLiteral("zatw_1"));
        click(form->DateRules[1].set);
        // Entered after the click, since ticking the set box starts the count at 1. Index 1 is the
        // start validity rule, hence "yes|14" in the expected text.
        form->DateRules[1].days->setNumber(14);
        click(form->DateRules[2].clear);
        click(form->DBwyslij_przypomnienie);
        // This box starts ticked, so the click turns it off and the column is expected to hold
        // "no".
        click(form->DBetap_aktywny);
        click(form->DBallow_to_accept_stage_by_email);
        // The key goes in after its box is ticked, because OK is refused while e-mail acceptance
        // is on and the key is blank.
        form->DBacceptance_key->setText(QStringLiteral("TAK"));
        click(form->DBadd_summary_to_email);
        form->DBopis_etapu->setPlainText(QStringLiteral("Uwagi do etapu"));
        form->OkButton->click();
        QCOMPARE(form->result(), int(QDialog::Accepted));
        // concat_ws skips nulls, so a column left null would shorten the joined text and fail the
        // comparison.
        QCOMPARE(f.value(QStringLiteral(
                             "select concat_ws('|', uczestnik_postepowania_id, nazwa_etapu, systemowa_nazwa_etapu, "
                             "rozpoczecie_ustaw_date_waznosci, data_waznosci_dni_od_rozpoczecia, "
                             "zakonczenie_wyczysc_date_sygnalizacji, wyslij_przypomnienie, etap_aktywny, "
                             "allow_to_accept_stage_by_email, acceptance_key, add_summary_to_email, opis_etapu) "
                             "from szablony_postepowan_osoby where id = ?"),
                         {stage})
                     .toString(),
                 QStringLiteral("-1|Zatwierdzenie|zatw_1|yes|14|yes|yes|no|yes|TAK|yes|Uwagi do etapu"));
    }

    // E-mail acceptance needs its key; unchecking it empties the key.
    void acceptanceKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("uncheck");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("stored");
        // A refused save must leave the row alone, so the key it was inserted with is still
        // expected.
        QTest::newRow("no key") << "" << false << false << "stary";
        QTest::newRow("only blanks") << "   " << false << false << "stary";
        QTest::newRow("a key") << "tak" << false << true << "tak";
        QTest::newRow("unchecked: key emptied") << "tak" << true << true << "";
    }
    void acceptanceKey()
    {
        QFETCH(QString, key);
        QFETCH(bool, uncheck);
        FrameworkFixture f;
        // Acceptance is already on in the stored row, so the key field is enabled from the start
        // and "stary" shows whether a save took place.
        const int stage = addStage(f, kProceedingPath, f.userId, 0, QStringLiteral("allow_to_accept_stage_by_email, "
                                                                                   "acceptance_key"),
                                   QStringLiteral("'yes', 'stary'"));
        auto form = openStage(f, kProceedingPath, stage);
        QVERIFY(form);
        QVERIFY(form->DBacceptance_key->isEnabled());
        form->DBacceptance_key->setText(key);
        // The typed "tak" is still in the field here, so the empty text proves that unchecking
        // cleared it. Saving then needs no key.
        if (uncheck) {
            click(form->DBallow_to_accept_stage_by_email);
            QVERIFY(!form->DBacceptance_key->isEnabled());
            QCOMPARE(form->DBacceptance_key->text(), QString());
        }
        form->OkButton->click();
        QFETCH(bool, saved);
        // An accepted save closes the window; a refused one leaves it open after a single message.
        QCOMPARE(form->isVisible(), !saved);
        if (!saved) {
            QCOMPARE(f.answerer.boxes().size(), 1);
            QCOMPARE(f.answerer.boxes().first().text, QStringLiteral("Nie wprowadziłeś klucza odpowiedzi."));
            QCOMPARE(f.answerer.boxes().first().caption, QStringLiteral("Etap postępowania"));
        }
        // A null reads back as an empty string too, so the unchecked row accepts either form in
        // the column.
        QTEST(f.value(QStringLiteral("select acceptance_key from postepowania_osoby where id = ?"), {stage}).toString(),
              "stored");
    }

    // A read-only editor shows the values; the notes are read-only and the choices disabled.
    void readOnly()
    {
        FrameworkFixture f;
        // The stored row has the start signal rule set with 3 days. Its count would be open in an
        // editable window, so finding it disabled below shows the effect of read-only mode.
        const int stage = addStage(f, kDefaultPath, f.userId, 0, QStringLiteral("opis_etapu, "
                                                                               "rozpoczecie_ustaw_date_sygnalizacji, "
                                                                               "data_sygnalizacji_dni_od_rozpoczecia"),
                                   QStringLiteral("'Notatka', 'yes', 3"));
        auto form = openStage(f, kDefaultPath, stage, false);
        QVERIFY(form);
        QCOMPARE(form->DBopis_etapu->toPlainText(), QStringLiteral("Notatka"));
        // The notes stay enabled so that long text can still be scrolled and selected, which a
        // disabled field would prevent.
        QVERIFY(form->DBopis_etapu->isEnabled());
        QVERIFY(form->DBopis_etapu->isReadOnly());
        QVERIFY(!form->UzytkownikRB->isEnabled());
        QVERIFY(!form->StanowiskoRB->isEnabled());
        QVERIFY(!form->DBuser->isEnabled());
        QCOMPARE(form->DateRules[0].days->number(), std::optional<int>(3));
        QVERIFY(!form->DateRules[0].days->isEnabled());
        QVERIFY(!form->DateRules[0].daysLabel->isEnabled());
        QVERIFY(!form->OkButton->isVisible());
    }
};

QTEST_MAIN(TestStageEditors)
#include "tst_stageeditors.moc"
