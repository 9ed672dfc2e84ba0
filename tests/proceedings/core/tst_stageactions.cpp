/*
 * Runs the stage actions against a real test database and compares what they leave in the history,
 * the path, the document and its files. A fixture builds a started proceeding, turns a short step
 * into a request holding a snapshot of the stage, and runs it on the acting user's own connection.
 * Reads go through a separate setup connection and come back as compact strings, so a whole state
 * fits in one table cell. Table tests cover the actions and the options offered. The remaining
 * tests cover script events, windows that lag behind, two actions at once and a statement that
 * fails midway.
 */
#include "proceedings/core/proceedingstart.h"
#include "proceedings/core/stageactions.h"
#include "tests/proceedings/core/proceedingdb.h"
#include "tests/support/dialoganswerer.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <map>
#include <memory>
#include <thread>

using namespace arvena;
using namespace arvena::proceedings;
using arvena::test::DialogAnswerer;
using arvena::test::MemberConnection;
using arvena::test::TestDatabase;

namespace {
// Passed on as today's date in requests and at the start, so that the 14-day rule of S2 gives
// 2026-03-17 on whichever day the tests run.
const QDate kToday(2026, 3, 3);

// One step of a proceeding: who acts, which action, its target (a login, or
// "S1".."S3" for a planned stage), and the answers to the questions asked.
struct Step {
    // A login, used as the key into both users and connections.
    QString who;
    // 0 stands for OK pressed without choosing an action; request() then leaves wantsAction false.
    int action = 0;
    // request() looks this up both as a login and as a planned stage. The lookup that finds
    // nothing gives 0, so "dorota" fills person alone and "S1" fills earlierStage alone.
    QString target;
    QList<DialogService::Button> answers;
};

// A running proceeding of Anna's on a document with one file: the path is
// Anna's accepted opening row, then Bob (S1), Cezary (S2) and Dorota (S3);
// S2 sets the validity date 14 days after its start. Each user acts on a
// connection of his own, a plain member of arvena_users signed in as him.
struct Proceeding : test::ProceedingDb {
    // The order matters: document and file first, then rights, path and rules, and the start last,
    // so that it finds all of them. Afterwards Bob handles S1 and Anna's opening row is already
    // accepted.
    Proceeding()
    {
        for (const char *login : {"anna", "bob", "cezary", "dorota"})
            users[QString::fromLatin1(login)] = user(QString::fromLatin1(login));
        // notify_initiator is 'yes' for the closing notice that closingWithoutCopies expects; the
        // mail switch and Anna's address are set there.
        document = insert(QStringLiteral("insert into dokumenty (nazwa, postepowanie_status, postepowanie_opis, "
                                         "sys_user, notify_initiator) values ('Umowa', 'new', 'Proszę o "
                                         "akceptację', ?, 'yes') returning id"),
                          {users["anna"]});
        insert(QStringLiteral("insert into pliki (dokument_id, nazwa, nazwa_pliku, plik, sys_user) values "
                              "(?, 'umowa', 'umowa.txt', '\\x0102', ?) returning id"),
               {document, users["anna"]});
        for (const int u : std::as_const(users))
            grant(u, QStringLiteral("moduly_postepowania"));
        PrepareInitialPath(document, users["anna"], setup());
        AddParticipants(document, {users["bob"], users["cezary"], users["dorota"]}, setup());
        // The condition tryb_dodania > 0 leaves Anna's opening row out, so the list holds the
        // three added participants in path order and index 0 becomes "S1".
        const QList<int> stages = ids(QStringLiteral("select id from postepowania_osoby where dokument_id = ? and "
                                                     "tryb_dodania > 0 order by ordering"));
        for (int i = 0; i < stages.size(); ++i)
            planned[QStringLiteral("S%1").arg(i + 1)] = stages.at(i);
        // insert() also serves for updates that end in "returning id". The rule has to be there
        // before S2 starts; until then the validity date stays empty, which the expected strings
        // show as "-".
        insert(QStringLiteral("update postepowania_osoby set rozpoczecie_ustaw_date_waznosci = 'yes', "
                              "data_waznosci_dni_od_rozpoczecia = 14 where id = ? returning id"),
               {planned["S2"]});
        // Gives closing its question. The rows for action 6 answer it with Yes or No, and
        // closingWithoutCopies looks for this text at the start of the box.
        insert(QStringLiteral("update ustawienia set pytanie_przed_zamknieciem_postepowania = 'Czy zamknąć "
                              "postępowanie?' returning id"));
        // A refused start is just logged, because a constructor cannot end a test; the comparisons
        // in the test then fail with the reason above them in the output.
        const StartDecision started = StartProceeding(document, kToday, {}, setup());
        if (!started.go)
            qWarning() << "start:" << started.refusal;
    }

