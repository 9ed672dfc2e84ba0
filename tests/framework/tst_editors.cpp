/*
 * Tests the form editors and the helpers around them without a database. Most tests build a page
 * holding one editor of each kind, reach an editor through its binding by column name, and compare
 * the stored value, the displayed text and the widget's own state. The page sets the date format
 * for the whole process and resets it when it goes, so a page has to live as long as the checks
 * that rely on that format. The other tests build small pages of their own for completers,
 * validators, label alignment, refilled lookups and form rows.
 */
#include "framework/core/frameworkcontext.h"
#include "framework/widgets/formbuilder.h"
#include "framework/widgets/formrows.h"
#include "framework/widgets/nullablespinbox.h"
#include "framework/widgets/widgethelpers.h"
#include "shell/core/helpers/formatsettings.h"
#include "shell/core/services/usersession.h"
#include "tests/support/testdata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpressionValidator>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTest>
#include <QToolButton>

using namespace arvena;
using namespace arvena::fw;

namespace {
// The keys 3, 7 and 9 differ from the positions 0, 1 and 2, so an editor that returned an index
// instead of a key would be caught.
const EditorItems kOptions = {
    {3, QStringLiteral("Trzy")}, {7, QStringLiteral("Siedem")}, {9, QStringLiteral("Dziewięć")}};

// One page with one editor of every kind, declared in this order.
struct Page {
    Page()
    {
        // The date format is set before the editors are built and fixes the expected texts, such
        // as "29.02.2024", whatever the locale of the machine.
        FormatSettings s;
        s.shortDateFormat = QStringLiteral("dd.MM.yyyy");
        SetFormatSettings(s);
        FormBuilder f(&page, bindings);
        f.text("DBnazwa", "Nazwa");
        f.masked("DBliczba", "Liczba", QString());
        f.memo("DBuwagi", "Uwagi");
        f.check("DBaktywny", "Aktywny");
        f.lookup("DBrodzaj", "Rodzaj", kOptions);
        f.imageCombo("DBobraz", "Obraz", kOptions, {});
        f.radio("DBwybor", "Wybór", kOptions);
        f.checkList("DBopcje", "Opcje", kOptions);
        f.checkCombo("DBlista", "Lista", {"Alfa", "Beta", "Gamma"});
        f.date("DBdata", "Data");
        f.dateTime("DBtermin", "Termin");
        f.time("DBgodzina", "Godzina");
        f.spin("DBilosc", "Ilość");
        f.currency("DBkwota", "Kwota");
    }
    // Puts the shared format settings back, so that later tests do not inherit this page's date
    // format.
    ~Page() { ResetFormatSettings(); }
    // Takes the column without the "DB" prefix of the editor name: "DBnazwa" is found as "nazwa".
    // The result of find is dereferenced unchecked, so the column must be one declared above.
    EditorBinding &of(const char *column) { return *bindings.find(QString::fromLatin1(column)); }

    // Declared before the bindings and therefore destroyed after them: the widgets still exist
    // while the bindings go.
    QWidget page;
    EditorBindings bindings;
};
} // namespace

