/*
 * Shows a text file in an editor window with a ribbon of tabs, lets the user change, print and
 * export it, and writes it back. OpenFile() loads the bytes into m_document, whose QTextDocument
 * the text control shows directly, so edits need no copying before SaveDocument() turns them into
 * bytes again. followSelection() runs after caret, selection and focus changes and shows the tabs
 * that fit the place. Things the editor cannot model travel as one placeholder character carrying
 * raw XML. Closing passes through askToSave(), with m_closing preventing a second question.
 */
#include "documents/windows/edytor.h"

#include "documents/windows/findreplacedialog.h"
#include "platform/office/richtext.h"
#include "platform/office/textpdf.h"
#include "shell/core/services/apperror.h"
#include "shell/core/translation/translation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace arvena {

namespace {

// Upper end of the slider and of setZoomPercent(). The width of the zoom label is measured with
// the text "500 %", so the two have to change together.
constexpr int MaxZoom = 500;

// The document items of the marker menu, in the order of the menu.
const TemplateMarkerSource::Item DocumentItems[] = {
    {QStringLiteral("Nazwa dokumentu"), QStringLiteral("document@name"), true},
    {QStringLiteral("Numer rejestracyjny"), QStringLiteral("document@number"), true},
    {QStringLiteral("Opcjonalna sygnatura"), QStringLiteral("document@signature"), false},
    {QStringLiteral("Data dodania"), QStringLiteral("document@creation_date"), false},
    {QStringLiteral("Data dokumentu"), QStringLiteral("document@date"), false},
    {QStringLiteral("Data ważności"), QStringLiteral("document@expiration_date"), false},
    {QStringLiteral("Osoba odpowiedzialna"), QStringLiteral("document@responsible_person"), false},
};

// Name offered for exports: the caption without its last suffix, so "umowa.v2.docx" gives
// "umowa.v2". An empty caption, or one with nothing before the suffix such as ".docx", gives
// "Document", so that the suggested file has a name.
QString baseName(const QString &caption)
{
    const QFileInfo info(caption);
    return info.completeBaseName().isEmpty() ? QStringLiteral("Document") : info.completeBaseName();
}

} // namespace

// The order of building matters. The text control comes before the tabs, whose actions keep a
// pointer to it, and the signals are connected last, because followSelection() touches the context
// tabs and marker menus and would meet unset pointers earlier.
TEdytorMSWordForm::TEdytorMSWordForm(QWidget *parent, ErrorHandler showError)
    : QDialog(parent), m_showError(std::move(showError))
{
    setObjectName(QStringLiteral("EdytorMSWordForm"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);
    Toolbar = new QTabWidget(this);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    RichEditControl = new QTextEdit(this);
    RichEditControl->setObjectName(QStringLiteral("RichEditControl"));
    RichEditControl->setDocument(m_document.document());
    // The unzoomed font, taken before any zoom is applied; applyZoom() scales from it.
    m_baseFont = RichEditControl->font();
    Toolbar->addTab(fileTab(), TranslateText(QStringLiteral("Plik")));
    Toolbar->addTab(homeTab(), TranslateText(QStringLiteral("Narzędzia główne")));
    Toolbar->addTab(insertTab(), TranslateText(QStringLiteral("Wstawianie")));
    Toolbar->addTab(layoutTab(), TranslateText(QStringLiteral("Układ")));
    Toolbar->addTab(referencesTab(), TranslateText(QStringLiteral("Odwołania")));
    HeaderFooterToolsTab = headerFooterTab();
    TableToolsTab = tableTab();
    PictureToolsTab = pictureTab();
    Toolbar->addTab(HeaderFooterToolsTab, TranslateText(QStringLiteral("Narzędzia nagłówków i stopek")));
    Toolbar->addTab(TableToolsTab, TranslateText(QStringLiteral("Narzędzia tabel")));
    Toolbar->addTab(PictureToolsTab, TranslateText(QStringLiteral("Narzędzia obrazów i obiektów")));
    for (QWidget *tab : {HeaderFooterToolsTab, TableToolsTab, PictureToolsTab})
        setContextTab(tab, false);
    Toolbar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QGroupBox *header = pagePanel(HeaderPanel, "HeaderPanel", TranslateText(QStringLiteral("Nagłówek")));
    QGroupBox *footer = pagePanel(FooterPanel, "FooterPanel", TranslateText(QStringLiteral("Stopka")));
    ReadOnlyBar = new QLabel(this);
    ReadOnlyBar->setObjectName(QStringLiteral("ReadOnlyBar"));
    ReadOnlyBar->setWordWrap(true);
    ReadOnlyBar->setStyleSheet(QStringLiteral("background:#fff4c2;padding:4px;"));
    ReadOnlyBar->hide();
    tbZoom = new QSlider(Qt::Horizontal, this);
    tbZoom->setObjectName(QStringLiteral("tbZoom"));
    tbZoom->setRange(10, MaxZoom);
    tbZoom->setValue(100);
    tbZoom->setFixedWidth(200);
    bsZoom = new QLabel(QStringLiteral("100 %"), this);
    bsZoom->setObjectName(QStringLiteral("bsZoom"));
    // Reserves room for the widest text, so that the slider does not shift when the label goes
    // from two digits to three.
    bsZoom->setMinimumWidth(bsZoom->fontMetrics().horizontalAdvance(QStringLiteral("500 %")) + 8);
    auto *status = new QHBoxLayout;
    status->addStretch();
    status->addWidget(tbZoom);
    status->addWidget(bsZoom);
    layout->addWidget(Toolbar);
    layout->addWidget(ReadOnlyBar);
    layout->addWidget(header);
    layout->addWidget(RichEditControl, 1);
    layout->addWidget(footer);
    layout->addLayout(status);
    connect(RichEditControl, &QTextEdit::cursorPositionChanged, this, &TEdytorMSWordForm::followSelection);
    connect(RichEditControl, &QTextEdit::selectionChanged, this, &TEdytorMSWordForm::followSelection);
    // Where the user works is the last of the text, the header and the footer to have the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Focus going to the ribbon, a menu or a dialog changes nothing here; otherwise clicking a
        // button of the header and footer tab would hide that tab under the mouse.
        if (now == RichEditControl || now == HeaderPanel || now == FooterPanel) {
            m_inPagePart = now != RichEditControl;
            followSelection();
        }
    });
    connect(tbZoom, &QSlider::valueChanged, this, [this](int v) {
        bsZoom->setText(QString::asprintf("%3d %%", v));
        applyZoom(v);
    });
    // With a parent, the window is sized for the monitor the parent is on. Where 1040 pixels of
    // height are available it becomes 832 high, and it is 1100 wide unless the screen is narrower.
    const QRect screen = (parent ? parent->screen() : QApplication::primaryScreen())->availableGeometry();
    resize(std::min(1100, screen.width()), int(std::lround(screen.height() * 0.8)));
}