    // Used for preparing data and for reading results, so checks do not depend on what the acting
    // user may see.
    QSqlDatabase setup() const { return database.database(); }
    // Opens and binds a user's connection on first use and returns the same one afterwards, so
    // consecutive steps of one user share a session. A failed binding is logged and the connection
    // is returned all the same.
    QSqlDatabase as(const QString &login)
    {
        auto &conn = connections[login];
        if (!conn) {
            conn = std::make_unique<MemberConnection>(database);
            if (database.bindSession(conn->db(), users.value(login)).isEmpty())
                qWarning() << "cannot bind" << login;
        }
        return conn->db();
    }

    // Binds the document's id when the text holds a question mark, so a query may have one
    // placeholder or none. With no row or a failed query the result is an invalid QVariant, which
    // reads as "" or 0.
    QVariant value(const QString &sql) const
    {
        QSqlQuery q(setup());
        q.prepare(sql);
        if (sql.contains(QLatin1Char('?')))
            q.addBindValue(document);
        if (!q.exec())
            qWarning() << sql << q.lastError().text();
        return q.next() ? q.value(0) : QVariant();
    }
    // Unlike value(), this binds the document unconditionally, so the query needs its one
    // placeholder. A failed query yields an empty list.
    QList<int> ids(const QString &sql) const
    {
        QSqlQuery q(setup());
        q.prepare(sql);
        q.addBindValue(document);
        q.exec();
        QList<int> out;
        while (q.next())
            out << q.value(0).toInt();
        return out;
    }
    // Reads the snapshot at the moment of the call. A request built before another action
    // therefore keeps the old stage, which staleWindowRefused and concurrentActions rely on.
    ActionRequest request(const Step &step)
    {
        ActionRequest r;
        r.documentId = document;
        r.userId = users.value(step.who);
        r.shown = ReadStageSnapshot(document, as(step.who));
        r.wantsAction = step.action > 0;
        r.action = step.action;
        r.person = users.value(step.target);
        r.earlierStage = planned.value(step.target);
        r.mayCancel = true;
        r.today = kToday;
        r.caption = QStringLiteral("Postępowanie");
        return r;
    }
    // Builds a fresh request for each call, so a step sees the stage the previous one left. The
    // answers are handed over before run() starts asking, and the answerer lives for this call
    // alone.
    ActionResult act(const Step &step, ScriptEvents &scripts)
    {
        DialogAnswerer dialogs;
        for (const auto answer : step.answers)
            dialogs.answer(answer);
        return StageActions(as(step.who)).run(request(step), scripts, dialogs);
    }
    ActionResult act(const Step &step)
    {
        NoScriptEvents none;
        return act(step, none);
    }

