/*
 * Checks which changes of a document end up in its history and in what form. init gives each test
 * a fresh database with one document, two users and a few lookup rows, and a signed-in session for
 * the writer. Tests then edit the document's texts or its related lists, let DocumentChangeHistory
 * compare them with the stored row or an earlier snapshot, and read the resulting data_changes
 * rows back as joined text. Lists need their snapshot before the change, while fields are compared
 * with what the database still holds.
 */
#include "documents/core/changehistory.h"
#include "platform/db/connection.h"
#include "shell/core/services/datachanges.h"
#include "shell/core/services/usersession.h"
#include "tests/support/dbfixture.h"

#include <QSqlQuery>
#include <QTest>

using namespace arvena;
using namespace arvena::documents;
using arvena::test::TestDatabase;

namespace {
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

// Null also reads as 0, so max(id) of an empty table gives 0.
int intValue(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q = db::execute(db, sql);
    return q.next() ? q.value(0).toInt() : 0;
}

// Takes a single insert without a closing semicolon, since the returning clause is appended to the
// text.
int insertReturningId(const QSqlDatabase &db, const QString &sql)
{
    return intValue(db, sql + QStringLiteral(" returning id"));
}
} // namespace

class TestChangeHistory : public QObject {
    Q_OBJECT
private:
    // Created in init and deleted in cleanup, so no test sees the rows or the session of another.
    TestDatabase *m_database = nullptr;
    UserSession *m_session = nullptr;
    DataChanges *m_writer = nullptr;
    int m_document = 0;
    // Ids of the fixture's rows by a short name.
    QHash<QString, int> m_ids;

    QSqlDatabase db() const { return m_database->database(); }
    // A new object per call, so nothing carries over between two calls except through the writer
    // and the database.
    DocumentChangeHistory history() const { return DocumentChangeHistory(*m_writer, db(), kDateFormat); }
    void exec(const QString &sql) { db::execute(db(), sql); }

    // The document's history, oldest first, as "type|description|column|caption|old|new|old ids|new ids|external".
    QStringList historyRows() const
    {
        // concat_ws leaves out null arguments together with their separator. coalesce turns them
        // into empty text, which keeps each value in its place.
        QSqlQuery q = db::execute(
            db(), QStringLiteral("select concat_ws('|', change_type, record_description, coalesce(column_name, ''), "
                                 "coalesce(column_description, ''), coalesce(old_value, ''), coalesce(new_value, ''), "
                                 "coalesce(old_ids, ''), coalesce(new_ids, ''), external_data) "
                                 "from data_changes where table_name = 'dokumenty' and record_id = ? order by id"),
            {m_document});
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString();
        return rows;
    }

    // The records as "caption|old|new".
    static QStringList shown(const QList<ChangeRecord> &records)
    {
        QStringList out;
        for (const ChangeRecord &r : records)
            out << r.caption + QLatin1Char('|') + r.oldValue + QLatin1Char('|') + r.newValue;
        return out;
    }

private slots:
    // Runs before each test and each data row.
    void init()
    {
        m_database = new TestDatabase;
        QVERIFY2(m_database->isValid(), qPrintable(m_database->error()));
        m_ids.insert("ewa", insertReturningId(db(), "insert into uzytkownicy (login, imie_nazwisko, administrator) "
                                                    "values ('ewa', 'Ewa Nowak', 'no')"));
        m_ids.insert("jan", insertReturningId(db(), "insert into uzytkownicy (login, imie_nazwisko, administrator) "
                                                    "values ('jan', 'Jan Kos', 'no')"));
        m_ids.insert("level", insertReturningId(db(), "insert into poziomy (nazwa, ordering) values ('Kierownik', 1)"));
        m_ids.insert("invoice", insertReturningId(db(), "insert into typy_dokumentow (nazwa) values ('Faktura')"));
        m_ids.insert("contract", insertReturningId(db(), "insert into typy_dokumentow (nazwa) values ('Umowa')"));
        // The name is stored with its apostrophe as &#39;. Number DOK/1 with annex number 2 reads
        // as DOK/1-2. The level and the dates other than the document's own are left unset for the
        // tests of empty values.
        m_document = insertReturningId(
            db(), QStringLiteral("insert into dokumenty (nazwa, nr_rejestracyjny, aneks_do_id, nr_aneksu, sygnatura, "
                                 "opis, data_dokumentu, prawo_do_edycji, typ_dokumentu_id, "
                                 "uzytkownik_odpowiedzialny_id, widoczny_tylko_dla_uczestnikow) values "
                                 "('Pismo O&#39;Brien', 'DOK/1', 5, 2, 'S-1', 'Opis', '2026-03-04 10:00', 1, %1, %2, "
                                 "'no')")
                      .arg(m_ids["invoice"])
                      .arg(m_ids["ewa"]));
        m_session = new UserSession(db());
        m_session->setConnected(true);
        m_session->openUserById(m_ids["ewa"]);
        m_session->setUserID(m_ids["ewa"]);
        m_writer = new DataChanges(*m_session);
    }
    void cleanup()
    {
        // Deleted in the reverse order of creation: the writer was built on the session, and the
        // session on the database.
        delete m_writer;
        delete m_session;
        delete m_database;
    }

