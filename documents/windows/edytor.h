#pragma once
// The text editor of the client: a .docx, .rtf, .txt or .doc opened from a
// temporary file, edited, with template markers inserted from menus and
// filled from the record of the window that opened it, saved in place in
// its own format, printed and written as PDF.
#include "platform/office/richdocument.h"

#include <QDialog>

#include <functional>

class QLabel;
class QMenu;
class QSlider;
class QTabWidget;
class QTextEdit;
class QToolButton;

namespace arvena {

// The record behind the markers: what the menus offer and what filling puts
// in place of each marker. The window that opens the editor provides it.
class TemplateMarkerSource {
public:
    struct Item {
        QString caption;
        QString name; // the marker's name, without braces
        bool bold = false;
    };
    struct Workbook {
        QString caption;
        QList<Item> ranges;
    };
    struct Menus {
        QList<Item> company;
        QList<Item> customer;
        QList<Item> customerExt;
        QList<Item> documentExt;
        QList<Workbook> tables;
    };

    virtual ~TemplateMarkerSource() = default;
    virtual Menus menus() = 0;
    // The values of the record's markers and the source of its tables; an
    // exception when they cannot be read.
    virtual office::MarkerValues values() = 0;
};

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
    QWidget *fileTab();
    QWidget *homeTab();
    QWidget *insertTab();
    QToolButton *markerMenu(const char *name, const QString &caption, const QString &hint);
    void fillMenu(QToolButton *button, const QList<TemplateMarkerSource::Item> &items);
    void buildMarkerMenus();
    void insertMarker(const QString &name);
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
};

} // namespace arvena
