/*
 * Previews the stored files of one document, one tab per file. showDocument or the timer leads to
 * PreviewTimerTimer, which lists the files, and PreviewFile runs prepare on a worker thread.
 * loadFinished takes the result back on the GUI thread, and showPrepared gives images to ImgView
 * and PDFs, stored or converted, to PDFViewer. Each load, clear, timeout and the destructor raise
 * m_generation, so a result carrying an older number is dropped. The buttons work on what the last
 * accepted load left in m_content, m_convertedPdf and m_image.
 */
#include "documents/windows/documentpreview.h"

#include "documents/core/filetransfer.h"
#include "documents/core/storedfileopener.h"
#include "documents/windows/storedfileview.h"
#include "framework/core/filetransferdisplay.h"
#include "framework/core/frameworkcontext.h"
#include "platform/office/sheetpdf.h"
#include "platform/office/textpdf.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/helpers/shellopen.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/apperror.h"
#include "shell/core/services/storedfiles.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"
#include "storage/memorystream.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace arvena::documents {

namespace {

const QString kRight = QStringLiteral("okno_dokumentu_pliki");
constexpr int kMinimumWidth = 410;
// The register's page and rotate buttons show from this width on.
constexpr int kPageButtonsWidth = 490;
// Pages are printed from pictures of at most this resolution.
constexpr int kPrintDpi = 300;

// The Polish text is itself the key for the translation, and the literal has to be UTF-8 for its
// accented letters to survive.
QString text(const char *polish)
{
    return TranslateText(QString::fromUtf8(polish));
}

// The content on paper as a PDF; empty when there is nothing to show.
QByteArray convertedPdf(PreviewKind kind, const QByteArray &content, const QString &fileName)
{
    // Any kind but TextDocument is opened as a workbook, so callers pass only the two convertible
    // kinds.
    if (kind == PreviewKind::TextDocument) {
        office::RichDocument document;
        document.load(content, office::textFormatOf(fileName));
        office::TextPdfOptions options;
        // completeBaseName cuts only the last suffix: "raport.2.docx" gives the title "raport.2".
        options.title = QFileInfo(fileName).completeBaseName();
        return office::textDocumentPdf(document, options);
    }
    const office::Workbook workbook = office::Workbook::open(content, QFileInfo(fileName).suffix());
    office::SheetPdfOptions options;
    options.title = QFileInfo(fileName).completeBaseName();
    return office::sheetPdf(workbook, 0, options);
}

} // namespace

// What the loading thread hands to the panel.
struct PreparedPreview {
    PreviewLoad load;
    PreviewKind kind = PreviewKind::None;
    QImage image;      // an image's pixels
    QByteArray pdf;    // a PDF, given or converted
    // Set when the content arrived but could not be decoded or converted; failures to obtain it
    // are told by load.outcome instead.
    bool formatError = false;
};

namespace {

// The loading thread's work: fetch and decode, then decode the image or
// convert the document, so the GUI thread only shows the result.
PreparedPreview prepare(PreviewSource &source, const PreviewCache &cache, const TRecID &file)
{
    PreparedPreview prepared;
    prepared.load = loadForPreview(source, cache, file);
    // Any other outcome has nothing to decode; kind stays None and loadFinished acts on the
    // outcome alone.
    if (prepared.load.outcome != PreviewLoad::Outcome::Shown)
        return prepared;
    const QByteArray &content = prepared.load.content;
    prepared.kind = previewKindOf(prepared.load.file.FileName);
    try {
        switch (prepared.kind) {
        case PreviewKind::Image:
            // A QImage may be built outside the GUI thread, which a QPixmap generally may not; the
            // view makes the pixmap later.
            prepared.image = QImage::fromData(content);
            prepared.formatError = prepared.image.isNull();
            break;
        case PreviewKind::Pdf:
            // Passed on unchecked: showPdf finds out on the GUI thread whether it loads, and
            // reports a bad one as a format error.
            prepared.pdf = content;
            break;
        case PreviewKind::TextDocument:
        case PreviewKind::Workbook:
            prepared.pdf = convertedPdf(prepared.kind, content, prepared.load.file.FileName);
            prepared.formatError = prepared.pdf.isEmpty();
            break;
        case PreviewKind::None:
            break;
        }
    } catch (const std::exception &) {
        // A decoder or converter that throws is treated like one that returns nothing, so the user
        // gets the same format message.
        prepared.formatError = true;
    }
    return prepared;
}

} // namespace

