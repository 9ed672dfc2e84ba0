/*
 * Drives the approval of audited changes through its windows: the one that runs over chosen
 * entries, the one that corrects a single entry, and the register that starts a run. AuditFixture
 * supplies a client, writes waiting entries and performs a run as an ordinary user. An entry holds
 * a new value and a digest of the value it replaces; a run writes the value only while the record
 * still matches the digest. The tests then read the database, the message boxes collected by the
 * answerer and the list of reported errors.
 */
#include "shell/core/helpers/passwords.h"
#include "shell/logs/dataauditsform.h"
#include "shell/core/services/apperror.h"
#include "tests/support/frameworkfixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

using namespace arvena;
using namespace arvena::test;

namespace {

// Serves both as the module the fixture is set up for and as the permission name of the register's
// listing.
const QString kModule = QStringLiteral("system_data_audits");
const QString kChanged =
    QStringLiteral("Rekord został wcześniej zaktualizowany, nie można wykonać zatwierdzenia danych.");

// A user whose notes the audit covers, as the user window shows them.
class UserNotesWindow : public fw::TFormClassForm {
public:
    UserNotesWindow(fw::FrameworkContext &ctx, QWidget *owner) : fw::TFormClassForm(ctx, owner)
    {
        auto f = fields(firstPage());
        f.text(QStringLiteral("DBimie_nazwisko"), QStringLiteral("Imię i nazwisko"), fw::Required | fw::RecordTitle);
        // The audit flag makes a save of the notes leave an entry in sys_data_audits, which
        // valueWrittenByTheClientIsApproved() looks up afterwards.
        f.memo(QStringLiteral("DBuwagi"), QStringLiteral("Uwagi"), fw::DataAudit);
    }
};

struct AuditFixture : FrameworkFixture {
    AuditFixture() : FrameworkFixture(kModule)
    {
        // Errors are collected instead of shown, so a test can compare them. An AppError gives its
        // message for the user, any other exception its what() text. The handler keeps a pointer
        // to this fixture, so the fixture must not be copied or moved.
        ctx.appException = [this](const std::exception &e) {
            const auto *app = dynamic_cast<const AppError *>(&e);
            errors << (app ? app->InfoMessage() : QString::fromUtf8(e.what()));
        };
        clientId = insert(QStringLiteral("insert into kontrahenci (nazwa, uwagi, sys_user) values ('Firma', ?, 0) "
                                         "returning id"),
                          {QStringLiteral("stare")});
    }

    // Binds the connection to a user, as the client's is bound at sign-in:
    // the server checks his rights. User 0: back to the test's own setup.
    void bindAs(int id)
    {
        QString error;
        // An empty result counts as a failed binding. It is reported as a warning and does not end
        // the test by itself.
        if (database.bindSession(db(), id, &error).isEmpty())
            qWarning() << "binding:" << error;
    }

    // A waiting entry as the writer of the audit leaves it for `stored` in
    // the record; its value is `value`.
    int entry(const QString &table, int recordId, const QString &field, const QString &value, const QString &audited)
    {
        // The digest is taken of `audited`, not of `value`. When `audited` equals what the record
        // holds, the entry can be applied; any other text makes it look as if the record had
        // changed since.
        return insert(QStringLiteral("insert into sys_data_audits (user_id, user_login, module, approved, "
                                     "record_table, record_id, record_title, field_name, field_title, field_value, "
                                     "field_hash, sys_user) values (?, 'anna', 'moduly_kontrahenci', 'no', ?, ?, "
                                     "'Firma', ?, 'Uwagi', ?, ?, ?) returning id"),
                      {userId, table, recordId, field, value, ValueHash(audited), userId});
    }
    // A waiting entry of the notes: "stare" audited, "nowe" its value.
    int notesEntry()
    {
        // "stare" is what the constructor put into the client, so this entry can be applied as it
        // stands.
        return entry(QStringLiteral("kontrahenci"), clientId, QStringLiteral("uwagi"), QStringLiteral("nowe"),
                     QStringLiteral("stare"));
    }
    QString notes() const
    {
        return value(QStringLiteral("select uwagi from kontrahenci where id = ?"), {clientId}).toString();
    }
    QString approved(int id) const
    {
        return value(QStringLiteral("select approved from sys_data_audits where id = ?"), {id}).toString();
    }

