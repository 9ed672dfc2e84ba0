#pragma once
#include "framework/widgets/editorbinding.h"
#include "framework/windows/formclassform.h"

#include <QList>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QToolButton;
class QTreeView;

namespace arvena::fw {
class TFormListingForm;
}

namespace arvena::fw {
class AddFieldsGrid;
}

namespace arvena::proceedings {

// "Szablon dokumentu": a proceeding template's name, type and categories,
// the values of the type's additional fields, its files, and for a
// proceeding the planned path of stages, the priority, the initial
// information and whom to notify at the end. The path and the categories
// are written at once (the row exists from the window's opening).
class TSzablonyPostepowanNowyForm : public fw::TFormClassForm {
    Q_OBJECT
public:
    TSzablonyPostepowanNowyForm(fw::FrameworkContext &ctx, QWidget *owner);

    void DodajUzytkownikowClick();
    void DodajStanowiskoClick();
    void DodajInicjatoraClick();
    void UsunEtapyClick();
    void MoveStage(bool up);
    void EditStageButtonClick();
    void CategoryAddButtonClick();
    void CategoryDeleteButtonClick();
    void ListaTypowClick();
    // The form tools: load field values from a document or a template, clear them, run the script.
    void LoadFieldsFromDocument(int documentId);
    void LoadFieldsFromTemplate(int templateId);
    void ClearDataItemClick();
    void RunScriptItemClick();
    void refreshStages(int locateId = 0);
    void refreshCategories(int locateId = 0);
    // The type chosen in the window (0: none).
    int documentTypeId() const;

    // Pickers, replaceable by tests: the ids picked, none when cancelled.
    std::function<QList<int>()> PickUsers;
    std::function<int()> PickPosition;
    std::function<QList<int>()> PickCategories;
    std::function<int()> PickTemplate;
    std::function<int()> PickDocument;
    // The document register open in the main window (none: not open).
    std::function<fw::TFormListingForm *()> FindDocumentRegister;

    QLineEdit *DBnazwa;
    QComboBox *DBtyp_dokumentu_id;
    QToolButton *ListaTypowBtn;
    QCheckBox *DBuzyj_klasyfikacji;
    QCheckBox *DBszablon_dokumentu;
    QCheckBox *DBszablon_postepowania;
    QPlainTextEdit *DBopis;
    QTreeView *CategoriesView;
    QPushButton *CategoryAddButton;
    QPushButton *CategoryDeleteButton;

    fw::AddFieldsGrid *AddFields;
    QCheckBox *DBkopiuj_pola_dodatkowe;
    QPushButton *NarzedziaFormularzaBtn;
    QMenu *FormularzPopupMenu;

    QWidget *FilesPanel;

    QPlainTextEdit *DBpostepowanie_opis;
    QLineEdit *DBPostepowanie_priorytet;
    QButtonGroup *Priorytet;
    QCheckBox *DBnotify_initiator;
    QCheckBox *DBnotify_person_responsible;
    QComboBox *DBnotify_person_id;
    QToolButton *ClearNotifyPersonID;
    QTreeView *UsersView;
    QPushButton *DodajUzytkownikowBtn;
    QPushButton *DodajStanowiskoBtn;
    QPushButton *DodajInicjatoraBtn;
    QPushButton *UsunEtapyBtn;
    QPushButton *PrzesunWGoreBtn;
    QPushButton *PrzesunWDolBtn;
    QPushButton *EditStageButton;

protected:
    void AppendSQL() override;
    void RefreshForm() override;
    void SetFormElements() override;
    bool CheckAdditionalFields() override;
    void SetAdditionalFields(int ARecordID, const QString &AScriptEvent, const QString &ATable) override;
    void FormActivation() override;

private:
    void buildBasicPage();
    void buildFieldsPage();
    void buildFilesPage();
    void buildProceedingPage();
    // The document types the user may choose.
    fw::EditorItems typeItems() const;
    void defaultPickers();
    void typeChanged();
    void showFieldsPage();
    void FormularzPopupMenuPopup();
    QList<int> selectedIds(QTreeView *view) const;
    int currentId(QTreeView *view) const;
    bool dockFiles();
    // The document focused in the main window's document register; 0 when none.
    int focusedDocument() const;
    bool confirmDelete(const QString &text) const;
    // The right, or the message that the user lacks it.
    bool mayUse(const QString &right) const;
    // Runs a statement of the path or categories; a database error goes to the error dialog.
    template <typename Work>
    void write(Work work);

    QStandardItemModel *m_stages;
    QStandardItemModel *m_categories;
    bool m_filesDocked = false;
};

} // namespace arvena::proceedings