PreviewPageView::PreviewPageView(QWidget *parent) : QScrollArea(parent), m_label(new QLabel)
{
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setBackgroundRole(QPalette::Base);
    setWidget(m_label);
    // The label fills the viewport, so a picture smaller than the view is centred by the label's
    // own alignment.
    setWidgetResizable(true);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// The renderer is kept and called again at every resize, so whatever it captures must stay valid
// until the next showPage or clearPage. The unit of `natural` is pixels for images and points for
// PDF pages; when fitting to width only its proportions matter.
void PreviewPageView::showPage(QSizeF natural, Renderer render, bool fitWidth)
{
    m_natural = natural;
    m_render = std::move(render);
    m_fitWidth = fitWidth;
    setVerticalScrollBarPolicy(fitWidth ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The parameter `render` hides the method of that name, hence the explicit this.
    this->render();
}

void PreviewPageView::clearPage()
{
    // Without a renderer later resizes draw nothing and clicks are not reported.
    m_render = {};
    m_rendered = QImage();
    m_label->clear();
    setToolTip(QString());
}

void PreviewPageView::render()
{
    // The size test also keeps the division by the natural width below from meeting zero.
    if (!m_render || m_natural.isEmpty())
        return;
    // Width for the vertical bar is set aside in fit-width mode, whether or not the bar is
    // showing. A viewport of 416 with a bar of 16 leaves 400, and an A4 page of 595 by 842 points
    // becomes 400 by about 566.
    const QSize room = viewport()->size() - QSize(m_fitWidth ? verticalScrollBar()->sizeHint().width() : 0, 0);
    QSizeF target = m_natural;
    if (m_fitWidth)
        target = QSizeF(room.width(), room.width() * m_natural.height() / m_natural.width());
    else if (target.width() > room.width() || target.height() > room.height())
        target.scale(room, Qt::KeepAspectRatio);
    const qreal ratio = devicePixelRatioF();
    // The picture is rendered in device pixels and the pixmap is then told the ratio, which keeps
    // it sharp on scaled screens: 400 by 300 at ratio 1.5 is rendered as 600 by 450. expandedTo
    // keeps a very thin picture from rounding to zero pixels.
    const QSize pixels = (target * ratio).toSize().expandedTo(QSize(1, 1));
    m_rendered = m_render(pixels);
    QPixmap pixmap = QPixmap::fromImage(m_rendered);
    pixmap.setDevicePixelRatio(ratio);
    m_label->setPixmap(pixmap);
}

void PreviewPageView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // Renders from the source again instead of stretching the last pixmap, so repeated resizing
    // costs no quality.
    render();
}

void PreviewPageView::mouseReleaseEvent(QMouseEvent *event)
{
    QScrollArea::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && isEnabled() && m_render)
        emit clicked();
}

