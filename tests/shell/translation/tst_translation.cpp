/*
 * Tests translation from a single text up to a whole window: looking up a text, folding and
 * escaping its key, filling placeholders, and writing translated texts into the objects of a
 * window. Tests that need a table load it from the fixture or from a re-encoded copy of it, call
 * the function and compare the result; others check what happens with no table or with one that
 * failed to load. The loaded table outlives the call that loaded it, so cleanup() has to drop it
 * between runs. Window tests build a TestWindow from plain QObjects, let TranslateForm() write
 * into it and read the fields back.
 */
#include "platform/system/exception.h"
#include "shell/core/translation/formattext.h"
#include "shell/core/translation/translation.h"
#include "storage/ini/meminifile.h"
#include "tests/support/dialoganswerer.h"
#include "tests/support/testdata.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace arvena;
using arvena::test::DialogAnswerer;

namespace {

// Controls of a window, reduced to the properties translation writes.
class FakeControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString toolTip MEMBER toolTip)
public:
    using QObject::QObject;
    // MEMBER properties are written straight into the field, so a test reads the outcome of a
    // property write here. The value "design" marks a text that translation has not touched.
    QString text = "design";
    QString toolTip;
};

class FakeEditor : public FakeControl {
    Q_OBJECT
    Q_PROPERTY(bool readOnly MEMBER readOnly)
public:
    using FakeControl::FakeControl;
    bool readOnly = false;
};

class FakeField : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString displayLabel MEMBER displayLabel)
public:
    using QObject::QObject;
    QString displayLabel;
};

class FakeWindow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString windowTitle MEMBER windowTitle)
public:
    using QObject::QObject;
    QString windowTitle = "design";
};

// A control with items (status-bar panels, tabs): records what it is given.
class FakeItems : public FakeControl {
    Q_OBJECT
public:
    using FakeControl::FakeControl;
    // Q_INVOKABLE puts the method into the meta-object, where it is found by name and argument
    // types, so changing the signature hides it from such a caller. Each call is stored as
    // kind/index/text, for example "text/1/Ready".
    Q_INVOKABLE bool translateItem(const QString &kind, int index, const QString &itemText)
    {
        items.append(QStringLiteral("%1/%2/%3").arg(kind).arg(index).arg(itemText));
        return true;
    }
    QStringList items;
};

// A small window tree. The two buttons hang below a panel and not directly below the window, so
// translation has to descend to reach them. The window is the parent of the rest, directly or
// through the panel, and its destructor deletes them.
struct TestWindow {
    explicit TestWindow(const QString &name)
    {
        window.setObjectName(name);
        auto *panel = new QObject(&window);
        panel->setObjectName("pnlButtons");
        btnSave = make<FakeControl>(panel, "btnSave");
        btnClose = make<FakeControl>(panel, "btnClose");
        lblName = make<FakeControl>(&window, "lblName");
        edtName = make<FakeEditor>(&window, "edtName");
        statusBar = make<FakeItems>(&window, "StatusBar");
        tabs = make<FakeItems>(&window, "Tabs");
        fldName = make<FakeField>(&window, "fldName");
        plain = make<QObject>(&window, "plainObject");
    }
    template <typename T>
    static T *make(QObject *parent, const char *name)
    {
        auto *o = new T(parent);
        o->setObjectName(name);
        return o;
    }

    FakeWindow window;
    FakeControl *btnSave, *btnClose, *lblName;
    FakeEditor *edtName;
    FakeItems *statusBar, *tabs;
    FakeField *fldName;
    QObject *plain;
};

QString fixture()
{
    return test::testDataPath("shell/translation/en.lni");
}

} // namespace

class TestTranslation : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each data row as well, so a row that loaded a table cannot
    // influence the next one, and tests that expect no table start without one.
    void cleanup() { FreeLanguageFile(); }

    void withoutLanguageFile();
    void keyForms_data();
    void keyForms();
    void translate_data();
    void translate();
    void languageFileEncodings_data();
    void languageFileEncodings();
    void unreadableLanguageFile();
    void translateFormat();
    void formatText_data();
    void formatText();
    void formatErrors_data();
    void formatErrors();
    void translateFormBaseSectionFirst();
    void sectionFromWindowName_data();
    void sectionFromWindowName();
    void translateFormWithoutTable();
    void translateKnown_data();
    void translateKnown();
};

