// The contractor rules without windows: the editors' masks, the letter a name
// is filed under, the category condition, the number check, links of
// documents to contractors, and two sessions storing one number at once.
#include "documents/core/contractorrules.h"
#include "platform/db/connection.h"
#include "tests/support/dbfixture.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

#include <atomic>
#include <thread>

using namespace arvena;
using namespace arvena::documents;
using arvena::test::TestDatabase;

namespace {
// Appends the returning clause itself, so the statement passed in must be a bare insert without
// one. A result without a row gives 0, which the tests never expect as a real id.
int insertId(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q = db::execute(db, sql + QStringLiteral(" returning id"), values);
    return q.next() ? q.value(0).toInt() : 0;
}

// First column of the first row. No row gives an invalid QVariant, which toInt() reads as 0 and
// toString() as "", so a comparison with those values cannot tell a missing row from a stored one.
QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q = db::execute(db, sql, values);
    return q.next() ? q.value(0) : QVariant();
}

// An empty number is bound as a typed null, not as '', so contractors made without a number do not
// share an empty one. The state goes straight into sys_deleted: 'no' is live, 'yes' deleted, and
// 'new' marks the rows that wait for their number in the two-session test.
int contractor(const QSqlDatabase &db, const QString &name, const QString &number = {},
               const QString &state = QStringLiteral("no"))
{
    return insertId(db,
                    QStringLiteral("insert into kontrahenci (nazwa, numer, sys_deleted, sys_user) values (?, ?, ?, 0)"),
                    {name, number.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(number), state});
}
} // namespace

class TestContractorRules : public QObject {
    Q_OBJECT
private:
    // Null between cleanup() and the next init(). Qt Test calls a _data function before init(), so
    // db() must not be used while rows are being declared.
    std::unique_ptr<TestDatabase> m_database;
    QSqlDatabase db() const { return m_database->database(); }

private slots:
    // Runs before every data row, not just once per test function, so each row starts with its own
    // database and nothing inserted by one row is seen by the next. When the check fails, Qt Test
    // skips the test body, which may therefore use db() without testing it again.
    void init()
    {
        m_database = std::make_unique<TestDatabase>();
        QVERIFY2(m_database->isValid(), qPrintable(m_database->error()));
    }
    void cleanup() { m_database.reset(); }

    void masks_data();
    void masks();
    void nameLetter_data();
    void nameLetter();
    void categoryCondition_data();
    void categoryCondition();
    void numberCheck_data();
    void numberCheck();
    void documentLinks();
    void twoSessionsStoringOneNumber();
};

// The mask travels as a column, so one body serves all three editors. The masks limit characters
// and shape only: a tax number may be short or carry letters and dashes, while the statistical
// number takes digits alone.
void TestContractorRules::masks_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    const QString nip = contractorTaxNumberMask();
    const QString regon = contractorStatisticalMask();
    const QString mail = contractorEmailMask();
    QTest::newRow("nip digits and dashes") << nip << "123-456-78-19" << true;
    QTest::newRow("nip with country") << nip << "PL1234567819" << true;
    QTest::newRow("nip with a blank") << nip << "123 456" << false;
    QTest::newRow("nip with a slash") << nip << "123/45" << false;
    QTest::newRow("regon digits") << regon << "123456785" << true;
    QTest::newRow("regon with a letter") << regon << "12345678A" << false;
    QTest::newRow("regon with a dash") << regon << "123-456" << false;
    QTest::newRow("e-mail") << mail << "jan.kowalski@firma-abc.pl" << true;
    QTest::newRow("e-mail with percent and underscore") << mail << "biuro_1%x@firma.com" << true;
    // The last part of the domain has six letters here, so a mask that allows only two to four
    // would fail this row.
    QTest::newRow("e-mail of a long domain") << mail << "kontakt@muzeum.museum" << true;
    QTest::newRow("e-mail without domain") << mail << "jan@firma" << false;
    QTest::newRow("e-mail without user") << mail << "@firma.pl" << false;
    QTest::newRow("e-mail with a blank") << mail << "jan kowalski@firma.pl" << false;
    QTest::newRow("e-mail with two at signs") << mail << "jan@@firma.pl" << false;
}

