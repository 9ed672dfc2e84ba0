#pragma once
#include "framework/windows/formclassform.h"

class QLabel;
class QLineEdit;

namespace arvena {

// "Zmień hasło" / "Nadaj hasło": a record window over the user's own row of
// `uzytkownicy` in which he sets or changes his password. The row is locked
// while the window is open; OK saves the digest.
class TZmienHasloForm : public fw::TFormClassForm {
    Q_OBJECT
public:
    // `editorId`: the user whose password it is, who edits his own row (at
    // sign-in he is not yet the signed-in user).
    TZmienHasloForm(fw::FrameworkContext &ctx, int editorId, QWidget *parent = nullptr);

    QLineEdit *DBImie_Nazwisko;
    QLabel *ChangePasswordSectLabel;
    QLabel *PreviousPasswordLabel;
    QLineEdit *OldPass;
    QLabel *PassLabel1;
    QLineEdit *NewPass;
    QLabel *PassLabel2;
    QLineEdit *NewPass2;
    QLineEdit *DBPass;
    QLineEdit *DBchange_password_required;

    void OkButtonClick() override;

protected:
    int EditingUserID() const override { return m_editorId; }
    void FormActivation() override;
    void showEvent(QShowEvent *event) override;
    // The new password is stored by the server in the save's transaction, so
    // a row taken over meanwhile keeps the old one.
    bool HasOwnChanges() const override { return !m_newDigest.isEmpty(); }
    bool SaveFields() override;

private:
    bool hasNoPassword() const;

    int m_editorId;
    QString m_oldDigest;
    QString m_newDigest;
};

// Opens the password window of `userId` modally (as tall as `minHeight` at
// least); the window's result, Rejected when the row could not be opened.
int changePassword(fw::FrameworkContext &ctx, int userId, int minHeight = 0);

} // namespace arvena
