/*
 * Qt Test cases that drive the mail window and the mails register through their widgets and click
 * handlers, then read the mails and mails_attachments tables back to see what was queued. Each
 * test function starts its own FrameworkFixture, so the row counts it compares begin from nothing.
 * Helpers in the unnamed namespace prepare files, contractors and queued mails and open the two
 * windows. Rights and user addresses are put in place before the sign-in and before the window
 * opens. Message boxes and modal windows go to f.answerer, so a reply has to be set before the
 * click that asks for it.
 */
#include "documents/core/mailrules.h"
#include "documents/core/storedfileopener.h"
#include "documents/windows/kontrahenciform.h"
#include "documents/windows/dokumentywysylaniemailaform.h"
#include "documents/windows/mailsform.h"
#include "shell/core/services/storedfiles.h"
#include "storage/ini/meminifile.h"
#include "storage/memorystream.h"
#include "tests/documents/windows/documentfixture.h"
#include "tests/support/registercontract.h"

#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrlQuery>

using namespace arvena;
using namespace arvena::test::documents;
using arvena::documents::MailStart;
using arvena::documents::TDokumentyWysylanieMailaForm;
using arvena::documents::TMailsForm;
using arvena::test::FrameworkFixture;
namespace registers = arvena::test::registers;

namespace {

// Opens the window over the users' register, because that listing is where AddUserClick takes its
// user from. The listing and the start data are set before show(), so activation finds both in
// place. A window that does not activate gives null, which callers catch with QVERIFY(form).
std::unique_ptr<TDokumentyWysylanieMailaForm> openMailWindow(FrameworkFixture &f, const MailStart &start)
{
    auto form = std::make_unique<TDokumentyWysylanieMailaForm>(f.ctx, nullptr);
    fw::ListingConfig config;
    config.TableName = QStringLiteral("uzytkownicy");
    config.GridViewName = QStringLiteral("uzytkownicy_maile");
    form->SetListing(config);
    form->start(start);
    form->show();
    // The wait runs the event loop until the form reports its activation or Qt's default of five
    // seconds passes. Without it a test could touch the widgets before the window has finished
    // setting itself up.
    if (!QTest::qWaitFor([&] { return form->FormActivated; }))
        return nullptr;
    return form;
}

// Stores the bytes as a file of the given document and returns the file's id. That id is what an
// attachment entry carries after "D#" when the mail window lists a stored file.
int storedFile(FrameworkFixture &f, int document, const QString &name, const QByteArray &content)
{
    StoredFiles files(f.db(), KeyProfiles(TMemIniFile()), f.userId);
    TMemoryStream stream(content);
    return files.InternalAddFileFromStream(&stream, name, name, u'D', document);
}

// Joins name and content into one string, so a single list comparison checks names, bytes and
// order together: a file umowa.txt holding "umowa" comes back as "umowa.txt=umowa". Ordering by id
// gives the order of insertion; a mail without attachments gives an empty list.
QStringList attachmentRows(FrameworkFixture &f, int mail)
{
    QSqlQuery q(f.db());
    q.prepare(QStringLiteral("select file_name, file_blob from mails_attachments where mail_id = ? order by id"));
    q.addBindValue(mail);
    q.exec();
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + QLatin1Char('=') + QString::fromUtf8(q.value(1).toByteArray());
    return rows;
}

// The state is spread over two yes/no columns: "sent" gives sent yes and error no, "error" gives
// the reverse, and other text such as "waiting" leaves both at no. The recipient's text serves as
// name and address alike.
int queuedMail(FrameworkFixture &f, int user, const QString &subject, const QString &state,
               const QString &recipient = QStringLiteral("ktos@example.pl"))
{
    return f.insert(QStringLiteral("insert into mails (parent_type, parent_id, user_id, recipient_name, "
                                   "recipient_mail, priority, subject, message, sent, error) values ('MA', 0, ?, ?, ?, "
                                   "3, ?, 'Treść', ?, ?) returning id"),
                    {user, recipient, recipient, subject, state == QLatin1String("sent") ? "yes" : "no",
                     state == QLatin1String("error") ? "yes" : "no"});
}

// GetRecordTitle() takes no row, so each row is made current before its title is read; the grid is
// left on its last row.
QStringList listedSubjects(TMailsForm &form)
{
    QStringList subjects;
    for (int row = 0; row < form.GetRecordsCount(); ++row) {
        form.DBView->setCurrentIndex(form.DBView->model()->index(row, 0));
        subjects << form.GetRecordTitle();
    }
    // Sorting makes the result independent of the grid's own order, so the lists that tests
    // compare with must be written in sorted order too.
    subjects.sort();
    return subjects;
}

// Goes through the shared openRegister helper, which takes the table, the module and the factories
// from the spec and works with the base listing form. The concrete type is restored at the end so
// that tests can reach TC, ResendItem and the other members of the mails register.
std::unique_ptr<TMailsForm> openMails(FrameworkFixture &f)
{
    registers::RegisterSpec spec;
    spec.table = QStringLiteral("mails");
    spec.module = QStringLiteral("modules_mails");
    spec.create = [](fw::FrameworkContext &ctx) { return std::make_unique<TMailsForm>(ctx, nullptr); };
    // The mails tests open no record window, so the factory yields null.
    spec.recordWindow = [](fw::TFormListingForm *) -> fw::TFormClassForm * { return nullptr; };
    auto form = registers::openRegister(spec, f);
    // The static_cast holds because spec.create above makes a TMailsForm. Ownership passes from
    // the base pointer to the new one through release(), and a null form stays null for the
    // caller's QVERIFY.
    return std::unique_ptr<TMailsForm>(static_cast<TMailsForm *>(form.release()));
}

// The desktop's program as the tests play it: it records what it was given.
class RecordingLauncher : public documents::EditorLauncher {
public:
    // An editor that has already ended, so code asking whether the program is still running is
    // told no at once and a test has no real program to wait for.
    class Done : public Editor {
    public:
        bool isRunning() override { return false; }
    };
    std::unique_ptr<Editor> start(const QString &path) override
    {
        // Paths are kept in the order of the calls, so a test can tell how many files were opened
        // as well as which.
        opened << path;
        return std::make_unique<Done>();
    }
    QStringList opened;
};

// Contractors with and without an address, one deleted, by a letter.
QHash<QString, int> mailContractors(FrameworkFixture &f)
{
    QHash<QString, int> ids{{"A", addContractor(f, QStringLiteral("Firma A"), QStringLiteral("K1"))},
                            {"B", addContractor(f, QStringLiteral("Bez adresu"), QStringLiteral("K2"))},
                            {"C", addContractor(f, QStringLiteral("Usunięta"), QStringLiteral("K3"), "yes")},
                            {"D", addContractor(f, QStringLiteral("Biuro Dom"), QStringLiteral("K4"))}};
    // Two addresses test the edges: B holds a single space, which must count as having no address,
    // and D has spaces around its address, which the mail window is expected to trim. C has a good
    // address but is deleted, so it must be left out for that reason alone.
    const QHash<QString, QString> addresses{{"A", "a@example.pl"}, {"B", " "}, {"C", "c@example.pl"},
                                            {"D", " dom@example.pl "}};
    for (auto it = addresses.cbegin(); it != addresses.cend(); ++it)
        f.exec(QStringLiteral("update kontrahenci set email = ? where id = ?"), {it.value(), ids.value(it.key())});
    return ids;
}

} // namespace

