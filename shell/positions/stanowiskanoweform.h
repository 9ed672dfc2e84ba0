#pragma once
#include "framework/windows/formclassform.h"

class QComboBox;
class QPlainTextEdit;
class QToolButton;

namespace arvena {

// "Definiowanie stanowiska": one user on one position, with the superior
// position and the deputy of this assignment.
class TStanowiskaNoweForm : public fw::TFormClassForm {
    Q_OBJECT
public:
    TStanowiskaNoweForm(fw::FrameworkContext &ctx, QWidget *owner);

    void DBstanowisko_idPropertiesEditValueChanged();
    void DBuzytkownik_idPropertiesEditValueChanged();
    void BTRolesBtnClick();
    void BTRoles2BtnClick();
    void BTUsunPrzelozonegoBtnClick();
    void BTUsunZastepstwoBtnClick();

    QComboBox *DBstanowisko_id;
    QComboBox *DBuzytkownik_id;
    QComboBox *DBstanowisko_przelozonego_id;
    QComboBox *DBzastepca_id;
    QPlainTextEdit *DBuwagi;
    QToolButton *BTRolesBtn;
    QToolButton *BTRoles2Btn;
    QToolButton *BTUsunPrzelozonegoBtn;
    QToolButton *BTUsunZastepstwoBtn;

private:
    void openLookups();
    // The active users but `exceptUserId` (none excluded when it is null).
    void fillUsers(QComboBox *box, const QVariant &exceptUserId);
    // A button beside the editor, in the editor's row.
    QToolButton *besideEditor(QComboBox *editor, const QString &name, const QString &icon, const QString &hint);
    void chooseRole(QComboBox *box, bool checkUsersExist);
};

} // namespace arvena