// Members are destroyed before the QWidget base deletes its children. Without the delete below,
// the text control would for a while outlive m_document and point to a document that is gone.
TEdytorMSWordForm::~TEdytorMSWordForm()
{
    // The editor shows the document this window owns: it goes first.
    delete RichEditControl;
}

QToolBar *TEdytorMSWordForm::ribbonBar()
{
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return bar;
}

QWidget *TEdytorMSWordForm::fileTab()
{
    QToolBar *bar = ribbonBar();
    // SaveDocument() throws, and an exception must not leave a slot for Qt's event loop, so it is
    // caught here. The export, preview and print slots catch their own.
    bar->addAction(TranslateText(QStringLiteral("Zapisz")), this, [this] {
        try {
            SaveDocument();
        } catch (const std::exception &e) {
            report(e);
        }
    });
    bar->addAction(TranslateText(QStringLiteral("Zapisz jako .docx...")), this, &TEdytorMSWordForm::saveAsDocx)
        ->setObjectName(QStringLiteral("dxBarLargeButtonSaveAsDocx"));
    bar->addSeparator();
    bar->addAction(TranslateText(QStringLiteral("Zapisz jako PDF")), this, &TEdytorMSWordForm::saveAsPdf)
        ->setObjectName(QStringLiteral("dxBarLargeButtonSaveAsPDF"));
    bar->addAction(TranslateText(QStringLiteral("Podgląd jako PDF")), this, &TEdytorMSWordForm::previewPdf)
        ->setObjectName(QStringLiteral("dxBarLargeButtonPrintPreview"));
    bar->addAction(TranslateText(QStringLiteral("Drukuj")), this, &TEdytorMSWordForm::print)
        ->setObjectName(QStringLiteral("dxBarLargeButtonPrint"));
    bar->addSeparator();
    bar->addAction(TranslateText(QStringLiteral("Zamknij edytor")), this, &QDialog::reject)
        ->setObjectName(QStringLiteral("dxBarLargeButtonClose"));
    return bar;
}

