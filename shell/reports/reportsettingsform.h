#pragma once
#include "shell/reports/statisticsqueries.h"

#include <QDialog>
#include <QSqlDatabase>

#include <exception>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace arvena::report {
class Report;
}

namespace arvena {

// What the report settings windows need of the program around them.
struct ReportSettingsContext {
    QSqlDatabase db;
    QString reportsFolder; // the program's Reports folder
    QString languageCode;  // "pl", "en"
    int userId = 0;        // the signed-in user
    // The document selected in the document register when it qualifies
    // (a plain document, a finished or cancelled proceeding); none otherwise.
    std::function<std::optional<int>()> selectedDocument;
    // Runs the category picker; the picked category's id, or none.
    std::function<std::optional<int>(QWidget *parent)> pickCategory;
    // The application error dialog.
    std::function<void(const std::exception &)> showError;
    // Adds what every printout of the client may call (the main window's
    // functions and data sets); without it only the report functions.
    std::function<void(report::Report &)> prepareReport;
};

// "Raport": the parameters of a statistical report (period, document type,
// category; for the changes report also a user and the selected document),
// then the report in the print preview. The four windows differ only in the
// report they print.
class TReportSettingsForm : public QDialog {
    Q_OBJECT
public:
    TReportSettingsForm(StatisticsReport report, ReportSettingsContext context, QWidget *parent = nullptr);

    QLabel *CaptionLabel;
    QCheckBox *PrzedzialCzasuCB;
    QDateEdit *DateFrom;
    QDateEdit *DateTo;
    QComboBox *SelectMonth;
    QSpinBox *SelectYear;
    QCheckBox *TypDokumentowCB;
    QComboBox *DocType;
    QCheckBox *KategoriaDokumentowCB;
    QLabel *DocCategory;
    QLineEdit *DocCategoryID;
    QPushButton *WybierzKategorieBtn;
    QCheckBox *ZaznaczonyDokumentCB = nullptr; // changes report only
    QCheckBox *UzytkownikCB = nullptr;
    QComboBox *Uzytkownicy = nullptr;
    QPushButton *PrintReportBtn;

    // An empty day of the date editors.
    static QDate emptyDate() { return QDate(1900, 1, 1); }

    void FormShow();
    void PrzedzialCzasuCBPropertiesEditValueChanged();
    void DateFromPropertiesChange();
    void DateToPropertiesChange();
    void SelectMonthPropertiesChange();
    void TypDokumentowCBPropertiesEditValueChanged();
    void KategoriaDokumentowCBPropertiesEditValueChanged();
    void DocCategoryIDPropertiesEditValueChanged();
    void WybierzKategorieBtnClick();
    void UzytkownikCBPropertiesEditValueChanged();
    void PrintReportBtnClick();

    // The filter the controls describe (for the print and for tests).
    StatisticsFilter filter() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QDateEdit *dateEdit(const QString &name);
    void fillLookups();
    bool periodIsComplete();
    void print();

    StatisticsReport m_report;
    ReportSettingsContext m_context;
    std::optional<int> m_selectedDocument;
};

// The four windows, one per report; each is named after its number
// ("ReportSettings1Form" ...) for its translations.
template <StatisticsReport Kind>
class TReportSettingsFormOf : public TReportSettingsForm {
public:
    explicit TReportSettingsFormOf(ReportSettingsContext context, QWidget *parent = nullptr)
        : TReportSettingsForm(Kind, std::move(context), parent)
    {}
};
using TReportSettings1Form = TReportSettingsFormOf<StatisticsReport::ProceedingsLength>;
using TReportSettings2Form = TReportSettingsFormOf<StatisticsReport::StagesLength>;
using TReportSettings3Form = TReportSettingsFormOf<StatisticsReport::OpenedProceedings>;
using TReportSettings4Form = TReportSettingsFormOf<StatisticsReport::DataChanges>;

} // namespace arvena
