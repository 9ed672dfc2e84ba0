#include "shell/dialogs/zmienhasloform.h"

#include "platform/system/dialogservice.h"
#include "shell/helpers/sqlhelpers.h"
#include "shell/helpers/texthelpers.h"
#include "shell/services/signin.h"
#include "shell/translation/translation.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace arvena {

namespace {
QLineEdit *passwordEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(50);
    return edit;
}

QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}
} // namespace

TZmienHasloForm::TZmienHasloForm(QSqlDatabase db, int editorId, QWidget *parent)
    : TBaseLayoutForm(parent), m_db(std::move(db)), m_editorId(editorId)
{
    setObjectName(QStringLiteral("ZmienHasloForm"));
    setWindowTitle(QStringLiteral("Zmień hasło"));
    PC->setTabText(0, QStringLiteral("Twoje hasło"));
    QWidget *page = firstPage();
    DBImie_Nazwisko = new QLineEdit(page);
    DBImie_Nazwisko->setObjectName(QStringLiteral("DBImie_Nazwisko"));
    DBImie_Nazwisko->setEnabled(false);
    ChangePasswordSectLabel = label(QStringLiteral("ChangePasswordSectLabel"), QStringLiteral("Zmiana hasła"), page);
    QFont bold = ChangePasswordSectLabel->font();
    bold.setBold(true);
    ChangePasswordSectLabel->setFont(bold);
    ChangePasswordSectLabel_underline = new QFrame(page);
    ChangePasswordSectLabel_underline->setObjectName(QStringLiteral("ChangePasswordSectLabel_underline"));
    ChangePasswordSectLabel_underline->setFrameShape(QFrame::HLine);
    PreviousPasswordLabel = label(QStringLiteral("PreviousPasswordLabel"), QStringLiteral("Dotychczasowe hasło"), page);
    OldPass = passwordEdit(QStringLiteral("OldPass"), page);
    PassLabel1 = label(QStringLiteral("PassLabel1"), QStringLiteral("Twoje nowe hasło"), page);
    NewPass = passwordEdit(QStringLiteral("NewPass"), page);
    PassLabel2 = label(QStringLiteral("PassLabel2"), QStringLiteral("Powtórz hasło"), page);
    NewPass2 = passwordEdit(QStringLiteral("NewPass2"), page);
    DBPass = new QLineEdit(page);
    DBPass->setObjectName(QStringLiteral("DBPass"));
    DBPass->hide();
    DBchange_password_required = new QLineEdit(page);
    DBchange_password_required->setObjectName(QStringLiteral("DBchange_password_required"));
    DBchange_password_required->hide();

    // Rows in a grid: hiding the old-password row moves the others up.
    auto *grid = new QGridLayout(page);
    grid->addWidget(label(QStringLiteral("UserLabel"), QStringLiteral("Użytkownik"), page), 0, 0);
    grid->addWidget(DBImie_Nazwisko, 0, 1);
    grid->addWidget(ChangePasswordSectLabel, 1, 0, 1, 2);
    grid->addWidget(ChangePasswordSectLabel_underline, 2, 0, 1, 2);
    grid->addWidget(PreviousPasswordLabel, 3, 0);
    grid->addWidget(OldPass, 3, 1);
    grid->addWidget(PassLabel1, 4, 0);
    grid->addWidget(NewPass, 4, 1);
    grid->addWidget(PassLabel2, 5, 0);
    grid->addWidget(NewPass2, 5, 1);
    grid->setRowStretch(6, 1);

    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, 280);
    translateForm(QStringLiteral("ZmienHasloForm"));
}

TZmienHasloForm::~TZmienHasloForm()
{
    releaseLock();
}

