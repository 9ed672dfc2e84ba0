/*
 * Drives record windows as a user would, by typing, clicking and closing, and then reads the
 * database, the logs and the message boxes to see what each path left behind. The shared checks in
 * the contract namespace run over two windows, each described by a RecordWindowSpec: a probe form
 * with many kinds of editor and a dictionary window of the application. The remaining tests open a
 * window, register a callback with answerWindow, and call showModal, which blocks while the
 * callback works the window. The callback therefore has to be registered first, and what it sees
 * is kept in local variables and checked after showModal returns.
 */
#include "tests/support/recordwindowcontract.h"

#include "framework/widgets/nullablespinbox.h"
#include "framework/windows/konfiguracjapozycjenowaform.h"
#include "shell/core/helpers/formatsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include <ctime>

using namespace arvena;
using namespace arvena::fw;
using namespace arvena::test;

namespace {
// Local time is Warsaw's, so that a shift of date-times on their way to the
// server and back would show.
const bool kWarsawTime = [] {
    // Set during static initialisation, ahead of main and the application object; tzset then makes
    // the C library take up the new zone.
    qputenv("TZ", "Europe/Warsaw");
    tzset();
    return true;
}();

// Given to the windows as their module and used again to pick their entries out of the operation
// log.
const QString kModule = QStringLiteral("moduly_kontrahenci"); // logged and audited

// A record window with an editor of most kinds over the probe table; its own
// save writes a child row and then does what the test says.
class ProbeForm : public TFormClassForm {
public:
    // The two failures reach the base window by different routes, a false return and an exception,
    // and both have to undo what SaveFields has already written.
    enum class OwnSave {
        Succeeds,
        Refuses,
        Throws
    };

    // An editor is named "DB" followed by its column, and the tests cut off those two letters to
    // find its binding. The order of these calls matters too: nazwa comes first and gets the focus
    // on opening, Enter moves from aktywny to opcje, and the edit log lists changes in this order.
    ProbeForm(FrameworkContext &ctx) : TFormClassForm(ctx, nullptr)
    {
        setObjectName(QStringLiteral("ProbeForm"));
        setWindowTitle(QStringLiteral("Próba"));
        auto f = fields(firstPage());
        // Unique makes OK look for another row with the same value; RecordTitle is combined with
        // it as a flag.
        f.text(QStringLiteral("DBnazwa"), QStringLiteral("Nazwa"), Unique | RecordTitle);
        f.text(QStringLiteral("DBliczba"), QStringLiteral("Liczba"));
        f.spin(QStringLiteral("DBilosc"), QStringLiteral("Ilość"));
        f.currency(QStringLiteral("DBkwota"), QStringLiteral("Kwota"));
        f.date(QStringLiteral("DBdata"), QStringLiteral("Data"));
        f.dateTime(QStringLiteral("DBtermin"), QStringLiteral("Termin"));
        f.time(QStringLiteral("DBgodzina"), QStringLiteral("Godzina"));
        f.check(QStringLiteral("DBaktywny"), QStringLiteral("Aktywny"));
        // The keys are what is stored, wrapped in semicolons, and the texts go into opcje_text:
        // checking the second entry alone gives ';7;' and 'Siedem'.
        f.checkList(QStringLiteral("DBopcje"), QStringLiteral("Opcje"),
                    {{3, QStringLiteral("Trzy")}, {7, QStringLiteral("Siedem")}});
        f.lookup(QStringLiteral("DBrodzaj"), QStringLiteral("Rodzaj"),
                 {{5, QStringLiteral("Pięć")}, {6, QStringLiteral("Sześć")}});
        // DataAudit sends changes of this column to sys_data_audits as well. The column is really
        // "R1_nazwa", while the binding and the audit use the lower-case name.
        f.text(QStringLiteral("DBr1_nazwa"), QStringLiteral("Osoba"), DataAudit);
        f.memo(QStringLiteral("DBuwagi"), QStringLiteral("Uwagi"));
    }

