/*
 * Tests the outgoing mail queue against a real test database. Each test gets a new database, a
 * file store on it and a queue that uses both, calls the queue directly or through the script mail
 * functions, and then reads the mail and attachment tables with plain SQL. Attachments come from
 * two sources: files in the store, named by a letter, a hash sign and an id, and files on disk,
 * named by path. A refused mail must return its own code and leave no mail behind.
 */
#include "framework/mail/mailqueue.h"
#include "framework/mail/scriptmail.h"
#include "shell/core/helpers/systemhelpers.h"
#include "shell/core/services/storedfiles.h"
#include "storage/ini/meminifile.h"
#include "storage/memorystream.h"
#include "tests/support/dbfixture.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace arvena;
using arvena::mail::MailQueue;
using arvena::test::TestDatabase;

namespace {
// Given to both the file store and the queue; the mail must come out with this id as its user.
const int UserId = 4;

// The file store needs key settings to be built. They come from an ini held in memory, so the
// tests do not depend on any settings file.
KeyProfiles profiles()
{
    TMemIniFile ini;
    ini.SetStrings({QStringLiteral("[Database]"), QStringLiteral("BinaryDataPassword=#4B6C75637A")});
    return KeyProfiles(ini);
}
} // namespace

class TestMailQueue : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<StoredFiles> m_files;
    // Built from a reference to the file store, so it must be released before the store, and the
    // store before the database.
    std::unique_ptr<MailQueue> m_queue;
    QStringList m_written;
    QTemporaryDir m_temp;

    QSqlDatabase db() const { return m_database->database(); }
    // Gives the first column of the first row, or an invalid value if the statement fails or has
    // no rows, which toInt() turns into 0. It also runs inserts with "returning id", so that a
    // test gets a new id in one step.
    QVariant value(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec() || !q.next())
            return {};
        return q.value(0);
    }
    int mailCount() const { return value(QStringLiteral("select count(*) from mails")).toInt(); }

    // A file of `size` bytes in a folder the client attaches from.
    QString tempFile(const QString &name, qint64 size)
    {
        const QString path = tempFolderPath(TempFolder::Attachments) + u'/' + name;
        // The file is closed when this object goes out of scope, so its full size is on disk
        // before a caller queues it.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(size, 'x')) != size)
            qWarning() << "cannot write" << path;
        // Noted even when the write failed, so that cleanup also removes a partly written file.
        m_written << path;
        return path;
    }
    int document(const QString &name) const
    {
        return value(QStringLiteral("insert into dokumenty (nazwa) values (?) returning id"), {name}).toInt();
    }
    // Stores the content as a file of the given document and returns its id, which tests put after
    // "D#" to attach it.
    int storedFile(int documentId, const QByteArray &content, const QString &name)
    {
        TMemoryStream stream(content);
        return m_files->InternalAddFileFromStream(&stream, name, name, u'D', documentId);
    }
    // Everything but the attachments and the parent is fixed and valid, so a refusal can only come
    // from those two. The reply address is given, which spares the tests a company row.
    int queue(const QString &attachments, int parentId = 0)
    {
        return m_queue->QueueMail(QStringLiteral("Ewa"), QStringLiteral("ewa@example.pl"), QStringLiteral("Temat"),
                                  QStringLiteral("Treść"), {}, QStringLiteral("biuro@example.pl"), attachments, false,
                                  parentId, QStringLiteral("SC"));
    }

