/*
 * Edits one assignment: a position, its user, an optional superior position and an optional
 * deputy. The constructor creates the editors, fills their lists and only then connects the
 * signals. From there the fields influence each other: a new user empties the deputy and rebuilds
 * the list of deputies, and a new position on an added record proposes its superior. The tree
 * buttons pick a position through TRolesForm and write it to the combo box, so a pick sets off the
 * same handlers as a choice from the list.
 */
#include "shell/positions/stanowiskanoweform.h"

#include "framework/widgets/formrows.h"
#include "platform/db/connection.h"
#include "platform/widgets/themeicon.h"
#include "shell/positions/rolesform.h"
#include "shell/core/translation/translation.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTabWidget>
#include <QToolButton>

namespace arvena {

TStanowiskaNoweForm::TStanowiskaNoweForm(fw::FrameworkContext &ctx, QWidget *owner) : fw::TFormClassForm(ctx, owner)
{
    setObjectName(QStringLiteral("StanowiskaNoweForm"));
    setWindowTitle(QStringLiteral("Definiowanie stanowiska"));
    PC->setTabText(0, QStringLiteral("Stanowisko"));
    fw::FormBuilder page = fields(firstPage());
    DBstanowisko_id = page.lookup(QStringLiteral("DBstanowisko_id"), QStringLiteral("Stanowisko"), {}, fw::Required);
    DBuzytkownik_id =
        page.lookup(QStringLiteral("DBuzytkownik_id"), QStringLiteral("Przypisany użytkownik"), {}, fw::Required);
    DBstanowisko_przelozonego_id =
        page.lookup(QStringLiteral("DBstanowisko_przelozonego_id"), QStringLiteral("Stanowisko przełożonego"), {});
    DBzastepca_id = page.lookup(QStringLiteral("DBzastepca_id"), QStringLiteral("Zastępstwo"), {});
    DBuwagi = page.memo(QStringLiteral("DBuwagi"), QStringLiteral("Uwagi"));
    BTRolesBtn = besideEditor(DBstanowisko_id, QStringLiteral("BTRolesBtn"), QStringLiteral("view-list-tree"),
                              QStringLiteral("Lista stanowisk"));
    BTRoles2Btn = besideEditor(DBstanowisko_przelozonego_id, QStringLiteral("BTRoles2Btn"),
                               QStringLiteral("view-list-tree"), QStringLiteral("Lista stanowisk"));
    BTUsunPrzelozonegoBtn = besideEditor(DBstanowisko_przelozonego_id, QStringLiteral("BTUsunPrzelozonegoBtn"),
                                         QStringLiteral("edit-clear"), QStringLiteral("Wyczyść"));
    BTUsunZastepstwoBtn = besideEditor(DBzastepca_id, QStringLiteral("BTUsunZastepstwoBtn"),
                                       QStringLiteral("edit-clear"), QStringLiteral("Wyczyść"));
    for (QToolButton *b : {BTRolesBtn, BTRoles2Btn, BTUsunPrzelozonegoBtn, BTUsunZastepstwoBtn})
        page.follow(b);
    resize(620, 360);
    translateForm(QStringLiteral("StanowiskaNowe"));

    // The lists are filled before the signals are connected; otherwise filling the user box could
    // run its handler and clear the deputy.
    openLookups();
    connect(DBstanowisko_id, &QComboBox::currentIndexChanged, this,
            &TStanowiskaNoweForm::DBstanowisko_idPropertiesEditValueChanged);
    connect(DBuzytkownik_id, &QComboBox::currentIndexChanged, this,
            &TStanowiskaNoweForm::DBuzytkownik_idPropertiesEditValueChanged);
    connect(BTRolesBtn, &QToolButton::clicked, this, &TStanowiskaNoweForm::BTRolesBtnClick);
    connect(BTRoles2Btn, &QToolButton::clicked, this, &TStanowiskaNoweForm::BTRoles2BtnClick);
    connect(BTUsunPrzelozonegoBtn, &QToolButton::clicked, this, &TStanowiskaNoweForm::BTUsunPrzelozonegoBtnClick);
    connect(BTUsunZastepstwoBtn, &QToolButton::clicked, this, &TStanowiskaNoweForm::BTUsunZastepstwoBtnClick);
}

// Creates the button on the first page and places it next to the editor. A second call for the
// same editor adds another button, as for the superior position with its pick and clear buttons.
QToolButton *TStanowiskaNoweForm::besideEditor(QComboBox *editor, const QString &name, const QString &icon,
                                               const QString &hint)
{
    QToolButton *b = fw::sideButton(firstPage(), name, icon, hint);
    fw::besideEditor(editor, b);
    return b;
}

void TStanowiskaNoweForm::openLookups()
{
    // Icon 0 is TRolesForm::Position, so groups are left out, as are deleted nodes. The path shown
    // is shortened to 80, but the order follows the full path.
    const fw::EditorItems positions =
        fw::lookupItems(context().db, QStringLiteral("select S.id, dbo.ShortenRolePath(dbo.GetRolePath(S.id), 80) as "
                                                     "nazwa_stanowiska from roles S where S.sys_deleted = 'no' and "
                                                     "S.icon = 0 order by dbo.GetRolePath(S.id)"));
    // One query serves both boxes. Each box's current value is read before the refill and handed
    // back, so that a selection can survive it.
    fw::refillLookup(DBstanowisko_id, positions, fw::lookupValue(DBstanowisko_id));
    fw::refillLookup(DBstanowisko_przelozonego_id, positions, fw::lookupValue(DBstanowisko_przelozonego_id));
    // A null exception leaves nobody out; no user has been chosen yet whose name should be missing
    // among the deputies.
    fillUsers(DBuzytkownik_id, QVariant());
    fillUsers(DBzastepca_id, QVariant());
}

// Lists active, undeleted users, leaving out exceptUserId unless it is null. With 7 the condition
// becomes U.id <> 7; with null its first half is true for every row. The value is bound twice
// because each question mark is its own parameter, and the casts give a null one a type. A user A
// with login b and an empty department reads "A (b)": nullif makes the name null, the joined text
// becomes null, and coalesce turns it into nothing.
void TStanowiskaNoweForm::fillUsers(QComboBox *box, const QVariant &exceptUserId)
{
    // "Name (login, department)", the department only where there is one.
    const fw::EditorItems users = fw::lookupItems(
        context().db,
        QStringLiteral("select U.id, dbo.UnQuotText(U.imie_nazwisko) || ' (' || dbo.UnQuotText(U.login) "
                       "|| coalesce(', ' || nullif(dbo.UnQuotText(DF.nazwa), ''), '') || ')' from uzytkownicy U "
                       "left join dzialy_firmy DF on DF.id = U.dzial_id "
                       "where U.sys_deleted = 'no' and U.aktywny = 'yes' "
                       "and (?::integer is null or U.id <> ?::integer) order by dbo.UnQuotText(U.imie_nazwisko)"),
        {exceptUserId, exceptUserId});
    fw::refillLookup(box, users, fw::lookupValue(box));
}

void TStanowiskaNoweForm::DBuzytkownik_idPropertiesEditValueChanged()
{
    // Nobody stands in for himself: the deputies are the other users.
    DBzastepca_id->setCurrentIndex(-1);
    try {
        // The deputy was cleared first, so the refill has no old value to restore, which might be
        // the very user now assigned. If the query fails, the deputy stays empty and the error is
        // shown.
        fillUsers(DBzastepca_id, DBuzytkownik_id->currentData());
    } catch (const std::exception &e) {
        // Qt does not support exceptions leaving a slot, so they are caught and reported here.
        context().showError(e);
    }
}

void TStanowiskaNoweForm::DBstanowisko_idPropertiesEditValueChanged()
{
    const int role = DBstanowisko_id->currentData().toInt();
    // Only an added record gets a proposal; on an existing one the stored superior must not be
    // replaced. An empty box gives 0 and is skipped too.
    if (!_append || role <= 0)
        return;
    try {
        QSqlQuery q =
            db::execute(context().db, QStringLiteral("select dbo.GetManagerRoleFromRole(?)"), {role}, db::Access::Read);
        // No row, a null or 0 all mean that no superior was found, and the box keeps what it had.
        const int manager = q.next() ? q.value(0).toInt() : 0;
        if (manager > 0)
            DBstanowisko_przelozonego_id->setCurrentIndex(DBstanowisko_przelozonego_id->findData(manager));
    } catch (const std::exception &e) {
        context().showError(e);
    }
}

// The box's present position is preselected in the tree; an empty box gives 0, which preselects
// nothing. A cancelled pick also returns 0 and leaves the box untouched.
void TStanowiskaNoweForm::chooseRole(QComboBox *box, bool checkUsersExist)
{
    const int chosen = TRolesForm::ChooseRole(context(), this, box->currentData().toInt(), checkUsersExist);
    if (chosen > 0)
        box->setCurrentIndex(box->findData(chosen));
}

void TStanowiskaNoweForm::BTRolesBtnClick()
{
    // A position without users is allowed here, since this form is what assigns one. The change of
    // the box then runs the proposal of a superior.
    chooseRole(DBstanowisko_id, false);
}

void TStanowiskaNoweForm::BTRoles2BtnClick()
{
    // The superior position must already have users, so the picker refuses one that nobody holds.
    chooseRole(DBstanowisko_przelozonego_id, true);
}

void TStanowiskaNoweForm::BTUsunPrzelozonegoBtnClick()
{
    // Index -1 selects nothing, which is allowed because the superior is not a required field.
    DBstanowisko_przelozonego_id->setCurrentIndex(-1);
}

void TStanowiskaNoweForm::BTUsunZastepstwoBtnClick()
{
    // Only the selection goes; the list of possible deputies stays as filled for the current user.
    DBzastepca_id->setCurrentIndex(-1);
}

} // namespace arvena
