/*
 * Builds the marker menus of the editor and the values that later replace those markers. Both
 * sides take their names from the same field lists and the same system-name rule, so a marker
 * offered by menus() is found again by values(); a change to naming must reach both. values()
 * collects the company, the first contractor, the document and the date as name and text pairs,
 * while tables are handed over as a callback that reads a workbook range when it is called. All
 * queries run on the source's own connection, and the workbook service is borrowed.
 */
#include "documents/core/templatemarkers.h"

#include "framework/core/workbookservice.h"
#include "platform/db/connection.h"
#include "shell/core/helpers/formatsettings.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/sqlvariables.h"
#include "shell/core/translation/translation.h"

#include <QHash>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace arvena::documents {

namespace {

// `column` is compared exactly, capitals included, and `caption` is UTF-8 text that is translated
// only when a menu item is made.
struct Caption {
    const char *column;
    const char *caption;
    bool bold;
};

// The display labels of the company's and the contractors' columns; the
// company's name has a caption of its own.
const Caption kCaptions[] = {
    {"nazwa", "Nazwa kontrahenta", true},
    {"numer", "Numer rejestracyjny", false},
    {"numer_dostawcy", "Numer dostawcy", false},
    {"numer_odbiorcy", "Numer odbiorcy", false},
    {"ulica", "Ulica", true},
    {"kod", "Kod pocztowy", true},
    {"miasto", "Miejscowość", true},
    {"kraj", "Państwo", false},
    {"ulica2", "Ulica (koresp.)", false},
    {"kod2", "Kod pocztowy (koresp.)", false},
    {"miasto2", "Miejscowość (koresp.)", false},
    {"kraj2", "Państwo", false},
    {"telefon", "Telefon (1)", false},
    {"telefon2", "Telefon (2)", false},
    {"fax", "Fax", false},
    {"email", "Adres e-mail", false},
    {"www", "Strona WWW", false},
    {"nip", "NIP", true},
    {"regon", "REGON", true},
    {"urzedowy_nr_ewid", "KRS / EDG", true},
    {"sad_gospodarczy", "Wydział Sądu Gospodarczego", false},
    {"pesel", "PESEL", false},
    {"bank_nazwa", "Nazwa banku", false},
    {"bank_numer", "Numer konta", false},
    {"bank_swift", "SWIFT", false},
    {"R1_imie_nazwisko", "Reprezentant 1: imię i nazwisko", false},
    {"R1_stanowisko", "Reprezentant 1: stanowisko", false},
    {"R1_telefon", "Reprezentant 1: telefon", false},
    {"R1_email", "Reprezentant 1: e-mail", false},
    {"R2_imie_nazwisko", "Reprezentant 2: imię i nazwisko", false},
    {"R2_stanowisko", "Reprezentant 2: stanowisko", false},
    {"R2_telefon", "Reprezentant 2: telefon", false},
    {"R2_email", "Reprezentant 2: e-mail", false},
};

// These prefixes end in one "@". Additional fields get a second one, so "customer@nip" is a column
// and "customer@@nip" an additional field, and the two cannot collide.
const QString kCompany = QStringLiteral("company@");
const QString kCustomer = QStringLiteral("customer@");
const QString kDocument = QStringLiteral("document@");

// Makes one menu item per column. The caption starts as the bare column name, which remains for
// columns missing from kCaptions.
QList<TemplateMarkerSource::Item> fieldItems(const QList<SqlFieldName> &fields, const QString &prefix,
                                             const QString &nameCaption)
{
    QList<TemplateMarkerSource::Item> items;
    for (const SqlFieldName &f : fields) {
        // The row id is of no use in a document, so the menu leaves it out.
        if (f.origin == QLatin1String("id"))
            continue;
        TemplateMarkerSource::Item item{f.column, prefix + f.origin, false};
        for (const Caption &c : kCaptions)
            if (f.column == QLatin1String(c.column)) {
                item.caption = QString::fromUtf8(c.caption);
                item.bold = c.bold;
            }
        // Comes after the loop because kCaptions holds the contractor's wording, which would be
        // wrong for the company.
        if (f.column == QLatin1String("nazwa"))
            item.caption = nameCaption;
        // Translated last, so that captions from the table, from `nameCaption` and from the column
        // name all pass through it.
        item.caption = TranslateText(item.caption);
        items << item;
    }
    return items;
}

// The columns were made with capital letters where the representatives are.
QString selectList(const QList<SqlFieldName> &fields)
{
    // The order of `fields` is the order of the result columns; addRowValues relies on it.
    QStringList columns;
    // A name with capitals is quoted to keep them: "R1_telefon" goes out quoted, "nip" bare.
    for (const SqlFieldName &f : fields)
        columns << (f.column == f.column.toLower() ? f.column : db::quoteIdentifier(f.column));
    return columns.join(QStringLiteral(", "));
}

// A stored value as its reader should see it: quotes are kept coded in
// stored texts and would show as such in the filled document.
QString storedText(const QSqlField &field)
{
    return UnQuotText(FieldText(field));
}

// Every field of the record's row, "prefix" + origin → its text.
void addRowValues(office::MarkerValues &out, const QSqlQuery &row, const QList<SqlFieldName> &fields,
                  const QString &prefix)
{
    const QSqlRecord record = row.record();
    // Values are matched to fields by position, so the row must come from a select made with
    // selectList on the same list.
    for (int i = 0; i < fields.size(); ++i)
        out.values.emplace_back(prefix + fields[i].origin, storedText(record.field(i)));
}

// An additional field of a table: its marker's system name, its column and type.
struct ExtField {
    // `systemName` has already passed through MakeSystemName, while `column` is as stored and must
    // be checked before it enters a statement. Type "R" is formatted as an amount by extText.
    QString caption;
    QString systemName;
    QString column;
    QString type;
};

// Expects the columns in the order system name, caption, column, type; each query passed in must
// keep it.
QList<ExtField> extFields(QSqlQuery q)
{
    QList<ExtField> fields;
    while (q.next()) {
        const QString caption = UnQuotText(q.value(1).toString());
        const QString systemName = UnQuotText(q.value(0).toString());
        // A blank system name falls back to the caption. Doing this here gives the menu and the
        // values the same marker name.
        fields.append({caption, MakeSystemName(systemName.trimmed().isEmpty() ? caption : systemName),
                       q.value(2).toString(), q.value(3).toString()});
    }
    return fields;
}

// Contractors have no types of their own here, so all their fields not deleted are taken except
// type 'C'. The coalesce keeps fields with a null type, which a plain comparison with 'C' would
// drop.
QList<ExtField> contractorFields(const QSqlDatabase &db)
{
    return extFields(db::execute(db,
                                 QStringLiteral("select nazwa_systemowa, nazwa, field_name, field_type from app_fields "
                                                "where table_name = 'kontrahenci' and sys_deleted = 'no' and "
                                                "coalesce(field_type, '') <> 'C' order by ordering, id"),
                                 {}, db::Access::Read));
}

// Type 0 means no known type and gives the additional fields of all documents; any other type
// gives only the fields linked to it, in the type's own order.
QList<ExtField> documentFields(const QSqlDatabase &db, int typeId)
{
    if (typeId == 0)
        return extFields(db::execute(db,
                                     QStringLiteral("select nazwa_systemowa, nazwa, field_name, field_type from "
                                                    "app_fields where table_name = 'dokumenty' and sys_deleted = 'no' "
                                                    "and coalesce(field_type, '') <> 'C' order by ordering, id"),
                                     {}, db::Access::Read));
    // Link rows with -1 are the headings that documentTypeFieldsQuery shows; they carry no value,
    // so only positive ids are joined.
    return extFields(db::execute(
        db,
        QStringLiteral("select F.nazwa_systemowa, F.nazwa, F.field_name, F.field_type from typy_dokumentow_pola_dodatkowe T "
                       "join app_fields F on F.id = T.pole_dodatkowe_id where T.typ_id = ? and T.sys_deleted = 'no' "
                       "and T.pole_dodatkowe_id > 0 and F.sys_deleted = 'no' and coalesce(F.field_type, '') <> 'C' "
                       "order by T.ordering, T.id"),
        {typeId}, db::Access::Read));
}

// The prefix comes without the second "@", which is added here just as addExtValues adds it.
QList<TemplateMarkerSource::Item> extItems(const QList<ExtField> &fields, const QString &prefix)
{
    QList<TemplateMarkerSource::Item> items;
    for (const ExtField &f : fields)
        items.append({f.caption, prefix + QLatin1Char('@') + f.systemName, false});
    return items;
}

// A currency field as "0.00" with the decimal separator of the settings.
QString extText(const QSqlField &field, const QString &type)
{
    if (type == QLatin1String("R") && !field.isNull())
        return QString::number(field.value().toDouble(), 'f', 2)
            .replace(QLatin1Char('.'), CurrentFormatSettings().decimalSeparator);
    return storedText(field);
}

// The additional fields' values of one row of `table` (its columns named by
// administrators: only plain identifiers are read).
void addExtValues(office::MarkerValues &out, const QSqlDatabase &db, const QString &table, int id,
                  const QList<ExtField> &fields, const QString &prefix)
{
    // `readable` and `columns` grow together, so index i below means the same field in both. A
    // field whose column is no plain identifier gets no value. `table` enters the statement
    // unchecked, so callers pass fixed names.
    QList<ExtField> readable;
    QStringList columns;
    for (const ExtField &f : fields)
        if (db::isSafeIdentifier(f.column)) {
            readable << f;
            columns << db::quoteIdentifier(f.column);
        }
    // Without columns the select would not be valid SQL.
    if (readable.isEmpty())
        return;
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select %1 from %2 where id = ?").arg(columns.join(QStringLiteral(", ")), table),
                              {id}, db::Access::Read);
    if (!q.next())
        return;
    const QSqlRecord record = q.record();
    for (int i = 0; i < readable.size(); ++i)
        out.values.emplace_back(prefix + QLatin1Char('@') + readable[i].systemName,
                                extText(record.field(i), readable[i].type));
}

