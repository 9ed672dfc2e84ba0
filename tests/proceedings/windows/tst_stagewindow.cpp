#include "proceedings/core/proceedingstart.h"
#include "proceedings/windows/archiwalnepostepowanieetapyform.h"
#include "proceedings/windows/postepowanieetapyform.h"
#include "tests/support/frameworkfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

using namespace arvena;
using namespace arvena::proceedings;
using arvena::test::FrameworkFixture;

namespace {
const QString kModule = QStringLiteral("moduly_postepowania");

// Where the signed-in Anna stands in a running proceeding of the
// administrator's, with Bob as the other participant.
enum Scenario {
    Handler,       // Anna handles a planned stage, Bob's stage follows
    LastStage,     // Anna handles the only planned stage
    Onlooker,      // Bob handles the stage
    PositionStage, // the stage waits for a position Anna and Bob hold
    GivenToAnna,   // Bob gave the stage to Anna
    AskedAnna      // Bob asked Anna for an opinion
};

struct Office {
    explicit Office(Scenario scenario)
    {
        bob = f.addUser(QStringLiteral("bob"), QStringLiteral("no"));
        f.grant(bob, kModule);
        document = f.insert(QStringLiteral("insert into dokumenty (nazwa, postepowanie_status, sys_user, "
                                           "nr_rejestracyjny) values ('Umowa', 'new', ?, 'DOK/1') returning id"),
                            {f.adminId});
        f.insert(QStringLiteral("insert into pliki (dokument_id, nazwa, nazwa_pliku, plik, sys_user) values (?, "
                                "'umowa', 'umowa.txt', '\\x0102', ?) returning id"),
                 {document, f.adminId});
        status = f.insert(QStringLiteral("insert into statusy_postepowan (nazwa) values ('Pilne') returning id"));
        PrepareInitialPath(document, f.adminId, f.db());
        QList<int> path;
        switch (scenario) {
        case Handler:
            path = {f.userId, bob};
            break;
        case LastStage:
            path = {f.userId};
            break;
        case PositionStage: {
            const int position = f.insert(QStringLiteral("insert into roles (name, icon, parent_id) values "
                                                         "('Sekretariat', 0, 0) returning id"));
            for (const int holder : {f.userId, bob})
                f.insert(QStringLiteral("insert into stanowiska_uzytkownicy (stanowisko_id, uzytkownik_id) values "
                                        "(?, ?) returning id"),
                         {position, holder});
            path = {-position, bob};
            break;
        }
        default:
            path = {bob, f.userId};
            break;
        }
        AddParticipants(document, path, f.db());
        StartProceeding(document, QDate::currentDate(), {}, f.db());
        if (scenario == GivenToAnna || scenario == AskedAnna)
            bobActs(scenario == GivenToAnna ? RejectToPerson : AskOpinion, f.userId);
    }

    // Bob acts on his stage (through the service, as his window would).
    void bobActs(int action, int person)
    {
        ActionRequest r;
        r.documentId = document;
        r.userId = bob;
        r.shown = ReadStageSnapshot(document, f.db());
        r.wantsAction = true;
        r.action = action;
        r.person = person;
        r.today = QDate::currentDate();
        NoScriptEvents none;
        const ActionResult done = StageActions(f.db()).run(r, none, f.answerer);
        if (done.outcome != ActionResult::Done)
            qWarning() << "Bob could not act:" << done.message;
    }

    std::unique_ptr<TPostepowanieEtapyForm> window()
    {
        auto form = std::make_unique<TPostepowanieEtapyForm>(f.ctx, nullptr);
        if (!form->SetId(document, 0, QStringLiteral("dokumenty")))
            qWarning() << "the window did not open" << f.answerer.boxes().size();
        form->SetFields();
        form->show();
        return form;
    }

