// Annexes in the document window (the kind, the main document, the annex
// number, what an annex copies), the document's contractor list, and the
// copy of another document's data.
#include "documents/windows/annexpage.h"
#include "documents/windows/classificationpage.h"
#include "documents/windows/descriptionpage.h"
#include "documents/windows/documentcustomersform.h"
#include "framework/widgets/nullablespinbox.h"
#include "framework/widgets/formrows.h"
#include "documents/windows/plikidokumentupage.h"
#include "tests/documents/windows/documentfixture.h"
#include "tests/documents/windows/filefixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>

using namespace arvena;
using namespace arvena::documents;
using namespace arvena::test::documents;
using arvena::test::FrameworkFixture;

namespace {

// The names of a document's live categories or contractors, sorted.
QString names(FrameworkFixture &f, const QString &table, int document)
{
    // Anything other than "kategorie" selects the contractor tables, so "kontrahenci" joins
    // dokumenty_kontrahenci to kontrahenci on kontrahent_id.
    const bool categories = table == QLatin1String("kategorie");
    // string_agg over no rows gives null, and coalesce turns that into an empty string, so a
    // document without links compares as "". The sys_deleted test is on the link row L, not on the
    // category or contractor it points to.
    return f.value(QStringLiteral("select coalesce(string_agg(X.nazwa, ',' order by X.nazwa), '') from %1 L join %2 X "
                                  "on X.id = L.%3 where L.dokument_id = ? and L.sys_deleted = 'no'")
                       .arg(categories ? "dokumenty_kategorie" : "dokumenty_kontrahenci",
                            categories ? "kategorie_dokumentow" : "kontrahenci",
                            categories ? "kategoria_id" : "kontrahent_id"),
                   {document})
        .toString();
}

// A main document "Umowa główna" numbered "U/1" with a category and a contractor.
struct MainDocument {
    // The type has to exist before the document that refers to it, and both the document and the
    // category before the link. The flags go to the type unchanged; the annex tests pass column
    // names such as kopiuj_nazwa to say what an annex copies.
    explicit MainDocument(FrameworkFixture &f, const QStringList &flags = {})
    {
        type = addType(f, QStringLiteral("Umowa"), flags);
        // With {N1} as the counter and index 1 taken by the main document below, the next number
        // of this type comes out as "U/2", which the tests expect in a new document's window.
        f.exec("update typy_dokumentow set format_numeracji = 'U/{N1}' where id = ?", {type});
        category = addCategory(f, QStringLiteral("Umowy"));
        id = addDocument(f, QStringLiteral("Umowa główna"), type);
        // Number and index are written together so that the text "U/1" and the counter agree. The
        // signature, description and date are the values annexCopies looks for in the annex's
        // editors.
        f.exec("update dokumenty set nr_rejestracyjny = 'U/1', nr_rej_indeks = 1, sygnatura = 'SYG', opis = 'Opis', "
               "data_dokumentu = '2026-03-01' where id = ?",
               {id});
        link(f, id, category);
        linkContractor(f, id, addContractor(f, QStringLiteral("Alfa"), QStringLiteral("N-Alfa")));
    }
    // The tests read these ids after construction: the type and category to preset a new
    // document's window, the document id as the main document to pick or the source to copy.
    int type = 0;
    int category = 0;
    int id = 0;
};

} // namespace