void addDocumentValues(office::MarkerValues &out, const QSqlDatabase &db, int documentId)
{
    // The left join keeps the document's row when no responsible person is set. The numbers passed
    // to r.field() below follow this column order and must change with it.
    QSqlQuery q = db::execute(
        db,
        QStringLiteral("select D.nazwa, D.nr_rejestracyjny, D.nr_aneksu, D.aneks_do_id, D.sygnatura, D.data_dodania, "
                       "D.data_dokumentu, D.data_waznosci, U.imie_nazwisko from dokumenty D "
                       "left join uzytkownicy U on U.id = D.uzytkownik_odpowiedzialny_id where D.id = ?"),
        {documentId}, db::Access::Read);
    if (!q.next())
        return;
    const QSqlRecord r = q.record();
    QString number = storedText(r.field(1));
    // An annex is numbered after the document it belongs to.
    if (!r.field(3).isNull() && r.field(3).value().toInt() != 0 && !r.field(2).isNull())
        number = number.trimmed().isEmpty() ? QString() : number + QStringLiteral(" - ") + storedText(r.field(2));
    const std::pair<const char *, QString> values[] = {
        {"name", storedText(r.field(0))},           {"number", number},
        {"signature", storedText(r.field(4))},      {"creation_date", storedText(r.field(5))},
        {"date", storedText(r.field(6))},           {"expiration_date", storedText(r.field(7))},
        {"responsible_person", storedText(r.field(8))}};
    for (const auto &[name, value] : values)
        out.values.emplace_back(kDocument + QLatin1String(name), value);
}

