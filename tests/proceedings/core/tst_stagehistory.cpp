/*
 * Tests whether a document's details may be edited, how a long comment is shortened, and when the
 * current stage may be given to another user. The first two are table-driven on plain values: a
 * _data slot fills the rows and the slot of the same name checks them. The third needs a test
 * database and takes a proceeding from its initial path through a rejection, where the order of
 * the calls decides which stage is current.
 */
#include "proceedings/core/proceedingstart.h"
#include "proceedings/core/stageactions.h"
#include "proceedings/core/stagehistory.h"
#include "tests/proceedings/core/proceedingdb.h"
#include "tests/support/dialoganswerer.h"

#include <QTest>

using namespace arvena;
using namespace arvena::proceedings;
using arvena::test::MemberConnection;

// QFETCH carries the struct through QVariant, which needs this registration; it stands at global
// scope with the full name, before the first use.
Q_DECLARE_METATYPE(arvena::proceedings::DetailsRule)

class TestStageHistory : public QObject {
    Q_OBJECT
private slots:
    // Who may edit the document's details from the stage window.
    void detailsEditable_data()
    {
        QTest::addColumn<DetailsRule>("rule");
        QTest::addColumn<bool>("editable");
        // The base case: the other rows copy it, directly or through onlooker, and change what
        // their names say, so a different answer comes from that change. typeRule stays at its
        // default until the rows for rules 2, 3 and 0 set it.
        DetailsRule handler;
        handler.windowEditable = true;
        handler.currentHandler = true;
        QTest::newRow("handler, type rule 1") << handler << true;
        DetailsRule viewOnly = handler;
        viewOnly.documentDetailsAction = 1;
        QTest::newRow("a script allows viewing only") << viewOnly << false;
        DetailsRule takeOver = handler;
        // The default has to be true: otherwise this row would equal the first and yet expect the
        // opposite.
        takeOver.takeOverHidden = false;
        QTest::newRow("waiting to be taken over") << takeOver << false;
        DetailsRule onlooker = handler;
        onlooker.currentHandler = false;
        QTest::newRow("not the handler") << onlooker << false;
        DetailsRule outside = onlooker;
        outside.alsoOutsideStage = true;
        QTest::newRow("not the handler, the type allows it outside the stage") << outside << true;
        DetailsRule admin = onlooker;
        admin.administrator = true;
        QTest::newRow("administrator") << admin << true;
        DetailsRule initiator = onlooker;
        initiator.initiator = true;
        initiator.anyStageRight = true;
        QTest::newRow("initiator with the right for any stage") << initiator << true;
        DetailsRule rule2 = handler;
        rule2.typeRule = 2;
        QTest::newRow("rule 2: the handler of another stage") << rule2 << false;
        // The row above already holds its own copy of rule2, so this change does not reach it.
        rule2.lastStageHandler = true;
        QTest::newRow("rule 2: the last stage's handler") << rule2 << true;
        DetailsRule rule3 = handler;
        rule3.typeRule = 3;
        rule3.initiator = true;
        QTest::newRow("rule 3: the initiator") << rule3 << true;
        DetailsRule rule0 = handler;
        rule0.typeRule = 0;
        QTest::newRow("any other rule") << rule0 << false;
    }
    void detailsEditable()
    {
        QFETCH(DetailsRule, rule);
        QTEST(DocumentDetailsEditable(rule), "editable");
    }

    void shortComment_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("shown");
        const QString a200(200, QLatin1Char('a'));
        QTest::newRow("200 characters whole") << a200 << a200;
        QTest::newRow("201 without a space: whole, then the mark") << a200 + "b" << a200 + "b (...)";
        // Characters 201 and 202 are b and c and the 203rd is a space, so 202 characters stay and
        // the mark follows; the later space before fg plays no part.
        QTest::newRow("cut at the first space from the 201st") << a200 + "bc de fg" << a200 + "bc (...)";
    }
    void shortComment()
    {
        QFETCH(QString, comment);
        QTEST(ShortComment(comment), "shown");
    }

    // Giving the current stage to another user: only a stage of a freely
    // chosen person or an opinion, only while it is the current stage.
    void changeHandler()
    {
        test::ProceedingDb p;
        QVERIFY2(p.database.isValid(), qPrintable(p.database.error()));
        const int anna = p.user(QStringLiteral("anna"));
        const int bob = p.user(QStringLiteral("bob"));
        const int cezary = p.user(QStringLiteral("cezary"));
        p.grant(anna, QStringLiteral("moduly_postepowania"));
        const int document = p.insert(QStringLiteral("insert into dokumenty (nazwa, postepowanie_status, sys_user) "
                                                     "values ('Umowa', 'new', ?) returning id"),
                                      {anna});
        MemberConnection member(p.database);
        p.database.bindSession(member.db(), anna);
        PrepareInitialPath(document, anna, member.db());
        AddParticipants(document, {bob, cezary}, member.db());
        QVERIFY(StartProceeding(document, QDate(2026, 3, 3), {}, member.db()).go);
        const int planned = ReadStageSnapshot(document, member.db()).current.StageId;
        // A stage of the planned path is not of a kind that can be given away, so the call is
        // refused although the stage is current. An unfit stage and an outdated one get the same
        // text.
        QCOMPARE(ChangeStageHandler(document, planned, cezary, anna, member.db()), StageChangedMeanwhileText());

        ActionRequest r;
        r.documentId = document;
        r.userId = bob;
        r.shown = ReadStageSnapshot(document, member.db());
        r.wantsAction = true;
        // Bob sends the document to a person he picks, Anna, which makes the freely chosen stage
        // that the next change needs.
        r.action = RejectToPerson;
        r.person = anna;
        NoScriptEvents none;
        test::DialogAnswerer dialogs;
        QCOMPARE(StageActions(member.db()).run(r, none, dialogs).outcome, ActionResult::Done);
        const int chosen = ReadStageSnapshot(document, member.db()).current.StageId;
        QCOMPARE(ChangeStageHandler(document, chosen, cezary, anna, member.db()), QString());
        // The handler is kept twice, on the document and on the stage's history row, and both must
        // follow the change. Here insert() just reads one number.
        QCOMPARE(p.insert(QStringLiteral("select etap_uzytkownik_id from dokumenty where id = ?"), {document}), cezary);
        QCOMPARE(p.insert(QStringLiteral("select uzytkownik_id from postepowania_etapy where id = ?"), {chosen}), cezary);
        // The earlier stage is no longer current.
        QCOMPARE(ChangeStageHandler(document, planned, anna, anna, member.db()), StageChangedMeanwhileText());
    }
};


QTEST_GUILESS_MAIN(TestStageHistory)
#include "tst_stagehistory.moc"