    // The history: kind, handler's login (or who acted) and acceptance of each row.
    QString history() const
    {
        // The left join keeps rows whose handler matches no user. A missing acceptance prints as
        // "-", so an open row reads "2:cezary:-" and a rejected one "2:bob:no". The quoted
        // question mark is SQL text and not a placeholder.
        return value(QStringLiteral("select string_agg(E.rodzaj_etapu || ':' || coalesce(U.login, '?') || ':' || "
                                    "coalesce(E.akceptacja, '-'), ' ' order by E.ordering) from postepowania_etapy E "
                                    "left join uzytkownicy U on U.id = E.uzytkownik_id where E.dokument_id = ?"))
            .toString();
    }
    // The acceptance of the planned stages S1..S3.
    QString acceptances() const
    {
        // string_agg over no rows gives null, turned into "" here; that is the value expected once
        // closing or cancelling has removed the path.
        return value(QStringLiteral("select coalesce(string_agg(akceptacja, ' ' order by ordering), '') from "
                                    "postepowania_osoby where dokument_id = ? and tryb_dodania > 0"))
            .toString();
    }
    // Status, handler, progress, etap_edytowany and the validity date.
    QString document_() const
    {
        // When no user matches the handler's id, the id itself is printed: a closed document reads
        // "fin 0 100 - 2026-03-17", the 0 being the handler.
        return value(QStringLiteral("select D.postepowanie_status || ' ' || coalesce(U.login, "
                                    "D.etap_uzytkownik_id::text) || ' ' || D.procent_postepu || ' ' || "
                                    "coalesce(D.etap_edytowany, '-') || ' ' || coalesce(to_char(D.data_waznosci, "
                                    "'YYYY-MM-DD'), '-') from dokumenty D left join uzytkownicy U on U.id = "
                                    "D.etap_uzytkownik_id where D.id = ?"))
            .toString();
    }
    // The document's files and the copies of its newest stage.
    QString files() const
    {
        // The newest stage is the one with the highest ordering. "1 1" means one file and one copy
        // in the running stage; "1 0" after closing means the file remains and the copy is gone.
        return value(QStringLiteral("select (select count(*) from pliki where dokument_id = D.id) || ' ' || (select "
                                    "count(*) from postepowania_etapy_pliki where postepowanie_etap_id = (select id "
                                    "from postepowania_etapy where dokument_id = D.id order by ordering desc limit 1))"
                                    " from dokumenty D where D.id = ?"))
            .toString();
    }
    // Compared before and after an action that must change nothing. The document's description is
    // not part of it, so failingStatementRollsBack checks that separately.
    QString everything() const { return history() + " | " + acceptances() + " | " + document_() + " | " + files(); }

    // Members are destroyed before the base class, so these connections close while the inherited
    // database object still exists.
    std::map<QString, std::unique_ptr<MemberConnection>> connections;
    QHash<QString, int> users;
    QHash<QString, int> planned;
    int document = 0;
};

// Answers every box with its first button, without installing itself.
class SilentDialogs : public DialogService {
public:
    // concurrentActions passes this to the action on its second thread, while a DialogAnswerer is
    // in use on the main one.
    Button messageBox(const QString &, const QString &, Icon, int buttons) override { return firstButton(buttons); }
};

// A script whose events answer from a table and that records what it was asked.
class RecordingScript : public ScriptEvents {
public:
    // Records the call as "OnCheck:4" before answering, so refused events are listed too. An event
    // without an entry gets an empty answer, which lets the action go on.
    QString run(const QString &event, int action) override
    {
        events << QStringLiteral("%1:%2").arg(event).arg(action);
        return answers.value(event);
    }
    // Returns 0 for an action without a preset; the person chosen in the request then stands.
    int preset(int action) const override { return presets.value(action); }
    QHash<QString, QString> answers;
    QHash<int, int> presets;
    QStringList events;
};
} // namespace

// Lets QFETCH and addColumn carry these types in a QVariant. The macro has to stand outside any
// namespace, hence its place after the anonymous one closes.
Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(Step)

