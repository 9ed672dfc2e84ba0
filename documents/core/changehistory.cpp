/*
 * Works out what changed in a document and hands the differences to DataChanges as history
 * records. On confirmation the stored row is read back and compared with the edited texts; for the
 * related lists a snapshot taken earlier is compared with a fresh read. The comparisons are free
 * functions without database access, and DocumentChangeHistory adds the reading, the status check
 * and the writing around them. Both sides of a comparison must be in the same form (date format,
 * yes/no marks, unquoted text), or an untouched field would be recorded as changed.
 */
#include "documents/core/changehistory.h"

#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/datachanges.h"

#include <QDateTime>
#include <QVariantList>

namespace arvena::documents {

namespace {
const QString kTable = QStringLiteral("dokumenty");

// The initialiser follows the member order of ChangeRecord. Field records leave the column and
// both id texts empty and are not external, unlike the list records of relatedListChanges.
ChangeRecord modified(const QString &caption, const QString &oldValue, const QString &newValue)
{
    return {QChar('M'), {}, caption, oldValue, newValue, {}, {}, false};
}

// A stored yes/no text as the history writes it: 'yes' is yes, anything else no.
QString storedYesNo(const QString &text)
{
    return yesNoMark(text == QLatin1String("yes"));
}
} // namespace

QString historyDateText(const QVariant &value, const QString &format)
{
    return value.isNull() ? QString() : value.toDateTime().toString(format);
}

// A null check box counts as no and gets a mark, while a null date or other value becomes an empty
// text. Both the stored and the edited value should pass through here so that they compare alike.
QString additionalFieldText(QChar fieldType, const QVariant &value, const QString &dateFormat)
{
    if (fieldType == QLatin1Char('C'))
        return storedYesNo(value.toString());
    if (fieldType == QLatin1Char('D'))
        return historyDateText(value, dateFormat);
    return value.isNull() ? QString() : value.toString();
}

// Number "15/A" with annex number 2 gives "15/A-2", provided the document is an annex of another
// one. If either annex value is 0, as it is for a null column, the plain number is returned.
QString DocumentTexts::fullNumber() const
{
    if (annexOf > 0 && annexNumber > 0)
        return number + QLatin1Char('-') + QString::number(annexNumber);
    return number;
}

QString DocumentTexts::recordDescription() const
{
    return name + QStringLiteral(" (") + fullNumber() + QLatin1Char(')');
}

QString yesNoMark(bool yes)
{
    return yes ? QStringLiteral("@#Y#@") : QStringLiteral("@#N#@");
}

QString editRightMark(int right)
{
    return QStringLiteral("@#") + QString::number(right) + QStringLiteral("#@");
}

// Compares by value and appends in a fixed order, which is the order of the records: name, number,
// the other texts, edit right, picked ids, visibility, then the additional fields as given. Equal
// values leave no trace, so an unchanged document yields an empty list.
QList<ChangeRecord> fieldChanges(const DocumentTexts &stored, const DocumentTexts &edited,
                                 const QList<AdditionalFieldTexts> &additional)
{
    QList<ChangeRecord> records;
    // Pairs a caption with the member it describes, so one comparison serves all these texts. The
    // captions go through fromUtf8 because some hold Polish letters.
    const std::pair<const char *, QString DocumentTexts::*> texts[] = {
        {"Nazwa", &DocumentTexts::name},
        {"Sygnatura", &DocumentTexts::signature},
        {"Opis", &DocumentTexts::description},
        {"Uwagi", &DocumentTexts::remarks},
        {"Data dodania", &DocumentTexts::addedDate},
        {"Data dokumentu", &DocumentTexts::documentDate},
        {"Data sygnalizacji", &DocumentTexts::signalDate},
        {"Data ważności", &DocumentTexts::validDate},
    };
    auto compareText = [&](const char *caption, const QString &oldValue, const QString &newValue) {
        if (oldValue != newValue)
            records.append(modified(QString::fromUtf8(caption), oldValue, newValue));
    };
    // The name is taken out of the loop so that the number can follow it directly; the loop
    // therefore starts at 1. The number is compared with its annex part, so changing only the
    // annex number also gives a "Numer" record.
    compareText(texts[0].first, stored.*texts[0].second, edited.*texts[0].second);
    compareText("Numer", stored.fullNumber(), edited.fullNumber());
    for (std::size_t i = 1; i < std::size(texts); ++i)
        compareText(texts[i].first, stored.*texts[i].second, edited.*texts[i].second);

    if (stored.editRight != edited.editRight)
        records.append(modified(QStringLiteral("Prawo do edycji i usuwania dokumentu"), editRightMark(stored.editRight),
                                editRightMark(edited.editRight)));
    // The id decides and the names are only what is shown. A type renamed in its own table, with
    // the same id on the document, gives no record.
    auto compareId = [&](const char *caption, int DocumentTexts::*id, QString DocumentTexts::*name) {
        if (stored.*id != edited.*id)
            records.append(modified(QString::fromUtf8(caption), stored.*name, edited.*name));
    };
    compareId("Poziom uprawnień", &DocumentTexts::levelId, &DocumentTexts::levelName);
    compareId("Typ dokumentu", &DocumentTexts::typeId, &DocumentTexts::typeName);
    compareId("Osoba odpowiedzialna", &DocumentTexts::responsibleId, &DocumentTexts::responsibleName);

    // Differing texts can mean the same: an empty text and 'no' both become the no mark. Comparing
    // the marks keeps such a pair out of the history.
    if (stored.onlyParticipants != edited.onlyParticipants) {
        const QString before = storedYesNo(stored.onlyParticipants);
        const QString after = storedYesNo(edited.onlyParticipants);
        if (before != after)
            records.append(
                modified(QStringLiteral("Dokument widoczny tylko dla uczestników postępowania"), before, after));
    }
    for (const AdditionalFieldTexts &field : additional)
        if (field.stored != field.edited)
            records.append(modified(QStringLiteral("###: ") + field.caption, field.stored, field.edited));
    return records;
}

// Here too the ids decide, so renaming a linked category or contractor is not recorded. A file's
// id line carries its version: "7;2" turning into "7;3" makes a record, and its name line goes
// from "(v1)" to "(v2)" because the name shows the version less one.
QList<ChangeRecord> relatedListChanges(const RelatedLists &before, const RelatedLists &now)
{
    struct List {
        const char *caption;
        const char *column;
        QString RelatedLists::*names;
        QString RelatedLists::*ids;
    };
    const List lists[] = {
        {"Kategorie dokumentu", "dokumenty_kategorie", &RelatedLists::categories, &RelatedLists::categoryIds},
        {"Kontrahenci", "dokumenty_kontrahenci", &RelatedLists::contractors, &RelatedLists::contractorIds},
        {"Pliki dokumentu", "pliki", &RelatedLists::files, &RelatedLists::fileIds},
    };
    QList<ChangeRecord> records;
    // For these records the column field holds the name of the table behind the list, and the last
    // value marks them as external.
    for (const List &list : lists)
        if (before.*list.ids != now.*list.ids)
            records.append({QChar('M'), QString::fromLatin1(list.column), QString::fromUtf8(list.caption),
                            before.*list.names, now.*list.names, before.*list.ids, now.*list.ids, true});
    return records;
}

// The writer is kept by reference, so it has to outlive this object.
DocumentChangeHistory::DocumentChangeHistory(const DataChanges &writer, QSqlDatabase db, QString dateFormat)
    : m_writer(writer), m_db(std::move(db)), m_dateFormat(std::move(dateFormat))
{
}

// Asks the database on each call, because the status may change while a window is open. A document
// without a status is read as an empty text and so is recorded; one whose row is not found is not.
bool DocumentChangeHistory::recordsChanges(int documentId) const
{
    QStringList row;
    if (GetSQLRowValues(SqlCommand(QStringLiteral("select coalesce(postepowanie_status, '') from dokumenty where id = ?"),
                                   {documentId}),
                        row, m_db)
        == 0)
        return false;
    return row.value(0) != QLatin1String("new") && row.value(0) != QLatin1String("run");
}

std::optional<DocumentTexts> DocumentChangeHistory::storedTexts(int documentId) const
{
    // The values are picked up below by position, so a column added or moved here shifts the
    // indexes there. Left joins keep the document readable when its level, type or responsible
    // person is not set; the name is then empty and the id 0.
    const QVariant rows = SQLToVarArray(
        SqlCommand(QStringLiteral("select D.nazwa, D.nr_rejestracyjny, D.aneks_do_id, D.nr_aneksu, D.sygnatura, D.opis, "
                                  "D.uwagi, D.data_dodania, D.data_dokumentu, D.data_sygnalizacji, D.data_waznosci, "
                                  "D.prawo_do_edycji, D.minimalny_poziom_id, P.nazwa, D.typ_dokumentu_id, T.nazwa, "
                                  "D.uzytkownik_odpowiedzialny_id, U.imie_nazwisko, D.widoczny_tylko_dla_uczestnikow "
                                  "from dokumenty D left join poziomy P on P.id = D.minimalny_poziom_id "
                                  "left join typy_dokumentow T on T.id = D.typ_dokumentu_id "
                                  "left join uzytkownicy U on U.id = D.uzytkownik_odpowiedzialny_id where D.id = ?"),
                   {documentId}),
        m_db);
    const QVariantList list = rows.toList();
    if (list.isEmpty())
        return std::nullopt;
    const QVariantList r = list.first().toList();
    // Stored texts are unquoted here to match what the editors show. The visibility value is taken
    // raw, since fieldChanges turns it into a mark itself.
    auto text = [&r](int i) { return UnQuotText(r.value(i).toString()); };
    DocumentTexts t;
    t.name = text(0);
    t.number = text(1);
    t.annexOf = r.value(2).toInt();
    t.annexNumber = r.value(3).toInt();
    t.signature = text(4);
    t.description = text(5);
    t.remarks = text(6);
    t.addedDate = historyDateText(r.value(7), m_dateFormat);
    t.documentDate = historyDateText(r.value(8), m_dateFormat);
    t.signalDate = historyDateText(r.value(9), m_dateFormat);
    t.validDate = historyDateText(r.value(10), m_dateFormat);
    t.editRight = r.value(11).toInt();
    t.levelId = r.value(12).toInt();
    t.levelName = text(13);
    t.typeId = r.value(14).toInt();
    t.typeName = text(15);
    t.responsibleId = r.value(16).toInt();
    t.responsibleName = text(17);
    t.onlyParticipants = r.value(18).toString();
    return t;
}

// For an edited document this has to run before the new values are saved: the old ones are read
// from the table during the call, and after saving both sides would be equal.
QList<ChangeRecord> DocumentChangeHistory::recordConfirmation(int documentId, bool added, const DocumentTexts &edited,
                                                              const QList<AdditionalFieldTexts> &additional) const
{
    // An added document is recorded whatever its status, since this branch comes before the status
    // check. Its description comes from the editors, so nothing is read back.
    if (added) {
        const QList<ChangeRecord> records{{QChar('A'), {}, {}, {}, {}, {}, {}, false}};
        write(documentId, edited.recordDescription(), records);
        return records;
    }
    if (!recordsChanges(documentId))
        return {};
    const std::optional<DocumentTexts> stored = storedTexts(documentId);
    if (!stored)
        return {};
    const QList<ChangeRecord> records = fieldChanges(*stored, edited, additional);
    // The records carry the description from before the edit, so a renamed document is described
    // by its old name and number.
    write(documentId, stored->recordDescription(), records);
    return records;
}

std::optional<RelatedLists> DocumentChangeHistory::snapshotRelatedLists(int documentId) const
{
    if (!recordsChanges(documentId))
        return std::nullopt;
    return readRelatedLists(documentId);
}

// The status is checked again, so a document that became 'new' or 'run' after the snapshot gets no
// list records. Without a snapshot there is nothing to compare with, and nothing is recorded.
QList<ChangeRecord> DocumentChangeHistory::recordRelatedListChanges(int documentId,
                                                                    const std::optional<RelatedLists> &snapshot) const
{
    if (!snapshot || !recordsChanges(documentId))
        return {};
    const QList<ChangeRecord> records = relatedListChanges(*snapshot, readRelatedLists(documentId));
    // The description costs another query, so it is read only when some list has changed.
    if (!records.isEmpty())
        if (const std::optional<DocumentTexts> stored = storedTexts(documentId))
            write(documentId, stored->recordDescription(), records);
    return records;
}

RelatedLists DocumentChangeHistory::readRelatedLists(int documentId) const
{
    // One statement for the six lists: each the lines of its column, in its order.
    const std::pair<QString RelatedLists::*, const char *> lists[] = {
        {&RelatedLists::categories, "select string_agg(coalesce(K.nazwa, ''), E'\\n' order by K.nazwa) from "
                                    "dokumenty_kategorie DK join kategorie_dokumentow K on K.id = DK.kategoria_id "
                                    "where DK.dokument_id = D.id"},
        {&RelatedLists::categoryIds, "select string_agg(coalesce(kategoria_id::text, ''), E'\\n' order by "
                                     "kategoria_id) from dokumenty_kategorie where dokument_id = D.id"},
        {&RelatedLists::contractors, "select string_agg(coalesce(K.nazwa, ''), E'\\n' order by K.nazwa) from "
                                     "dokumenty_kontrahenci DK join kontrahenci K on K.id = DK.kontrahent_id "
                                     "where DK.dokument_id = D.id"},
        {&RelatedLists::contractorIds, "select string_agg(coalesce(kontrahent_id::text, ''), E'\\n' order by "
                                       "kontrahent_id) from dokumenty_kontrahenci where dokument_id = D.id"},
        // A new version of a file counts as a change: its id carries the version.
        {&RelatedLists::files, "select string_agg(coalesce(nazwa_pliku || coalesce(' (v' || (wersja - 1) || ')', "
                               "''), ''), E'\\n' order by nazwa_pliku) from pliki where dokument_id = D.id and "
                               "sys_deleted = 'no'"},
        {&RelatedLists::fileIds, "select string_agg(id || ';' || coalesce(wersja, 0), E'\\n' order by id) from pliki "
                                 "where dokument_id = D.id and sys_deleted = 'no'"},
    };
    QStringList columns;
    // string_agg over no rows gives null; coalesce turns it into an empty text, so an empty list
    // compares equal to another empty one.
    for (const auto &list : lists)
        columns << QStringLiteral("coalesce((%1), '')").arg(QString::fromLatin1(list.second));
    QStringList row;
    // The id is bound once, in the one-row subquery D, and the six subselects refer to it as D.id.
    // A row therefore comes back even for a document with no links at all.
    GetSQLRowValues(SqlCommand(QStringLiteral("select %1 from (select ?::integer as id) D").arg(columns.join(", ")),
                               {documentId}),
                    row, m_db);
    RelatedLists l;
    // The columns were built from the same array, so position i in the row belongs to entry i;
    // adding a list there needs no change here.
    for (std::size_t i = 0; i < std::size(lists); ++i)
        l.*lists[i].first = row.value(int(i));
    return l;
}

// List changes are filed under the document as well: table and id are those of the document, and
// the linked table appears only in the record's column. An empty list writes nothing.
void DocumentChangeHistory::write(int documentId, const QString &description,
                                  const QList<ChangeRecord> &records) const
{
    for (const ChangeRecord &r : records)
        m_writer.RegisterDataChange(r.type, kTable, documentId, description, r.external, r.column, r.caption,
                                    r.oldValue, r.newValue, r.oldIds, r.newIds);
}

} // namespace arvena::documents
