/*
 * Runs single audit entries through DataAuditApproval against a real database and checks what is
 * left in the record and in the entry. For each row the test inserts a client and an entry, loads
 * the entry with pending() and hands it to approve() inside a transaction that the test itself
 * opens and commits. The entry carries a digest of the value it was written for, and the
 * comparison of that digest with the record decides between applying and skipping.
 */
#include "framework/core/transaction.h"
#include "platform/system/exception.h"
#include "shell/core/helpers/passwords.h"
#include "shell/logs/core/dataauditapproval.h"
#include "tests/support/frameworkfixture.h"

#include <QTest>

using namespace arvena;
using namespace arvena::test;
using logs::DataAuditApproval;

// The approval without its window: what one entry does to its record and to
// itself. Runs in the sanitizer build too.
class TestDataAuditApproval : public QObject {
    Q_OBJECT
private slots:
    void oneEntry_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("audited"); // the value the entry was written for
        QTest::addColumn<int>("outcome");     // -1: refused with an exception
        QTest::addColumn<QString>("notes");   // the record's notes afterwards
        QTest::addColumn<QString>("approved");
        QTest::newRow("record holds the audited value")
            << "uwagi"
            << "stare" << int(DataAuditApproval::Outcome::Applied) << "poprawione"
            << "yes";
        // The digest is of "inne" while the record holds "stare". This is an ordinary outcome and
        // not an exception, so the transaction is committed, with nothing changed.
        QTest::newRow("record changed since") << "uwagi"
                                              << "inne" << int(DataAuditApproval::Outcome::RecordChanged) << "stare"
                                              << "no";
        // The name of the client is "Firma", so the digest would match. The entry is refused
        // because of its field, not because of a changed value.
        QTest::newRow("field not audited") << "nazwa"
                                           << "Firma" << -1 << "stare"
                                           << "no";
    }
    void oneEntry()
    {
        QFETCH(QString, field);
        QFETCH(QString, audited);
        QFETCH(int, outcome);
        QFETCH(QString, notes);
        QFETCH(QString, approved);
        FrameworkFixture f(QStringLiteral("system_data_audits"));
        const int client = f.insert(QStringLiteral(
            "insert into kontrahenci (nazwa, uwagi, sys_user) values ('Firma', 'stare', 0) returning id"));
        const int id = f.insert(QStringLiteral("insert into sys_data_audits (user_id, user_login, module, approved, "
                                               "record_table, record_id, record_title, field_name, field_title, "
                                               "field_value, field_hash, sys_user) values (?, 'anna', "
                                               "'moduly_kontrahenci', 'no', 'kontrahenci', ?, 'Firma', ?, 'Pole', "
                                               "'poprawione', ?, ?) returning id"),
                                {f.userId, client, field, ValueHash(audited), f.userId});
        const DataAuditApproval approval(f.db());
        // The second id names no entry, so the single result shows that unknown ids are left out
        // without an error.
        const QList<DataAuditApproval::Entry> pending = approval.pending({id, id + 100});
        QCOMPARE(pending.size(), 1);
        {
            // The scope ends the transaction before the results are read: by commit() after an
            // outcome, by the destructor alone after a refusal.
            fw::Transaction tx(f.db());
            if (outcome < 0) {
                QVERIFY_THROWS_EXCEPTION(Exception, approval.approve(pending.first()));
            } else {
                // Compared as int because the column also has to hold -1 for the refusal.
                QCOMPARE(int(approval.approve(pending.first())), outcome);
                tx.commit();
            }
        }
        QCOMPARE(f.value(QStringLiteral("select uwagi from kontrahenci where id = ?"), {client}).toString(), notes);
        QCOMPARE(f.value(QStringLiteral("select approved from sys_data_audits where id = ?"), {id}).toString(),
                 approved);
    }
};

QTEST_MAIN(TestDataAuditApproval)
#include "tst_dataauditapproval.moc"
