/*
 * Tests the script commands shared by the document and stage windows by running them against a
 * small stored path. Path builds a document with five stages, runs a command as Anna through a
 * plain member's connection, and reads the stages back as one line of text. The table-driven slot
 * compares that line and whether the window was told to refresh; the other slots look at returned
 * values and at contractor links. Every case builds its own Path, so it works on a document of its
 * own.
 */
#include "documents/core/scriptcommands.h"
#include "tests/proceedings/core/proceedingdb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace arvena;
using arvena::test::MemberConnection;
using arvena::test::TestDatabase;

namespace {
// A proceeding's path: A the initiator's row; B "prezes" accepted and
// inactive; C "kontrola" for Bob, the first unaccepted stage; D "prezes"
// inactive; E "kontrola" for Cezary. The commands run on a plain member's
// connection signed in as Anna.
struct Path : test::ProceedingDb {
    // The base class is constructed first, so the database exists when the member connection opens
    // on it; on destruction the connection goes first.
    Path() : member(database)
    {
        anna = user(QStringLiteral("anna"));
        bob = user(QStringLiteral("bob"));
        cezary = user(QStringLiteral("cezary"));
        document = insert(QStringLiteral("insert into dokumenty (nazwa, postepowanie_status, sys_user) values "
                                         "('Umowa', 'run', ?) returning id"),
                          {anna});
        // The list order gives the path order. Acceptance stops at C, with one inactive stage
        // before it and one after it, which is what the event-dependent cases turn on.
        const QList<std::tuple<QString, QString, QString, int>> rows{{"A", "", "yes", anna},
                                                                     {"B", "prezes", "yes", anna},
                                                                     {"C", "kontrola", "no", bob},
                                                                     {"D", "prezes", "no", anna},
                                                                     {"E", "kontrola", "no", cezary}};
        // The key is bound last to pick the inactive stages, and nullif stores A without a system
        // name.
        for (const auto &[key, system, accepted, handler] : rows)
            stages[key] = insert(QStringLiteral("insert into postepowania_osoby (dokument_id, uzytkownik_id, "
                                                "systemowa_nazwa_etapu, akceptacja, etap_aktywny) values (?, ?, "
                                                "nullif(?, ''), ?, case when ? in ('B', 'D') then 'no' else 'yes' "
                                                "end) returning id"),
                                 {document, handler, system, accepted, key});
        grant(anna, QStringLiteral("moduly_postepowania"));
        database.bindSession(member.db(), anna);
    }
    // Each stage in order: its key, whether active, and its handler (a login or "p" + position).
    QString rows() const
    {
        QSqlQuery q(database.database());
        // A stage given to a position has no user row to join, so coalesce falls back to the
        // position: stanowisko_id 5 shows as p5. Ties in ordering go by id.
        q.prepare(QStringLiteral("select O.id, O.etap_aktywny, coalesce(U.login, 'p' || O.stanowisko_id) from "
                                 "postepowania_osoby O left join uzytkownicy U on U.id = O.uzytkownik_id where "
                                 "O.dokument_id = ? order by O.ordering, O.id"));
        q.addBindValue(document);
        q.exec();
        QStringList out;
        // stages.key finds the letter from the id; a deleted stage drops out of the text, and one
        // added by a command would show an empty letter.
        while (q.next())
            out << QStringLiteral("%1:%2:%3").arg(stages.key(q.value(0).toInt()), q.value(1).toString(),
                                                  q.value(2).toString());
        return out.join(QLatin1Char(' '));
    }
    MemberConnection member;
    int anna = 0, bob = 0, cezary = 0, document = 0;
    QHash<QString, int> stages;

    // A command of the table the document and stage windows share, run on
    // this path by Anna during `event`; `pathChanged` tells whether the
    // window was told to show the path again.
    std::optional<QVariant> run(const QString &command, const QVariantList &params, const QString &event = {},
                                bool *pathChanged = nullptr)
    {
        // Takes the window's place: a command asks for a redraw through refreshPath, and the flag
        // records that it did. The object lives until run returns, so the pointer in the call
        // stays valid while the command works.
        struct Watch : documents::ScriptCommandWindow {
            void refreshPath() override { changed = true; }
            bool changed = false;
        } watch;
        documents::ScriptCommandCall call;
        call.db = member.db();
        call.documentId = document;
        call.userId = anna;
        call.event = event;
        call.params = params;
        call.window = &watch;
        // An empty optional means the table does not know the command; the known ones tested here
        // give a value even when they only change the path.
        const std::optional<QVariant> result = documents::ScriptCommands::documentCommands().run(command, call);
        if (pathChanged)
            *pathChanged = watch.changed;
        return result;
    }
};

const QString kAll = QStringLiteral("A:yes:anna B:no:anna C:yes:bob D:no:anna E:yes:cezary");
} // namespace