// The slots run as separate tests. One that has a companion ending in _data runs once for each row
// added there and reads the row's columns with QFETCH under the same names.
class TestDocumentMail : public QObject {
    Q_OBJECT
private slots:
    // A mail about a document: the rows queued carry the recipients, the
    // document and exactly the files chosen, with their contents.
    void queuedRowsMatchTheChosenFiles()
    {
        FrameworkFixture f(kModule);
        f.grant(f.userId, QStringLiteral("okno_dokumentu_pliki"));
        // Both users need an address for different reasons: the signed-in user's one is expected
        // as the reply address, the administrator's one makes that user selectable as a recipient.
        f.exec(QStringLiteral("update uzytkownicy set email = 'anna@example.pl' where id = ?"), {f.userId});
        f.exec(QStringLiteral("update uzytkownicy set email = 'szef@example.pl' where id = ?"), {f.adminId});
        f.signIn(f.userId);
        const int document = addDocument(f, QStringLiteral("Umowa"), addType(f, QStringLiteral("Pismo")));
        storedFile(f, document, QStringLiteral("umowa.txt"), "umowa");
        // This id is kept because the middle file is taken off the list again below. Removing from
        // the middle shows that the files before and after it stay, in their order.
        const int annex = storedFile(f, document, QStringLiteral("aneks.txt"), "aneks");
        storedFile(f, document, QStringLiteral("skan.txt"), "skan");
        QTemporaryDir disk;
        QFile own(disk.filePath(QStringLiteral("notatka.txt")));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("notatka");
        own.close();

        // The start data name a queued mail to copy, here 0 for none, then the document the mail
        // is about; the last text becomes the subject.
        auto form = openMailWindow(f, {0, document, 0, QStringLiteral("Dokument nr 1")});
        QVERIFY(form);
        form->AttachDocumentFilesClick();
        form->AttachDocumentFilesClick(); // listed once
        QCOMPARE(form->AttachmentsList->count(), 3);
        // A stored file is listed as "D#" and its id, so the row is found by that reference and
        // not by an assumed position.
        form->AttachmentsList->setCurrentRow(form->attachments().indexOf(QStringLiteral("D#%1").arg(annex)));
        form->RemoveAttachmentClick();
        QVERIFY(form->attachDiskFile(own.fileName()));
        // Attaching the same path again must return false and tell the user; the final attachment
        // rows confirm that the file was listed once.
        QVERIFY(!form->attachDiskFile(own.fileName()));
        QCOMPARE(registers::boxTexts(f.answerer), QStringList{"Wybrany plik już znajduje się na liście."});
        form->AdditionalRecipient->setText(QStringLiteral("biuro@example.pl"));
        QVERIFY(form->AddRecipientButton->isEnabled());
        form->AddTypedRecipientClick();
        // AddUserClick adds the user on the listing's current row, so the row has to be located
        // first.
        QVERIFY(form->DBView->locate(f.adminId));
        form->AddUserClick();
        // A typed address has no name and is listed in bare angle brackets, while a user gets the
        // name in front. The order matters: the first entry becomes the main recipient, the second
        // the first copy.
        QCOMPARE(form->recipients(), (QStringList{"<biuro@example.pl>", "szef <szef@example.pl>"}));
        form->MessageBody->setPlainText(QStringLiteral("Dzień dobry,\nw załączeniu umowa."));
        form->PriorityButton->setChecked(true);
        form->SendClick();
        // Sending leaves the new mail's id in AMailID and closes the window as accepted. The tests
        // use that id to find the rows.
        QVERIFY(form->AMailID > 0);
        QCOMPARE(form->result(), int(QDialog::Accepted));

        const int mail = form->AMailID;
        QSqlQuery q(f.db());
        // The coalesce turns an unused second copy into an empty text, so the check holds whether
        // the column was left null or written empty.
        q.prepare(QStringLiteral("select recipient_name, recipient_mail, cc_mail_1, coalesce(cc_mail_2, ''), "
                                 "parent_type, parent_id, priority, subject, message, reply_mail, user_id from mails "
                                 "where id = ?"));
        q.addBindValue(mail);
        QVERIFY(q.exec() && q.next());
        // With no name to store, the typed address stands in the name column as well.
        QCOMPARE(q.value(0).toString(), QStringLiteral("biuro@example.pl"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("biuro@example.pl"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("szef@example.pl"));
        QCOMPARE(q.value(3).toString(), QString());
        QCOMPARE(q.value(4).toString(), QStringLiteral("MA"));
        QCOMPARE(q.value(5).toInt(), document);
        // The checked priority button is stored as 1, where the ordinary mails made by queuedMail
        // carry 3.
        QCOMPARE(q.value(6).toInt(), 1);
        QCOMPARE(q.value(7).toString(), QStringLiteral("Dokument nr 1"));
        // The plain text is stored as HTML, its line break turned into a br tag. The surrounding
        // angle brackets show that the text sits directly inside markup, without tying the test to
        // a particular tag.
        QVERIFY(q.value(8).toString().contains(QStringLiteral(">Dzień dobry,<br>w załączeniu umowa.<")));
        QCOMPARE(q.value(9).toString(), QStringLiteral("anna@example.pl"));
        QCOMPARE(q.value(10).toInt(), f.userId);
        // The annex is gone, and the disk file follows the two remaining document files because it
        // was attached after them.
        QCOMPARE(attachmentRows(f, mail),
                 (QStringList{"umowa.txt=umowa", "skan.txt=skan", "notatka.txt=notatka"}));
    }

    // "Dołącz metryczkę dokumentu": the summary made for the document goes
    // with the chosen files; one that could not be made is left out and the
    // mail still goes.
    void summaryGoesWithTheMail_data()
    {
        // "asked" is the state of the summary button, "made" whether producing the PDF succeeds,
        // and "rows" the attachments expected afterwards.
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("made");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("asked") << true << true << QStringList{"umowa.txt=umowa", "Metryczka dokumentu.pdf=%PDF"};
        QTest::newRow("not asked") << false << true << QStringList{"umowa.txt=umowa"};
        QTest::newRow("failed") << true << false << QStringList{"umowa.txt=umowa"};
    }
    void summaryGoesWithTheMail()
    {
        QFETCH(bool, asked);
        QFETCH(bool, made);
        QFETCH(QStringList, rows);
        FrameworkFixture f(kModule);
        f.grant(f.userId, QStringLiteral("okno_dokumentu_pliki"));
        f.signIn(f.userId);
        const int document = addDocument(f, QStringLiteral("Umowa"), addType(f, QStringLiteral("Pismo")));
        storedFile(f, document, QStringLiteral("umowa.txt"), "umowa");
        QTemporaryDir folder;
        auto form = openMailWindow(f, {0, document, 0, QStringLiteral("Dokument nr 1")});
        QVERIFY(form);
        QVERIFY(form->SummaryButton->isEnabled());
        QList<int> summarized;
        // Replaces the maker of the summary PDF. It receives the document's id and returns the
        // path of the finished file, with an empty string meaning failure. The ids are recorded to
        // show when and for what it was called.
        form->MakeSummaryPdf = [&](int id) {
            summarized << id;
            if (!made)
                return QString();
            const QString path = folder.filePath(QStringLiteral("Metryczka dokumentu.pdf"));
            QFile pdf(path);
            // The bytes may still be in the QFile's buffer when the result is worked out. The file
            // object is destroyed as the function returns, which closes and flushes it before the
            // window reads the path.
            return pdf.open(QIODevice::WriteOnly) && pdf.write("%PDF") == 4 ? path : QString();
        };
        form->AttachDocumentFilesClick();
        form->AdditionalRecipient->setText(QStringLiteral("biuro@example.pl"));
        form->AddTypedRecipientClick();
        form->MessageBody->setPlainText(QStringLiteral("W załączeniu."));
        form->SummaryButton->setChecked(asked);
        form->SendClick();
        QVERIFY(form->AMailID > 0);
        // The summary is made once if asked for and not at all otherwise. The "failed" row expects
        // the one call too, so a mail without the summary there comes from the failure and not
        // from a skipped attempt.
        QCOMPARE(summarized, asked ? QList<int>{document} : QList<int>{});
        QCOMPARE(attachmentRows(f, form->AMailID), rows);
    }

    // Contractors picked from their register become recipients: in the
    // order picked, each once, only live ones with an address; without the
    // contractors' right the picker is not offered.
    void pickedContractorsBecomeRecipients_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<QStringList>("picked");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QStringList>("recipients");
        const QString a = QStringLiteral("Firma A <a@example.pl>");
        const QString d = QStringLiteral("Biuro Dom <dom@example.pl>");
        QTest::newRow("one") << true << QStringList{"A"} << 1 << QStringList{a};
        QTest::newRow("in the order picked") << true << QStringList{"D", "A"} << 1 << QStringList{d, a};
        // B has a blank address and C is deleted, so from B, C and A just A's entry is left, and
        // the two passed over do not stop the third.
        QTest::newRow("no address and deleted passed over") << true << QStringList{"B", "C", "A"} << 1
                                                            << QStringList{a};
        // The same two contractors are returned by both clicks, so four picks must end as two
        // entries in the order of the first click.
        QTest::newRow("picked again, listed once") << true << QStringList{"A", "D"} << 2 << QStringList{a, d};
        QTest::newRow("cancelled") << true << QStringList{} << 1 << QStringList{};
        // A contractor is ready to be picked here, so an empty result can come from the missing
        // right alone.
        QTest::newRow("no right") << false << QStringList{"A"} << 1 << QStringList{};
    }
    void pickedContractorsBecomeRecipients()
    {
        QFETCH(bool, right);
        QFETCH(QStringList, picked);
        QFETCH(int, clicks);
        QFETCH(QStringList, recipients);
        FrameworkFixture f(kModule);
        if (right)
            f.grant(f.userId, QStringLiteral("moduly_kontrahenci"));
        f.signIn(f.userId);
        const QHash<QString, int> ids = mailContractors(f);
        auto form = openMailWindow(f, {});
        QVERIFY(form);
        QCOMPARE(form->PickContractorsButton->isEnabled(), right);
        int asked = 0;
        // Takes the place of the modal register: it returns the ids in the order the row lists
        // them. A cancelled picker is an empty list, which must leave the recipients as they were.
        form->pickContractors = [&] {
            ++asked;
            QList<int> chosen;
            for (const QString &key : picked)
                chosen << ids.value(key);
            return chosen;
        };
        for (int i = 0; i < clicks; ++i)
            form->PickContractorsClick();
        // The click handler is called directly even when its button is disabled, so without the
        // right the handler itself must refuse before it asks for contractors.
        QCOMPARE(asked, right ? clicks : 0);
        QCOMPARE(form->recipients(), recipients);
        QCOMPARE(form->RemoveRecipientButton->isEnabled(), !recipients.isEmpty());
    }

    // The picker is the contractor register showing only live contractors
    // with an address, under its own caption.
    void pickerListsContractorsWithAnAddress()
    {
        FrameworkFixture f(kModule);
        f.grant(f.userId, QStringLiteral("moduly_kontrahenci"));
        f.signIn(f.userId);
        mailContractors(f);
        auto form = openMailWindow(f, {});
        QVERIFY(form);
        QString caption;
        // Starting at -1 tells a register that never opened from one that opened empty.
        int listed = -1;
        // The callback receives the modal window that PickContractorsClick opens and plays the
        // user in it; its return value is the dialog's result. It must be in place before the
        // click, because the click does not return until the dialog is answered.
        f.answerer.answerWindow([&](QObject *window) {
            if (auto *picker = qobject_cast<documents::TKontrahenciForm *>(window)) {
                picker->show();
                // The records are counted after activation. If that does not come, the caption
                // stays empty and the check after the click fails.
                if (!QTest::qWaitFor([picker] { return picker->FormActivated; }))
                    return int(QDialog::Rejected);
                caption = picker->windowTitle();
                listed = picker->GetRecordsCount();
            }
            return int(QDialog::Rejected);
        });
        form->PickContractorsClick();
        QVERIFY2(caption.contains(QStringLiteral("Kontrahenci posiadający adres e-mail")), qPrintable(caption));
        // Of the four contractors A and D remain: B's address is blank and C is deleted.
        QCOMPARE(listed, 2);
        QVERIFY(form->recipients().isEmpty());
    }

    // "Otwórz załącznik": a stored file opens from a private copy that the
    // attachment then refers to (so the edited copy is sent), a disk file
    // opens where it is; a type that is not a document or an image is
    // refused with the reason, and nothing is opened.
    void openAttachment_data()
    {
        // "stored" chooses between a file of the document and one on disk, and "opens" says
        // whether its type is accepted. Both sources get an accepted and a refused name, so the
        // type rule is checked on either path.
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("opens");
        QTest::newRow("stored document") << true << "umowa.txt" << true;
        QTest::newRow("stored program") << true << "instaluj.sh" << false;
        QTest::newRow("disk document") << false << "notatka.txt" << true;
        QTest::newRow("disk program") << false << "uruchom.desktop" << false;
    }
    void openAttachment()
    {
        QFETCH(bool, stored);
        QFETCH(QString, fileName);
        QFETCH(bool, opens);
        FrameworkFixture f(kModule);
        f.grant(f.userId, QStringLiteral("okno_dokumentu_pliki"));
        f.signIn(f.userId);
        const int document = addDocument(f, QStringLiteral("Umowa"), addType(f, QStringLiteral("Pismo")));
        QTemporaryDir disk;
        const QString diskPath = disk.filePath(fileName);
        if (stored) {
            storedFile(f, document, fileName, "treść");
        } else {
            QFile own(diskPath);
            QVERIFY(own.open(QIODevice::WriteOnly));
            own.write("treść");
        }
        auto form = openMailWindow(f, {0, document, 0, QStringLiteral("Umowa")});
        QVERIFY(form);
        RecordingLauncher launcher;
        form->setEditorLauncher(&launcher);
        if (stored)
            form->AttachDocumentFilesClick();
        else
            QVERIFY(form->attachDiskFile(diskPath));
        // For a stored file this is its "D#" reference, for a disk file its path. It is kept to
        // show later whether opening changed the entry.
        const QString reference = form->attachments().value(0);
        QVERIFY(form->OpenAttachmentButton->isEnabled());
        form->OpenAttachmentClick();
        if (!opens) {
            QVERIFY(launcher.opened.isEmpty());
            QCOMPARE(f.answerer.boxes().size(), 1);
            QVERIFY2(!f.answerer.boxes().constFirst().text.isEmpty(), "the refusal gives its reason");
            // A refusal leaves the attachment on the list under its old reference, so it can still
            // be sent or removed.
            QCOMPARE(form->attachments(), QStringList{reference});
            return;
        }
        QVERIFY2(f.answerer.boxes().isEmpty(), qPrintable(f.answerer.boxes().value(0).text));
        QCOMPARE(launcher.opened.size(), 1);
        const QString opened = launcher.opened.constFirst();
        // After opening, the entry is the very path given to the program. For a disk file that is
        // the path it already had; for a stored file it replaces the "D#" reference.
        QCOMPARE(form->attachments(), QStringList{opened});
        if (!stored) {
            QCOMPARE(opened, diskPath);
            return;
        }
        QVERIFY(opened.startsWith(tempFolderPath(TempFolder::Editing)));
        // The copy keeps the stored name, which is the name the sent attachment carries below.
        QCOMPARE(QFileInfo(opened).fileName(), fileName);
        // What the program saved is what is sent.
        QFile copy(opened);
        // WriteOnly truncates the copy, so the old content is fully replaced. Closing flushes the
        // new bytes before SendClick reads the file.
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write("zmieniona");
        copy.close();
        form->AdditionalRecipient->setText(QStringLiteral("biuro@example.pl"));
        form->AddTypedRecipientClick();
        form->MessageBody->setPlainText(QStringLiteral("W załączeniu."));
        form->SendClick();
        QVERIFY(form->AMailID > 0);
        QCOMPARE(attachmentRows(f, form->AMailID), QStringList{fileName + QStringLiteral("=zmieniona")});
    }

    // What stops sending: the message says why and nothing is queued.
    void sendingRefused_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("told");
        QTest::newRow("no recipient") << 0 << "Treść" << "Nie został wybrany odbiorca wiadomości.";
        // The limit is four, so five is the smallest count that must be refused.
        QTest::newRow("five recipients") << 5 << "Treść" << "Możesz dodać maksymalnie czterech odbiorców.";
        // Two spaces count as an empty body. This box is a question, unlike the other two, and the
        // answer decides whether sending goes on.
        QTest::newRow("empty body, not continued") << 1 << "  " << "Treść wiadomości jest pusta. Czy kontynuować?";
    }
    void sendingRefused()
    {
        QFETCH(int, count);
        QFETCH(QString, body);
        QFETCH(QString, told);
        FrameworkFixture f(kModule);
        auto form = openMailWindow(f, {});
        QVERIFY(form);
        for (int i = 0; i < count; ++i) {
            form->AdditionalRecipient->setText(QStringLiteral("osoba%1@example.pl").arg(i));
            form->AddTypedRecipientClick();
        }
        form->MessageBody->setPlainText(body);
        // Prepared before SendClick, which asks while it runs. The No matters to the empty-body
        // row, where it must stop the mail as firmly as the plain messages do.
        f.answerer.answer(DialogService::No);
        form->SendClick();
        QCOMPARE(registers::boxTexts(f.answerer), QStringList{told});
        QCOMPARE(f.count(QStringLiteral("select count(*) from mails")), 0);
        // The window stays open, so the user can correct the mail and send it again.
        QVERIFY(form->isVisible());
    }