// Links formatting both ways: the controls write to the selection through the text control, and a
// later connection sets the controls from the format at the caret. The toggles have the text
// control as receiver, so these connections end when the destructor deletes it ahead of the
// buttons.
QWidget *TEdytorMSWordForm::homeTab()
{
    QToolBar *bar = ribbonBar();
    QTextEdit *edit = RichEditControl;
    bar->addAction(TranslateText(QStringLiteral("Cofnij")), edit, &QTextEdit::undo);
    bar->addAction(TranslateText(QStringLiteral("Ponów")), edit, &QTextEdit::redo);
    bar->addSeparator();
    bar->addAction(TranslateText(QStringLiteral("Wytnij")), edit, &QTextEdit::cut);
    bar->addAction(TranslateText(QStringLiteral("Kopiuj")), edit, &QTextEdit::copy);
    bar->addAction(TranslateText(QStringLiteral("Wklej")), edit, &QTextEdit::paste);
    bar->addSeparator();
    auto *font = new QFontComboBox(bar);
    font->setMaximumWidth(180);
    bar->addWidget(font);
    connect(font, &QFontComboBox::currentFontChanged, edit,
            [edit](const QFont &f) { edit->setFontFamily(f.family()); });
    auto *size = new QSpinBox(bar);
    size->setRange(4, 96);
    size->setValue(11);
    bar->addWidget(size);
    connect(size, &QSpinBox::valueChanged, edit, [edit](int v) { edit->setFontPointSize(v); });
    const auto toggle = [&](const QString &caption, auto apply) {
        QAction *a = bar->addAction(caption);
        a->setCheckable(true);
        connect(a, &QAction::toggled, edit, apply);
        return a;
    };
    QAction *bold = toggle(TranslateText(QStringLiteral("Pogrubienie")),
                           [edit](bool on) { edit->setFontWeight(on ? QFont::Bold : QFont::Normal); });
    QAction *italic = toggle(TranslateText(QStringLiteral("Kursywa")), [edit](bool on) { edit->setFontItalic(on); });
    QAction *underline =
        toggle(TranslateText(QStringLiteral("Podkreślenie")), [edit](bool on) { edit->setFontUnderline(on); });
    bar->addAction(TranslateText(QStringLiteral("Kolor czcionki")), this, [this] {
        const QColor c = QColorDialog::getColor(RichEditControl->textColor(), this);
        if (c.isValid())
            RichEditControl->setTextColor(c);
    });
    // Two rows: one would not fit the editor's width, and what it cannot
    // show would hide behind the toolbar's overflow button.
    QToolBar *paragraph = ribbonBar();
    const std::pair<const char *, Qt::Alignment> alignments[] = {{"Do lewej", Qt::AlignLeft},
                                                                 {"Do środka", Qt::AlignHCenter},
                                                                 {"Do prawej", Qt::AlignRight},
                                                                 {"Wyjustuj", Qt::AlignJustify}};
    // The alignment is copied into the lambda, since the loop's variable is gone by the time the
    // action fires. The captions go through fromUtf8() because they contain Polish letters.
    for (const auto &[caption, alignment] : alignments)
        paragraph->addAction(TranslateText(QString::fromUtf8(caption)), edit,
                             [edit, a = alignment] { edit->setAlignment(a); });
    paragraph->addSeparator();
    // Added to the window too, so that the keys work whichever tab is shown.
    QAction *find =
        paragraph->addAction(TranslateText(QStringLiteral("Znajdź")), this, [this] { findDialog()->showFind(); });
    find->setObjectName(QStringLiteral("FindAction"));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    m_replaceAction =
        paragraph->addAction(TranslateText(QStringLiteral("Zamień")), this, [this] { findDialog()->showReplace(); });
    m_replaceAction->setObjectName(QStringLiteral("ReplaceAction"));
    m_replaceAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    addAction(find);
    addAction(m_replaceAction);
    // The buttons follow the text at the caret.
    connect(edit, &QTextEdit::currentCharFormatChanged, this, [=](const QTextCharFormat &f) {
        // Setting a control would emit its change signal and write the format back into the text.
        // Selected text of 10.5 pt shows as 11 in the box, and without the blockers it would
        // become 11 pt merely by being selected; text of 120 pt, beyond the box's range, would
        // shrink to 96.
        const QSignalBlocker b1(bold), b2(italic), b3(underline), b4(font), b5(size);
        bold->setChecked(f.fontWeight() >= QFont::Bold);
        italic->setChecked(f.fontItalic());
        underline->setChecked(f.fontUnderline());
        // A format may name no family or no size; the box concerned then keeps what it showed
        // last.
        if (f.hasProperty(QTextFormat::FontFamilies) && !f.fontFamilies().toStringList().isEmpty())
            font->setCurrentFont(QFont(f.fontFamilies().toStringList().constFirst()));
        if (f.fontPointSize() > 0)
            size->setValue(qRound(f.fontPointSize()));
    });
    auto *page = new QWidget(this);
    auto *rows = new QVBoxLayout(page);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(bar);
    rows->addWidget(paragraph);
    return page;
}

// dxBarArvenaVariables and its layout have to exist already, as the button is added to them here.
// The menu starts empty and gets its entries when the window is shown. Caption and hint are passed
// in untranslated, and an empty hint means no tooltip.
QToolButton *TEdytorMSWordForm::markerMenu(const char *name, const QString &caption, const QString &hint)
{
    auto *button = new QToolButton(dxBarArvenaVariables);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(TranslateText(caption));
    if (!hint.isEmpty())
        button->setToolTip(TranslateText(hint));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setMenu(new QMenu(button));
    dxBarArvenaVariables->layout()->addWidget(button);
    return button;
}

QWidget *TEdytorMSWordForm::insertTab()
{
    auto *page = new QWidget(this);
    auto *row = new QHBoxLayout(page);
    auto *group = new QGroupBox(TranslateText(QStringLiteral("Pola szablonu")), page);
    dxBarArvenaVariables = group;
    group->setObjectName(QStringLiteral("dxBarArvenaVariables"));
    new QHBoxLayout(group);
    dxBarButtonVariablesCompany = markerMenu("dxBarButtonVariablesCompany", QStringLiteral("Firma"),
                                             QStringLiteral("Wstawienie pola szablonu dotyczącego twojej firmy"));
    dxBarButtonVariablesCustomer = markerMenu("dxBarButtonVariablesCustomer", QStringLiteral("Kontrahent"),
                                              QStringLiteral("Wstawienie pola szablonu dotyczącego kontrahenta"));
    dxBarButtonVariablesCustomerExt =
        markerMenu("dxBarButtonVariablesCustomerExt", QStringLiteral("Dane uzupełniające"), {});
    dxBarButtonVariablesDocument = markerMenu("dxBarButtonVariablesDocument", QStringLiteral("Dokument"),
                                              QStringLiteral("Wstawienie pola szablonu dotyczącego dokumentu"));
    dxBarButtonVariablesDocumentExt =
        markerMenu("dxBarButtonVariablesDocumentExt", QStringLiteral("Dane uzupełniające"), {});
    dxBarButtonVariablesOther = markerMenu("dxBarButtonVariablesOther", QStringLiteral("Ogólne"),
                                           QStringLiteral("Wstawienie jednego z dodatkowych pól szablonu"));
    dxBarButtonVariablesSheetRange = markerMenu(
        "dxBarButtonVariablesSheetRange", QStringLiteral("Tabela"),
        QStringLiteral("Wygenerowanie tabeli na podstawie danych z predefiniowanego arkusza kalkulacyjnego"));
    QToolBar *bar = ribbonBar();
    bar->setParent(page);
    bar->addAction(TranslateText(QStringLiteral("Wstaw tabelę")), this, &TEdytorMSWordForm::insertTable)
        ->setObjectName(QStringLiteral("InsertTableAction"));
    QAction *pageBreak = bar->addAction(TranslateText(QStringLiteral("Podział strony")), this, [this] {
        // A language file key cannot begin with "[": the brackets stay outside it.
        insertCarried("<w:r><w:br w:type=\"page\"/></w:r>",
                      QLatin1Char('[') + TranslateText(QStringLiteral("Podział strony")) + QLatin1Char(']'));
    });
    pageBreak->setObjectName(QStringLiteral("InsertPageBreakAction"));
    // OpenFile() enables the actions gathered in this list only for a .docx that may be edited, so
    // a new action of that kind has to be added to it.
    m_docxOnly << pageBreak;
    auto *symbols = new QMenu(bar);
    for (const char *text : {"§", "„", "”", "–", "—", "…", "€", "©", "®", "°", "±", "×"}) {
        const QString symbol = QString::fromUtf8(text);
        symbols->addAction(symbol, this, [this, symbol] { RichEditControl->textCursor().insertText(symbol); });
    }
    QAction *symbol = bar->addAction(TranslateText(QStringLiteral("Symbol")));
    symbol->setMenu(symbols);
    // The toolbar makes its own button for the action. InstantPopup lets a plain click on the
    // caption open the menu, as the action itself does nothing when triggered.
    if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(symbol)))
        button->setPopupMode(QToolButton::InstantPopup);
    row->addWidget(group);
    row->addWidget(bar);
    row->addStretch();
    return page;
}