// Each test function builds its own fixture and main document, then drives the window from a
// lambda given to runWindow. QVERIFY and QCOMPARE inside such a lambda return from the lambda
// alone, so the test function goes on after a failure there. Values needed once the window has
// closed are copied into captured variables first.
class TestDocumentAnnex : public QObject {
    Q_OBJECT
private slots:
    // A new annex: "Aneks" clears the number, the main document brings its
    // number and the next annex number; OK stores it as that main document's annex.
    void aNewAnnex()
    {
        FrameworkFixture f(kModule);
        MainDocument main(f);
        // An annex with number 1 already hangs on the main document, which is why the window must
        // offer 2 further down.
        const int earlier = addDocument(f, QStringLiteral("Aneks 1"), main.type);
        f.exec("update dokumenty set aneks_do_id = ?, nr_aneksu = 1 where id = ?", {main.id, earlier});
        DocumentOpening opening;
        opening.typeId = main.type;
        opening.categoryId = main.category;
        int annexId = 0;
        // Id 0 opens the window for a new document, with the type and category taken from the
        // opening; the return value is the dialog's result.
        const int result = runWindow(
            f, 0,
            [&](TDokumentyNowyForm *w) {
                AnnexPage &a = *w->Aneks;
                QVERIFY(a.DokumentGlownyRB->isChecked());
                QVERIFY(a.DBnr_aneksu->isHidden());
                QCOMPARE(w->Metryczka->DBnr_rejestracyjny->text(), QStringLiteral("U/2"));
                // click() is used because it emits clicked as a user's press does, which
                // setChecked() would not.
                a.AneksRB->click();
                QVERIFY(w->Metryczka->DBnr_rejestracyjny->text().isEmpty());
                QVERIFY(!a.DBnr_aneksu->isHidden());
                QVERIFY(!a.WybierzDokumentGlownyBtn->isHidden());
                QCOMPARE(w->Metryczka->DocumentNameSectLabel->text(), QStringLiteral("Aneks"));
                // This early OK has to be refused. Its message becomes box 0, checked after the
                // window closes, and the window must stay open for the remaining steps.
                w->OkButton->click(); // no main document yet
                QVERIFY(w->isVisible());
                // The callback supplies the id of the chosen document, so it has to be set before
                // the button that calls for a choice is clicked.
                a.PickMainDocument = [&] { return main.id; };
                a.WybierzDokumentGlownyBtn->click();
                // The annex takes over the main document's "U/1" instead of drawing a number of
                // its own. The annex number is the highest one in use plus one: 1 is taken, so 2.
                QCOMPARE(w->Metryczka->DBnr_rejestracyjny->text(), QStringLiteral("U/1"));
                QCOMPARE(a.DBnr_aneksu->number(), std::optional<int>(2));
                w->Metryczka->DBnazwa->setText(QStringLiteral("Aneks 2"));
                // The id is read while the window is open, because the database check after
                // runWindow needs it.
                annexId = w->id();
                w->OkButton->click();
            },
            opening);
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(f.answerer.boxes().value(0).text, QStringLiteral("Dokument główny nie został wybrany."));
        // In SQL, joining text with a null gives null, so a missing main document, annex number or
        // registration number would spoil the whole string. For a main document with id 7 the
        // expected text is "7 2 U/1".
        QCOMPARE(f.value("select aneks_do_id || ' ' || nr_aneksu || ' ' || nr_rejestracyjny from dokumenty where id = ?",
                         {annexId})
                     .toString(),
                 QStringLiteral("%1 2 U/1").arg(main.id));
    }

    // Back to "Dokument główny": a fresh number, no main document.
    void backToAMainDocument()
    {
        FrameworkFixture f(kModule);
        MainDocument main(f);
        DocumentOpening opening;
        opening.typeId = main.type;
        int id = 0;
        runWindow(
            f, 0,
            [&](TDokumentyNowyForm *w) {
                id = w->id();
                // The order matters: the document first becomes an annex holding "U/1" and a main
                // document, so that switching back has something to undo.
                w->Aneks->AneksRB->click();
                w->Aneks->PickMainDocument = [&] { return main.id; };
                w->Aneks->WybierzDokumentGlownyBtn->click();
                w->Aneks->DokumentGlownyRB->click();
                // The annex carried the main document's "U/1"; going back draws from the type's
                // format again and gives "U/2", since index 1 is taken.
                QCOMPARE(w->Metryczka->DBnr_rejestracyjny->text(), QStringLiteral("U/2"));
                QVERIFY(w->Aneks->DBnr_aneksu->isHidden());
                // coalesce maps a null main document to 0, so 0 here means that the link is gone.
                // The query runs before Cancel, so it sees the state left by the switch itself.
                QCOMPARE(f.value("select coalesce(aneks_do_id, 0) from dokumenty where id = ?", {id}).toInt(), 0);
                w->CancelButton->click();
            },
            opening);
        // id starts at 0, so this also shows that the lambda ran and that a new document has an id
        // while its window is open.
        QVERIFY(id > 0);
    }

