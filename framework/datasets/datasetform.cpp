/*
 * Lists the rows of one data set's table, with the names of the linked document, customer and user
 * joined in. The constructor builds the query, fields, columns and filters for the general case;
 * LoadViewLayout then reads which links the data set uses and cuts the columns, search entries and
 * external filters that do not apply. The form also runs embedded under a record, which it
 * recognises from the fixed condition of its query, and as a picker, which it recognises from a
 * filled VisibleColumns. VisibleColumns and ValueColumn must be set before the layout is loaded,
 * because they are applied there.
 */
#include "framework/datasets/datasetform.h"

#include "framework/datasets/dockedregisters.h"
#include "framework/windows/formclassform.h"
#include "platform/db/connection.h"
#include "shell/core/translation/translation.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QSqlQuery>

namespace arvena::fw {

namespace {
// The number in brackets is left out when it is null or empty. A document "Umowa" numbered 12
// gives "Umowa (12)"; with aneks_do_id set and nr_aneksu 2 it gives "Umowa (12 - 2)". Without a
// joined document D.nazwa is null, and so is the whole text.
const char kDocumentName[] =
    "D.nazwa || case when coalesce(case when D.aneks_do_id is null or D.aneks_do_id = 0 then D.nr_rejestracyjny "
    "else D.nr_rejestracyjny || ' - ' || D.nr_aneksu::text end, '') <> '' then ' (' || case when D.aneks_do_id is "
    "null or D.aneks_do_id = 0 then D.nr_rejestracyjny else D.nr_rejestracyjny || ' - ' || D.nr_aneksu::text end "
    "|| ')' else '' end";
// The coalesce keeps a customer without a number from turning the whole text into null; such a row
// reads "Name ()".
const char kCustomerName[] = "KH.nazwa || ' (' || coalesce(KH.numer, '') || ')'";
// Counts calendar months, not days, and the current month is one of them. With 3 on any day of
// March, a row from January gives 2 and passes, while one from 31 December gives 12 + 3 - 12 = 3
// and is left out.
const char kMonths[] = "(date_part('year', localtimestamp) - date_part('year', K.creation_date)) * 12 + "
                       "date_part('month', localtimestamp) - date_part('month', K.creation_date) < %1";

// External filters by tag: the docked register and the link column.
struct ExternalFilter {
    // Ties the entry to its menu action: GetFilterQuery looks the tag up here, and LoadViewLayout
    // decides visibility by the same numbers, so a new tag has to be added there too.
    int tag;
    const char *caption;
    const char *module;
    const char *column;
};
const ExternalFilter kExternalFilters[] = {
    {100, "Rekordy powiązane z zaznaczonym dokumentem", "moduly_dokumenty", "document_id"},
    {101, "Rekordy powiązane z zaznaczonym postępowaniem", "moduly_postepowania", "document_id"},
    {102, "Rekordy powiązane z zaznaczonym kontrahentem", "moduly_kontrahenci", "customer_id"},
    {103, "Rekordy powiązane z zaznaczonym użytkownikiem", "ustawienia_uzytkownicy", "user_id"},
};
} // namespace

TDatasetForm::TDatasetForm(FrameworkContext &ctx, QWidget *owner) : TFormListingForm(ctx, owner)
{
    // FormCreate
    setObjectName(QStringLiteral("DatasetForm"));
    VisibleColumns.clear();
    ValueColumn.clear();
    LocalQuery.setLine(QueryTemplate::SelectLine,
                       QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else '' end) as "
                                      "record_user, K.id, LU.login as user_name,"));
    LocalQuery.setLine(1, QString::fromLatin1(kDocumentName) + QStringLiteral(" as document_name,"));
    LocalQuery.setLine(2, QString::fromLatin1(kCustomerName) + QStringLiteral(" as customer_name, K.creation_date"));
    // The users table is joined twice: SU is who added the row, LU the user the row is linked to.
    // Left joins keep rows whose links are empty.
    LocalQuery.setLine(QueryTemplate::JoinLine,
                       QStringLiteral("left join uzytkownicy SU on SU.id = K.sys_user left join uzytkownicy LU on "
                                      "LU.id = K.user_id left join dokumenty D on D.id = K.document_id left join "
                                      "kontrahenci KH on KH.id = K.customer_id"));
    // The computed and joined fields carry their SQL expression as well, since a where clause
    // cannot refer to an alias of the select list.
    declareFields({{"id", "Numer ID", FieldTag::Identifier, FieldKind::Integer},
                   {"creation_date", "Data utworzenia", FieldTag::Internal, FieldKind::DateTime},
                   {"user_name", "Użytkownik", FieldTag::Searched, FieldKind::Text, 100, "LU.login"},
                   {"document_name", "Dokument", FieldTag::Searched, FieldKind::Text, 300, QString::fromLatin1(kDocumentName)},
                   {"customer_name", "Kontrahent", FieldTag::Searched, FieldKind::Text, 300, QString::fromLatin1(kCustomerName)},
                   {"record_user", "Dodane przez", FieldTag::Internal, FieldKind::Text, 100, "SU.imie_nazwisko"}});
    declareColumns({{"creation_date", 0, true, 160},
                    {"user_name", 0, true, 140},
                    {"document_name", 0, true, 240},
                    {"customer_name", 0, true, 220},
                    {"DBViewRecordOwner", "record_user", "Dodane przez", 0, true, 160}});
    setDefaultOrder({QStringLiteral("id")});
    DBView->setItemDelegate(new BlackTextDelegate(this));
    addFilterItem(FiltrPopup, TranslateText(QStringLiteral("Wszystkie rekordy")), {}, 0);
    // Subtracting two dates gives whole days, so a row created exactly 7 days ago still passes and
    // one created 8 days ago does not.
    addFilterItem(FiltrPopup, TranslateText(QStringLiteral("Z ostatnich 7 dni")),
                  QStringLiteral("localtimestamp::date - K.creation_date::date <= 7"), 1);
    addFilterItem(FiltrPopup, TranslateText(QStringLiteral("Z ostatnich 30 dni")),
                  QStringLiteral("localtimestamp::date - K.creation_date::date <= 30"), 1);
    // The number is put into the caption before translation, so the translated text is looked up
    // with its number in it.
    for (int months : {3, 6, 12, 24})
        addFilterItem(FiltrPopup, TranslateText(QStringLiteral("Z ostatnich %1 miesięcy").arg(months)),
                      QString::fromLatin1(kMonths).arg(months), 1, 0, months == 12);
    // All four are added here; which of them show is settled in LoadViewLayout, once the links of
    // the data set are known.
    for (const ExternalFilter &f : kExternalFilters)
        addExternalFilter(TranslateText(QString::fromUtf8(f.caption)), f.tag);
    resize(900, 560);
    translateForm(QStringLiteral("Dataset"));
}