class TestStageActions : public QObject {
    Q_OBJECT
private slots:
    // From a stage reached by `before`, one action: the history, the path's
    // acceptances, the document and the files afterwards.
    void actions_data()
    {
        QTest::addColumn<QList<Step>>("before");
        QTest::addColumn<Step>("step");
        // The mode expected before the step is run; the four columns after it describe the state
        // once the step is done.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("history");
        QTest::addColumn<QString>("acceptances");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("files");
        const auto yes = DialogService::Yes;
        const auto no = DialogService::No;
        const QList<Step> none;
        // Steps replayed on a new proceeding to reach the stage under test; with none, Bob is at
        // S1.
        const QList<Step> atCezary{{"bob", 1, {}, {}}};
        const QList<Step> atDorota{{"bob", 1, {}, {}}, {"cezary", 1, {}, {}}};

        // Progress fits the share of accepted rows among the path's four: 25 with Anna's alone, 50
        // once Bob accepts, 75 after Cezary.
        QTest::newRow("1 passes on to the next planned stage, whose start rule sets the validity")
            << none << Step{"bob", 1, {}, {}} << 2 << "1:anna:yes 2:bob:yes 2:cezary:-" << "yes no no"
            << "run cezary 50 no 2026-03-17" << "1 1";
        // Dorota receives a row of kind 3, yet the validity still becomes 17 March: the start rule
        // of S2 applies although its own handler, Cezary, is passed over for now.
        QTest::newRow("2 accepts and gives the stage to a chosen person, naming the next stage")
            << none << Step{"bob", 2, "dorota", {}} << 2 << "1:anna:yes 2:bob:yes 3:dorota:-" << "yes no no"
            << "run dorota 50 no 2026-03-17" << "1 1";
        // S1 loses its acceptance and the progress drops from 50 to 25. The validity set when S2
        // started stays, as going back to S1 brings no date rule with it.
        QTest::newRow("3 returns to an earlier stage: it and every later stage are unaccepted")
            << atCezary << Step{"cezary", 3, "S1", {}} << 2 << "1:anna:yes 2:bob:yes 2:cezary:no 2:bob:-"
            << "no no no" << "run bob 25 no 2026-03-17" << "1 1";
        // Bob's row is marked "no" and S1 stays open, so S2 has not started and there is no
        // validity date.
        QTest::newRow("4 rejects to a chosen person; the path and the progress stay")
            << none << Step{"bob", 4, "cezary", {}} << 2 << "1:anna:yes 2:bob:no 3:cezary:-" << "no no no"
            << "run cezary 25 no -" << "1 1";
        QTest::newRow("5 asks for an opinion")
            << none << Step{"bob", 5, "dorota", {}} << 2 << "1:anna:yes 2:bob:no 4:dorota:-" << "no no no"
            << "run dorota 25 no -" << "1 1";
        // Dorota's "yes" goes into her history row alone; S1 remains unaccepted and Bob gets it
        // back as kind 2, his original kind.
        QTest::newRow("8 answers the opinion and returns it to the sender with his kind")
            << QList<Step>{{"bob", 5, "dorota", {}}} << Step{"dorota", 8, {}, {}} << 4
            << "1:anna:yes 2:bob:no 4:dorota:yes 2:bob:-" << "no no no" << "run bob 25 no -" << "1 1";
        QTest::newRow("9 answers with objections")
            << QList<Step>{{"bob", 5, "cezary", {}}} << Step{"cezary", 9, {}, {}} << 4
            << "1:anna:yes 2:bob:no 4:cezary:no 2:bob:-" << "no no no" << "run bob 25 no -" << "1 1";
        // Mode 5 applies because no planned stage follows Dorota's. The handler becomes 0 and the
        // progress 100, while the validity date survives the closing.
        QTest::newRow("6 closes at the last stage: the stage's copies become the files, the path goes")
            << atDorota << Step{"dorota", 6, {}, {yes}} << 5 << "1:anna:yes 2:bob:yes 2:cezary:yes 2:dorota:yes"
            << "" << "fin 0 100 - 2026-03-17" << "1 0";
        QTest::newRow("6 answered No changes nothing")
            << atDorota << Step{"dorota", 6, {}, {no}} << 5 << "1:anna:yes 2:bob:yes 2:cezary:yes 2:dorota:-"
            << "yes yes no" << "run dorota 75 no 2026-03-17" << "1 1";
        QTest::newRow("7 cancels: the progress is kept")
            << none << Step{"bob", 7, {}, {yes}} << 2 << "1:anna:yes 2:bob:no" << "" << "can 0 25 - -" << "1 0";
        // Compare with the next row: declining the cancellation leaves etap_edytowany at "no",
        // whereas plain OK turns it to "yes".
        QTest::newRow("7 answered No saves without the action")
            << none << Step{"bob", 7, {}, {no}} << 2 << "1:anna:yes 2:bob:-" << "no no no" << "run bob 25 no -"
            << "1 1";
        QTest::newRow("OK without an action marks the stage edited")
            << none << Step{"bob", 0, {}, {}} << 2 << "1:anna:yes 2:bob:-" << "no no no" << "run bob 25 yes -"
            << "1 1";
    }
    void actions()
    {
        QFETCH(QList<Step>, before);
        QFETCH(Step, step);
        Proceeding p;
        QVERIFY2(p.database.isValid(), qPrintable(p.database.error()));
        // A preparing step that is not carried out ends the test here; otherwise the step would be
        // tried at the wrong stage.
        for (const Step &s : before)
            QCOMPARE(p.act(s).outcome, ActionResult::Done);
        // Read before the action, since the mode depends on the stage as the user sees it; act()
        // then reads its own snapshot.
        const StageSnapshot shown = ReadStageSnapshot(p.document, p.as(step.who));
        QTEST(ChooseActionMode(true, IsActor(shown.current.UserId, p.users.value(step.who), p.as(step.who)), shown),
              "mode");
        const ActionResult r = p.act(step);
        // Rows answered No need not end in Done, so this excludes a refusal alone; the four
        // strings below tell whether the action took effect.
        QVERIFY2(r.outcome != ActionResult::Refused, qPrintable(r.message));
        QTEST(p.history(), "history");
        QTEST(p.acceptances(), "acceptances");
        QTEST(p.document_(), "document");
        QTEST(p.files(), "files");
    }