    // Two annexes of one main document never share an annex number.
    void aTakenAnnexNumberIsRefused()
    {
        FrameworkFixture f(kModule);
        MainDocument main(f);
        const int first = addDocument(f, QStringLiteral("Aneks 1"), main.type);
        // Both annexes carry the main document's "U/1", as an annex stored by the window does, so
        // they differ in the annex number alone.
        f.exec("update dokumenty set aneks_do_id = ?, nr_aneksu = 1, nr_rejestracyjny = 'U/1' where id = ?",
               {main.id, first});
        link(f, first, main.category);
        const int second = addDocument(f, QStringLiteral("Aneks 2"), main.type);
        f.exec("update dokumenty set aneks_do_id = ?, nr_aneksu = 2, nr_rejestracyjny = 'U/1' where id = ?",
               {main.id, second});
        link(f, second, main.category);
        const int result = runWindow(f, second, [&](TDokumentyNowyForm *w) {
            QVERIFY(w->Aneks->AneksRB->isChecked());
            QVERIFY(w->Aneks->AneksRB->isHidden()); // a stored row keeps its kind
            // The second annex is moved from its own 2 to 1, which the first annex holds.
            w->Aneks->DBnr_aneksu->setNumber(1);
            w->OkButton->click();
            // A refused OK leaves the window open, and Cancel then ends it with Rejected. Had OK
            // been accepted, the window would be closed, Cancel would be skipped and the result
            // check below would fail.
            if (w->isVisible())
                w->CancelButton->click();
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(f.answerer.boxes().value(0).text,
                 QStringLiteral("Dla danego dokumentu głównego występuje już podany numer aneksu."));
        QCOMPARE(f.count("select nr_aneksu from dokumenty where id = ?", {second}), 2);
    }

    // What an annex takes from its main document is what the main
    // document's type asks for; a type that asks first copies only on Yes.
    void annexCopies_data()
    {
        QTest::addColumn<QStringList>("flags");
        // "yes" copies without a question, "no" asks first. A type with no copy flags asks nothing
        // even with "no", as the first row shows.
        QTest::addColumn<QString>("ask"); // dokument_kopiowanie_do_aneksu
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("copied"); // name|signature|description|date|categories|contractors
        // The six fields are joined with five bars, so "||||0|0" reads as four empty texts
        // followed by zero categories and zero contractors.
        QTest::newRow("nothing") << QStringList{} << "no" << true << "||||0|0";
        QTest::newRow("name and lists") << QStringList{"kopiuj_nazwa", "kopiuj_kategorie", "kopiuj_kontrahenci"}
                                        << "yes" << true << "Umowa główna||||1|1";
        QTest::newRow("texts and dates") << QStringList{"kopiuj_sygnatura", "kopiuj_opis_dok", "kopiuj_daty"} << "yes"
                                         << true << "|SYG|Opis|2026-03-01|0|0";
        QTest::newRow("asked, Yes") << QStringList{"kopiuj_nazwa", "kopiuj_kontrahenci"} << "no" << true
                                    << "Umowa główna||||0|1";
        QTest::newRow("asked, No") << QStringList{"kopiuj_nazwa", "kopiuj_kontrahenci"} << "no" << false
                                   << "||||0|0";
    }
    void annexCopies()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, ask);
        QFETCH(bool, yes);
        QFETCH(QString, copied);
        FrameworkFixture f(kModule);
        MainDocument main(f, flags);
        f.exec("update typy_dokumentow set dokument_kopiowanie_do_aneksu = ? where id = ?", {ask, main.type});
        // The new document starts with a type that has no copy flags, so whatever is copied is
        // decided by the main document's type.
        const int plain = addType(f, QStringLiteral("Pismo"));
        DocumentOpening opening;
        opening.typeId = plain;
        QString seen;
        runWindow(
            f, 0,
            [&](TDokumentyNowyForm *w) {
                w->Aneks->AneksRB->click();
                w->Aneks->PickMainDocument = [&] { return main.id; };
                // The answer is queued before the click because the question appears during it.
                // Rows that ask nothing queue one too, and it stays unused.
                f.answerer.answer(yes ? DialogService::Yes : DialogService::No);
                w->Aneks->WybierzDokumentGlownyBtn->click();
                // The date is read through its binding, where an unset date is a null value and
                // becomes an empty field in the joined text.
                const fw::EditorBinding *date = w->bindings().find(QStringLiteral("data_dokumentu"));
                // The texts come from the editors, but the two counts come from the database while
                // the window is still open: copied links are already there before any OK. All six
                // must be gathered before Cancel.
                seen = QStringList{w->Metryczka->DBnazwa->text(), w->Metryczka->DBsygnatura->text(),
                                   w->Metryczka->DBopis->toPlainText(),
                                   date->value().isNull() ? QString() : date->value().toDate().toString(Qt::ISODate),
                                   QString::number(f.count("select count(*) from dokumenty_kategorie where dokument_id = ?",
                                                           {w->id()})),
                                   QString::number(f.count("select count(*) from dokumenty_kontrahenci where "
                                                           "dokument_id = ?",
                                                           {w->id()}))}
                           .join(u'|');
                w->CancelButton->click();
            },
            opening);
        QCOMPARE(seen, copied);
        // One box is expected when the type asks and has something to copy. "asked, No" gives 1,
        // "nothing" gives 0 for lack of flags, and "name and lists" gives 0 because its setting is
        // "yes".
        QCOMPARE(f.answerer.boxes().size(), ask == QLatin1String("no") && !flags.isEmpty() ? 1 : 0);
    }

