/*
 * Lists the users with a tab per permission level and filters for activity, administrators and
 * departments, and also serves as the user picker. The tabs mirror `_Poziomy`, shifted by one for
 * the tab of all users; the current tab narrows the search, presets the level of a new user and
 * follows the level of a saved one. Pickers set `ActiveOnly` and `ExcludedId` after construction,
 * and `FirstActivation` turns them into the fixed condition. Deleting first passes the role rules
 * and then a series of usage counts, and the base class deletes only if none of them objects.
 */
#include "shell/users/uzytkownicyform.h"

#include "framework/windows/formclassform.h"
#include "platform/db/connection.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"
#include "shell/users/core/userlists.h"
#include "shell/users/pickers.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTabBar>

namespace arvena::users {

namespace {
// Logins in blue, administrators' in bold; substitutes in red.
class UsersDelegate : public QStyledItemDelegate {
public:
    // The model is borrowed from the form for looking up other fields of the same row.
    UsersDelegate(fw::RegisterModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

protected:
    // Adjusts the palette and font alone and leaves the painting to the base class.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // Comes first, because it fills the option from the index and would overwrite colours set
        // earlier.
        QStyledItemDelegate::initStyleOption(option, index);
        // An index without a record gives a negative ordinal and keeps the standard look.
        const int ordinal = m_model->ordinalOf(index);
        if (ordinal < 0)
            return;
        const int column = index.column();
        if (column == m_model->fieldColumn(QStringLiteral("login"))) {
            option->palette.setColor(QPalette::Text, QColor(0x00, 0x66, 0xCC));
            // The flag comes from the row's record, not from the cell being drawn, which is why
            // the query selects `administrator`.
            option->font.setBold(m_model->value(ordinal, QStringLiteral("administrator")).toString()
                                 == QLatin1String("yes"));
        } else if (column == m_model->fieldColumn(QStringLiteral("zastepca_str"))) {
            option->palette.setColor(QPalette::Text, Qt::red);
        }
    }

private:
    fw::RegisterModel *m_model;
};

// The checks before a user is deleted: the count and its warning.
const struct {
    // A query giving one number, with the user's id written as `P.u`; a number above 0 forbids the
    // deletion.
    const char *sql;
    // The Polish text, translated when it is shown.
    const char *warning;
} kDeleteChecks[] = {
    // Over every document, those hidden from the one who deletes too.
    {"select dbo.user_active_proceedings(P.u)",
     "Wybrany użytkownik nie może zostać usunięty, ponieważ bierze udział w aktywnych postępowaniach."},
    {"select dbo.user_responsible_documents(P.u)",
     "Wybrany użytkownik nie może zostać usunięty, ponieważ występuje w niektórych dokumentach jako osoba "
     "odpowiedzialna."},
    {"select count(*) from szablony_postepowan_osoby where sys_deleted = 'no' and uczestnik_postepowania_id = P.u",
     "Wybrany użytkownik nie może zostać usunięty, ponieważ występuje w niektórych szablonach postępowań."},
    {"select count(*) from uzytkownicy where sys_deleted = 'no' and zastepca_id = P.u",
     "Wybrany użytkownik nie może zostać usunięty, ponieważ jest zdefiniowany jako zastępca innego użytkownika."},
    {"select count(*) from uzytkownicy_domyslni_uczestnicy_postepowania where sys_deleted = 'no' and "
     "uczestnik_postepowania_id = P.u and uzytkownik_id <> P.u",
     "Wybrany użytkownik nie może zostać usunięty, ponieważ występuje u niektórych użytkowników na liście domyślnych "
     "uczestników postępowania."},
    // Every task counts, those hidden from the deleting user too.
    {"select dbo.user_open_tasks(P.u)",
     "Wybrany użytkownik nie może zostać usunięty, ponieważ posiada niewykonane zadania."},
};
} // namespace

TUzytkownicyForm::TUzytkownicyForm(fw::FrameworkContext &ctx, QWidget *owner)
    : TFormListingForm(ctx, owner),
      _Poziomy(ctx.db, QStringLiteral("select id, dbo.UnQuotText(nazwa) as nazwa from poziomy where sys_deleted = "
                                      "'no' order by ordering"))
{
    setObjectName(QStringLiteral("UzytkownicyForm"));
    setWindowTitle(QStringLiteral("Użytkownicy"));
    // `UZ` is the user's substitute and `SU` the user who added the row. Both come from the users
    // table, hence the aliases.
    LocalQuery.setLine(0, QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else '' end) as "
                                         "record_user, K.id, K.login, UZ.login as zastepca_str, K.imie_nazwisko, "
                                         "DF.nazwa as nazwa_dzialu, K.stanowisko, K.uwagi, K.email, K.administrator, "
                                         "dbo.GetUserDocTypes(K.id) as typy_dok"));
    // Left joins, so that users without a substitute or a known creator stay in the list.
    LocalQuery.setLine(fw::QueryTemplate::JoinLine,
                       QStringLiteral("left join uzytkownicy UZ on UZ.id = K.zastepca_id left join uzytkownicy SU on "
                                      "SU.id = K.sys_user"));
    LocalQuery.setLine(7, QStringLiteral("left join dzialy_firmy DF on DF.id = K.dzial_id"));
    // Fields that come from a join or a function name their SQL expression, since their output
    // alias cannot be used in a where clause.
    declareFields(
        {{"id", "Numer ID", fw::FieldTag::Identifier, FieldKind::Integer},
         {"imie_nazwisko", "Imię i nazwisko", fw::FieldTag::Searched, FieldKind::Text, 100, {}, true},
         {"login", "Login", fw::FieldTag::Searched, FieldKind::Text, 50},
         {"stanowisko", "Stanowisko", fw::FieldTag::Searched, FieldKind::Text, 50},
         {"nazwa_dzialu", "Dział firmy", fw::FieldTag::Searched, FieldKind::Text, 100, "DF.nazwa"},
         {"email", "E-mail", fw::FieldTag::Searched, FieldKind::Text, 50},
         {"zastepca_str", "Zastępstwo", fw::FieldTag::Listed, FieldKind::Text, 50, "UZ.login"},
         {"typy_dok", "Typy dokumentów", fw::FieldTag::Listed, FieldKind::Text, 1000, "dbo.GetUserDocTypes(K.id)"},
         {"uwagi", "Uwagi", fw::FieldTag::Searched, FieldKind::Text, 100},
         {"administrator", "Administrator", fw::FieldTag::Internal, FieldKind::Text, 3},
         {"record_user", "Dodane przez", fw::FieldTag::Internal, FieldKind::Text, 100, "SU.imie_nazwisko"}});
    declareColumns({{"imie_nazwisko", 0, true, 200},
                    {"login", 0, true, 120},
                    {"stanowisko", 0, true, 150},
                    {"nazwa_dzialu", 0, true, 150},
                    {"email", 0, true, 180},
                    {"zastepca_str", 0, true, 110},
                    {"typy_dok", 0, true, 200},
                    {"uwagi", 0, true, 200},
                    {"administrator", 0, false}});
    setDefaultOrder({QStringLiteral("login")});
    addFilterItem(FiltrPopup, TranslateText(QStringLiteral("Wszyscy użytkownicy")), QString(), 0);
    // This item and the next are kept in members because `FirstActivation` hides them in the
    // pickers.
    ActiveItem = addFilterItem(FiltrPopup, TranslateText(QStringLiteral("Użytkownicy aktywni")),
                               QStringLiteral("K.aktywny = 'yes'"), 1, 0, true);
    InactiveItem = addFilterItem(FiltrPopup, TranslateText(QStringLiteral("Użytkownicy nieaktywni")),
                                 QStringLiteral("K.aktywny = 'no'"), 1);
    addFilterItem(FiltrPopup, TranslateText(QStringLiteral("Administratorzy")),
                  QStringLiteral("K.administrator = 'yes'"), 2);
    addFilterItem(FiltrPopup, TranslateText(QStringLiteral("Zwykli użytkownicy")),
                  QStringLiteral("K.administrator = 'no'"), 2);
    // One filter per department, read once here: a department added later appears when the window
    // is next created. Department 5 gives the condition "K.dzial_id = 5". The names are data and
    // are not translated, unlike the fixed items above.
    QSqlQuery q = db::execute(ctx.db,
                              QStringLiteral("select id, nazwa from dzialy_firmy where sys_deleted = 'no' order by "
                                             "ordering"),
                              {}, db::Access::Read);
    while (q.next())
        addFilterItem(FiltrPopup, q.value(1).toString(),
                      QStringLiteral("K.dzial_id = ") + QString::number(q.value(0).toInt()), 2);
    DBView->setItemDelegate(new UsersDelegate(LocalDS, DBView));
    RefreshTC(QString());
    resize(900, 560);
    translateForm(QStringLiteral("UzytkownicyForm"));
}