QWidget *TEdytorMSWordForm::layoutTab()
{
    QToolBar *bar = ribbonBar();
    // Indents, page breaks and bookmarks are kept by .docx files only.
    QAction *decrease =
        bar->addAction(TranslateText(QStringLiteral("Zmniejsz wcięcie")), this, [this] { changeIndent(-1); });
    decrease->setObjectName(QStringLiteral("DecreaseIndentAction"));
    QAction *increase =
        bar->addAction(TranslateText(QStringLiteral("Zwiększ wcięcie")), this, [this] { changeIndent(1); });
    increase->setObjectName(QStringLiteral("IncreaseIndentAction"));
    m_docxOnly << decrease << increase;
    bar->addSeparator();
    QAction *pageBreak = bar->addAction(TranslateText(QStringLiteral("Podział strony")), this, [this] {
        insertCarried("<w:r><w:br w:type=\"page\"/></w:r>",
                      QLatin1Char('[') + TranslateText(QStringLiteral("Podział strony")) + QLatin1Char(']'));
    });
    m_docxOnly << pageBreak;
    return bar;
}

QWidget *TEdytorMSWordForm::referencesTab()
{
    QToolBar *bar = ribbonBar();
    QAction *bookmark = bar->addAction(TranslateText(QStringLiteral("Zakładka...")), this,
                                       &TEdytorMSWordForm::insertBookmark);
    bookmark->setObjectName(QStringLiteral("InsertBookmarkAction"));
    m_docxOnly << bookmark;
    return bar;
}

QWidget *TEdytorMSWordForm::headerFooterTab()
{
    QToolBar *bar = ribbonBar();
    bar->addAction(TranslateText(QStringLiteral("Zamknij nagłówek i stopkę")), this, [this] {
        // The flag is cleared and followSelection() called by hand, because setFocus() reports no
        // focus change when the text already has the focus.
        m_inPagePart = false;
        RichEditControl->setFocus();
        followSelection();
    });
    bar->addSeparator();
    auto *note = new QLabel(TranslateText(QStringLiteral("Nagłówek i stopkę można tu tylko przeglądać; "
                                                         "zapis pliku zachowuje je bez zmian.")),
                            bar);
    note->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(note);
    return bar;
}

QWidget *TEdytorMSWordForm::tableTab()
{
    QToolBar *bar = ribbonBar();
    // An entry gives only its change to the table; editTable() supplies the table and the caret's
    // row and column. The function is copied into the action, which outlives this method.
    const auto add = [&](const char *caption, const char *name, std::function<void(QTextTable *, int, int)> change) {
        bar->addAction(TranslateText(QString::fromUtf8(caption)), this, [this, change] { editTable(change); })
            ->setObjectName(QString::fromLatin1(name));
    };
    // Qt inserts before the given index: with the caret in row 2, "above" passes 2 and "below"
    // passes 3. An index just past the last row or column appends.
    add("Wstaw powyżej", "InsertRowAboveAction", [](QTextTable *t, int r, int) { t->insertRows(r, 1); });
    add("Wstaw poniżej", "InsertRowBelowAction", [](QTextTable *t, int r, int) { t->insertRows(r + 1, 1); });
    add("Wstaw z lewej", "InsertColumnLeftAction", [](QTextTable *t, int, int c) { t->insertColumns(c, 1); });
    add("Wstaw z prawej", "InsertColumnRightAction", [](QTextTable *t, int, int c) { t->insertColumns(c + 1, 1); });
    bar->addSeparator();
    add("Usuń wiersze", "DeleteRowsAction", [](QTextTable *t, int r, int) { t->removeRows(r, 1); });
    add("Usuń kolumny", "DeleteColumnsAction", [](QTextTable *t, int, int c) { t->removeColumns(c, 1); });
    return bar;
}

QWidget *TEdytorMSWordForm::pictureTab()
{
    QToolBar *bar = ribbonBar();
    bar->addAction(TranslateText(QStringLiteral("Usuń obraz")), this, &TEdytorMSWordForm::deletePicture)
        ->setObjectName(QStringLiteral("DeletePictureAction"));
    return bar;
}

