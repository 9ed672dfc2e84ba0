// Finding and replacing in the editor's document: case and whole words as
// asked, Polish letters folded, one step of undo, and nothing of what a
// .docx carries unmodelled ever replaced.
#include "docxfixture.h"
#include "platform/office/richdocument.h"
#include "platform/office/richtext.h"
#include "platform/office/textsearch.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace arvena::office;
using namespace arvena::office::test;

namespace {

// `text` as a document, each U+FFFC an object carrying XML as a .docx's
// field is carried.
void setText(QTextDocument &doc, const QString &text)
{
    QTextCursor cursor(&doc);
    // The object type and the raw XML together make a character an object that the search must not
    // touch. textOf() checks for both.
    QTextCharFormat object;
    object.setObjectType(docxprop::OpaqueObject);
    object.setProperty(docxprop::RawXml, QByteArray("<w:fldSimple w:instr=\" PAGE \"/>"));
    for (const QString &part : text.split(QLatin1Char('\n'))) {
        // A new document already has one empty block, which takes the first line; later lines open
        // a block of their own.
        if (cursor.position() > 0)
            cursor.insertBlock();
        for (const QChar c : part) {
            // Plain characters are given an empty format explicitly. Without it, text inserted
            // after an object would take over the object's format and count as an object itself.
            if (c == QChar::ObjectReplacementCharacter)
                cursor.insertText(QString(c), object);
            else
                cursor.insertText(QString(c), QTextCharFormat());
        }
    }
    doc.setModified(false);
    // Building the text must not be undoable, or the check in replaceAll() that nothing is left to
    // undo after one step would fail.
    doc.clearUndoRedoStacks();
}

// The text with each object's character as U+FFFC when it still carries its XML.
QString textOf(const QTextDocument &doc)
{
    QString text;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block != doc.begin())
            text += QLatin1Char('\n');
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const bool object = fragment.charFormat().objectType() == docxprop::OpaqueObject
                                && !fragment.charFormat().property(docxprop::RawXml).toByteArray().isEmpty();
            text += object ? fragment.text() : QString(fragment.text()).remove(QChar::ObjectReplacementCharacter);
        }
    }
    return text;
}

QByteArray mainPart(const QByteArray &docxBytes)
{
    return ZipReader(docxBytes, {}).read(QStringLiteral("word/document.xml"));
}

const QChar Obj = QChar::ObjectReplacementCharacter;

} // namespace

class TestTextSearch : public QObject {
    Q_OBJECT

private slots:
    void replaceAll_data();
    void replaceAll();
    void findGoesRoundOnce();
    void docxKeepsItsObjects();
};

void TestTextSearch::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replace");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("count");
    QTest::newRow("any case") << "Umowa najmu, umowa zlecenia"
                              << "umowa"
                              << "Aneks" << false << false << "Aneks najmu, Aneks zlecenia" << 2;
    QTest::newRow("case sensitive") << "Umowa najmu, umowa zlecenia"
                                    << "umowa"
                                    << "Aneks" << true << false << "Umowa najmu, Aneks zlecenia" << 1;
    // Ł and Ó must fold to ł and ó, not just the letters of ASCII, so both words match.
    QTest::newRow("Polish letters folded") << "ŁÓDŹ i Łódź"
                                           << "łódź"
                                           << "Kraków" << false << false << "Kraków i Kraków" << 2;
    // In "kotek" a letter follows "kot", so it is no whole word; the full stop after the last
    // "kot" does end one. That leaves two matches.
    QTest::newRow("whole words") << "kot kotek, kot."
                                 << "kot"
                                 << "pies" << false << true << "pies kotek, pies." << 2;
    // The "u" after the second "żal" continues the word, so one match is left, and the ż at the
    // start must count as part of its word.
    QTest::newRow("whole words, Polish letter beside") << "żal żalu"
                                                       << "żal"
                                                       << "smutek" << false << true << "smutek żalu" << 1;
    // The search goes on after the inserted text. If it looked at "aa" again, it would find "a"
    // there and never finish.
    QTest::newRow("replacement holds what is sought") << "a b a"
                                                      << "a"
                                                      << "aa" << false << false << "aa b aa" << 2;
    QTest::newRow("replaced by nothing") << "1-2-3"
                                         << "-"
                                         << "" << false << false << "123" << 2;
    QTest::newRow("in every paragraph") << "pierwszy\ndrugi pierwszy"
                                        << "pierwszy"
                                        << "1." << false << false << "1.\ndrugi 1." << 2;
    QTest::newRow("not across paragraphs") << "ko\nt"
                                           << "kot"
                                           << "pies" << false << false << "ko\nt" << 0;
    // An empty search matches nothing, instead of matching at every position.
    QTest::newRow("nothing sought") << "tekst"
                                    << ""
                                    << "x" << false << false << "tekst" << 0;
    // The object lies between two matches, and both are replaced without touching it.
    QTest::newRow("beside an object") << QString("Umowa%1Umowa").arg(Obj) << "umowa"
                                      << "Aneks" << false << false << QString("Aneks%1Aneks").arg(Obj) << 2;
    // The object's character pasted into the search: the object stays.
    QTest::newRow("over an object") << QString("Umowa%1 nr 1").arg(Obj) << QString("a%1 nr").arg(Obj) << "" << false
                                    << false << QString("Umowa%1 nr 1").arg(Obj) << 0;
    // Even a search for the bare object character finds nothing, since replacing it would lose the
    // XML it carries.
    QTest::newRow("the object alone") << QString("a%1b").arg(Obj) << QString(Obj) << "x" << false << false
                                      << QString("a%1b").arg(Obj) << 0;
}