    // The stored row read as its editors show it.
    void readsTheStoredRowAsTheEditorsShowIt()
    {
        const std::optional<DocumentTexts> t = history().storedTexts(m_document);
        QVERIFY(t);
        // The editors get the apostrophe itself, not the stored &#39;.
        QCOMPARE(t->name, "Pismo O'Brien");
        QCOMPARE(t->fullNumber(), "DOK/1-2");
        QCOMPARE(t->recordDescription(), "Pismo O'Brien (DOK/1-2)");
        QCOMPARE(t->documentDate, "04.03.2026");
        // A date that was never set is shown as empty text, and an unset level below has the id 0.
        QCOMPARE(t->addedDate, QString());
        QCOMPARE(t->typeName, "Faktura");
        QCOMPARE(t->responsibleName, "Ewa Nowak");
        QCOMPARE(t->levelId, 0);
        // An id without a document gives no value, so callers must test the result before using
        // it.
        QVERIFY(!history().storedTexts(m_document + 100));
    }

    void recordsEachChangedField_data()
    {
        // `field` picks an entry of the table of edits in the test, `value` is handed to it, and
        // `records` lists the expected "caption|old|new" texts.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("unchanged") << "" << "" << QStringList{};
        // Names are compared with regard to letter case.
        QTest::newRow("name in another letter case")
            << "name" << "pismo o'brien" << QStringList{"Nazwa|Pismo O'Brien|pismo o'brien"};
        QTest::newRow("annex number") << "annexNumber" << "3" << QStringList{"Numer|DOK/1-2|DOK/1-3"};
        // With no parent document the suffix goes: the annex number is still 2, yet the number
        // reads DOK/1.
        QTest::newRow("no longer an annex") << "annexOf" << "0" << QStringList{"Numer|DOK/1-2|DOK/1"};
        QTest::newRow("signature emptied") << "signature" << "" << QStringList{"Sygnatura|S-1|"};
        QTest::newRow("date entered") << "validDate" << "01.01.2027" << QStringList{"Data ważności||01.01.2027"};
        // Rights and yes/no values are recorded as marks between @# and #@, not as readable words.
        QTest::newRow("edit right") << "editRight" << "4"
                                    << QStringList{"Prawo do edycji i usuwania dokumentu|@#1#@|@#4#@"};
        QTest::newRow("type, by id with the names shown")
            << "type" << "contract" << QStringList{"Typ dokumentu|Faktura|Umowa"};
        QTest::newRow("level from none") << "level" << "level" << QStringList{"Poziom uprawnień||Kierownik"};
        QTest::newRow("responsible person")
            << "responsible" << "jan" << QStringList{"Osoba odpowiedzialna|Ewa Nowak|Jan Kos"};
        // The stored "no" and an empty text mean the same, so replacing one by the other is no
        // change.
        QTest::newRow("visibility text differs, meaning does not") << "onlyParticipants" << "" << QStringList{};
        QTest::newRow("visibility") << "onlyParticipants" << "yes"
                                    << QStringList{"Dokument widoczny tylko dla uczestników postępowania|@#N#@|@#Y#@"};
    }
    void recordsEachChangedField()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QStringList, records);
        DocumentTexts edited = *history().storedTexts(m_document);
        // The lambdas hold `edited` by reference and change it only when called, so one entry
        // alters one field and leaves the rest as stored.
        const QHash<QString, std::function<void()>> edits = {
            {"", [] {}},
            {"name", [&] { edited.name = value; }},
            {"annexNumber", [&] { edited.annexNumber = value.toInt(); }},
            {"annexOf", [&] { edited.annexOf = value.toInt(); }},
            {"signature", [&] { edited.signature = value; }},
            {"validDate", [&] { edited.validDate = value; }},
            {"editRight", [&] { edited.editRight = value.toInt(); }},
            {"type", [&] { edited.typeId = m_ids[value], edited.typeName = "Umowa"; }},
            {"level", [&] { edited.levelId = m_ids[value], edited.levelName = "Kierownik"; }},
            {"responsible", [&] { edited.responsibleId = m_ids[value], edited.responsibleName = "Jan Kos"; }},
            {"onlyParticipants", [&] { edited.onlyParticipants = value; }},
        };
        // A field name missing from the table would yield an empty std::function, and calling that
        // throws.
        edits[field]();
        QCOMPARE(shown(history().recordConfirmation(m_document, false, edited)), records);
        QStringList rows;
        // The stored rows have apostrophes as &#39; again. Their description stays "Pismo O'Brien
        // (DOK/1-2)" even when the name or number is what changed, so it comes from the row as it
        // was before the edit.
        for (const QString &r : records)
            rows << "M|Pismo O&#39;Brien (DOK/1-2)||" + QString(r).replace("'", "&#39;") + "|||no";
        QCOMPARE(historyRows(), rows);
    }

    // Additional fields come after the document's own, captioned with their row.
    void recordsChangedAdditionalFields()
    {
        // The document's own texts are left as stored, so records can come from the additional
        // fields alone. Pilne has the same mark before and after and gets none.
        const DocumentTexts edited = *history().storedTexts(m_document);
        const QList<AdditionalFieldTexts> fields{{"Kwota", "10,00", "12,50"},
                                                 {"Pilne", yesNoMark(false), yesNoMark(false)},
                                                 {"Zatwierdzone", yesNoMark(false), yesNoMark(true)}};
        QCOMPARE(shown(history().recordConfirmation(m_document, false, edited, fields)),
                 (QStringList{"###: Kwota|10,00|12,50", "###: Zatwierdzone|@#N#@|@#Y#@"}));
    }

    // An added document gets one record described from its editors, whatever its status.
    void addedDocumentGetsOneRecordFromItsEditors()
    {
        exec(QStringLiteral("update dokumenty set postepowanie_status = 'new' where id = %1").arg(m_document));
        DocumentTexts edited;
        edited.name = "Umowa najmu";
        edited.number = "UM/7";
        edited.annexOf = 3;
        edited.annexNumber = 1;
        // The second argument marks the document as added. No comparison by field takes place: one
        // "A" row is written with the column, caption, values and ids empty.
        QCOMPARE(history().recordConfirmation(m_document, true, edited).size(), 1);
        QCOMPARE(historyRows(), QStringList{"A|Umowa najmu (UM/7-1)|||||||no"});
    }

    void proceedingsGetNoFieldOrListRecords_data()
    {
        // An empty status stands for a plain document, stored as null. Being prepared or running
        // suppresses the records; a finished proceeding is recorded again.
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("document") << "" << true;
        QTest::newRow("being prepared") << "new" << false;
        QTest::newRow("running") << "run" << false;
        QTest::newRow("finished") << "fin" << true;
    }
    void proceedingsGetNoFieldOrListRecords()
    {
        QFETCH(QString, status);
        QFETCH(bool, recorded);
        exec(QStringLiteral("update dokumenty set postepowanie_status = nullif('%1', '') where id = %2")
                 .arg(status)
                 .arg(m_document));
        DocumentTexts edited = *history().storedTexts(m_document);
        // Taken before the category is linked. Without a snapshot there is nothing to compare with
        // later, so an absent one also tells recordRelatedListChanges to write nothing.
        const std::optional<RelatedLists> snapshot = history().snapshotRelatedLists(m_document);
        QCOMPARE(snapshot.has_value(), recorded);
        edited.name = "Nowa nazwa";
        exec(QStringLiteral("insert into kategorie_dokumentow (nazwa) values ('Pilne');"
                            "insert into dokumenty_kategorie (dokument_id, kategoria_id) "
                            "select %1, id from kategorie_dokumentow")
                 .arg(m_document));
        history().recordConfirmation(m_document, false, edited);
        history().recordRelatedListChanges(m_document, snapshot);
        // Two rows are one for the new name and one for the category list.
        QCOMPARE(historyRows().size(), recorded ? 2 : 0);
    }

    // Lists changed while the window was open, against the snapshot of its activation.
    void recordsChangedRelatedLists_data()
    {
        // The texts hold placeholders such as :doc and :archive, replaced by the test before use;
        // they are not bound SQL parameters.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("rows");
        const QString categories = "M|Pismo O&#39;Brien (DOK/1-2)|dokumenty_kategorie|Kategorie dokumentu|";
        const QString files = "M|Pismo O&#39;Brien (DOK/1-2)|pliki|Pliki dokumentu|";
        QTest::newRow("nothing") << "" << QStringList{};
        // The lists are compared as they stand at the two moments, so steps that cancel out leave
        // no record.
        QTest::newRow("category added and removed again")
            << "insert into dokumenty_kategorie (dokument_id, kategoria_id) values (:doc, :archive);"
               "delete from dokumenty_kategorie where kategoria_id = :archive"
            << QStringList{};
        // The whole list is recorded before and after, one entry per line. Archiwum comes before
        // Pilne by name, and the ids follow the same order as the names.
        QTest::newRow("category added")
            << "insert into dokumenty_kategorie (dokument_id, kategoria_id) values (:doc, :archive)"
            << QStringList{categories + "Pilne|Archiwum\nPilne|:urgent|:archive\n:urgent|yes"};
        // The name alone would hide this change, so the version is part of the text, v0 to v1, and
        // of the id, ;1 to ;2.
        QTest::newRow("new version of a file, same name")
            << "update pliki set plik = 'x2' where dokument_id = :doc" << QStringList{files + "a.pdf (v0)|a.pdf (v1)|"
                                                                                      ":file;1|:file;2|yes"};
        // Marking the file as deleted takes it off the list, though its row stays in the table.
        QTest::newRow("file deleted") << "update pliki set sys_deleted = 'yes' where dokument_id = :doc"
                                      << QStringList{files + "a.pdf (v0)||:file;1||yes"};
        // The contractor's id is unknown until the insert has run, so it has a placeholder of its
        // own.
        QTest::newRow("contractor added")
            << "insert into kontrahenci (nazwa) values ('Alfa');"
               "insert into dokumenty_kontrahenci (dokument_id, kontrahent_id) select :doc, id from kontrahenci"
            << QStringList{"M|Pismo O&#39;Brien (DOK/1-2)|dokumenty_kontrahenci|Kontrahenci||Alfa||:contractor|yes"};
    }
    void recordsChangedRelatedLists()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, rows);
        // Every row starts with Pilne linked, Archiwum available but not linked, and one file.
        const int archive = insertReturningId(db(), "insert into kategorie_dokumentow (nazwa) values ('Archiwum')");
        const int urgent = insertReturningId(db(), "insert into kategorie_dokumentow (nazwa) values ('Pilne')");
        const int file = insertReturningId(
            db(), QStringLiteral("insert into pliki (dokument_id, nazwa_pliku, plik) values (%1, 'a.pdf', 'x1')")
                      .arg(m_document));
        exec(QStringLiteral("insert into dokumenty_kategorie (dokument_id, kategoria_id) values (%1, %2)")
                 .arg(m_document)
                 .arg(urgent));
        // Works on its own copy of the text. With a file id of 7, ":file;1" becomes "7;1".
        auto fill = [&](QString text) {
            return text.replace(":doc", QString::number(m_document))
                .replace(":archive", QString::number(archive))
                .replace(":urgent", QString::number(urgent))
                .replace(":file", QString::number(file));
        };
        // Must precede the change, which would otherwise already be part of the state to compare
        // with.
        const std::optional<RelatedLists> snapshot = history().snapshotRelatedLists(m_document);
        QVERIFY(snapshot);
        if (!change.isEmpty())
            exec(fill(change));
        history().recordRelatedListChanges(m_document, snapshot);
        // Read after the change, since that is what creates the contractor. Rows without one get 0
        // here and don't use it.
        const QString contractor = QString::number(intValue(db(), "select max(id) from kontrahenci"));
        QStringList expected;
        for (const QString &r : rows)
            expected << fill(r).replace(":contractor", contractor);
        QCOMPARE(historyRows(), expected);
    }
};

// These tests open no window, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestChangeHistory)
#include "tst_changehistory.moc"
