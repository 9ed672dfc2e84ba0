// The text editor: a file opened from its path is filled from the record
// behind it and saved in place in its own format; the marker menus come
// from the record and are hidden without one; zoom stops at 500 %; a format
// it cannot write opens empty and read-only; a .docx shows its header and
// footer read-only, and the table and header tabs follow the selection.
#include "documents/windows/edytor.h"
#include "documents/windows/findreplacedialog.h"
#include "shell/core/services/apperror.h"
#include "platform/office/richtext.h"
#include "tests/platform/office/docxfixture.h"

#include <QFile>
#include <QLabel>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>
#include <QToolButton>

using namespace arvena;

namespace {

// Stands in for the record behind a document, with fixed menus and values. Each test that needs it
// hands its address to ParentForm and declares it before the editor, so it is destroyed after the
// editor that points at it.
class FakeRecord : public TemplateMarkerSource {
public:
    Menus menus() override
    {
        Menus m;
        // Markers are given without braces; the editor adds them on insertion, so this entry ends
        // up in the text as "{company@name}".
        m.company = {{QStringLiteral("Nazwa firmy"), QStringLiteral("company@name"), true}};
        // Tables have one level more than the company list: "Cennik" becomes a submenu and "ceny"
        // the action inside it, which is how markerMenus() reaches it.
        m.tables = {{QStringLiteral("Cennik"), {{QStringLiteral("ceny"), QStringLiteral("insert.table:cennik@ceny")}}}};
        return m;
    }
    office::MarkerValues values() override
    {
        // Lets a test break the lookup in the middle of filling; fillFailureIsReported() sets the
        // flag before the editor asks for values.
        if (fail)
            throw office::OfficeError(QStringLiteral("brak połączenia"));
        // Keys are lower case while the txt row below writes {COMPANY@name}, so filling has to
        // match names regardless of case. The date is a constant, which keeps the expected text
        // the same on any day.
        return {{{QStringLiteral("company@name"), QStringLiteral("Vantorel sp. z o.o.")},
                 {QStringLiteral("system@today"), QStringLiteral("2026-12-18")}},
                {}};
    }
    bool fail = false;
};

// Writes the bytes as they are, with no text conversion, so a test controls the encoding. The
// QFile closes when the function returns, so the content is on disk before an editor opens the
// path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

// Returns raw bytes rather than decoded text, which lets callers check the encoding of a saved
// file or that it was not touched at all.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

class TestEditor : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with fillsAndSavesInPlace() by the _data suffix and runs that test
    // once for each row added here.
    void fillsAndSavesInPlace_data();
    void fillsAndSavesInPlace();
    void fillFailureIsReported();
    void markerMenus();
    void zoomStopsAt500();
    void otherFormatOpensEmpty();
    void pagePartsAndContextTabs();
    void docxOnlyCommands();
    void findAndReplace();
    void readOnlyIsOnlySearched();
};

void TestEditor::fillsAndSavesInPlace_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // The bytes A3 F3 64 9F are "Łódź" in Windows-1250 and are not valid UTF-8. The plain letter d
    // is written as \x64 because a C++ hex escape takes every hex digit that follows: "\xF3d"
    // would be read as one number.
    QTest::newRow("txt in Windows-1250") << "pismo.txt" << QByteArray("Dla {COMPANY@name}, \xA3\xF3\x64\x9F {system@today}");
    // The same text in RTF: literal braces are escaped as \{ and \}, or they would open a group,
    // and \'f3 takes exactly two digits, so the d after it is ordinary text.
    QTest::newRow("rtf") << "pismo.rtf" << QByteArray("{\\rtf1\\ansi\\ansicpg1250 Dla \\{company@name\\}, \\'a3\\'f3d\\'9f "
                                                      "\\{system@today\\}}");
}

