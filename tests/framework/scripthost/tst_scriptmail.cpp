// The mail family of the script catalogue: mail queued from scripts as the
// system's, read back from the queue.
#include "scripthosttests.h"
#include "shell/core/services/keyprofiles.h"
#include "shell/core/services/storedfiles.h"
#include "storage/ini/meminifile.h"
#include "storage/memorystream.h"

#include <QTest>

using namespace arvena;
using arvena::test::evaluate;
using arvena::test::FrameworkFixture;
using arvena::test::ScriptTestWindow;

namespace {
// Each call builds a new object from the same in-memory settings, so the one handed to the script
// host and the one that stores the test file agree on the password.
std::shared_ptr<const KeyProfiles> keyProfiles()
{
    TMemIniFile ini;
    ini.SetStrings({QStringLiteral("[Database]"), QStringLiteral("BinaryDataPassword=klucz-testowy")});
    return std::make_shared<KeyProfiles>(ini);
}
} // namespace

class TestScriptMail : public QObject {
    Q_OBJECT
private slots:
    // The result, and the queued row as "recipient|address|cc1,cc2,cc3|priority|subject|parent|attachments".
    void queuedFromScripts_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("row");
        // Inside a script string a doubled quote stands for one quote, and the queue keeps it as a
        // numeric character entity. Without copies, priority or document the row shows empty cc
        // columns, priority 3 and parent 0.
        QTest::newRow("to an address") << "SendMail('Ewa', 'ewa@example.pl', 'Umowa ''A''', 'Treść')"
                                       << "True"
                                       << "Ewa|ewa@example.pl|,,|3|Umowa &#39;A&#39;|0|";
        // The copies are split at the comma and trimmed, which leaves the third cc column empty,
        // and True turns the priority from 3 into 1. The message body and the fifth argument are
        // not read back.
        QTest::newRow("to a user, every argument")
            << "SendMailToUser(%anna, 'Termin', 'Jutro', 'a@x.pl, b@x.pl', 'r@x.pl', '%file', True, %doc)"
            << "True"
            << "Jan anna|anna@example.pl|a@x.pl,b@x.pl,|1|Termin|%doc|umowa.txt";
        // No document is passed here, yet the parent is %doc, because the attached file belongs to
        // that document.
        QTest::newRow("document file names the reference")
            << "SendMail('Ewa', 'ewa@example.pl', 'T', 'M', '', '', '%file')"
            << "True"
            << "Ewa|ewa@example.pl|,,|3|T|%doc|umowa.txt";
        QTest::newRow("no address") << "SendMail('Ewa', '  ', 'T', 'M')"
                                    << "False"
                                    << "";
        QTest::newRow("no such user") << "SendMailToUser(999999, 'T', 'M')"
                                      << "False"
                                      << "";
        QTest::newRow("a file that cannot be read") << "SendMail('Ewa', 'ewa@example.pl', 'T', 'M', '', '', 'D#999999')"
                                                    << "False"
                                                    << "";
    }
    void queuedFromScripts()
    {
        QFETCH(QString, call);
        QFETCH(QString, result);
        QFETCH(QString, row);
        FrameworkFixture f;
        scripthost::scriptHostOf(f.ctx).context().keyProfiles = keyProfiles();
        f.exec(QStringLiteral("update uzytkownicy set email = 'anna@example.pl' where id = ?"), {f.userId});
        test::Placeholders p;
        p.ids[QStringLiteral("%anna")] = f.userId;
        p.ids[QStringLiteral("%doc")] =
            f.insert(QStringLiteral("insert into dokumenty (id, nazwa) values (900, 'Umowa') "
                                    "returning id"));
        StoredFiles files(f.db(), *keyProfiles(), f.userId);
        TMemoryStream content(QByteArray("treść umowy"));
        p.ids[QStringLiteral("%file")] = files.InternalAddFileFromStream(
            &content, QStringLiteral("umowa.txt"), QStringLiteral("Umowa"), u'D', p.ids[QStringLiteral("%doc")]);
        // Scripts name a stored file by table letter and id, so with id 12 the argument becomes
        // 'D#12'. This has to come before resolve, which would turn %file into digits and leave
        // nothing to match.
        call.replace(QLatin1String("'%file'"), QStringLiteral("'D#%file'"));
        ScriptTestWindow window;
        QCOMPARE(evaluate(f, window, p.resolve(call)), result);
        QSqlQuery q(f.db());
        // In SQL a null operand makes the whole concatenation null, so a mail without attachments
        // needs the coalesce to show an empty last part.
        QVERIFY(q.exec(QStringLiteral(
            "select M.recipient_name || '|' || M.recipient_mail || '|' || M.cc_mail_1 || ',' || M.cc_mail_2 || ',' || "
            "M.cc_mail_3 || '|' || M.priority || '|' || M.subject || '|' || M.parent_id || '|' || coalesce((select "
            "string_agg(A.file_name, ',') from mails_attachments A where A.mail_id = M.id), '') from mails M "
            "where M.parent_type = 'SC'")));
        // With nothing queued next() fails and the empty string matches the empty expected row.
        QCOMPARE(q.next() ? q.value(0).toString() : QString(), p.resolve(row));
        // A second row would mean that one call queued the mail twice.
        QVERIFY(!q.next());
    }
};

QTEST_MAIN(TestScriptMail)
#include "tst_scriptmail.moc"