bool TZmienHasloForm::SetId(int id, int, const QString &table, const QString &caption)
{
    if (table != QLatin1String("uzytkownicy"))
        return false;
    if (!caption.isEmpty())
        setWindowTitle(caption);
    QStringList row;
    if (GetSQLRowValues({QStringLiteral("select login, pass, imie_nazwisko, change_password_required, "
                                        "coalesce(sys_edit_user, 0) from uzytkownicy where id = ? "
                                        "and sys_deleted = 'no'"),
                         {id}},
                        row, m_db)
        == 0)
        return false;
    const int holder = row.value(4).toInt();
    if (holder != 0 && holder != m_editorId) {
        const QString name =
            GetSQLValue({QStringLiteral("select imie_nazwisko from uzytkownicy where id = ?"), {holder}}, varString,
                        false, m_db)
                .toString();
        DialogService::instance().messageBox(TranslateText(QStringLiteral("Ten rekord jest teraz edytowany przez "
                                                                          "użytkownika"))
                                                 + QStringLiteral(" \"") + UnQuotText(name) + QStringLiteral("\"."),
                                             windowTitle(), DialogService::Warning, DialogService::Ok);
        return false;
    }
    // The lock is taken only if nobody took it meanwhile.
    m_locked = ExecSQLText({QStringLiteral("update uzytkownicy set sys_edit_user = ? where id = ? "
                                           "and coalesce(sys_edit_user, 0) in (0, ?)"),
                            {m_editorId, id, m_editorId}},
                           m_db);
    m_id = id;
    m_login = UnQuotText(row.value(0));
    m_storedDigest = row.value(1);
    m_name = UnQuotText(row.value(2));
    m_changeRequired = row.value(3);
    return true;
}

void TZmienHasloForm::SetFields()
{
    DBImie_Nazwisko->setText(m_name);
    DBPass->setText(m_storedDigest);
    DBchange_password_required->setText(m_changeRequired);
}

void TZmienHasloForm::showEvent(QShowEvent *event)
{
    TBaseLayoutForm::showEvent(event);
    if (signin::hasNoPassword(DBPass->text(), m_id)) {
        const QString title = TranslateText(QStringLiteral("Nadaj hasło"));
        setWindowTitle(title);
        ChangePasswordSectLabel->setText(title);
        PreviousPasswordLabel->hide();
        OldPass->hide();
    }
    ChangePasswordSectLabel_underline->setFixedWidth(DBImie_Nazwisko->width());
    if (OldPass->isVisible() && OldPass->isEnabled())
        OldPass->setFocus();
    else if (NewPass->isEnabled())
        NewPass->setFocus();
}

void TZmienHasloForm::OkButtonClick()
{
    // The old password is not asked of a user who has none.
    const QString stored = signin::hasNoPassword(DBPass->text(), m_id) ? QString() : DBPass->text();
    const auto check =
        signin::checkPasswordChange(stored, m_id, m_login, OldPass->text(), NewPass->text(), NewPass2->text());
    if (!check.ok()) {
        DialogService::instance().messageBox(TranslateText(check.message), windowTitle(), DialogService::Warning,
                                             DialogService::Ok);
        (check.focusOldPassword ? OldPass : NewPass)->setFocus();
        return;
    }
    DBPass->setText(signin::passwordDigest(m_id, NewPass->text().trimmed()));
    DBchange_password_required->setText(QStringLiteral("no"));
    if (save())
        accept();
}

bool TZmienHasloForm::save()
{
    QString error;
    if (!SQLExecErr({QStringLiteral("update uzytkownicy set pass = ?, change_password_required = ?, sys_edit = ?, "
                                    "sys_date = localtimestamp where id = ?"),
                     {DBPass->text(), DBchange_password_required->text(), m_editorId, m_id}},
                    error, m_db)) {
        DialogService::instance().messageBox(error, windowTitle(), DialogService::Error, DialogService::Ok);
        return false;
    }
    return true;
}

void TZmienHasloForm::releaseLock()
{
    if (!m_locked)
        return;
    ExecSQLText({QStringLiteral("update uzytkownicy set sys_edit_user = 0 where id = ? and sys_edit_user = ?"),
                 {m_id, m_editorId}},
                m_db);
    m_locked = false;
}

void TZmienHasloForm::done(int result)
{
    TBaseLayoutForm::done(result);
    if (!isVisible())
        releaseLock();
}

} // namespace arvena