void TestEditor::fillsAndSavesInPlace()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    // The file on disk gets another name with the same extension: "pismo.txt" gives
    // "arvntmp1.txt". The title check below then proves that the window shows the name passed in,
    // not the path.
    const QString path = writeFile(dir, QStringLiteral("arvntmp1") + name.mid(name.indexOf(u'.')), bytes);
    FakeRecord record;
    TEdytorMSWordForm editor;
    editor.ParentForm = &record;
    editor.OpenFile(path, name);
    QCOMPARE(editor.windowTitle(), name);
    editor.FillVariables();
    editor.SaveDocument();
    // A second editor reads the file back, so the comparison covers both writing and loading, not
    // just what the first editor held in memory.
    TEdytorMSWordForm again;
    again.OpenFile(path, name);
    QCOMPARE(again.RichEditControl->toPlainText(), QStringLiteral("Dla Vantorel sp. z o.o., Łódź 2026-12-18"));
    // Saving must keep the single-byte encoding: in UTF-8 the Ł alone would be C5 81 and this
    // sequence would be missing. RTF is left out because it may store these letters as escapes.
    if (name.endsWith(QLatin1String(".txt")))
        QVERIFY(readFile(path).contains("\xA3\xF3\x64\x9F"));
}

void TestEditor::fillFailureIsReported()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("arvntmp2.txt"), "{company@name}");
    FakeRecord record;
    record.fail = true;
    TEdytorMSWordForm editor;
    editor.ParentForm = &record;
    editor.OpenFile(path, QStringLiteral("a.txt"));
    try {
        editor.FillVariables();
        QFAIL("filled");
    } catch (const AppError &e) {
        // The OfficeError thrown by values() reaches the caller as an AppError with a general
        // message, not with the record's own "brak połączenia".
        QCOMPARE(e.InfoMessage(), QStringLiteral("Błąd podczas przetwarzania dokumentu."));
    }
    // A path that does not exist is reported by an exception too, even in an editor that already
    // has a document open.
    QVERIFY_THROWS_EXCEPTION(AppError, editor.OpenFile(dir.filePath(QStringLiteral("brak.docx")), QStringLiteral("b")));
}

void TestEditor::markerMenus()
{
    FakeRecord record;
    TEdytorMSWordForm editor;
    editor.ParentForm = &record;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QVERIFY(!editor.dxBarArvenaVariables->isHidden());
    // FakeRecord supplies nothing for this menu, so its seven entries do not depend on the lists
    // filled there.
    QCOMPARE(editor.dxBarButtonVariablesDocument->menu()->actions().size(), 7);
    QVERIFY(editor.dxBarButtonVariablesDocument->menu()->actions().first()->font().bold());
    // A button whose list is empty is hidden rather than shown with an empty menu. isHidden()
    // looks at the widget's own state, so a parent that is not visible cannot make the check pass.
    QVERIFY(editor.dxBarButtonVariablesCustomerExt->isHidden());
    QVERIFY(!editor.dxBarButtonVariablesSheetRange->isHidden());
    // Each action inserts at the cursor and leaves it behind the new text, so the two markers end
    // up side by side in the order triggered.
    editor.dxBarButtonVariablesCompany->menu()->actions().first()->trigger();
    editor.dxBarButtonVariablesSheetRange->menu()->actions().first()->menu()->actions().first()->trigger();
    QCOMPARE(editor.RichEditControl->toPlainText(), QStringLiteral("{company@name}{insert.table:cennik@ceny}"));
    // The inserted markers marked the document as changed; clearing the flag lets the window close
    // with no unsaved edits.
    editor.document().document()->setModified(false);
    editor.close();

    // With no ParentForm the marker bar is hidden, and FillVariables() has to return quietly
    // instead of throwing.
    TEdytorMSWordForm plain;
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    QVERIFY(plain.dxBarArvenaVariables->isHidden());
    plain.FillVariables(); // nothing to fill from
}

void TestEditor::zoomStopsAt500()
{
    TEdytorMSWordForm editor;
    editor.setZoomPercent(900);
    QCOMPARE(editor.zoomPercent(), 500);
    QCOMPARE(editor.bsZoom->text(), QStringLiteral("500 %"));
    // The number is padded to three characters, so 50 gets a leading space and the label keeps its
    // length between 10 and 500.
    editor.setZoomPercent(50);
    QCOMPARE(editor.bsZoom->text(), QStringLiteral(" 50 %"));
}