QString TDatasetForm::EmbeddedCondition(const QString &linkColumn)
{
    // Ends open, for the record's id to follow. The column name inside it matters later as well:
    // embeddedLink finds the link by searching the fixed condition for it.
    return QStringLiteral("K.sys_deleted = 'no' and K.") + linkColumn + QStringLiteral(" = ");
}

QString TDatasetForm::embeddedLink() const
{
    const QString fixed = LocalQuery.line(QueryTemplate::FixedConditionLine);
    for (const char *column : {"document_id", "customer_id", "user_id"})
        if (fixed.contains(QLatin1String(column)))
            return QString::fromLatin1(column);
    return {};
}

// Presets the link of a new row to the record the listing is embedded under. Without an embedding
// link, or with a sub id of zero or less, the field is left as it is.
void TDatasetForm::AppendSQL(TFormClassForm *Form)
{
    const QString link = embeddedLink();
    if (!link.isEmpty() && _sub_id > 0)
        Form->setFieldValue(link, _sub_id);
}

bool TDatasetForm::GetFilterQuery(int filter_id, QString &ASql)
{
    for (const ExternalFilter &f : kExternalFilters) {
        if (f.tag != filter_id)
            continue;
        const auto item = std::find_if(FiltrZewnPopup->actions().cbegin(), FiltrZewnPopup->actions().cend(),
                                       [&f](const QAction *a) { return a->property("tag").toInt() == f.tag; });
        if (item == FiltrZewnPopup->actions().cend() || !(*item)->isVisible())
            return false;
        // No current record and an id of zero or less end the same way: the method returns false
        // and ASql keeps what it held.
        const int id = DockedRegisterCurrentId(context(), QString::fromLatin1(f.module)).value_or(0);
        if (id <= 0)
            return false;
        // With customer 42 selected in the docked register, tag 102 gives "K.customer_id = 42".
        ASql = QStringLiteral("K.") + QString::fromLatin1(f.column) + QStringLiteral(" = ") + QString::number(id);
        return true;
    }
    return false;
}

// Finds the definition by building its table name from the system name and comparing without
// regard to case. When no live definition matches, all three links stay false.
TDatasetForm::Links TDatasetForm::readLinks() const
{
    Links links;
    QSqlQuery q = db::execute(context().db,
                              QStringLiteral("select link_to_document = 'yes', link_to_customer = 'yes', "
                                             "link_to_user = 'yes' from datasets where sys_deleted = 'no' and "
                                             "lower('datasets_ext_' || trim(system_name)) = lower(?)"),
                              {_table}, db::Access::Read);
    if (q.next())
        links = {q.value(0).toBool(), q.value(1).toBool(), q.value(2).toBool()};
    return links;
}

