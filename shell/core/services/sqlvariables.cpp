/*
 * Rewrites SQL with English placeholders into SQL for the real tables and columns. Names in braces
 * stand for tables and names in square brackets for columns: "select [customer@name] from
 * {customers}" becomes "select nazwa from kontrahenci". Fixed lists hold the built-in names;
 * ReadSqlVariableNames adds those of datasets and additional fields from the database. The
 * replacement works on plain text in a set order, without parsing, so a placeholder inside a
 * quoted SQL string is replaced too, and one that matches nothing stays as written.
 */
#include "shell/core/services/sqlvariables.h"

#include "platform/db/connection.h"

#include <QSqlQuery>

#include <utility>

namespace arvena {

namespace {

using Pairs = std::initializer_list<std::pair<const char *, const char *>>;

// Pairs is a view that does not own its array, so the texts are copied into QStrings that can be
// kept.
QList<SqlFieldName> fieldList(Pairs pairs)
{
    QList<SqlFieldName> list;
    for (const auto &[origin, column] : pairs)
        list.append({QString::fromUtf8(origin), QString::fromUtf8(column)});
    return list;
}

// Shared by the company and the contractor lists, whose tables name these columns alike.
const Pairs kRepresentatives = {
    {"representative_1_name", "R1_imie_nazwisko"}, {"representative_1_position", "R1_stanowisko"},
    {"representative_1_phone", "R1_telefon"},      {"representative_1_email", "R1_email"},
    {"representative_2_name", "R2_imie_nazwisko"}, {"representative_2_position", "R2_stanowisko"},
    {"representative_2_phone", "R2_telefon"},      {"representative_2_email", "R2_email"}};

// The representatives' columns were created with upper-case letters, so SQL
// must quote them; every other column is a plain lower-case name.
QString sqlColumn(const QString &column)
{
    // PostgreSQL folds unquoted names to lower case, so R1_telefon without quotes would be looked
    // up as r1_telefon. The test for capitals lets lower-case names pass as they are, and with
    // them the case expression in DocumentFields, which must not be quoted.
    return column != column.toLower() && db::isSafeIdentifier(column) ? db::quoteIdentifier(column) : column;
}

void replaceAll(QString &sql, const QString &placeholder, const QString &value)
{
    sql.replace(placeholder, value, Qt::CaseInsensitive);
}

void replaceFields(QString &sql, const QString &prefix, const QList<SqlFieldName> &fields)
{
    // The closing bracket is part of the searched text, so [customer@phone] does not touch
    // [customer@phone2] and the order of the list does not matter. Apart from the number of a
    // document, a bare column name goes in, so an alias in front still works: k.[customer@city]
    // becomes k.miasto.
    for (const SqlFieldName &f : fields)
        replaceAll(sql, QLatin1Char('[') + prefix + QLatin1Char('@') + f.origin + QLatin1Char(']'),
                   sqlColumn(f.column));
}

// table is the placeholder in braces and tableName the real table; column is the prefix before "@"
// in the square brackets.
struct FileGroup {
    const char *table;
    const char *tableName;
    const char *column;
    Pairs columns;
};

// The words shift their meaning here: "description" is nazwa, "name" is nazwa_pliku and "notes" is
// opis, whereas in DocumentFields "name" is nazwa and "description" is opis.
const FileGroup kFileGroups[] = {
    {"document.files",
     "pliki",
     "document.file",
     {{"id", "id"},
      {"parent_id", "dokument_id"},
      {"description", "nazwa"},
      {"name", "nazwa_pliku"},
      {"file", "plik"},
      {"transfer", "transfer"},
      {"notes", "opis"},
      {"creation_date", "data_dodania"},
      {"version", "wersja"}}},
    {"proceeding.step.files",
     "postepowania_etapy_pliki",
     "proceeding.step.file",
     {{"id", "id"},
      {"previous_id", "poprzednie_id"},
      {"parent_id", "postepowanie_etap_id"},
      {"description", "nazwa"},
      {"name", "nazwa_pliku"},
      {"file", "plik"},
      {"transfer", "transfer"},
      {"notes", "opis"},
      {"creation_date", "data_dodania"}}},
    {"customer.files",
     "kontrahenci_pliki",
     "customer.file",
     {{"id", "id"},
      {"parent_id", "kontrahent_id"},
      {"type_id", "rodzaj_pliku_id"},
      {"description", "nazwa"},
      {"name", "nazwa_pliku"},
      {"file", "plik"},
      {"transfer", "transfer"},
      {"notes", "opis"},
      {"creation_date", "data_dodania"},
      {"reminder_date", "data_sygnalizacji"},
      {"expiration_date", "data_waznosci"},
      {"reminder", "przypomnienie"}}},
};

void replaceFiles(QString &sql)
{
    // A quick way out for SQL without file placeholders, as the field lists below are built anew
    // on each run. It relies on the endings used in kFileGroups, ".files" for tables and ".file"
    // for columns; a group named otherwise could be skipped unless this test is widened.
    const QString lower = sql.toLower();
    if (!lower.contains(QLatin1String(".files}")) && !lower.contains(QLatin1String(".file@")))
        return;
    for (const FileGroup &g : kFileGroups) {
        replaceAll(sql, QLatin1Char('{') + QString::fromUtf8(g.table) + QLatin1Char('}'),
                   QString::fromUtf8(g.tableName));
        replaceFields(sql, QString::fromUtf8(g.column), fieldList(g.columns));
    }
}

} // namespace

const QList<SqlFieldName> &DaneFirmyFields()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. If threads meet here, C++ lets one build the list while the others wait.
    static const QList<SqlFieldName> fields = [] {
        QList<SqlFieldName> list = fieldList({{"id", "id"},
                                              {"name", "nazwa"},
                                              {"street", "ulica"},
                                              {"zip_code", "kod"},
                                              {"city", "miasto"},
                                              {"phone", "telefon"},
                                              {"phone2", "telefon2"},
                                              {"fax", "fax"},
                                              {"email", "email"},
                                              {"webpage", "www"},
                                              {"tax_identification_number", "nip"},
                                              {"statistical_identification_number", "regon"},
                                              {"company_registration_number", "urzedowy_nr_ewid"},
                                              {"registrar_name", "sad_gospodarczy"},
                                              {"bank_name", "bank_nazwa"},
                                              {"bank_account_number", "bank_numer"},
                                              {"bank_swift", "bank_swift"}});
        return list + fieldList(kRepresentatives);
    }();
    return fields;
}

