#pragma once
#include "framework/windows/formclassform.h"

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace arvena::fw {
class TFormListingForm;
}

namespace arvena::proceedings {

// "Zadanie": one task. For whom, what, priority, dates, done and private,
// the linked document and contractor (linked by itself to the document or
// contractor whose window the register is docked in), notes and the
// user-defined fields. A saved change of an existing task cancels the
// tray monitor's snooze.
class TZadaniaNowyForm : public fw::TFormClassForm {
    Q_OBJECT
public:
    TZadaniaNowyForm(fw::FrameworkContext &ctx, QWidget *owner);
    // The task window of a register's row, owned by the register.
    static fw::TFormClassForm *create(fw::TFormListingForm *owner);

    void SetFields() override;
    // Copies the editors' values of task FromID (all but the date of the
    // task) and its user-defined fields into this window.
    void CopyAllData(int FromID, int ToID);
    void ImportDataFromRecord() override;

    // The register docked under a module key; none when that module is not
    // open (taken from the opening task register when it has one).
    std::function<fw::TFormListingForm *(const QString &key)> FindRegister;
    // Picks a row of "dokumenty" or "kontrahenci" (the id, 0 when none);
    // by default through the program's registers, else a plain list.
    std::function<int(const QString &table)> PickLink;

    QComboBox *DBuzytkownik_id;
    QPlainTextEdit *DBopis;
    QLineEdit *DBdata_dodania;
    QLineEdit *DBdata_sygnalizacji;
    QLineEdit *DBtermin_wykonania;
    QLineEdit *DBpriorytet;
    QCheckBox *DBWykonane;
    QCheckBox *DBPrywatne;
    QLineEdit *DBDokument_id;
    QLineEdit *DBKontrahent_id;
    QPlainTextEdit *DBuwagi;
    QButtonGroup *Priorytet;
    // A link to a document or a contractor: its name, the note shown in its
    // place inside that record's own window, and its buttons.
    struct LinkEditors {
        QLineEdit *Nazwa = nullptr;
        QLabel *Auto = nullptr;
        QToolButton *WstawBtn = nullptr;
        QToolButton *WybierzBtn = nullptr;
        QToolButton *WyczyscBtn = nullptr;
        // "Edytuj dane kontrahenta": the contractor's only; usable also
        // when the task is read-only.
        QToolButton *EdytujBtn = nullptr;
        QList<QToolButton *> buttons() const { return {WstawBtn, WybierzBtn, WyczyscBtn}; }
    };
    LinkEditors Dokument;
    LinkEditors Kontrahent;

protected:
    void AppendSQL() override;
    void RecordModified() override;
    bool PostRecord() override;
    bool CheckAdditionalFields() override;
    bool CheckAddFieldReadOnly(const QString &) override;
    void FormActivation() override;
    void showEvent(QShowEvent *event) override;

private:
    struct Link {
        QString table;      // "dokumenty" or "kontrahenci"
        QString moduleKey;  // the register's module key and right
        QString closedInfo; // told when that register is not open
        QLineEdit *id;
        LinkEditors *editors;
    };
    void buildDefinitionPage();
    void buildOtherPages();
    // The row of a link: its caption ("Dokument"), hints and automatic note.
    void linkRow(QWidget *page, Link &link, const QString &caption, const QString &insertHint, const QString &pickHint,
                 const QString &automatic);
    void showPriority();
    void showLinkName(const Link &link);
    // Links a task made in a document's or contractor's window to that record.
    void applyHostContext();
    void insertFromOpenRegister(const Link &link);
    void pickLink(const Link &link);
    // Opens the linked contractor's window and shows his name as it is then.
    void editContractor();
    int defaultPick(const QString &table);
    Link m_document;
    Link m_contractor;
};

} // namespace arvena::proceedings
