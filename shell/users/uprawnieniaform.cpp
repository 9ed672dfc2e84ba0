/*
 * Lists the catalogue of rights by group and edits a single right. The listing keeps one tab per
 * distinct group, and the text of the current tab becomes the search condition; after a save the
 * tabs are rebuilt and the saved right's group is selected again. `groupColumn` picks the Polish
 * or English column for the tabs, the conditions and the moves alike, so these stay in step. The
 * record window derives a system name for new rights and places a right at the end of a group it
 * joins.
 */
#include "shell/users/uprawnieniaform.h"

#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/translation/translation.h"
#include "shell/users/linkpanel.h"
#include "shell/users/pickers.h"

#include <QCheckBox>
#include <QCompleter>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>

namespace arvena::users {

namespace {
// The group column shows the group's name without its ordering prefix.
class GroupDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Changes the drawn text alone: a group stored as "01: Documents" shows as "Documents", while
    // the model keeps the full value that the tabs and conditions compare.
    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        return shownGroupName(QStyledItemDelegate::displayText(value, locale));
    }
};
} // namespace

TUprawnieniaForm::TUprawnieniaForm(fw::FrameworkContext &ctx, QWidget *owner, bool englishNames)
    : TKonfiguracjaPozycjeForm(ctx, owner), _Tabs(ctx.db), m_englishNames(englishNames)
{
    setObjectName(QStringLiteral("UprawnieniaForm"));
    setWindowTitle(QStringLiteral("Uprawnienia"));
    QString select = QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else '' end) as "
                                    "record_user, K.id, K.nazwa_grupy, K.nazwa_uprawnienia as nazwa, K.ordering, "
                                    "K.dostepne");
    // The replaced text has to match the select above to the letter, otherwise nothing is replaced
    // and the Polish names stay. The aliases keep the field names the same in both languages, so
    // the declarations below serve both.
    if (m_englishNames)
        select.replace(QStringLiteral("K.nazwa_grupy, K.nazwa_uprawnienia as nazwa"),
                       QStringLiteral("K.group_name_en as nazwa_grupy, K.right_name_en as nazwa"));
    LocalQuery.setLine(0, select);
    LocalQuery.setLine(fw::QueryTemplate::FixedConditionLine,
                       QStringLiteral("K.sys_deleted = 'no' and K.dostepne = 'yes'"));
    // Searching needs the real column, because SQL does not let a where clause use an alias of the
    // select list.
    const QString group = QStringLiteral("K.") + groupColumn();
    const QString name = m_englishNames ? QStringLiteral("K.right_name_en") : QStringLiteral("K.nazwa_uprawnienia");
    declareFields({{"id", "Numer ID", fw::FieldTag::Identifier, FieldKind::Integer},
                   {"nazwa_grupy", "Grupa", fw::FieldTag::Searched, FieldKind::Text, 100, group},
                   {"nazwa", "Nazwa uprawnienia", fw::FieldTag::Searched, FieldKind::Text, 100, name, true},
                   {"ordering", "Kolejność", fw::FieldTag::Internal, FieldKind::Integer},
                   {"dostepne", "Dostępne", fw::FieldTag::Tick, FieldKind::Text, 3},
                   {"record_user", "Dodane przez", fw::FieldTag::Internal, FieldKind::Text, 100, "SU.imie_nazwisko"}});
    declareColumns(
        {{"DBViewGrupa", "nazwa_grupy", "Grupa", 0, true, 180}, {"nazwa", 0, true, 320}, {"dostepne", 10, true, 80}});
    // `ordering` counts within a group, so the group has to come first.
    setDefaultOrder({QStringLiteral("nazwa_grupy"), QStringLiteral("ordering")});
    DBView->setItemDelegateForColumn(LocalDS->fieldColumn(QStringLiteral("nazwa_grupy")), new GroupDelegate(DBView));
    // Groups have no id of their own, so a constant 0 fills the id column. The one argument
    // replaces both places of %1.
    _Tabs.RefreshSQL = QStringLiteral("select distinct 0, %1 from uprawnienia where sys_deleted = 'no' order by %1")
                           .arg(groupColumn());
    // Runs the query just set, so it cannot move above that line.
    RefreshTC(QString());
    resize(900, 560);
    translateForm(QStringLiteral("UprawnieniaForm"));
}

// Returned without a table prefix, as the tab query and the group condition need it; callers
// reading through the alias add "K." themselves.
QString TUprawnieniaForm::groupColumn() const
{
    return m_englishNames ? QStringLiteral("group_name_en") : QStringLiteral("nazwa_grupy");
}

// Refills the tabs from the database. `TCBusy` marks the tab changes in between as made by the
// code and not by the user.
int TUprawnieniaForm::RefreshTC(const QString &)
{
    _Tabs.Refresh();
    TCBusy = true;
    fillTabs(TC, QStringLiteral("Wszystkie"), _Tabs);
    TCBusy = false;
    return -1;
}

// The tab's text is itself the group's value, so the tabs carry the full name with its ordering
// prefix. Tab 0 (all rows) and an empty bar (-1) add no condition; the leading " and " lets the
// rest be appended to an existing one.
QString TUprawnieniaForm::GetSearchCondition()
{
    const int tab = TC->currentIndex();
    if (tab <= 0)
        return {};
    return QStringLiteral(" and K.%1 = %2").arg(groupColumn(), SQLString(TC->tabText(tab)));
}