// Makes one read-only preview, about three lines high, and stores the control in the member passed
// as edit. The box stays hidden until showPageParts() has text for it. That method reaches the box
// as the control's direct parent, so no other widget may be put between them.
QGroupBox *TEdytorMSWordForm::pagePanel(QPlainTextEdit *&edit, const char *name, const QString &caption)
{
    auto *box = new QGroupBox(caption, this);
    box->setObjectName(QString::fromLatin1(name) + QStringLiteral("Box"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 2, 4, 2);
    edit = new QPlainTextEdit(box);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setStyleSheet(QStringLiteral("QPlainTextEdit{background:#f4f4f4;color:#444;}"));
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 3 + 10);
    layout->addWidget(edit);
    box->hide();
    return box;
}

// Refills both previews after a load, so that nothing of a file opened earlier lingers. A part
// without text loses its whole box, caption included.
void TEdytorMSWordForm::showPageParts()
{
    const std::pair<QPlainTextEdit *, QString> parts[] = {{HeaderPanel, m_document.headerText()},
                                                          {FooterPanel, m_document.footerText()}};
    for (const auto &[edit, text] : parts) {
        edit->setPlainText(text);
        edit->parentWidget()->setVisible(!text.isEmpty());
    }
}

void TEdytorMSWordForm::setContextTab(QWidget *tab, bool visible)
{
    Toolbar->setTabVisible(Toolbar->indexOf(tab), visible);
}

// The context tabs and the marker menus follow where the user works.
void TEdytorMSWordForm::followSelection()
{
    const bool inPagePart = m_inPagePart;
    const QTextCursor cursor = RichEditControl->textCursor();
    QTextCharFormat object = cursor.charFormat();
    // charFormat() describes the character before the cursor's position. With a picture at 10
    // selected from right to left, the position is 10 and the format would be that of character 9;
    // a copy of the cursor set to 11, the end of the selection, reads the picture itself. Working
    // on a copy leaves the user's selection alone.
    if (cursor.hasSelection() && cursor.selectionEnd() - cursor.selectionStart() == 1) {
        QTextCursor one(cursor);
        one.setPosition(cursor.selectionEnd());
        object = one.charFormat();
    }
    // Bookmarks and page breaks are opaque objects too; the image bytes tell a picture from them.
    const bool picture = object.objectType() == office::docxprop::OpaqueObject &&
                         object.hasProperty(office::docxprop::ImageBytes);
    setContextTab(HeaderFooterToolsTab, inPagePart);
    // The table and picture tabs change the text, so a read-only document does not get them. Nor
    // do they show while the user is in the header or footer, as the caret read here belongs to
    // the main text.
    setContextTab(TableToolsTab, !inPagePart && cursor.currentTable() && !m_document.isReadOnly());
    setContextTab(PictureToolsTab, !inPagePart && picture && !m_document.isReadOnly());
    // Markers are filled only in the main text.
    for (QToolButton *menu : {dxBarButtonVariablesCompany, dxBarButtonVariablesCustomer, dxBarButtonVariablesDocument,
                              dxBarButtonVariablesOther, dxBarButtonVariablesSheetRange})
        menu->setEnabled(!inPagePart);
}