    // "Pliki składowe" in the main document's type: the annex gets copies of
    // the main document's files, through the files module's hook.
    void annexTakesTheMainDocumentsFiles()
    {
        FrameworkFixture f(kModule);
        MainDocument main(f, {QStringLiteral("kopiuj_pliki")});
        // With "yes" the copying starts without a question, so no answer is queued in this test.
        f.exec("update typy_dokumentow set dokument_kopiowanie_do_aneksu = 'yes' where id = ?", {main.type});
        addStoredFile(f, QStringLiteral("pliki"), main.id, QStringLiteral("umowa.txt"), "Umowa");
        DocumentHooks hooks;
        // The hooks must be filled before runWindow receives them, since copying files is done by
        // the files module and not by the annex page.
        arvena::documents::installFilesPage(hooks);
        DocumentOpening opening;
        opening.typeId = addType(f, QStringLiteral("Pismo"));
        QStringList copies;
        runWindow(
            f, 0,
            [&](TDokumentyNowyForm *w) {
                w->Aneks->AneksRB->click();
                w->Aneks->PickMainDocument = [&] { return main.id; };
                w->Aneks->WybierzDokumentGlownyBtn->click();
                QSqlQuery q(f.db());
                q.prepare("select id, nazwa_pliku from pliki where dokument_id = ? and sys_deleted = 'no'");
                q.addBindValue(w->id());
                q.exec();
                // The content is read by the id of the annex's own row, so a match shows that the
                // bytes came along with the file name. A failed query leaves the list empty and
                // the comparison fails.
                while (q.next())
                    copies << q.value(1).toString() + u'=' + storedContent(f, QStringLiteral("pliki"), q.value(0).toInt());
                w->CancelButton->click();
            },
            opening, hooks);
        QCOMPARE(copies, QStringList{QStringLiteral("umowa.txt=Umowa")});
    }