// Applies the picker settings here because they are still unset while the constructor runs, and
// before the base class continues the activation.
void TUzytkownicyForm::FirstActivation()
{
    if (ActiveOnly) {
        // `setLine` replaces the whole line, so the condition on deleted rows is repeated. With
        // `ExcludedId` 12 the line ends in "and K.id <> 12".
        QString condition = QStringLiteral("K.sys_deleted = 'no' and K.aktywny = 'yes'");
        if (ExcludedId > 0)
            condition += QStringLiteral(" and K.id <> %1").arg(ExcludedId);
        LocalQuery.setLine(fw::QueryTemplate::FixedConditionLine, condition);
        ActiveItem->setVisible(false);
        InactiveItem->setVisible(false);
        // Unchecked as well as hidden, since the fixed condition now does its work and the user
        // could no longer switch it off.
        ActiveItem->setChecked(false);
    }
    TFormListingForm::FirstActivation();
}

// Reads the levels before the tabs are built from them; list and tabs have to be refreshed
// together, as `currentLevel` matches them by position.
int TUzytkownicyForm::RefreshTC(const QString &)
{
    _Poziomy.Refresh();
    TCBusy = true;
    fillTabs(TC, QStringLiteral("Wszyscy użytkownicy"), _Poziomy);
    TCBusy = false;
    return -1;
}