    // Runs the approval window over `ids` as a user who waits for its end;
    // the pauses it asks for are recorded instead of waited.
    int approve(const QList<int> &ids)
    {
        fw::FrameworkContext &c = ctx;
        logs::TDataAuditsAcceptForm form(c, nullptr);
        // Has to be replaced before show(), because the run starts from there without a further
        // call.
        form.pause = [this](int ms) { pauses << ms; };
        form.setIds(ids);
        // Only the run itself works with the rights of this user. Entries are inserted before and
        // results read after it under the test's own setup.
        bindAs(userId);
        form.show();
        // The wait keeps the event loop turning, which the window needs to get on with its run,
        // and gives up after the default time limit of Qt Test.
        const bool finished = QTest::qWaitFor([&] { return form.finished(); });
        // Bound back before the early return, so that the queries of a test work the same after a
        // run that did not finish.
        bindAs(0);
        // No dialog result has this value: Rejected is 0 and Accepted is 1.
        if (!finished)
            return -1;
        // Read after the run has ended, so true means that the button is still disabled at that
        // point. It has to be read before the click, which closes the window and has no effect on
        // a disabled button.
        closedWhileRunning = !form.CancelButton->isEnabled();
        form.CancelButton->click();
        return form.result();
    }

    int clientId = 0;
    QList<int> pauses;
    bool closedWhileRunning = false;
};

// The entry window on an entry, as the register opens it for editing.
bool loadEntry(logs::TDataAuditsEditForm &w, int id)
{
    // SetFields() fills the window from the entry that SetId() has loaded, so it is called only
    // after SetId() succeeded.
    if (!w.SetId(id, 0, QStringLiteral("sys_data_audits"), QStringLiteral("Audyt danych")))
        return false;
    w.SetFields();
    return true;
}

// Keeps the texts in the order in which the boxes appeared, so a comparison with a list also
// checks that no other box was shown.
QStringList boxTexts(const DialogAnswerer &a)
{
    QStringList texts;
    for (const auto &b : a.boxes())
        texts << b.text;
    return texts;
}

} // namespace

class TestDataAudits : public QObject {
    Q_OBJECT
private slots:
    // An entry whose record still holds the audited value writes its
    // (possibly corrected) value and is marked with the new digest.
    void normalEntryIsAppliedAndDigested()
    {
        AuditFixture f;
        const int id = f.entry(QStringLiteral("kontrahenci"), f.clientId, QStringLiteral("uwagi"),
                               QStringLiteral("poprawione"), QStringLiteral("stare"));
        QCOMPARE(f.approve({id}), int(QDialog::Accepted));
        QCOMPARE(f.notes(), QStringLiteral("poprawione"));
        QCOMPARE(f.approved(id), QStringLiteral("yes"));
        // The digest now belongs to the value just written, so the entry matches its record again.
        QCOMPARE(f.value("select field_hash from sys_data_audits where id = ?", {id}).toString(),
                 ValueHash(QStringLiteral("poprawione")));
        // count() returns the value of the query as a number, so it can fetch an id as well as
        // count rows.
        QCOMPARE(f.count("select approved_by from sys_data_audits where id = ?", {id}), f.userId);
        QVERIFY(!f.value("select approved_date from sys_data_audits where id = ?", {id}).isNull());
        // emptyRunEnds() records just one pause of 500, so the second 500 and the 10 belong to a
        // run that has entries to work on.
        QCOMPARE(f.pauses, (QList<int>{500, 500, 10}));
        QCOMPARE(boxTexts(f.answerer), QStringList());
        QCOMPARE(f.errors, QStringList());
    }