void TestTextSearch::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QString, replace);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, wholeWords);
    QFETCH(QString, result);
    QFETCH(int, count);
    QTextDocument doc;
    setText(doc, text);
    QTextDocument::FindFlags flags;
    flags.setFlag(QTextDocument::FindCaseSensitively, caseSensitive);
    flags.setFlag(QTextDocument::FindWholeWords, wholeWords);
    // The name is qualified because the test slot replaceAll() hides the free function inside this
    // class.
    QCOMPARE(arvena::office::replaceAll(&doc, {find, flags}, replace), count);
    QCOMPARE(textOf(doc), result);
    // One step of undo takes all of it back.
    if (count > 0) {
        // With two replacements a single undo must restore the first text, so they have to form
        // one edit block. Rows with no match are left out, as they have nothing to undo.
        doc.undo();
        QCOMPARE(textOf(doc), text);
        QVERIFY(!doc.isUndoAvailable());
    }
}

// "Znajdź następny" goes on from the selection and round to the start once;
// the selection it made is a match that "Zamień" replaces.
void TestTextSearch::findGoesRoundOnce()
{
    QTextDocument doc;
    // "kot" starts at position 0 and "KOT" at 6; the second paragraph holds no match, so the next
    // search has to go round to 0.
    setText(doc, QStringLiteral("kot i KOT\nbez"));
    const TextSearch search{QStringLiteral("kot"), {}};
    QTextCursor at(&doc);
    const QTextCursor first = findText(&doc, search, at);
    QCOMPARE(first.selectionStart(), 0);
    // The search starts from the selection passed in, so giving it the last result moves on to the
    // next match.
    const QTextCursor second = findText(&doc, search, first);
    QCOMPARE(second.selectionStart(), 6);
    QVERIFY(isMatch(second, search));
    QVERIFY(!isMatch(second, {QStringLiteral("kot"), QTextDocument::FindCaseSensitively}));
    QCOMPARE(findText(&doc, search, second).selectionStart(), 0);
    at.movePosition(QTextCursor::End);
    QCOMPARE(findText(&doc, search, at).selectionStart(), 0);
    // When the text is nowhere, the search stops after one round and gives a null cursor.
    QVERIFY(findText(&doc, {QStringLiteral("pies"), {}}, at).isNull());
    // The selection "ko" is part of a match but not the whole of it, so it must not be replaced.
    QTextCursor partly(&doc);
    partly.setPosition(0);
    partly.setPosition(2, QTextCursor::KeepAnchor);
    QVERIFY(!isMatch(partly, search));
    QTextCursor replaced = second;
    replaceMatch(replaced, QStringLiteral("pies"));
    QCOMPARE(doc.toPlainText(), QStringLiteral("kot i pies\nbez"));
    // The cursor ends behind the new text, 6 + 4 = 10, so a following search does not look into
    // the replacement.
    QCOMPARE(replaced.position(), 10);
}

// A .docx whose fields, bookmark and unknown element hold the text sought:
// after replacing all, only the text of its runs changed, each run keeping
// its own properties; every other part is stored as it was.
void TestTextSearch::docxKeepsItsObjects()
{
    const QByteArray field = "<w:fldSimple w:instr=\" DOCPROPERTY Umowa \"><w:r><w:t>Umowa</w:t></w:r></w:fldSimple>";
    const QByteArray bookmark = "<w:bookmarkStart w:id=\"0\" w:name=\"Umowa\"/><w:bookmarkEnd w:id=\"0\"/>";
    const QByteArray unknown = "<w:customXml w:element=\"umowa\"><w:p><w:r><w:t>Umowa</w:t></w:r></w:p></w:customXml>";
    // Three runs hold the word: "Umowa najmu", " i umowa" and the italic "Umowa". The field's code
    // and result, the bookmark's name and the text in the unknown element hold it too, and must
    // not add to the count of 3.
    const QByteArray body = "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Umowa najmu</w:t></w:r>" + field
                            + "<w:r><w:t xml:space=\"preserve\"> i umowa</w:t></w:r></w:p><w:p>" + bookmark
                            + "<w:r><w:rPr><w:i/></w:rPr><w:t>Umowa</w:t></w:r></w:p>" + unknown;
    const QByteArray before = docx(body);
    RichDocument unchanged;
    unchanged.load(before, TextFormat::Docx);
    // Saving may write a run's XML differently from the input, for example with xml:space added.
    // The expected text is therefore made from a copy loaded and saved without changes, so that
    // just the replacements can differ.
    const QByteArray saved = mainPart(unchanged.save());

    RichDocument doc;
    doc.load(before, TextFormat::Docx);
    QCOMPARE(arvena::office::replaceAll(doc.document(), {QStringLiteral("umowa"), {}}, QStringLiteral("Aneks")), 3);
    const QByteArray after = doc.save();
    QCOMPARE(firstChangedPart(before, after), QString());
    QByteArray expected = saved;
    expected.replace(">Umowa najmu<", ">Aneks najmu<").replace("> i umowa<", "> i Aneks<");
    // ">Umowa<" alone also occurs in the field and in the unknown element, so the italic run is
    // picked out by the properties in front of it.
    expected.replace("<w:i/></w:rPr><w:t xml:space=\"preserve\">Umowa<",
                     "<w:i/></w:rPr><w:t xml:space=\"preserve\">Aneks<");
    QCOMPARE(mainPart(after), expected);
    // The three fragments must be found byte for byte as they were in the input.
    for (const QByteArray &carried : {field, bookmark, unknown})
        QVERIFY2(mainPart(after).contains(carried), carried.constData());
}

QTEST_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
