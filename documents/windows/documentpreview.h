#pragma once
#include "documents/core/previewcache.h"

#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <memory>

class QBoxLayout;
class QLabel;
class QPdfDocument;
class QPrinter;
class QPushButton;
class QTabBar;
class QTimer;
class QToolButton;

namespace arvena::fw {
struct FrameworkContext;
}

namespace arvena::documents {

class EditorLauncher;
class StoredFileView;
struct PreparedPreview;

// A page shown scaled: an image to fit the view, a PDF page to the view's
// width (scrolled down when taller). The page is rendered for the size it is
// shown at, again on every resize.
class PreviewPageView : public QScrollArea {
    Q_OBJECT
public:
    // Renders the page at the size it is given.
    using Renderer = std::function<QImage(QSize size)>;

    explicit PreviewPageView(QWidget *parent = nullptr);

    void showPage(QSizeF natural, Renderer render, bool fitWidth);
    void clearPage();
    // The page as last rendered; null when none is shown.
    const QImage &rendered() const { return m_rendered; }

signals:
    void clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void render();

    QLabel *m_label;
    QSizeF m_natural;
    Renderer m_render;
    bool m_fitWidth = false;
    QImage m_rendered;
};

// The preview of one document's files: a tab per previewable file (images,
// PDFs, text documents and workbooks converted to PDF), loaded off the GUI
// thread through the local cache of stored bytes, with a time limit.
class TPreviewPanel : public QWidget {
    Q_OBJECT
public:
    // The document register's preview also saves and prints what it shows,
    // and hides its page and rotate buttons while it is narrow.
    enum class Place { DocumentWindow, Register };

    explicit TPreviewPanel(fw::FrameworkContext &ctx, QWidget *parent = nullptr,
                           Place place = Place::DocumentWindow);
    ~TPreviewPanel() override;

    // Lists the document's previewable files and shows the first one.
    void showDocument(qint64 documentId);
    // Removes the tabs and whatever is shown; a load under way is dropped.
    void clear();
    // Rebuilds the preview a second later (refresh, the tab entered).
    void schedulePreview();
    // The document a scheduled rebuild shows.
    void setDocumentId(qint64 documentId) { m_documentId = documentId; }

    // Where the loads take the file rows from; the client's database by default.
    using SourceFactory = std::function<std::unique_ptr<PreviewSource>()>;
    void setSourceFactory(SourceFactory factory);
    void setCache(const PreviewCache &cache);
    // The folder of the cache, whose names then carry this database's key;
    // the user's offline cache folder by default.
    void setCacheFolder(const QString &folder);
    // A load running longer is given up with a message; 0: no limit.
    void setLoadTimeLimit(int ms) { m_timeLimitMs = ms; }
    // The desktop's opener, replaceable in tests (not owned).
    void setEditorLauncher(EditorLauncher *launcher);

    // The file the user saves to: the save dialog with the proposed name,
    // filter and default suffix; empty when cancelled. Tests put their own.
    std::function<QString(const QString &proposed, const QString &filter, const QString &suffix)> chooseSavePath;
    // The print dialog over the printer set up for the pages; false when
    // cancelled. Tests put their own.
    std::function<bool(QPrinter &printer)> choosePrinter;

    bool isLoading() const { return m_loading; }
    qint64 documentId() const { return m_documentId; }
    const QList<TRecID> &files() const { return m_files; }
    // The image as shown (rotated), or the PDF page as rendered.
    QImage currentImage() const;
    // The notice shown in place of a preview (loading, time limit), or empty.
    QString notice() const;

    int PageCount = 0;
    int CurrentPage = 0;

    QTabBar *PreviewTab;
    QWidget *ResizePanel;
    QWidget *PreviewInfoPanel;
    QPushButton *OpenFileBtn;
    QLabel *NoticeLabel;
    PreviewPageView *ImgView;
    PreviewPageView *PDFViewer;
    QToolButton *PreviewRefreshBtn;
    QToolButton *FirstPageBtn;
    QToolButton *PrevPageBtn;
    QToolButton *NextPageBtn;
    QToolButton *LastPageBtn;
    QToolButton *RotateBtn;
    QToolButton *ExecuteFileBtn;
    QToolButton *PDFPreviewBtn;
    QToolButton *SaveFileBtn;  // the register's only
    QToolButton *SaveAsPDFBtn; // the register's only
    QToolButton *PrintBtn;     // the register's only
    QTimer *PreviewTimer;

    void PreviewTimerTimer();
    void PreviewTabChange(int index);
    void FirstPageBtnClick();
    void PrevPageBtnClick();
    void NextPageBtnClick();
    void LastPageBtnClick();
    void RotateBtnClick();
    void ExecuteFileBtnClick();
    void OpenFileBtnClick();
    void PDFPreviewBtnClick();
    void SaveFileBtnClick();
    void SaveAsPDFBtnClick();
    void PrintBtnClick();

signals:
    // A load ended: shown, refused, too large, failed or given up.
    void previewFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buttonRow();
    // Writes content to a file the user chooses; a failed write is told.
    void saveAs(const QString &proposed, const QByteArray &content);
    void printPages(QPrinter &printer);
    void reportError(const std::exception &e, const QString &userMessage) const;
    void addNotices(QBoxLayout *viewers);
    void ClearPreview();
    void DisablePreviewButtons();
    void clearViewers();
    void showNotice(const QString &text);
    void PreviewFile(int index);
    void loadFinished(quint64 generation, const std::shared_ptr<PreparedPreview> &prepared);
    void loadTimedOut();
    void finishLoad();
    void showPrepared(const PreparedPreview &prepared);
    bool showPdf(const QByteArray &pdf);
    void goToPage(int page);
    void renderPdfPage();
    void formatError();
    void warning(const QString &text) const;
    const TRecID *currentFile() const;
    // The cache the loads use, its database key read at the first load.
    std::shared_ptr<PreviewCache> cache();

    fw::FrameworkContext &m_ctx;
    Place m_place;
    SourceFactory m_sourceFactory;
    std::shared_ptr<PreviewCache> m_cache; // none until the first load, unless set
    QString m_cacheFolder;
    int m_timeLimitMs = 30000;
    QTimer *m_timeLimit;
    std::unique_ptr<StoredFileView> m_fileView;

    qint64 m_documentId = 0;
    QList<TRecID> m_files;
    quint64 m_generation = 0;
    bool m_loading = false;

    // The file shown: its decoded content (the Part's MStream), and for a
    // converted document the PDF made of it.
    TRecID m_shown;
    QByteArray m_content;
    QByteArray m_convertedPdf;
    QImage m_image;
    QPdfDocument *m_pdf;
    QBuffer m_pdfBuffer;
    int m_quarterTurns = 0;
    int m_tooLargeId = 0; // the Part's OpenFileBtn.Tag less 100
};

} // namespace arvena::documents
