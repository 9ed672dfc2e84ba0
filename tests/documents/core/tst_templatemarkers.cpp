// The markers of a document's text files as a plain member reads them: the
// company, the document's first contractor by name, the document (an annex
// numbered after its main document), the additional fields of the contractor
// and of the document's type, the server's date and tables from workbook
// ranges; what the menus offer for them.
#include "documents/core/spreadsheets.h"
#include "documents/core/templatemarkers.h"
#include "platform/db/connection.h"
#include "platform/system/deployment.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "storage/ini/meminifile.h"
#include "tests/documents/datasheetfixture.h"
#include "tests/support/dbfixture.h"

#include <QSqlQuery>
#include <QTest>

using namespace arvena;
using namespace arvena::documents;
using arvena::test::MemberConnection;
using arvena::test::TestDatabase;

namespace {

// Appends the returning clause itself, so the statement must be an insert without one, into a
// table with an id column. Gives 0 when no row comes back.
int insert(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q = db::execute(db, sql + QStringLiteral(" returning id"), values);
    return q.next() ? q.value(0).toInt() : 0;
}

// Flattens a menu into one comparable string: caption=name pairs joined by "|", with "*" before a
// bold caption, as in "*NIP=company@tax_identification_number".
QString itemNames(const QList<TemplateMarkerSource::Item> &items)
{
    QStringList names;
    for (const TemplateMarkerSource::Item &item : items)
        names << (item.bold ? QStringLiteral("*") : QString()) + item.caption + QLatin1Char('=') + item.name;
    return names.join(QLatin1Char('|'));
}

} // namespace

// Each row gets a new database with one company, a document, its annex, two contractors and a
// workbook. The data is written through the fixture's own connection, while the markers are read
// through a member's session.
class TestTemplateMarkers : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<MemberConnection> m_member;
    std::unique_ptr<MemberConnection> m_service;
    // Holds on to both member connections, so it is created after them and released before them.
    std::unique_ptr<TSpreadsheetsHelper> m_workbooks;
    int m_type = 0;
    int m_document = 0;
    int m_annex = 0;

    QSqlDatabase db() const { return m_database->database(); }

    // Builds a new source on each call, so a change made to the database between two calls shows
    // in the second.
    QString filled(int document, const QString &text)
    {
        DocumentMarkerSource source(m_member->db(), document, m_workbooks.get());
        return office::fillPlainText(text, source.values());
    }