    // The link to the mail program: every part encoded by itself, so the
    // texts cannot add parameters; the window hands over only that link.
    void mailtoLink()
    {
        // The subject is chosen to look like part of a query: left as it is, its "&body=x" would
        // end the subject and start a second body.
        const QUrl url = documents::MailtoUrl({QStringLiteral("Jan Nowak <jan@example.pl>"),
                                               QStringLiteral("<ewa@example.pl>")},
                                              QStringLiteral("Umowa 1+1 & aneks?&body=x"),
                                              QStringLiteral("Zażółć\ngęślą jaźń"));
        QCOMPARE(url.scheme(), QStringLiteral("mailto"));
        // Plus becomes %2B, ampersand %26, question mark %3F, equals sign %3D and the line break
        // %0A. Letters outside ASCII are written as their UTF-8 bytes, so "ż" is %C5%BC.
        // Semicolons between recipients stay plain, since they separate the addresses.
        QCOMPARE(url.toEncoded(),
                 QByteArray("mailto:Jan%20Nowak%20%3Cjan@example.pl%3E;%3Cewa@example.pl%3E?subject=Umowa%201%2B1%20%26"
                            "%20aneks%3F%26body%3Dx&body=Za%C5%BC%C3%B3%C5%82%C4%87%0Ag%C4%99%C5%9Bl%C4%85%20ja%C5%BA"
                            "%C5%84"));
        // Reading the parameters back shows that the whole subject is one value. FullyDecoded is
        // needed for the comparison, because the default decoding may leave some characters in
        // percent form.
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                 QStringLiteral("Umowa 1+1 & aneks?&body=x"));
        QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
                 QStringLiteral("Zażółć\ngęślą jaźń"));

        FrameworkFixture f(kModule);
        auto form = openMailWindow(f, {});
        QVERIFY(form);
        QList<QUrl> opened;
        // Catches the link instead of passing it to the desktop, and returns true to report that
        // it was opened.
        form->openUrl = [&opened](const QUrl &u) {
            opened << u;
            return true;
        };
        for (int i = 0; i < 5; ++i) { // no limit of four here
            form->AdditionalRecipient->setText(QStringLiteral("osoba%1@example.pl").arg(i));
            form->AddTypedRecipientClick();
        }
        form->MessageSubject->setText(QStringLiteral("Temat"));
        form->MailtoClick();
        QCOMPARE(opened.size(), 1);
        // The semicolon at the end of the expected prefix shows that further recipients follow the
        // first.
        QVERIFY(opened.first().toEncoded().startsWith("mailto:%3Cosoba0@example.pl%3E;"));
        QCOMPARE(f.count(QStringLiteral("select count(*) from mails")), 0);
    }

    // Starting from a queued mail: recipients by the users' names, short
    // copies skipped, the attachments as files of their own, text and
    // priority taken over; sending makes a new mail and leaves the old one.
    void startFromQueuedMail()
    {
        FrameworkFixture f(kModule);
        // The user's address differs from the mail's by its capitals, so the user's name is found
        // below only if the comparison ignores case.
        f.exec(QStringLiteral("update uzytkownicy set email = 'Szef@Example.pl' where id = ?"), {f.adminId});
        // The row holds what the start has to undo: an encoded apostrophe in the subject, markup
        // in the message, and a first copy address too short to be taken over.
        const int old = f.insert(QStringLiteral("insert into mails (parent_type, parent_id, user_id, recipient_name, "
                                                "recipient_mail, cc_mail_1, cc_mail_2, priority, subject, message) "
                                                "values ('MA', 0, ?, 'szef@example.pl', 'szef@example.pl', 'a@b', "
                                                "'ewa@example.pl', 1, 'Umowa &#39;A&#39;', '<b>Linia</b><br>druga') "
                                                "returning id"),
                                 {f.userId});
        f.exec(QStringLiteral("insert into mails_attachments (mail_id, file_name, file_blob) values (?, 'a,b.txt', "
                              "'abc')"),
               {old});
        auto form = openMailWindow(f, {old, 0, 0, QString()});
        QVERIFY(form);
        // The main recipient matches a user and gets that user's name, with the address in lower
        // case. The second copy belongs to no user and stands in bare brackets.
        QCOMPARE(form->recipients(), (QStringList{"Jan szef <szef@example.pl>", "<ewa@example.pl>"}));
        QCOMPARE(form->MessageSubject->text(), QStringLiteral("Umowa 'A'"));
        // The bold tags disappear and the br tag becomes a line break, so the editor shows plain
        // text.
        QCOMPARE(form->MessageBody->toPlainText(), QStringLiteral("Linia\ndruga"));
        QVERIFY(form->PriorityButton->isChecked());
        QCOMPARE(form->AttachmentsList->count(), 1);
        // The entry is a path to a file written from the stored bytes, so the new mail does not
        // depend on the old mail's attachment row.
        QFile copy(form->attachments().first());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("abc"));
        form->SendClick();
        QVERIFY(form->AMailID > old);
        // The comma in "a,b.txt" is dropped from the name, while the content is unchanged.
        QCOMPARE(attachmentRows(f, form->AMailID), QStringList{"ab.txt=abc"});
        QCOMPARE(f.count(QStringLiteral("select count(*) from mails")), 2);
    }

    // Who sees which mail in the register, and its tabs.
    void mailsVisibility_data()
    {
        // Tab 0 lists whatever the reader may see, including a failed mail; tab 1 narrows this to
        // sent mails and tab 2 to waiting ones.
        QTest::addColumn<QString>("reader");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("subjects");
        QTest::newRow("administrator") << "admin" << 0 << QStringList{"Do Anny", "Od Anny", "Od szefa", "Systemowa"};
        QTest::newRow("own and addressed") << "anna" << 0 << QStringList{"Do Anny", "Od Anny"};
        QTest::newRow("sent tab") << "anna" << 1 << QStringList{"Od Anny"};
        QTest::newRow("waiting tab") << "anna" << 2 << QStringList{"Do Anny"};
        // The same user without an address loses the mail addressed to him and keeps the one he
        // sent.
        QTest::newRow("without an e-mail: only his own") << "no mail" << 0 << QStringList{"Od Anny"};
    }
    void mailsVisibility()
    {
        QFETCH(QString, reader);
        QFETCH(int, tab);
        QFETCH(QStringList, subjects);
        FrameworkFixture f(QStringLiteral("modules_mails"));
        if (reader != QLatin1String("no mail"))
            f.exec(QStringLiteral("update uzytkownicy set email = 'anna@example.pl' where id = ?"), {f.userId});
        queuedMail(f, f.userId, QStringLiteral("Od Anny"), QStringLiteral("sent"));
        queuedMail(f, f.adminId, QStringLiteral("Od szefa"), QStringLiteral("error"));
        queuedMail(f, f.adminId, QStringLiteral("Do Anny"), QStringLiteral("waiting"), QStringLiteral("anna@example.pl"));
        // A system mail with user 0 and an empty recipient, given an empty copy address next. It
        // checks that a reader whose own address is missing is not matched with blank recipients;
        // the administrator alone is expected to see it.
        queuedMail(f, 0, QStringLiteral("Systemowa"), QStringLiteral("waiting"), QString());
        f.exec(QStringLiteral("update mails set cc_mail_1 = '' where subject = 'Systemowa'"));
        f.signIn(reader == QLatin1String("admin") ? f.adminId : f.userId);
        auto form = openMails(f);
        QVERIFY(form);
        QCOMPARE(form->TC->count(), 3);
        QCOMPARE(form->TC->tabText(1), QStringLiteral("Wysłane"));
        form->TC->setCurrentIndex(tab);
        QCOMPARE(listedSubjects(*form), subjects);
    }

    // "Wyślij ponownie" only for a sent or failed mail; it puts the mail
    // back into the queue with the service's bookkeeping reset.
    void resend_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("offered");
        QTest::newRow("sent") << "sent" << true;
        QTest::newRow("failed") << "error" << true;
        QTest::newRow("waiting") << "waiting" << false;
    }
    void resend()
    {
        QFETCH(QString, state);
        QFETCH(bool, offered);
        FrameworkFixture f(QStringLiteral("modules_mails"));
        const int id = queuedMail(f, f.userId, QStringLiteral("Raport"), state);
        // The bookkeeping columns get values that differ from their reset state, otherwise the
        // check could not tell a reset from an untouched row.
        f.exec(QStringLiteral("update mails set _ct = 3, _tt = 9, _ld = localtimestamp where id = ?"), {id});
        auto form = openMails(f);
        QVERIFY(form);
        QVERIFY(form->DBView->locate(id));
        // Called directly to bring the menu items up to date for the current row, as opening the
        // grid's menu would.
        form->GridPopupShowing();
        QCOMPARE(form->ResendItem->isVisible(), offered);
        // The handler also runs for the waiting mail, whose item is hidden, and must then leave
        // the row alone.
        form->ResendItemClick();
        // The columns are joined into one text: a mail put back reads "nono00null", that is not
        // sent, no error, both counters 0 and no date. The untouched waiting mail begins "nono39",
        // so the comparison gives false as expected. The -1 keeps a null counter distinct from
        // zero.
        QCOMPARE(f.value(QStringLiteral("select sent || error || coalesce(_ct, -1) || coalesce(_tt, -1) || "
                                        "coalesce(_ld::text, 'null') from mails where id = ?"),
                         {id})
                     .toString()
                     .startsWith(QStringLiteral("nono00null")),
                 offered);
    }

    // Deleting the selected mails hides them, after the question.
    void deleteSelected()
    {
        FrameworkFixture f(QStringLiteral("modules_mails"));
        const int a = queuedMail(f, f.userId, QStringLiteral("A"), QStringLiteral("sent"));
        const int b = queuedMail(f, f.userId, QStringLiteral("B"), QStringLiteral("sent"));
        queuedMail(f, f.userId, QStringLiteral("C"), QStringLiteral("sent"));
        auto form = openMails(f);
        QVERIFY(form);
        form->MultiselectItem->setChecked(true);
        // Opening the register may leave a row selected, so the selection is emptied before the
        // two mails are picked by id.
        form->DBView->clearSelection();
        for (int row = 0; row < form->GetRecordsCount(); ++row) {
            const QModelIndex index = form->DBView->model()->index(row, 0);
            if (const int id = form->LocalDS->idOf(index); id == a || id == b)
                form->DBView->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // Checks the selection itself first, so a wrong count after the deletion points to the
        // deletion.
        QCOMPARE(form->DBView->selectedIds().size(), 2);
        f.answerer.answer(DialogService::Yes);
        form->DeleteButtonClick();
        QCOMPARE(registers::boxTexts(f.answerer), QStringList{"Czy na pewno chcesz usunąć zaznaczone pozycje?"});
        // The rows stay in the table marked as deleted, and the register stops listing them.
        QCOMPARE(f.count(QStringLiteral("select count(*) from mails where sys_deleted = 'yes'")), 2);
        QCOMPARE(listedSubjects(*form), QStringList{"C"});
    }
};

// Supplies main() with the application object the widgets need. The moc file is included after it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestDocumentMail)
#include "tst_documentmail.moc"