TPreviewPanel::TPreviewPanel(fw::FrameworkContext &ctx, QWidget *parent, Place place)
    : QWidget(parent), m_ctx(ctx), m_place(place), m_cacheFolder(offlineCachePath()), m_pdf(new QPdfDocument(this))
{
    setObjectName(QStringLiteral("PreviewFrame"));
    setMinimumWidth(kMinimumWidth);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    m_sourceFactory = ClientPreviewSources(ctx);
    m_fileView = std::make_unique<StoredFileView>(ctx, this);

    PreviewTab = new QTabBar(this);
    PreviewTab->setObjectName(QStringLiteral("PreviewTab"));
    PreviewTab->setShape(QTabBar::RoundedWest);
    PreviewTab->setExpanding(false);
    PreviewTab->setElideMode(Qt::ElideRight);
    PreviewTab->setUsesScrollButtons(true);
    // Adding or removing tabs can emit currentChanged too, so code that fills or empties the bar
    // blocks its signals first.
    connect(PreviewTab, &QTabBar::currentChanged, this, &TPreviewPanel::PreviewTabChange);

    ImgView = new PreviewPageView(this);
    ImgView->setObjectName(QStringLiteral("ImgView"));
    ImgView->setCursor(Qt::PointingHandCursor);
    connect(ImgView, &PreviewPageView::clicked, this, &TPreviewPanel::ExecuteFileBtnClick);
    // Unlike ImgView, its clicks are not connected; an open PDF is handed to an application
    // through the buttons.
    PDFViewer = new PreviewPageView(this);
    PDFViewer->setObjectName(QStringLiteral("PDFViewer"));
    PDFViewer->setContextMenuPolicy(Qt::PreventContextMenu);
    PDFViewer->hide();

    auto *viewers = new QVBoxLayout;
    viewers->setContentsMargins(0, 0, 0, 0);
    viewers->addWidget(ImgView, 1);
    viewers->addWidget(PDFViewer, 1);
    addNotices(viewers);
    viewers->addWidget(buttonRow());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(PreviewTab);
    row->addLayout(viewers, 1);

    PreviewTimer = new QTimer(this);
    PreviewTimer->setInterval(1000);
    // Single shot, so each start gives one preview, one second after the last restart.
    PreviewTimer->setSingleShot(true);
    connect(PreviewTimer, &QTimer::timeout, this, &TPreviewPanel::PreviewTimerTimer);
    m_timeLimit = new QTimer(this);
    m_timeLimit->setSingleShot(true);
    connect(m_timeLimit, &QTimer::timeout, this, &TPreviewPanel::loadTimedOut);

    // Both dialogs sit behind replaceable functions, so saving and printing can run without them.
    // An empty path means that the user cancelled.
    chooseSavePath = [this](const QString &proposed, const QString &filter, const QString &suffix) {
        QFileDialog dialog(this, text("Zapisz jako..."), proposed, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(suffix);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        const int answer = DialogService::instance().execModal(&dialog, [&dialog] { return dialog.exec(); });
        return answer == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    choosePrinter = [this](QPrinter &printer) {
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(text("Drukuj"));
        dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
        // PageCount is read when the dialog opens, not when this function is stored, so the limits
        // fit the document shown at that moment.
        dialog.setMinMax(1, PageCount);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange);
        return DialogService::instance().execModal(&dialog, [&dialog] { return dialog.exec(); }) == QDialog::Accepted;
    };
    // Comes last because it touches the tab bar, both viewers, the notices, the buttons and the
    // time limit, which must all exist by now.
    ClearPreview();
}

TPreviewPanel::~TPreviewPanel()
{
    ++m_generation; // a load still running reports to nobody
}

void TPreviewPanel::addNotices(QBoxLayout *viewers)
{
    NoticeLabel = new QLabel(this);
    NoticeLabel->setObjectName(QStringLiteral("NoticeLabel"));
    NoticeLabel->setAlignment(Qt::AlignCenter);
    NoticeLabel->setWordWrap(true);
    NoticeLabel->hide();
    viewers->addWidget(NoticeLabel, 1);

    // Takes the viewers' place when a file is too large to preview; its button fetches the file
    // only when the user asks for it.
    ResizePanel = new QWidget(this);
    ResizePanel->setObjectName(QStringLiteral("ResizePanel"));
    auto *centred = new QVBoxLayout(ResizePanel);
    PreviewInfoPanel = new QWidget(ResizePanel);
    PreviewInfoPanel->setObjectName(QStringLiteral("PreviewInfoPanel"));
    auto *info = new QVBoxLayout(PreviewInfoPanel);
    for (const char *line : {"Zbyt duży rozmiar pliku. Podgląd niedostępny.",
                             "Kliknij w poniższą ikonę, aby otworzyć plik w domyślnej aplikacji."}) {
        auto *label = new QLabel(text(line), PreviewInfoPanel);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        info->addWidget(label);
    }
    OpenFileBtn = new QPushButton(PreviewInfoPanel);
    OpenFileBtn->setObjectName(QStringLiteral("OpenFileBtn"));
    OpenFileBtn->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    OpenFileBtn->setIconSize(QSize(32, 32));
    OpenFileBtn->setToolTip(text("Otwórz plik w domyślnej aplikacji"));
    connect(OpenFileBtn, &QPushButton::clicked, this, &TPreviewPanel::OpenFileBtnClick);
    info->addWidget(OpenFileBtn, 0, Qt::AlignHCenter);
    centred->addWidget(PreviewInfoPanel, 0, Qt::AlignCenter);
    ResizePanel->hide();
    viewers->addWidget(ResizePanel, 1);
}

QWidget *TPreviewPanel::buttonRow()
{
    auto *row = new QWidget(this);
    auto *buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    // Buttons appear in the order of these calls, each connected to a handler without parameters.
    auto button = [&](const QString &name, const char *hint, QStyle::StandardPixmap picture,
                      void (TPreviewPanel::*handler)()) {
        auto *b = new QToolButton(row);
        b->setObjectName(name);
        b->setToolTip(text(hint));
        b->setIcon(style()->standardIcon(picture));
        b->setIconSize(QSize(20, 20));
        connect(b, &QToolButton::clicked, this, handler);
        buttons->addWidget(b);
        return b;
    };
    // Refreshing goes through the timer, so several quick clicks end in one load.
    PreviewRefreshBtn = button(QStringLiteral("PreviewRefreshBtn"), "Odśwież podgląd", QStyle::SP_BrowserReload,
                               &TPreviewPanel::schedulePreview);
    buttons->addSpacing(8);
    FirstPageBtn = button(QStringLiteral("FirstPageBtn"), "Pierwsza strona", QStyle::SP_MediaSkipBackward,
                          &TPreviewPanel::FirstPageBtnClick);
    PrevPageBtn = button(QStringLiteral("PrevPageBtn"), "Poprzednia strona", QStyle::SP_MediaSeekBackward,
                         &TPreviewPanel::PrevPageBtnClick);
    NextPageBtn = button(QStringLiteral("NextPageBtn"), "Następna strona", QStyle::SP_MediaSeekForward,
                         &TPreviewPanel::NextPageBtnClick);
    LastPageBtn = button(QStringLiteral("LastPageBtn"), "Ostatnia strona", QStyle::SP_MediaSkipForward,
                         &TPreviewPanel::LastPageBtnClick);
    buttons->addSpacing(8);
    RotateBtn = button(QStringLiteral("RotateBtn"), "Obróć w prawo", QStyle::SP_BrowserReload,
                       &TPreviewPanel::RotateBtnClick);
    // A tool button shows its text only when it has no icon, so the one set by the helper is
    // removed.
    RotateBtn->setIcon(QIcon());
    RotateBtn->setText(QStringLiteral("↻"));
    ExecuteFileBtn = button(QStringLiteral("ExecuteFileBtn"), "Otwórz plik w domyślnej aplikacji",
                            QStyle::SP_DirOpenIcon, &TPreviewPanel::ExecuteFileBtnClick);
    PDFPreviewBtn = button(QStringLiteral("PDFPreviewBtn"), "Otwórz podgląd dokumentu w formacie PDF",
                           QStyle::SP_FileDialogContentsView, &TPreviewPanel::PDFPreviewBtnClick);
    buttons->addSpacing(8);
    SaveFileBtn = button(QStringLiteral("SaveFileBtn"), "Zapisz plik na dysku", QStyle::SP_DialogSaveButton,
                         &TPreviewPanel::SaveFileBtnClick);
    SaveAsPDFBtn = button(QStringLiteral("SaveAsPDFBtn"), "Zapisz jako PDF", QStyle::SP_DialogSaveButton,
                          &TPreviewPanel::SaveAsPDFBtnClick);
    SaveAsPDFBtn->setIcon(QIcon());
    SaveAsPDFBtn->setText(QStringLiteral("PDF"));
    PrintBtn = button(QStringLiteral("PrintBtn"), "Wydrukuj dokument", QStyle::SP_FileIcon,
                      &TPreviewPanel::PrintBtnClick);
    if (const QIcon printer = themeIcon(QStringLiteral("document-print")); !printer.isNull())
        PrintBtn->setIcon(printer);
    for (QToolButton *b : {SaveFileBtn, SaveAsPDFBtn, PrintBtn})
        b->setVisible(m_place == Place::Register);
    buttons->addStretch();
    return row;
}

void TPreviewPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Elsewhere than in the register these buttons stay visible at any width.
    if (m_place != Place::Register)
        return;
    // At a width of 490 they show, at 489 they are hidden; whether they are enabled is decided
    // separately.
    const bool wide = width() >= kPageButtonsWidth;
    for (QToolButton *b : {FirstPageBtn, PrevPageBtn, NextPageBtn, LastPageBtn, RotateBtn})
        b->setVisible(wide);
}