private slots:
    void init()
    {
        m_database = std::make_unique<TestDatabase>();
        QVERIFY2(m_database->isValid(), qPrintable(m_database->error()));
        // Ewa is no administrator, so what she may see depends on the rights row inserted further
        // down.
        const int user = insert(db(), "insert into uzytkownicy (login, imie_nazwisko, administrator) "
                                      "values ('ewa', 'Ewa Nowak', 'no')");
        // The fax consists of spaces only, for the row that expects such a value to count as
        // blank.
        db::execute(db(), "update dane_firmy set nazwa = 'Vantorel sp. z o.o.', miasto = 'Kraków', "
                          "\"R1_imie_nazwisko\" = 'Jan Kowalski', fax = '   '");
        // Additional fields: a currency one of contractors, a text one of
        // documents offered by the type, and one of documents the type leaves out.
        db::execute(db(), "select dbo.add_field('kontrahenci', 'cln_kwota', 'R', 0)");
        // The columns must be added before the inserts below can fill them, as the document does
        // with cln_sprawa and the contractors with cln_kwota.
        db::execute(db(), "select dbo.add_field('dokumenty', 'cln_sprawa', 'T', 50)");
        db::execute(db(), "select dbo.add_field('dokumenty', 'cln_inne', 'T', 50)");
        insert(db(), "insert into app_fields (nazwa, nazwa_systemowa, table_name, field_name, field_type, ordering) "
                     "values ('Kwota umowy', null, 'kontrahenci', 'cln_kwota', 'R', 1)");
        // The id is kept to tie the field to the type. The marker znak_sprawy is the name in lower
        // case with an underscore for the space; the contractor's field has no system name and
        // takes its marker from nazwa.
        const int sprawa = insert(db(), "insert into app_fields (nazwa, nazwa_systemowa, table_name, field_name, "
                                        "field_type, ordering) values ('Znak sprawy', 'Znak Sprawy', 'dokumenty', "
                                        "'cln_sprawa', 'T', 1)");
        insert(db(), "insert into app_fields (nazwa, table_name, field_name, field_type, ordering) "
                     "values ('Inne', 'dokumenty', 'cln_inne', 'T', 2)");
        m_type = insert(db(), "insert into typy_dokumentow (nazwa) values ('Pismo')");
        // Ewa sees the documents of the type.
        insert(db(), "insert into uzytkownicy_uprawnienia_typy_dok (uzytkownik_id, typ_id) values (?, ?)", {user, m_type});
        insert(db(), "insert into typy_dokumentow_pola_dodatkowe (typ_id, pole_dodatkowe_id, ordering) values (?, ?, 1)",
               {m_type, sprawa});
        m_document = insert(db(),
                            "insert into dokumenty (nazwa, nr_rejestracyjny, typ_dokumentu_id, "
                            "uzytkownik_odpowiedzialny_id, data_dokumentu, cln_sprawa) values ('Umowa najmu', "
                            "'DOK/1/2026', ?, ?, '2026-12-18', 'ZS.1')",
                            {m_type, user});
        // Shares the type but is given no contractors and no value in cln_sprawa.
        m_annex = insert(db(),
                         "insert into dokumenty (nazwa, nr_rejestracyjny, aneks_do_id, nr_aneksu, typ_dokumentu_id) "
                         "values ('Aneks', 'DOK/1/2026', ?, 3, ?)",
                         {m_document, m_type});
        // Beta is inserted and linked before Alfa, so an order by id or by link would pick the
        // wrong one; only sorting by name gives Alfa.
        const int beta = insert(db(), "insert into kontrahenci (nazwa, miasto, cln_kwota) values ('Beta', 'Gdańsk', 7)");
        const int alfa = insert(db(), "insert into kontrahenci (nazwa, miasto, cln_kwota) values ('Alfa', 'Opole', 12.5)");
        for (int contractor : {beta, alfa})
            insert(db(), "insert into dokumenty_kontrahenci (dokument_id, kontrahent_id) values (?, ?)",
                   {m_document, contractor});
        const int sheet = test::addDatasheet(db(), "Kalkulacja");
        QVERIFY(test::addDatasheetRange(db(), sheet, "R", "ceny", "Arkusz1!A1:C4") > 0);
        QVERIFY(test::addDatasheetRange(db(), sheet, "R", "pusty", "Arkusz1!F1:G3") > 0);
        // A range of kind "W", which the table menu must leave out; the two of kind "R" are
        // offered.
        QVERIFY(test::addDatasheetRange(db(), sheet, "W", "zapis", "Arkusz1!B1") > 0);

        // Opened once the data is in place. Both sessions are bound to the same user below, and
        // the workbook helper takes one of each.
        m_member = std::make_unique<MemberConnection>(*m_database);
        m_service = std::make_unique<MemberConnection>(*m_database);
        QString error;
        for (const MemberConnection *c : {m_member.get(), m_service.get()})
            QVERIFY2(!m_database->bindSession(c->db(), user, &error).isEmpty(), qPrintable(error));
        m_workbooks = std::make_unique<TSpreadsheetsHelper>(m_service->db(), m_member->db(),
                                                            KeyProfiles(TMemIniFile()), user, DatasheetEncryptionKey());
    }
    // Releases in the reverse order of creation: the helper uses the connections, and those belong
    // to the database.
    void cleanup()
    {
        m_workbooks.reset();
        m_service.reset();
        m_member.reset();
        m_database.reset();
    }

    void fillsEachMarker_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("text");
        QTest::newRow("company") << "{company@name}" << "Vantorel sp. z o.o.";
        QTest::newRow("in capitals") << "{COMPANY@City}" << "Kraków";
        QTest::newRow("representative") << "{company@representative_1_name}" << "Jan Kowalski";
        // A known marker without a value becomes a line of underscores to be filled in by hand,
        // whether the value is spaces, as here, or was not set, as for the signature.
        QTest::newRow("blank value") << "{company@fax}" << "__________";
        QTest::newRow("first contractor by name") << "{customer@name}, {customer@city}" << "Alfa, Opole";
        QTest::newRow("contractor currency field") << "{customer@@kwota_umowy}" << "12,50";
        QTest::newRow("document") << "{document@name}" << "Umowa najmu";
        QTest::newRow("number") << "{document@number}" << "DOK/1/2026";
        QTest::newRow("date") << "{document@date}" << "18.12.2026";
        QTest::newRow("empty signature") << "{document@signature}" << "__________";
        QTest::newRow("responsible") << "{document@responsible_person}" << "Ewa Nowak";
        QTest::newRow("document field") << "{document@@znak_sprawy}" << "ZS.1";
        // A marker the source does not know stays in the text as written, unlike a known one with
        // no value.
        QTest::newRow("field the type leaves out") << "{document@@inne}" << "{document@@inne}";
        QTest::newRow("unknown marker") << "{document@nothing}" << "{document@nothing}";
        // Cells are separated by tabs and rows by line breaks. The range A1:C4 spans three columns
        // and four rows, of which two columns and three rows remain. The empty cell before 30
        // stays, because its column holds other values. The square brackets show where the
        // inserted text begins and ends.
        QTest::newRow("table trimmed of empty cells")
            << "[{insert.table:kalkulacja@ceny}]" << "[Cena\t10\nIlość\t3\n\t30]";
        QTest::newRow("range of empty cells") << "[{insert.table:kalkulacja@pusty}]" << "[]";
        // A table marker without its workbook leaves nothing behind, neither the marker nor
        // underscores.
        QTest::newRow("no such workbook") << "[{insert.table:brak@ceny}]" << "[]";
        // Table markers are matched by case, while {COMPANY@City} above is filled in spite of its
        // capitals.
        QTest::newRow("table marker in capitals") << "{INSERT.TABLE:kalkulacja@ceny}" << "{INSERT.TABLE:kalkulacja@ceny}";
    }
    void fillsEachMarker()
    {
        QFETCH(QString, marker);
        QFETCH(QString, text);
        QCOMPARE(filled(m_document, marker), text);
    }

    void todayIsTheServersDate()
    {
        // Compared with the date the database reports and not with the clock of the machine
        // running the test.
        QCOMPARE(filled(m_document, "{system@today}"), GetServerDate(db()).toString("dd.MM.yyyy"));
    }

    void annexIsNumberedAfterItsDocument()
    {
        QCOMPARE(filled(m_annex, "{document@number}"), QString("DOK/1/2026 - 3"));
        // Only the annex's own number is cleared. The main document still has one, yet the marker
        // turns blank: neither that number nor a bare " - 3" may appear.
        db::execute(db(), "update dokumenty set nr_rejestracyjny = '' where id = ?", {m_annex});
        QCOMPARE(filled(m_annex, "{document@number}"), QString("__________"));
    }

    // Customer markers stay literal when there is no contractor at all, while company and document
    // markers in the same text are still filled.
    void withoutContractorItsMarkersStay()
    {
        // The annex has no contractors of its own.
        QCOMPARE(filled(m_annex, "{customer@name} {customer@@kwota_umowy} {company@name} {document@name}"),
                 QString("{customer@name} {customer@@kwota_umowy} Vantorel sp. z o.o. Aneks"));
    }

    void menusOfferTheRecordsFields()
    {
        DocumentMarkerSource source(m_member->db(), m_document, m_workbooks.get());
        const TemplateMarkerSource::Menus menus = source.menus();
        // Exact sizes, so adding or removing a company or contractor field that the menu offers
        // means changing these numbers.
        QCOMPARE(menus.company.size(), 24);
        QCOMPARE(menus.company.constFirst().caption, QString("Nazwa firmy"));
        QVERIFY(menus.company.constFirst().bold);
        QCOMPARE(menus.customer.size(), 32);
        QCOMPARE(menus.customer.constFirst().caption, QString("Nazwa kontrahenta"));
        // Internal ids must not be offered, and an entry without a caption would be an empty menu
        // line.
        for (const auto &items : {menus.company, menus.customer})
            for (const TemplateMarkerSource::Item &item : items)
                QVERIFY2(!item.name.endsWith("@id") && !item.caption.isEmpty(), qPrintable(item.name));
        QVERIFY(itemNames(menus.company).contains("*NIP=company@tax_identification_number|"));
        // The separators on both sides pin the whole entry, and the missing "*" shows that it is
        // not bold.
        QVERIFY(itemNames(menus.customer).contains("|Telefon (1)=customer@phone|"));
        QCOMPARE(itemNames(menus.customerExt), QString("Kwota umowy=customer@@kwota_umowy"));
        QCOMPARE(itemNames(menus.documentExt), QString("Znak sprawy=document@@znak_sprawy"));
        QCOMPARE(menus.tables.size(), 1);
        QCOMPARE(menus.tables.constFirst().caption, QString("Kalkulacja arkusz"));
        // The empty range is offered too, since the menu lists ranges by name. The workbook's name
        // appears in lower case in the marker.
        QCOMPARE(itemNames(menus.tables.constFirst().ranges),
                 QString("ceny=insert.table:kalkulacja@ceny|pusty=insert.table:kalkulacja@pusty"));
        // A document of no type offers every live document field.
        DocumentMarkerSource untyped(m_member->db(), m_document, m_workbooks.get(), 0);
        // The last argument, 0, replaces the document's own type, so "Inne", which the type leaves
        // out, appears as well.
        QCOMPARE(itemNames(untyped.menus().documentExt),
                 QString("Znak sprawy=document@@znak_sprawy|Inne=document@@inne"));
    }
};

QTEST_GUILESS_MAIN(TestTemplateMarkers)
#include "tst_templatemarkers.moc"
