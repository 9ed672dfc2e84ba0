#pragma once
#include "framework/windows/formclassform.h"

#include <QStringList>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTreeWidget;

namespace arvena::fw {
class DatasetTabs;
}

namespace arvena::documents {

// The contractor window: number by the numbering template (checked against
// the template and the other live contractors), supplier/customer, addresses,
// representatives, categories, additional fields, data sets, and the pages of
// the contractor's files and tasks where their modules are installed.
class TKontrahenciNowyForm : public fw::TFormClassForm {
    Q_OBJECT
public:
    TKontrahenciNowyForm(fw::FrameworkContext &ctx, QWidget *owner);
    ~TKontrahenciNowyForm() override;

    // Copies the editors, the categories, the files and the additional fields
    // of contractor FromID into this window's row ToID.
    void CopyAllData(int FromID, int ToID);
    void OkButtonClick() override;
    // Whether the number may be stored; tells the user why not.
    bool ValidateCustomerNumber();
    void CategoryAddButtonClick();
    void CategoryDeleteButtonClick();
    // Re-reads the categories grid; selects the link `selectId`, else the first row.
    void refreshCategories(int selectId = 0);

    QLineEdit *DBnazwa;
    QLineEdit *DBnumer;
    QLineEdit *DBnumer_indeks;
    QCheckBox *DBdostawca;
    QCheckBox *DBodbiorca;
    QLineEdit *DBnip;
    QLineEdit *DBregon;
    QLineEdit *DBemail;
    QLineEdit *DBUlica;
    QLineEdit *DBKod;
    QLineEdit *DBMiasto;
    QLineEdit *DBKraj;
    QLineEdit *DBUlica2;
    QLineEdit *DBKod2;
    QLineEdit *DBMiasto2;
    QLineEdit *DBKraj2;
    QPlainTextEdit *DBuwagi;
    QTreeWidget *CategoriesView;
    QPushButton *CategoryAddButton;
    QPushButton *CategoryDeleteButton;
    QWidget *DocumentsPanel;
    QWidget *TasksPanel;
    fw::DatasetTabs *Datasets; // its SystemNames are the data sets' system names, in tab order

protected:
    void AppendSQL() override;
    void ImportDataFromRecord() override;
    bool CheckField(fw::EditorBinding &binding) override;
    bool SaveFields() override;
    bool CanClose() override;
    void showEvent(QShowEvent *event) override;

private:
    void buildMainPage();
    void buildPeoplePage();
    void buildCategoriesPage();
    void buildPanelPage(QWidget *&panel, const QString &name, const QString &caption);
    void buildDatasetsPage();
    void FormShow();
    void removePage(QWidget *panel);
    // Docks the register another module offers under `className` into `panel`,
    // listing the rows of this contractor; false when that module is missing.
    bool dockRegister(const QString &className, QWidget *panel, const QString &right, const QString &table,
                      const QString &condition);
    void LoadCustomerDatasetTabs();
    void DBNumerPropertiesEditValueChanged();
    void copySeatAddress();
    QString numberTemplate() const;
    void refuseNumber(const QString &message);
    int pickCopySource();

    QString m_storedNumber;
    QString m_shownNumber; // the number the editor showed when last checked
};

// Shows contractor `contractorId`'s window modally over `owner`, for editing
// only when `editable` (else to view); false when the row could not be opened.
bool ShowContractorWindow(fw::FrameworkContext &ctx, QWidget *owner, int contractorId, bool editable,
                          const QString &caption);

} // namespace arvena::documents
