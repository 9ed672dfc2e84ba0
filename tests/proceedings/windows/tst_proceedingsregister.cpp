/*
 * Tests the proceedings register as a user meets it: what its tabs list, how cells and menus look,
 * and what accepting, cancelling, printing and opening files do. The shared register contract is
 * run through registerSpec(); the other tests mostly build an Office, add proceedings with
 * addRunning() or addNew(), and open the register with openProceedings(). Rights are granted and
 * followed by a new sign-in before the register opens. Questions and modal windows are answered by
 * f.answerer, which must be told its answers before the click that raises them. Outcomes are then
 * read from the list, the recorded boxes and the database.
 */
#include "documents/windows/descriptionpage.h"
#include "framework/windows/formlistingpopups.h"
#include "platform/report/previewform.h"
#include "platform/widgets/popupmenu.h"
#include "proceedings/windows/postepowaniaform.h"
#include "proceedings/windows/postepowanieetapyform.h"
#include "tests/documents/windows/documentfixture.h"
#include "tests/documents/windows/filefixture.h"
#include "shell/core/services/localsettings.h"
#include "tests/proceedings/windows/proceedingsregisterfixture.h"
#include "tests/support/programfolder.h"
#include "tests/support/registerlook.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QTemporaryDir>
#include <QToolButton>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabBar>

using namespace arvena;
using namespace arvena::proceedings;
using namespace arvena::test::proceedingsregister;
using arvena::test::FrameworkFixture;
namespace registers = arvena::test::registers;

namespace {

// Proceedings being prepared by the signed-in user, who may prepare them
// without a template, of one type.
registers::RegisterSpec registerSpec()
{
    registers::RegisterSpec spec;
    spec.table = QStringLiteral("dokumenty");
    spec.module = kModule;
    spec.create = [](fw::FrameworkContext &ctx) { return std::make_unique<TPostepowaniaForm>(ctx, nullptr); };
    // A new proceeding of the type and category the rows have (the window asks for a category).
    spec.recordWindow = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        // Gives the smallest id of a table. On an empty table min() still returns one row holding
        // null, which toInt() turns into 0. The table name is put into the text because SQL cannot
        // bind identifiers, so it must stay a literal from this code.
        const auto first = [owner](const char *table) {
            QSqlQuery q(owner->frameworkContext().db);
            q.exec(QStringLiteral("select min(id) from %1").arg(QLatin1String(table)));
            return q.next() ? q.value(0).toInt() : 0;
        };
        // With type and category preset, the name that spec.fill types in is what is left for the
        // contract to supply.
        documents::DocumentOpening opening;
        opening.asProceeding = true;
        opening.typeId = first("typy_dokumentow");
        opening.categoryId = first("kategorie_dokumentow");
        return new documents::TDokumentyNowyForm(owner->frameworkContext(), owner, opening);
    };
    spec.fill = [](fw::TFormClassForm *form, const QString &name) {
        // The cast is unchecked; it holds because recordWindow above creates this very class.
        // Change the two together.
        static_cast<documents::TDokumentyNowyForm *>(form)->Metryczka->DBnazwa->setText(name);
    };
    spec.addRow = [](FrameworkFixture &f, const QString &name) {
        // The type, the category and the right are set up with the first row, and later rows reuse
        // them. The sign-in comes after the grant, the same order the other tests here follow.
        if (f.count(QStringLiteral("select count(*) from typy_dokumentow")) == 0) {
            test::documents::addType(f, QStringLiteral("Umowa"));
            test::documents::addCategory(f, QStringLiteral("Umowy"));
            f.grant(f.userId, QStringLiteral("postepowanie_nie_wymagaj_szablonu"));
            f.signIn(f.userId);
        }
        // count() hands back the number the query yields, whatever it is; here it is used to fetch
        // an id. The row gets the same lowest type and category that recordWindow presets.
        const int id = addNew(f, name, f.userId, f.count(QStringLiteral("select min(id) from typy_dokumentow")));
        test::documents::link(f, id, f.count(QStringLiteral("select min(id) from kategorie_dokumentow")));
        return id;
    };
    return spec;
}

// Anna (signed in) among the others: Bob, Dave whom she acts for, a
// position both Anna and Bob hold, and two types.
struct Office {
    Office()
    {
        bob = f.addUser(QStringLiteral("bob"), QStringLiteral("no"));
        dave = f.addUser(QStringLiteral("dave"), QStringLiteral("no"));
        // Makes Anna the substitute of Dave, so a stage waiting for him should reach her first tab
        // too.
        f.exec(QStringLiteral("update uzytkownicy set zastepca_id = ? where id = ?"), {f.userId, dave});
        position = f.insert(QStringLiteral("insert into roles (name, icon, parent_id) values ('Sekretariat', 0, 0) "
                                           "returning id"));
        // Both hold the position, so a stage given to it waits for Anna without naming her. Paths
        // refer to the position by its negated id.
        for (const int holder : {f.userId, bob})
            f.insert(QStringLiteral("insert into stanowiska_uzytkownicy (stanowisko_id, uzytkownik_id) values (?, ?) "
                                    "returning id"),
                     {position, holder});
        contracts = f.insert(QStringLiteral("insert into typy_dokumentow (nazwa, ordering, sys_user) values "
                                            "('Umowa', 1, 0) returning id"));
        invoices = f.insert(QStringLiteral("insert into typy_dokumentow (nazwa, ordering, sys_user) values "
                                           "('Faktura', 2, 0) returning id"));
    }

    // Every place Anna may stand in, and one of each that does not concern her.
    void fill()
    {
        // The administrator creates the running proceedings, so Anna's part in them comes from the
        // path alone. A creator counts as taking part, which cancel() relies on, and would blur
        // the cases.
        const int boss = f.adminId;
        addRunning(f, QStringLiteral("mine"), boss, {f.userId, bob}, contracts);
        addRunning(f, QStringLiteral("position"), boss, {-position, bob});
        // Bob comes first, so this one is at his stage: Anna takes part in it, but it does not
        // wait for her yet.
        addRunning(f, QStringLiteral("participant"), boss, {bob, f.userId}, invoices);
        addRunning(f, QStringLiteral("others"), boss, {bob}, contracts);
        addRunning(f, QStringLiteral("deputised"), boss, {dave});
        // Three drafts that differ in their creator: Anna, Bob for whom she does not act, and Dave
        // for whom she does.
        addNew(f, QStringLiteral("draft"), f.userId);
        addNew(f, QStringLiteral("foreign"), bob);
        addNew(f, QStringLiteral("davedraft"), dave);
        // Started like the others and then closed by a direct update, so it has a path through
        // Anna and is still expected on none of the tabs.
        const int closed = addRunning(f, QStringLiteral("closed"), boss, {f.userId});
        f.exec(QStringLiteral("update dokumenty set postepowanie_status = 'fin' where id = ?"), {closed});
    }

