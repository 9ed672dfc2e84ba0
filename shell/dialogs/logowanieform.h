#pragma once
#include "platform/widgets/baselayoutform.h"
#include "shell/dialogs/signincontext.h"

class QLabel;
class QLineEdit;

namespace arvena {

// "Zaloguj się": identifies the user, records the sign-in event, makes him the
// signed-in user and leaves his sign-in marker.
class TLogowanieForm : public TBaseLayoutForm {
    Q_OBJECT
public:
    TLogowanieForm(SignInContext context, QWidget *parent = nullptr);

    int usr_id = 1;

    QLineEdit *login;
    QLineEdit *password;
    QLabel *LoginImage;
    QLabel *GdprLabel;

    void LoginClick();
    void loginPropertiesChange();
    void GdprLabelClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPrivacyLink();                                     // ShowPrivacyLink
    void fillLastLogin();                                       // FillLastLogin
    bool isWindowsAccountLogin(const QString &loginText) const; // IsWindowsAccountLogin
    // True when the user may go on (no password change demanded, or done).
    bool passwordChangeDone(int userId);
    void attempt();
    void refuse();

    SignInContext m_context;
};

} // namespace arvena