// The prefix decides what a name means: "number" is the column numer here but a whole expression
// in DocumentFields.
const QList<SqlFieldName> &KontrahentFields()
{
    static const QList<SqlFieldName> fields = [] {
        QList<SqlFieldName> list = fieldList({{"id", "id"},
                                              {"name", "nazwa"},
                                              {"number", "numer"},
                                              {"supplier_number", "numer_dostawcy"},
                                              {"recipient_number", "numer_odbiorcy"},
                                              {"street", "ulica"},
                                              {"zip_code", "kod"},
                                              {"city", "miasto"},
                                              {"country", "kraj"},
                                              {"street2", "ulica2"},
                                              {"zip_code2", "kod2"},
                                              {"city2", "miasto2"},
                                              {"country2", "kraj2"},
                                              {"phone", "telefon"},
                                              {"phone2", "telefon2"},
                                              {"email", "email"},
                                              {"webpage", "www"},
                                              {"tax_identification_number", "nip"},
                                              {"statistical_identification_number", "regon"},
                                              {"company_registration_number", "urzedowy_nr_ewid"},
                                              {"registrar_name", "sad_gospodarczy"},
                                              {"personal_identity_number", "pesel"},
                                              {"bank_name", "bank_nazwa"},
                                              {"bank_account_number", "bank_numer"},
                                              {"bank_swift", "bank_swift"}});
        return list + fieldList(kRepresentatives);
    }();
    return fields;
}

// "number" adds the annex number when aneks_do_id is set, so "12/2024" with nr_aneksu 3 reads
// "12/2024 - 3"; null or 0 leaves the registration number alone. || gives null if either side is
// null. case ... end closes itself, so it fits into a larger expression without brackets.
const QList<SqlFieldName> &DocumentFields()
{
    static const QList<SqlFieldName> fields =
        fieldList({{"id", "id"},
                   {"name", "nazwa"},
                   {"number", "case when aneks_do_id is null or aneks_do_id = 0 then nr_rejestracyjny "
                              "else nr_rejestracyjny || ' - ' || nr_aneksu::text end"},
                   {"signature", "sygnatura"},
                   {"creation_date", "data_dodania"},
                   {"date", "data_dokumentu"},
                   {"notification_date", "data_sygnalizacji"},
                   {"expiration_date", "data_waznosci"},
                   {"description", "opis"},
                   {"notes", "uwagi"},
                   {"responsible_user_id", "uzytkownik_odpowiedzialny_id"},
                   {"editing_user_id", "sys_edit_user"},
                   {"status", "postepowanie_status"},
                   {"document_type_id", "typ_dokumentu_id"}});
    return fields;
}