    // Closing and cancelling with a last stage that holds no copy: the
    // question says so, the document is left without files and the copies of
    // every stage are gone while the history keeps its marks.
    void closingWithoutCopies()
    {
        Proceeding p;
        QVERIFY2(p.database.isValid(), qPrintable(p.database.error()));
        // Two acceptances bring the proceeding to Dorota, the last planned stage, where closing is
        // possible.
        p.act({"bob", 1, {}, {}});
        p.act({"cezary", 1, {}, {}});
        // The newest stage has the highest id, so this touches Dorota's copies and leaves those of
        // earlier stages, which the count of 0 below then covers as well.
        p.insert(QStringLiteral("update postepowania_etapy_pliki set sys_deleted = 'yes' where postepowanie_etap_id "
                                "= (select max(id) from postepowania_etapy where dokument_id = ?) returning id"),
                 {p.document});
        p.insert(QStringLiteral("update ustawienia set send_email_notifications = 'yes' returning id"));
        p.insert(QStringLiteral("update uzytkownicy set email = 'anna@example.com' where id = ? returning id"),
                 {p.users["anna"]});
        // Created here instead of using act(), whose answerer is gone on return: the test reads
        // the recorded boxes afterwards.
        DialogAnswerer dialogs;
        dialogs.answer(DialogService::Yes);
        NoScriptEvents none;
        const ActionResult r = StageActions(p.as("dorota")).run(p.request({"dorota", 6, {}, {}}), none, dialogs);
        QCOMPARE(r.outcome, ActionResult::Done);
        // One box proves that the warning about the files is joined to the closing question and
        // not asked separately.
        QCOMPARE(dialogs.boxes().size(), 1);
        QVERIFY(dialogs.boxes().first().text.startsWith(QStringLiteral("Czy zamknąć postępowanie?")));
        QVERIFY(dialogs.boxes().first().text.contains(QStringLiteral("dokument zostanie bez plików")));
        QCOMPARE(p.files(), QStringLiteral("0 0"));
        QCOMPARE(p.value(QStringLiteral("select count(*) from postepowania_etapy_pliki F join postepowania_etapy E on "
                                        "E.id = F.postepowanie_etap_id where E.dokument_id = ?"))
                     .toInt(),
                 0);
        // The four values belong to the rows of Anna, Bob, Cezary and Dorota; the mark on the last
        // one outlives the copies.
        QCOMPARE(p.value(QStringLiteral("select string_agg(zmodyfikowane_pliki, ' ' order by ordering) from "
                                        "postepowania_etapy where dokument_id = ?"))
                     .toString(),
                 QStringLiteral("no no no yes"));
        // The initiator asked to be told: one notice of the closing is queued.
        QCOMPARE(p.value(QStringLiteral("select string_agg(recipient_mail, ' ') from mails where parent_id = ? and "
                                        "parent_type = 'PR' and subject like '%zakończone%'"))
                     .toString(),
                 QStringLiteral("anna@example.com"));
    }

