/*
 * Checks the rows that RegisterDataChange adds to data_changes, using a real database and a
 * signed-on session. init() builds a new database, a user and a session for each test and
 * cleanup() removes them, so tests share no rows. A test writes through the session, then reads
 * back through historyRows(), which turns each row into one line that can be compared whole. That
 * reader selects record 7 alone, so the tests have to write their changes for that record.
 */
#include "platform/db/connection.h"
#include "shell/core/services/datachanges.h"
#include "shell/core/services/usersession.h"
#include "tests/support/dbfixture.h"

#include <QSqlQuery>
#include <QTest>

using namespace arvena;
using arvena::test::TestDatabase;

namespace {
// The history rows of record 7, oldest first, as "column|value|..." lines.
QStringList historyRows(const QSqlDatabase &db)
{
    // concat_ws leaves out a null together with its separator, so an empty field shows as "||"
    // only if it was stored as an empty string. The change date varies from run to run and is
    // reduced to t or f: written within the last minute or not.
    QSqlQuery q = db::execute(
        db, QStringLiteral("select concat_ws('|', user_id, change_type, table_name, record_id, record_description, "
                           "external_data, column_name, column_description, old_value, new_value, old_ids, new_ids, "
                           "change_date between localtimestamp - interval '1 minute' and localtimestamp) "
                           "from data_changes where record_id = 7 order by id"));
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    return rows;
}
} // namespace

class TestDataChanges : public QObject {
    Q_OBJECT
private:
    TestDatabase *m_database = nullptr;
    UserSession *m_session = nullptr;
    int m_userId = 0;

private slots:
    void init()
    {
        m_database = new TestDatabase;
        QVERIFY2(m_database->isValid(), qPrintable(m_database->error()));
        QSqlQuery q = db::execute(m_database->database(),
                                  QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, administrator) "
                                                 "values ('ewa', 'Ewa Nowak', 'no') returning id"));
        QVERIFY(q.next());
        // The database assigns the id, so the expected rows leave it out and the test puts it in
        // front at run time.
        m_userId = q.value(0).toInt();
        m_session = new UserSession(m_database->database());
        m_session->setConnected(true);
        m_session->openUserById(m_userId);
        m_session->setUserID(m_userId);
    }
    void cleanup()
    {
        delete m_session;
        delete m_database;
    }

    void writesOneRowPerChange_data()
    {
        QTest::addColumn<QChar>("type");
        QTest::addColumn<bool>("external");
        QTest::addColumn<QStringList>("texts"); // description, column, caption, old, new, old ids, new ids
        QTest::addColumn<QString>("row");
        // Six empty strings stand between "no" and the final t, hence the seven bars. The
        // description loses its outer blanks.
        QTest::newRow("added") << QChar('A') << false << QStringList{" Umowa ", "", "", "", "", "", ""}
                               << "|A|dokumenty|7|Umowa|no|||||||t";
        // The type 'm' is stored as M, the blank column name becomes empty, and quotes in
        // description, caption and values turn into numeric HTML entities.
        QTest::newRow("changed field with quotes, trimmed")
            << QChar('m') << false
            << QStringList{"Pismo O'Brien", " ", " Tytuł \"roboczy\" ", " stary ", "nowy 'tekst' ", "", ""}
            << "|M|dokumenty|7|Pismo O&#39;Brien|no||Tytuł &#34;roboczy&#34;|stary|nowy &#39;tekst&#39;|||t";
        // Only the ends of the id lists are trimmed: " 3 " becomes "3", while "3, 8 " keeps its
        // inner blank.
        QTest::newRow("linked rows")
            << QChar('M') << true
            << QStringList{"Umowa", " dokumenty_kategorie ", "Kategorie dokumentu", "Pilne", "Pilne, Archiwum", " 3 ",
                           "3, 8 "}
            << "|M|dokumenty|7|Umowa|yes|dokumenty_kategorie|Kategorie dokumentu|Pilne|Pilne, Archiwum|3|3, 8|t";
        QTest::newRow("deleted") << QChar('D') << false << QStringList{"Umowa", "", "", "", "", "", ""}
                                 << "|D|dokumenty|7|Umowa|no|||||||t";
    }
    void writesOneRowPerChange()
    {
        QFETCH(QChar, type);
        QFETCH(bool, external);
        QFETCH(QStringList, texts);
        QFETCH(QString, row);
        QVERIFY(DataChanges(*m_session)
                    .RegisterDataChange(type, QStringLiteral("dokumenty"), 7, texts[0], external, texts[1], texts[2],
                                        texts[3], texts[4], texts[5], texts[6]));
        // Comparing with a list of one also proves that the call wrote no second row.
        QCOMPARE(historyRows(m_database->database()), QStringList{QString::number(m_userId) + row});
    }

    // A row that cannot be written is reported and leaves the caller's
    // transaction usable.
    void failureKeepsTheCallersTransaction()
    {
        QSqlDatabase db = m_database->database();
        // PostgreSQL refuses further statements in a transaction once one has failed, so the
        // second call can succeed only if the first failure was confined to its own write.
        db::execute(db, QStringLiteral("begin"));
        // The table name is the only argument that differs between the two calls, so its 101
        // characters are what makes the first one fail.
        const QString tooLong(101, QLatin1Char('t'));
        QVERIFY(!DataChanges(*m_session).RegisterDataChange('M', tooLong, 7, "x", false, {}, "Opis", "a", "b", {}, {}));
        QVERIFY(
            DataChanges(*m_session).RegisterDataChange('M', "dokumenty", 7, "x", false, {}, "Opis", "a", "b", {}, {}));
        db::execute(db, QStringLiteral("commit"));
        QCOMPARE(historyRows(db).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDataChanges)
#include "tst_datachanges.moc"