// With no table TranslateText() and TranslatePChar() give the text back without guillemets, yet
// still turn a backslash followed by n into CR LF. Translate() leaves the two characters alone, so
// its caller has to deal with them.
void TestTranslation::withoutLanguageFile()
{
    QVERIFY(!LanguageTable());
    QCOMPARE(TranslateText("Zapisz"), QString("Zapisz"));
    QCOMPARE(TranslateText("Usuń"), QString("Usuń"));
    QCOMPARE(TranslateText("Linia 1\\nLinia 2"), QString("Linia 1\r\nLinia 2"));
    QCOMPARE(TranslatePChar("Linia 1\\nLinia 2"), QString("Linia 1\r\nLinia 2"));
    QCOMPARE(Translate("Linia 1\\nLinia 2"), QString("Linia 1\\nLinia 2"));
}

void TestTranslation::keyForms_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fold all letters") << "fold"
                                      << "ĄąĆćĘęŁłŃńÓóŚśŹźŻż xé"
                                      << "AaCcEeLlNnOoSsZzZz xé";
    // A blank at an edge becomes # and a real # becomes %23, while blanks inside stay. The ł is
    // kept, because folding is a separate step from escaping.
    QTest::newRow("escape edges and hash") << "escape"
                                           << " Nr #1 zł "
                                           << "#Nr %231 zł#";
    QTest::newRow("escape several edge blanks") << "escape"
                                                << "  a b  "
                                                << "##a b##";
    // Both blanks are leading and trailing at once. Each must be replaced once, which gives two #
    // and not four.
    QTest::newRow("escape only blanks") << "escape"
                                        << "  "
                                        << "##";
    // Here a # inside the text means a blank too. The # that comes out of %23 must not be turned
    // into a blank in its turn, or the result would lose it.
    QTest::newRow("unescape hash and blank") << "unescape"
                                             << "#Nr%23#1"
                                             << " Nr# 1";
    QTest::newRow("unescape trailing blank") << "unescape"
                                             << "Stan:#"
                                             << "Stan: ";
}

void TestTranslation::keyForms()
{
    QFETCH(QString, function);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // A name other than fold or escape ends in UnescapeLangKey(), so a mistyped function name in a
    // row would test the wrong function.
    const QString result = function == "fold"     ? RemovePolishLetters(input)
                           : function == "escape" ? EscapeLangKey(input)
                                                  : UnescapeLangKey(input);
    QCOMPARE(result, expected);
}

void TestTranslation::translate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("entry") << "Zapisz"
                           << "Save";
    QTest::newRow("key ignores case") << "ZAPISZ"
                                      << "Save";
    // With a table loaded, a text without an entry comes back as its folded key in guillemets, so
    // the gap is visible on screen.
    QTest::newRow("missing shows key") << "Usuń"
                                       << "«Usun»";
    // The key is shown in its escaped form: the edge blanks as #, the inner # as %23, hence %232
    // for #2.
    QTest::newRow("missing with edge blanks") << " Brak #2 "
                                              << "«#Brak %232#»";
    QTest::newRow("edge blanks and hash") << " Nr #1 "
                                          << " Nr# 1";
    QTest::newRow("trailing blank kept") << "Stan:"
                                         << "Status: ";
    QTest::newRow("folded key") << "Żółw"
                                << "Tortoise";
    QTest::newRow("non-ascii value") << "Zamknij"
                                     << "Schließen";
    QTest::newRow("line breaks") << "Linie"
                                 << "Line 1\r\nLine 2";
}

void TestTranslation::translate()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    LoadLanguageFile(fixture());
    QCOMPARE(TranslateText(text), expected);
    QCOMPARE(TranslatePChar(text), expected);
}

void TestTranslation::languageFileEncodings_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::newRow("utf-16 with mark") << "utf-16le";
    QTest::newRow("code page without mark") << "windows-1250";
}

void TestTranslation::languageFileEncodings()
{
    QFETCH(QString, encoding);
    QFile source(fixture());
    QVERIFY(source.open(QIODevice::ReadOnly));
    // The mark is taken out of the decoded text so that the copy has one only where the encoder
    // writes it. Otherwise the code page row would not test a file without a mark.
    const QString text = QString::fromUtf8(source.readAll()).remove(QChar(0xFEFF));
    QStringEncoder encoder(encoding.toLatin1().constData(), encoding.startsWith("utf")
                                                                ? QStringConverter::Flag::WriteBom
                                                                : QStringConverter::Flag::Default);
    QTemporaryDir dir;
    QFile copy(dir.filePath("en.lni"));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(encoder.encode(text));
    copy.close();

    LoadLanguageFile(copy.fileName());
    // The ß lies outside ASCII and has different bytes in the two encodings, so a wrongly chosen
    // encoding shows up here. "Save" alone would be a weaker check, since ASCII letters read alike
    // in many code pages.
    QCOMPARE(TranslateText("Zamknij"), QString("Schließen"));
    QCOMPARE(TranslateText("Zapisz"), QString("Save"));
}