// Table markers name a workbook by the system name of its internal name.
QHash<QString, QString> workbookIdentifiers(const QSqlDatabase &db)
{
    // Keys are system names as they stand in markers, values the internal names as stored. When
    // two workbooks share a system name, the one with the higher id wins, because insert()
    // replaces the earlier entry.
    QHash<QString, QString> ids;
    QSqlQuery q = db::execute(db, QStringLiteral("select internal_name from datasheets where sys_deleted = 'no' order by id"),
                              {}, db::Access::Read);
    while (q.next()) {
        const QString internal = q.value(0).toString();
        ids.insert(MakeSystemName(UnQuotText(internal)), internal);
    }
    return ids;
}

} // namespace

// Reads the rectangle row by row, so every row of the table has the same number of cells.
office::MarkerTable workbookRangeTable(fw::WorkbookService &workbooks, const QString &workbook, const QString &range)
{
    const fw::CellsRect rect = workbooks.GetCellsRectFromRange(workbook, range, true);
    // An empty rectangle ends here, before the sheet is looked up.
    if (rect.isEmpty())
        return {};
    const QString sheet = workbooks.GetSheetNameFromRange(workbook, range);
    office::MarkerTable table;
    // Both bounds are inclusive: Top 2 and Bottom 4 give three rows.
    for (int row = rect.Top; row <= rect.Bottom; ++row) {
        QStringList cells;
        for (int col = rect.Left; col <= rect.Right; ++col)
            cells << VariantText(workbooks.GetCellValueByPoint(workbook, sheet, row, col));
        table << cells;
    }
    return table;
}

DocumentMarkerSource::DocumentMarkerSource(QSqlDatabase db, int documentId, fw::WorkbookService *workbooks, int typeId)
    : m_db(std::move(db)), m_documentId(documentId), m_workbooks(workbooks), m_typeId(typeId)
{
}

int DocumentMarkerSource::documentType() const
{
    // A type given by the window wins, even 0; the default -1 asks for the stored one. With -1 and
    // no stored document the result is 0, as it is when the document's row is missing.
    if (m_typeId >= 0 || m_documentId <= 0)
        return std::max(m_typeId, 0);
    QSqlQuery q = db::execute(m_db, QStringLiteral("select typ_dokumentu_id from dokumenty where id = ?"), {m_documentId},
                              db::Access::Read);
    return q.next() ? q.value(0).toInt() : 0;
}

