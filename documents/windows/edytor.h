#pragma once
// The text editor of the client: a .docx, .rtf, .txt or .doc opened from a
// temporary file, edited, with template markers inserted from menus and
// filled from the record of the window that opened it, saved in place in
// its own format, printed and written as PDF.
#include "documents/core/templatemarkers.h"
#include "platform/office/richdocument.h"

#include <QDialog>

#include <functional>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSlider;
class QTextTable;
class QToolBar;
class QTabWidget;
class QTextEdit;
class QToolButton;

namespace arvena {

class FindReplaceDialog;
using documents::TemplateMarkerSource;

class TEdytorMSWordForm : public QDialog {
    Q_OBJECT
public:
    using ErrorHandler = std::function<void(const std::exception &)>;
    explicit TEdytorMSWordForm(QWidget *parent = nullptr, ErrorHandler showError = {});
    ~TEdytorMSWordForm() override;

    // Null: a plain editor without markers. Not owned.
    TemplateMarkerSource *ParentForm = nullptr;

    // Loads the file at `APath` by its extension; `AFileName` is the name
    // shown. An AppError when it cannot be read.
    void OpenFile(const QString &APath, const QString &AFileName);
    // Replaces the markers with the record's data; an AppError on failure.
    void FillVariables();
    // Writes the document to the file it was opened from.
    void SaveDocument();
    // Makes the tab of markers ("Wstawianie") or of the file ("Plik") active.
    void showInsertTab(bool insert);

    QString fileName() const { return m_file; }
    office::RichDocument &document() { return m_document; }
    int zoomPercent() const;
    void setZoomPercent(int percent);

    QTabWidget *Toolbar;
    QTextEdit *RichEditControl;
    // A .docx's page header and footer, shown read-only.
    QPlainTextEdit *HeaderPanel;
    QPlainTextEdit *FooterPanel;
    // The context tabs, shown while the selection is in a table, on a
    // picture, or in the header or footer.
    QWidget *TableToolsTab;
    QWidget *PictureToolsTab;
    QWidget *HeaderFooterToolsTab;
    QSlider *tbZoom;
    QLabel *bsZoom;
    QLabel *ReadOnlyBar;
    QToolButton *dxBarButtonVariablesCompany;
    QToolButton *dxBarButtonVariablesCustomer;
    QToolButton *dxBarButtonVariablesCustomerExt;
    QToolButton *dxBarButtonVariablesDocument;
    QToolButton *dxBarButtonVariablesDocumentExt;
    QToolButton *dxBarButtonVariablesOther;
    QToolButton *dxBarButtonVariablesSheetRange;
    QWidget *dxBarArvenaVariables;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QToolBar *ribbonBar();
    QWidget *fileTab();
    QWidget *homeTab();
    QWidget *insertTab();
    QWidget *layoutTab();
    QWidget *referencesTab();
    QWidget *headerFooterTab();
    QWidget *tableTab();
    QWidget *pictureTab();
    QGroupBox *pagePanel(QPlainTextEdit *&edit, const char *name, const QString &caption);
    void showPageParts();
    void followSelection();
    void setContextTab(QWidget *tab, bool visible);
    void insertTable();
    void insertCarried(const QByteArray &xml, const QString &shown);
    void insertBookmark();
    void changeIndent(int steps);
    void editTable(const std::function<void(QTextTable *, int row, int column)> &change);
    void deletePicture();
    QToolButton *markerMenu(const char *name, const QString &caption, const QString &hint);
    void fillMenu(QToolButton *button, const QList<TemplateMarkerSource::Item> &items);
    void buildMarkerMenus();
    void insertMarker(const QString &name);
    // "Znajdź" and "Zamień": one window, made when first asked for.
    FindReplaceDialog *findDialog();
    void saveAsPdf();
    void previewPdf();
    void print();
    void saveAsDocx();
    bool askToSave();
    void report(const std::exception &e);
    void applyZoom(int percent);

    office::RichDocument m_document;
    QString m_file;
    ErrorHandler m_showError;
    QFont m_baseFont;
    bool m_closing = false;
    bool m_inPagePart = false;
    QList<QAction *> m_docxOnly; // what only a .docx can keep
    QAction *m_replaceAction = nullptr; // off for a read-only document
    FindReplaceDialog *m_find = nullptr;
};

} // namespace arvena