void TestTranslation::unreadableLanguageFile()
{
    DialogAnswerer answerer;
    LoadLanguageFile("/nonexistent/folder/en.lni");
    QCOMPARE(answerer.boxes().size(), 1);
    const DialogAnswerer::Box box = answerer.boxes().first();
    QVERIFY2(box.text.startsWith("Language file error: Cannot open file \"/nonexistent/folder/en.lni\"."),
             qPrintable(box.text));
    QCOMPARE(box.caption, QString("Language"));
    QCOMPARE(box.icon, DialogService::Error);
    QCOMPARE(box.buttons, int(DialogService::Ok));

    // The empty table stays: every text shows its key, windows keep their texts.
    QVERIFY(LanguageTable());
    // An empty table counts as loaded: the text gets guillemets here, while with no table at all
    // it comes back plain.
    QCOMPARE(TranslateText("Zapisz"), QString("«Zapisz»"));
    TestWindow w("DokumentyNowyForm_1");
    TranslateForm(&w.window, QString());
    QCOMPARE(w.btnSave->text, QString("design"));
}

void TestTranslation::translateFormat()
{
    QCOMPARE(TranslateFormat("Wersja %s.%s.%s.%s", {"1", "0", "1", "7"}), QString("Wersja 1.0.1.7"));
    LoadLanguageFile(fixture());
    QCOMPARE(TranslateFormat("Wersja %s.%s.%s.%s", {"1", "0", "1", "7"}), QString("Version 1.0.1.7"));
    QCOMPARE(TranslateFormatPChar("Wersja %s.%s.%s.%s", {"2", "3", "4", "5"}), QString("Version 2.3.4.5"));
    // The missing entry gives «Brak %s» first and the argument goes in afterwards, so the
    // guillemets frame the filled text, «Brak x».
    QCOMPARE(TranslateFormat("Brak %s", {"x"}), QString("«Brak %s»").replace("%s", "x"));
    // A translation whose placeholder does not fit its argument reaches the caller.
    QVERIFY_THROWS_EXCEPTION(Exception, TranslateFormat("Zły format", {"abc"}));
}

void TestTranslation::formatText_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text") << "Plik \"%s\"" << QVariantList{"a.txt"} << "Plik \"a.txt\"";
    QTest::newRow("number as text") << "Rok %s" << QVariantList{2024} << "Rok 2024";
    QTest::newRow("percent") << "100%%" << QVariantList{} << "100%";
    // A precision on an integer is its least number of digits, so 7 with %.3d becomes 007.
    QTest::newRow("integer") << "%d|%.3d|%u" << QVariantList{-5, 7, 9u} << "-5|007|9";
    QTest::newRow("hex") << "%x" << QVariantList{255} << "FF";
    QTest::newRow("widths") << "%5s|%-5s|%.2s" << QVariantList{"ab", "cd", "xyz"} << "   ab|cd   |xy";
    QTest::newRow("star width") << "%*d" << QVariantList{4, 7} << "   7";
    // An index also sets the place from which plain placeholders go on: %1:s gives b, %0:s gives
    // a, and the following %s takes argument 1, which is b again. The c stays unused.
    QTest::newRow("index") << "%1:s %0:s %s" << QVariantList{"a", "b", "c"} << "b a b";
    QTest::newRow("decimal comma") << "%.2f" << QVariantList{3.14159} << "3,14";
    // Without a precision %f writes two decimals, not the six of printf in C.
    QTest::newRow("default precision") << "%f" << QVariantList{2.5} << "2,50";
}

void TestTranslation::formatText()
{
    QFETCH(QString, format);
    QFETCH(QVariantList, args);
    QFETCH(QString, expected);
    QCOMPARE(FormatText(format, args), expected);
}

void TestTranslation::formatErrors_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing argument") << "%s %s" << QVariantList{"a"} << "Brak argumentu dla formatu '%s %s'";
    QTest::newRow("text for integer") << "%d" << QVariantList{"a"}
                                      << "Format '%d' jest nieprawidłowy lub niezgodny z argumentem";
    // An integer is not widened to a floating-point value, so a caller has to pass a double for
    // %f.
    QTest::newRow("integer for float") << "%f" << QVariantList{1}
                                       << "Format '%f' jest nieprawidłowy lub niezgodny z argumentem";
    QTest::newRow("unknown type") << "%q" << QVariantList{1}
                                  << "Format '%q' jest nieprawidłowy lub niezgodny z argumentem";
    QTest::newRow("cut short") << "abc%" << QVariantList{1}
                               << "Format 'abc%' jest nieprawidłowy lub niezgodny z argumentem";
    QTest::newRow("huge width") << "%99999999s" << QVariantList{"a"}
                                << "Format '%99999999s' jest nieprawidłowy lub niezgodny z argumentem";
}