    // The options offered: the table of the modes, without any action that
    // would name no planned stage (closing is offered then).
    void offeredActions_data()
    {
        // The columns from kind to earlier fill a StageSnapshot by hand. 5 and 6 serve as stage
        // ids, 0 means there is no such stage, and earlier is a count.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("planned");
        QTest::addColumn<int>("following");
        QTest::addColumn<int>("earlier");
        QTest::addColumn<bool>("mayCancel");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("offered");
        // Without earlier stages action 3 is missing, and without mayCancel action 7 is; the next
        // row switches both on.
        QTest::newRow("planned stage") << 2 << 5 << 6 << 0 << false << 2 << QList<int>{1, 2, 4, 5};
        QTest::newRow("planned stage, earlier ones, initiator") << 2 << 5 << 6 << 2 << true << 2
                                                                << QList<int>{1, 2, 3, 4, 5, 7};
        // With following at 0, kind 2 yields mode 5 instead of 2: actions 1 and 2 drop out, as
        // nothing is left to pass on to, and 6 comes in.
        QTest::newRow("last planned stage") << 2 << 5 << 0 << 1 << true << 5 << QList<int>{3, 4, 5, 6, 7};
        QTest::newRow("last planned stage, nothing earlier") << 2 << 5 << 0 << 0 << false << 5
                                                             << QList<int>{4, 5, 6};
        // Here following is 0 as well, but 1 and 2 remain: after a chosen person the planned stage
        // 5 itself is still to come.
        QTest::newRow("chosen person") << 3 << 5 << 0 << 0 << false << 3 << QList<int>{1, 2, 4, 5};
        QTest::newRow("chosen person, no planned stage left") << 3 << 0 << 0 << 3 << false << 3
                                                              << QList<int>{3, 6};
        // Cancelling is not offered for an opinion even though mayCancel is true.
        QTest::newRow("opinion") << 4 << 5 << 0 << 0 << true << 4 << QList<int>{8, 9};
        QTest::newRow("opinion, no planned stage left") << 4 << 0 << 0 << 0 << false << 4 << QList<int>{6};
        QTest::newRow("opening row") << 1 << 5 << 6 << 0 << true << 1 << QList<int>{};
    }
    void offeredActions()
    {
        QFETCH(int, kind);
        QFETCH(bool, mayCancel);
        // Works on a snapshot alone and needs no database; the stage and user ids are arbitrary
        // positive numbers.
        StageSnapshot s;
        s.current.StageId = 10;
        s.current.UserId = 3;
        s.current.Kind = kind;
        QFETCH(int, planned);
        QFETCH(int, following);
        QFETCH(int, earlier);
        s.plannedStageId = planned;
        s.followingStageId = following;
        s.earlierStages = earlier;
        const int mode = ChooseActionMode(true, true, s);
        QTEST(mode, "mode");
        QTEST(OfferedActions(mode, s, mayCancel), "offered");
        // With either flag false the mode is 0, whatever the stage. In actions() the second flag
        // comes from IsActor.
        QCOMPARE(ChooseActionMode(false, true, s), 0);
        QCOMPARE(ChooseActionMode(true, false, s), 0);
        // A negative handler id gives -1 although both flags are true, so the caller can tell this
        // case from mode 0.
        s.current.UserId = -4;
        QCOMPARE(ChooseActionMode(true, true, s), -1);
    }