    // A record changed since its audit: the warning, both left as they were,
    // and the other entries of the run go on.
    void changedRecordIsSkippedWithItsWarning()
    {
        AuditFixture f;
        const int stale = f.entry(QStringLiteral("kontrahenci"), f.clientId, QStringLiteral("uwagi"),
                                  QStringLiteral("nowe"), QStringLiteral("inne niż w rekordzie"));
        // The second entry is for another table, which shows that the notes of users are accepted
        // as an audited field too.
        const int other =
            f.insert("insert into uzytkownicy (login, uwagi, sys_user) values ('ewa', 'a', 0) returning id");
        const int fine = f.entry(QStringLiteral("uzytkownicy"), other, QStringLiteral("uwagi"), QStringLiteral("b"),
                                 QStringLiteral("a"));
        // A skipped entry is no failure: the run still ends with Accepted, and the entry applied
        // in the same run stays applied.
        QCOMPARE(f.approve({stale, fine}), int(QDialog::Accepted));
        QCOMPARE(boxTexts(f.answerer), QStringList{kChanged});
        QCOMPARE(f.answerer.boxes().first().caption, QStringLiteral("Informacja"));
        QCOMPARE(f.notes(), QStringLiteral("stare"));
        QCOMPARE(f.approved(stale), QStringLiteral("no"));
        QCOMPARE(f.approved(fine), QStringLiteral("yes"));
        QCOMPARE(f.value("select uwagi from uzytkownicy where id = ?", {other}).toString(), QStringLiteral("b"));
    }

    // Two entries of one field with the same digest: the earlier writes its
    // corrected value, so the later no longer matches the record.
    void laterEntryOfTheSameFieldIsRefused()
    {
        AuditFixture f;
        const int first = f.entry(QStringLiteral("kontrahenci"), f.clientId, QStringLiteral("uwagi"),
                                  QStringLiteral("poprawka"), QStringLiteral("stare"));
        const int second = f.entry(QStringLiteral("kontrahenci"), f.clientId, QStringLiteral("uwagi"),
                                   QStringLiteral("inna"), QStringLiteral("stare"));
        // The ids are given in reverse, yet the earlier entry is handled first. It finds "stare"
        // and writes "poprawka"; the later one then compares the digest of "stare" with "poprawka"
        // and is skipped. In the order given, the notes would end as "inna".
        QCOMPARE(f.approve({second, first}), int(QDialog::Accepted));
        QCOMPARE(f.notes(), QStringLiteral("poprawka"));
        QCOMPARE(f.approved(first), QStringLiteral("yes"));
        QCOMPARE(f.approved(second), QStringLiteral("no"));
        QCOMPARE(boxTexts(f.answerer), QStringList{kChanged});
    }