private slots:
    // The client's temporary folders of this test alone: other tests empty the shared ones.
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        // Qt takes its temporary folder from TMPDIR on Unix. The variable must be set before the
        // reset, or the folder chosen again would still be the shared one.
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        ResetPrivateTempFolder();
    }
    void init()
    {
        m_database = std::make_unique<TestDatabase>();
        // A failed check here makes Qt Test skip the test function itself, so no test runs on a
        // missing database.
        QVERIFY2(m_database->isValid(), qPrintable(m_database->error()));
        m_files = std::make_unique<StoredFiles>(db(), profiles(), UserId);
        m_queue = std::make_unique<MailQueue>(db(), *m_files, UserId);
    }
    void cleanup()
    {
        // Disk files outlive the database, so they are removed by hand. For a link, only the link
        // goes and not its target.
        for (const QString &path : std::as_const(m_written))
            QFile::remove(path);
        m_written.clear();
        m_queue.reset();
        m_files.reset();
        m_database.reset();
    }

    void storesTheMailAsTheQueueExpectsIt()
    {
        QSqlQuery company(db());
        // Two live addresses and a deleted one, with blanks around the live ones. The mail below
        // is queued with a blank reply address and must take one from here.
        QVERIFY(company.exec("insert into dane_firmy (email, sys_deleted) values (' stare@firma.pl ', 'no'), "
                             "(' biuro@firma.pl ', 'no'), ('usuniete@firma.pl', 'yes')"));
        const int id =
            m_queue->QueueMail(QStringLiteral("   "), QStringLiteral("  jan@example.pl "), QStringLiteral("Umowa 'A'"),
                               QStringLiteral("Linia<br>\"druga\""), QStringLiteral("a@x.pl, b@x.pl;c@x.pl , d@x.pl"),
                               QStringLiteral("  "), {}, true, 12, QStringLiteral("MA"));
        QVERIFY(id > 0);
        QSqlQuery q(db());
        QVERIFY(q.exec(QStringLiteral("select recipient_name, recipient_mail, reply_mail, cc_mail_1, cc_mail_2, "
                                      "cc_mail_3, priority, subject, message, sent, parent_type, parent_id, user_id, "
                                      "sys_deleted, date_add is not null from mails where id = %1")
                           .arg(id)));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("jan@example.pl")); // a name of blanks becomes the address
        QCOMPARE(q.value(1).toString(), QStringLiteral("jan@example.pl"));
        // Of the two live rows the later one is used, trimmed; the deleted row is passed over
        // although it was added last.
        QCOMPARE(q.value(2).toString(), QStringLiteral("biuro@firma.pl"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("a@x.pl"));
        QCOMPARE(q.value(4).toString(), QStringLiteral("b@x.pl"));
        QCOMPARE(q.value(5).toString(), QStringLiteral("c@x.pl")); // the fourth is dropped
        // The priority flag is stored as 1; copyAddresses shows that a mail without it gets 3.
        QCOMPARE(q.value(6).toInt(), 1);
        QCOMPARE(q.value(7).toString(), QStringLiteral("Umowa &#39;A&#39;"));
        // Quotes become entities, but tags such as <br> stay as they are, and the text is wrapped
        // into a whole HTML page.
        QCOMPARE(q.value(8).toString(), QStringLiteral("<html><body>Linia<br>&#34;druga&#34;</body></html>"));
        QCOMPARE(q.value(9).toString(), QStringLiteral("no"));
        QCOMPARE(q.value(10).toString(), QStringLiteral("MA"));
        QCOMPARE(q.value(11).toInt(), 12);
        QCOMPARE(q.value(12).toInt(), UserId);
        QCOMPARE(q.value(13).toString(), QStringLiteral("no"));
        QVERIFY(q.value(14).toBool());
    }

    void copyAddresses_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("copies");
        QTest::newRow("none") << QString() << QStringList{"", "", ""};
        QTest::newRow("one") << " a@x.pl " << QStringList{"a@x.pl", {}, {}};
        QTest::newRow("commas") << "a@x.pl,b@x.pl" << QStringList{"a@x.pl", "b@x.pl", {}};
        // Only commas and semicolons separate addresses. Two addresses with a blank between them
        // stay together and take up one of the three places.
        QTest::newRow("blanks do not separate") << "a@x.pl b@x.pl;c@x.pl" << QStringList{"a@x.pl b@x.pl", "c@x.pl", {}};
        // The places are counted before empty items are looked at, so the third address stays in
        // the third column and does not move up.
        QTest::newRow("empty item keeps its place") << "a@x.pl;;c@x.pl" << QStringList{"a@x.pl", {}, "c@x.pl"};
    }
    void copyAddresses()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, copies);
        const int id = m_queue->QueueMail({}, QStringLiteral("jan@example.pl"), {}, {}, list, QStringLiteral("r@x.pl"),
                                          {}, false, 0, QStringLiteral("SC"));
        QVERIFY(id > 0);
        // The replacement text makes a database null visible: an unused copy column must hold an
        // empty string, not null.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(
                value(QStringLiteral("select coalesce(cc_mail_%1, '<null>') from mails where id = ?").arg(i + 1), {id})
                    .toString(),
                copies.at(i));
        QCOMPARE(value(QStringLiteral("select priority from mails where id = ?"), {id}).toInt(), 3);
    }

    void noRecipientQueuesNothing()
    {
        // An address of blanks counts as no address, even when a name is given.
        QCOMPARE(m_queue->QueueMail(QStringLiteral("Jan"), QStringLiteral("   "), QStringLiteral("T"), {}, {}, {}, {},
                                    false, 0, QStringLiteral("SC")),
                 int(mail::NotQueued));
        QCOMPARE(mailCount(), 0);
    }

    void attachmentLimit_data()
    {
        QTest::addColumn<qint64>("storedSize");
        QTest::addColumn<qint64>("diskSize");
        QTest::addColumn<bool>("queued");
        // The limit itself is still allowed, and one byte more is refused.
        QTest::newRow("disk file of exactly the limit") << qint64(0) << mail::MaxAttachmentsSize << true;
        QTest::newRow("disk file one byte over") << qint64(0) << mail::MaxAttachmentsSize + 1 << false;
        // Stored and disk files share one limit: 1000 bytes and the limit less 1000 make exactly
        // the limit. With 1001 stored bytes in the next case, the sum is one byte over.
        QTest::newRow("stored and disk file, exactly the limit")
            << qint64(1000) << mail::MaxAttachmentsSize - 1000 << true;
        QTest::newRow("stored and disk file, one byte over")
            << qint64(1001) << mail::MaxAttachmentsSize - 1000 << false;
    }
    void attachmentLimit()
    {
        QFETCH(qint64, storedSize);
        QFETCH(qint64, diskSize);
        QFETCH(bool, queued);
        QStringList list;
        // A stored size of 0 means that the case has no stored file, not an empty one.
        if (storedSize > 0) {
            const int fileId =
                storedFile(document(QStringLiteral("Umowa")), QByteArray(storedSize, 's'), QStringLiteral("umowa.pdf"));
            QVERIFY(fileId > 0);
            list << QStringLiteral("D#%1").arg(fileId);
        }
        list << tempFile(QStringLiteral("zalacznik.bin"), diskSize);
        const int result = queue(list.join(u','));
        if (!queued) {
            QCOMPARE(result, int(mail::AttachmentsTooLarge));
            QCOMPARE(mailCount(), 0);
            // The stored file comes first in the list and would fit alone, so this also shows that
            // no part of a refused mail is left behind.
            QCOMPARE(value(QStringLiteral("select count(*) from mails_attachments")).toInt(), 0);
            return;
        }
        QVERIFY(result > 0);
        // Each accepted case adds up to exactly the limit, so one expected sum fits them all. It
        // also shows that the bytes are saved at their plain length.
        QCOMPARE(
            value(QStringLiteral("select sum(length(file_blob)) from mails_attachments where mail_id = ?"), {result})
                .toLongLong(),
            mail::MaxAttachmentsSize);
    }

    void attachmentsKeepTheirNamesAndPlainBytes()
    {
        const int fileId = storedFile(document(QStringLiteral("Umowa")), "stored content", QStringLiteral("umowa.txt"));
        const QString disk = tempFile(QStringLiteral("notatka.txt"), 5);
        // "D#" has no number: not a file identifier, and no such disk file.
        const int id = queue(QStringLiteral(" D#%1 ; D# ;; %2 ;").arg(fileId).arg(disk));
        QVERIFY(id > 0);
        QSqlQuery q(db());
        QVERIFY(
            q.exec(QStringLiteral("select file_name, file_blob from mails_attachments where mail_id = %1 order by id")
                       .arg(id)));
        // Ordered by id, the attachments come in the order of the list: the stored file first,
        // then the one from disk.
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("umowa.txt"));
        QCOMPARE(q.value(1).toByteArray(), QByteArray("stored content"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("notatka.txt"));
        QCOMPARE(q.value(1).toByteArray(), QByteArray(5, 'x'));
        // Empty items and the "D#" without a number are skipped without an error. A well-formed
        // identifier of a file that cannot be read stops the whole mail instead, as the next test
        // shows.
        QVERIFY(!q.next());
    }

    // A mail must not go out without an attachment its sender named.
    void attachmentThatCannotBeReadQueuesNothing()
    {
        const int fileId = storedFile(document(QStringLiteral("Umowa")), "abc", QStringLiteral("umowa.txt"));
        QSqlQuery q(db());
        // The row stays in the table and is only marked as deleted, so the queue has to respect
        // the mark and not just find the id.
        QVERIFY(q.exec(QStringLiteral("update pliki set sys_deleted = 'yes' where id = %1").arg(fileId)));
        QCOMPARE(queue(QStringLiteral("D#%1").arg(fileId)), int(mail::AttachmentUnreadable));
        // An id that was never given out, under another letter, ends in the same code as a deleted
        // file.
        QCOMPARE(queue(QStringLiteral("C#999999")), int(mail::AttachmentUnreadable));
        QCOMPARE(mailCount(), 0);
    }

    // Disk files come from the user's choice or the client's own temporary folders only.
    void diskFilesElsewhereNeedTheUsersChoice()
    {
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString path = elsewhere.filePath(QStringLiteral("tajne.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("secret");
        f.close();
        QCOMPARE(queue(path), int(mail::AttachmentNotAllowed));
        // A link in the temporary folder to a file elsewhere is the file elsewhere.
        const QString link = tempFolderPath(TempFolder::Attachments) + QStringLiteral("/link.txt");
        // QFile::link does not replace an existing file, so a link left by an earlier run would
        // make the next check fail.
        QFile::remove(link);
        QVERIFY(QFile::link(path, link));
        m_written << link;
        QCOMPARE(queue(link), int(mail::AttachmentNotAllowed));
        QCOMPARE(mailCount(), 0);

        // Allows the file by a roundabout path through its parent folder, then queues it by the
        // direct one. That passes only if both are brought to the same form before they are
        // compared.
        m_queue->allowAttachmentFile(elsewhere.path() + QStringLiteral("/../") + QDir(elsewhere.path()).dirName()
                                     + QStringLiteral("/tajne.txt"));
        QVERIFY(queue(path) > 0);
    }

    void parentOfAMailAboutADocumentFile_data()
    {
        QTest::addColumn<QString>("attachments"); // "F1", "F2": the two files of two documents
        QTest::addColumn<int>("parentId");
        QTest::addColumn<QString>("expected"); // "doc1", "0", or the given id
        QTest::newRow("one file") << "F1" << 0 << "doc1";
        // Naming the same file twice still points to one document, so that document becomes the
        // parent.
        QTest::newRow("the same file twice") << "F1;F1" << 0 << "doc1";
        // With two documents there is no single parent to choose, so the mail gets 0.
        QTest::newRow("files of two documents") << "F1;F2" << 0 << "0";
        // A parent given by the caller wins over the document of the attached file.
        QTest::newRow("a reference given") << "F1" << 77 << "77";
    }
    void parentOfAMailAboutADocumentFile()
    {
        QFETCH(QString, attachments);
        QFETCH(int, parentId);
        QFETCH(QString, expected);
        // Ids of files and documents apart, so that one cannot pass for the other.
        const int doc1 =
            value(QStringLiteral("insert into dokumenty (id, nazwa) values (901, 'A') returning id")).toInt();
        const int doc2 =
            value(QStringLiteral("insert into dokumenty (id, nazwa) values (902, 'B') returning id")).toInt();
        const int f1 = storedFile(doc1, "1", QStringLiteral("a.txt"));
        const int f2 = storedFile(doc2, "2", QStringLiteral("b.txt"));
        // Real file ids are known only now, so the table uses F1 and F2 and they are turned into
        // identifiers such as "D#5" here.
        const QString list = QString(attachments)
                                 .replace(QLatin1String("F1"), QStringLiteral("D#%1").arg(f1))
                                 .replace(QLatin1String("F2"), QStringLiteral("D#%1").arg(f2));
        const int id = queue(list, parentId);
        QVERIFY(id > 0);
        const int want = expected == QLatin1String("doc1") ? doc1 : expected.toInt();
        QCOMPARE(value(QStringLiteral("select parent_id from mails where id = ?"), {id}).toInt(), want);
    }

    // A script's mail goes to a live user by name and address, as the system's.
    void scriptMailToAUser_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("queued");
        QTest::newRow("live user") << "no"
                                   << "ewa@example.pl" << true;
        QTest::newRow("deleted user") << "yes"
                                      << "ewa@example.pl" << false;
        QTest::newRow("user without an address") << "no" << QString() << false;
    }
    void scriptMailToAUser()
    {
        QFETCH(QString, state);
        QFETCH(QString, email);
        QFETCH(bool, queued);
        // Login and full name differ on purpose: the mail must be addressed by the full name.
        const int user = value(QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, email, sys_deleted) "
                                              "values ('ewa', 'Ewa Nowak', ?, ?) returning id"),
                               {email, state})
                             .toInt();
        mail::ScriptMail m;
        m.subject = QStringLiteral("Przegląd 'A'");
        m.message = QStringLiteral("Termin: jutro");
        m.referenceDocumentId = 31;
        QCOMPARE(mail::SendMailToUser(*m_queue, db(), user, m), queued);
        // The returned value and the table must agree, so a refusal that still left a mail would
        // be caught.
        QCOMPARE(mailCount(), queued ? 1 : 0);
        if (!queued)
            return;
        QSqlQuery q(db());
        // No condition is needed: the database is new for each test, and the count above has shown
        // a single mail.
        QVERIFY(q.exec(
            QStringLiteral("select recipient_name, recipient_mail, subject, parent_type, parent_id from mails")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Ewa Nowak"));
        QCOMPARE(q.value(1).toString(), email);
        QCOMPARE(q.value(2).toString(), QStringLiteral("Przegląd &#39;A&#39;"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("SC"));
        // The document id from the script's mail ends up as the parent of the queued one.
        QCOMPARE(q.value(4).toInt(), 31);
    }

    // Every failure of the queue is a plain false for the script.
    void scriptMailFailuresAreFalse()
    {
        mail::ScriptMail m;
        // The three failures have different causes: a blank address, a stored file that does not
        // exist and a disk file one byte over the limit. The script sees the same false for each.
        QVERIFY(!mail::SendMail(*m_queue, QStringLiteral("Ewa"), QStringLiteral("  "), m));
        m.fileIdentifiers = QStringLiteral("D#424242");
        QVERIFY(!mail::SendMail(*m_queue, QStringLiteral("Ewa"), QStringLiteral("ewa@example.pl"), m));
        m.fileIdentifiers = tempFile(QStringLiteral("duzy.bin"), mail::MaxAttachmentsSize + 1);
        QVERIFY(!mail::SendMail(*m_queue, QStringLiteral("Ewa"), QStringLiteral("ewa@example.pl"), m));
        QCOMPARE(mailCount(), 0);
        // With the attachment gone, the same mail to the same address is accepted, so the two
        // refusals before it came from the attachments alone.
        m.fileIdentifiers.clear();
        QVERIFY(mail::SendMail(*m_queue, QStringLiteral("Ewa"), QStringLiteral("ewa@example.pl"), m));
    }
};

// Nothing here opens a window, so an application object without a graphical part is enough, and
// the test can run without a display.
QTEST_GUILESS_MAIN(TestMailQueue)
#include "tst_mailqueue.moc"