void TPreviewPanel::setSourceFactory(SourceFactory factory)
{
    // Counts from the next load on; a load already running has its own copy of the factory.
    m_sourceFactory = std::move(factory);
}

void TPreviewPanel::setCache(const PreviewCache &cache)
{
    m_cache = std::make_shared<PreviewCache>(cache);
}

void TPreviewPanel::setCacheFolder(const QString &folder)
{
    m_cacheFolder = folder;
    // Makes cache() build a new one for this folder at the next load. It also drops a cache given
    // through setCache.
    m_cache.reset();
}

// Ids and versions repeat from one database to another, so the names carry
// the database's key; without it nothing is cached.
std::shared_ptr<PreviewCache> TPreviewPanel::cache()
{
    if (!m_cache) {
        try {
            m_cache = std::make_shared<PreviewCache>(m_cacheFolder, previewCacheKey(m_ctx.db));
        } catch (const std::exception &) {
            // The stand-by cache is not stored in m_cache, so the next load tries to read the
            // database key again.
            return std::make_shared<PreviewCache>(QString());
        }
    }
    return m_cache;
}

QImage TPreviewPanel::currentImage() const
{
    // isVisibleTo asks about the child relative to this panel, so the answer holds even while the
    // panel itself is hidden. For a PDF this is the page as last rendered for the screen, for an
    // image its full pixels with any rotation applied.
    return PDFViewer->isVisibleTo(this) ? PDFViewer->rendered() : m_image;
}

QString TPreviewPanel::notice() const
{
    return NoticeLabel->isVisibleTo(this) ? NoticeLabel->text() : QString();
}

void TPreviewPanel::showDocument(qint64 documentId)
{
    m_documentId = documentId;
    // Stops a pending refresh before showing at once, so the same document is not loaded a second
    // time a moment later.
    PreviewTimer->stop();
    PreviewTimerTimer();
}

void TPreviewPanel::clear()
{
    PreviewTimer->stop();
    // With no document a later refresh only clears the panel.
    m_documentId = 0;
    ClearPreview();
}

void TPreviewPanel::schedulePreview()
{
    // Restarting the wait lets a burst of calls collapse into one preview after the last of them.
    PreviewTimer->stop();
    PreviewTimer->start();
}

