/*
 * Drives the company data window and the program settings window as a user would, then checks the
 * database and the message boxes. Two specs describe the windows to the shared record window
 * tests, which cover closing and locking. The other tests mostly go through runWindow, which
 * registers a script for the window, calls the real opener and returns its result. Each of them
 * builds its own fixture, prepares rows before the window opens and reads them back after it has
 * closed.
 */
#include "shell/settings/settingswindows.h"
#include "shell/settings/twojedaneform.h"
#include "shell/settings/ustawieniaform.h"
#include "tests/framework/recordwindowcontract.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace arvena;
using namespace arvena::test;

namespace {
const QString kCompanyRight = QStringLiteral("ustawienia_dane_firmy");
const QString kSettingsRight = QStringLiteral("ustawienia_ustawienia_programu");

// Tells the shared tests which table and right belong to the window, how to build it, how to make
// an edit in it and how to insert a row for it to open.
contract::RecordWindowSpec companySpec()
{
    contract::RecordWindowSpec spec;
    spec.table = QStringLiteral("dane_firmy");
    spec.module = kCompanyRight;
    spec.create = [](fw::FrameworkContext &ctx) { return std::make_unique<TTwojeDaneForm>(ctx, nullptr); };
    spec.fill = [](fw::TFormClassForm *form) {
        // The edit is looked up by object name, so renaming DBnazwa in the form breaks this at run
        // time and not at compile time.
        form->findChild<QLineEdit *>(QStringLiteral("DBnazwa"))->setText(QStringLiteral("Firma Sp. z o.o."));
    };
    spec.existingRow = [](FrameworkFixture &f) {
        return f.insert(QStringLiteral("insert into dane_firmy (nazwa, sys_user) values ('Stara', 0) returning id"));
    };
    return spec;
}

contract::RecordWindowSpec settingsSpec()
{
    contract::RecordWindowSpec spec;
    spec.table = QStringLiteral("ustawienia");
    spec.module = kSettingsRight;
    spec.create = [](fw::FrameworkContext &ctx) { return std::make_unique<TUstawieniaForm>(ctx, nullptr); };
    spec.fill = [](fw::TFormClassForm *form) {
        // The cast holds because create above builds this very type. The format differs from the
        // '{N4}' of existingRow, so filling the window really changes the record.
        static_cast<TUstawieniaForm *>(form)->DBformat_numeracji_dokumentow->setText(QStringLiteral("{N3}/{RR}"));
    };
    spec.existingRow = [](FrameworkFixture &f) {
        return f.insert(QStringLiteral("insert into ustawienia (format_numeracji_dokumentow, sys_user) "
                                       "values ('{N4}', 0) returning id"));
    };
    return spec;
}

// The default size is large enough for the pixel at (5, 5) that logoMenu reads. Equal arguments
// are expected to give equal bytes, which logoFromAFileThatIsNoPicture relies on when it calls
// this twice and compares.
QByteArray pngOf(const QColor &colour, const QSize &size = QSize(40, 20))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save needs a device open for writing; the buffer then fills bytes directly.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Callers compare the whole list in order, so a missing, extra or repeated box fails the test just
// as a wrong text does.
QStringList boxTexts(const FrameworkFixture &f)
{
    QStringList texts;
    for (const auto &box : f.answerer.boxes())
        texts << box.text;
    return texts;
}

// Runs `open` with `play` as the user of the window it shows; the window's
// result as the opener reports it.
template <typename Form>
bool runWindow(FrameworkFixture &f, bool (*open)(fw::FrameworkContext &, QWidget *), std::function<void(Form *)> play)
{
    // The answer has to be registered before the opener is called, because it is run for the
    // window shown during that call. It captures by reference, which is fine as long as it runs
    // before runWindow returns.
    f.answerer.answerWindow([&](QObject *window) {
        // The cast is unchecked, so Form must be the type that the given opener creates.
        auto *form = static_cast<Form *>(window);
        contract::showAndActivate(form);
        play(form);
        // An accepted OK has already hidden the window. After a refused OK, or a check in play
        // that failed and returned early, it is still open and is rejected here so that the opener
        // can return.
        if (form->isVisible())
            form->reject();
        return form->result();
    });
    return open(f.ctx, nullptr);
}
} // namespace