    // Read at each save, so a test can let the first OK fail and the second one succeed on the
    // same window.
    OwnSave ownSave = OwnSave::Succeeds;
    bool refuseClose = false; // as with files still in transfer

protected:
    // Asked both when the window is closed and when a sign-out tries to reject it.
    bool CanClose() override { return !refuseClose; }
    // Writes the child row before it looks at ownSave, so that a failed save has something to roll
    // back. The row must already have an id, because the child refers to it.
    bool SaveFields() override
    {
        context().db.exec(
            QStringLiteral("insert into rw_probe_child (probe_id, opis) values (%1, 'dziecko')").arg(id()));
        if (ownSave == OwnSave::Throws)
            throw Exception(QStringLiteral("zapis nie powiódł się"));
        return ownSave == OwnSave::Succeeds;
    }
};

// The probe window with an editor of a column added later.
class ExtendedProbeForm : public ProbeForm {
public:
    // The base constructor runs first, so this editor is added after the others.
    ExtendedProbeForm(FrameworkContext &ctx) : ProbeForm(ctx)
    {
        fields(firstPage()).text(QStringLiteral("DBcln_dodatkowe"), QStringLiteral("Dodatkowe"));
    }
};

// Gives null when there is no line edit of that name, and callers use the result unchecked, so the
// name has to match an editor built above.
QLineEdit *edit(QWidget *form, const QString &name)
{
    return form->findChild<QLineEdit *>(name);
}

// Describes the probe window to the shared checks. The callbacks capture nothing and take the
// fixture or the form as an argument, so one spec can serve several fixtures.
contract::RecordWindowSpec probeSpec()
{
    contract::RecordWindowSpec spec;
    spec.table = QStringLiteral("rw_probe");
    spec.module = kModule;
    spec.create = [](FrameworkContext &ctx) { return std::make_unique<ProbeForm>(ctx); };
    // Keeps a name that is already there and changes liczba, so the same function makes a valid
    // new row ("Nowy", 42) and an edit of an existing one, where "Ala" stays.
    spec.fill = [](TFormClassForm *form) {
        if (edit(form, "DBnazwa")->text().isEmpty())
            edit(form, "DBnazwa")->setText(QStringLiteral("Nowy"));
        edit(form, "DBliczba")->setText(QStringLiteral("42"));
    };
    // The probe tables are not part of the ordinary schema. Tests below that open the window
    // themselves call createProbeTables on their own.
    spec.prepare = [](FrameworkFixture &f) { f.createProbeTables(); };
    // The row has no creator and no lock is written, so it can be opened for editing at once.
    spec.existingRow = [](FrameworkFixture &f) {
        return f.insert(QStringLiteral("insert into rw_probe (nazwa, \"R1_nazwa\", sys_user) values "
                                       "('Ala', 'Osoba', 0) returning id"));
    };
    return spec;
}

// The same description for a real dictionary window. It sets no prepare, since its table is
// already in the fixture's database.
contract::RecordWindowSpec dictionarySpec()
{
    contract::RecordWindowSpec spec;
    spec.table = QStringLiteral("statusy_postepowan");
    spec.module = QStringLiteral("ustawienia_statusy_postepowan");
    spec.create = [](FrameworkContext &ctx) { return std::make_unique<TKonfiguracjaPozycjeNowaForm>(ctx, nullptr); };
    spec.fill = [](TFormClassForm *form) { edit(form, "DBNazwa")->setText(QStringLiteral("Zawieszone")); };
    spec.existingRow = [](FrameworkFixture &f) {
        return f.insert(QStringLiteral("insert into statusy_postepowan (nazwa, ordering, sys_user) "
                                       "values ('W toku', 1, 0) returning id"));
    };
    return spec;
}

// The settings are global to the process. Dates typed and expected below, such as 29.02.2024,
// depend on this format.
void useDottedDates()
{
    FormatSettings s;
    s.shortDateFormat = QStringLiteral("dd.MM.yyyy");
    SetFormatSettings(s);
}

// Reduces the answered boxes to their texts, so that a test can compare the whole list at once; an
// empty list then proves that no box appeared.
QStringList boxTexts(const DialogAnswerer &answerer)
{
    QStringList out;
    for (const auto &b : answerer.boxes())
        out << b.text;
    return out;
}
} // namespace