    // The script's events: a refusal of "OnCheck" stops before anything is
    // saved and names the event; a question answered No stops without a
    // refusal; answered Yes it goes on; a preset replaces the chosen
    // person; "OnSave" runs after the commit with the number.
    void scriptEvents()
    {
        Proceeding p;
        QVERIFY2(p.database.isValid(), qPrintable(p.database.error()));
        const QString before = p.everything();
        RecordingScript script;
        // A text without a question mark counts as a refusal: no box is answered here, and the
        // outcome names the event.
        script.answers[QStringLiteral("OnCheck")] = QStringLiteral("Uzupełnij kwotę");
        const ActionResult refused = p.act({"bob", 4, "cezary", {}}, script);
        QCOMPARE(refused.outcome, ActionResult::Stopped);
        QCOMPARE(refused.refusedBy, QStringLiteral("OnCheck"));
        QCOMPARE(p.everything(), before);
        // Neither OnAction nor OnSave appears, so the action ended at the first event.
        QCOMPARE(script.events, QStringList{QStringLiteral("OnCheck:4")});

        // The question mark turns the same event into a Yes/No box. Declining gives Stopped too,
        // and the empty refusedBy tells it apart from a refusal.
        script.answers[QStringLiteral("OnCheck")] = QStringLiteral("Czy na pewno?");
        const ActionResult declined = p.act({"bob", 4, "cezary", {DialogService::No}}, script);
        QCOMPARE(declined.outcome, ActionResult::Stopped);
        QVERIFY(declined.refusedBy.isEmpty());
        QCOMPARE(p.everything(), before);

        // Drops the entries of the two stopped runs, so that the list checked below belongs to
        // this run.
        script.events.clear();
        script.answers[QStringLiteral("OnCheck")] = QString();
        script.answers[QStringLiteral("OnAction")] = QStringLiteral("Czy przekazać dalej?");
        // Presets are keyed by action. The step names Cezary, but the history must end in
        // "3:dorota:-".
        script.presets[4] = p.users["dorota"];
        const ActionResult r = p.act({"bob", 4, "cezary", {DialogService::Yes}}, script);
        QCOMPARE(r.outcome, ActionResult::Done);
        QVERIFY(r.refusedBy.isEmpty());
        QCOMPARE(script.events, (QStringList{"OnCheck:4", "OnAction:4", "OnSave:4"}));
        QCOMPARE(p.history(), QStringLiteral("1:anna:yes 2:bob:no 3:dorota:-"));
    }

    // Two users' windows on one stage: one acts, the other's action is
    // refused because the stage moved on, and nothing is doubled.
    void staleWindowRefused()
    {
        Proceeding p;
        QVERIFY2(p.database.isValid(), qPrintable(p.database.error()));
        // Must come before Bob's action below, as request() reads the snapshot at once and this
        // one has to show S1.
        const ActionRequest stale = p.request({"bob", 4, "dorota", {}});
        QCOMPARE(p.act({"bob", 1, {}, {}}).outcome, ActionResult::Done);
        const QString after = p.everything();
        DialogAnswerer dialogs;
        NoScriptEvents none;
        // Calls run() directly, because act() would build a new request with a current snapshot
        // and nothing would be out of date.
        const ActionResult r = StageActions(p.as("bob")).run(stale, none, dialogs);
        QCOMPARE(r.outcome, ActionResult::Refused);
        QVERIFY(r.message.contains(QStringLiteral("w międzyczasie")));
        QCOMPARE(p.everything(), after);
    }