void TestTranslation::formatErrors()
{
    QFETCH(QString, format);
    QFETCH(QVariantList, args);
    QFETCH(QString, message);
    try {
        FormatText(format, args);
        // Reached only when nothing was thrown. Without it such a row would pass with no
        // comparison made.
        QFAIL("no error");
    } catch (const Exception &e) {
        QCOMPARE(e.message(), message);
    }
}

// The first call applies the section named by its argument, the second the one derived from the
// window's name. The later call overwrites the earlier one, so btnSave goes from "design" to "Base
// caption" to "Save #&changes", while lblName keeps what the base gave it.
void TestTranslation::translateFormBaseSectionFirst()
{
    LoadLanguageFile(fixture());
    TestWindow w("DokumentyNowyForm_1");
    TranslateForm(&w.window, "FormClass");
    QCOMPARE(w.btnSave->text, QString("Base caption"));
    TranslateForm(&w.window, QString());

    QCOMPARE(w.btnSave->text, QString("Save #&changes")); // own section after the base one
    QCOMPARE(w.lblName->text, QString("Name:"));          // base only; "Caption" and "text" change nothing
    QCOMPARE(w.btnSave->toolTip, QString("Stores the document"));
    QCOMPARE(w.window.windowTitle, QString("New document"));
    QCOMPARE(w.btnClose->text, QString("«Zamknij»"));
    QCOMPARE(w.edtName->text, QString("John"));
    // Item texts arrive through translateItem() and not through a property. Index 1 comes before
    // 0, so the calls need not follow the item numbers, and comparing the whole list also catches
    // a repeated call.
    QCOMPARE(w.statusBar->items, QStringList({"text/1/Ready", "text/0/Rows"}));
    QCOMPARE(w.tabs->items, QStringList({"tabs.strings/0/General", "tabs.strings/1/Files"}));
    QCOMPARE(w.fldName->displayLabel, QString("Full name"));
    // setProperty() with an undeclared name adds a dynamic property to the object, so an empty
    // list proves that no text was written to an object without a matching property.
    QVERIFY(w.plain->dynamicPropertyNames().isEmpty());
}

void TestTranslation::sectionFromWindowName_data()
{
    QTest::addColumn<QString>("windowName");
    QTest::addColumn<bool>("translated");
    // A number after the underscore is ignored, so _1 and _2 share one section. With _x, or with
    // "form" in small letters, no section applies and the design text stays.
    QTest::newRow("form with number") << "DokumentyNowyForm_2" << true;
    QTest::newRow("form") << "DokumentyNowyForm" << true;
    QTest::newRow("no form suffix") << "DokumentyNowy" << false;
    QTest::newRow("suffix case differs") << "DokumentyNowyform" << false;
    QTest::newRow("suffix not a number") << "DokumentyNowyForm_x" << false;
}

void TestTranslation::sectionFromWindowName()
{
    QFETCH(QString, windowName);
    QFETCH(bool, translated);
    LoadLanguageFile(fixture());
    TestWindow w(windowName);
    TranslateForm(&w.window, QString());
    QCOMPARE(w.btnSave->text, translated ? QString("Save #&changes") : QString("design"));
}

// Without a table both ways of choosing a section must return quietly and leave the window as it
// was.
void TestTranslation::translateFormWithoutTable()
{
    TestWindow w("DokumentyNowyForm_1");
    TranslateForm(&w.window, QString());
    TranslateForm(&w.window, "FormClass");
    QCOMPARE(w.btnSave->text, QString("design"));
    QCOMPARE(w.window.windowTitle, QString("design"));
}

// The controls are plain QObjects, so an application object without a GUI is enough. The moc
// include below is needed because the Q_OBJECT classes are declared in this .cpp.
QTEST_GUILESS_MAIN(TestTranslation)
#include "tst_translation.moc"

// The message boxes' look-up: a text the table knows is translated, any other
// (an English text already translated, a Polish one without an entry) shown
// as it is, never as «key».
void TestTranslation::translateKnown_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("known") << true << "Zapisz"
                           << "Save";
    QTest::newRow("known with breaks") << true << "Linie"
                                       << "Line 1\r\nLine 2";
    QTest::newRow("already translated") << true << "Save"
                                        << "Save";
    // TranslateText() gives «Usun» for the same input. Here even the ń survives, so the folded key
    // must not leak into the result.
    QTest::newRow("unknown Polish") << true << "Usuń"
                                    << "Usuń";
    QTest::newRow("empty") << true << QString() << QString();
    QTest::newRow("no table") << false << "Zapisz"
                              << "Zapisz";
}

void TestTranslation::translateKnown()
{
    QFETCH(bool, loaded);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    if (loaded)
        LoadLanguageFile(fixture());
    QCOMPARE(TranslateKnown(text), expected);
}
