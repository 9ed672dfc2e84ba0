#pragma once
#include "framework/windows/formclassform.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabBar;
class QToolButton;

namespace arvena::fw {
class DatasetTabs;
class TDatasetForm;
}

namespace arvena::users {

class LinkPanel;

// "Dane użytkownika": one user's row with his rights, visible document types
// and categories, default proceeding path and data sets. The lists write at
// once; the administrator flag, the level and passwords are saved with OK.
class TUzytkownicyNowyForm : public fw::TFormClassForm {
    Q_OBJECT
public:
    // `englishNames`: the rights show their English names.
    TUzytkownicyNowyForm(fw::FrameworkContext &ctx, QWidget *owner, bool englishNames = false);

    void SetFields() override;
    void OkButtonClick() override;
    void DBimie_nazwiskoExit();
    void DBadministratorPropertiesEditValueChanged();
    // "Edytuj etap": the planned-stage editor on the current row of the default path.
    void EditStageButtonClick();
    void BTListaPoziomowBtnClick();
    void BTListaDzialowBtnClick();
    void BTKopiujUprawnieniaBtnClick();
    void BTUsunPrzelozonegoBtnClick();

    QLineEdit *DBlogin;
    QLineEdit *DBimie_nazwisko;
    QLineEdit *DBinicjaly;
    QLineEdit *DBstanowisko;
    QComboBox *DBdzial_id;
    QComboBox *DBprzelozony_id;
    QLineEdit *DBemail;
    QLineEdit *DBuwagi;
    QComboBox *DBdefault_language_code;
    QCheckBox *DBaktywny;
    QCheckBox *DBadministrator;
    QComboBox *DBpoziom_id;
    QCheckBox *DBchange_password_required;
    QLineEdit *DBpass;
    QLineEdit *Password1;
    QLineEdit *Password2;
    QToolButton *BTListaPoziomowBtn;
    QToolButton *BTListaDzialowBtn;
    QToolButton *BTKopiujUprawnieniaBtn;
    QToolButton *BTUsunPrzelozonegoBtn;
    LinkPanel *RightsPanel;
    LinkPanel *TypesPanel;
    LinkPanel *CategoriesPanel;
    LinkPanel *PathPanel;
    QToolButton *AddPositionButton;
    QToolButton *EditStageButton;
    LinkPanel *DatasetsPanel;
    // "Zbiory danych": a tab per data set the signed-in user reaches, showing
    // the edited user's rows of it.
    fw::DatasetTabs *Datasets;
    QTabBar *DatasetsTabs;
    QWidget *DatasetPanel;
    // The data-set register shown in DatasetPanel, if any.
    fw::TDatasetForm *datasetRegister() const;

protected:
    void OpenFormQuery() override;
    void RefreshForm() override;
    bool SaveFields() override;
    void RecordModified() override;
    void showEvent(QShowEvent *event) override;

private:
    void buildMainPage();
    void buildRightsPages();
    void buildPathPage();
    void buildDatasetsPage();
    void buildDatasetRowsPage();
    void showDatasetTabs();
    void sizeAddFieldsCaptions();
    void fillDictionary(QComboBox *combo, const QString &table, const QString &column);
    void fillLevels();
    void fillDepartments();
    void fillSuperiors();
    QList<int> pick(const QString &table, const QString &caption, bool multi, const QString &condition = {});
    bool ownRow() const;
    bool isAdministratorTicked() const;
    void showPage(QWidget *page, bool shown);

    bool m_englishNames;
    QWidget *m_rightsPage = nullptr;
    QWidget *m_documentsPage = nullptr;
    QWidget *m_pathPage = nullptr;
    QWidget *m_datasetsPage = nullptr;
    QWidget *m_datasetRowsPage = nullptr;
};

} // namespace arvena::users