class TestSettingsWindows : public QObject {
    Q_OBJECT
private slots:
    // A slot ending in _data supplies the rows for the slot without that ending, and here both
    // sides come from the shared tests.
    void companyClosingPaths_data() { contract::closingPathRows(); }
    void companyClosingPaths() { contract::closingPath(companySpec()); }
    void companyLiveLock_data() { contract::liveLockRows(); }
    void companyLiveLock() { contract::liveLock(companySpec()); }
    void companyTakenOverCannotSave() { contract::takenOverWindowCannotSave(companySpec()); }
    void settingsClosingPaths_data() { contract::closingPathRows(); }
    void settingsClosingPaths() { contract::closingPath(settingsSpec()); }
    void settingsStaleLockAndSecondWindow() { contract::staleLockAndSecondWindow(settingsSpec()); }

    // The schema starts with one row of each; the opener edits the live row
    // with the largest id, or adds one when none is live.
    void openerEditsTheRowInForce_data()
    {
        // Statements are separated by "; " because the test splits on exactly that.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected"); // nazwa of the rows by id, after saving "Nowa"
        // The first row has no name, and B and C are added after it. C has the largest id but is
        // deleted, so B is the row in force and becomes Nowa, while the other two stay as they
        // were.
        QTest::newRow("largest live id") << "insert into dane_firmy (nazwa, sys_user) values ('B', 0), ('C', 0); "
                                            "update dane_firmy set sys_deleted = 'yes' where nazwa = 'C'"
                                         << ":no,B:no,C:yes→:no,Nowa:no,C:yes";
        // With the only row deleted, saving must add a second one and leave the deleted one alone.
        QTest::newRow("no live row") << "update dane_firmy set sys_deleted = 'yes'"
                                     << ":yes→:yes,Nowa:no";
    }
    void openerEditsTheRowInForce()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        FrameworkFixture f;
        auto rows = [&f] {
            QSqlQuery q(f.db());
            // Joining text with NULL gives NULL in SQL, so a missing name is turned into an empty
            // one. A nameless live row then reads ":no".
            q.exec(QStringLiteral("select coalesce(nazwa, '') || ':' || sys_deleted from dane_firmy order by id"));
            QStringList out;
            while (q.next())
                out << q.value(0).toString();
            return out.join(QLatin1Char(','));
        };
        for (const QString &statement : setup.split(QStringLiteral("; ")))
            f.exec(statement);
        // Taken before the window opens, so that the comparison covers the setup as well as the
        // outcome.
        const QString before = rows();
        const bool saved = runWindow<TTwojeDaneForm>(f, OpenCompanyData, [](TTwojeDaneForm *form) {
            form->findChild<QLineEdit *>(QStringLiteral("DBnazwa"))->setText(QStringLiteral("Nowa"));
            form->OkButton->click();
        });
        QVERIFY(saved);
        QCOMPARE(before + QStringLiteral("→") + rows(), expected);
    }

    // The logo's menu: load, copy, cut, paste, save; what is saved is what
    // the file held (or the pasted picture as PNG).
    void logoMenu()
    {
        FrameworkFixture f;
        QTemporaryDir dir;
        const QByteArray red = pngOf(Qt::red);
        const QString source = dir.filePath(QStringLiteral("logo.png"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(red);
        file.close();
        QString chosen = source;
        // The path is captured by reference, so assigning to chosen later redirects the same
        // chooser from loading to saving.
        auto chooser = [&chosen](QWidget *, const QString &, const QString &, bool) { return chosen; };

        runWindow<TTwojeDaneForm>(f, OpenCompanyData, [&](TTwojeDaneForm *form) {
            // Must be set before a menu item asks for a file, so that the path comes from the
            // test.
            form->setFileChooser(chooser);
            form->TBXItem8->trigger();
            // The form keeps the file's own bytes and not a re-encoded picture.
            QCOMPARE(form->logo(), red);
            QVERIFY(!form->LogoImage->pixmap().isNull());
            form->TBXItem4->trigger(); // cut
            QVERIFY(form->logo().isEmpty());
            QVERIFY(form->LogoImage->pixmap().isNull());
            QCOMPARE(QApplication::clipboard()->image().pixelColor(0, 0), QColor(Qt::red));
            form->TBXItem6->trigger(); // paste
            // Pasting encodes the picture anew, so its bytes may differ from the file's. A decoded
            // pixel is compared instead.
            QCOMPARE(QImage::fromData(form->logo()).pixelColor(5, 5), QColor(Qt::red));
            // Replaces the pasted picture, so that the stored logo can be compared with the file
            // exactly.
            form->TBXItem8->trigger(); // the file again, byte for byte
            form->OkButton->click();
        });
        QCOMPARE(f.value(QStringLiteral("select logo from dane_firmy")).toByteArray(), red);

        chosen = dir.filePath(QStringLiteral("copy")); // no suffix: the picture's format gives it
        runWindow<TTwojeDaneForm>(f, OpenCompanyData, [&](TTwojeDaneForm *form) {
            form->setFileChooser(chooser);
            // The second window starts from the stored row, which shows that the logo survives a
            // save and a reload.
            QCOMPARE(form->logo(), red);
            // Saving to a file has to come before the logo is cleared two lines down.
            form->TBXItem9->trigger();
            form->TBXItem7->trigger(); // clear
            form->OkButton->click();
        });
        QFile copy(dir.filePath(QStringLiteral("copy.png")));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // Equal bytes show that the logo is written out as it is stored, without another encoding.
        QCOMPARE(copy.readAll(), red);
        // A cleared logo is stored as NULL and not as empty bytes.
        QVERIFY(f.value(QStringLiteral("select logo from dane_firmy")).isNull());
        // Covers both windows, as the fixture collects the boxes of the whole test.
        QCOMPARE(boxTexts(f), QStringList());
    }

    void logoFromAFileThatIsNoPicture()
    {
        FrameworkFixture f;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        // A logo is stored first, so that the test can tell a refused file from one that wiped the
        // old picture.
        f.exec(QStringLiteral("update dane_firmy set logo = ?"), {pngOf(Qt::blue)});
        runWindow<TTwojeDaneForm>(f, OpenCompanyData, [&](TTwojeDaneForm *form) {
            form->setFileChooser([&](QWidget *, const QString &, const QString &, bool) { return path; });
            form->TBXItem8->trigger();
            // The failed load does not block saving; the record is saved with the logo it had.
            form->OkButton->click();
        });
        QCOMPARE(boxTexts(f), QStringList{QStringLiteral("Nie można odczytać obrazu z pliku \"%1\".").arg(path)});
        // The blue picture is still there, so neither the failed load nor the save after it
        // touched the column.
        QCOMPARE(f.value(QStringLiteral("select logo from dane_firmy")).toByteArray(), pngOf(Qt::blue));
    }

    void emailAndNumberMasks_data()
    {
        // The editor is given by object name, which also yields the column to read back.
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // "-" when refused
        QTest::newRow("e-mail") << "DBemail"
                                << "biuro@firma.pl"
                                << "biuro@firma.pl";
        QTest::newRow("e-mail, long top-level domain") << "DBemail"
                                                       << "biuro@firma.online"
                                                       << "biuro@firma.online";
        // A domain without a dot is refused, and so is an address that ends at the @ in the next
        // row.
        QTest::newRow("e-mail without domain") << "DBemail"
                                               << "biuro@firma"
                                               << "-";
        QTest::newRow("representative's e-mail") << "DBR2_email"
                                                 << "jan@"
                                                 << "-";
        QTest::newRow("NIP with letters and dashes") << "DBnip"
                                                     << "PL-123-45"
                                                     << "PL-123-45";
        // The letter is dropped while typing and the rest is accepted: 12a3 is stored as 123, with
        // no message.
        QTest::newRow("REGON takes digits only") << "DBregon"
                                                 << "12a3"
                                                 << "123";
    }
    void emailAndNumberMasks()
    {
        QFETCH(QString, editor);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        FrameworkFixture f;
        const bool saved = runWindow<TTwojeDaneForm>(f, OpenCompanyData, [&](TTwojeDaneForm *form) {
            auto *edit = form->findChild<QLineEdit *>(editor);
            QVERIFY(edit);
            // Typed key by key, so the edit can filter each character as it would for a user.
            // QLineEdit::setText would bypass a validator.
            QTest::keyClicks(edit, typed);
            // OK from another page: a refused value shows its own page again.
            form->PC->setCurrentIndex(form->PC->widget(0)->isAncestorOf(edit) ? 1 : 0);
            form->OkButton->click();
            // A refusal must leave the window open and turn back to the page holding the edit.
            // runWindow then rejects the window, so saved comes out false.
            if (stored == QLatin1String("-")) {
                QVERIFY(form->isVisible());
                QVERIFY(form->PC->currentWidget()->isAncestorOf(edit));
            }
        });
        QCOMPARE(saved, stored != QLatin1String("-"));
        if (saved) {
            // Dropping the leading "DB" leaves the column name: DBregon reads regon.
            const QString column = editor.mid(2);
            QCOMPARE(f.value(QStringLiteral("select \"%1\" from dane_firmy").arg(column)).toString(), stored);
        } else {
            // One box is expected, quoting the text as it was typed.
            QCOMPARE(boxTexts(f), QStringList{QStringLiteral("Nieprawidłowa wartość: \"%1\".").arg(typed)});
        }
    }

    // The documents' format is checked first; a refused format keeps the
    // window open on "Numeracja" with the edit focused.
    void numberingFormatsChecked_data()
    {
        QTest::addColumn<QString>("documents");
        QTest::addColumn<QString>("contractors");
        QTest::addColumn<QString>("warning"); // empty: saved
        // Both formats are wrong but only the first warning is expected, so checking stops at the
        // first failure.
        QTest::newRow("both invalid") << "DOK/{RRRR}"
                                      << "{N2}{N3}"
                                      << "Nieprawidłowy format numeracji dokumentów.";
        // The documents' format is valid here, which lets the check get as far as the contractors'
        // one.
        QTest::newRow("contractors invalid") << "{N4}/{RRRR}"
                                             << "K/{*x}{N5}"
                                             << "Nieprawidłowy format numeracji kontrahentów.";
        QTest::newRow("both valid") << "DOK{*-DZ}/{N3}/{YY}"
                                    << "K/{N5}" << QString();
        // Empty formats are valid and are stored as NULL, as the end of the test shows.
        QTest::newRow("both empty: no automatic numbering") << ""
                                                            << "" << QString();
    }
    void numberingFormatsChecked()
    {
        QFETCH(QString, documents);
        QFETCH(QString, contractors);
        QFETCH(QString, warning);
        FrameworkFixture f;
        const bool saved = runWindow<TUstawieniaForm>(f, OpenProgramSettings, [&](TUstawieniaForm *form) {
            // Both edits are set in each row, so the result does not depend on the formats the
            // fixture starts with.
            form->DBformat_numeracji_dokumentow->setText(documents);
            form->DBformat_numeracji_kontrahentow->setText(contractors);
            form->PC->setCurrentIndex(2);
            form->OkButton->click();
            if (!warning.isEmpty()) {
                QCOMPARE(form->PC->currentWidget(), form->NumeracjaPage);
                // Only the documents' warning contains this word, so it tells which of the two
                // edits must have the focus.
                QCOMPARE(form->focusWidget(), warning.contains(QStringLiteral("dokumentów"))
                                                  ? form->DBformat_numeracji_dokumentow
                                                  : form->DBformat_numeracji_kontrahentow);
            }
        });
        QCOMPARE(saved, warning.isEmpty());
        QCOMPARE(boxTexts(f), warning.isEmpty() ? QStringList() : QStringList{warning});
        // A NULL format is spelled out as a word, which keeps it apart from an empty string and
        // keeps the joined text from becoming NULL.
        const QString row = f.value(QStringLiteral("select coalesce(format_numeracji_dokumentow, 'NULL') || ' ' || "
                                                   "coalesce(format_numeracji_kontrahentow, 'NULL') from ustawienia"))
                                .toString();
        // A refused save leaves the starting formats in place. A saved row reads back as typed,
        // for example "DOK{*-DZ}/{N3}/{YY} K/{N5}". Looking at documents alone is enough for the
        // NULL case, because the one row with empty documents has empty contractors too.
        QCOMPARE(row, saved ? (documents.isEmpty() ? QStringLiteral("NULL NULL") : documents + ' ' + contractors)
                            : QStringLiteral("{N4}/{RRRR} K/{N5}"));
    }

    void closingQuestion_data()
    {
        QTest::addColumn<QVariant>("storedQuestion");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("a question") << QVariant(QStringLiteral("Czy dokumenty są podpisane?")) << true;
        QTest::newRow("an empty question") << QVariant(QString()) << false;
        QTest::newRow("NULL") << QVariant() << false;
    }
    // The box shows whether a question is asked; unticking clears it, and
    // ticking again offers an empty edit.
    void closingQuestion()
    {
        QFETCH(QVariant, storedQuestion);
        QFETCH(bool, ticked);
        FrameworkFixture f;
        // A QVariant without a type is replaced by a null string, so the placeholder is bound with
        // a text type.
        f.exec(QStringLiteral("update ustawienia set pytanie_przed_zamknieciem_postepowania = ?"),
               {storedQuestion.isValid() ? storedQuestion : QVariant(QMetaType::fromType<QString>())});
        runWindow<TUstawieniaForm>(f, OpenProgramSettings, [&](TUstawieniaForm *form) {
            QLineEdit *question = form->DBpytanie_przed_zamknieciem_postepowania;
            QCOMPARE(form->ShowQuestionProperties->isChecked(), ticked);
            // The box itself stays usable whatever is stored; only the edit beside it follows the
            // tick.
            QVERIFY(form->ShowQuestionProperties->isEnabled());
            QCOMPARE(question->isEnabled(), ticked);
            // Changes nothing in the row that starts ticked. In the other two it enables the edit,
            // so all rows go on from the same state.
            form->ShowQuestionProperties->setChecked(true);
            QVERIFY(question->isEnabled());
            form->ShowQuestionProperties->setChecked(false);
            QVERIFY(!question->isEnabled());
            // The text goes at the moment of unticking, not at saving, which is why ticking again
            // below finds an empty edit.
            QCOMPARE(question->text(), QString());
            form->ShowQuestionProperties->setChecked(true);
            QVERIFY(question->isEnabled());
            QCOMPARE(question->text(), QString());
            // The window is saved unticked in each row, so the column must end up NULL whatever it
            // held before.
            form->ShowQuestionProperties->setChecked(false);
            form->OkButton->click();
        });
        QVERIFY(f.value(QStringLiteral("select pytanie_przed_zamknieciem_postepowania from ustawienia")).isNull());
    }

    void readOnlySettingsKeepTheQuestionClosed()
    {
        FrameworkFixture f;
        // A stored question makes the box ticked, so its being disabled below cannot be put down
        // to an empty question.
        f.exec(QStringLiteral("update ustawienia set pytanie_przed_zamknieciem_postepowania = 'Pytanie?'"));
        // The count helper serves here to read one number, the largest id. The final false is the
        // argument that wordOptionsDisabledWithTheirReason leaves out when it opens the same
        // window.
        auto form = contract::open(settingsSpec(), f, f.count(QStringLiteral("select max(id) from ustawienia")), false);
        QVERIFY(form);
        auto *window = static_cast<TUstawieniaForm *>(form.get());
        QVERIFY(contract::showAndActivate(window));
        QVERIFY(window->ShowQuestionProperties->isChecked());
        QVERIFY(!window->ShowQuestionProperties->isEnabled());
        // In closingQuestion a ticked box goes with an enabled edit; here the edit stays disabled
        // although the box is ticked, and its text is still shown.
        QVERIFY(!window->DBpytanie_przed_zamknieciem_postepowania->isEnabled());
        QCOMPARE(window->DBpytanie_przed_zamknieciem_postepowania->text(), QStringLiteral("Pytanie?"));
        window->close();
    }

    // The options of an editor this system does not have cannot be ticked,
    // and say why.
    void wordOptionsDisabledWithTheirReason()
    {
        FrameworkFixture f;
        // Stored before the window opens, so that one of the disabled boxes has a tick to show.
        f.exec(QStringLiteral("update ustawienia set force_msword_track_revisions_for_customers = 'yes'"));
        auto form = contract::open(settingsSpec(), f, f.count(QStringLiteral("select max(id) from ustawienia")));
        QVERIFY(form);
        QVERIFY(contract::showAndActivate(form.get()));
        for (const char *what : {"documents", "proceedings", "customers"}) {
            // The three boxes differ only in the last word of their object names, so the loop
            // builds each name from the common part.
            auto *box = form->findChild<QCheckBox *>(QStringLiteral("DBforce_msword_track_revisions_for_")
                                                     + QString::fromLatin1(what));
            QVERIFY(!box->isEnabled());
            QVERIFY(box->toolTip().contains(QStringLiteral("Microsoft Word")));
        }
        // Being disabled must not hide the stored value: the box still shows the yes set above.
        QVERIFY(form->findChild<QCheckBox *>(QStringLiteral("DBforce_msword_track_revisions_for_customers"))
                    ->isChecked());
        form->close();
    }

    void flagsSaved()
    {
        FrameworkFixture f;
        // The names are columns, and the matching boxes carry the same names with "DB" in front.
        // Two further flags of the same kind are left out on purpose of the comparison at the end.
        const QStringList columns = {"blokuj_edycje_dokumentow_anulowanych", "send_email_notifications",
                                     "force_msword_track_revisions_for_proceedings"};
        runWindow<TUstawieniaForm>(f, OpenProgramSettings, [&](TUstawieniaForm *form) {
            for (const QString &c : columns) {
                auto *box = form->findChild<QCheckBox *>(QStringLiteral("DB") + c);
                QVERIFY(box);
                // A box without a caption would still save correctly, so the caption is checked
                // separately.
                QVERIFY(!box->text().isEmpty());
                // QCheckBox::setChecked also works on a disabled box, so the proceedings flag can
                // be set even where that option cannot be ticked by hand.
                box->setChecked(true);
            }
            form->OkButton->click();
        });
        // All five flags are read in one string, so a tick that reached a neighbouring column
        // would show: the untouched documents and customers flags must still say no. concat_ws
        // skips NULL, so a flag without a value would shorten the string and fail the comparison.
        QCOMPARE(f.value(QStringLiteral("select concat_ws(',', blokuj_edycje_dokumentow_anulowanych, "
                                        "send_email_notifications, force_msword_track_revisions_for_documents, "
                                        "force_msword_track_revisions_for_proceedings, "
                                        "force_msword_track_revisions_for_customers) from ustawienia"))
                     .toString(),
                 QStringLiteral("yes,yes,no,yes,no"));
    }
};

// Widgets and the clipboard need a full QApplication, which this macro creates.
QTEST_MAIN(TestSettingsWindows)
#include "tst_settingswindows.moc"
