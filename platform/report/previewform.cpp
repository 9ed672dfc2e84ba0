/*
 * Builds the preview window around a TReportPreview and connects its ribbon, page box and status
 * bar to it. Navigation goes one way round: a button or the page box asks the preview to move, the
 * preview emits pageChanged, and frxPreviewPageChanged then refreshes the controls from the
 * preview's own state. Printing and saving work on the prepared report held by pointer, through
 * printReport and exportPdf, and hand their exceptions to a replaceable error handler. ShowPreview
 * is the modal entry point that ties a report's lifetime to the window's.
 */
#include "platform/report/previewform.h"

#include "platform/report/reportpreview.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/ribbon.h"
#include "platform/widgets/statusbar.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

namespace arvena::report {
namespace {

// Becomes the Author property of saved PDFs unless a caller changes it through pdfSettings().
const QString PublisherName = QStringLiteral("Vantorel");

QString defaultChooser(QWidget *parent, const QString &title, const QString &filter)
{
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    // Added by the dialog when the typed name has no extension, so "report" becomes "report.pdf".
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (DialogService::instance().execModal(&dialog, [&] { return dialog.exec(); }) != QDialog::Accepted)
        return {};
    // The value(0) lookup yields an empty string for an empty list, which callers treat like a
    // cancelled dialog.
    return dialog.selectedFiles().value(0);
}

} // namespace

// Turns "Pliki PDF|*.pdf" into "Pliki PDF (*.pdf)". A description that already holds a
// parenthesis, or has no pattern after the bar, is returned alone.
QString fileDialogFilter(const QString &filter)
{
    const QString description = filter.section(u'|', 0, 0);
    const QString pattern = filter.section(u'|', 1, 1);
    if (pattern.isEmpty() || description.contains(u'('))
        return description;
    return QStringLiteral("%1 (%2)").arg(description, pattern);
}

// Order matters here: buildRibbon creates the toolbar that the layout takes, and the ribbon,
// preview and page panel must all exist before the closing call to frxPreviewPageChanged, which
// uses them.
TPreviewForm::TPreviewForm(Translator translate, QWidget *parent)
    : QDialog(parent), m_translate(std::move(translate)), m_chooseFile(defaultChooser)
{
    setObjectName(QStringLiteral("PreviewForm"));
    setWindowTitle(QStringLiteral("Podgląd wydruku"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setMinimumSize(900, 700);
    m_pdf.subject = QStringLiteral("PDF");
    m_pdf.creator = QStringLiteral("Vantorel Arvena");
    m_pdf.author = PublisherName;

    buildRibbon();
    frxPreview = new TReportPreview(this);
    StatusBar = new TStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    m_pagePanel = StatusBar->addPanel(QStringLiteral("PagePanel"));
    m_pagePanel->setAlignment(Qt::AlignCenter);
    m_pagePanel->setFixedWidth(150);
    m_pagePanel->setText(QStringLiteral(" Strona 0/0"));
    StatusBar->addPanel(QStringLiteral("Panel1"), 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Toolbar);
    layout->addWidget(frxPreview, 1);
    layout->addWidget(StatusBar);

    // The application's own exceptions carry a QString message; for others, what() is read in the
    // local 8-bit encoding. setErrorHandler replaces this handler.
    m_showError = [this](const std::exception &e) {
        const auto *error = dynamic_cast<const Exception *>(&e);
        DialogService::instance().messageBox(error ? error->message() : QString::fromLocal8Bit(e.what()), windowTitle(),
                                             DialogService::Error, DialogService::Ok);
    };
    connect(frxPreview, &TReportPreview::pageChanged, this, &TPreviewForm::frxPreviewPageChanged);
    // Called by hand once, so that the buttons and the page text match the preview before a report
    // is set.
    frxPreviewPageChanged();
}

// Hides QObject::tr inside this class, so texts go through the caller's translator; with none
// given they come back unchanged.
QString TPreviewForm::tr(const QString &text) const
{
    return m_translate ? m_translate(text) : text;
}

void TPreviewForm::buildRibbon()
{
    Toolbar = new TRibbon(this);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->addRibbonTab(QStringLiteral("PrintPreviewTab"), QStringLiteral("Podgląd wydruku"));
    // With a single tab there is nothing to switch between.
    Toolbar->tabBar()->hide();
    const QString tab = QStringLiteral("PrintPreviewTab");
    Toolbar->addGroup(tab, QStringLiteral("PrintGroup"), QStringLiteral("Drukowanie"));
    Toolbar->addGroup(tab, QStringLiteral("ViewGroup"), QStringLiteral("Widok"));
    Toolbar->addGroup(tab, QStringLiteral("NavigationGroup"), QStringLiteral("Nawigacja"));
    Toolbar->addGroup(tab, QStringLiteral("ExitGroup"), QString());
    const auto button = [this](const QString &group, const QString &name, const QString &caption, const QString &hint,
                               const QString &icon) {
        TRibbonButton *b = Toolbar->addButton(group, name, caption, icon);
        b->setToolTip(hint);
        return b;
    };
    PrintButton = button("PrintGroup", "PrintButton", "Drukuj", "Drukuj dokument", "document-print");
    SaveButton = button("PrintGroup", "SaveButton", "Zapisz jako PDF", "Zapisz jako plik PDF", "document-save-as");
    ZoomButton = button("ViewGroup", "ZoomButton", "100%", "Ustaw wielkość podglądu", "zoom");
    FirstButton = button("NavigationGroup", "FirstButton", "Pierwsza strona", "Pierwsza strona", "go-first");
    PrevButton = button("NavigationGroup", "PrevButton", "Poprzednia strona", "Poprzednia strona", "go-previous");
    NextButton = button("NavigationGroup", "NextButton", "Następna strona", "Następna strona", "go-next");
    LastButton = button("NavigationGroup", "LastButton", "Ostatnia strona", "Ostatnia strona", "go-last");
    // The captions are hidden on these four, leaving the icon and the tooltip to tell them apart.
    for (TRibbonButton *b : {FirstButton, PrevButton, NextButton, LastButton})
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ExitButton = button("ExitGroup", "ExitButton", "Zamknij podgląd", "Zamknij okno podglądu", "window-close");

    SelectPage = new QSpinBox(this);
    SelectPage->setObjectName(QStringLiteral("SelectPage"));
    SelectPage->setMinimumWidth(70);
    // Placeholder range; frxPreviewPageChanged sets the real one from the page count.
    SelectPage->setRange(1, 1);
    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    Toolbar->group(QStringLiteral("NavigationGroup"))->addWidget(separator);
    Toolbar->group(QStringLiteral("NavigationGroup"))->addWidget(SelectPage);

    // QToolButton does not take ownership of its menu, so the button is made its parent to have it
    // deleted.
    ZoomMenu = new QMenu(ZoomButton);
    ZoomMenu->setObjectName(QStringLiteral("ZoomMenu"));
    for (const char *percent : {"200%", "150%", "100%", "75%", "50%", "25%"})
        addZoomItem(QString::fromLatin1(percent), 1);
    ZoomMenu->addSeparator();
    addZoomItem(QStringLiteral("Szerokość strony"), 2);
    addZoomItem(QStringLiteral("Cała strona"), 3);
    addZoomItem(QStringLiteral("Dwie strony"), 4);
    ZoomButton->setMenu(ZoomMenu);
    // Splits the button: the main part emits clicked and returns to 100%, while the arrow opens
    // the menu.
    ZoomButton->setPopupMode(QToolButton::MenuButtonPopup);

    connect(PrintButton, &QToolButton::clicked, this, &TPreviewForm::PrintButtonClick);
    connect(SaveButton, &QToolButton::clicked, this, &TPreviewForm::SaveButtonClick);
    connect(ZoomButton, &QToolButton::clicked, this, &TPreviewForm::ZoomButtonClick);
    connect(FirstButton, &QToolButton::clicked, this, &TPreviewForm::FirstButtonClick);
    connect(PrevButton, &QToolButton::clicked, this, &TPreviewForm::PrevButtonClick);
    connect(NextButton, &QToolButton::clicked, this, &TPreviewForm::NextButtonClick);
    connect(LastButton, &QToolButton::clicked, this, &TPreviewForm::LastButtonClick);
    connect(ExitButton, &QToolButton::clicked, this, &TPreviewForm::ExitButtonClick);
    connect(SelectPage, &QSpinBox::textChanged, this, &TPreviewForm::SelectPageChange);
}

void TPreviewForm::addZoomItem(const QString &caption, int tag)
{
    QAction *action = ZoomMenu->addAction(caption);
    action->setData(tag);
    // The caption is read when the item is chosen, not now, so an item renamed later shows its new
    // text on the button. Items with tag 1 must keep a percentage as their text, because the zoom
    // is parsed from it.
    connect(action, &QAction::triggered, this,
            [this, action] { SetZoomClick(action->text(), action->data().toInt()); });
}

void TPreviewForm::setReport(const PreparedReport *report)
{
    m_report = report;
    // Replaces any title set earlier through pdfSettings(). A null report clears it.
    m_pdf.title = report ? report->title : QString();
    frxPreview->setReport(report);
    frxPreviewPageChanged();
}

// Runs on each show, so the keyboard focus starts in the preview and not on a ribbon button.
void TPreviewForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TPreviewForm::FormShow()
{
    frxPreview->setFocus();
}

void TPreviewForm::frxPreviewPageChanged()
{
    const int page = frxPreview->pageNo();
    const int count = frxPreview->pageCount();
    m_pagePanel->setText(tr(QStringLiteral(" Strona ")) + QString::number(page) + tr(QStringLiteral(" z "))
                         + QString::number(count));
    // On page 1 of 3 just Next and Last are enabled, on page 2 all four, on page 3 First and
    // Previous. With one page or none, all are off.
    FirstButton->setEnabled(count > 1 && page > 1);
    PrevButton->setEnabled(FirstButton->isEnabled());
    NextButton->setEnabled(count >= 2 && page < count);
    LastButton->setEnabled(NextButton->isEnabled());
    SelectPage->setEnabled(count > 1);
    // Both setRange and setValue can change the box's text, which would call SelectPageChange and
    // send the preview a page request in the middle of its own update.
    const QSignalBlocker blocker(SelectPage);
    // A spin box needs a valid range even without pages, hence the lower limit of 1.
    SelectPage->setRange(1, std::max(count, 1));
    SelectPage->setValue(page);
}

void TPreviewForm::FirstButtonClick()
{
    frxPreview->First();
}

void TPreviewForm::PrevButtonClick()
{
    frxPreview->Prior();
}

void TPreviewForm::NextButtonClick()
{
    frxPreview->Next();
}

void TPreviewForm::LastButtonClick()
{
    frxPreview->Last();
}

// Receives the text after each edit, so typing "12" asks for page 1 first and then for page 12.
// Text that is not a number, such as an emptied box, is ignored.
void TPreviewForm::SelectPageChange(const QString &text)
{
    bool ok = false;
    const int page = text.trimmed().toInt(&ok);
    if (ok)
        frxPreview->setPageNo(page);
}

void TPreviewForm::ZoomButtonClick()
{
    // Sets an explicit factor, and the caption must follow it by hand because the button is not
    // told about zoom changes.
    frxPreview->setZoom(1.0);
    ZoomButton->setText(QStringLiteral("100%"));
}

void TPreviewForm::SetZoomClick(const QString &caption, int tag)
{
    switch (tag) {
    case 1:
        // Drops the percent sign and scales: "75%" gives 75 and then 0.75. The caption must be a
        // whole number followed by exactly one character.
        frxPreview->setZoom(caption.chopped(1).toInt() / 100.0);
        break;
    case 2:
        frxPreview->setZoomMode(TReportPreview::ZoomMode::PageWidth);
        break;
    case 3:
        frxPreview->setZoomMode(TReportPreview::ZoomMode::WholePage);
        break;
    case 4:
        frxPreview->setZoomMode(TReportPreview::ZoomMode::ManyPages);
        break;
    default:
        // An unknown tag leaves both the zoom and the button's caption alone.
        return;
    }
    ZoomButton->setText(caption);
}

void TPreviewForm::PrintButtonClick()
{
    if (!m_report || !m_report->isPrepared())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_report->title);
    QPrintDialog dialog(&printer, this);
    // Limits what can be typed in the dialog. The chosen range is stored in the printer, where
    // printReport reads it.
    dialog.setMinMax(1, m_report->pageCount());
    if (DialogService::instance().execModal(&dialog, [&] { return dialog.exec(); }) != QDialog::Accepted)
        return;
    try {
        printReport(*m_report, printer);
    } catch (const std::exception &e) {
        m_showError(e);
    }
}

void TPreviewForm::SaveButtonClick()
{
    if (!m_report || !m_report->isPrepared())
        return;
    const QString path = m_chooseFile(this, tr(QStringLiteral("Zapisz plik...")),
                                      fileDialogFilter(tr(QStringLiteral("Pliki PDF|*.pdf"))));
    // An empty path means the user cancelled, so nothing is written or reported.
    if (path.isEmpty())
        return;
    try {
        exportPdf(*m_report, path, m_pdf);
    } catch (const std::exception &e) {
        m_showError(e);
        // Leaves before the file is opened, since the export did not produce it.
        return;
    }
    // A replaced chooser may return a relative path, so it is made absolute first.
    DialogService::instance().openFile(QFileInfo(path).absoluteFilePath());
}

void TPreviewForm::ExitButtonClick()
{
    close();
}

void ShowPreview(const PreparedReport &report, const TPreviewForm::Translator &translate,
                 const std::function<void(TPreviewForm &)> &setUp)
{
    if (!report.isPrepared())
        return;
    TPreviewForm form(translate);
    if (setUp)
        setUp(form);
    // Runs after setUp, so the report's title wins over a PDF title set there. The form keeps just
    // a pointer, which stays valid because this function does not return until the window closes.
    form.setReport(&report);
    form.setWindowState(Qt::WindowMaximized);
    DialogService::instance().execModal(&form, [&] { return form.exec(); });
}

} // namespace arvena::report