void TPreviewPanel::PreviewTimerTimer()
{
    if (m_ctx.fileTransfers && m_ctx.fileTransfers->transferShown()) {
        PreviewTimer->start(); // another file is being read for the user: again later
        return;
    }
    PreviewTimer->stop();
    if (!m_ctx.session.CheckPriv(kRight))
        return;
    // Runs before the id is tested, so a document id of 0 or less leaves an empty panel and not
    // the previous document.
    ClearPreview();
    if (m_documentId <= 0)
        return;
    try {
        m_files = previewableFiles(m_ctx.db, m_documentId);
    } catch (const std::exception &) {
        ClearPreview(); // the Part: cleared, no message
        return;
    }
    // The first tab added becomes current and would emit currentChanged; blocked, the first file
    // is loaded once, by the call below.
    const QSignalBlocker quiet(PreviewTab);
    for (const TRecID &file : std::as_const(m_files)) {
        // Tab positions match positions in m_files. PreviewTabChange and currentFile rely on that,
        // so both must be filled and emptied together.
        const int index = PreviewTab->addTab(UnQuotText(file.Description));
        PreviewTab->setTabToolTip(index, file.FileName);
    }
    if (!m_files.isEmpty()) {
        PreviewTab->setCurrentIndex(0);
        PreviewFile(0);
    }
}

void TPreviewPanel::PreviewTabChange(int index)
{
    // The index is -1 when the bar has no tabs.
    if (index >= 0 && index < m_files.size())
        PreviewFile(index);
}

void TPreviewPanel::ClearPreview()
{
    // Disowns a load still running before the state it would report into is taken apart.
    ++m_generation;
    m_timeLimit->stop();
    m_loading = false;
    m_tooLargeId = 0;
    ResizePanel->hide();
    NoticeLabel->hide();
    clearViewers();
    {
        // Removing the current tab selects a neighbour, which would otherwise start loading its
        // file while the list is being emptied.
        const QSignalBlocker quiet(PreviewTab);
        while (PreviewTab->count() > 0)
            PreviewTab->removeTab(0);
    }
    m_files.clear();
    m_shown = {};
    DisablePreviewButtons();
}

void TPreviewPanel::DisablePreviewButtons()
{
    for (QToolButton *b : {FirstPageBtn, PrevPageBtn, NextPageBtn, LastPageBtn, RotateBtn, ExecuteFileBtn,
                           PDFPreviewBtn, SaveFileBtn, SaveAsPDFBtn, PrintBtn})
        b->setEnabled(false);
}

void TPreviewPanel::clearViewers()
{
    m_image = QImage();
    ImgView->clearPage();
    ImgView->setEnabled(false);
    // The blank image view is the resting state; showNotice, showPdf and the too-large case hide
    // it when something else takes its place.
    ImgView->show();
    PDFViewer->clearPage();
    PDFViewer->hide();
    // The document reads from the buffer, so it is closed first.
    m_pdf->close();
    m_pdfBuffer.close();
    m_pdfBuffer.setData(QByteArray());
    m_content.clear();
    m_convertedPdf.clear();
    m_quarterTurns = 0;
    PageCount = 0;
    CurrentPage = 0;
}

void TPreviewPanel::showNotice(const QString &notice)
{
    ImgView->hide();
    PDFViewer->hide();
    ResizePanel->hide();
    NoticeLabel->setText(notice);
    NoticeLabel->show();
}

const TRecID *TPreviewPanel::currentFile() const
{
    const int index = PreviewTab->currentIndex();
    // Points into m_files, so the pointer is good only until the list is next cleared or filled.
    return index >= 0 && index < m_files.size() ? &m_files[index] : nullptr;
}

void TPreviewPanel::PreviewFile(int index)
{
    // The number this load must still match when it finishes. If load 5 is running and the user
    // picks another tab, the counter becomes 6 and the result of 5 is ignored.
    const quint64 generation = ++m_generation;
    m_tooLargeId = 0;
    ResizePanel->hide();
    clearViewers();
    DisablePreviewButtons();
    m_loading = true;
    showNotice(text("Wczytywanie podglądu..."));
    // A copy, because m_files can be replaced while the worker is still reading.
    const TRecID file = m_files.at(index);
    auto *watcher = new QFutureWatcher<std::shared_ptr<PreparedPreview>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        // Deleted later, since this code runs inside the watcher's own signal.
        watcher->deleteLater();
        loadFinished(generation, watcher->result());
    });
    // The worker captures copies and not the panel, so it can finish after the panel is gone.
    // cache() is called here, on the GUI thread, while the source is made inside the worker and
    // stays within that thread.
    watcher->setFuture(QtConcurrent::run([factory = m_sourceFactory, cache = cache(), file] {
        std::unique_ptr<PreviewSource> source = factory();
        return std::make_shared<PreparedPreview>(prepare(*source, *cache, file));
    }));
    // A limit of zero or less means waiting without end.
    if (m_timeLimitMs > 0)
        m_timeLimit->start(m_timeLimitMs);
}

