/*
 * Reports a failed database connection together with the settings that were used, all of them
 * read-only. The constructor builds the widgets, fill puts in the error and the settings, and the
 * dialog's result tells the caller what to do next: accepted means try again, rejected means give
 * up.
 */
#include "shell/dialogs/ustawieniaserweraform.h"

#include "shell/core/services/dbconnect.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace arvena {

namespace {
QLineEdit *readOnlyEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    return edit;
}
} // namespace

TUstawieniaSerweraForm::TUstawieniaSerweraForm(QWidget *parent) : TBaseLayoutForm(parent)
{
    setObjectName(QStringLiteral("UstawieniaSerweraForm"));
    setWindowTitle(QStringLiteral("Błąd połączenia"));
    PC->tabBar()->hide();
    ErrorMemo = new QPlainTextEdit(firstPage());
    ErrorMemo->setObjectName(QStringLiteral("ErrorMemo"));
    ErrorMemo->setReadOnly(true);
    // Parent of all the settings fields, so that hiding this one widget in fill removes the whole
    // block.
    SettingsPanel = new QWidget(firstPage());
    SettingsPanel->setObjectName(QStringLiteral("SettingsPanel"));
    UserEdit = readOnlyEdit(QStringLiteral("UserEdit"), SettingsPanel);
    PasswordEdit = readOnlyEdit(QStringLiteral("PasswordEdit"), SettingsPanel);
    NameEdit = readOnlyEdit(QStringLiteral("NameEdit"), SettingsPanel);
    ServerEdit = readOnlyEdit(QStringLiteral("ServerEdit"), SettingsPanel);
    WinAuthCheck = new QCheckBox(QStringLiteral("Autoryzacja Windows"), SettingsPanel);
    WinAuthCheck->setObjectName(QStringLiteral("WinAuthCheck"));
    // Disabled because a check box has no read-only mode; it only displays the setting.
    WinAuthCheck->setEnabled(false);
    auto *form = new QFormLayout(SettingsPanel);
    form->addRow(QStringLiteral("Serwer"), ServerEdit);
    form->addRow(QStringLiteral("Baza danych"), NameEdit);
    form->addRow(QStringLiteral("Użytkownik"), UserEdit);
    form->addRow(QStringLiteral("Hasło"), PasswordEdit);
    form->addRow(QString(), WinAuthCheck);
    auto *layout = new QVBoxLayout(firstPage());
    layout->addWidget(ErrorMemo, 1);
    layout->addWidget(SettingsPanel);
    OkButton->setText(QStringLiteral("Próbuj ponownie"));
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    resize(460, 380);
    translateForm(QStringLiteral("UstawieniaSerweraForm"));
}

void TUstawieniaSerweraForm::fill(const QString &errorDesc, const DatabaseConfig &config, bool compact)
{
    const auto &s = config.settings;
    ErrorMemo->setPlainText(errorDesc);
    UserEdit->setText(s.user);
    // The edit receives only asterisks, one for each character: a password of 4 characters shows
    // as "****".
    PasswordEdit->setText(QString(s.password.size(), QLatin1Char('*')));
    NameEdit->setText(s.database);
    ServerEdit->setText(s.server);
    WinAuthCheck->setChecked(s.winAuth);
    // Works in one direction: a later call with compact false does not bring the panel back.
    if (compact) {
        SettingsPanel->hide();
        resize(width(), CompactHeight);
    }
}

void TUstawieniaSerweraForm::showEvent(QShowEvent *event)
{
    TBaseLayoutForm::showEvent(event);
    // setFocus() does not look at the focus policy itself, so the check keeps the focus out of a
    // memo that is set to refuse it.
    if (ErrorMemo->focusPolicy() != Qt::NoFocus)
        ErrorMemo->setFocus();
}

} // namespace arvena