void TDatasetForm::LoadViewLayout()
{
    // The base class goes first, so the cuts below are made on the columns it leaves.
    TFormListingForm::LoadViewLayout();
    Links links;
    try {
        links = readLinks();
    } catch (const std::exception &e) {
        // After a failed read the form still opens, but with the links all false: the external
        // filters and the three link columns are then hidden.
        context().showError(e);
    }
    for (QAction *a : FiltrZewnPopup->actions()) {
        const int tag = a->property("tag").toInt();
        // Both document tags follow the one document link. Hiding an action also switches its
        // filter off, because GetFilterQuery refuses an invisible one.
        a->setVisible(((tag == 100 || tag == 101) && links.document) || (tag == 102 && links.customer)
                      || (tag == 103 && links.user));
    }
    // Under a record the column of that link would show the same value in each row. Embedded by
    // customer_id, the customer column goes even though the data set is linked to customers.
    const QString under = embeddedLink();
    showLinkColumn(QStringLiteral("DBViewdocument_name"), QStringLiteral("document_name"),
                   links.document && under != QLatin1String("document_id"));
    showLinkColumn(QStringLiteral("DBViewcustomer_name"), QStringLiteral("customer_name"),
                   links.customer && under != QLatin1String("customer_id"));
    showLinkColumn(QStringLiteral("DBViewuser_name"), QStringLiteral("user_name"),
                   links.user && under != QLatin1String("user_id"));
    // Comes last, as it narrows the columns that the link rules above have left.
    if (!VisibleColumns.isEmpty())
        applyVisibleColumns();
}

void TDatasetForm::showLinkColumn(const QString &column, const QString &field, bool shown)
{
    // A column left out of the declared list is hidden and out of the column chooser.
    QList<ColumnDesc> columns = DBView->columns();
    for (auto c = columns.begin(); c != columns.end(); ++c) {
        if (c->name != column)
            continue;
        if (shown)
            c->visible = true;
        else
            columns.erase(c);
        // Erasing invalidates the iterator, so the loop has to end here.
        break;
    }
    DBView->setColumns(columns);
    if (!shown)
        takeOutOfSearch(field);
}

// The search box keeps the field's label as item data, so the name is first turned into its label.
// A field already removed is not found and nothing happens, which lets showLinkColumn and
// applyVisibleColumns both ask for the same one.
void TDatasetForm::takeOutOfSearch(const QString &field)
{
    for (const FieldDesc &f : queryFields())
        if (f.name == field) {
            const int i = szMode->findData(f.label);
            if (i >= 0)
                szMode->removeItem(i);
        }
}

// Translates a field name in three steps: the link columns map to fixed "@" names, fields without
// the "cln_" prefix keep their own name, and "cln_" fields are looked up in app_fields, one query
// per call. A "cln_" field without a live definition falls back to its field name.
QString TDatasetForm::pickerName(const QString &field) const
{
    // The field definition window offers the link columns under these names.
    static const QHash<QString, QString> links = {{QStringLiteral("document_name"), QStringLiteral("@document")},
                                                  {QStringLiteral("customer_name"), QStringLiteral("@customer")},
                                                  {QStringLiteral("user_name"), QStringLiteral("@user")}};
    if (links.contains(field))
        return links.value(field);
    if (!field.startsWith(QLatin1String("cln_")))
        return field;
    QSqlQuery q = db::execute(context().db,
                              QStringLiteral("select nazwa_systemowa from app_fields where field_name = ? and "
                                             "lower(table_name) = lower(?) and sys_deleted = 'no'"),
                              {field, _table}, db::Access::Read);
    return q.next() ? q.value(0).toString() : field;
}

void TDatasetForm::applyVisibleColumns()
{
    try {
        QList<ColumnDesc> columns;
        QSet<QString> shown;
        for (ColumnDesc c : DBView->columns()) {
            // Only the columns open to customization take part.
            if (c.caption.isEmpty() || DBView->columnOf(c.name) < 0) {
                // Passed on unchanged: these columns stay whatever VisibleColumns says, and they
                // are not counted as shown for the search below.
                columns << c;
                continue;
            }
            const QString name = pickerName(c.field);
            // Turns the picker's name for the value column into the field name. It has to happen
            // before the visibility test, so that a value column which is not displayed is
            // resolved as well.
            if (name.compare(ValueColumn, Qt::CaseInsensitive) == 0)
                ValueColumn = c.field;
            // The semicolons on both sides prevent partial matches: in ";cln_12;" the column cln_1
            // is looked for as ";cln_1;" and not found. Either the picker name or the field name
            // is enough.
            if (!VisibleColumns.contains(u';' + name + u';', Qt::CaseInsensitive)
                && !VisibleColumns.contains(u';' + c.field + u';', Qt::CaseInsensitive))
                continue;
            c.visible = true;
            shown.insert(c.field);
            columns << c;
        }
        DBView->setColumns(columns);
        // A picker should not search in a column the user cannot see.
        for (const FieldDesc &f : queryFields())
            if (f.tag == FieldTag::Searched && !shown.contains(f.name))
                takeOutOfSearch(f.name);
    } catch (const std::exception &e) {
        // The name lookups may throw before setColumns is reached; the view then keeps the columns
        // it had.
        context().showError(e);
    }
}

} // namespace arvena::fw