    QString history() const
    {
        return f.value(QStringLiteral("select string_agg(E.rodzaj_etapu || ':' || coalesce(U.login, '?') || ':' || "
                                      "coalesce(E.akceptacja, '-'), ' ' order by E.ordering) from "
                                      "postepowania_etapy E left join uzytkownicy U on U.id = E.uzytkownik_id "
                                      "where E.dokument_id = ?"),
                       {document})
            .toString();
    }

    FrameworkFixture f{kModule};
    int bob = 0;
    int document = 0;
    int status = 0;
};

QList<int> visibleOptions(const TPostepowanieEtapyForm &form)
{
    QList<int> out;
    for (const int n : form.shownOptions())
        if (form.Opcje[n - 1]->isVisible())
            out << n;
    return out;
}
} // namespace

class TestStageWindow : public QObject {
    Q_OBJECT
private slots:
    // The mode of each place the user stands in, what it shows and whether
    // scripts run.
    void modes_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("options");
        QTest::addColumn<bool>("takeOver");
        QTest::newRow("handler of a planned stage") << int(Handler) << 2 << QList<int>{1, 2, 3, 4, 5} << false;
        QTest::newRow("last planned stage: closing first") << int(LastStage) << 5 << QList<int>{6, 3, 4, 5}
                                                           << false;
        QTest::newRow("onlooker") << int(Onlooker) << 0 << QList<int>{} << false;
        QTest::newRow("holder of the stage's position") << int(PositionStage) << -1 << QList<int>{} << true;
        QTest::newRow("stage given to Anna") << int(GivenToAnna) << 3 << QList<int>{1, 2, 3, 4, 5} << false;
        QTest::newRow("opinion asked of Anna") << int(AskedAnna) << 4 << QList<int>{8, 9} << false;
    }
    void modes()
    {
        QFETCH(int, scenario);
        QFETCH(int, mode);
        QFETCH(bool, takeOver);
        Office o{Scenario(scenario)};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        auto form = o.window();
        QCOMPARE(form->actionMode(), mode);
        QTEST(form->shownOptions(), "options");
        QTEST(visibleOptions(*form), "options");
        QCOMPARE(form->GetTaskBtn->isVisible(), takeOver);
        QCOMPARE(form->DisableScript, mode <= 0);
        QCOMPARE(form->ChceWykonacAkcje->isVisible(), mode > 0);
        QCOMPARE(form->OkButton->isEnabled(), mode > 0);
        // Options wait for "Chcę wykonać akcję".
        for (const int n : form->shownOptions())
            QVERIFY(!form->Opcje[n - 1]->isEnabled());
        QCOMPARE(form->EtapyView->currentIndex().row(), form->EtapyModel->rowCount() - 1);
        QVERIFY(form->EtapyCaption->text().endsWith(QStringLiteral("DOK/1")));
    }

    // OK with an action: the comment, the status and the action in one go;
    // the window closes.
    void okPassesOn()
    {
        Office o{Handler};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        auto form = o.window();
        QVERIFY(!form->KomentarzMemo->isReadOnly());
        form->KomentarzMemo->setPlainText(QStringLiteral("Zgoda"));
        form->DBstatus_dodatkowy_id->setCurrentIndex(form->DBstatus_dodatkowy_id->findData(o.status));
        form->ChceWykonacAkcje->setChecked(true);
        QVERIFY(form->Opcje[0]->isEnabled());
        form->Opcje[0]->click();
        form->OkButtonClick();
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QCOMPARE(o.history(), QStringLiteral("1:szef:yes 2:anna:yes 2:bob:-"));
        QCOMPARE(o.f.value(QStringLiteral("select komentarz || ' ' || status from postepowania_etapy where "
                                          "dokument_id = ? and rodzaj_etapu = 2 order by ordering limit 1"),
                           {o.document})
                     .toString(),
                 QStringLiteral("Zgoda Pilne"));
        QCOMPARE(o.f.value(QStringLiteral("select status_dodatkowy_id from dokumenty where id = ?"), {o.document})
                     .toInt(),
                 o.status);
    }

    // A person action without a person is refused with the Part's message;
    // the window stays open with the choice intact, nothing is saved.
    void personRequired()
    {
        Office o{Handler};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        auto form = o.window();
        form->ChceWykonacAkcje->setChecked(true);
        form->Opcje[3]->click();
        QVERIFY(form->DekretacjaNaDowolna->isVisible());
        form->OkButtonClick();
        QCOMPARE(form->result(), 0);
        QVERIFY(form->Opcje[3]->isChecked());
        QCOMPARE(o.f.answerer.boxes().last().text,
                 QStringLiteral("Nie został wybrany następny uczestnik postępowania."));
        QCOMPARE(o.history(), QStringLiteral("1:szef:yes 2:anna:-"));

        // The focused history row's person goes into the box.
        form->focusHistoryRow(0);
        form->WstawOsobeBtnClick();
        QCOMPARE(form->DekretacjaNaDowolna->property("tag").toInt(), o.f.adminId);
        QCOMPARE(form->DekretacjaNaDowolna->text(), QStringLiteral("Jan szef"));
        form->OkButtonClick();
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QCOMPARE(o.history(), QStringLiteral("1:szef:yes 2:anna:no 3:szef:-"));
    }

    // A holder of the position takes the stage over and handles it.
    void takeOver()
    {
        Office o{PositionStage};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        auto form = o.window();
        QVERIFY(form->BrakPodgladuLabel->isVisible());
        o.f.answerer.answer(DialogService::Yes);
        form->GetTaskBtnClick();
        QCOMPARE(form->actionMode(), 2);
        QVERIFY(!form->GetTaskBtn->isVisible());
        QVERIFY(!form->DisableScript);
        QCOMPARE(o.history(), QStringLiteral("1:szef:yes 2:anna:-"));
        QCOMPARE(o.f.value(QStringLiteral("select etap_uzytkownik_id from dokumenty where id = ?"), {o.document})
                     .toInt(),
                 o.f.userId);
    }

    // An earlier row's comment is read-only; the current stage of someone
    // else shows the notice instead of the pages.
    void focusRules()
    {
        Office o{Onlooker};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        auto form = o.window();
        QVERIFY(form->BrakPodgladuLabel->isVisible());
        form->focusHistoryRow(0);
        QVERIFY(!form->BrakPodgladuLabel->isVisible());
        QVERIFY(form->KomentarzMemo->isReadOnly());
        QCOMPARE(form->CommentsAndDataPageControl->tabText(0), QStringLiteral("Opis wstępny postępowania"));
        QCOMPARE(form->PlikiModel->rowCount(), 1);
    }

    // The script's commands on the window: an action hidden and the rest
    // stacked, a preset target, the auxiliary status, control actions (not
    // for administrators) and a path command refreshing the path.
    void scriptCommands()
    {
        Office o{Handler};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        auto form = o.window();
        form->ExternalScriptAction(QStringLiteral("DISABLEACTION"), 1, {}, {});
        QCOMPARE(visibleOptions(*form), (QList<int>{2, 3, 4, 5}));
        QVERIFY(!form->Opcje[0]->isVisible());

        form->ExternalScriptAction(QStringLiteral("CHANGEACTION"), 2, QString(), o.bob);
        form->ExternalScriptAction(QStringLiteral("CHANGEACTION"), 3, QStringLiteral("Cofnij do działu"), 0);
        QCOMPARE(form->Opcje[2]->text(), QStringLiteral("Cofnij do działu"));
        form->ChceWykonacAkcje->setChecked(true);
        form->Opcje[1]->click();
        QVERIFY(!form->DekretacjaNaDowolna->isVisible());
        QCOMPARE(form->DekretacjaNaDowolna->property("tag").toInt(), o.bob);

        form->ExternalScriptAction(QStringLiteral("SETEXTSTATUS"), QStringLiteral(" Pilne "), {}, {});
        QCOMPARE(form->ExternalScriptAction(QStringLiteral("GETEXTSTATUS"), {}, {}, {}).toString(),
                 QStringLiteral("Pilne"));
        form->ExternalScriptAction(QStringLiteral("SETEXTSTATUS"), QStringLiteral("Brak takiego"), {}, {});
        QCOMPARE(form->DBstatus_dodatkowy_id->currentIndex(), -1);

        form->ExternalScriptAction(QStringLiteral("SETCONTROLACTION"), QStringLiteral("files_delete"), 1, {});
        QCOMPARE(form->_delete_file_btn_action, 1);
        form->ExternalScriptAction(QStringLiteral("SETCONTROLACTION"), QStringLiteral("document_details"), 0, {});
        QVERIFY(!form->MetryczkaBtn->isEnabled());

        const int rows = form->SzablonModel->rowCount();
        o.f.exec(QStringLiteral("update postepowania_osoby set systemowa_nazwa_etapu = 'kontrola' where "
                                "uzytkownik_id = ? and dokument_id = ?"),
                 {o.bob, o.document});
        form->ExternalScriptAction(QStringLiteral("DELETESTAGE"), QStringLiteral("kontrola"), {}, {});
        QCOMPARE(form->SzablonModel->rowCount(), rows - 1);
        QVERIFY(!form->ExternalScriptAction(QStringLiteral("NOSUCHCOMMAND"), {}, {}, {}).isValid());

        // An administrator's window ignores control actions.
        form.reset();
        o.f.signIn(o.f.adminId);
        TPostepowanieEtapyForm admin(o.f.ctx, nullptr);
        admin.SetFormEditable(false);
        QVERIFY(admin.SetId(o.document, 0, QStringLiteral("dokumenty")));
        admin.SetFields();
        admin.ExternalScriptAction(QStringLiteral("SETCONTROLACTION"), QStringLiteral("files_delete"), 1, {});
        QCOMPARE(admin._delete_file_btn_action, 2);
    }

    // The current stage's copies: one copied from an earlier stage, one
    // deleted (only the user's own when a script says so), the previous
    // stage's copies put back.
    void fileCopies()
    {
        Office o{Handler};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        o.f.grant(o.f.userId, QStringLiteral("postepowanie_pliki_dokumentu"));
        o.f.signIn(o.f.userId);
        auto form = o.window();
        const auto copies = [&] {
            return o.f.value(QStringLiteral("select string_agg(coalesce(poprzednie_id::text, 'new'), ' ' order by "
                                            "id) from postepowania_etapy_pliki where postepowanie_etap_id = ? and "
                                            "sys_deleted = 'no'"),
                             {form->CurrentStage.StageId})
                .toString();
        };
        const int opening = o.f.count(QStringLiteral("select min(F.id) from postepowania_etapy_pliki F join "
                                                     "postepowania_etapy E on E.id = F.postepowanie_etap_id where "
                                                     "E.dokument_id = ?"),
                                      {o.document});
        QVERIFY(form->CancelFileChangesBtn->isEnabled());
        QVERIFY(!form->CopyFileBtn->isEnabled());

        form->focusHistoryRow(0);
        QVERIFY(form->CopyFileBtn->isEnabled());
        QVERIFY(!form->DeleteFileBtn->isEnabled());
        form->CopyFileBtnClick();
        QCOMPARE(copies(), QStringLiteral("0 -%1").arg(opening));

        form->focusHistoryRow(-1);
        form->_delete_file_btn_action = 1;
        form->DeleteFileBtnClick(); // the first copy is the system's
        QCOMPARE(o.f.answerer.boxes().last().text, QStringLiteral("Nie możesz usunąć pliku dodanego przez inną osobę."));
        form->PlikiView->setCurrentIndex(form->PlikiModel->index(1, 0));
        o.f.answerer.answer(DialogService::Yes);
        form->DeleteFileBtnClick();
        QCOMPARE(copies(), QStringLiteral("0"));

        o.f.answerer.answer(DialogService::Yes);
        form->CancelFileChangesBtnClick();
        QCOMPARE(copies(), QString::number(opening));
        QCOMPARE(o.f.value(QStringLiteral("select zmodyfikowane_pliki from postepowania_etapy where id = ?"),
                           {form->CurrentStage.StageId})
                     .toString(),
                 QStringLiteral("no"));
    }

    // Bulk acceptance passes a planned stage on and closes at the last
    // one, without asking the closing question.
    void bulkAcceptance_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::addColumn<QString>("history");
        QTest::addColumn<QString>("status");
        QTest::newRow("passes on") << int(Handler) << "1:szef:yes 2:anna:yes 2:bob:-" << "run";
        QTest::newRow("closes") << int(LastStage) << "1:szef:yes 2:anna:yes" << "fin";
        QTest::newRow("answers an opinion") << int(AskedAnna) << "1:szef:yes 2:bob:no 4:anna:yes 2:bob:-" << "run";
    }
    void bulkAcceptance()
    {
        QFETCH(int, scenario);
        Office o{Scenario(scenario)};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        o.f.exec(QStringLiteral("update ustawienia set pytanie_przed_zamknieciem_postepowania = 'Zamknąć?'"));
        const int boxes = o.f.answerer.boxes().size();
        QVERIFY(TPostepowanieEtapyForm::AcceptInBulk(o.f.ctx, o.document));
        QTEST(o.history(), "history");
        QTEST(o.f.value(QStringLiteral("select postepowanie_status from dokumenty where id = ?"), {o.document})
                  .toString(),
              "status");
        QCOMPARE(o.f.answerer.boxes().size(), boxes);
        QCOMPARE(o.f.count(QStringLiteral("select coalesce(sys_edit_user, 0) from dokumenty where id = ?"),
                           {o.document}),
                 0);
    }

    // The archived view of a cancelled proceeding: every stage, the last one
    // closed with 'no'; a stage a position held shows no name; each row's
    // comment below, the opening row's as the description; read-only.
    void archivedStages()
    {
        Office o{PositionStage};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        o.f.exec(QStringLiteral("update postepowania_etapy set akceptacja = 'no', komentarz = 'Za późno' where id = "
                                "(select max(id) from postepowania_etapy where dokument_id = ?)"),
                 {o.document});
        o.f.exec(QStringLiteral("update postepowania_etapy set komentarz = 'Proszę o podpis' where rodzaj_etapu = 1 "
                                "and dokument_id = ?"),
                 {o.document});
        o.f.exec(QStringLiteral("update dokumenty set postepowanie_status = 'can' where id = ?"), {o.document});
        TArchiwalnePostepowanieEtapyForm form(o.f.ctx, nullptr);
        form.SetFormEditable(false);
        QVERIFY(form.SetId(o.document, 0, QStringLiteral("dokumenty")));
        form.SetFields();
        form.show();
        QCOMPARE(form.EtapyModel->rowCount(), 2);
        QCOMPARE(form.EtapyModel->index(0, 1).data().toString(), QStringLiteral("Jan szef"));
        QCOMPARE(form.EtapyModel->index(1, 1).data().toString(), QString());
        QCOMPARE(form.EtapyModel->index(1, 6).data().toString(), QString());
        QVERIFY(!form.EtapyModel->index(0, 6).data().toString().isEmpty());
        QCOMPARE(form.KomentarzLabel->text(), QStringLiteral("Opis wstępny postępowania"));
        QCOMPARE(form.KomentarzMemo->toPlainText(), QStringLiteral("Proszę o podpis"));
        form.EtapyView->setCurrentIndex(form.EtapyModel->index(1, 0));
        QCOMPARE(form.KomentarzLabel->text(), QStringLiteral("Komentarz"));
        QCOMPARE(form.KomentarzMemo->toPlainText(), QStringLiteral("Za późno"));
        QVERIFY(form.KomentarzMemo->isReadOnly());
        QVERIFY(!form.FormEditable());
    }
};

QTEST_MAIN(TestStageWindow)
#include "tst_stagewindow.moc"