const QList<SqlFieldName> &UserFields()
{
    static const QList<SqlFieldName> fields = fieldList({{"id", "id"},
                                                         {"login", "login"},
                                                         {"name", "imie_nazwisko"},
                                                         {"initials", "inicjaly"},
                                                         {"position", "stanowisko"},
                                                         {"email", "email"},
                                                         {"substitute_id", "zastepca_id"},
                                                         {"manager_id", "przelozony_id"},
                                                         {"notes", "uwagi"},
                                                         {"active", "aktywny"}});
    return fields;
}

// Takes rows marked sys_deleted = 'no', so the placeholder of a deleted dataset or field is not
// replaced and stays in the SQL.
SqlVariableNames ReadSqlVariableNames(const QSqlDatabase &db)
{
    SqlVariableNames names;
    QSqlQuery sets = db::execute(db, QStringLiteral("select system_name from datasets where sys_deleted = 'no'"), {},
                                 db::Access::Read);
    while (sets.next())
        names.datasets.append(sets.value(0).toString());
    // coalesce falls back to nazwa when nazwa_systemowa is null, not when it is empty. The
    // backslash makes like read "_" as a plain underscore instead of any one character. The order
    // by id settles which of two fields with the same name wins, as ReplaceSQLVariables goes
    // through them in this order.
    QSqlQuery fields = db::execute(
        db,
        QStringLiteral("select field_name, dbo.UnQuotText(coalesce(nazwa_systemowa, nazwa)) as nazwa from app_fields "
                       "where (table_name = 'kontrahenci' or table_name = 'dokumenty' or table_name = 'uzytkownicy' "
                       "or table_name like 'datasets\\_ext\\_%') and sys_deleted = 'no' order by id"),
        {}, db::Access::Read);
    while (fields.next())
        names.additionalFields.append({fields.value(1).toString(), fields.value(0).toString()});
    return names;
}

QString ReplaceSQLVariables(const QString &ASQL, const SqlVariableNames &names)
{
    QString sql = ASQL;
    replaceAll(sql, QStringLiteral("{company}"), QStringLiteral("dane_firmy"));
    replaceAll(sql, QStringLiteral("{customers}"), QStringLiteral("kontrahenci"));
    replaceAll(sql, QStringLiteral("{documents}"), QStringLiteral("dokumenty"));
    replaceAll(sql, QStringLiteral("{users}"), QStringLiteral("uzytkownicy"));
    // Runs after the four tables above, so a dataset named "users" finds {users} already turned
    // into uzytkownicy. The name becomes part of a table name and is skipped unless
    // isSafeIdentifier accepts it; {projekty} turns into datasets_ext_projekty.
    for (const QString &name : names.datasets) {
        const QString systemName = name.trimmed();
        if (db::isSafeIdentifier(systemName))
            replaceAll(sql, QLatin1Char('{') + systemName + QLatin1Char('}'),
                       QStringLiteral("datasets_ext_") + systemName);
    }
    replaceFields(sql, QStringLiteral("company"), DaneFirmyFields());
    replaceFields(sql, QStringLiteral("customer"), KontrahentFields());
    replaceFields(sql, QStringLiteral("document"), DocumentFields());
    replaceFields(sql, QStringLiteral("user"), UserFields());
    replaceAll(sql, QStringLiteral("{document_types}"), QStringLiteral("typy_dokumentow"));
    replaceAll(sql, QStringLiteral("[document_types@id]"), QStringLiteral("id"));
    replaceAll(sql, QStringLiteral("[document_types@name]"), QStringLiteral("nazwa"));
    // An empty name would search for "[]", which PostgreSQL uses in array types such as text[].
    // The placeholder names no table, so fields of the same name in two tables share it and the
    // first in the list is used. Built-in columns such as [customer@name] have been replaced by
    // now and cannot be taken over.
    for (const SqlAdditionalField &f : names.additionalFields) {
        const QString name = f.name.trimmed();
        const QString column = f.column.trimmed();
        if (!name.isEmpty() && db::isSafeIdentifier(column))
            replaceAll(sql, QLatin1Char('[') + name + QLatin1Char(']'), column);
    }
    replaceFiles(sql);
    return sql;
}

// Reads the names anew on each call, at the cost of two queries. For a run of statements, one
// result of ReadSqlVariableNames can serve the other overload many times.
QString ReplaceSQLVariables(const QString &ASQL, const QSqlDatabase &db)
{
    return ReplaceSQLVariables(ASQL, ReadSqlVariableNames(db));
}

} // namespace arvena