    // Two connections acting at once: the second waits for the first one's
    // lock on the document, then is refused; the winner's progress is kept.
    void concurrentActions()
    {
        Proceeding p;
        QVERIFY2(p.database.isValid(), qPrintable(p.database.error()));
        // Issued here on the main thread; the second thread uses it to sign its own connection in
        // as Bob.
        const QString token = p.database.issueToken(p.users["bob"]);
        QVERIFY(!token.isEmpty());
        // Both requests are built before either runs, so both show Bob's stage as current and just
        // the order of the lock decides.
        const ActionRequest winner = p.request({"bob", 1, {}, {}});
        ActionRequest loser = p.request({"bob", 4, "dorota", {}});
        ActionResult lost;
        std::thread other;
        DialogAnswerer dialogs;
        NoScriptEvents none;
        ActionRequest first = winner;
        // While the winner holds the lock, the loser starts and waits for it.
        first.saveDocument = [&](const QSqlDatabase &) {
            // Started from within the winner's save, when the winner already holds the lock on the
            // document; starting it earlier would leave the order to chance.
            other = std::thread([&] {
                // Opened inside the thread, since a Qt database connection may be used only by the
                // thread that created it.
                MemberConnection conn(p.database);
                QSqlQuery bind(conn.db());
                bind.prepare(QStringLiteral("select dbo.app_bind(?)"));
                bind.addBindValue(token);
                bind.exec();
                SilentDialogs quiet;
                lost = StageActions(conn.db()).run(loser, none, quiet);
            });
            // Asks every 20 ms, over the setup connection, whether some session of this database
            // waits for a lock. It gives up after 10 seconds, so a loser that does not block
            // cannot hang the test.
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 10000
                   && p.value(QStringLiteral("select count(*) from pg_stat_activity where datname = "
                                             "current_database() and wait_event_type = 'Lock'"))
                              .toInt()
                          == 0)
                QThread::msleep(20);
        };
        const ActionResult won = StageActions(p.as("bob")).run(first, none, dialogs);
        // Joined after the winner has finished: waiting inside the save would deadlock, as the
        // loser waits for the winner's lock. It also precedes the checks, because a failing one
        // returns at once and destroying a running std::thread ends the program.
        other.join();
        QCOMPARE(won.outcome, ActionResult::Done);
        QCOMPARE(lost.outcome, ActionResult::Refused);
        QVERIFY2(lost.message.contains(QStringLiteral("w międzyczasie")), qPrintable(lost.message));
        // One new row, Cezary's; a "3:dorota:-" would mean that the loser had acted as well.
        QCOMPARE(p.history(), QStringLiteral("1:anna:yes 2:bob:yes 2:cezary:-"));
        QCOMPARE(p.document_(), QStringLiteral("run cezary 50 no 2026-03-17"));
    }

    // A statement failing in the middle of an action (here: carrying the
    // files over) leaves the database as it was, the window's save included.
    void failingStatementRollsBack()
    {
        Proceeding p;
        QVERIFY2(p.database.isValid(), qPrintable(p.database.error()));
        QString error;
        // The trigger is added after the fixture has started the proceeding, because the start
        // itself copies files into this table and would fail too. Every later insert of a copy
        // raises the error.
        QVERIFY2(p.database.execAsOwner(
                     QStringLiteral("create function dbo.test_refuse() returns trigger language plpgsql as $$ begin "
                                    "raise exception 'odmowa'; end $$; create trigger test_refuse before insert on "
                                    "dbo.postepowania_etapy_pliki for each row execute function dbo.test_refuse();"),
                     &error),
                 qPrintable(error));
        const QString before = p.everything();
        ActionRequest r = p.request({"bob", 1, {}, {}});
        // Runs as the window's save, ahead of the failing insert, so the new description is there
        // to be undone.
        r.saveDocument = [](const QSqlDatabase &db) {
            db::execute(db, QStringLiteral("update dokumenty set postepowanie_opis = 'zmienione'"));
        };
        DialogAnswerer dialogs;
        NoScriptEvents none;
        const ActionResult result = StageActions(p.as("bob")).run(r, none, dialogs);
        QCOMPARE(result.outcome, ActionResult::Refused);
        // The text raised in the trigger reaches the user's message, which shows that this
        // statement caused the refusal and not an earlier check.
        QVERIFY(result.message.contains(QStringLiteral("odmowa")));
        QCOMPARE(p.everything(), before);
        // everything() does not include the description, so the undoing of the window's save is
        // checked here.
        QCOMPARE(p.value(QStringLiteral("select postepowanie_opis from dokumenty where id = ?")).toString(),
                 QStringLiteral("Proszę o akceptację"));
    }
};

// Runs without a GUI application, which is enough because the dialogs are answered in code. The
// moc file is included below since the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestStageActions)
#include "tst_stageactions.moc"
