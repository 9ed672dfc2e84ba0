#pragma once
#include "documents/windows/documentpage.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace arvena::documents {

// "Metryczka dokumentu": the name, number and signature, the four dates
// (the type may rename and require the document's date), the description
// tabs, and the panel for the contractor list. Its editors follow rule M.
class DescriptionPage : public DocumentPage {
public:
    explicit DescriptionPage(TDokumentyNowyForm &window);

    PagePlace place() const override { return PagePlace::Description; }
    QWidget *widget() override { return Page; }
    QString caption() const override;
    void load(const DocumentState &state) override;
    void refresh(const DocumentState &state) override;
    void typeChanged(const DocumentState &state) override;
    QList<OkCheck> okChecks(const DocumentState &state) override;

    // The date label of the type: its alias, bold when the type requires the date.
    void UpdateDocumentDateAlias(int ADocType);

    QWidget *Page;
    QLineEdit *DBnazwa;
    QLineEdit *DBnr_rejestracyjny;
    QLineEdit *DBsygnatura;
    QLineEdit *DBdata_dodania;
    QLineEdit *DBdata_dokumentu;
    QLineEdit *DBdata_sygnalizacji;
    QLineEdit *DBdata_waznosci;
    QLabel *DataDokumentuLabel;
    QLabel *DocumentNameSectLabel;
    // The row of the kind (main document or annex) above the number, and the
    // number's row: the annex controls go there.
    QHBoxLayout *KindRow;
    QHBoxLayout *NumberRow;
    QWidget *DatesPanel;
    QLabel *CustomersPanelLabel;
    QTabWidget *DescriptionTabs;
    QPlainTextEdit *DBopis;
    QPlainTextEdit *DBuwagi;
    QWidget *CustomersPanel;

private:
    QWidget *namesColumn();
    QWidget *datesColumn();
    QPlainTextEdit *descriptionTab(const QString &name, const QString &caption);

    TDokumentyNowyForm &m_window;
};

} // namespace arvena::documents