// Ends in " and " because it goes in front of further conditions, the same form the record window
// gives to `GetMaxOrdering`. With no row selected the group is empty.
QString TUprawnieniaForm::GetGroupCode()
{
    // The group as shown is the group of the language shown.
    const QString group = GetSelectedID() > 0 ? ViewGetField(QStringLiteral("nazwa_grupy")).toString() : QString();
    return QStringLiteral("%1 = %2 and ").arg(groupColumn(), SQLString(group));
}

// Keeps the user on the group of the right just saved. An `AInfo` of 0 or more leaves the tabs
// alone.
bool TUprawnieniaForm::RefreshSQL(fw::TFormClassForm *Form, int AInfo)
{
    if (AInfo >= 0)
        return true;
    // Read before the refill, which may move the current tab.
    const bool onGroupTab = TC->currentIndex() > 0;
    RefreshTC(QString());
    const QString group = Form->fieldValue(groupColumn()).toString().trimmed();
    // The refill keeps a position, not a group. With tabs All, A, B, C and C current (3), saving a
    // right in a new group AA gives All, A, AA, B, C: position 3 is now B, and the loop below
    // moves to AA at 2. On the tab of all rows nothing needs moving.
    if (onGroupTab && !group.isEmpty()) {
        TCBusy = true;
        for (int i = 1; i < TC->count(); ++i)
            if (TC->tabText(i) == group)
                TC->setCurrentIndex(i);
        TCBusy = false;
        // The tab was changed under `TCBusy`, so the rows are searched again here to match it.
        SearchButtonClick();
    }
    return true;
}

TUprawnieniaNoweForm::TUprawnieniaNoweForm(fw::FrameworkContext &ctx, QWidget *owner) : TFormClassForm(ctx, owner)
{
    setObjectName(QStringLiteral("UprawnieniaNoweForm"));
    setWindowTitle(QStringLiteral("Szczegóły uprawnienia"));
    PC->setTabText(0, QStringLiteral("Uprawnienie"));
    auto f = fields(firstPage());
    DBnazwa_grupy = f.text(QStringLiteral("DBnazwa_grupy"), QStringLiteral("Grupa"), fw::Required);
    DBnazwa_uprawnienia = f.text(QStringLiteral("DBnazwa_uprawnienia"), QStringLiteral("Nazwa uprawnienia"),
                                 fw::Required | fw::RecordTitle);
    DBnazwa_systemowa = f.masked(QStringLiteral("DBnazwa_systemowa"), QStringLiteral("Nazwa systemowa"),
                                 QStringLiteral("[a-z0-9_]{1,61}"), fw::Required);
    DBdostepne = f.check(QStringLiteral("DBdostepne"), QStringLiteral("Uprawnienie dostępne w systemie"));
    // `textEdited` fires for typing and not for `setText`, so loading a record does not set off
    // the name building. Both fields share the slot because the system name is made of both.
    connect(DBnazwa_grupy, &QLineEdit::textEdited, this, &TUprawnieniaNoweForm::DBNazwa_GrupyPropertiesChange);
    connect(DBnazwa_uprawnienia, &QLineEdit::textEdited, this, &TUprawnieniaNoweForm::DBNazwa_GrupyPropertiesChange);
    resize(520, 260);
    translateForm(QStringLiteral("UprawnieniaNoweForm"));
}

void TUprawnieniaNoweForm::OpenFormQuery()
{
    QStringList groups;
    SQLColumnToStrings(QStringLiteral("select distinct nazwa_grupy from uprawnienia where sys_deleted = 'no' and "
                                      "nazwa_grupy is not null order by nazwa_grupy"),
                       groups, context().db);
    // The line edit is the completer's parent, so a later `setCompleter` deletes the old one.
    auto *completer = new QCompleter(groups, DBnazwa_grupy);
    // Shows all existing groups whatever has been typed; the completer only suggests, so a new
    // group can still be entered.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    DBnazwa_grupy->setCompleter(completer);
}

// Keeps the group the record was opened with, for `OkButtonClick` to tell a move to another group
// from a plain edit.
void TUprawnieniaNoweForm::SetFormElements()
{
    OldGrupa = fieldValue(QStringLiteral("nazwa_grupy")).toString();
}

// Existing rights keep their system name when the group or the name is reworded; for a new one
// each edit overwrites what the field held.
void TUprawnieniaNoweForm::DBNazwa_GrupyPropertiesChange()
{
    if (_append)
        DBnazwa_systemowa->setText(MakeSystemName(DBnazwa_grupy->text()) + QLatin1Char('_')
                                   + MakeSystemName(DBnazwa_uprawnienia->text()));
}

void TUprawnieniaNoweForm::OkButtonClick()
{
    // The record's own id goes along so that an existing right can be told from another one with
    // the same system name. A duplicate returns before the base class is called, so nothing is
    // saved.
    if (RecordExists(QStringLiteral("uprawnienia"), QStringLiteral("nazwa_systemowa"), DBnazwa_systemowa->text(), id(),
                     context().db)) {
        warning(TranslateText(QStringLiteral("Podana nazwa uprawnienia już istnieje.")));
        DBnazwa_systemowa->setFocus();
        return;
    }
    const QString group = DBnazwa_grupy->text();
    // A right new to its group goes last in it.
    if (_append || group != OldGrupa)
        setFieldValue(QStringLiteral("ordering"),
                      GetMaxOrdering(QStringLiteral("uprawnienia"),
                                     QStringLiteral("nazwa_grupy = ") + SQLString(group) + QStringLiteral(" and "),
                                     context().db)
                          + 1);
    TFormClassForm::OkButtonClick();
}

} // namespace arvena::users