class TestEditors : public QObject {
    Q_OBJECT
private slots:
    void everyKindRoundTripsAndShowsNull_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text") << "nazwa" << QVariant("Ala") << "Ala";
        QTest::newRow("check box") << "aktywny" << QVariant("yes") << "TAK";
        QTest::newRow("check box off") << "aktywny" << QVariant("no") << "NIE";
        QTest::newRow("lookup") << "rodzaj" << QVariant(7) << "Siedem";
        QTest::newRow("image combo") << "obraz" << QVariant(9) << "Dziewięć";
        QTest::newRow("radio group") << "wybor" << QVariant(3) << "Trzy";
        // A check list stores its keys between semicolons, with one at each end, but displays the
        // captions: ";3;7;" reads "Trzy, Siedem".
        QTest::newRow("check list") << "opcje" << QVariant(";3;7;") << "Trzy, Siedem";
        QTest::newRow("check combo") << "lista" << QVariant("Alfa, Gamma") << "Alfa, Gamma";
        QTest::newRow("date") << "data" << QVariant(QDate(2024, 2, 29)) << "29.02.2024";
        // The display stops at minutes while the value must still carry the 15 seconds. An editor
        // that rebuilt the value from its text would lose them on saving.
        QTest::newRow("date-time keeps its seconds")
            << "termin" << QVariant(QDateTime(QDate(2024, 3, 31), QTime(1, 30, 15))) << "31.03.2024 01:30";
        QTest::newRow("time") << "godzina" << QVariant(QTime(8, 5)) << "08:05";
        QTest::newRow("spin") << "ilosc" << QVariant(-4) << "-4";
        // The amount travels as decimal text with a point and is shown with a comma. As text, its
        // 16 digits are not exposed to floating-point rounding.
        QTest::newRow("currency") << "kwota" << QVariant("12345678901234.56") << "12345678901234,56";
    }
    void everyKindRoundTripsAndShowsNull()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        Page p;
        EditorBinding &b = p.of(column.toLatin1().constData());
        b.setValue(stored);
        QCOMPARE(b.displayText(), shown);
        // Compared as text, because the editor may hand back another variant type than the one
        // stored.
        QCOMPARE(b.value().toString(), stored.toString());
        // The second half clears the same editor that has just held a value, so remains of the old
        // value would show up here.
        b.setValue(QVariant());
        const QVariant empty = b.value();
        // Lists of ticks are never NULL: an empty check list is ";", an empty
        // check combo "".
        if (column == "opcje")
            QCOMPARE(empty.toString(), QString(";"));
        else if (column == "lista" || column == "nazwa")
            QCOMPARE(empty.toString(), QString());
        else
            QVERIFY2(empty.isNull(), qPrintable(empty.toString()));
        // An empty currency editor displays "(brak)" instead of nothing, which has its own test
        // below.
        if (column != "kwota")
            QCOMPARE(b.displayText(), QString());
    }

    void checkListMatchesTrimmedTagsAndFillsItsTwin()
    {
        Page p;
        EditorBinding &b = p.of("opcje");
        // Spaces around keys are ignored and the unknown key x is dropped. The value comes back in
        // the order of the options, not of the input, so 9 and 3 become ";3;9;". The twin value
        // carries the captions of the same ticks.
        b.setValue(" ; 9 ;3;x;");
        QCOMPARE(b.value().toString(), QString(";3;9;"));
        QCOMPARE(b.twinValue().toString(), QString("Trzy, Dziewięć"));
        QVERIFY(b.hasTwin());
    }

    void currencyShowsNoneWhenEmptyAndKeepsDecimalText()
    {
        Page p;
        EditorBinding &b = p.of("kwota");
        QCOMPARE(b.displayText(), QString("(brak)"));
        // The value is read from the typed text, with the decimal comma turned into a point.
        static_cast<QLineEdit *>(b.widget())->setText("-12,5");
        QCOMPARE(b.value(), QVariant("-12.5"));
        static_cast<QLineEdit *>(b.widget())->setText("12 zł");
        QCOMPARE(b.value(), QVariant("12 zł")); // kept, so the save can refuse it
    }

    // A currency editor with a validation of its own: no "(brak)", and what
    // the validation refuses is not typed.
    void currencyWithOwnValidation()
    {
        QWidget page;
        EditorBindings bindings;
        // The validator allows digits and at most one comma followed by up to two digits.
        QLineEdit *edit = FormBuilder(&page, bindings)
                              .currency("DBkwota", "Kwota", {},
                                        new QRegularExpressionValidator(QRegularExpression("[0-9]*(,[0-9]{0,2})?")));
        EditorBinding &b = *bindings.find("kwota");
        QCOMPARE(b.displayText(), QString());
        // Keys are sent one by one, so the validator judges each of them: the space, z and l are
        // refused, and "12 zl,5" ends up as "12,5". Using setText would bypass the validator.
        QTest::keyClicks(edit, "12 zl,5");
        QCOMPARE(edit->text(), QString("12,5"));
        QCOMPARE(b.value(), QVariant("12.5"));
    }

    // The items a text editor offers; "%miasta%" alone reads cities.txt of
    // the program folder.
    void textEditorItemsFromCitiesFile_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("offered");
        // The same item list is tried with a folder that holds the cities file and with one that
        // does not; in the second case the result is an empty list, not the placeholder.
        const QString withFile = test::testDataPath("framework/cities");
        QTest::newRow("cities file") << QStringList{"%miasta%"} << withFile << QStringList{"Łódź", "Kraków", "Gdańsk"};
        QTest::newRow("no cities file") << QStringList{"%miasta%"} << test::testDataPath("framework") << QStringList();
        // Next to another item the placeholder is not expanded and stays an ordinary item, even
        // though the file is there.
        QTest::newRow("own items") << QStringList{"Alfa", "%miasta%"} << withFile << QStringList{"Alfa", "%miasta%"};
    }
    void textEditorItemsFromCitiesFile()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, folder);
        QFETCH(QStringList, offered);
        QCOMPARE(textEditorItems(items, folder), offered);
    }

    void textEditorOffersItsItems()
    {
        QWidget page;
        EditorBindings bindings;
        FormBuilder f(&page, bindings);
        QLineEdit *edit = f.text("DBmiasto", "Miasto");
        // Called right after the editor is declared; the items end up in the completer of that
        // editor.
        f.textItems({"Lublin", "Łomża"});
        QVERIFY(edit->completer());
        auto *model = qobject_cast<QStringListModel *>(edit->completer()->model());
        QVERIFY(model);
        QCOMPARE(model->stringList(), QStringList({"Lublin", "Łomża"}));
    }

    void typedTextThatIsNoDateStaysText()
    {
        Page p;
        auto *edit = static_cast<QLineEdit *>(p.of("data").widget());
        // February 2024 has 29 days, so this matches the format but is no date. The typed text is
        // returned as it stands instead of a null, which would look like an empty field. The valid
        // text that follows gives a real date again.
        edit->setText("30.02.2024");
        QCOMPARE(p.of("data").value(), QVariant("30.02.2024"));
        edit->setText("01.03.2024");
        QCOMPARE(p.of("data").value(), QVariant(QDate(2024, 3, 1)));
    }

    void columnTypeSetsLengthsAndMasks()
    {
        Page p;
        p.of("nazwa").applyColumn({"nazwa", ColumnType::Text, 20});
        QCOMPARE(static_cast<QLineEdit *>(p.of("nazwa").widget())->maxLength(), 20);
        // The mask for "liczba" was declared empty, so the restriction to number characters comes
        // from the column type.
        p.of("liczba").applyColumn({"liczba", ColumnType::Integer});
        auto *masked = static_cast<QLineEdit *>(p.of("liczba").widget());
        // Only the letter is refused. The minus is accepted even in the middle, so the field can
        // still hold text that is no number, here "12-3".
        QTest::keyClicks(masked, "12a-3");
        QCOMPARE(masked->text(), QString("12-3"));
        // A plain editor of a number column takes anything: the save checks it.
        p.of("nazwa").applyColumn({"nazwa", ColumnType::Integer});
        QTest::keyClicks(p.of("nazwa").widget(), "x");
        QCOMPARE(p.of("nazwa").value(), QVariant("x"));
    }

    void labelsMarkRequiredAndUnique_data()
    {
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<int>("tag");
        QTest::addColumn<bool>("navy");
        QTest::addColumn<bool>("required");
        QTest::addColumn<bool>("unique");
        // Bold alone means required. Italic or tag 1 cancels that, and so does navy, which
        // together with bold means required and unique. Navy without bold means nothing.
        QTest::newRow("bold") << true << false << 0 << false << true << false;
        QTest::newRow("bold italic") << true << true << 0 << false << false << false;
        QTest::newRow("bold with tag 1") << true << false << 1 << false << false << false;
        QTest::newRow("bold navy") << true << false << 0 << true << true << true;
        QTest::newRow("plain navy") << false << false << 0 << true << false << false;
    }
    void labelsMarkRequiredAndUnique()
    {
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(int, tag);
        QFETCH(bool, navy);
        QFETCH(bool, required);
        QFETCH(bool, unique);
        Page p;
        QLabel *label = p.of("nazwa").label();
        // The marks are read from the label's font, tag and colour, so the test sets these
        // directly instead of going through a builder call.
        QFont font = label->font();
        font.setBold(bold);
        font.setItalic(italic);
        label->setFont(font);
        label->setProperty("tag", tag);
        if (navy) {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, QColor(0, 0, 0x80));
            label->setPalette(pal);
        }
        QCOMPARE(FormBuilder::isRequired(label), required);
        QCOMPARE(FormBuilder::isUnique(label), unique);
    }

    void editableStateFollowsDeclaredAndFollowingWidgets()
    {
        Page p;
        // A stack object with a parent is fine here because it is declared after the page: it is
        // destroyed first and removes itself from the parent, so it is not deleted twice.
        QWidget button(&p.page);
        // The button has no column. Following the bindings is what makes it switch on and off
        // together with the editors.
        p.bindings.follow(&button);
        p.bindings.setEditable(false);
        QVERIFY(!button.isEnabled());
        QVERIFY(!p.of("nazwa").widget()->isEnabled());
        p.bindings.setEditable(true);
        QVERIFY(button.isEnabled());
        QCOMPARE(p.of("nazwa").column(), QString("nazwa"));
        QCOMPARE(p.of("nazwa").displayLabel(), QString("Nazwa"));
    }

    void editsAlignToTheirLabels_data()
    {
        QTest::addColumn<bool>("keepRightEdges");
        QTest::addColumn<QRect>("editor1");
        QTest::addColumn<QRect>("editor2");
        // Both editors start 8 pixels right of the longer label: 10 + 100 + 8 = 118. Their widths
        // stay 200 and 150.
        QTest::newRow("moved") << false << QRect(118, 0, 200, 20) << QRect(118, 30, 150, 20);
        // Right edges kept (300 and 260), then the narrower one gets its width back.
        QTest::newRow("right edges kept") << true << QRect(118, 0, 182, 20) << QRect(118, 30, 150, 20);
    }
    void editsAlignToTheirLabels()
    {
        QFETCH(bool, keepRightEdges);
        QFETCH(QRect, editor1);
        QFETCH(QRect, editor2);
        QWidget page;
        QLabel label1(&page), label2(&page);
        label1.setGeometry(10, 0, 60, 20);
        label2.setGeometry(10, 30, 100, 20);
        QWidget edit1(&page), edit2(&page);
        edit1.setGeometry(100, 0, 200, 20);
        edit2.setGeometry(110, 30, 150, 20);
        // With right edges kept, the first editor shrinks to 300 - 118 = 182. The second would
        // shrink to 260 - 118 = 142 but ends up with its original 150.
        AlignEditsToLabels(&label1, &edit1, &label2, &edit2, keepRightEdges);
        QCOMPARE(edit1.geometry(), editor1);
        QCOMPARE(edit2.geometry(), editor2);
        QWidget edit3(&page);
        edit3.setGeometry(100, 60, 200, 20);
        // For a single label the left edge is 10 + 60 + 8 = 78. Here the editor moves left, so
        // keeping the right edge at 300 widens it to 222.
        AlignEditToLabel(&label1, &edit3, keepRightEdges);
        QCOMPARE(edit3.geometry(), keepRightEdges ? QRect(78, 60, 222, 20) : QRect(78, 60, 200, 20));
    }

    void checkedItemsAndMainWindowComponents()
    {
        Page p;
        auto *list = static_cast<QListWidget *>(p.of("opcje").widget());
        // With nothing ticked the result is an empty string, without separators; later the
        // separator appears only between the two captions.
        QCOMPARE(GetCheckListBoxSelectedItems(list, ";"), QString());
        p.of("opcje").setValue(";3;9;");
        QCOMPARE(GetCheckListBoxSelectedItems(list, " | "), QString("Trzy | Dziewięć"));

        UserSession session;
        OpenRecords records;
        // The database is a default, unopened one, as the component lookup needs none. The main
        // window is not set at first, and the lookup must then return null, just as it does for an
        // unknown name.
        FrameworkContext ctx(QSqlDatabase(), session, records);
        QCOMPARE(FindMainFormComponent(ctx, "DBnazwa"), nullptr);
        ctx.mainWindow = &p.page;
        QCOMPARE(FindMainFormComponent(ctx, "DBnazwa"), p.of("nazwa").widget());
        QCOMPARE(FindMainFormComponent(ctx, "NieMa"), nullptr);
    }

    // A lookup filled anew keeps the key chosen while it is still offered,
    // whether the key comes back as a number or as text, and says nothing.
    void refilledLookupKeepsItsValue_data()
    {
        QTest::addColumn<QVariant>("keep");
        QTest::addColumn<int>("offeredFrom"); // the refill offers kOptions from this item on
        QTest::addColumn<QString>("shown");
        QTest::newRow("number still offered") << QVariant(7) << 0 << "Siedem";
        QTest::newRow("text of the key") << QVariant(QStringLiteral("9")) << 0 << "Dziewięć";
        // Starting from item 1 the refill drops key 3, so the combo ends with no selection rather
        // than falling back to the first option.
        QTest::newRow("no longer offered") << QVariant(3) << 1 << "";
        QTest::newRow("none chosen") << QVariant() << 0 << "";
    }
    void refilledLookupKeepsItsValue()
    {
        QFETCH(QVariant, keep);
        QFETCH(int, offeredFrom);
        QFETCH(QString, shown);
        QComboBox combo;
        // Begins with 3 chosen, so that keeping 7, keeping "9" and choosing nothing are all real
        // changes of the selection.
        refillLookup(&combo, kOptions, QVariant(3));
        QCOMPARE(lookupValue(&combo), QVariant(3));
        // The spy is attached after the first fill, so it counts only what the refill under test
        // emits. None is expected even where the selection changes, since a refill is not an edit
        // by the user.
        QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);
        refillLookup(&combo, kOptions.mid(offeredFrom), keep);
        QCOMPARE(combo.count(), kOptions.size() - offeredFrom);
        QCOMPARE(combo.currentText(), shown);
        // An empty text must go with a null value, so that a key no longer offered cannot linger
        // unseen.
        QCOMPARE(lookupValue(&combo).isNull(), shown.isEmpty());
        QCOMPARE(changed.count(), 0);
    }

    // Buttons put beside an editor share its form row, in the order given.
    void buttonsBesideAnEditorShareItsRow()
    {
        QWidget page;
        EditorBindings bindings;
        FormBuilder f(&page, bindings);
        f.text("DBnazwa", "Nazwa");
        QComboBox *level = f.lookup("DBpoziom", "Poziom", kOptions);
        f.text("DBuwagi", "Uwagi");
        auto *rows = qobject_cast<QFormLayout *>(page.layout());
        QToolButton *list = sideButton(&page, "BTLista", "view-list-details", "Lista");
        QToolButton *copy = sideButton(&page, "BTKopiuj", "edit-copy", "Kopiuj");
        // Each call adds its button at the end of the line, which is why the list button comes
        // before the copy button.
        besideEditor(level, list);
        besideEditor(level, copy);
        // Still three rows: the buttons must not add one. The field of row 1, until then the
        // lookup itself, is now a horizontal layout with the lookup at its start.
        QCOMPARE(rows->rowCount(), 3);
        auto *line = qobject_cast<QHBoxLayout *>(rows->itemAt(1, QFormLayout::FieldRole)->layout());
        QVERIFY(line);
        QCOMPARE(line->indexOf(level), 0);
        QCOMPARE(line->indexOf(list), 1);
        QCOMPARE(line->indexOf(copy), 2);
        QCOMPARE(list->toolTip(), QStringLiteral("Lista"));
        QLineEdit *password = passwordEditor(&page, "Password1");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(password->maxLength(), 50);
    }
};

QTEST_MAIN(TestEditors)
#include "tst_editors.moc"