void TestContractorRules::masks()
{
    QFETCH(QString, mask);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    // The mask has to cover the whole text. A plain search could accept "123 456" on the strength
    // of "123" alone.
    const QRegularExpression whole(QRegularExpression::anchoredPattern(mask));
    QCOMPARE(whole.match(text).hasMatch(), accepted);
}

// Names are given as they are stored, with quotes written as character references.
// "&#34;Gamma&#34; S.A." must skip the whole reference to reach G, not stop at "&" or "3"; "&#39;
// delta" must also skip the blank after it to reach D.
void TestContractorRules::nameLetter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("letter");
    QTest::newRow("plain") << "alfa"
                           << "A";
    QTest::newRow("leading blank") << "  beta"
                                   << "B";
    QTest::newRow("leading stored double quote") << "&#34;Gamma&#34; S.A."
                                                 << "G";
    QTest::newRow("leading stored apostrophe") << "&#39; delta"
                                               << "D";
    // Upper-casing has to work beyond ASCII, in the C++ function and in the database alike.
    QTest::newRow("Polish letter") << "żuraw"
                                   << "Ż";
    QTest::newRow("digit") << "3M"
                           << "3";
    QTest::newRow("only blanks") << "   "
                                 << "";
}

// The window's letter and the register's SQL file a name under the same tab.
void TestContractorRules::nameLetter()
{
    QFETCH(QString, name);
    QFETCH(QString, letter);
    QCOMPARE(contractorNameLetter(name), letter);
    // The SQL builder takes an expression, not a value, so the name is bound through a
    // placeholder; the cast gives it a type inside the generated SQL. toString() makes null and ""
    // alike, so the row of blanks accepts either from the database.
    QCOMPARE(scalar(db(), QStringLiteral("select %1").arg(contractorNameLetterSql(QStringLiteral("cast(? as text)"))),
                    {name})
                 .toString(),
             letter);
}

// With `sum` the subtree's ids are used and the node only decides whether contractors without a
// category are added, as they are for the root, -1. Without `sum` the subtree is ignored: node 2
// with subtree "2,3" gives "in (2)".
void TestContractorRules::categoryCondition_data()
{
    QTest::addColumn<bool>("sum");
    QTest::addColumn<int>("node");
    QTest::addColumn<bool>("isCategory");
    QTest::addColumn<QString>("subtree");
    QTest::addColumn<QString>("condition");
    QTest::newRow("root with subcategories") << true << -1 << false << "1,2"
                                             << "KK.kategoria_id in (1,2) or KK.kategoria_id is null";
    QTest::newRow("category with subcategories") << true << 1 << true << "1,2,3"
                                                 << "KK.kategoria_id in (1,2,3)";
    // An empty list would produce "in ()", which is not valid SQL, so -1 stands in for it.
    QTest::newRow("empty tree with subcategories") << true << -1 << false << ""
                                                   << "KK.kategoria_id in (-1) or KK.kategoria_id is null";
    QTest::newRow("root alone") << false << -1 << false << "1,2"
                                << "KK.kategoria_id is null";
    QTest::newRow("category alone") << false << 2 << true << "2,3"
                                    << "KK.kategoria_id in (2)";
    // A node that is neither the root nor a category must select nobody. Comparing with -1 also
    // leaves out contractors without a category, since null = -1 is not true.
    QTest::newRow("other node alone") << false << 0 << false << ""
                                      << "KK.kategoria_id = -1";
}

void TestContractorRules::categoryCondition()
{
    QFETCH(bool, sum);
    QFETCH(int, node);
    QFETCH(bool, isCategory);
    QFETCH(QString, subtree);
    QFETCH(QString, condition);
    // The text is compared literally, so spacing and order count; a rewritten condition with the
    // same meaning needs new expected rows.
    QCOMPARE(contractorCategoryCondition(sum, node, isCategory, subtree), condition);
}

