/*
 * Lists the additional-field definitions of one table at a time, that of the current tab. m_tables
 * runs parallel to the tabs, and currentTable reads it to filter the list, number new rows and
 * stamp them with their table. When a definition is added or deleted, RefreshSQL passes its id to
 * UserFieldDdl and then drops the table's saved layouts. Moving a definition up or down drops them
 * as well.
 */
#include "framework/windows/appfieldsform.h"

#include "framework/core/tableref.h"
#include "framework/core/userfieldddl.h"
#include "framework/windows/appfieldseditform.h"
#include "platform/db/connection.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/translation/translation.h"

#include <QSqlQuery>
#include <QTabBar>

namespace arvena::fw {

TAppFieldsForm::TAppFieldsForm(FrameworkContext &ctx, QWidget *owner) : TKonfiguracjaPozycjeForm(ctx, owner)
{
    setObjectName(QStringLiteral("AppFieldsForm"));
    LocalQuery.setLine(QueryTemplate::SelectLine,
                       QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else '' end) as "
                                      "record_user, K.id, K.nazwa, K.nazwa_systemowa, K.ordering,"));
    // The type by its description, as the field window offers it, never its code.
    QString typeNames;
    // Builds branches such as " when 'T' then 'Pole tekstowe'" for the case expression below; a
    // code outside the list shows as itself.
    for (const auto &[code, text] : TAppFieldsEditForm::FieldTypeItems())
        typeNames += QStringLiteral(" when %1 then %2").arg(SQLString(code.toString()), SQLString(text));
    LocalQuery.setLine(1,
                       QStringLiteral("K.field_type, (case K.field_type%1 else K.field_type end) as field_type_name, "
                                      "K.field_visible")
                           .arg(typeNames));
    declareFields({{"id", "Numer ID", FieldTag::Identifier, FieldKind::Integer},
                   {"nazwa", "Nazwa pola", FieldTag::Searched, FieldKind::Text, 50, {}, true},
                   {"nazwa_systemowa", "Identyfikator systemowy", FieldTag::Searched, FieldKind::Text, 50},
                   {"field_type", "Typ", FieldTag::Internal, FieldKind::Text, 1},
                   {"field_type_name", "Typ", FieldTag::Internal, FieldKind::Text, 50},
                   {"field_visible", "Pokazuj na liście", FieldTag::Tick, FieldKind::Text, 3},
                   {"ordering", "Kolejność", FieldTag::Internal, FieldKind::Integer},
                   {"record_user", "Dodane przez", FieldTag::Internal, FieldKind::Text, 100, "SU.imie_nazwisko"}});
    declareColumns({{"DBViewfield_type", "field_type_name", "Typ", 0, true, 150},
                    {"nazwa", 0, true, 260},
                    {"nazwa_systemowa", 0, true, 200},
                    {"field_visible", 10, true, 110},
                    {"DBViewRecordOwner", "record_user", "Dodane przez", 0, true, 180}});
    readTabs();
    resize(800, 520);
}

void TAppFieldsForm::readTabs()
{
    // QTabBar moves its current index by itself as tabs go and come, so TCBusy is up for the whole
    // rebuild. Tabs and m_tables must be filled in the same order: the first data set accepted has
    // index 4 in both.
    TCBusy = true;
    while (TC->count() > 0)
        TC->removeTab(0);
    m_tables = {QStringLiteral("dokumenty"), QStringLiteral("kontrahenci"), QStringLiteral("zadania"),
                QStringLiteral("uzytkownicy")};
    for (const char *caption : {"Dokumenty", "Kontrahenci", "Zadania", "Użytkownicy"})
        TC->addTab(TranslateText(QString::fromUtf8(caption)));
    QSqlQuery q = db::execute(context().db,
                              QStringLiteral("select system_name, name from datasets where sys_deleted = 'no' "
                                             "order by ordering"),
                              {}, db::Access::Read);
    while (q.next()) {
        const QString systemName = q.value(0).toString().trimmed();
        // A data set whose name is no identifier has no table to hold fields.
        if (!db::isSafeIdentifier(systemName))
            continue;
        m_tables << QStringLiteral("datasets_ext_") + systemName.toLower();
        TC->addTab(q.value(1).toString());
    }
    TC->setCurrentIndex(0);
    TCBusy = false;
}

