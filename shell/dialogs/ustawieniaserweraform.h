#pragma once
#include "platform/widgets/baselayoutform.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace arvena {

struct DatabaseConfig;

// "Błąd połączenia": why the database could not be reached, with the
// settings used (read only; nothing typed here is written anywhere). OK
// ("Próbuj ponownie") retries, Cancel gives up.
class TUstawieniaSerweraForm : public TBaseLayoutForm {
    Q_OBJECT
public:
    static constexpr int CompactHeight = 198;

    explicit TUstawieniaSerweraForm(QWidget *parent = nullptr);

    QPlainTextEdit *ErrorMemo;
    QWidget *SettingsPanel;
    QLineEdit *UserEdit;
    QLineEdit *PasswordEdit;
    QLineEdit *NameEdit;
    QLineEdit *ServerEdit;
    QCheckBox *WinAuthCheck;

    // Fills the fields; the password is shown as one mask character per
    // character. `compact` leaves only the error and the buttons.
    void fill(const QString &errorDesc, const DatabaseConfig &config, bool compact);

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace arvena