    // Rows that name anything but an audited field, or whose statement
    // fails, end the run: nothing of it stays, and the error is reported
    // instead of success.
    void failingRunRollsBack_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        // The table is an audited one, but this column is not, so the refusal has to look at table
        // and field together.
        QTest::newRow("password of a user") << "uzytkownicy"
                                            << "pass"
                                            << "0000";
        QTest::newRow("another column of an audited table") << "kontrahenci"
                                                            << "nazwa"
                                                            << "X";
        // Put into a statement as it stands, this name would add a second command. The check of
        // pg_tables at the end of the test shows that the table it mentions is still there.
        QTest::newRow("a table that is no identifier") << "kontrahenci; drop table dbo.dokumenty"
                                                       << "uwagi"
                                                       << "X";
        // Table and field are accepted here, so the failure comes from the update itself, after
        // the checks of the entry have passed.
        QTest::newRow("a value the column cannot hold") << "uzytkownicy"
                                                        << "uwagi" << QString(150, QLatin1Char('x'));
    }
    void failingRunRollsBack()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, value);
        AuditFixture f;
        // Written before the crafted entry, so the run applies it first. Finding it undone
        // afterwards proves that the whole run was rolled back and not only the entry that failed.
        const int good = f.entry(QStringLiteral("kontrahenci"), f.clientId, QStringLiteral("uwagi"),
                                 QStringLiteral("nowe"), QStringLiteral("stare"));
        const QString passBefore =
            f.value("select coalesce(pass, '') from uzytkownicy where id = ?", {f.adminId}).toString();
        const QString current =
            f.value("select coalesce(uwagi, '') from uzytkownicy where id = ?", {f.adminId}).toString();
        // For the rows on "uzytkownicy" the digest is of the value the column holds now. Such an
        // entry cannot be skipped as changed since its audit, so it has to reach the check or the
        // statement that ends the run.
        const int crafted =
            f.entry(table, f.adminId, field, value, field == QLatin1String("pass") ? passBefore : current);
        QCOMPARE(f.approve({good, crafted}), int(QDialog::Rejected));
        // The user gets one general text for each of the rows, whatever the cause was.
        QCOMPARE(f.errors, QStringList{"Wystąpił błąd podczas akceptacji wpisu."});
        // The window must be closable after a failed run too, or the user would be stuck in it.
        QVERIFY(!f.closedWhileRunning);
        QCOMPARE(f.notes(), QStringLiteral("stare"));
        QCOMPARE(f.approved(good), QStringLiteral("no"));
        QCOMPARE(f.approved(crafted), QStringLiteral("no"));
        QCOMPARE(f.value("select coalesce(pass, '') from uzytkownicy where id = ?", {f.adminId}).toString(),
                 passBefore);
        // The name of a table is unique within its schema, so 1 means that it still exists.
        QCOMPARE(f.count("select count(*) from pg_tables where schemaname = 'dbo' and tablename = 'dokumenty'"), 1);
        // The connection is usable again: no transaction was left open.
        QVERIFY(f.exec("begin"));
        QVERIFY(f.exec("rollback"));
    }

    // A value saved by the record window (quotes and all) is found unchanged
    // by the approval and applied.
    void valueWrittenByTheClientIsApproved()
    {
        AuditFixture f;
        // The same module name is given to the window below as _ModuleName.
        f.grant(f.userId, QStringLiteral("ustawienia_uzytkownicy"));
        const int user = f.insert("insert into uzytkownicy (login, imie_nazwisko, sys_user) values ('ola', 'Ola', 0) "
                                  "returning id");
        // Both kinds of quote and a line break, the characters most easily changed on the way from
        // the window through the audit into the record.
        const QString typed = QStringLiteral("Nie \"szef\", O'Brien\nz działu");
        {
            // The scope destroys the window before the entry is looked up and approved.
            UserNotesWindow w(f.ctx, nullptr);
            w._ModuleName = QStringLiteral("ustawienia_uzytkownicy");
            QVERIFY(w.SetId(user, 0, QStringLiteral("uzytkownicy"), QStringLiteral("Użytkownicy")));
            w.SetFields();
            // Registered before showModal(), which does not return until the window is done. The
            // callback plays the user: it shows the window, waits for it, types and presses OK.
            // Its -1 after a timeout fails the comparison with Accepted.
            f.answerer.answerWindow([&](QObject *) {
                w.show();
                if (!QTest::qWaitFor([&] { return w.FormShowed; }))
                    return -1;
                w.findChild<QPlainTextEdit *>(QStringLiteral("DBuwagi"))->setPlainText(typed);
                w.OkButton->click();
                return w.result();
            });
            QCOMPARE(w.showModal(), int(QDialog::Accepted));
        }
        const int id = f.count("select id from sys_data_audits where record_id = ? and field_name = 'uwagi'", {user});
        QVERIFY(id > 0);
        // The audit keeps the text as typed, while the record keeps it with entities for the
        // quotes. That is why the check of the record below goes through dbo.UnQuotText and this
        // one does not.
        QCOMPARE(f.value("select field_value from sys_data_audits where id = ?", {id}).toString(), typed);
        QCOMPARE(f.approve({id}), int(QDialog::Accepted));
        QCOMPARE(boxTexts(f.answerer), QStringList());
        QCOMPARE(f.approved(id), QStringLiteral("yes"));
        QCOMPARE(f.value("select dbo.UnQuotText(uwagi) from uzytkownicy where id = ?", {user}).toString(), typed);
    }

    // Nothing chosen: the window only shows its texts and ends with OK.
    void emptyRunEnds()
    {
        AuditFixture f;
        QCOMPARE(f.approve({}), int(QDialog::Accepted));
        QCOMPARE(f.pauses, QList<int>{500});
        QCOMPARE(f.errors, QStringList());
    }

    // The register: the button follows the tab and the right; approving asks
    // first and refreshes the list after the run.
    void registerApproves()
    {
        AuditFixture f;
        const int id = f.entry(QStringLiteral("kontrahenci"), f.clientId, QStringLiteral("uwagi"),
                               QStringLiteral("nowe"), QStringLiteral("stare"));
        // Stays in force for the rest of the test, since the register and the run it starts both
        // depend on the rights of the bound user.
        f.bindAs(f.userId);
        logs::TDataAuditsForm form(f.ctx, nullptr);
        fw::ListingConfig config;
        config.PermissionName = kModule;
        config.PermissionFilter = QStringLiteral("-*-");
        config.TableName = config.GridViewName = QStringLiteral("sys_data_audits");
        config.MultiSelect = true;
        config.FormClass = [](fw::TFormListingForm *owner) {
            return new logs::TDataAuditsEditForm(owner->frameworkContext(), owner);
        };
        form.SetListing(config);
        form.show();
        QVERIFY(QTest::qWaitFor([&] { return form.FormActivated; }));
        // isHidden() tells whether the button itself was hidden; isVisible() would also be false
        // because of a hidden parent.
        QVERIFY(form.AddButton->isHidden());
        QVERIFY(form.DeleteButton->isHidden());
        QCOMPARE(form.GetRecordsCount(), 1);
        // The test marks no row itself. The one entry in the list counts as chosen, which is also
        // why the run below approves it.
        QVERIFY(form.ApproveButton->isEnabled());

        // The answer has to be prepared before the click, because the question is asked and
        // answered within it.
        f.answerer.answer(DialogService::No);
        form.ApproveButton->click();
        QCOMPARE(f.approved(id), QStringLiteral("no"));
        QCOMPARE(f.answerer.boxes().last().caption, QStringLiteral("Akceptacja danych"));

        // Two answers are needed this time: Yes for the question, then the callback for the window
        // of the run, which opens only after that Yes.
        f.answerer.answer(DialogService::Yes);
        f.answerer.answerWindow([](QObject *window) {
            // Any other window gets -1, so a wrong one cannot pass as a finished run.
            auto *accept = qobject_cast<logs::TDataAuditsAcceptForm *>(window);
            if (!accept)
                return -1;
            accept->pause = [](int) {};
            accept->show();
            if (!QTest::qWaitFor([&] { return accept->finished(); }))
                return -1;
            accept->CancelButton->click();
            return accept->result();
        });
        form.ApproveButton->click();
        // The question is still the last box, so the run after it showed no warning.
        QCOMPARE(boxTexts(f.answerer).last(),
                 QStringLiteral("Czy na pewno chcesz zaakceptować wszystkie zaznaczone wpisy?"));
        QCOMPARE(f.approved(id), QStringLiteral("yes"));
        QCOMPARE(form.GetRecordsCount(), 0); // gone from "Do zatwierdzenia"

        // The second tab lists the approved entry. The check is repeated for a while, as the list
        // may be filled only after the tab has changed. The button is disabled there although the
        // user holds the right, because nothing in that list awaits approval.
        form.TC->setCurrentIndex(1);
        QTRY_COMPARE(form.GetRecordsCount(), 1);
        QVERIFY(!form.ApproveButton->isEnabled());
        QCOMPARE(f.errors, QStringList());
    }

    // An approved entry is read-only; a waiting one lets only its value change.
    void entryWindow_data()
    {
        QTest::addColumn<QString>("approved");
        QTest::addColumn<bool>("valueEditable");
        QTest::newRow("awaiting approval") << "no" << true;
        QTest::newRow("approved") << "yes" << false;
    }
    void entryWindow()
    {
        QFETCH(QString, approved);
        QFETCH(bool, valueEditable);
        AuditFixture f;
        const int id = f.entry(QStringLiteral("kontrahenci"), f.clientId, QStringLiteral("uwagi"),
                               QStringLiteral("nowe"), QStringLiteral("stare"));
        // Set directly in the database, so the window can be tested on an approved entry without a
        // run.
        f.exec("update sys_data_audits set approved = ? where id = ?", {approved, id});
        logs::TDataAuditsEditForm w(f.ctx, nullptr);
        QVERIFY(w.SetId(id, 0, QStringLiteral("sys_data_audits"), QStringLiteral("Audyt danych")));
        w.SetFields();
        w.show();
        QVERIFY(QTest::qWaitFor([&] { return w.FormShowed; }));
        QCOMPARE(w.findChild<QPlainTextEdit *>(QStringLiteral("DBfield_value"))->isEnabled(), valueEditable);
        // With nothing to change there is nothing to save, so an approved entry has no OK button.
        QCOMPARE(w.OkButton->isVisible(), valueEditable);
        // Checked for both rows: who made the change can never be edited in this window.
        QVERIFY(!w.findChild<QLineEdit *>(QStringLiteral("DBuser_login"))->isEnabled());
        QCOMPARE(w.findChild<QPlainTextEdit *>(QStringLiteral("DBfield_value"))->toPlainText(), QStringLiteral("nowe"));
        w.close();
    }

    // An entry open in its entry window is not approved under it: the run
    // names who edits it and leaves it waiting; the window's save then goes
    // through.
    void entryOpenForEditingIsNotApproved()
    {
        AuditFixture f;
        const int id = f.notesEntry();
        // Loading is enough to count as editing; the window is not shown until after the run.
        // Window and run share one context, so an entry held open by the same client is left alone
        // too.
        logs::TDataAuditsEditForm w(f.ctx, nullptr);
        QVERIFY(loadEntry(w, id));
        // As with a changed record, the entry is skipped with a message and the run still ends
        // with Accepted.
        QCOMPARE(f.approve({id}), int(QDialog::Accepted));
        QCOMPARE(boxTexts(f.answerer), QStringList{"Ten rekord jest teraz edytowany przez użytkownika \"Jan anna\"."});
        QCOMPARE(f.approved(id), QStringLiteral("no"));
        QCOMPARE(f.notes(), QStringLiteral("stare"));
        f.answerer.answerWindow([&](QObject *) {
            w.show();
            if (!QTest::qWaitFor([&] { return w.FormShowed; }))
                return -1;
            w.findChild<QPlainTextEdit *>(QStringLiteral("DBfield_value"))->setPlainText(QStringLiteral("poprawione"));
            w.OkButton->click();
            return w.result();
        });
        // The save succeeds because the run left the entry waiting; an approved one would be
        // refused, as approvedMeanwhileIsNotRewritten() shows.
        QCOMPARE(w.showModal(), int(QDialog::Accepted));
        QCOMPARE(f.value("select field_value from sys_data_audits where id = ?", {id}).toString(),
                 QStringLiteral("poprawione"));
        QCOMPARE(f.errors, QStringList());
    }

    // An entry approved after its window loaded it: the window's save is
    // refused and the approved entry keeps its value.
    void approvedMeanwhileIsNotRewritten()
    {
        AuditFixture f;
        const int id = f.notesEntry();
        logs::TDataAuditsEditForm w(f.ctx, nullptr);
        QVERIFY(loadEntry(w, id));
        w.show();
        QVERIFY(QTest::qWaitFor([&] { return w.FormShowed; }));
        // Comes after the window has loaded the entry as waiting, so the save has to look at the
        // database again and not at what was loaded. A direct update is used because a run would
        // skip an entry that is open in a window.
        f.exec("update sys_data_audits set approved = 'yes' where id = ?", {id});
        w.findChild<QPlainTextEdit *>(QStringLiteral("DBfield_value"))->setPlainText(QStringLiteral("poprawione"));
        w.OkButton->click();
        QCOMPARE(boxTexts(f.answerer),
                 QStringList{"Ten wpis został już zatwierdzony, jego wartości nie można zmienić."});
        // The window stays open after the refusal, and the user still has the typed text in front
        // of him.
        QVERIFY(w.isVisible());
        QCOMPARE(f.value("select field_value from sys_data_audits where id = ?", {id}).toString(),
                 QStringLiteral("nowe"));
        w.close();
    }

    // A value corrected in the entry window is saved alone (the entry's own
    // data untouched) and is what approval writes into the record.
    void correctedValueIsApproved()
    {
        AuditFixture f;
        const int id = f.entry(QStringLiteral("kontrahenci"), f.clientId, QStringLiteral("uwagi"),
                               QStringLiteral("nowe"), QStringLiteral("stare"));
        // A date with milliseconds shows whether the save writes back more than the value: a date
        // taken from a text field could lose the .789.
        f.exec("update sys_data_audits set operation_date = '2025-02-03 04:05:06.789' where id = ?", {id});
        // Joined into one text, so that a single comparison before and after the save covers five
        // columns.
        const QString entryBefore = f.value("select operation_date::text || record_id || user_id || module || "
                                            "record_title from sys_data_audits where id = ?",
                                            {id})
                                        .toString();
        const QString corrected = QStringLiteral("Klient \"VIP\", nie 'zwykły'");
        // The correction is saved with the rights of an ordinary user. approve() later returns the
        // connection to the test's own setup for the final checks.
        f.bindAs(f.userId);
        {
            logs::TDataAuditsEditForm w(f.ctx, nullptr);
            QVERIFY(w.SetId(id, 0, QStringLiteral("sys_data_audits"), QStringLiteral("Audyt danych")));
            w.SetFields();
            f.answerer.answerWindow([&](QObject *) {
                w.show();
                if (!QTest::qWaitFor([&] { return w.FormShowed; }))
                    return -1;
                w.findChild<QPlainTextEdit *>(QStringLiteral("DBfield_value"))->setPlainText(corrected);
                w.OkButton->click();
                return w.result();
            });
            QCOMPARE(w.showModal(), int(QDialog::Accepted));
        }
        QCOMPARE(f.errors, QStringList());
        QCOMPARE(f.value("select operation_date::text || record_id || user_id || module || record_title "
                         "from sys_data_audits where id = ?",
                         {id})
                     .toString(),
                 entryBefore);
        QCOMPARE(f.approve({id}), int(QDialog::Accepted));
        QCOMPARE(f.value("select dbo.UnQuotText(uwagi) from kontrahenci where id = ?", {f.clientId}).toString(),
                 corrected);
        // The digest is of the plain text, not of the form with entities that the record stores,
        // so quotes in the value do not make the two differ.
        QCOMPARE(f.value("select field_hash from sys_data_audits where id = ?", {id}).toString(), ValueHash(corrected));
    }
};

// The tests open widgets, which need a full application object; the guiless variant of this macro
// would not provide one.
QTEST_MAIN(TestDataAudits)
#include "tst_dataaudits.moc"