    FrameworkFixture f{kModule};
    int bob = 0;
    int dave = 0;
    int position = 0;
    int contracts = 0;
    int invoices = 0;
};

// The newest history row of a proceeding: its current stage.
int currentStage(const FrameworkFixture &f, int document)
{
    // Takes the highest ordering, with the id deciding between equals. Deleted rows are not
    // skipped, so a test that adds one must call this first, as stageFileItems() does.
    return f.count(QStringLiteral("select id from postepowania_etapy where dokument_id = ? order by ordering desc, id "
                                  "desc limit 1"),
                   {document});
}

// The defaults describe a live copy that is not being sent. The row has no content, which is
// enough for listing it but not for opening it; addStoredFile() serves that case.
int addStageCopy(FrameworkFixture &f, int stage, const QString &name, const QString &fileName,
                 const QString &deleted = QStringLiteral("no"), const QString &transfer = QStringLiteral("no"))
{
    return f.insert(QStringLiteral("insert into postepowania_etapy_pliki (postepowanie_etap_id, nazwa, nazwa_pliku, "
                                   "sys_deleted, transfer, sys_user) values (?, ?, ?, ?, ?, 0) returning id"),
                    {stage, name, fileName, deleted, transfer});
}

// Keeps the menu's own order, so the callers check sorting as well as texts.
QStringList captions(const QList<QAction *> &items)
{
    QStringList texts;
    for (const QAction *item : items)
        texts << item->text();
    return texts;
}

// Writes the history as "kind:login:comment" parts joined by " | " in stage order. A missing kind
// becomes 0, a missing user "?" and a missing comment nothing, so Bob's uncommented stage of kind
// 2 reads "2:bob:". The coalesce calls matter: in SQL a null would blank the whole part and
// string_agg would drop it.
QString history(const FrameworkFixture &f, int document)
{
    return f.value(QStringLiteral("select string_agg(coalesce(E.rodzaj_etapu, 0) || ':' || coalesce(U.login, '?') || "
                                  "':' || coalesce(E.komentarz, ''), ' | ' order by E.ordering) from "
                                  "postepowania_etapy E left join uzytkownicy U on U.id = E.uzytkownik_id where "
                                  "E.dokument_id = ?"),
                   {document})
        .toString();
}

} // namespace

// Holds no fields: what a test needs lives in its own locals, so no test here leans on what
// another left behind. A slot ending in _data feeds its rows to the slot of the same name without
// the ending.
class TestProceedingsRegister : public QObject {
    Q_OBJECT
private slots:
    // These slots pass the register to the shared contract, with a spec built anew for each run.
    // The data slot for deleting has to be forwarded too, since Qt Test looks it up by name in
    // this class.
    void registerAddAndEdit() { registers::addAndEdit(registerSpec()); }
    void registerRecordEvents() { registers::recordEvents(registerSpec()); }
    void registerDeleting_data() { registers::deleting_data(); }
    void registerDeleting() { registers::deleting(registerSpec()); }
    void registerPicking() { registers::picking(registerSpec()); }