// A slot that ends in _data feeds the rows of its namesake. The contract slots pass a freshly
// built spec, so they share no state through it.
class TestRecordWindow : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row, with cleanup after it even when a check fails, so
    // the date format does not leak into the next one.
    void init() { useDottedDates(); }
    void cleanup() { ResetFormatSettings(); }

    void probeClosingPaths_data() { contract::closingPathRows(); }
    void probeClosingPaths() { contract::closingPath(probeSpec()); }
    void probeLiveLock_data() { contract::liveLockRows(); }
    void probeLiveLock() { contract::liveLock(probeSpec()); }
    void probeTakenOverCannotSave() { contract::takenOverWindowCannotSave(probeSpec()); }
    void probeStaleLockAndSecondWindow() { contract::staleLockAndSecondWindow(probeSpec()); }
    void probeSignOut() { contract::signOutWithWindowOpen(probeSpec()); }

    // The same checks over the dictionary window, so that behaviour proved on the probe also holds
    // for a window the application really uses.
    void dictionaryClosingPaths_data() { contract::closingPathRows(); }
    void dictionaryClosingPaths() { contract::closingPath(dictionarySpec()); }
    void dictionaryLiveLock_data() { contract::liveLockRows(); }
    void dictionaryLiveLock() { contract::liveLock(dictionarySpec()); }
    void dictionaryTakenOverCannotSave() { contract::takenOverWindowCannotSave(dictionarySpec()); }
    void dictionaryStaleLockAndSecondWindow() { contract::staleLockAndSecondWindow(dictionarySpec()); }
    void dictionarySignOut() { contract::signOutWithWindowOpen(dictionarySpec()); }

    // A window that refuses to close (files still in transfer) stops the
    // sign-out and keeps its row; once it may close, the sign-out goes on.
    void windowRefusingToCloseStopsTheSignOut()
    {
        FrameworkFixture f;
        f.createProbeTables();
        // Row 0 asks for a new record, which is inserted on opening; the count at the end shows
        // that it was removed again.
        auto form = contract::open(probeSpec(), f, 0);
        QVERIFY(form);
        // Holds because the spec's create builds a ProbeForm; a spec for another window would make
        // this cast invalid.
        auto *probe = static_cast<ProbeForm *>(form.get());
        probe->refuseClose = true;
        // Collects the steps as text, because QVERIFY and QCOMPARE leave with a plain return and
        // so cannot be used in a lambda that returns a value.
        QString seen;
        f.answerer.answerWindow([&](QObject *) {
            contract::showAndActivate(probe);
            // False means that some window refused. The refusal must leave this one open for the
            // next step.
            seen += fw::rejectRecordWindows(f.ctx) ? "closed " : "refused ";
            // Closing by hand goes through the same question as the sign-out, so the window has to
            // be still visible afterwards.
            probe->close();
            seen += probe->isVisible() ? "open " : "gone ";
            probe->refuseClose = false;
            seen += fw::rejectRecordWindows(f.ctx) ? "closed" : "refused";
            return probe->result();
        });
        QCOMPARE(form->showModal(), int(QDialog::Rejected));
        QCOMPARE(seen, QString("refused open closed"));
        QCOMPARE(f.count("select count(*) from rw_probe"), 0);
    }

    void dictionaryShowsTheModuleCaptionAndNeedsAName()
    {
        // OK with an empty name must show one box, keep the window open and put the cursor in the
        // field at fault.
        FrameworkFixture f;
        auto form = contract::open(dictionarySpec(), f, 0);
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QString("Moduł"));
        f.answerer.answerWindow([&](QObject *) {
            contract::showAndActivate(form.get());
            form->OkButton->click();
            const bool stayed = form->isVisible() && form->focusWidget() == edit(form.get(), "DBNazwa");
            form->close();
            // -1 is neither Accepted nor Rejected, so it cannot be mistaken for a real outcome of
            // the dialog.
            return stayed ? form->result() : -1;
        });
        QCOMPARE(form->showModal(), int(QDialog::Rejected));
        QCOMPARE(boxTexts(f.answerer), QStringList({"Wypełnij pole \"Nazwa\"."}));
    }

    // The window's own save fails after writing a child row: nothing of the
    // save stays, the row keeps its values and its lock, the window stays open;
    // a second OK then saves everything.
    void failedOwnSaveLeavesNothing_data()
    {
        QTest::addColumn<int>("ownSave");
        QTest::newRow("refuses") << int(ProbeForm::OwnSave::Refuses);
        QTest::newRow("throws") << int(ProbeForm::OwnSave::Throws);
    }
    void failedOwnSaveLeavesNothing()
    {
        QFETCH(int, ownSave);
        FrameworkFixture f;
        f.createProbeTables();
        const contract::RecordWindowSpec spec = probeSpec();
        const int id = spec.existingRow(f);
        auto form = contract::open(spec, f, id);
        QVERIFY(form);
        auto *probe = static_cast<ProbeForm *>(form.get());
        // Set after opening and before the window is shown, so the first OK is the one that fails.
        probe->ownSave = ProbeForm::OwnSave(ownSave);
        bool stayedOpen = false;
        f.answerer.answerWindow([&](QObject *) {
            contract::showAndActivate(probe);
            edit(probe, "DBnazwa")->setText("Zmieniona");
            edit(probe, "DBr1_nazwa")->setText("Nowa osoba");
            probe->OkButton->click();
            // Both buttons have to be usable again, CloseOK must not have been set by the failed
            // attempt, and the typed name must still be in its editor.
            stayedOpen = probe->isVisible() && probe->OkButton->isEnabled() && probe->CancelButton->isEnabled()
                         && !probe->CloseOK && edit(probe, "DBnazwa")->text() == "Zmieniona";
            // Nothing is typed again: the second OK has to find the changes still pending and
            // write them all.
            probe->ownSave = ProbeForm::OwnSave::Succeeds;
            probe->OkButton->click();
            return probe->result();
        });
        QCOMPARE(form->showModal(), int(QDialog::Accepted));
        QVERIFY(stayedOpen);
        // Just the exception is reported to the user. A refusal by returning false adds no error
        // of its own, since the window is expected to have explained itself.
        QCOMPARE(f.errors,
                 ownSave == int(ProbeForm::OwnSave::Throws) ? QStringList{"zapis nie powiódł się"} : QStringList{});
        // Only the second save is there: one edit log, one audit, one child row.
        QCOMPARE(contract::logOperations(f, kModule), QStringList({"view", "edit"}));
        QCOMPARE(f.count("select count(*) from sys_data_audits where record_id = ? and field_name = 'r1_nazwa'", {id}),
                 1);
        // SaveFields ran twice and inserted a child each time, so a count of 2 would mean that the
        // first insert outlived its failed save.
        QCOMPARE(f.count("select count(*) from rw_probe_child where probe_id = ?", {id}), 1);
        // The log keeps the value from before the window was opened, Ala, and not one from the
        // failed attempt.
        QCOMPARE(f.value("select sys_field || ':' || sys_value || '>' || sys_new_value from sys_logs_fields F "
                         "join sys_logs L on L.id = F.sys_log_id where L.operation_type = 'edit' "
                         "and F.sys_field = 'nazwa'")
                     .toString(),
                 QString("nazwa:Ala>Zmieniona"));
        // The window is destroyed before the lock column is read: by then it has to be 0 again.
        form.reset();
        QCOMPARE(f.value("select nazwa || ':' || sys_edit_user from rw_probe where id = ?", {id}).toString(),
                 QString("Zmieniona:0"));
    }

    // Each row types one text into one editor of a new record. With a box text given, the save has
    // to be refused with exactly that message; with none, the row is saved and the SQL in stored
    // is evaluated on it.
    void validationAndTypes_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("box");    // empty: the row is saved
        QTest::addColumn<QString>("stored"); // SQL over the saved row
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("otherState"); // of the other row holding "Ala"
        // A bold caption marks a required field. Making the caption italic as well, or giving it
        // tag 1, lifts the requirement, as the next two rows show.
        QTest::newRow("bold label, empty") << "DBliczba"
                                           << ""
                                           << "bold"
                                           << "Wypełnij pole \"Liczba\"."
                                           << ""
                                           << ""
                                           << "no";
        QTest::newRow("bold italic label, empty") << "DBliczba"
                                                  << ""
                                                  << "bold italic"
                                                  << ""
                                                  << "coalesce(liczba::text, 'NULL')"
                                                  << "NULL"
                                                  << "no";
        QTest::newRow("bold label with tag 1, empty") << "DBliczba"
                                                      << ""
                                                      << "tag 1"
                                                      << ""
                                                      << "coalesce(liczba::text, 'NULL')"
                                                      << "NULL"
                                                      << "no";
        // Uniqueness ignores case, so ALA collides with the Ala of the other row.
        QTest::newRow("navy label, value taken in another case")
            << "DBnazwa"
            << "ALA"
            << ""
            << "W bazie występuje już wartość wprowadzona w polu \"Nazwa\"."
            << ""
            << ""
            << "no";
        // A row that another user has not confirmed yet already occupies its value; otherwise both
        // could be saved with the same name.
        QTest::newRow("navy label, value of another's unconfirmed new row")
            << "DBnazwa"
            << "ala"
            << ""
            << "W bazie występuje już wartość wprowadzona w polu \"Nazwa\"."
            << ""
            << ""
            << "new";
        // A row in state 'yes' counts as deleted and gives its value free.
        QTest::newRow("navy label, value of a deleted row") << "DBnazwa"
                                                            << "Ala"
                                                            << ""
                                                            << ""
                                                            << "nazwa"
                                                            << "Ala"
                                                            << "yes";
        // With a scope, just rows with the same rodzaj compete. The other row has 5 and this
        // window has none chosen, so the same name is allowed.
        QTest::newRow("navy label scoped to another sub-id") << "DBnazwa"
                                                             << "ALA"
                                                             << "scoped"
                                                             << ""
                                                             << "nazwa"
                                                             << "ALA"
                                                             << "no";
        // The text is checked against the column's type before anything is written, and the
        // message quotes it as typed.
        QTest::newRow("letters in an integer column") << "DBliczba"
                                                      << "12a"
                                                      << ""
                                                      << "Nieprawidłowa wartość: \"12a\"."
                                                      << ""
                                                      << ""
                                                      << "no";
        // Stored with character references for the quotes; when the row is opened again, the
        // editor has to show the plain quotes.
        QTest::newRow("quotes kept in stored form") << "DBnazwa"
                                                    << "Firma \"X\" i 'Y'"
                                                    << ""
                                                    << ""
                                                    << "nazwa"
                                                    << "Firma &#34;X&#34; i &#39;Y&#39;"
                                                    << "no";
        QTest::newRow("emptied text is NULL") << "DBr1_nazwa"
                                              << ""
                                              << ""
                                              << ""
                                              << "coalesce(\"R1_nazwa\", 'NULL')"
                                              << "NULL"
                                              << "no";
        // Saved with a point and shown with a comma again, with no digit lost on the way.
        QTest::newRow("17-digit decimal with a comma") << "DBkwota"
                                                       << "12345678901234,56"
                                                       << ""
                                                       << ""
                                                       << "kwota::text"
                                                       << "12345678901234.56"
                                                       << "no";
        QTest::newRow("date-time before the spring change") << "DBtermin"
                                                            << "31.03.2024 01:30"
                                                            << ""
                                                            << ""
                                                            << "to_char(termin, 'YYYY-MM-DD HH24:MI:SS')"
                                                            << "2024-03-31 01:30:00"
                                                            << "no";
        // In July Warsaw is two hours ahead of UTC, so a conversion on the way would store 21:45,
        // and one the other way would move it to the next day.
        QTest::newRow("summer date-time") << "DBtermin"
                                          << "01.07.2024 23:45"
                                          << ""
                                          << ""
                                          << "to_char(termin, 'YYYY-MM-DD HH24:MI:SS')"
                                          << "2024-07-01 23:45:00"
                                          << "no";
        // The 30th of February is refused, not rolled over into March.
        QTest::newRow("impossible date") << "DBdata"
                                         << "30.02.2024"
                                         << ""
                                         << "Nieprawidłowa wartość: \"30.02.2024\"."
                                         << ""
                                         << ""
                                         << "no";
    }
    void validationAndTypes()
    {
        QFETCH(QString, editor);
        QFETCH(QString, typed);
        QFETCH(QString, label);
        QFETCH(QString, box);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QFETCH(QString, otherState);
        FrameworkFixture f;
        f.createProbeTables();
        const contract::RecordWindowSpec spec = probeSpec();
        // The competitor for the unique check: it belongs to the administrator and takes its state
        // from the data row.
        f.exec("insert into rw_probe (nazwa, rodzaj, sys_user, sys_deleted) values ('Ala', 5, ?, ?)",
               {f.adminId, otherState});
        auto form = contract::open(spec, f, 0);
        QVERIFY(form);
        QLineEdit *target = edit(form.get(), editor);
        // mid(2) drops the "DB" prefix, leaving the column name that the bindings are keyed by.
        QLabel *caption = form->bindings().find(editor.mid(2))->label();
        QFont font = caption->font();
        if (label == "bold" || label == "bold italic" || label == "tag 1")
            FormBuilder::setRequired(caption, true);
        if (label == "bold italic") {
            // Read again because setRequired has just changed the caption; the copy taken above
            // would put back the old font and lose the bold.
            font = caption->font();
            font.setItalic(true);
            caption->setFont(font);
        }
        if (label == "tag 1")
            caption->setProperty("tag", 1);
        // Names the column that limits the unique check, here rodzaj.
        if (label == "scoped")
            target->setProperty("uniqueScope", "rodzaj");
        // A new record has its id from the moment it is opened. It is kept here because the form
        // is destroyed before the database is checked.
        const int id = form->id();
        f.answerer.answerWindow([&](QObject *) {
            contract::showAndActivate(form.get());
            // Fill comes first and makes the rest of the form valid, then the text under test
            // overwrites its field. For an empty liczba this means that 42 is replaced by nothing.
            spec.fill(form.get());
            target->setText(typed);
            form->OkButton->click();
            // Still visible means that OK was refused. The focus must then be on the field at
            // fault, and the window is closed by hand, since showModal would otherwise not return.
            if (form->isVisible()) {
                if (form->focusWidget() != target)
                    return -1;
                form->close();
            }
            return form->result();
        });
        const int result = form->showModal();
        form.reset();
        if (!box.isEmpty()) {
            QCOMPARE(boxTexts(f.answerer), QStringList{box});
            QCOMPARE(result, int(QDialog::Rejected));
            // Closing without a successful OK removes the row inserted on opening, and nothing is
            // logged for it.
            QCOMPARE(f.count("select count(*) from rw_probe where id = ?", {id}), 0);
            QCOMPARE(f.count("select count(*) from sys_logs"), 0);
            return;
        }
        QCOMPARE(boxTexts(f.answerer), QStringList());
        QCOMPARE(result, int(QDialog::Accepted));
        // The expression is set into the statement by arg, because a column or function cannot be
        // a bound value; the id is bound.
        QCOMPARE(f.value(QStringLiteral("select %1 from rw_probe where id = ?").arg(stored), {id}).toString(),
                 expected);
        // Read back, the editor shows what was typed.
        auto again = contract::open(spec, f, id, false);
        QVERIFY(again);
        QCOMPARE(edit(again.get(), editor)->text(), typed);
    }

    void everyKindIsWrittenAndLoggedWithItsText()
    {
        FrameworkFixture f;
        f.createProbeTables();
        const contract::RecordWindowSpec spec = probeSpec();
        // An existing row is used, since the log entry of an edit lists old and new values.
        const int id = spec.existingRow(f);
        auto form = contract::open(spec, f, id);
        QVERIFY(form);
        f.answerer.answerWindow([&](QObject *) {
            contract::showAndActivate(form.get());
            // Set through the widget's own setter, as the spin box is not one of the line edits
            // that the helper returns by this name.
            form->findChild<NullableSpinBox *>("DBilosc")->setNumber(-3);
            edit(form.get(), "DBdata")->setText("29.02.2024");
            edit(form.get(), "DBgodzina")->setText("08:05");
            form->findChild<QCheckBox *>("DBaktywny")->setChecked(true);
            // Item 1 is the second entry, with key 7, and index 1 of the lookup below is key 6:
            // the positions follow the lists given in the constructor.
            form->findChild<QListWidget *>("DBopcje")->item(1)->setCheckState(Qt::Checked);
            form->findChild<QComboBox *>("DBrodzaj")->setCurrentIndex(1);
            form->findChild<QPlainTextEdit *>("DBuwagi")->setPlainText("długi opis");
            form->OkButton->click();
            return form->result();
        });
        QCOMPARE(form->showModal(), int(QDialog::Accepted));
        // concat_ws leaves out NULLs together with their separator, so a column that was not
        // written makes the whole text shorter and the comparison fails.
        QCOMPARE(f.value("select concat_ws('|', ilosc, data, godzina, aktywny, opcje, opcje_text, rodzaj, uwagi) "
                         "from rw_probe where id = ?",
                         {id})
                     .toString(),
                 QString("-3|2024-02-29|08:05:00|yes|;7;|Siedem|6|długi opis"));
        // Displayed texts go to the log; a memo is never logged.
        QSqlQuery q(f.db());
        // Opening the row logged a view as well, so the query is limited to the edit; ordering
        // keeps the fields in a fixed sequence.
        q.exec("select sys_field, sys_new_value, sys_value from sys_logs_fields F join sys_logs L "
               "on L.id = F.sys_log_id where L.operation_type = 'edit' order by F.ordering");
        QStringList logged;
        while (q.next())
            logged << q.value(0).toString() + ":" + q.value(1).toString() + "<" + q.value(2).toString();
        // New value before the "<", old one after it. Codes appear as their captions, 6 as Sześć
        // and yes as TAK. aktywny alone has an old text, because its default was 'no'.
        QCOMPARE(logged, QStringList({"ilosc:-3<", "data:29.02.2024<", "godzina:08:05<", "aktywny:TAK<NIE",
                                      "opcje:Siedem<", "rodzaj:Sześć<"}));
    }

    // The connection was lost while the row was open; another client took the
    // row meanwhile, saved and closed. OK names him, and the typed text stays.
    void rowTakenWhileTheConnectionWasAway()
    {
        FrameworkFixture f;
        f.createProbeTables();
        const contract::RecordWindowSpec spec = probeSpec();
        const int id = spec.existingRow(f);
        auto form = contract::open(spec, f, id);
        QVERIFY(form);
        // The window is open and believes it holds the row, but its advisory lock went with the
        // session.
        QVERIFY(terminateBackend(f.db()));
        {
            // Everything the other client does ends with this block, connection included, so the
            // row is free again when OK is pressed.
            auto other = f.otherWorkstation();
            EditLock theirs;
            int seen = 0;
            QCOMPARE(theirs.acquire(other->database(), spec.table, id, "no", f.adminId, &seen),
                     EditLock::Outcome::Taken);
            // sys_edit records who saved last. The lock column is back to 0 after the release, yet
            // the message has to name this user.
            db::execute(other->database(), "update rw_probe set nazwa = 'ich', sys_edit = ? where id = ?",
                        {f.adminId, id});
            QVERIFY(theirs.release(true, true, false));
        }
        bool stayed = false;
        f.answerer.answerWindow([&](QObject *) {
            contract::showAndActivate(form.get());
            edit(form.get(), "DBnazwa")->setText("moje");
            form->OkButton->click();
            stayed = form->isVisible() && edit(form.get(), "DBnazwa")->text() == QLatin1String("moje");
            // Leaves the window through reject, so that showModal returns after the refused save.
            form->reject();
            return form->result();
        });
        form->showModal();
        QVERIFY(stayed);
        QCOMPARE(boxTexts(f.answerer), QStringList{"Ten rekord jest teraz edytowany przez użytkownika \"Jan szef\"."});
        // The other user's value stands, and the rejected window neither overwrote it nor left a
        // lock.
        QCOMPARE(f.value("select nazwa || ':' || sys_edit_user from rw_probe where id = ?", {id}).toString(),
                 QString("ich:0"));
    }

    // A register deletes through a read-only window: free and stale locks do
    // not stop it, a live one does.
    void deleteRecord_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("free") << "none" << true;
        QTest::newRow("stale lock") << "stale" << true;
        QTest::newRow("live lock") << "live" << false;
    }
    void deleteRecord()
    {
        QFETCH(QString, holder);
        QFETCH(bool, deleted);
        FrameworkFixture f;
        f.createProbeTables();
        const contract::RecordWindowSpec spec = probeSpec();
        const int id = spec.existingRow(f);
        auto other = f.otherWorkstation();
        EditLock theirs;
        int seen = 0;
        // A stale lock is first taken like a live one; ending its session below removes the
        // advisory lock and leaves the user id in the row.
        if (holder != "none")
            QCOMPARE(theirs.acquire(other->database(), spec.table, id, "no", f.adminId, &seen),
                     EditLock::Outcome::Taken);
        if (holder == "stale")
            QVERIFY(terminateBackend(other->database())); // its client is killed
        // Built from the spec directly, so the module name has to be set by hand: it is what the
        // log entry is found by.
        auto form = spec.create(f.ctx);
        form->_ModuleName = kModule;
        // Set before SetId opens the row. The log expected below holds no view entry for this
        // opening, just the delete.
        form->SetFormEditable(false);
        QVERIFY(form->SetId(id, 0, spec.table, QString()));
        QCOMPARE(form->DeleteRecord(), deleted);
        // The row is marked, not removed: sys_deleted becomes 'yes', or stays 'no' when the live
        // lock stops the deletion.
        QCOMPARE(f.value("select sys_deleted from rw_probe where id = ?", {id}).toString(),
                 QString(deleted ? "yes" : "no"));
        QCOMPARE(contract::logOperations(f, kModule), deleted ? QStringList{"delete"} : QStringList{});
        QCOMPARE(boxTexts(f.answerer),
                 deleted ? QStringList{}
                         : QStringList{"Ten rekord jest teraz edytowany przez użytkownika \"Jan szef\"."});
    }

    // Another client added a column after this one read the table's schema:
    // the row brings it, and the schema is read again.
    void columnAddedElsewhereIsBoundWithItsType()
    {
        FrameworkFixture f;
        f.createProbeTables();
        const int id = probeSpec().existingRow(f);
        // Puts the table into the schema cache before the column exists; without this call the
        // first read would already find the new column and prove nothing.
        f.ctx.schemas.get(f.db(), "rw_probe");
        f.execAsOwner("alter table dbo.rw_probe add column cln_dodatkowe varchar(12)");
        ExtendedProbeForm form(f.ctx);
        // SetId fetches the row and SetFields then fills the editors, so the limit checked next is
        // there only after both.
        QVERIFY(form.SetId(id, 0, "rw_probe", QString()));
        form.SetFields();
        // 12 is the length from varchar(12), which the cached schema could not know.
        QCOMPARE(edit(&form, "DBcln_dodatkowe")->maxLength(), 12);
        f.answerer.answerWindow([&](QObject *) {
            contract::showAndActivate(&form);
            edit(&form, "DBcln_dodatkowe")->setText("dopisane");
            form.OkButton->click();
            return form.result();
        });
        QCOMPARE(form.showModal(), int(QDialog::Accepted));
        QCOMPARE(f.value("select cln_dodatkowe from rw_probe where id = ?", {id}).toString(), QString("dopisane"));
    }

    void anonymizeRecord()
    {
        FrameworkFixture f;
        // The account is created inactive, and the check below expects it to be inactive still.
        const int id = f.addUser("ola", "no");
        // The base window without a single editor is enough, since the action works on the record
        // and not on what is shown.
        TFormClassForm form(f.ctx, nullptr);
        form._ModuleName = QStringLiteral("ustawienia_uzytkownicy");
        f.signIn(f.adminId);
        form.SetFormEditable(false);
        QVERIFY(form.SetId(id, 0, "uzytkownicy", QString()));
        // Gives no result to check, so a failure would show in the list of errors, which is
        // compared first.
        form.AnonymizeRecord();
        QCOMPARE(f.errors, QStringList());
        // The name is replaced by a fixed text that carries the row's id, so anonymised users can
        // still be told apart.
        QCOMPARE(f.value("select imie_nazwisko || ':' || aktywny from uzytkownicy where id = ?", {id}).toString(),
                 QString("Użytkownik zanonimizowany (%1):no").arg(id));
        // The newest entry of the record is taken, because earlier operations on it may have been
        // logged too.
        QCOMPARE(f.value("select operation_type from sys_logs where record_id = ? order by id desc limit 1", {id})
                     .toString(),
                 QString("anonymize"));
    }

    // A new or an edited row: the first editor has the focus, so typing goes
    // into it, and Enter there confirms what was typed.
    void typingGoesToTheFirstEditorAndEnterConfirms_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::newRow("add") << true;
        QTest::newRow("edit") << false;
    }
    void typingGoesToTheFirstEditorAndEnterConfirms()
    {
        QFETCH(bool, adding);
        FrameworkFixture f;
        f.createProbeTables();
        // 0 opens a new record, otherwise the row named Ala is edited.
        const int existing = adding ? 0 : probeSpec().existingRow(f);
        auto form = contract::open(probeSpec(), f, existing);
        QVERIFY(form);
        QString focused;
        f.answerer.answerWindow([&](QObject *) {
            contract::showAndActivate(form.get());
            // Asked from the application, not from the form: this is where real key presses would
            // go.
            QWidget *target = QApplication::focusWidget();
            focused = target ? target->objectName() : QString();
            if (!target)
                return -1;
            // Selecting the text makes the typing replace it; with the cursor at one end, the old
            // name would stay beside the new one.
            if (auto *line = qobject_cast<QLineEdit *>(target))
                line->selectAll();
            QTest::keyClicks(target, "Wpisana");
            QTest::keyClick(target, Qt::Key_Return);
            // Return has to have closed the window; one that is still open gives -1.
            return form->isVisible() ? -1 : form->result();
        });
        QCOMPARE(form->showModal(), int(QDialog::Accepted));
        QCOMPARE(focused, QStringLiteral("DBnazwa"));
        QCOMPARE(f.value("select nazwa from rw_probe where id = ?", {form->id()}).toString(), QStringLiteral("Wpisana"));
    }

    // Pages that cannot be chosen are skipped by Prev and Next; Enter moves
    // from a check box to the next editor and stays in a multi-line one;
    // section labels are underlined.
    void pagesKeysAndSections()
    {
        // The steps are gathered in one string, a letter or digit for each, and compared at the
        // end with "N-2PEM".
        FrameworkFixture f;
        f.createProbeTables();
        auto form = contract::open(probeSpec(), f, 0);
        QVERIFY(form);
        auto *second = new QWidget;
        auto *third = new QWidget;
        // The tab widget takes the page as its child, so it is destroyed together with the form.
        form->PC->addTab(second, "Druga");
        form->PC->addTab(third, "Trzecia");
        // Builds into the third page but registers with the window's own bindings, which are
        // handed out as const.
        QLabel *section =
            FormBuilder(third, const_cast<EditorBindings &>(form->bindings())).section("Sekcja", "Sekcja");
        // With page 1 disabled and page 2 still enabled, Next has somewhere to go from page 0,
        // hence the first "N".
        form->PC->setTabEnabled(1, false);
        QString seen;
        f.answerer.answerWindow([&](QObject *) {
            contract::showAndActivate(form.get());
            seen += form->NextButton->isEnabled() ? "N" : "-";
            form->PC->setTabEnabled(2, false);
            // Disabling another tab does not change the current page, so nothing signals it and
            // the buttons are refreshed by hand. No page is left to go to, hence "-".
            form->PCChange();
            seen += form->NextButton->isEnabled() ? "N" : "-";
            form->PC->setTabEnabled(2, true);
            form->PCChange();
            // Jumps over the disabled page from 0 to 2. Prev is then enabled because page 0 can be
            // chosen, which gives "2P".
            form->NextButton->click();
            seen += QString::number(form->PC->currentIndex());
            seen += form->PrevButton->isEnabled() ? "P" : "-";
            // The check box and the memo are on the first page, and a widget on a hidden page
            // would not take the focus.
            form->PC->setCurrentIndex(0);
            auto *active = form->findChild<QCheckBox *>("DBaktywny");
            active->setFocus();
            QTest::keyClick(active, Qt::Key_Return);
            // "E" when Enter has moved on to the check list, the editor declared right after the
            // check box.
            seen += form->focusWidget() == form->findChild<QListWidget *>("DBopcje") ? "E" : "-";
            auto *memo = form->findChild<QPlainTextEdit *>("DBuwagi");
            memo->setFocus();
            QTest::keyClick(memo, Qt::Key_Return);
            // "M" when Enter put a line break into the memo and the focus stayed: one "\n" and
            // nothing else.
            seen += form->focusWidget() == memo && memo->toPlainText() == "\n" ? "M" : "-";
            form->close();
            return form->result();
        });
        form->showModal();
        QCOMPARE(seen, QString("N-2PEM"));
        // The line is a separate frame on the page, found by the section's name with "_underline"
        // added.
        auto *line = third->findChild<QFrame *>("Sekcja_underline");
        QVERIFY(line);
        // Measured from the top of the label, so its height does not matter: the line is 16 pixels
        // below.
        QCOMPARE(line->geometry().top(), section->geometry().top() + 16);
    }
};

// Widgets need a full QApplication, which this main creates. The moc output has to be included in
// the same source file, as the test class is declared here.
QTEST_MAIN(TestRecordWindow)
#include "tst_recordwindow.moc"
