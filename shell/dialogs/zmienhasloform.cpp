/*
 * Lets a user set or change his own password in a record window opened over his row.
 * changePassword loads the row and then shows the window; OkButtonClick checks the typed texts and
 * leaves two digests in m_oldDigest and m_newDigest, which SaveFields hands to the server during
 * the base class's save. A non-empty m_newDigest is the sign that a password change is pending, so
 * it is filled just before that save and emptied right after it.
 */
#include "shell/dialogs/zmienhasloform.h"

#include "framework/widgets/formrows.h"
#include "platform/system/dialogservice.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/signin.h"
#include "shell/core/translation/translation.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

namespace arvena {

namespace {
// An unbound row of the page: label and password editor.
QLineEdit *passwordRow(QFormLayout *layout, QLabel *&label, const QString &labelName, const QString &caption,
                       const QString &editName)
{
    // The layout must already be installed on its page, because the page becomes the parent of
    // both the label and the editor.
    QWidget *page = layout->parentWidget();
    label = new QLabel(caption, page);
    label->setObjectName(labelName);
    QLineEdit *edit = fw::passwordEditor(page, editName);
    label->setBuddy(edit);
    layout->addRow(label, edit);
    return edit;
}
} // namespace

TZmienHasloForm::TZmienHasloForm(fw::FrameworkContext &ctx, int editorId, QWidget *parent)
    : TFormClassForm(ctx, parent), m_editorId(editorId)
{
    setObjectName(QStringLiteral("ZmienHasloForm"));
    setWindowTitle(QStringLiteral("Zmień hasło"));
    PC->setTabText(0, QStringLiteral("Twoje hasło"));
    auto f = fields(firstPage());
    DBImie_Nazwisko = f.text(QStringLiteral("DBImie_Nazwisko"), QStringLiteral("Użytkownik"));
    DBImie_Nazwisko->setEnabled(false); // shown, not edited
    ChangePasswordSectLabel = f.section(QStringLiteral("ChangePasswordSectLabel"), QStringLiteral("Zmiana hasła"));
    auto *layout = static_cast<QFormLayout *>(firstPage()->layout());
    OldPass = passwordRow(layout, PreviousPasswordLabel, QStringLiteral("PreviousPasswordLabel"),
                          QStringLiteral("Dotychczasowe hasło"), QStringLiteral("OldPass"));
    NewPass = passwordRow(layout, PassLabel1, QStringLiteral("PassLabel1"), QStringLiteral("Twoje nowe hasło"),
                          QStringLiteral("NewPass"));
    NewPass2 = passwordRow(layout, PassLabel2, QStringLiteral("PassLabel2"), QStringLiteral("Powtórz hasło"),
                           QStringLiteral("NewPass2"));
    for (QLineEdit *edit : {OldPass, NewPass, NewPass2})
        f.follow(edit);
    DBPass = f.text(QStringLiteral("DBPass"), QString(), fw::Hidden);
    DBchange_password_required = f.text(QStringLiteral("DBchange_password_required"), QString(), fw::Hidden);
    resize(460, 300);
    translateForm(QStringLiteral("ZmienHasloForm"));
}

// Asks the database at each call and needs id(), so the row must be loaded by SetId before the
// window is shown or OK is pressed.
bool TZmienHasloForm::hasNoPassword() const
{
    return !signin::hasPassword(context().db, id());
}

void TZmienHasloForm::showEvent(QShowEvent *event)
{
    TFormClassForm::showEvent(event);
    if (hasNoPassword()) {
        // Translated here because the constructor's translateForm has already gone over the
        // captions that this replaces.
        const QString title = TranslateText(QStringLiteral("Nadaj hasło"));
        setWindowTitle(title);
        ChangePasswordSectLabel->setText(title);
        // The rows below move up in its place.
        static_cast<QFormLayout *>(firstPage()->layout())->setRowVisible(OldPass, false);
    }
}

void TZmienHasloForm::FormActivation()
{
    TFormClassForm::FormActivation();
    // The old password's row is hidden for a user who has none, and then the cursor starts in the
    // new password.
    if (OldPass->isVisible() && OldPass->isEnabled())
        OldPass->setFocus();
    else if (NewPass->isEnabled())
        NewPass->setFocus();
}

void TZmienHasloForm::OkButtonClick()
{
    // The server keeps the digests: it checks the old password (not asked of
    // a user who has none) and stores the new one.
    const QString oldDigest = signin::passwordDigest(id(), OldPass->text());
    // The login is turned from its stored quote form into plain text, so that the check gets it in
    // the same form as the typed passwords.
    const QString login = fieldValue(QStringLiteral("login")).toString();
    const auto check =
        signin::checkPasswordChange(hasNoPassword() || signin::isOwnPassword(context().db, oldDigest),
                                    UnQuotText(login), OldPass->text(), NewPass->text(), NewPass2->text());
    // A refused check returns before the digests are set and the base class is called, so nothing
    // is saved.
    if (!check.ok()) {
        warning(TranslateText(check.message));
        (check.focusOldPassword ? OldPass : NewPass)->setFocus();
        return;
    }
    // Both digests must be in place before the base class's OkButtonClick: HasOwnChanges and
    // SaveFields read them during the save.
    m_oldDigest = oldDigest;
    // Spaces at either end are not part of the new password: " abc " is stored as the digest of
    // "abc".
    m_newDigest = signin::passwordDigest(id(), NewPass->text().trimmed());
    DBchange_password_required->setText(QStringLiteral("no"));
    TFormClassForm::OkButtonClick();
    // Emptied whether or not the save succeeded, so a later save cannot repeat this change; the
    // next OK computes the digests again.
    m_newDigest.clear();
}

// With no change pending there is nothing of its own to store, and that counts as success.
// Otherwise the server has the last word: it can still refuse after the check in OkButtonClick
// passed, for instance when the password was changed in between, and false then reports the
// failure to the save.
bool TZmienHasloForm::SaveFields()
{
    if (m_newDigest.isEmpty())
        return true;
    if (signin::changeOwnPassword(context().db, m_oldDigest, m_newDigest))
        return true;
    warning(TranslateText(QStringLiteral("Podane hasło nie jest prawidłowe.")));
    OldPass->setFocus();
    return false;
}

int changePassword(fw::FrameworkContext &ctx, int userId, int minHeight)
{
    TZmienHasloForm form(ctx, userId);
    // Only ever makes the window taller: with the constructor's 300, a minHeight of 400 gives 400
    // and a minHeight of 0 leaves 300.
    form.resize(form.width(), std::max(form.height(), minHeight));
    if (!form.SetId(userId, 0, QStringLiteral("uzytkownicy")))
        return QDialog::Rejected;
    form.SetFields();
    return form.showModal();
}

} // namespace arvena