void TestEditor::otherFormatOpensEmpty()
{
    QTemporaryDir dir;
    // The extension is what matters here: the content begins like a ZIP archive but is not a real
    // one, and opening it still must not throw.
    const QString path = writeFile(dir, QStringLiteral("arvntmp3.odt"), "PK\x03\x04 treść");
    TEdytorMSWordForm editor;
    editor.OpenFile(path, QStringLiteral("umowa.odt"));
    QVERIFY(editor.RichEditControl->toPlainText().isEmpty());
    QVERIFY(editor.RichEditControl->isReadOnly());
    QVERIFY(!editor.ReadOnlyBar->isHidden());
    // Saving has to fail before anything is written. The editor is empty, so a save that went
    // through would replace the user's file with nothing; the next check compares the bytes on
    // disk.
    QVERIFY_THROWS_EXCEPTION(office::OfficeError, editor.SaveDocument());
    QCOMPARE(readFile(path), QByteArray("PK\x03\x04 treść"));
}

void TestEditor::pagePartsAndContextTabs()
{
    QTemporaryDir dir;
    // One row of two cells. cantSplit is a row property that the editor has to carry through table
    // edits, as checked below.
    const QByteArray table = "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid><w:tr><w:trPr>"
                             "<w:cantSplit/></w:trPr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r>"
                             "<w:t>b</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
    const QString path = writeFile(dir, QStringLiteral("arvntmp4.docx"),
                                   office::test::package(office::test::docxPageParts(
                                       office::test::paragraph({"{company@name}"}) + table + "<w:p/>")));
    FakeRecord record;
    TEdytorMSWordForm editor;
    editor.ParentForm = &record;
    editor.OpenFile(path, QStringLiteral("pismo.docx"));
    editor.show();
    // Waits for an active window, not just an exposed one, because the focus changes later in this
    // test take effect only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    QVERIFY(!editor.HeaderPanel->parentWidget()->isHidden());
    QCOMPARE(editor.HeaderPanel->toPlainText(), QStringLiteral("Nagłówek\n{company@name}"));
    QCOMPARE(editor.FooterPanel->toPlainText(), QStringLiteral("Stopka"));
    QVERIFY(editor.HeaderPanel->isReadOnly());
    // A tab that is not in the toolbar has index -1 and counts as not shown.
    const auto tabShown = [&](QWidget *tab) { return editor.Toolbar->isTabVisible(editor.Toolbar->indexOf(tab)); };
    QVERIFY(!tabShown(editor.TableToolsTab));

    // In a table: its tab; a row inserted keeps the row's own properties on its first cell.
    auto *t = qobject_cast<QTextTable *>(editor.document().document()->rootFrame()->childFrames().value(0));
    // value(0) gives null when the document has no child frame, so this stops the test before the
    // table is used.
    QVERIFY(t);
    editor.RichEditControl->setTextCursor(t->cellAt(0, 0).firstCursorPosition());
    QVERIFY(tabShown(editor.TableToolsTab));
    editor.TableToolsTab->findChild<QAction *>(QStringLiteral("InsertColumnLeftAction"))->trigger();
    editor.TableToolsTab->findChild<QAction *>(QStringLiteral("InsertRowBelowAction"))->trigger();
    QCOMPARE(t->columns(), 3);
    QCOMPARE(t->rows(), 2);
    // The column went in to the left of cell (0, 0), so the cell now at that position is the new
    // one. The row properties must have moved onto it, since they are kept on the first cell of
    // the row.
    QCOMPARE(t->cellAt(0, 0).format().property(office::docxprop::RowProps).toByteArray(),
             QByteArray("<w:trPr><w:cantSplit/></w:trPr>"));
    // The document starts with the paragraph before the table, so this takes the cursor out of it.
    editor.RichEditControl->moveCursor(QTextCursor::Start);
    QVERIFY(!tabShown(editor.TableToolsTab));

    // In the header: its tab, and no markers the filling would leave there.
    editor.HeaderPanel->setFocus();
    // QTRY_VERIFY keeps the event loop running until the tab appears, so the test does not rely on
    // the switch being immediate.
    QTRY_VERIFY(tabShown(editor.HeaderFooterToolsTab));
    QVERIFY(!editor.dxBarButtonVariablesCompany->isEnabled());
    QVERIFY(!editor.dxBarButtonVariablesSheetRange->isEnabled());
    QVERIFY(editor.dxBarButtonVariablesDocumentExt->isEnabled());
    editor.RichEditControl->setFocus();
    QTRY_VERIFY(!tabShown(editor.HeaderFooterToolsTab));
    QVERIFY(editor.dxBarButtonVariablesCompany->isEnabled());

    // Filled and saved: the header keeps its marker, the table its new cells.
    editor.FillVariables();
    editor.SaveDocument();
    TEdytorMSWordForm again;
    again.OpenFile(path, QStringLiteral("pismo.docx"));
    // The same marker stands in the header and in the body: filling replaces it in the body and
    // leaves the read-only header as it was.
    QCOMPARE(again.HeaderPanel->toPlainText(), QStringLiteral("Nagłówek\n{company@name}"));
    QVERIFY(again.RichEditControl->toPlainText().startsWith(QStringLiteral("Vantorel sp. z o.o.")));
    editor.close();
}

