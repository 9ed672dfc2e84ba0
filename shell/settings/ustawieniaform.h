#pragma once
#include "framework/windows/formclassform.h"

class QCheckBox;
class QLineEdit;

namespace arvena {

// "Ustawienia programu": the numbering formats, the question before a
// proceeding is closed, notifications and the editing flags. One row of
// `ustawienia`: the live row with the largest id.
class TUstawieniaForm : public fw::TFormClassForm {
    Q_OBJECT
public:
    TUstawieniaForm(fw::FrameworkContext &ctx, QWidget *owner);

    // Refuses a numbering format that cannot number (documents' first).
    void OkButtonClick() override;
    // The question's edit is open only while the window is editable and its
    // box ticked; unticking after the window was shown clears the question.
    void ShowQuestionPropertiesChange();

    QWidget *NumeracjaPage;
    QLineEdit *DBformat_numeracji_dokumentow;
    QLineEdit *DBformat_numeracji_kontrahentow;
    QCheckBox *ShowQuestionProperties;
    QLineEdit *DBpytanie_przed_zamknieciem_postepowania;
    QCheckBox *DBsend_email_notifications;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void numberingPage();
    void proceedingPage();
    void editingPage();
    bool checkFormat(QLineEdit *edit, const QString &message);

    bool m_formShown = false;
};

} // namespace arvena