class TestStageScriptCommands : public QObject {
    Q_OBJECT
private slots:
    void commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<bool>("pathChanged");
        // C is the first unaccepted stage, so B before it stays off and D after it is switched on.
        // The blanks around the name are ignored.
        QTest::newRow("enable during OnShow: only after the first unaccepted stage")
            << "ENABLESTAGES" << QVariantList{" prezes "} << "OnShow"
            << "A:yes:anna B:no:anna C:yes:bob D:yes:anna E:yes:cezary" << true;
        QTest::newRow("enable during OnAction: every matching stage")
            << "ENABLESTAGES" << QVariantList{"prezes"} << "OnAction"
            << "A:yes:anna B:yes:anna C:yes:bob D:yes:anna E:yes:cezary" << true;
        // Both C and E carry this name; C is spared as the first unaccepted stage and E is
        // switched off.
        QTest::newRow("disable during OnCheck keeps the first unaccepted stage")
            << "DISABLESTAGES" << QVariantList{"kontrola"} << "OnCheck"
            << "A:yes:anna B:no:anna C:yes:bob D:no:anna E:no:cezary" << true;
        // A negative number means a position: -5 is stored as position 5. C changes too, though it
        // is the first unaccepted stage.
        QTest::newRow("a position for every matching stage") << "SETSTAGEUSERORROLE" << QVariantList{"kontrola", -5}
                                                             << "OnShow"
                                                             << "A:yes:anna B:no:anna C:yes:p5 D:no:anna E:yes:p5"
                                                             << true;
        // The window is still told to refresh here, although no row changed.
        QTest::newRow("an empty name changes nothing") << "SETSTAGEUSERORROLE" << QVariantList{" ", -5} << "OnShow"
                                                       << kAll << true;
        // Deletion by name does not spare the first unaccepted stage: C goes together with E.
        QTest::newRow("delete by name") << "DELETESTAGE" << QVariantList{"kontrola"} << "OnShow"
                                        << "A:yes:anna B:no:anna D:no:anna" << true;
        QTest::newRow("delete the inactive ones") << "DELETEDISABLEDSTAGES" << QVariantList{} << "OnShow"
                                                  << "A:yes:anna C:yes:bob E:yes:cezary" << true;
        QTest::newRow("a read changes nothing") << "GETSTAGEID" << QVariantList{"kontrola"} << "OnShow" << kAll
                                                << false;
    }
    void commands()
    {
        QFETCH(QString, command);
        QFETCH(QVariantList, params);
        QFETCH(QString, event);
        Path p;
        QVERIFY2(p.database.isValid(), qPrintable(p.database.error()));
        bool changed = false;
        QVERIFY(p.run(command, params, event, &changed).has_value());
        QTEST(p.rows(), "rows");
        QTEST(changed, "pathChanged");
    }

    // The functions' results, and a command that is not one of these.
    void reads()
    {
        Path p;
        QVERIFY2(p.database.isValid(), qPrintable(p.database.error()));
        QCOMPARE(p.run(QStringLiteral("GETSTAGEID"), {QStringLiteral("kontrola")})->toInt(), p.stages["C"]);
        // An unknown stage name gives 0; the empty optional is kept for an unknown command, as
        // checked below.
        QCOMPARE(p.run(QStringLiteral("GETSTAGEID"), {QStringLiteral("brak")})->toInt(), 0);
        QCOMPARE(p.run(QStringLiteral("GETINITIATOR"), {})->toInt(), p.anna);
        QCOMPARE(p.run(QStringLiteral("GETSTAGEUSERORROLE"), {QStringLiteral("kontrola")})->toInt(), p.bob);
        QVERIFY(!p.run(QStringLiteral("NOSUCHCOMMAND"), {}).has_value());
        // The history's first occurrence of a stage handled twice.
        for (const int handler : {p.cezary, p.bob})
            p.insert(QStringLiteral("insert into postepowania_etapy (dokument_id, uzytkownik_id, rodzaj_etapu, "
                                    "systemowa_nazwa_etapu) values (?, ?, 2, 'kontrola') returning id"),
                     {p.document, handler});
        // Cezary's row was inserted first, so he is the expected answer. On the path the first
        // kontrola belongs to Bob, so this also proves that the history is read and not the path.
        QCOMPARE(p.run(QStringLiteral("GETUSERORROLEFROMHISTORY"), {QStringLiteral("kontrola")})->toInt(),
                 p.cezary);
    }

    // Contractors by number: linked once, unlinked one at a time or all.
    void contractors()
    {
        Path p;
        QVERIFY2(p.database.isValid(), qPrintable(p.database.error()));
        p.grant(p.anna, QStringLiteral("moduly_dokumenty"));
        for (const char *number : {"K/1", "K/2"})
            p.insert(QStringLiteral("insert into kontrahenci (nazwa, numer) values ('Firma', ?) returning id"),
                     {QString::fromLatin1(number)});
        const auto links = [&] {
            return p.insert(QStringLiteral("select count(*) from dokumenty_kontrahenci where dokument_id = ?"),
                            {p.document});
        };
        p.run(QStringLiteral("ADDCUSTOMERTODOCUMENT"), {QStringLiteral(" K/1 ")});
        // The same contractor again adds no second link: three calls leave two links, one for K/1
        // and one for K/2.
        p.run(QStringLiteral("ADDCUSTOMERTODOCUMENT"), {QStringLiteral("K/1")});
        p.run(QStringLiteral("ADDCUSTOMERTODOCUMENT"), {QStringLiteral("K/2")});
        QCOMPARE(links(), 2);
        p.run(QStringLiteral("DELETECUSTOMERFROMDOCUMENT"), {QStringLiteral("K/2")});
        QCOMPARE(links(), 1);
        // One link, K/1, is left at this point, and the command without a number takes it away.
        p.run(QStringLiteral("DELETECUSTOMERSFROMDOCUMENT"), {});
        QCOMPARE(links(), 0);
    }
};

QTEST_GUILESS_MAIN(TestStageScriptCommands)
#include "tst_stagescriptcommands.moc"