void TestEditor::docxOnlyCommands()
{
    QTemporaryDir dir;
    const QString docx = writeFile(dir, QStringLiteral("arvntmp5.docx"),
                                   office::test::docx(office::test::paragraph({"tekst"})));
    TEdytorMSWordForm editor;
    editor.OpenFile(docx, QStringLiteral("a.docx"));
    auto *pageBreak = editor.findChild<QAction *>(QStringLiteral("InsertPageBreakAction"));
    QVERIFY(pageBreak->isEnabled());
    // Puts the cursor after "tekst", so the break follows the text and the indent applies to the
    // paragraph holding the cursor.
    editor.RichEditControl->moveCursor(QTextCursor::End);
    pageBreak->trigger();
    editor.findChild<QAction *>(QStringLiteral("IncreaseIndentAction"))->trigger();
    editor.SaveDocument();
    // Reads the XML out of the saved package, so the test checks what was written and not how an
    // editor would show it.
    const QByteArray part = office::ZipReader(readFile(docx), {}).read(QStringLiteral("word/document.xml"));
    QVERIFY2(part.contains("<w:r><w:br w:type=\"page\"/></w:r>"), part.constData());
    // Word measures indents in twentieths of a point: one step of 720 is 36 points, half an inch.
    QVERIFY2(part.contains("<w:ind w:left=\"720\"/>"), part.constData());

    const QString txt = writeFile(dir, QStringLiteral("arvntmp6.txt"), "tekst");
    TEdytorMSWordForm plain;
    plain.OpenFile(txt, QStringLiteral("a.txt"));
    // Plain text has no way to store a page break, so the command is off for a .txt.
    QVERIFY(!plain.findChild<QAction *>(QStringLiteral("InsertPageBreakAction"))->isEnabled());
}

