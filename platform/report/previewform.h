#pragma once
#include "platform/report/output.h"

#include <QDialog>

#include <functional>

class QLabel;
class QMenu;
class QSpinBox;

namespace arvena {
class TRibbon;
class TRibbonButton;
class TStatusBar;
} // namespace arvena

namespace arvena::report {

class TReportPreview;

// "Podgląd wydruku": pages through a prepared report, zooms, prints it or
// saves it as PDF. Callers prepare the report first and show the window only
// when that succeeded (see ShowPreview).
class TPreviewForm : public QDialog {
    Q_OBJECT
public:
    using FileChooser = std::function<QString(QWidget *parent, const QString &title, const QString &filter)>;
    using Translator = std::function<QString(const QString &)>;
    using ErrorHandler = std::function<void(const std::exception &)>;

    // The texts of the window go through `translate` (none: Polish as written).
    explicit TPreviewForm(Translator translate = {}, QWidget *parent = nullptr);

    TReportPreview *frxPreview;
    TRibbon *Toolbar;
    TStatusBar *StatusBar;
    TRibbonButton *PrintButton;
    TRibbonButton *SaveButton;
    TRibbonButton *ZoomButton;
    TRibbonButton *FirstButton;
    TRibbonButton *PrevButton;
    TRibbonButton *NextButton;
    TRibbonButton *LastButton;
    TRibbonButton *ExitButton;
    QSpinBox *SelectPage;
    QMenu *ZoomMenu;

    // The report shown; it must outlive the window.
    void setReport(const PreparedReport *report);
    // What the saved PDF carries (Subject "PDF", Creator and Author set).
    PdfSettings &pdfSettings() { return m_pdf; }
    // Picks the PDF to write; by default the save dialog (asking before overwriting).
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // Receives failures of printing and saving (the application error dialog);
    // by default a message box.
    void setErrorHandler(ErrorHandler handler) { m_showError = std::move(handler); }

    void FormShow();
    void frxPreviewPageChanged();
    void FirstButtonClick();
    void PrevButtonClick();
    void NextButtonClick();
    void LastButtonClick();
    void SelectPageChange(const QString &text);
    void ZoomButtonClick();
    // Tag 1: the caption is a percentage; 2 page width, 3 whole page, 4 many pages.
    void SetZoomClick(const QString &caption, int tag);
    void PrintButtonClick();
    void SaveButtonClick();
    void ExitButtonClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString tr(const QString &text) const;
    void buildRibbon();
    void addZoomItem(const QString &caption, int tag);

    Translator m_translate;
    const PreparedReport *m_report = nullptr;
    PdfSettings m_pdf;
    FileChooser m_chooseFile;
    ErrorHandler m_showError;
    QLabel *m_pagePanel = nullptr;
};

// The Qt form of a file filter written "Description|*.ext".
QString fileDialogFilter(const QString &filter);

// Shows a prepared report in a modal preview that is freed when it closes;
// nothing happens for a report that was not prepared. `setUp` may adjust the
// window (translate it, say) before it is shown.
void ShowPreview(const PreparedReport &report, const TPreviewForm::Translator &translate = {},
                 const std::function<void(TPreviewForm &)> &setUp = {});

} // namespace arvena::report