// The counter has three outcomes: the number read from the template's place, -1 when the number
// fits a template that has no counter, and null when there was no template or the check ended in
// an error.
void TestContractorRules::numberCheck_data()
{
    QTest::addColumn<QString>("numberTemplate");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QVariant>("counter");
    const QString tpl = QStringLiteral("K/{N4}/{RRRR}");
    // "0007" stands where the template has {N4}; the leading zeros are dropped and the counter is
    // 7.
    QTest::newRow("fits the template") << tpl << "K/0007/2026"
                                       << "" << QVariant(7);
    QTest::newRow("another prefix") << tpl << "X/0007/2026"
                                    << "Numer kontrahenta jest niezgodny z szablonem." << QVariant();
    QTest::newRow("template without counter") << "KONTR-{RRRR}"
                                              << "KONTR-2026"
                                              << "" << QVariant(-1);
    QTest::newRow("no template") << ""
                                 << "dowolny"
                                 << "" << QVariant();
    // Blanks count as no number. The template is set here too, yet the expected message is the one
    // for a missing number, so that test has to come before the template's.
    QTest::newRow("empty number") << tpl << "   "
                                  << "Nie zdefiniowano numeru kontrahenta." << QVariant();
    // The stored number is "k/0001/2026" with a small k; numbers that differ only in case collide.
    QTest::newRow("another live contractor's, other case")
        << ""
        << "K/0001/2026"
        << "W bazie występuje już podany numer kontrahenta." << QVariant();
    QTest::newRow("a deleted contractor's") << ""
                                            << "K/0002/2026"
                                            << "" << QVariant();
    QTest::newRow("its own") << ""
                             << "K/0003/2026"
                             << "" << QVariant();
}

void TestContractorRules::numberCheck()
{
    QFETCH(QString, numberTemplate);
    QFETCH(QString, number);
    QFETCH(QString, error);
    QFETCH(QVariant, counter);
    // These three exist for every row, so numbers in the table must avoid them unless a collision
    // is wanted. Gamma is the contractor being edited: its id is passed to the check so that its
    // own number does not count as taken.
    contractor(db(), QStringLiteral("Alfa"), QStringLiteral("k/0001/2026"));
    contractor(db(), QStringLiteral("Beta"), QStringLiteral("K/0002/2026"), QStringLiteral("yes"));
    const int own = contractor(db(), QStringLiteral("Gamma"), QStringLiteral("K/0003/2026"));
    const ContractorNumberCheck check = checkContractorNumber(db(), numberTemplate, number, own);
    QCOMPARE(check.error, error);
    // Compared before the values, because toInt() turns null into 0 and would hide the difference
    // between no counter and a counter of 0.
    QCOMPARE(check.counter.isNull(), counter.isNull());
    if (!counter.isNull())
        QCOMPARE(check.counter.toInt(), counter.toInt());
}

// Three picked: one linked already, one deleted, one new: one link is written,
// and the document's names follow; picking only linked ones writes nothing.
void TestContractorRules::documentLinks()
{
    const int doc = insertId(db(), QStringLiteral("insert into dokumenty (nazwa, sys_user) values ('Umowa', 0)"));
    const int linked = contractor(db(), QStringLiteral("Alfa"));
    const int deleted = contractor(db(), QStringLiteral("Beta"), {}, QStringLiteral("yes"));
    const int fresh = contractor(db(), QStringLiteral("Gamma"));
    db::execute(db(), QStringLiteral("insert into dokumenty_kontrahenci (dokument_id, kontrahent_id) values (?, ?)"),
                {doc, linked});
    // The result is the id of a link row, not of a contractor; the next query looks it up to prove
    // that it belongs to Gamma.
    const int last = linkDocumentCustomers(db(), doc, {linked, deleted, fresh}, 0);
    QVERIFY(last > 0);
    QCOMPARE(
        scalar(db(), QStringLiteral("select kontrahent_id from dokumenty_kontrahenci where id = ?"), {last}).toInt(),
        fresh);
    // Alfa's old link and Gamma's new one. A third row would mean that Alfa was linked twice or
    // the deleted Beta was let in.
    QCOMPARE(
        scalar(db(), QStringLiteral("select count(*) from dokumenty_kontrahenci where dokument_id = ?"), {doc}).toInt(),
        2);
    // Alfa's link was inserted by plain SQL, so its name here shows that the list covers all the
    // document's links, not just those written by the call.
    QCOMPARE(scalar(db(), QStringLiteral("select customers_names from dokumenty where id = ?"), {doc}).toString(),
             QStringLiteral("Alfa, Gamma"));
    QCOMPARE(linkDocumentCustomers(db(), doc, {linked, fresh}, 0), 0);

    // Takes link ids and no document id, yet the document's names must still follow.
    unlinkDocumentCustomers(db(), {last});
    QCOMPARE(scalar(db(), QStringLiteral("select customers_names from dokumenty where id = ?"), {doc}).toString(),
             QStringLiteral("Alfa"));
}