    // The contractors of a stored document are listed on "Metryczka dokumentu".
    void theContractorsPanelListsTheLinks()
    {
        FrameworkFixture f(kModule);
        MainDocument main(f);
        linkContractor(f, main.id, addContractor(f, QStringLiteral("Beta"), QStringLiteral("N-Beta")));
        const int gone = addContractor(f, QStringLiteral("Gamma"), QStringLiteral("N-Gamma"));
        linkContractor(f, main.id, gone);
        // The contractor is marked deleted while its link stays live. Alfa, Beta and Gamma are
        // linked, but the list must show two.
        f.exec("update kontrahenci set sys_deleted = 'yes' where id = ?", {gone});
        // The start value -1 cannot be mistaken for a real count if the lambda stops early.
        int listed = -1;
        bool labelShown = false;
        runWindow(f, main.id, [&](TDokumentyNowyForm *w) {
            TDocumentCustomersForm *list = w->Kontrahenci->DocumentCustomers;
            QVERIFY(list);
            QCOMPARE(list->parentWidget()->objectName(), QStringLiteral("CustomersPanelBorder"));
            listed = list->GetRecordsCount();
            // isVisibleTo(w) asks whether the label would show whenever w does, so the answer does
            // not depend on the window being on screen.
            labelShown = w->Metryczka->CustomersPanelLabel->isVisibleTo(w);
            w->CancelButton->click();
        });
        QCOMPARE(listed, 2);
        QVERIFY(labelShown);
    }

    // "Skopiuj dane...": the source's categories and contractors replace
    // this document's, its texts and dates fill the editors; No to the
    // type's question keeps the type.
    void copyAllData_data()
    {
        QTest::addColumn<bool>("copyType");
        QTest::newRow("keep the type") << false;
        QTest::newRow("copy the type") << true;
    }
    void copyAllData()
    {
        QFETCH(bool, copyType);
        FrameworkFixture f(kModule);
        MainDocument source(f);
        // The source now has two categories, "Umowy" and "Pisma", while the target starts with
        // "Inne" and "Zeta". A merge instead of a replacement would leave those two names in the
        // results.
        const int second = addCategory(f, QStringLiteral("Pisma"));
        link(f, source.id, second);
        const int plain = addType(f, QStringLiteral("Pismo"));
        const int other = addCategory(f, QStringLiteral("Inne"));
        const int target = addDocument(f, QStringLiteral("Pismo 1"), plain);
        link(f, target, other);
        linkContractor(f, target, addContractor(f, QStringLiteral("Zeta"), QStringLiteral("N-Zeta")));
        QString name;
        int type = 0;
        runWindow(f, target, [&](TDokumentyNowyForm *w) {
            w->PickDocumentToCopy = [&] { return source.id; };
            // The question about the type comes up inside ImportDataFromRecord, so its answer has
            // to be waiting beforehand.
            f.answerer.answer(copyType ? DialogService::Yes : DialogService::No);
            w->ImportDataFromRecord();
            // Name and type are taken from the window because Cancel follows. The links are
            // compared after it, so their replacement has to outlast a cancelled window.
            name = w->Metryczka->DBnazwa->text();
            type = w->GetDocumentTypeId();
            w->CancelButton->click();
        });
        QCOMPARE(name, QStringLiteral("Umowa główna"));
        QCOMPARE(type, copyType ? source.type : plain);
        QCOMPARE(names(f, "kategorie", target), QStringLiteral("Pisma,Umowy"));
        QCOMPARE(names(f, "kontrahenci", target), QStringLiteral("Alfa"));
        // The two copied category links must carry the current user's id. The query has no
        // sys_deleted condition, so deleted links of that user would count as well.
        QCOMPARE(f.count("select count(*) from dokumenty_kategorie where dokument_id = ? and sys_user = ?",
                         {target, f.userId}),
                 2);
        // Errors collected by the fixture fail the test even if the data came out right; value(0)
        // gives an empty string when there are none.
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.value(0)));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included here for its Q_OBJECT
// code to be compiled.
QTEST_MAIN(TestDocumentAnnex)
#include "tst_documentannex.moc"