void TPreviewPanel::loadTimedOut()
{
    // The worker itself is not stopped, only disowned.
    ++m_generation; // the load's result, when it comes, is dropped
    m_loading = false;
    showNotice(text("Wczytywanie pliku trwa zbyt długo. Podgląd niedostępny; spróbuj go odświeżyć."));
    emit previewFinished();
}

void TPreviewPanel::finishLoad()
{
    m_timeLimit->stop();
    m_loading = false;
    NoticeLabel->hide();
    // Says that the load has ended, not that a picture is up: loadFinished deals with the outcome
    // after this call, and a timeout emits the signal too.
    emit previewFinished();
}

void TPreviewPanel::loadFinished(quint64 generation, const std::shared_ptr<PreparedPreview> &prepared)
{
    if (generation != m_generation || !prepared)
        return;
    const PreviewLoad &load = prepared->load;
    const int index = PreviewTab->currentIndex();
    // The generation matched, so the current tab is still the one this load was started for. Its
    // entry takes over the loaded file's CertID and name and so agrees with m_shown.
    if (index >= 0 && index < m_files.size()) {
        m_files[index].CertID = load.file.CertID;
        m_files[index].FileName = load.file.FileName;
    }
    m_shown = load.file;
    // Undoes the hiding done by the loading notice; the branches below hide the view again where
    // they need to.
    ImgView->show();
    finishLoad();
    switch (load.outcome) {
    case PreviewLoad::Outcome::Refused:
        clearViewers();
        DisablePreviewButtons();
        // The message comes last, once the panel has settled, because a message box can let other
        // events run.
        warning(load.message);
        return;
    case PreviewLoad::Outcome::TooLarge:
        ImgView->hide();
        PDFViewer->hide();
        DisablePreviewButtons();
        // Kept for OpenFileBtnClick, which fetches the file by this id; clearing the panel or
        // starting another load resets it to 0.
        m_tooLargeId = load.file.RecordID;
        ResizePanel->show();
        return;
    // The image view stays up blank, without a message.
    case PreviewLoad::Outcome::Empty:
        PDFViewer->hide();
        DisablePreviewButtons();
        return;
    case PreviewLoad::Outcome::Shown:
        showPrepared(*prepared);
        return;
    }
}

void TPreviewPanel::showPrepared(const PreparedPreview &prepared)
{
    // The bytes as fetched, which opening and saving use; rotating the preview never changes them.
    m_content = prepared.load.content;
    if (prepared.formatError) {
        formatError();
        return;
    }
    if (prepared.kind == PreviewKind::Image) {
        m_image = prepared.image;
        ImgView->setEnabled(true);
        ImgView->setToolTip(m_shown.FileName);
        // The lambda reads m_image when called, so each resize scales the full picture and not an
        // already reduced one.
        ImgView->showPage(m_image.size(), [this](QSize size) {
            return m_image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }, false);
    } else if (prepared.kind != PreviewKind::None) {
        // Filled only for converted files. A stored PDF leaves it empty, and the actions that need
        // a conversion then do nothing.
        if (prepared.kind != PreviewKind::Pdf)
            m_convertedPdf = prepared.pdf;
        if (!showPdf(prepared.pdf)) {
            formatError();
            return;
        }
    }
    // For a PDF this repeats what goToPage(1) has set. An image has a PageCount of 0, so all
    // paging stays off.
    FirstPageBtn->setEnabled(false);
    PrevPageBtn->setEnabled(false);
    NextPageBtn->setEnabled(PageCount > 1);
    LastPageBtn->setEnabled(PageCount > 1);
    RotateBtn->setEnabled(true);
    ExecuteFileBtn->setEnabled(true);
    // Workbooks are converted for the preview too, but the PDF and print buttons stay off for
    // them.
    PDFPreviewBtn->setEnabled(prepared.kind == PreviewKind::TextDocument);
    SaveFileBtn->setEnabled(true);
    SaveAsPDFBtn->setEnabled(prepared.kind == PreviewKind::TextDocument);
    PrintBtn->setEnabled(prepared.kind == PreviewKind::TextDocument || prepared.kind == PreviewKind::Pdf);
}

bool TPreviewPanel::showPdf(const QByteArray &pdf)
{
    // QBuffer accepts new data only while closed, which clearViewers has seen to. The buffer is a
    // member because the document goes on reading from it as pages are rendered.
    m_pdfBuffer.setData(pdf);
    if (!m_pdfBuffer.open(QIODevice::ReadOnly))
        return false;
    m_pdf->load(&m_pdfBuffer);
    // This load overload returns nothing, so the status tells whether it worked.
    if (m_pdf->status() != QPdfDocument::Status::Ready || m_pdf->pageCount() <= 0)
        return false;
    // Set before goToPage, which does nothing while the count is 0.
    PageCount = m_pdf->pageCount();
    ImgView->hide();
    ImgView->setEnabled(false);
    ImgView->setToolTip(QString());
    PDFViewer->show();
    goToPage(1);
    return true;
}