    // Whose proceedings each tab lists: the first those waiting for Anna
    // (as a user, through a position, for whom she acts, her own drafts),
    // the second those she takes part in, the third all running ones or
    // those of her types, and only with a viewing right.
    void tabs_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<bool>("contractsSeen");
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("tabCount");
        QTest::addColumn<QString>("listed");
        // Four reasons to wait for Anna: "mine" is at her stage, "position" at one her position
        // holds, "deputised" at Dave's, and "draft" is her own. "participant" is missing because
        // Bob's stage comes first.
        QTest::newRow("waiting for me") << QStringList() << false << 0 << 2 << "deputised draft mine position";
        // Without this right Dave's draft stays hidden even though Anna acts for him; compare the
        // row above. Bob's "foreign" stays out either way.
        QTest::newRow("waiting, drafts of those I act for")
            << QStringList{"postepowanie_edycja_nowych_postepowan_w_zastepstwie"} << false << 0 << 2
            << "davedraft deputised draft mine position";
        // Being on the path is enough here, whoever's turn it is, so "participant" joins. The
        // drafts drop out.
        QTest::newRow("taking part") << QStringList() << false << 1 << 2 << "deputised mine participant position";
        QTest::newRow("all running") << QStringList{"postepowanie_podglad_wszystkich_postepowan"} << false << 2 << 3
                                     << "deputised mine others participant position";
        // "mine" and "others" are contracts, the type she is given. "participant" is an invoice,
        // and "position" and "deputised" have no type, so a row without a type does not count as a
        // seen one.
        QTest::newRow("all of my types") << QStringList{"postepowanie_podglad_postepowan_widzianych_typow"} << true
                                         << 2 << 3 << "mine others";
        // The right alone brings the third tab, hence the count of 3, but with no type granted the
        // tab must be empty rather than show everything.
        QTest::newRow("no type of mine") << QStringList{"postepowanie_podglad_postepowan_widzianych_typow"} << false
                                         << 2 << 3 << "";
    }
    void tabs()
    {
        QFETCH(QStringList, rights);
        QFETCH(bool, contractsSeen);
        QFETCH(int, tab);
        QFETCH(int, tabCount);
        Office o;
        // Checked first, here and in the other tests, so that an unusable database fails with its
        // own error and not as a wrong list further down.
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        o.fill();
        for (const QString &right : rights)
            o.f.grant(o.f.userId, right);
        if (contractsSeen)
            o.f.exec(QStringLiteral("insert into uzytkownicy_uprawnienia_typy_dok (uzytkownik_id, typ_id) values (?, "
                                    "?)"),
                     {o.f.userId, o.contracts});
        // Signing in again comes after the rights and types are written and before the register is
        // built, whose number of tabs depends on them.
        o.f.signIn(o.f.userId);
        auto form = openProceedings(o.f, tab);
        QVERIFY(form);
        QCOMPARE(form->TC->count(), tabCount);
        QTEST(listedNames(*form), "listed");
        QCOMPARE(o.f.errors, QStringList());
    }

    // The first extra filter button lists the user's document types, the
    // second the auxiliary statuses; a type ticked narrows the list and is
    // the type of a new proceeding.
    void typeAndStatusFilters()
    {
        Office o;
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        o.fill();
        o.f.grant(o.f.userId, QStringLiteral("postepowanie_podglad_wszystkich_postepowan"));
        o.f.exec(QStringLiteral("insert into uzytkownicy_uprawnienia_typy_dok (uzytkownik_id, typ_id) values (?, ?)"),
                 {o.f.userId, o.contracts});
        o.f.insert(QStringLiteral("insert into statusy_postepowan (nazwa, ordering) values ('Pilne', 1) returning id"));
        o.f.signIn(o.f.userId);
        auto form = openProceedings(o.f, AllProceedingsTab);
        QVERIFY(form);
        QStringList types;
        for (const QAction *item : form->ExtFilter1Popup->actions())
            types << item->text();
        // The office has two types, but the menu offers the one granted to Anna. The right to see
        // all proceedings does not widen it.
        QCOMPARE(types, (QStringList{"Wszystkie typy dokumentów", "Umowa"}));
        QStringList statuses;
        for (const QAction *item : form->ExtFilter2Popup->actions())
            statuses << item->text();
        // Two fixed entries come before those read from the table: any status, and none at all.
        QCOMPARE(statuses, (QStringList{"Dowolne statusy pomocnicze", "Brak statusów pomocniczych", "Pilne"}));
        QVERIFY(form->ExtFilter1Btn->isVisibleTo(form.get()));
        // The last action is "Umowa". Of the five running proceedings two have that type, so
        // "mine" and "others" remain.
        form->ExtFilter1Popup->actions().last()->trigger();
        QCOMPARE(listedNames(*form), QStringLiteral("mine others"));
        QCOMPARE(form->checkedTypeId(), o.contracts);
    }

    // What the register declares: the fields it reads, searches and exports
    // (their captions, kinds and sizes, the tick column) and the grid's columns.
    void declared()
    {
        FrameworkFixture f(kModule);
        auto form = openProceedings(f);
        QVERIFY(form);
        // One text per field, in order: name, quoted caption, tag, kind, size, and "required"
        // where it is set, which is the case for nazwa alone. A field added, moved or resized in
        // the register has to be changed here as well.
        QCOMPARE(registers::declaredFields(*form),
                 (QStringList{"lp \"L.p.\" tag 0 integer size 0",
                              "ikona \"\" tag 0 text size 1",
                              "id \"Numer ID\" tag 4 integer size 0",
                              "nazwa \"Nazwa\" tag 3 text size 255 required",
                              "numer \"Numer\" tag 3 text size 80",
                              "sygnatura \"Sygnatura\" tag 3 text size 50",
                              "customers_names \"Kontrahenci\" tag 3 text size 400",
                              "typ_str \"Typ dokumentu\" tag 3 text size 100",
                              "szablon_dokumentu_str \"Ścieżka akceptacji\" tag 3 text size 255",
                              "data_dodania \"Data dodania\" tag 3 datetime size 0",
                              "data_dokumentu \"Data dokumentu\" tag 3 date size 0",
                              "data_sygnalizacji \"Data sygnalizacji\" tag 3 datetime size 0",
                              "data_waznosci \"Data ważności\" tag 3 datetime size 0",
                              "postepowanie_uruchomione \"Uruchomione\" tag 10 text size 3",
                              "procent_postepu \"Postęp\" tag 2 integer size 0",
                              "data_etapu \"Data rozpoczęcia etapu\" tag 3 datetime size 0",
                              "status_dodatkowy \"Status pomocniczy\" tag 3 text size 100",
                              "rodzaj_etapu_str \"Rodzaj etapu\" tag 3 text size 20",
                              "etap_postepowania \"Nazwa etapu\" tag 2 text size 100",
                              "uzytkownik_str \"Zadanie dla\" tag 3 text size 100",
                              "uzytkownik_odpowiedzialny_str \"Osoba odpowiedzialna\" tag 3 text size 100",
                              "record_user \"Dodane przez\" tag 2 text size 100",
                              "opis \"Opis\" tag 3 text size 1",
                              "uwagi \"Uwagi\" tag 3 text size 1",
                              "postepowanie_priorytet \"\" tag 0 integer size 0",
                              "priorytet_kolejnosc \"\" tag 0 integer size 0",
                              "postepowanie_status \"\" tag 0 text size 3",
                              "typ_dokumentu_id \"\" tag 0 integer size 0",
                              "sys_user \"\" tag 0 integer size 0",
                              "group_id \"\" tag 0 integer size 0",
                              "aneks_do_id \"\" tag 0 integer size 0",
                              "czy_zastepstwo \"\" tag 0 text size 3",
                              "wymaga_dzialania \"\" tag 0 text size 3"}));
        // One text per grid column: its name, the field it shows, caption, tag, width, and
        // "hidden" where it starts hidden. Not every field has a column: opis and uwagi are
        // declared above but are absent here. Names are mostly DBView plus the field, with
        // exceptions such as DBViewRecordOwner for record_user.
        QCOMPARE(registers::declaredColumns(*form),
                 (QStringList{
                     "DBViewLp lp \"L.p.\" tag 123 width 50 hidden",
                     "DBViewIkona ikona \"\" tag 0 width 28",
                     "DBViewnazwa nazwa \"Nazwa\" tag 0 width 260",
                     "DBViewnumer numer \"Numer\" tag 0 width 120",
                     "DBViewsygnatura sygnatura \"Sygnatura\" tag 0 width 110 hidden",
                     "DBViewcustomers_names customers_names \"Kontrahenci\" tag 0 width 180 hidden",
                     "DBViewtyp_str typ_str \"Typ dokumentu\" tag 0 width 140",
                     "DBViewszablon_dokumentu_str szablon_dokumentu_str \"Ścieżka akceptacji\" tag 0 width 160 hidden",
                     "DBViewdata_dodania data_dodania \"Data dodania\" tag 0 width 140",
                     "DBViewdata_dokumentu data_dokumentu \"Data dokumentu\" tag 0 width 110 hidden",
                     "DBViewdata_sygnalizacji data_sygnalizacji \"Data sygnalizacji\" tag 0 width 140 hidden",
                     "DBViewdata_waznosci data_waznosci \"Data ważności\" tag 0 width 140 hidden",
                     "DBViewpostepowanie_uruchomione postepowanie_uruchomione \"Uruchomione\" tag 10 width 90",
                     "DBViewprocent_postepu procent_postepu \"Postęp\" tag 0 width 90",
                     "DBViewdata_etapu data_etapu \"Data rozpoczęcia etapu\" tag 0 width 150",
                     "DBViewstatus_dodatkowy status_dodatkowy \"Status pomocniczy\" tag 0 width 130",
                     "DBViewrodzaj_etapu_str rodzaj_etapu_str \"Rodzaj etapu\" tag 0 width 110 hidden",
                     "DBViewetap_postepowania etap_postepowania \"Nazwa etapu\" tag 0 width 150 hidden",
                     "DBViewuzytkownik_str uzytkownik_str \"Zadanie dla\" tag 0 width 160",
                     "DBViewuzytkownik_odpowiedzialny_str uzytkownik_odpowiedzialny_str \"Osoba odpowiedzialna\" tag 0 "
                     "width 160 hidden",
                     "DBViewRecordOwner record_user \"Dodane przez\" tag 0 width 150 hidden",
                     "DBViewID id \"Numer ID\" tag 0 width 0 hidden"}));
    }

    // How the grid draws a proceeding's cells: the row's icon by its state,
    // the name red from a high priority and bold at the critical one, the
    // number blue, the handler red when he acts for another, dates in their
    // formats, and one that needs action on its own colour, selected or not.
    void cells_data()
    {
        // `looks` has two uses: cells() hands it to cellLooks() and then compares the result with
        // it. A row therefore lists just the cells it is about, by field name.
        QTest::addColumn<QString>("proceeding");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QStringList>("looks");
        // Priority 1 colours the name red without making it bold. The dates in 2999 keep the row
        // from needing action, so no background is expected. A draft has neither a handler nor a
        // mark for running.
        QTest::newRow("being prepared, high priority") << "draft" << false
                                                       << QStringList{"lp \"1\" centred",
                                                                      "ikona \"\" icon document-new centred",
                                                                      "nazwa \"draft\" text #ff0000",
                                                                      "numer \"DOK/draft\" text #0066cc",
                                                                      "sygnatura \"S-1\"",
                                                                      "data_dodania \"01.03.2024 10:15:30\"",
                                                                      "data_dokumentu \"28.02.2024\"",
                                                                      "data_sygnalizacji \"02.01.2999 08:00:00\"",
                                                                      "data_waznosci \"06.05.2999 12:00:00\"",
                                                                      "postepowanie_uruchomione \"\" centred",
                                                                      "data_etapu \"02.03.2024 09:00:00\"",
                                                                      "uzytkownik_str \"\"",
                                                                      "uzytkownik_odpowiedzialny_str \"\""};
        // Selected, the same red name and blue number turn black, so that they stay readable on
        // the selection.
        QTest::newRow("being prepared, selected")
            << "draft" << true
            << QStringList{"nazwa \"draft\" text #000000", "numer \"DOK/draft\" text #000000",
                           "data_dodania \"01.03.2024 10:15:30\" text #000000"};
        // A stage held by a position shows the position's name in square brackets in place of a
        // person. With no priority set the name has no colour of its own.
        QTest::newRow("running") << "position" << false
                                 << QStringList{"ikona \"\" icon mail-unread-new centred", "nazwa \"position\"",
                                                "postepowanie_uruchomione \"✓\" centred",
                                                "uzytkownik_str \"[Sekretariat]\""};
        // Priority 2 adds bold to the red name. The signalling date in 2020 has passed, which
        // gives the row its #fff4e2 background, also behind cells without a text colour.
        QTest::newRow("critical, needs action")
            << "mine" << false
            << QStringList{"nazwa \"mine\" text #ff0000 on #fff4e2 bold", "numer \"DOK/mine\" text #0066cc on #fff4e2",
                           "data_sygnalizacji \"02.01.2020 08:00:00\" on #fff4e2"};
        // Selecting the row swaps #fff4e2 for the darker #ede7d7 and the text colours for black,
        // while bold stays. Selection and background must match, or the row would show two shades.
        QTest::newRow("critical, needs action, selected")
            << "mine" << true
            << QStringList{"nazwa \"mine\" text #000000 selection #ede7d7 on #ede7d7 bold",
                           "numer \"DOK/mine\" text #000000 selection #ede7d7 on #ede7d7",
                           "data_sygnalizacji \"02.01.2020 08:00:00\" text #000000 selection #ede7d7 on #ede7d7"};
        // The stage belongs to Dave and Anna sees it as his substitute, so his name is red.
        QTest::newRow("acting for another")
            << "deputised" << false << QStringList{"uzytkownik_str \"Jan dave\" text #ff0000"};
    }
    void cells()
    {
        QFETCH(QString, proceeding);
        QFETCH(bool, selected);
        QFETCH(QStringList, looks);
        Office o;
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        o.fill();
        FrameworkFixture &f = o.f;
        // Without a where clause this gives every proceeding the same dates. It has to run before
        // the update for "mine" below, or it would overwrite that row's past date and the rows
        // that need action would lose their colour.
        f.exec(QStringLiteral("update dokumenty set sygnatura = 'S-1', data_dodania = '2024-03-01 10:15:30', "
                              "data_dokumentu = '2024-02-28', data_sygnalizacji = '2999-01-02 08:00', data_waznosci "
                              "= '2999-05-06 12:00', data_etapu = '2024-03-02 09:00'"));
        f.exec(QStringLiteral("update dokumenty set postepowanie_priorytet = 1 where nazwa = 'draft'"));
        f.exec(QStringLiteral("update dokumenty set postepowanie_priorytet = 2, data_sygnalizacji = '2020-01-02 "
                              "08:00' where nazwa = 'mine'"));
        auto form = openProceedings(f, MyActionTab);
        QVERIFY(form);
        // The names made by fill() are unique, so a name finds exactly one id.
        const int id = f.count(QStringLiteral("select id from dokumenty where nazwa = ?"), {proceeding});
        QCOMPARE(registers::cellLooks(*form, id, looks, selected), looks);
    }

    // Who acts for whom decides the first tab: once Bob names Anna his
    // substitute, what waits for Bob waits for her, without reopening.
    void followsSubstitutes()
    {
        Office o;
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        o.fill();
        auto form = openProceedings(o.f, 0);
        QVERIFY(form);
        QCOMPARE(listedNames(*form), QStringLiteral("deputised draft mine position"));
        o.f.exec(QStringLiteral("update uzytkownicy set zastepca_id = ? where id = ?"), {o.f.userId, o.bob});
        // The update above is plain SQL, which the register does not hear of. This notification
        // about Bob's record is what makes it work out the substitutes and list again.
        o.f.ctx.events.notify(QStringLiteral("uzytkownicy"), o.bob, fw::RecordChange::Changed);
        // "others" and "participant" join, both being at Bob's stage. His draft "foreign" does
        // not: drafts of those she acts for need the right tested in tabs().
        QCOMPARE(listedNames(*form), QStringLiteral("deputised draft mine others participant position"));
    }

    // Fifty proceedings waiting for Anna accepted at once: the one whose
    // type's script takes the acceptance away and the one open elsewhere
    // stay; the others pass to Bob's stage.
    void bulkAcceptance()
    {
        Office o;
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        FrameworkFixture &f = o.f;
        // The script belongs to the invoice type, so it affects proceedings of that type alone. On
        // being shown it disables action 1, the acceptance that the bulk run would carry out.
        f.exec(QStringLiteral("update typy_dokumentow set skrypt = ?, skrypt_aktywny = 'yes' where id = ?"),
               {QStringLiteral("begin if sysEvent = 'OnShow' then DisableAction(1); end."), o.invoices});
        QList<int> ids;
        // Number 7 alone gets the type with the script. Names are padded to two digits, p01 to
        // p50, which lets the final check name it as p07.
        for (int i = 1; i <= 50; ++i)
            ids << addRunning(f, QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')), f.adminId, {f.userId, o.bob},
                              i == 7 ? o.invoices : o.contracts);
        // Marked as being edited by Bob and kept out of `ids`, so the count of 49 below does not
        // include it. Together with the fifty it makes the 51 rows expected in the list.
        const int held = addRunning(f, QStringLiteral("held"), f.adminId, {f.userId, o.bob});
        f.exec(QStringLiteral("update dokumenty set sys_edit_user = ? where id = ?"), {o.bob, held});
        f.grant(f.userId, QStringLiteral("postepowanie_akceptacja_kilku_postepowan_naraz"));
        f.signIn(f.userId);

        auto form = openProceedings(f, 1);
        QVERIFY(form);
        // The button belongs to the first tab. On the second, where proceedings may be at someone
        // else's stage, it must be hidden even with the right granted.
        QVERIFY(!form->AcceptSelectedButton->isVisibleTo(form.get()));
        form->TC->setCurrentIndex(0);
        QVERIFY(form->AcceptSelectedButton->isVisibleTo(form.get()));
        QCOMPARE(form->GetRecordsCount(), 51);
        form->DBView->selectAll();
        // One answer is queued for the whole selection; the check that follows makes sure that a
        // single question was asked, not one per proceeding.
        f.answerer.answer(DialogService::Yes);
        form->AcceptSelectedButton->click();

        QCOMPARE(f.answerer.boxes().size(), 1);
        QCOMPARE(f.answerer.boxes().first().caption, QStringLiteral("Potwierdź"));
        QVERIFY(!f.answerer.boxes().first().text.isEmpty());
        QStringList listed;
        for (const int id : ids)
            listed << QString::number(id);
        // Builds a PostgreSQL array literal such as {4,5,6}, so that fifty ids travel as one bound
        // value and the query casts it to int[].
        const QString idArray = QStringLiteral("{%1}").arg(listed.join(QLatin1Char(',')));
        // Fifty less p07 gives 49 now waiting for Bob, the next on the path.
        QCOMPARE(f.count(QStringLiteral("select count(*) from dokumenty where id = any(?::int[]) and "
                                        "etap_uzytkownik_id = ?"),
                         {idArray, o.bob}),
                 49);
        // Read from the open register without reloading it by hand, so the list itself must drop
        // what was accepted. The two left are those that could not be.
        QCOMPARE(listedNames(*form), QStringLiteral("held p07"));
        // The one mark left is Bob's on "held". Any more would mean that the bulk run kept
        // proceedings locked after handling them.
        QCOMPARE(f.count(QStringLiteral("select count(*) from dokumenty where coalesce(sys_edit_user, 0) <> 0")), 1);
        QCOMPARE(f.errors, QStringList());
    }

    // The grid menu offers the files of a running proceeding's current
    // stage (its newest live history row): the live copies not being sent,
    // by name, at most 20; nothing without the right or before the start.
    void stageFileItems_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("items");
        // The extension is taken from the file name, shown in capitals and in brackets after the
        // copy's own name. "Aneks" comes first because the order is by name, though "Umowa" is
        // inserted before it.
        QTest::newRow("running") << "running" << QStringList{"Aneks \"A\" (PDF)", "Umowa (DOCX)"};
        QTest::newRow("no right") << "no right" << QStringList{};
        QTest::newRow("not started") << "not started" << QStringList{};
        // There are 21 live copies: Aneks, Umowa and nineteen scans numbered 00 to 18. By name
        // Umowa is last, so the limit of 20 cuts it off and leaves 1 + 19 items.
        QStringList twenty{QStringLiteral("Aneks \"A\" (PDF)")};
        for (int i = 0; i < 19; ++i)
            twenty << QStringLiteral("Skan %1 (PNG)").arg(i, 2, 10, QLatin1Char('0'));
        QTest::newRow("21 files") << "many" << twenty;
    }
    void stageFileItems()
    {
        QFETCH(QString, row);
        QFETCH(QStringList, items);
        Office o;
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        FrameworkFixture &f = o.f;
        if (row != QLatin1String("no right"))
            f.grant(f.userId, QStringLiteral("postepowanie_pliki_dokumentu"));
        f.signIn(f.userId);
        const int id = addRunning(f, QStringLiteral("umowa"), f.userId, {f.userId, o.bob});
        // A started proceeding already has a history row before its current stage. The two ids
        // must differ, or the file put on the earlier one would not test that old stages are left
        // out.
        const int earlier = f.count(QStringLiteral("select min(id) from postepowania_etapy where dokument_id = ?"), {id});
        const int current = currentStage(f, id);
        QVERIFY(earlier != current);
        addStageCopy(f, earlier, QStringLiteral("Wcześniejszy"), QStringLiteral("stary.pdf"));
        addStageCopy(f, current, QStringLiteral("Umowa"), QStringLiteral("umowa.docx"));
        // The name is stored with &#34; for the quotes, while the menu has to show plain ones.
        addStageCopy(f, current, QStringLiteral("Aneks &#34;A&#34;"), QStringLiteral("aneks.pdf"));
        // This copy is deleted and the next one is still being sent. Both sit on the current
        // stage, so it is their flags that must keep them out.
        addStageCopy(f, current, QStringLiteral("Usunięty"), QStringLiteral("usuniety.pdf"), QStringLiteral("yes"));
        addStageCopy(f, current, QStringLiteral("Wysyłany"), QStringLiteral("nowy.pdf"), QStringLiteral("no"),
                     QStringLiteral("yes"));
        if (row == QLatin1String("many"))
            for (int i = 0; i < 19; ++i)
                addStageCopy(f, current, QStringLiteral("Skan %1").arg(i, 2, 10, QLatin1Char('0')),
                             QStringLiteral("skan.png"));
        // A deleted history row after the current one is no stage.
        const int gone = f.insert(QStringLiteral("insert into postepowania_etapy (dokument_id, uzytkownik_id, ordering, "
                                                 "sys_deleted) values (?, ?, (select max(ordering) + 1 from "
                                                 "postepowania_etapy where dokument_id = ?), 'yes') returning id"),
                                  {id, f.userId, id});
        // This row has the highest ordering, so the file would be offered if deleted stages were
        // not skipped.
        addStageCopy(f, gone, QStringLiteral("Z usuniętego etapu"), QStringLiteral("etap.pdf"));
        // Turned back to "new" with stage and files in place, so the status is the one thing left
        // to hide them.
        if (row == QLatin1String("not started"))
            f.exec(QStringLiteral("update dokumenty set postepowanie_status = 'new' where id = ?"), {id});
        auto form = openProceedings(f, MyActionTab);
        QVERIFY(form);
        QVERIFY(form->DBView->locate(id));
        for (int popup = 0; popup < 2; ++popup) // the items of the last popup go
            form->GridPopupPopup();
        QCOMPARE(captions(form->fileItems()->items()), items);
        for (const QAction *item : form->fileItems()->items())
            QVERIFY(item->font().bold());
        QCOMPARE(f.errors, QStringList());
    }

    // A stage file item opens a read-only copy in the private preview
    // folder with the desktop's program; one being sent or of a key
    // profile the workstation lacks is refused with its message.
    void stageFileItemOpensTheFile_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("opened");
        QTest::newRow("opens") << QString() << QStringList() << 1;
        QTest::newRow("being sent") << "transfer = 'yes'"
                                    << QStringList{"Wybrany plik jest aktualnie przesyłany na serwer. Spróbuj później."}
                                    << 0;
        QTest::newRow("unknown key profile")
            << "cert_id = 7" << QStringList{"Nie masz uprawnień do otwarcia tego pliku."} << 0;
    }
    void stageFileItemOpensTheFile()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, boxes);
        QFETCH(int, opened);
        Office o;
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        FrameworkFixture &f = o.f;
        f.grant(f.userId, QStringLiteral("postepowanie_pliki_dokumentu"));
        f.signIn(f.userId);
        const int id = addRunning(f, QStringLiteral("umowa"), f.adminId, {f.userId, o.bob});
        const QByteArray content("Notatka z etapu\n");
        // Stored with its content, unlike the rows of addStageCopy(), because the bytes are read
        // back and compared at the end.
        const int file = test::documents::addStoredFile(f, QStringLiteral("postepowania_etapy_pliki"),
                                                        currentStage(f, id), QStringLiteral("notatka.txt"), content);
        // The file is read on a connection of its own, bound with the token of
        // a sign-in through the server.
        QCOMPARE(f.session.signIn(QStringLiteral("anna"), QString(), QStringLiteral("PC")), f.userId);
        auto form = openProceedings(f, MyActionTab);
        QVERIFY(form);
        QVERIFY(form->DBView->locate(id));
        form->GridPopupPopup();
        const QList<QAction *> items = form->fileItems()->items();
        QCOMPARE(items.size(), 1);
        // An item carries the copy's id plus 100, so copy 5 is stored as 105. Code that reads the
        // item's data has to take the 100 off again.
        QCOMPARE(items.first()->data().toInt(), file + 100);
        // Applied after the menu was filled, when the item already exists. The refusal must
        // therefore come from looking at the row at the moment of the click, not from what was
        // true when the menu opened.
        if (!change.isEmpty())
            f.exec(QStringLiteral("update postepowania_etapy_pliki set %1 where id = ?").arg(change), {file});
        items.first()->trigger();
        QCOMPARE(registers::boxTexts(f.answerer), boxes);
        // A refusal has to stop before the desktop is asked, so no address is recorded for it.
        QCOMPARE(f.answerer.openedUrls().size(), opened);
        if (opened > 0) {
            QFile copy(f.answerer.openedUrls().first().toLocalFile());
            QVERIFY(copy.fileName().contains(QStringLiteral("/ARVNFLPR/")));
            // The copy must lack the owner's write permission, so that changes are not typed into
            // a file that is not sent back.
            QVERIFY(!(copy.permissions() & QFileDevice::WriteOwner));
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), content);
        }
        QCOMPARE(f.errors, QStringList());
    }

    // What the summary's "DocumentExt" asks of the focused proceeding.
    void recordFieldText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("responsibleLive");
        QTest::addColumn<QString>("text");
        // The names asked for are not all field names: "opis" and "uwagi" match columns,
        // "osoba_odpowiedzialna" is the summary's own word for the person. Case does not matter.
        QTest::newRow("description") << "opis" << true << "Najem lokalu przy ul. Długiej";
        QTest::newRow("remarks, any case") << "UWAGI" << true << "Termin 30 dni";
        QTest::newRow("responsible person") << "Osoba_Odpowiedzialna" << true << "Jan bob";
        // The proceeding still points to Bob here, but a deleted user must give an empty text.
        QTest::newRow("responsible person deleted") << "osoba_odpowiedzialna" << false << "";
        // nazwa is a real field of the register and still yields nothing: names outside the
        // supported ones are answered with an empty text, not looked up.
        QTest::newRow("any other name") << "nazwa" << true << "";
    }
    void recordFieldText()
    {
        QFETCH(QString, name);
        QFETCH(bool, responsibleLive);
        Office o;
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        FrameworkFixture &f = o.f;
        const int id = addRunning(f, QStringLiteral("umowa"), f.adminId, {f.userId, o.bob});
        f.exec(QStringLiteral("update dokumenty set opis = 'Najem lokalu przy ul. Długiej', uwagi = 'Termin 30 dni', "
                              "uzytkownik_odpowiedzialny_id = ? where id = ?"),
               {o.bob, id});
        if (!responsibleLive)
            f.exec(QStringLiteral("update uzytkownicy set sys_deleted = 'yes' where id = ?"), {o.bob});
        auto form = openProceedings(f, MyActionTab);
        QVERIFY(form);
        QVERIFY(form->DBView->locate(id));
        QTEST(form->GetRecordFieldText(name), "text");
    }

    // "Drukuj podsumowanie postępowania", the print button's own: the
    // summary of the focused proceeding with its description, responsible
    // person and stages, shown in the preview.
    void printSummary()
    {
        Office o;
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        FrameworkFixture &f = o.f;
        const int id = addRunning(f, QStringLiteral("umowa"), f.adminId, {f.userId, o.bob}, o.contracts);
        f.exec(QStringLiteral("update dokumenty set opis = 'Najem lokalu przy ul. Długiej', "
                              "uzytkownik_odpowiedzialny_id = ? where id = ?"),
               {o.bob, id});
        auto form = openProceedings(f, MyActionTab);
        QVERIFY(form);
        // Has to come before the click: it tells the register where the report templates are and
        // which language to print in.
        form->setSummaryPrinting({LocalSettings(test::programFolder()).reportsFolder(), QStringLiteral("pl"), {}});
        // The button runs the menu's default item, so this ties the click below to the summary.
        QCOMPARE(fw::popups::GetDefaultItem(form->PrintPopup), form->PrintSummaryItem);
        QVERIFY(form->DBView->locate(id));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("podsumowanie.pdf"));
        // Plays the user in the preview, which opens during the click. It replaces the file
        // chooser with one that returns the path at once and then saves. A window of another kind
        // is rejected, no file is written, and loading it below fails.
        f.answerer.answerWindow([&pdf](QObject *window) {
            auto *preview = qobject_cast<report::TPreviewForm *>(window);
            if (!preview)
                return int(QDialog::Rejected);
            preview->setFileChooser([&pdf](QWidget *, const QString &, const QString &) { return pdf; });
            preview->SaveButtonClick();
            return int(QDialog::Accepted);
        });
        form->PrintButton->click();
        // Checked before the file is read, so a report error is shown as itself and not as a PDF
        // that will not load.
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QPdfDocument document;
        QCOMPARE(document.load(pdf), QPdfDocument::Error::None);
        const QString text = document.getAllText(0).text();
        // Looks at the first page only. Among the texts are the name, the number, the type, the
        // description, Bob as the responsible person and Anna, whose stage is the current one.
        for (const QString &expected : {QStringLiteral("umowa"), QStringLiteral("DOK/umowa"), QStringLiteral("Umowa"),
                                        QStringLiteral("Najem lokalu przy ul. Długiej"), QStringLiteral("Jan bob"),
                                        QStringLiteral("Jan anna")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" in ") + text));
    }

    // The menus' items in colour: the two "Anuluj postępowanie" (red for a
    // running proceeding, blue for one not started), high priority and
    // lateness in red, annexes in blue, urgency in orange.
    void menuColours()
    {
        Office o;
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        auto form = openProceedings(o.f, MyActionTab);
        QVERIFY(form);
        QStringList coloured;
        for (const QMenu *menu : {form->FiltrPopup, form->FiltrZewnPopup, form->GridPopup}) {
            QVERIFY(qobject_cast<const TPopupMenu *>(menu));
            // Items without a colour of their own have no valid colour and are passed over. The
            // result follows the order of the three menus and of the items in them, so moving a
            // coloured item changes the list below.
            for (const QAction *item : menu->actions())
                if (menuItemColour(item).isValid())
                    coloured << item->text() + QLatin1Char('=') + menuItemColour(item).name();
        }
        // The last two have the same text but are separate items, red before blue;
        // UpdateCancelItems() shows one of them at a time, as cancel() checks.
        QCOMPARE(coloured, (QStringList{"Priorytet: Wysoki=#ff0000", "Priorytet: Krytyczny=#ff0000", "Aneksy=#0000ff",
                                        "Wymagające pilnego działania=#ff8000", "Przeterminowane=#ff0000",
                                        "Postępowania posiadające zadania, które wymagają działania=#ff8000",
                                        "Postępowania posiadające zadania przeterminowane=#ff0000",
                                        "Anuluj postępowanie=#ff0000", "Anuluj postępowanie=#0000ff"}));
    }

    // The start request "S" of a supervisor lists the proceeding on the
    // first tab and opens it in the stage window, where he acts as its
    // handler; without supervision, or with "U", it is not listed, nothing
    // opens and the request is dropped. It is served once.
    void supervisorRequest_data()
    {
        QTest::addColumn<QChar>("letter");
        QTest::addColumn<bool>("supervisor");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QStringList>("windows");
        QTest::addColumn<QChar>("letterAfter");
        // "others" is at Bob's stage, so nothing but Anna being his superior can bring it to her
        // first tab. A request that is dropped has its letter replaced by '-'.
        QTest::newRow("supervisor") << QChar('S') << true << "others" << QStringList{"PostepowanieEtapyForm"}
                                    << QChar('S');
        QTest::newRow("not a supervisor") << QChar('S') << false << "" << QStringList() << QChar('-');
        QTest::newRow("request U") << QChar('U') << true << "" << QStringList() << QChar('-');
    }
    void supervisorRequest()
    {
        QFETCH(QChar, letter);
        QFETCH(bool, supervisor);
        QFETCH(QStringList, windows);
        Office o;
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        FrameworkFixture &f = o.f;
        const int id = addRunning(f, QStringLiteral("others"), f.adminId, {o.bob});
        if (supervisor)
            f.exec(QStringLiteral("update uzytkownicy set przelozony_id = ? where id = ?"), {f.userId, o.bob});
        // -2 is a starting value that tells, in the failure text, that the stage window did not
        // get as far as reporting its mode.
        int mode = -2;
        bool actionOffered = false;
        // Queued before the register opens, since the request is served during its activation. The
        // window is shown and awaited here because its mode and button are read only once it is
        // fully up; a timeout returns -1.
        f.answerer.answerWindow([&](QObject *window) {
            auto *stage = qobject_cast<TPostepowanieEtapyForm *>(window);
            if (!stage)
                return int(QDialog::Rejected);
            stage->show();
            if (!QTest::qWaitFor([stage] { return stage->FormShowed; }))
                return -1;
            mode = stage->actionMode();
            actionOffered = stage->ChceWykonacAkcje->isVisible();
            stage->close();
            return stage->result();
        });
        // The register is given a pointer to this request, so it must outlive the form; being
        // declared first, it is destroyed last.
        fw::StartRequest request{letter, id};
        auto form = openProceedings(f, MyActionTab, &request);
        QVERIFY(form);
        // The id is negated once the request has been dealt with, so 12 becomes -12, whether it
        // was served or dropped. This happens some time after the form is active, which is why the
        // check waits.
        QTRY_COMPARE(request.recordId, -id);
        QCOMPARE(f.answerer.windows(), windows);
        QTEST(request.letter, "letterAfter");
        QTEST(listedNames(*form), "listed");
        if (!windows.isEmpty()) {
            QVERIFY2(mode > 0, qPrintable(QString::number(mode)));
            QVERIFY(actionOffered);
        }
        // Served once: the next activation opens nothing.
        form->SendActivationRequest();
        // Gives an opening that is merely queued time to happen; without the wait a second window
        // could slip past the check.
        QTest::qWait(50);
        QCOMPARE(f.answerer.windows(), windows);
        QCOMPARE(f.errors, QStringList());
    }

    // With its type and status buttons filled, the register docked in the
    // main window fits a screen 1024 pixels wide, nothing squeezed.
    void fitsNarrowScreen()
    {
        Office o;
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        // A long status name on purpose: it is what the status button has to cope with at this
        // width.
        o.f.insert(QStringLiteral("insert into statusy_postepowan (nazwa, ordering) values ('Oczekuje na uzupełnienie "
                                  "dokumentów', 1) returning id"));
        auto form = openProceedings(o.f, MyActionTab);
        QVERIFY(form);
        registers::fitsNarrowScreen(*form);
    }

    // Cancelling from the register: a running proceeding gets its history
    // row, takes its current stage's copies as files, loses its path and
    // copies and tells the initiator, his substitute and the responsible
    // person; one not started keeps its files and tells nobody; one open
    // elsewhere is not touched.
    void cancel_data()
    {
        QTest::addColumn<QString>("state"); // "run", "new", "held"
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("lastStage");
        QTest::addColumn<QString>("files");
        QTest::addColumn<int>("path");
        QTest::addColumn<int>("copies");
        QTest::addColumn<QString>("tasks");
        const QString asked = QStringLiteral("Czy na pewno chcesz anulować postępowanie nr \"DOK/umowa\"?");
        const QString notice = QStringLiteral("Postępowanie nr DOK/umowa dotyczące dokumentu \"umowa\" zostało "
                                              "anulowane");
        // The old file gives way to the stage's "nowy", and path and copies are gone. Each task
        // reads "login:text:priority": Anna as initiator, Bob as responsible person and Carol as
        // Anna's substitute.
        QTest::newRow("running") << "run" << asked << "can" << "2:anna:Anulowanie postępowania"
                                 << "nowy" << 0 << 0
                                 << QStringLiteral("anna:%1:1 bob:%1:1 carol:%1:1").arg(notice);
        // The comment in the history differs from that of a running proceeding, and "stary" stays
        // because no stage has copies to take over.
        QTest::newRow("not started") << "new" << asked << "can"
                                     << "2:anna:Anulowanie nieuruchomionego postępowania"
                                     << "stary" << 0 << 0 << "";
        // Nothing may change: the path keeps its two places and the three copies remain, counting
        // the one marked deleted. The single box names Bob as the editor, and the question about
        // cancelling is not asked.
        QTest::newRow("open elsewhere") << "held" << "Ten rekord jest teraz edytowany przez użytkownika \"Jan bob\"."
                                        << "run" << "2:bob:" << "stary" << 2 << 3 << "";
    }
    void cancel()
    {
        QFETCH(QString, state);
        Office o;
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        FrameworkFixture &f = o.f;
        const int carol = f.addUser(QStringLiteral("carol"), QStringLiteral("no"));
        // Carol becomes Anna's substitute. She is named nowhere on the proceeding itself, so her
        // task can come only from this link.
        f.exec(QStringLiteral("update uzytkownicy set zastepca_id = ? where id = ?"), {carol, f.userId});
        const int document = addNew(f, QStringLiteral("umowa"), f.userId);
        f.exec(QStringLiteral("update dokumenty set notify_initiator = 'yes', notify_person_responsible = 'yes', "
                              "uzytkownik_odpowiedzialny_id = ?, notify_person_id = 0, postepowanie_priorytet = 1 "
                              "where id = ?"),
               {o.bob, document});
        // Attached before the start, so that starting finds a file to copy to the stages.
        f.insert(QStringLiteral("insert into pliki (dokument_id, nazwa, nazwa_pliku, plik, sys_user) values (?, "
                                "'stary', 'stary.txt', '\\x0102', ?) returning id"),
                 {document, f.userId});
        // The path is prepared first, participants are added to it, and the start comes last, as
        // in addRunning(). Written out here because the file and the notice settings must be in
        // place before the start.
        PrepareInitialPath(document, f.userId, f.db());
        AddParticipants(document, {o.bob}, f.db());
        if (state != QLatin1String("new")) {
            StartProceeding(document, QDate::currentDate(), {}, f.db());
            const int current = f.count(QStringLiteral("select max(id) from postepowania_etapy where dokument_id = ?"),
                                        {document});
            // Retires the copies the start made for the current stage, so "nowy", added next, is
            // its one live copy. Finding just "nowy" among the files afterwards shows that they
            // came from the stage and that deleted copies were left behind.
            f.exec(QStringLiteral("update postepowania_etapy_pliki set sys_deleted = 'yes' where postepowanie_etap_id "
                                  "= ?"),
                   {current});
            f.insert(QStringLiteral("insert into postepowania_etapy_pliki (postepowanie_etap_id, nazwa, nazwa_pliku, "
                                    "plik, sys_user) values (?, 'nowy', 'nowy.txt', '\\x0304', ?) returning id"),
                     {current, f.userId});
        }
        if (state == QLatin1String("held"))
            f.exec(QStringLiteral("update dokumenty set sys_edit_user = ? where id = ?"), {o.bob, document});
        // A held proceeding counts as running here: it was started, and Bob merely has it open.
        const bool running = state != QLatin1String("new");
        // Anna started it and takes part; one she prepares waits for her.
        auto form = openProceedings(f, running ? TakingPartTab : MyActionTab);
        QVERIFY(form);
        QVERIFY(form->DBView->locate(document));
        // Called directly, as the context menu is not opened in this test. It picks which of the
        // two items with the same text is visible for the focused row, and the item triggered
        // below has to be that one.
        form->UpdateCancelItems();
        QCOMPARE(form->CancelProceedingItem->isVisible(), running);
        QCOMPARE(form->CancelNewProceedingItem->isVisible(), !running);
        // The answer is queued for all three states, but the held one stops before asking; the
        // comparison of boxes below shows that.
        f.answerer.answer(DialogService::Yes);
        (running ? form->CancelProceedingItem : form->CancelNewProceedingItem)->trigger();

        QTEST(registers::boxTexts(f.answerer).join(QLatin1Char('|')), "boxes");
        QTEST(f.value(QStringLiteral("select postepowanie_status from dokumenty where id = ?"), {document}).toString(),
              "status");
        // The part after the last " | " is the newest history row: the cancellation, or the
        // untouched stage of Bob when the proceeding was held.
        QTEST(history(f, document).section(QStringLiteral(" | "), -1), "lastStage");
        QTEST(f.value(QStringLiteral("select string_agg(nazwa, ' ' order by nazwa) from pliki where dokument_id = ?"),
                      {document})
                  .toString(),
              "files");
        QTEST(f.count(QStringLiteral("select count(*) from postepowania_osoby where dokument_id = ?"), {document}),
              "path");
        // Counts deleted copies as well, so 0 means that the rows are gone, not just marked.
        QTEST(f.count(QStringLiteral("select count(*) from postepowania_etapy_pliki P join postepowania_etapy E on "
                                     "E.id = P.postepowanie_etap_id where E.dokument_id = ?"),
                      {document}),
              "copies");
        // The text goes through dbo.UnQuotText so that it can be compared with the plain quotes of
        // the notice. Just the tasks made by Anna and due today count, in order of login.
        QTEST(f.value(QStringLiteral("select string_agg(U.login || ':' || dbo.UnQuotText(Z.opis) || ':' || "
                                     "Z.priorytet, ' ' order by U.login) from zadania Z join uzytkownicy U on U.id = "
                                     "Z.uzytkownik_id where Z.dokument_id = ? and Z.sys_user = ? and "
                                     "Z.data_sygnalizacji = current_date"),
                      {document, f.userId})
                  .toString(),
              "tasks");
        // After cancelling, the proceeding must be at nobody's stage, stored as 0. The coalesce
        // turns a null into -1, so a column merely cleared to null would fail.
        if (state != QLatin1String("held"))
            QCOMPARE(f.count(QStringLiteral("select coalesce(etap_uzytkownik_id, -1) from dokumenty where id = ?"),
                             {document}),
                     0);
        // The cancelled proceeding leaves the open list without a reload by the test; the held one
        // is still in it.
        QCOMPARE(form->GetRecordsCount(), state == QLatin1String("held") ? 1 : 0);
        QCOMPARE(f.errors, QStringList());
    }
};

QTEST_MAIN(TestProceedingsRegister)
#include "tst_proceedingsregister.moc"