// The contractor whose name sorts first, with the id deciding between equal names, so that
// repeated fillings pick the same one. Deleted links and deleted contractors are passed over; 0
// means there is none.
int DocumentMarkerSource::firstContractor() const
{
    if (m_documentId <= 0)
        return 0;
    QSqlQuery q = db::execute(m_db,
                              QStringLiteral("select DK.kontrahent_id from dokumenty_kontrahenci DK join kontrahenci K "
                                             "on K.id = DK.kontrahent_id where DK.dokument_id = ? and "
                                             "DK.sys_deleted = 'no' and K.sys_deleted = 'no' order by K.nazwa, K.id "
                                             "limit 1"),
                              {m_documentId}, db::Access::Read);
    return q.next() ? q.value(0).toInt() : 0;
}

TemplateMarkerSource::Menus DocumentMarkerSource::menus()
{
    Menus m;
    m.company = fieldItems(DaneFirmyFields(), kCompany, QStringLiteral("Nazwa firmy"));
    m.customer = fieldItems(KontrahentFields(), kCustomer, QStringLiteral("Nazwa kontrahenta"));
    m.customerExt = extItems(contractorFields(m_db), QStringLiteral("customer@"));
    m.documentExt = extItems(documentFields(m_db, documentType()), QStringLiteral("document@"));
    // Sorting by name and then id keeps the ranges of one workbook together, which the grouping
    // below depends on.
    QSqlQuery q = db::execute(m_db,
                              QStringLiteral("select D.name, D.internal_name, C.cells_range_name from datasheets D "
                                             "join datasheets_cells C on C.datasheet_id = D.id where "
                                             "D.sys_deleted = 'no' and C.operation_type = 'R' "
                                             "order by D.name, D.id, C.cells_range_name"),
                              {}, db::Access::Read);
    QString lastWorkbook;
    while (q.next()) {
        const QString internal = MakeSystemName(UnQuotText(q.value(1).toString()));
        // The test for an empty list is needed for the first row: its system name may be empty and
        // would then equal the initial `lastWorkbook`.
        if (m.tables.isEmpty() || lastWorkbook != internal) {
            m.tables.append({UnQuotText(q.value(0).toString()), {}});
            lastWorkbook = internal;
        }
        const QString range = UnQuotText(q.value(2).toString());
        // A range "Ceny" of the workbook "cennik" becomes "insert.table:cennik@Ceny".
        m.tables.last().ranges.append({range, QStringLiteral("insert.table:") + internal + QLatin1Char('@') + range, false});
    }
    return m;
}

office::MarkerValues DocumentMarkerSource::values()
{
    office::MarkerValues out;
    if (m_workbooks) {
        fw::WorkbookService *workbooks = m_workbooks;
        // The name map is copied into the callback, but the service is held by pointer and must
        // outlive the returned values. A workbook name missing from the map is passed on
        // unchanged.
        out.tables = [workbooks, ids = workbookIdentifiers(m_db)](const QString &workbook, const QString &range) {
            return workbookRangeTable(*workbooks, ids.value(workbook, workbook), range);
        };
    } else {
        // An empty table instead of an unset callback, so the filling can call `tables` without
        // testing it.
        out.tables = [](const QString &, const QString &) { return office::MarkerTable(); };
    }
    const QList<SqlFieldName> &company = DaneFirmyFields();
    // The company row with the highest id among those not deleted counts; when there is none, no
    // company values are added.
    QSqlQuery row = db::execute(m_db,
                                QStringLiteral("select %1 from dane_firmy where sys_deleted = 'no' order by id desc limit 1")
                                    .arg(selectList(company)),
                                {}, db::Access::Read);
    if (row.next())
        addRowValues(out, row, company, kCompany);
    // Without a contractor its markers stay in the text.
    if (const int contractor = firstContractor(); contractor > 0) {
        const QList<SqlFieldName> &customer = KontrahentFields();
        // The row is read by id alone because firstContractor has already passed over deleted
        // contractors.
        row = db::execute(m_db, QStringLiteral("select %1 from kontrahenci where id = ?").arg(selectList(customer)),
                          {contractor}, db::Access::Read);
        if (row.next())
            addRowValues(out, row, customer, kCustomer);
        addExtValues(out, m_db, QStringLiteral("kontrahenci"), contractor, contractorFields(m_db),
                     QStringLiteral("customer@"));
    }
    if (m_documentId > 0) {
        addDocumentValues(out, m_db, m_documentId);
        // The fields follow documentType(), so a type changed in the window decides which are
        // read, while their values come from the stored row.
        addExtValues(out, m_db, QStringLiteral("dokumenty"), m_documentId, documentFields(m_db, documentType()),
                     QStringLiteral("document@"));
    }
    // Added whether or not a document or contractor exists; the date is the server's, so the
    // workstation's clock does not matter.
    out.values.emplace_back(QStringLiteral("system@today"), VariantText(GetServerDate(m_db)));
    return out;
}

} // namespace arvena::documents