void TPreviewPanel::formatError()
{
    // Empties m_content as well, so nothing of the bad file is left for opening or saving.
    clearViewers();
    DisablePreviewButtons();
    warning(text("Wadliwy format pliku."));
}

void TPreviewPanel::goToPage(int page)
{
    // std::clamp needs an upper bound no lower than 1, which a count of 0 would break.
    if (PageCount == 0)
        return;
    // Callers may step past either end: in a document of 12 pages, 0 becomes 1 and 13 becomes 12.
    CurrentPage = std::clamp(page, 1, PageCount);
    FirstPageBtn->setEnabled(CurrentPage > 1);
    PrevPageBtn->setEnabled(CurrentPage > 1);
    NextPageBtn->setEnabled(CurrentPage < PageCount);
    LastPageBtn->setEnabled(CurrentPage < PageCount);
    renderPdfPage();
}

void TPreviewPanel::renderPdfPage()
{
    // Pages count from 1 in this class and from 0 in QPdfDocument.
    const int page = CurrentPage - 1;
    QSizeF natural = m_pdf->pagePointSize(page);
    // An odd number of quarter turns swaps the sides: 595 by 842 becomes 842 by 595.
    if (m_quarterTurns % 2)
        natural.transpose();
    QPdfDocumentRenderOptions options;
    // The cast works because Qt numbers its clockwise rotations 0 to 3 in quarter turns.
    options.setRotation(QPdfDocumentRenderOptions::Rotation(m_quarterTurns));
    // Page and options are captured by value, so a resize redraws this very page in this rotation.
    PDFViewer->showPage(natural, [this, page, options](QSize size) { return m_pdf->render(page, size, options); },
                        true);
}

void TPreviewPanel::FirstPageBtnClick()
{
    goToPage(1);
}

void TPreviewPanel::PrevPageBtnClick()
{
    goToPage(CurrentPage - 1);
}

void TPreviewPanel::NextPageBtnClick()
{
    goToPage(CurrentPage + 1);
}

void TPreviewPanel::LastPageBtnClick()
{
    goToPage(PageCount);
}

void TPreviewPanel::RotateBtnClick()
{
    if (PDFViewer->isVisibleTo(this) && PageCount > 0) {
        // A PDF is turned by a counter applied at rendering, and the fourth turn brings it back to
        // 0. The turn holds for all pages and for printing until the viewers are cleared.
        m_quarterTurns = (m_quarterTurns + 1) % 4;
        renderPdfPage();
        return;
    }
    if (m_image.isNull())
        return;
    // An image is turned in its stored pixels instead, so its size is read again afterwards with
    // the sides swapped.
    m_image = m_image.transformed(QTransform().rotate(90));
    ImgView->showPage(m_image.size(), [this](QSize size) {
        return m_image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }, false);
}

void TPreviewPanel::setEditorLauncher(EditorLauncher *launcher)
{
    m_fileView->setEditorLauncher(launcher);
}

void TPreviewPanel::ExecuteFileBtnClick()
{
    // The content must belong to the current tab. While another tab is loading, m_shown still
    // names the previous file, so the record ids are compared.
    if (m_content.isEmpty() || !currentFile() || currentFile()->RecordID != m_shown.RecordID)
        return;
    m_fileView->show(m_shown.FileName, m_content);
}

void TPreviewPanel::PDFPreviewBtnClick()
{
    // A converted "umowa.docx" is handed over as "umowa.pdf".
    if (PDFViewer->isVisibleTo(this) && !m_convertedPdf.isEmpty())
        m_fileView->openContent(QFileInfo(m_shown.FileName).completeBaseName() + QStringLiteral(".pdf"),
                                m_convertedPdf);
}

void TPreviewPanel::OpenFileBtnClick()
{
    if (m_tooLargeId <= 0)
        return;
    // A source of its own, made on the calling thread and kept until openStored returns.
    std::unique_ptr<PreviewSource> source = m_sourceFactory();
    m_fileView->openStored(m_tooLargeId, *source);
}

void TPreviewPanel::saveAs(const QString &proposed, const QByteArray &content)
{
    // The suffix selects the dialog's filter and is its default: for "Umowa.DOCX" it is "docx",
    // with the pattern "*.docx".
    const QString suffix = QFileInfo(proposed).suffix().toLower();
    const QString filter = suffix == QLatin1String("pdf")
                               ? text("Pliki PDF") + QStringLiteral(" (*.pdf)")
                               : text("Pliki %1").arg(suffix.toUpper()) + QStringLiteral(" (*.%1)").arg(suffix);
    // An unset function counts as a cancelled dialog.
    const QString target = chooseSavePath ? chooseSavePath(proposed, filter, suffix) : QString();
    if (target.isEmpty())
        return;
    // saveToDisk answers with the text of the failure, empty when the file was written.
    if (const QString failure = StoredFileOpener::saveToDisk(content, target); !failure.isEmpty())
        warning(failure);
}