// Tab 3 stands for item 2 of the list. The tab of all users, and an empty bar with index -1, give
// 0 for no level.
int TUzytkownicyForm::currentLevel() const
{
    const int tab = TC->currentIndex();
    return tab > 0 ? _Poziomy.Id(tab - 1) : 0;
}

QString TUzytkownicyForm::GetSearchCondition()
{
    const int level = currentLevel();
    return level > 0 ? QStringLiteral(" and K.poziom_id = ") + QString::number(level) : QString();
}

// A user added while a level's tab is open starts on that level; from the tab of all users the
// field is left as it is.
void TUzytkownicyForm::AppendSQL(fw::TFormClassForm *Form)
{
    if (const int level = currentLevel(); level > 0)
        Form->setFieldValue(QStringLiteral("poziom_id"), level);
}

// Brings the tabs up to date after a save and keeps the saved user in view. An `AInfo` of 0 or
// more changes nothing.
bool TUzytkownicyForm::RefreshSQL(fw::TFormClassForm *Form, int AInfo)
{
    if (AInfo >= 0)
        return true;
    // Without the right to the permission levels the tabs stay as they were loaded.
    if (!context().session.CheckPriv(QStringLiteral("ustawienia_poziomy_uprawnien")))
        return true;
    // Taken before the refill, which can change the current tab.
    const bool onLevelTab = TC->currentIndex() > 0;
    RefreshTC(QString());
    if (onLevelTab) {
        // The save may have moved the user to another level, so the tab follows the record and not
        // the old position. A user without a level leaves the tab where the refill put it.
        const QVariant level = Form->fieldValue(QStringLiteral("poziom_id"));
        if (!level.isNull()) {
            const int index = _Poziomy.GetIndexById(level.toInt());
            TCBusy = true;
            // Undoes the shift of `currentLevel`: item 2 is tab 3. A level missing from the list
            // gives a negative index and leads to the tab of all users.
            TC->setCurrentIndex(index >= 0 ? index + 1 : 0);
            TCBusy = false;
            // The tab moved under `TCBusy`, so the rows are searched again explicitly.
            SearchButtonClick();
        }
    }
    return true;
}

// Runs the checks in the table's order and stops at the first one that counts something, so the
// user sees one reason at a time. An empty result means that none objected.
QString TUzytkownicyForm::deleteRefusal(int userId) const
{
    for (const auto &check : kDeleteChecks) {
        // The user's id bound once as P.u for every subquery.
        QSqlQuery q = db::execute(context().db,
                                  QStringLiteral("select (") + QString::fromUtf8(check.sql)
                                      + QStringLiteral(") from (select ?::int as u) P"),
                                  QVariantList{userId}, db::Access::Read);
        // Both a count and a database function arrive as one number in the first column.
        if (q.next() && q.value(0).toInt() > 0)
            return QString::fromUtf8(check.warning);
    }
    return {};
}

// Does nothing without a selected user or when `_delete` is off.
void TUzytkownicyForm::DeleteButtonClick()
{
    const int id = GetSelectedID();
    if (id <= 0 || !_delete)
        return;
    try {
        // The rules on administrators come first: they need just the edited user as stored, and a
        // refusal there saves the counting queries.
        QString refusal = refusedRemoval(
            context().isAdmin(), UserLists(context().db, context().userId(), context().isAdmin()).editedUser(id));
        if (refusal.isEmpty())
            refusal = deleteRefusal(id);
        if (!refusal.isEmpty()) {
            // Both sources return untranslated text, so it is translated once here.
            warning(TranslateText(refusal));
            return;
        }
    } catch (const std::exception &e) {
        // A check that fails with an exception ends the deletion, so a user is not removed on an
        // unanswered question.
        context().showError(e);
        return;
    }
    TFormListingForm::DeleteButtonClick();
}

} // namespace arvena::users
