#pragma once
#include "framework/windows/formclassform.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace arvena::fw {

class AddFieldsGrid;
class NullableSpinBox;
class TFormListingForm;
class TDatasetForm;

// One row of a data set: its links to a document, a contractor and a user
// (each shown only when the data set has it and the listing is not embedded
// under it) and the data set's own fields.
class TDatasetEditForm : public TFormClassForm {
    Q_OBJECT
public:
    TDatasetEditForm(FrameworkContext &ctx, TFormListingForm *owner);

    void SetFields() override;
    // Copies the editors' columns and the own fields of row FromID into the window.
    void CopyAllData(int FromID, int ToID);

    void InsertDocBtnClick() { insertFromRegister(m_document); }
    void ClearDocBtnClick() { clearLink(m_document); }
    void InsertCustomerBtnClick() { insertFromRegister(m_customer); }
    void ClearCustomerBtnClick() { clearLink(m_customer); }
    void InsertUserBtnClick() { insertFromRegister(m_user); }
    void ClearUserBtnClick() { clearLink(m_user); }
    void SelectDocBtnClick() { selectFromDatabase(m_document); }
    void SelectCustomerBtnClick() { selectFromDatabase(m_customer); }
    void SelectUserBtnClick() { selectFromDatabase(m_user); }

    // The text a link shows for `id` (the translated "(brak powiązania)" for none).
    static QString LinkedName(const QSqlDatabase &db, const QString &linkColumn, const QVariant &id);

protected:
    void ImportDataFromRecord() override;
    void RecordAdded() override;
    void RecordModified() override;
    void RecordDeleted() override;
    void showEvent(QShowEvent *event) override;

private:
    struct Link {
        QString column;    // document_id, customer_id, user_id
        QString module;    // the docked register it is inserted from
        QString notDocked; // the message when that register is not docked
        int pickerId = 0;  // the register that picks it, as additional fields name it
        QLabel *label = nullptr;
        NullableSpinBox *id = nullptr;
        QLineEdit *name = nullptr;
        QWidget *row = nullptr;
    };
    void addLink(QWidget *panel, Link &link, const QString &prefix, const QString &caption, const QString &insertHint,
                 const QString &selectHint);
    void insertFromRegister(const Link &link);
    void clearLink(const Link &link);
    void selectFromDatabase(const Link &link);
    void showName(const Link &link);
    void FormShow();
    void runParentScript(const QString &event);

    TDatasetForm *m_listing = nullptr;
    Link m_document;
    Link m_customer;
    Link m_user;
    AddFieldsGrid *m_fields = nullptr;
    bool m_formShown = false;
};

} // namespace arvena::fw