// Saves the file as stored, under its plain stored name.
void TPreviewPanel::SaveFileBtnClick()
{
    if (m_content.isEmpty() || !currentFile() || currentFile()->RecordID != m_shown.RecordID)
        return;
    // A name that comes out empty is replaced by "plik", so the dialog has something to propose.
    const QString name = PlainFileName(m_shown.FileName);
    saveAs(name.isEmpty() ? QStringLiteral("plik") : name, m_content);
}

// The converted text document as the PDF the preview shows.
void TPreviewPanel::SaveAsPDFBtnClick()
{
    if (!PDFViewer->isVisibleTo(this) || m_convertedPdf.isEmpty())
        return;
    const QString base = QFileInfo(PlainFileName(m_shown.FileName)).completeBaseName();
    saveAs((base.isEmpty() ? QStringLiteral("plik") : base) + QStringLiteral(".pdf"), m_convertedPdf);
}

void TPreviewPanel::PrintBtnClick()
{
    if (!PDFViewer->isVisibleTo(this) || PageCount <= 0)
        return;
    try {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(QFileInfo(m_shown.FileName).completeBaseName());
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setFromTo(1, PageCount);
        printer.setPrintRange(QPrinter::AllPages);
        // Cancelling ends here without a message; errors from printPages go to the handler below.
        if (!choosePrinter || !choosePrinter(printer))
            return;
        printPages(printer);
    } catch (const std::exception &e) {
        reportError(e, text("Błąd podczas generowania podglądu wydruku."));
    }
}

// The pages of the range, each as shown (rotated), fitted and centred on
// the printer's page.
void TPreviewPanel::printPages(QPrinter &printer)
{
    int first = 1;
    int last = PageCount;
    // Only an explicit range narrows the pages. In a document of 10 pages, 3 to 15 prints 3 to 10,
    // and an end of 0 means the last page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(printer.fromPage(), 1);
        last = std::min(printer.toPage() > 0 ? printer.toPage() : PageCount, PageCount);
    }
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(QStringLiteral("The printer %1 could not be started.").arg(printer.printerName()));
    const QRect paper = printer.pageLayout().paintRectPixels(printer.resolution());
    // Reduces the rendered picture, not its size on paper. At 1200 dpi the scale is 0.25, so a
    // page 9600 pixels wide is rendered 2400 wide; at 300 dpi or below it is 1.
    const qreal scale = qreal(std::min(printer.resolution(), kPrintDpi)) / printer.resolution();
    QPdfDocumentRenderOptions options;
    options.setRotation(QPdfDocumentRenderOptions::Rotation(m_quarterTurns));
    for (int page = first; page <= last; ++page) {
        // begin() has already opened the first sheet, so a new one is needed only between pages.
        if (page > first && !printer.newPage())
            throw Exception(QStringLiteral("The printer %1 refused page %2.").arg(printer.printerName()).arg(page));
        QSizeF natural = m_pdf->pagePointSize(page - 1);
        if (m_quarterTurns % 2)
            natural.transpose();
        // In printer pixels: the largest size with the page's proportions that fits the printable
        // area.
        const QSize fitted = natural.scaled(QSizeF(paper.size()), Qt::KeepAspectRatio).toSize();
        const QImage picture = m_pdf->render(page - 1, (QSizeF(fitted) * scale).toSize(), options);
        if (picture.isNull())
            throw Exception(QStringLiteral("Page %1 could not be rendered for printing.").arg(page));
        // Coordinates start at the corner of the printable area, so only half of the spare room is
        // added. drawImage stretches the reduced picture to this rectangle.
        const QRect target(QPoint((paper.width() - fitted.width()) / 2, (paper.height() - fitted.height()) / 2),
                           fitted);
        painter.drawImage(target, picture);
    }
    // Ended explicitly because the painter's destructor could not report a failure.
    if (!painter.end())
        throw Exception(QStringLiteral("The printer %1 did not finish the document.").arg(printer.printerName()));
}

void TPreviewPanel::reportError(const std::exception &e, const QString &userMessage) const
{
    const AppError error(e, userMessage);
    // The application's handler takes the error when there is one; otherwise the panel shows the
    // message itself.
    if (m_ctx.appException)
        m_ctx.appException(error);
    else
        warning(error.InfoMessage());
}

void TPreviewPanel::warning(const QString &message) const
{
    QWidget *top = window();
    DialogService::instance().messageBox(message, top ? top->windowTitle() : QString(), DialogService::Warning,
                                         DialogService::Ok);
}

} // namespace arvena::documents