// Ctrl+H opens "Zamień" whichever tab is shown: the first press of "Zamień"
// finds, the next replaces and goes on; "Zamień wszystko" tells how many.
void TestEditor::findAndReplace()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("arvntmp7.txt"), "Kot i kot, kotek i KOT");
    TEdytorMSWordForm editor;
    editor.OpenFile(path, QStringLiteral("a.txt"));
    editor.Toolbar->setCurrentIndex(3);
    editor.show();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    editor.RichEditControl->setFocus();
    QTest::keyClick(editor.RichEditControl, Qt::Key_H, Qt::ControlModifier);
    auto *find = editor.findChild<FindReplaceDialog *>();
    QVERIFY(find);
    QVERIFY(find->isVisible());
    QCOMPARE(find->windowTitle(), QStringLiteral("Zamień"));
    QVERIFY(find->ReplaceEdit->isVisible());
    QVERIFY(!find->ReplaceAllBtn->isEnabled()); // nothing to look for yet
    find->FindEdit->setText(QStringLiteral("kot"));
    find->ReplaceEdit->setText(QStringLiteral("pies"));
    // Whole words leave "kotek" alone, while case is still ignored, so searching for "kot" finds
    // "Kot" first.
    find->WholeWordsCheck->setChecked(true);
    find->ReplaceBtn->click();
    QCOMPARE(editor.RichEditControl->textCursor().selectedText(), QStringLiteral("Kot"));
    find->ReplaceBtn->click();
    QCOMPARE(editor.RichEditControl->toPlainText(), QStringLiteral("pies i kot, kotek i KOT"));
    // "pies" is one letter longer than "Kot", so the next match moved from position 6 to 7, and it
    // is already selected for the next press.
    QCOMPARE(editor.RichEditControl->textCursor().selectionStart(), 7);
    // With case respected "KOT" no longer matches and "kotek" is not a whole word, so the selected
    // "kot" is the one replacement counted.
    find->CaseCheck->setChecked(true);
    find->ReplaceAllBtn->click();
    QCOMPARE(editor.RichEditControl->toPlainText(), QStringLiteral("pies i pies, kotek i KOT"));
    QCOMPARE(find->StatusLabel->text(), QStringLiteral("Liczba zamian: 1."));
    find->FindEdit->setText(QStringLiteral("pies"));
    find->FindNextBtn->click();
    QCOMPARE(editor.RichEditControl->textCursor().selectionStart(), 0);
    find->FindEdit->setText(QStringLiteral("kotka"));
    find->FindNextBtn->click();
    QCOMPARE(find->StatusLabel->text(), QStringLiteral("Nie znaleziono szukanego tekstu."));
    QVERIFY(editor.document().document()->isModified());
    editor.SaveDocument();
    QCOMPARE(readFile(path), QByteArray("pies i pies, kotek i KOT"));
    editor.close();
}

// A document that cannot be saved is searched, never changed: "Zamień" is
// off and Ctrl+F opens the window without its replacing part.
void TestEditor::readOnlyIsOnlySearched()
{
    QTemporaryDir dir;
    // The picture is what makes this file read-only; the .rtf without one in
    // fillsAndSavesInPlace() can be edited and saved. Its text is still loaded, so it can be
    // searched.
    const QString path =
        writeFile(dir, QStringLiteral("arvntmp8.rtf"), "{\\rtf1\\ansi kot i kot{\\pict\\pngblip 00}}");
    TEdytorMSWordForm editor;
    editor.OpenFile(path, QStringLiteral("a.rtf"));
    QVERIFY(editor.RichEditControl->isReadOnly());
    auto *replace = editor.findChild<QAction *>(QStringLiteral("ReplaceAction"));
    QVERIFY(replace);
    QVERIFY(!replace->isEnabled());
    editor.show();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    editor.RichEditControl->setFocus();
    QTest::keyClick(editor.RichEditControl, Qt::Key_H, Qt::ControlModifier);
    // No dialog exists at this point, not even a hidden one: the shortcut did nothing, and the
    // window is created on the first Ctrl+F below.
    QVERIFY(!editor.findChild<FindReplaceDialog *>());
    QTest::keyClick(editor.RichEditControl, Qt::Key_F, Qt::ControlModifier);
    auto *find = editor.findChild<FindReplaceDialog *>();
    QVERIFY(find && find->isVisible());
    QCOMPARE(find->windowTitle(), QStringLiteral("Znajdź"));
    QVERIFY(find->ReplaceEdit->isHidden());
    QVERIFY(find->ReplaceAllBtn->isHidden());
    find->FindEdit->setText(QStringLiteral("kot"));
    find->FindNextBtn->click();
    find->FindNextBtn->click();
    // The first press finds the "kot" at 0, the second goes on to the one at 6.
    QCOMPARE(editor.RichEditControl->textCursor().selectionStart(), 6);
    // Calls the method directly, past the hidden button. The replacement field is empty, so a
    // replacement that ran would delete both words and the check below would fail.
    find->replaceAll(); // not offered, and does nothing if called
    QVERIFY(editor.RichEditControl->toPlainText().startsWith(QStringLiteral("kot i kot")));
    editor.close();
}

// Creates the QApplication that widgets need and runs the slots. The .moc file is included after
// it because a Q_OBJECT class defined in a .cpp needs its generated code in the same file.
QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