// Two workstations store the same new number for their own new contractors at
// the same moment, round after round: exactly one of them gets it each time.
void TestContractorRules::twoSessionsStoringOneNumber()
{
    const int rounds = 25;
    std::atomic<int> stored{0};
    std::atomic<int> failures{0};
    QList<int> rows;
    // Two rows per round, so the sides never touch the same contractor: in round 3 side 0 uses row
    // 6 and side 1 row 7. The list is complete before the threads start and is only read by them.
    for (int i = 0; i < 2 * rounds; ++i)
        rows << contractor(db(), QStringLiteral("Nowy"), {}, QStringLiteral("new"));
    const QString tokens[2] = {m_database->issueToken(0), m_database->issueToken(0)};
    QVERIFY(!tokens[0].isEmpty() && !tokens[1].isEmpty());
    // Each thread opens a connection of its own under its own name, because a QSqlDatabase
    // connection may only be used in the thread that created it. Locals are captured by reference,
    // which holds because both threads are joined before the function returns.
    const auto workstation = [&](int side) {
        db::ScopedConnection connection(QStringLiteral("station%1").arg(side));
        QSqlDatabase conn = connection.database();
        // An exception leaving a std::thread would end the whole program, so it is counted here
        // and checked after the joins. The catch lies outside the loop: one error ends all
        // remaining rounds of that side.
        try {
            db::openDatabase(conn, m_database->settings(), m_database->name());
            db::execute(conn, QStringLiteral("select dbo.app_bind(?)"), {tokens[side]});
            for (int round = 0; round < rounds; ++round) {
                const QString number = QStringLiteral("K/%1").arg(round);
                const int row = rows.at(2 * round + side);
                // Under read committed each statement sees what was committed before it began, so
                // a later claim can see the other side's number. Claim and update share one
                // transaction, and the number stays invisible to the other side until the commit.
                db::execute(conn, QStringLiteral("begin isolation level read committed")); // as the window saves
                // An empty answer means the number may be stored. The losing side skips the
                // update, and its row stays 'new' without a number.
                if (claimContractorNumber(conn, number, row).isEmpty()) {
                    db::execute(conn,
                                QStringLiteral("update kontrahenci set numer = ?, sys_deleted = 'no' where id = ?"),
                                {number, row});
                    ++stored;
                }
                db::execute(conn, QStringLiteral("commit"));
            }
        } catch (const std::exception &e) {
            qWarning() << e.what();
            ++failures;
        }
    };
    // Nothing keeps the sides in step. The number depends on the round alone, so each one is still
    // sought by both, however the threads overlap.
    std::thread first(workstation, 0);
    std::thread second(workstation, 1);
    first.join();
    second.join();
    QCOMPARE(failures.load(), 0);
    QCOMPARE(stored.load(), rounds);
    // Needed beside the total: one number stored twice and another not at all would still add up
    // to 25, but would leave only 24 distinct ones.
    QCOMPARE(
        scalar(db(), QStringLiteral("select count(distinct lower(numer)) from kontrahenci where sys_deleted = 'no'"))
            .toInt(),
        rounds);
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestContractorRules)
#include "tst_contractorrules.moc"
