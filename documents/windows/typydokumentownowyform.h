#pragma once
#include "framework/windows/formclassform.h"

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabBar;

namespace arvena::fw {
class AddFieldsGrid;
}

namespace arvena::documents {

class TypeLinkList;

// The record window of a document type: its name and date rules, the
// numbering format, what an annex copies from its main document, and the
// defaults of documents and proceedings of the type (edit right with its
// minimal level, visibility, deleting, contractors).
class TTypyDokumentowNowyForm : public fw::TFormClassForm {
    Q_OBJECT
public:
    TTypyDokumentowNowyForm(fw::FrameworkContext &ctx, QWidget *owner);

    // The script a new type starts with.
    static QString emptyScript();
    // The events a script is tested with.
    static const QStringList &scriptEvents();

    void OkButtonClick() override;
    // Runs the editor's text (not the stored script) for the event: on
    // success the fields' preview is shown; an error is shown in a warning
    // and the caret goes to its "(line:column)".
    void testScript(const QString &event);
    void clearScript();
    // "Wstaw przykładowy skrypt": the sample script in place of the text.
    void insertSampleScript();
    static QString sampleScript();
    // Ctrl+F in the editor: asks for a text and selects its next occurrence
    // after the caret; a text not found is told in the editor's message bar.
    void findInScript();
    // "Dodaj nagłówek": asks for the header and inserts it after the type's rows.
    void AddHeaderBtnClick();
    void AddFieldUpBtnClick();
    void AddFieldDownBtnClick();
    void DatasetsUpBtnClick();
    void DatasetsDownBtnClick();

    QWidget *BasicPage;
    QWidget *DocumentPage;
    QWidget *ProceedingPage;
    QLineEdit *DBnazwa;
    QCheckBox *DBdomyslny;
    QLineEdit *DBalias_daty_dokumentu;
    QLineEdit *DBformat_numeracji;
    QGroupBox *DBdokument_prawo_do_edycji;
    QComboBox *DBdokument_minimalny_poziom_id;
    QGroupBox *DBpostepowanie_prawo_do_edycji_dokumentu;
    QComboBox *DBpostepowanie_minimalny_poziom_id;
    QWidget *ContractorsPage;
    TypeLinkList *ContractorKinds;
    QWidget *FieldsPage;
    // The type's additional fields and headers, in their order.
    TypeLinkList *AddFieldsList;
    QPushButton *AddHeaderBtn;
    QWidget *DatasetsPage;
    TypeLinkList *Datasets;
    QWidget *ScriptPage;
    QPlainTextEdit *Skrypt;
    // "Skrypt" shows the editor, "Podgląd pól" the type's fields as a
    // document shows them.
    QTabBar *ScriptTabs;
    QLabel *MessageBar;
    fw::AddFieldsGrid *AddFields;
    QListWidget *Zmienne;
    QPushButton *WstawZmiennaBtn;
    QPushButton *TestScriptBtn;
    QMenu *EventMenu;
    // The fields' preview is shown.
    bool _IsEdited = false;

protected:
    bool SaveFields() override;
    void AppendSQL() override;
    void showEvent(QShowEvent *event) override;

private:
    void basicPage();
    void documentPage();
    void proceedingPage();
    void contractorsPage();
    void fieldsPage();
    void datasetsPage();
    // A page holding one list of the type's links.
    QWidget *linkPage(const QString &name, const QString &caption, QWidget *list);
    // The data sets a document or proceeding can show, several at once.
    QList<int> pickDatasets();
    void scriptPage();
    QWidget *scriptEditorArea(QWidget *page);
    QWidget *scriptSidePanel(QWidget *page);
    void scriptContextMenu(const QPoint &at);
    void replaceScript(const QString &text);
    void showScriptTab(int index);
    // The variables list and the preview, read again when the page is shown.
    void refreshScriptPage();
    // An edit-right choice and, below it, its level list, enabled only while
    // the right "by level" is chosen.
    QGroupBox *editRight(fw::FormBuilder &f, const QString &name, const QList<int> &rights);
    void followEditRight(QGroupBox *right, QComboBox *level);
    bool m_levelsFilled = false;
    std::vector<std::function<void()>> m_levelUpdates;
};

} // namespace arvena::documents