void TEdytorMSWordForm::insertTable()
{
    QDialog dialog(this);
    dialog.setWindowTitle(TranslateText(QStringLiteral("Wstaw tabelę")));
    auto *form = new QFormLayout(&dialog);
    auto *columns = new QSpinBox(&dialog);
    auto *rows = new QSpinBox(&dialog);
    columns->setRange(1, 63);
    columns->setValue(3);
    rows->setRange(1, 500);
    rows->setValue(2);
    form->addRow(TranslateText(QStringLiteral("Liczba kolumn:")), columns);
    form->addRow(TranslateText(QStringLiteral("Liczba wierszy:")), rows);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(TranslateText(QStringLiteral("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(TranslateText(QStringLiteral("Anuluj")));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Rows come first in this call, although the dialog asks for columns first.
    RichEditControl->textCursor().insertTable(rows->value(), columns->value(), office::gridTableFormat());
    RichEditControl->setFocus();
}

// Something of a .docx the editor does not model, written as given on save
// and shown by its text.
void TEdytorMSWordForm::insertCarried(const QByteArray &xml, const QString &shown)
{
    // The whole thing is one U+FFFC character, so the user can move or delete it only as a unit.
    // Its format carries both the XML to save and the caption to show.
    QTextCharFormat format;
    format.setObjectType(office::docxprop::OpaqueObject);
    format.setProperty(office::docxprop::RawXml, xml);
    format.setProperty(office::docxprop::PlainText, shown);
    RichEditControl->textCursor().insertText(QString(QChar::ObjectReplacementCharacter), format);
    RichEditControl->setFocus();
}

// Asks for a name, checks it, finds a free id and inserts a bookmark with nothing between its
// start and end. Cancelling or a blank name ends it silently; a name of the wrong form is
// explained and nothing is inserted.
void TEdytorMSWordForm::insertBookmark()
{
    bool ok = false;
    const QString name = QInputDialog::getText(this, TranslateText(QStringLiteral("Zakładka")),
                                               TranslateText(QStringLiteral("Nazwa zakładki:")), QLineEdit::Normal,
                                               QString(), &ok)
                             .trimmed();
    if (!ok || name.isEmpty())
        return;
    // One letter and up to 39 more characters make the limit of 40. "Umowa_1" passes, while
    // "1_umowa" and "moja umowa" are refused for the leading digit and the space.
    static const QRegularExpression valid(QStringLiteral("^\\p{L}[\\p{L}\\d_]{0,39}$"));
    if (!valid.match(name).hasMatch()) {
        QMessageBox::warning(this, TranslateText(QStringLiteral("Zakładka")),
                             TranslateText(QStringLiteral("Nazwa zakładki musi zaczynać się literą i może zawierać "
                                                          "tylko litery, cyfry i znak podkreślenia (do 40 znaków).")));
        return;
    }
    // Bookmark ids are unique in the document.
    static const QRegularExpression idPattern(QStringLiteral("w:id=\"(\\d+)\""));
    // The result is one more than the highest id found: 0 and 7 give 8, and a text without ids
    // starts at 0. Ids in other carried XML count as well, which at worst leaves gaps in the
    // numbers.
    int next = 0;
    for (QTextBlock block = m_document.document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QByteArray raw = it.fragment().charFormat().property(office::docxprop::RawXml).toByteArray();
            for (auto m = idPattern.globalMatch(QString::fromUtf8(raw)); m.hasNext();)
                next = std::max(next, m.next().captured(1).toInt() + 1);
        }
    const QByteArray id = QByteArray::number(next);
    // Start and end have to share the id, because that is how Word pairs them.
    insertCarried("<w:bookmarkStart w:id=\"" + id + "\" w:name=\"" + name.toHtmlEscaped().toUtf8() +
                      "\"/><w:bookmarkEnd w:id=\"" + id + "\"/>",
                  QStringLiteral("[") + name + QStringLiteral("]"));
}

void TEdytorMSWordForm::changeIndent(int steps)
{
    // Half an inch a step, as word processors indent.
    constexpr double Step = 48.0;
    QTextCursor cursor = RichEditControl->textCursor();
    QTextBlockFormat format;
    // The margin is worked out from the paragraph at the caret and given to all selected
    // paragraphs, so they end up equally indented. From 48, one step gives 96; from 24, a step
    // back would give -24 and stops at 0. The format holds only the margin, so merging keeps the
    // other paragraph settings.
    format.setLeftMargin(std::max(0.0, cursor.blockFormat().leftMargin() + steps * Step));
    cursor.mergeBlockFormat(format);
    RichEditControl->setFocus();
}

// Runs one change on the table around the caret and does nothing outside a table. The row
// properties are collected before the change, because afterwards the first column may be a
// different one.
void TEdytorMSWordForm::editTable(const std::function<void(QTextTable *, int, int)> &change)
{
    const QTextCursor cursor = RichEditControl->textCursor();
    QTextTable *table = cursor.currentTable();
    if (!table)
        return;
    const QTextTableCell cell = table->cellAt(cursor);
    // A row's own properties travel on its first cell: keep them there.
    QList<QVariant> rowProps;
    for (int r = 0; r < table->rows(); ++r)
        rowProps << table->cellAt(r, 0).format().property(office::docxprop::RowProps);
    const int columns = table->columns();
    change(table, cell.row(), cell.column());
    // A change of columns leaves the rows numbered as before, so rowProps[r] still belongs to row
    // r. When a column is inserted on the far left, the old first cell moves to index 1: its
    // properties are cleared there and set on the new cell at 0.
    if (table->columns() != columns)
        for (int r = 0; r < table->rows() && r < rowProps.size(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                QTextTableCell each = table->cellAt(r, c);
                QTextCharFormat f = each.format();
                if (c == 0)
                    f.setProperty(office::docxprop::RowProps, rowProps[r]);
                else
                    f.clearProperty(office::docxprop::RowProps);
                each.setFormat(f);
            }
    followSelection();
}

void TEdytorMSWordForm::deletePicture()
{
    // The picture is the character before the caret or the one selected.
    const QTextCursor caret = RichEditControl->textCursor();
    const int end = caret.hasSelection() ? caret.selectionEnd() : caret.position();
    // At the very start of the text there is no character before the caret to delete.
    if (end == 0)
        return;
    // A separate cursor examines the character, so the user's own selection is not changed by
    // looking.
    QTextCursor picture(m_document.document());
    picture.setPosition(end - 1);
    picture.setPosition(end, QTextCursor::KeepAnchor);
    if (picture.charFormat().objectType() == office::docxprop::OpaqueObject)
        picture.removeSelectedText();
    RichEditControl->setFocus();
}

// Starts from an empty menu, so showing the window again does not double the entries. An action
// keeps its own copy of the marker's name, since the list passed in may be a temporary.
void TEdytorMSWordForm::fillMenu(QToolButton *button, const QList<TemplateMarkerSource::Item> &items)
{
    QMenu *menu = button->menu();
    menu->clear();
    for (const TemplateMarkerSource::Item &item : items) {
        QAction *a = menu->addAction(item.caption, this, [this, name = item.name] { insertMarker(name); });
        a->setToolTip(office::markerText(item.name));
        QFont f = a->font();
        f.setBold(item.bold);
        a->setFont(f);
    }
    // QMenu does not show the tooltips of its entries unless told to.
    menu->setToolTipsVisible(true);
}

// Runs when the window is shown, so ParentForm has to be set before that; without it the whole
// group is hidden. The two menus of additional data and the one of tables disappear when the
// source has nothing for them, while the others stay.
void TEdytorMSWordForm::buildMarkerMenus()
{
    if (!ParentForm) {
        dxBarArvenaVariables->hide();
        return;
    }
    const TemplateMarkerSource::Menus menus = ParentForm->menus();
    fillMenu(dxBarButtonVariablesCompany, menus.company);
    fillMenu(dxBarButtonVariablesCustomer, menus.customer);
    fillMenu(dxBarButtonVariablesCustomerExt, menus.customerExt);
    dxBarButtonVariablesCustomerExt->setVisible(!menus.customerExt.isEmpty());
    QList<TemplateMarkerSource::Item> document;
    // The item is taken by value, so that its caption can be translated while the shared list
    // keeps the Polish key.
    for (TemplateMarkerSource::Item item : DocumentItems) {
        item.caption = TranslateText(item.caption);
        document << item;
    }
    fillMenu(dxBarButtonVariablesDocument, document);
    fillMenu(dxBarButtonVariablesDocumentExt, menus.documentExt);
    dxBarButtonVariablesDocumentExt->setVisible(!menus.documentExt.isEmpty());
    fillMenu(dxBarButtonVariablesOther,
             {{TranslateText(QStringLiteral("Aktualna data")), QStringLiteral("system@today"), false}});
    QMenu *tables = dxBarButtonVariablesSheetRange->menu();
    tables->clear();
    // A workbook becomes a submenu of its ranges, and choosing a range inserts a marker just as
    // choosing a field does.
    for (const TemplateMarkerSource::Workbook &wb : menus.tables) {
        QMenu *sub = tables->addMenu(wb.caption);
        for (const TemplateMarkerSource::Item &range : wb.ranges)
            sub->addAction(range.caption, this, [this, name = range.name] { insertMarker(name); })
                ->setToolTip(office::markerText(range.name));
        sub->setToolTipsVisible(true);
    }
    dxBarButtonVariablesSheetRange->setVisible(!menus.tables.isEmpty());
}

// One dialog is made at first use and owned by the window, so finding and replacing share it.
FindReplaceDialog *TEdytorMSWordForm::findDialog()
{
    if (!m_find)
        m_find = new FindReplaceDialog(RichEditControl, this);
    return m_find;
}

// The marker goes in as ordinary text at the caret, replacing a selection if there is one. The
// focus returns to the text so that typing can go on.
void TEdytorMSWordForm::insertMarker(const QString &name)
{
    RichEditControl->textCursor().insertText(office::markerText(name));
    RichEditControl->setFocus();
}

// Positions follow the order of the addTab() calls in the constructor: 0 is the file tab and 2 the
// insert tab. A tab added before them would need new numbers here.
void TEdytorMSWordForm::showInsertTab(bool insert)
{
    Toolbar->setCurrentIndex(insert ? 2 : 0);
}

// AFileName becomes the title, from which exports take their suggested names, while APath is where
// SaveDocument() will write. A failure comes out as an AppError wrapping the cause, and the
// controls below are adjusted only after a successful load.
void TEdytorMSWordForm::OpenFile(const QString &APath, const QString &AFileName)
{
    setWindowTitle(AFileName);
    m_file = APath;
    try {
        const office::TextFormat format = office::textFormatOf(APath);
        QByteArray bytes;
        // A file of any other kind is not read from disk; load() then gets empty bytes together
        // with the format.
        if (format != office::TextFormat::Other) {
            QFile file(APath);
            if (!file.open(QIODevice::ReadOnly))
                throw office::OfficeError(file.errorString());
            bytes = file.readAll();
        }
        m_document.load(bytes, format);
    } catch (const std::exception &e) {
        throw AppError(e, TranslateText(QStringLiteral("Błąd podczas wczytywania pliku.")));
    }
    // What may be changed depends on the document just loaded, so the read-only state, its reason
    // and the actions are set anew at each opening. The .docx-only actions need both that format
    // and an editable document.
    RichEditControl->setReadOnly(m_document.isReadOnly());
    m_replaceAction->setEnabled(!m_document.isReadOnly());
    ReadOnlyBar->setText(m_document.readOnlyReason());
    ReadOnlyBar->setVisible(m_document.isReadOnly());
    for (QAction *action : std::as_const(m_docxOnly))
        action->setEnabled(m_document.format() == office::TextFormat::Docx && !m_document.isReadOnly());
    showPageParts();
    followSelection();
    applyZoom(tbZoom->value());
}

// Puts the values of ParentForm into the open document, so it belongs after OpenFile(). Without a
// source it does nothing. The file on disk stays as it was until SaveDocument().
void TEdytorMSWordForm::FillVariables()
{
    if (!ParentForm)
        return;
    try {
        m_document.fill(ParentForm->values());
    } catch (const std::exception &e) {
        throw AppError(e, TranslateText(QStringLiteral("Błąd podczas przetwarzania dokumentu.")));
    }
}

// The bytes are made first, so a failure in save() comes before the file is touched. QSaveFile
// writes to a temporary file and replaces the target at commit(), so a failed or short write
// leaves the old file whole. The modified flag is cleared last: after an exception it is still
// set, and askToSave() will ask again.
void TEdytorMSWordForm::SaveDocument()
{
    const QByteArray bytes = m_document.save();
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw office::OfficeError(TranslateText(QStringLiteral("Nie udało się zapisać pliku %1: %2"))
                                      .arg(QDir::toNativeSeparators(m_file), file.errorString()));
    m_document.document()->setModified(false);
}

int TEdytorMSWordForm::zoomPercent() const
{
    return tbZoom->value();
}

// Works through the slider, whose change signal updates the label and the font. A request for 5
// becomes 10 and one for 900 becomes 500.
void TEdytorMSWordForm::setZoomPercent(int percent)
{
    tbZoom->setValue(std::clamp(percent, tbZoom->minimum(), MaxZoom));
}

// Scales from the base font and not from the present one, or successive zooms would multiply: with
// a base of 10 pt, 150 % and then 200 % give 15 and 20 pt, not 30.
void TEdytorMSWordForm::applyZoom(int percent)
{
    QFont f = m_baseFont;
    f.setPointSizeF(m_baseFont.pointSizeF() * percent / 100.0);
    RichEditControl->setFont(f);
}

void TEdytorMSWordForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window
    // returns, and need no new menus. Errors are reported on the spot, since Qt does not support
    // exceptions leaving an event handler.
    if (!event->spontaneous()) {
        try {
            buildMarkerMenus();
        } catch (const std::exception &e) {
            report(e);
        }
    }
}

void TEdytorMSWordForm::report(const std::exception &e)
{
    // A handler given to the constructor replaces the message box. Without one, an AppError shows
    // its InfoMessage() above its message(), and other exceptions show what messageOf() makes of
    // them.
    if (m_showError) {
        m_showError(e);
        return;
    }
    const auto *app = dynamic_cast<const AppError *>(&e);
    QMessageBox::critical(this, TranslateText(QStringLiteral("Błąd")),
                          app ? app->InfoMessage() + QLatin1Char('\n') + app->message() : AppError::messageOf(e));
}

void TEdytorMSWordForm::saveAsPdf()
{
    const QString path = QFileDialog::getSaveFileName(
        this, TranslateText(QStringLiteral("Zapisz jako...")), baseName(windowTitle()) + QStringLiteral(".pdf"),
        TranslateText(QStringLiteral("Pliki PDF")) + QStringLiteral(" (*.pdf)"));
    if (path.isEmpty())
        return;
    try {
        QSaveFile file(path);
        // The PDF is made before open(), so a failed conversion leaves a file already under that
        // name as it was.
        const QByteArray pdf = office::textDocumentPdf(m_document);
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
            throw office::OfficeError(file.errorString());
    } catch (const std::exception &e) {
        report(AppError(e, TranslateText(QStringLiteral("Błąd podczas generowania pliku PDF."))));
    }
}

void TEdytorMSWordForm::previewPdf()
{
    try {
        const QDir dir(QDir::temp().filePath(QStringLiteral("Vantorel/ARVNFLPR")));
        if (!dir.mkpath(QStringLiteral(".")))
            throw office::OfficeError(dir.path());
        QString path = dir.filePath(baseName(windowTitle()) + QStringLiteral(".pdf"));
        // Looks for a name not yet in use, so that an earlier preview still open in a viewer is
        // not overwritten: "umowa.pdf" is followed by "umowa (1).pdf" and "umowa (2).pdf".
        for (int n = 1; QFileInfo::exists(path); ++n)
            path = dir.filePath(QStringLiteral("%1 (%2).pdf").arg(baseName(windowTitle())).arg(n));
        QFile file(path);
        const QByteArray pdf = office::textDocumentPdf(m_document);
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
            throw office::OfficeError(file.errorString());
        // Closing flushes the last bytes to disk before the viewer is asked to read them.
        file.close();
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    } catch (const std::exception &e) {
        report(AppError(e, TranslateText(QStringLiteral("Błąd podczas generowania pliku PDF."))));
    }
}

void TEdytorMSWordForm::print()
{
    try {
        QPrinter printer;
        printer.setDocName(windowTitle());
        // The dialog stores the user's choices in the printer object, which is why the same object
        // is then printed to. Cancelling prints nothing.
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(TranslateText(QStringLiteral("Drukuj")));
        if (dialog.exec() != QDialog::Accepted)
            return;
        m_document.printable()->print(&printer);
    } catch (const std::exception &e) {
        report(AppError(e, TranslateText(QStringLiteral("Błąd podczas generowania podglądu wydruku."))));
    }
}

// Writes a copy, suggested beside the opened file. m_file stays the same, so a later save still
// goes to the opened file, and the modified flag stays set, so closing still asks about changes.
void TEdytorMSWordForm::saveAsDocx()
{
    const QString suggested = QFileInfo(m_file).dir().filePath(baseName(windowTitle()) + QStringLiteral(".docx"));
    const QString path = QFileDialog::getSaveFileName(this, TranslateText(QStringLiteral("Zapisz jako...")),
                                                      suggested, QStringLiteral("Word (*.docx)"));
    if (path.isEmpty())
        return;
    try {
        QSaveFile file(path);
        const QByteArray docx = m_document.saveAsDocx();
        if (!file.open(QIODevice::WriteOnly) || file.write(docx) != docx.size() || !file.commit())
            throw office::OfficeError(file.errorString());
    } catch (const std::exception &e) {
        report(e);
    }
}

// Tells whether the window may close. It may when there is nothing to save, the user declines or
// the save succeeds. Cancelling or a failed save gives false, which keeps the window open with the
// changes in it.
bool TEdytorMSWordForm::askToSave()
{
    if (m_document.isReadOnly() || !m_document.document()->isModified())
        return true;
    QMessageBox box(QMessageBox::Question, TranslateText(QStringLiteral("Potwierdź")),
                    TranslateText(QStringLiteral("Czy chcesz zapisać zmiany w pliku?")),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.button(QMessageBox::Yes)->setText(TranslateText(QStringLiteral("Tak")));
    box.button(QMessageBox::No)->setText(TranslateText(QStringLiteral("Nie")));
    box.button(QMessageBox::Cancel)->setText(TranslateText(QStringLiteral("Anuluj")));
    const int answer = box.exec();
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::Yes) {
        try {
            SaveDocument();
        } catch (const std::exception &e) {
            report(e);
            return false;
        }
    }
    return true;
}

// The close button of the ribbon and the Esc key arrive here through reject(). Returning without
// QDialog::done() keeps the window open. A window that is not visible closes without a question,
// and m_closing lets through the call that comes from closeEvent(), where the user has already
// answered.
void TEdytorMSWordForm::done(int result)
{
    if (!m_closing && isVisible() && !askToSave())
        return;
    m_closing = true;
    QDialog::done(result);
    m_closing = false;
}

// For a visible window QDialog::closeEvent() calls reject() and so done(); m_closing is raised
// around it so that the user is not asked twice.
void TEdytorMSWordForm::closeEvent(QCloseEvent *event)
{
    if (!askToSave()) {
        event->ignore();
        return;
    }
    m_closing = true;
    QDialog::closeEvent(event);
    m_closing = false;
}

} // namespace arvena