void TAppFieldsForm::FirstShow()
{
    // Tabs are removed from the end so that tab 0, the documents, remains. The list of tables is
    // cut to match before the base class does its part of the first show.
    if (_select_mode) {
        TCBusy = true;
        while (TC->count() > 1)
            TC->removeTab(TC->count() - 1);
        TC->setTabText(0, TranslateText(QStringLiteral("Pola dodatkowe dla dokumentów i postępowań")));
        m_tables = {QStringLiteral("dokumenty")};
        TCBusy = false;
    }
    TKonfiguracjaPozycjeForm::FirstShow();
}

QString TAppFieldsForm::currentTable() const
{
    // Without a valid tab the first table is used; an empty list gives an empty string.
    const int index = TC->currentIndex();
    return index >= 0 && index < m_tables.size() ? m_tables.at(index) : m_tables.value(0);
}

TFormClassForm *TAppFieldsForm::createEditForm()
{
    return new TAppFieldsEditForm(context(), this, currentTable());
}

void TAppFieldsForm::UpBtnClick()
{
    TKonfiguracjaPozycjeForm::UpBtnClick();
    deleteLayouts();
}

void TAppFieldsForm::DownBtnClick()
{
    TKonfiguracjaPozycjeForm::DownBtnClick();
    deleteLayouts();
}

void TAppFieldsForm::deleteLayouts()
{
    // By now the move is done, so an error is shown here and goes no further.
    try {
        UserFieldDdl(context().db).DeleteLayouts(currentTable());
    } catch (const std::exception &e) {
        context().showError(e);
    }
}

QString TAppFieldsForm::GetGroupCode()
{
    // The trailing "and" needs a further condition after it, while GetSearchCondition starts with
    // its own "and" and uses the alias K.
    return QStringLiteral("table_name = %1 and ").arg(SQLString(currentTable()));
}

void TAppFieldsForm::AppendSQL(TFormClassForm *Form)
{
    // Live rows numbered 1, 2 and 5 give 6; a table with no live rows gives 1. Deleted rows do not
    // count, so their numbers can come up again.
    QSqlQuery q = db::execute(context().db,
                              QStringLiteral("select coalesce(max(ordering), 0) from app_fields where table_name = ? "
                                             "and sys_deleted = 'no'"),
                              {currentTable()}, db::Access::Read);
    Form->setFieldValue(QStringLiteral("ordering"), (q.next() ? q.value(0).toInt() : 0) + 1);
    Form->setFieldValue(QStringLiteral("table_name"), currentTable());
}

QString TAppFieldsForm::GetSearchCondition()
{
    return QStringLiteral(" and K.table_name = ") + SQLString(currentTable());
}

bool TAppFieldsForm::RefreshSQL(TFormClassForm *Form, int AInfo)
{
    const QString table = Form->fieldValue(QStringLiteral("table_name")).toString();
    UserFieldDdl ddl(context().db, &context().schemas);
    try {
        // The value -1 leads to FieldDefined, -2 leaves the structure alone and any other leads to
        // FieldDeleted. After -2 the layouts go only if the window was accepted.
        if (AInfo == -1)
            ddl.FieldDefined(Form->id());
        else if (AInfo != -2)
            ddl.FieldDeleted(Form->id());
        // Registers show the change only without their saved layouts.
        if (AInfo != -2 || Form->result() == QDialog::Accepted)
            ddl.DeleteLayouts(table);
    } catch (const std::exception &e) {
        // The list is read again before the message, so it already shows the stored state behind
        // it.
        LocalQueryRefresh();
        context().showError(e);
    }
    return true;
}

} // namespace arvena::fw
