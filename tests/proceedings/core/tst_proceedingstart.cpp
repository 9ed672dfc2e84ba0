/*
 * Runs the start of a proceeding against a test database and compares what it leaves in the
 * tables: the path, the history, the status and the dates. A fixture seeds the people, a document
 * and its file over one connection, while the calls under test use a second one signed in as Anna.
 * Cases that start a proceeding first prepare its path from one of three sources, then call
 * CheckBeforeStart and, if that lets them go on, StartProceeding. Results are read back over the
 * fixture's own connection. The progress cases need no database.
 */
#include "proceedings/core/proceedingstart.h"
#include "tests/support/dbfixture.h"
#include "tests/support/dialoganswerer.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace arvena;
using namespace arvena::proceedings;
using arvena::test::DialogAnswerer;
using arvena::test::MemberConnection;
using arvena::test::TestDatabase;

namespace {
// Passed to StartProceeding as the day of the start, so the expected dates are fixed. Two days on
// is 30 March at 00:00; adding 48 hours across the clock change would give 01:00 instead, and the
// template case would show it.
const QDate kToday(2026, 3, 28); // the day before the change to summer time

// The ways prepare() can fill a path. The values travel through an int column of the test data and
// are cast back with Source(source).
enum Source {
    DefaultPath,
    Template,
    Participants
};

// A proceeding being prepared by Anna, with one stored file, and the people
// and positions its paths name. The client's work runs on `member`, a plain
// member of arvena_users signed in as Anna.
struct Office {
    // Rows go in by dependency: people before the positions they hold, the document before its
    // file, and Anna's rights before her session is bound.
    Office() : member(database)
    {
        anna = user(QStringLiteral("anna"));
        bob = user(QStringLiteral("bob"));
        cezary = user(QStringLiteral("cezary"));
        dorota = user(QStringLiteral("dorota"));
        ewa = user(QStringLiteral("ewa"));
        // Two holders here and one in the next position, so both outcomes for a position's stage
        // can be told apart: the first keeps -board as handler, the second resolves to Dorota.
        board = position(QStringLiteral("Zarząd"), {dorota, ewa});
        office = position(QStringLiteral("Sekretariat"), {dorota});
        // A start without date rules must leave these two dates alone, and the chosen participants
        // case expects both back unchanged.
        document = insert(QStringLiteral("insert into dokumenty (nazwa, postepowanie_status, postepowanie_opis, "
                                         "sys_user, data_sygnalizacji, data_waznosci) values ('Umowa', 'new', "
                                         "'Proszę o akceptację', ?, '2026-01-10 12:30', '2026-02-10 08:15') "
                                         "returning id"),
                          {anna});
        insert(QStringLiteral("insert into pliki (dokument_id, nazwa, nazwa_pliku, plik, sys_user) values "
                              "(?, 'umowa', 'umowa.txt', '\\x0102', ?) returning id"),
               {document, anna});
        // Anna uses the proceedings module with every flag.
        insert(QStringLiteral("update uprawnienia set dostepne = 'yes' where nazwa_systemowa = 'moduly_postepowania' "
                              "returning id"));
        // The select finds the right by its name. If it matched no row, no id would come back and
        // insert() would print a warning.
        insert(QStringLiteral("insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, dodawanie, edycja, "
                              "usuwanie, sys_user) select ?, id, 'yes', 'yes', 'yes', 0 from uprawnienia where "
                              "nazwa_systemowa = 'moduly_postepowania' returning id"),
               {anna});
        // A failed binding is printed and the constructor goes on, so look for this message first
        // when calls made as Anna fail.
        if (database.bindSession(member.db(), anna).isEmpty())
            qWarning("the member's session could not be bound");
    }

    // The fixture's own connection, for seeding and reading back; db() is the one handed to the
    // functions under test. This lets a test change or inspect rows without going through Anna's
    // session.
    QSqlDatabase setup() const { return database.database(); }
    QSqlDatabase db() const { return member.db(); }

    // Gives the first column of the first row returned, so the SQL, an update included, has to end
    // in `returning id`. If it fails or touches no row, a warning is printed and the result is 0.
    int insert(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q(setup());
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec() || !q.next())
            qWarning() << sql << q.lastError().text();
        return q.value(0).toInt();
    }
    // Unlike in insert(), a statement without a result row is fine here and gives an invalid
    // QVariant, which reads as 0 or an empty string. refusals() depends on this to run plain
    // updates and deletes.
    QVariant value(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q(setup());
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            qWarning() << sql << q.lastError().text();
        return q.next() ? q.value(0) : QVariant();
    }
    int user(const QString &login) const
    {
        return insert(QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, administrator, sys_user) values "
                                     "(?, ?, 'no', 0) returning id"),
                      {login, login});
    }
    // The position is created first because the holder rows need its id. The id is returned as
    // stored; where a handler or participant is expected, a position is named by the negated id.
    int position(const QString &name, const QList<int> &holders) const
    {
        const int id = insert(QStringLiteral("insert into roles (name, icon, parent_id) values (?, 0, 0) returning id"),
                              {name});
        for (const int holder : holders)
            insert(QStringLiteral("insert into stanowiska_uzytkownicy (stanowisko_id, uzytkownik_id) values (?, ?) "
                                  "returning id"),
                   {id, holder});
        return id;
    }
    // A stage of a template's or a default path (the owner column given),
    // with more columns set where asked.
    int pathStage(const QString &table, const QString &owner, int ownerId, const QVariant &participant,
                  const QVariant &role, const QString &more = {}, const QString &moreValues = {}) const
    {
        // One of `participant` and `role` is a null QVariant, bound as SQL NULL; a participant of
        // -1 stands for the initiator. `more` and `moreValues` enter the SQL as text, so they must
        // list the same number of items, and text values bring their own quotes: `etap_aktywny`
        // with `'no'` extends the two lists by one item each.
        return insert(QStringLiteral("insert into %1 (%2, uczestnik_postepowania_id, stanowisko_id, nazwa_etapu%3) "
                                     "values (?, ?, ?, 'Etap'%4) returning id")
                          .arg(table, owner, more.isEmpty() ? QString() : QStringLiteral(", ") + more,
                               moreValues.isEmpty() ? QString() : QStringLiteral(", ") + moreValues),
                      {ownerId, participant, role});
    }

    // Prepares the path from a source: three planned stages and a position stage each.
    void prepare(Source source)
    {
        const QVariant none(QMetaType(QMetaType::Int));
        const QString defaults = QStringLiteral("uzytkownicy_domyslni_uczestnicy_postepowania");
        switch (source) {
        case DefaultPath:
            // Default stages belong to the user and must be stored before PrepareInitialPath
            // copies them. Bob's rule sets the validity date 14 days after the start: 28 March
            // plus 14 is 11 April.
            pathStage(defaults, QStringLiteral("uzytkownik_id"), anna, bob, none,
                      QStringLiteral("rozpoczecie_ustaw_date_waznosci, data_waznosci_dni_od_rozpoczecia"),
                      QStringLiteral("'yes', 14"));
            pathStage(defaults, QStringLiteral("uzytkownik_id"), anna, none, board);
            pathStage(defaults, QStringLiteral("uzytkownik_id"), anna, cezary, none);
            // An inactive stage for the initiator. It is copied but left out of the progress,
            // which counts four active rows with one accepted, hence 25.
            pathStage(defaults, QStringLiteral("uzytkownik_id"), anna, -1, none, QStringLiteral("etap_aktywny"),
                      QStringLiteral("'no'"));
            PrepareInitialPath(document, anna, db());
            break;
        case Template: {
            const int t = insert(QStringLiteral("insert into szablony_postepowan (nazwa) values ('Umowy') returning id"));
            const QString table = QStringLiteral("szablony_postepowan_osoby");
            // Bob's stage is inactive here, so the start has to pass over it and the position
            // below becomes the first stage handled. Again one of four active rows is accepted.
            pathStage(table, QStringLiteral("szablon_id"), t, bob, none, QStringLiteral("etap_aktywny"),
                      QStringLiteral("'no'"));
            // These rules move the signal date to two days after the start, 30 March, and clear
            // the validity date.
            pathStage(table, QStringLiteral("szablon_id"), t, none, board,
                      QStringLiteral("rozpoczecie_ustaw_date_sygnalizacji, data_sygnalizacji_dni_od_rozpoczecia, "
                                     "rozpoczecie_wyczysc_date_waznosci"),
                      QStringLiteral("'yes', 2, 'yes'"));
            pathStage(table, QStringLiteral("szablon_id"), t, cezary, none);
            pathStage(table, QStringLiteral("szablon_id"), t, -1, none);
            // Anna has no default stages in this case, so this writes just the opening row, and
            // CopyTemplatePath then adds the four template stages behind it.
            PrepareInitialPath(document, anna, db());
            CopyTemplatePath(document, t, anna, true, db());
            break;
        }
        case Participants:
            PrepareInitialPath(document, anna, db());
            // Negative numbers are positions, positive ones people, and the list order becomes the
            // path order. Anna gets a stage besides her opening row, so one of five active rows is
            // accepted and the progress is 20.
            AddParticipants(document, {-office, cezary, bob, anna}, db());
            break;
        }
    }

    // The history rows: kind and handler, in order.
    QString history() const
    {
        // A position as handler appears as a negative number, for example `1:5 2:-3`. Without
        // history rows string_agg gives NULL, which becomes the empty string that refusals()
        // expects.
        return value(QStringLiteral("select string_agg(rodzaj_etapu || ':' || uzytkownik_id, ' ' order by id) from "
                                    "postepowania_etapy where dokument_id = ?"),
                     {document})
            .toString();
    }
    QString status() const
    {
        return value(QStringLiteral("select postepowanie_status from dokumenty where id = ?"), {document}).toString();
    }

    // Declared before `member`, which is constructed from it. Destruction runs in reverse order,
    // so the connection goes before the database.
    TestDatabase database;
    MemberConnection member;
    int anna = 0, bob = 0, cezary = 0, dorota = 0, ewa = 0;
    int board = 0, office = 0;
    int document = 0;
};

// A null date becomes "-", so that a cleared date can be written in the test data; other dates are
// cut to the minute.
QString stamp(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("-") : v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}
} // namespace

class TestProceedingStart : public QObject {
    Q_OBJECT
private slots:
    // Starting from each source: the opening row of the initiator and the
    // first active planned stage with its handler (a position with two
    // holders stays the position's; a position with one holder goes to him),
    // the progress over active rows and the first stage's start rules.
    void startFromEachSource_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("handler"); // "bob", "-board", "dorota"...
        QTest::addColumn<int>("progress");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("validity");
        QTest::newRow("default path") << int(DefaultPath) << "bob" << 25 << "2026-01-10 12:30" << "2026-04-11 00:00";
        QTest::newRow("template") << int(Template) << "-board" << 25 << "2026-03-30 00:00" << "-";
        QTest::newRow("chosen participants") << int(Participants) << "dorota" << 20 << "2026-01-10 12:30"
                                             << "2026-02-10 08:15";
    }
    void startFromEachSource()
    {
        QFETCH(int, source);
        QFETCH(QString, handler);
        Office o;
        QVERIFY2(o.database.isValid(), qPrintable(o.database.error()));
        o.prepare(Source(source));
        // The names in the test data become ids here, as ids exist only once Office has run. A
        // name missing from this table would give 0.
        const QHash<QString, int> handlers{{"bob", o.bob}, {"-board", -o.board}, {"dorota", o.dorota}};
        const int expected = handlers.value(handler);

        DialogAnswerer dialogs;
        // The check comes before the save and gets the dialogs; StartProceeding takes none. No
        // script is passed to either, so no event can stop this start.
        const StartDecision checked = CheckBeforeStart(o.document, {}, dialogs, o.db());
        QVERIFY2(checked.go, qPrintable(checked.refusal));
        const StartDecision started = StartProceeding(o.document, kToday, {}, o.db());
        QVERIFY2(started.go, qPrintable(started.refusal));

        // Kind 1 is the opening row and kind 2 the stage put in hand. Comparing the whole string
        // also shows that no further history row was written.
        QCOMPARE(o.history(), QStringLiteral("1:%1 2:%2").arg(o.anna).arg(expected));
        QCOMPARE(o.status(), QStringLiteral("run"));
        QCOMPARE(o.value(QStringLiteral("select etap_uzytkownik_id from dokumenty where id = ?"), {o.document}).toInt(),
                 expected);
        QTEST(o.value(QStringLiteral("select procent_postepu from dokumenty where id = ?"), {o.document}).toInt(),
              "progress");
        QTEST(stamp(o.value(QStringLiteral("select data_sygnalizacji from dokumenty where id = ?"), {o.document})),
              "signal");
        QTEST(stamp(o.value(QStringLiteral("select data_waznosci from dokumenty where id = ?"), {o.document})),
              "validity");
        // The opening row carries the description; the stage names its planned row; both got the file.
        QCOMPARE(o.value(QStringLiteral("select komentarz from postepowania_etapy where dokument_id = ? and "
                                        "rodzaj_etapu = 1"),
                         {o.document})
                     .toString(),
                 QStringLiteral("Proszę o akceptację"));
        // The planned row must still be unaccepted: starting a stage does not accept it.
        QCOMPARE(o.value(QStringLiteral("select count(*) from postepowania_etapy E join postepowania_osoby O on "
                                        "O.id = E.postepowania_osoby_id where E.dokument_id = ? and E.rodzaj_etapu = 2 "
                                        "and O.akceptacja = 'no' and O.etap_aktywny = 'yes'"),
                         {o.document})
                     .toInt(),
                 1);
        // One stored file gives two copies, one for the opening row and one for the stage. The
        // bytes and the flag are part of the condition, so a copy that differs lowers the count.
        QCOMPARE(o.value(QStringLiteral("select count(*) from postepowania_etapy_pliki F join postepowania_etapy E on "
                                        "E.id = F.postepowanie_etap_id where E.dokument_id = ? and F.plik = "
                                        "'\\x0102' and E.zmodyfikowane_pliki = 'no'"),
                         {o.document})
                     .toInt(),
                 2);
    }

    // The path rows each source writes: handler or position, how the row came, acceptance.
    void preparedPaths_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("rows");
        // The leading number is 0 for the opening row, 1 for a default path, 2 for a template and
        // 4 for chosen participants. A stage stored with participant -1 shows Anna's login, so it
        // is resolved when the path is copied, not at the start.
        QTest::newRow("default path") << int(DefaultPath)
                                      << "0:anna:yes 1:bob:no 1:board:no 1:cezary:no 1:anna:no";
        QTest::newRow("template: the initiator is Anna, an inactive stage arrives accepted")
            << int(Template) << "0:anna:yes 2:bob:yes 2:board:no 2:cezary:no 2:anna:no";
        QTest::newRow("chosen participants") << int(Participants)
                                             << "0:anna:yes 4:office:no 4:cezary:no 4:bob:no 4:anna:no";
    }
    void preparedPaths()
    {
        QFETCH(int, source);
        Office o;
        QVERIFY2(o.database.isValid(), qPrintable(o.database.error()));
        o.prepare(Source(source));
        QSqlQuery q(o.setup());
        // A row names a person or a position, so one of the left joins finds nothing and coalesce
        // takes the name from the other.
        q.prepare(QStringLiteral("select O.tryb_dodania, coalesce(U.login, lower(R.name)), O.akceptacja from "
                                 "postepowania_osoby O left join uzytkownicy U on U.id = O.uzytkownik_id left join "
                                 "roles R on R.id = O.stanowisko_id where O.dokument_id = ? order by O.ordering, O.id"));
        q.addBindValue(o.document);
        QVERIFY(q.exec());
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1:%2:%3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString())
                        .replace(QStringLiteral("zarząd"), QStringLiteral("board"))
                        .replace(QStringLiteral("sekretariat"), QStringLiteral("office"));
        QTEST(rows.join(QLatin1Char(' ')), "rows");
    }

    // Copying a template's or a default path copies every setting of a stage.
    void copiesEverySetting_data()
    {
        QTest::addColumn<int>("source");
        QTest::newRow("default path") << int(DefaultPath);
        QTest::newRow("template") << int(Template);
    }
    void copiesEverySetting()
    {
        QFETCH(int, source);
        Office o;
        QVERIFY2(o.database.isValid(), qPrintable(o.database.error()));
        const bool fromTemplate = source == Template;
        const QString table = fromTemplate ? QStringLiteral("szablony_postepowan_osoby")
                                           : QStringLiteral("uzytkownicy_domyslni_uczestnicy_postepowania");
        const int owner = fromTemplate
                              ? o.insert(QStringLiteral("insert into szablony_postepowan (nazwa) values ('T') returning id"))
                              : o.anna;
        QStringList columns;
        QStringList values;
        for (const QString &column : PlannedStageSettingColumns()) {
            // pathStage writes this column itself, and naming it twice would make the insert fail.
            // It is still compared below.
            if (column == QLatin1String("nazwa_etapu"))
                continue;
            // Added before the value is chosen, so a day column gets its own place in the list as
            // its number: the third column gets 3. Text columns get their own name. With distinct
            // values, a swap between two such columns shows up in the comparison.
            columns << column;
            if (column.contains(QLatin1String("_dni_od_")))
                values << QString::number(columns.size());
            else if (column == QLatin1String("etap_aktywny"))
                values << QStringLiteral("'yes'");
            else if (column.endsWith(QLatin1String("_etapu")) || column == QLatin1String("acceptance_key"))
                values << QStringLiteral("'%1'").arg(column);
            else
                values << QStringLiteral("'yes'");
        }
        const int stage = o.pathStage(table, fromTemplate ? QStringLiteral("szablon_id") : QStringLiteral("uzytkownik_id"),
                                      owner, o.bob, QVariant(QMetaType(QMetaType::Int)),
                                      columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
        // Must follow the insert above, because default stages are copied by this call. Template
        // stages come from CopyTemplatePath, which returns how many it copied.
        PrepareInitialPath(o.document, o.anna, o.db());
        if (fromTemplate)
            QCOMPARE(CopyTemplatePath(o.document, owner, o.anna, true, o.db()), 1);
        for (const QString &column : PlannedStageSettingColumns()) {
            // Joins the source stage with Bob's row on the document, one column at a time. `is not
            // distinct from` treats two NULLs as equal, where `=` would lose the row.
            QCOMPARE(o.value(QStringLiteral("select count(*) from postepowania_osoby O join %1 P on P.id = ? where "
                                            "O.dokument_id = ? and O.uzytkownik_id = ? and O.%2 is not distinct from "
                                            "P.%2")
                                 .arg(table, column),
                             {stage, o.document, o.bob})
                         .toInt(),
                     1);
        }
    }

    // Applying another template replaces the rows of the earlier one only when asked.
    void anotherTemplate()
    {
        Office o;
        QVERIFY2(o.database.isValid(), qPrintable(o.database.error()));
        // Leaves five rows: the opening one and four template stages.
        o.prepare(Template);
        const int t = o.insert(QStringLiteral("insert into szablony_postepowan (nazwa) values ('Inne') returning id"));
        o.pathStage(QStringLiteral("szablony_postepowan_osoby"), QStringLiteral("szablon_id"), t, o.ewa,
                    QVariant(QMetaType(QMetaType::Int)));
        QVERIFY(HasTemplatePath(o.document, o.db()));
        // With `false` Ewa's stage joins what is there: 5 + 1 = 6.
        QCOMPARE(CopyTemplatePath(o.document, t, o.anna, false, o.db()), 1);
        QCOMPARE(o.value(QStringLiteral("select count(*) from postepowania_osoby where dokument_id = ?"), {o.document})
                     .toInt(),
                 6);
        // With `true` the five template rows go, including the one just added from this same
        // template. The opening row has mode 0 and stays, followed by a single new stage of Ewa's.
        QCOMPARE(CopyTemplatePath(o.document, t, o.anna, true, o.db()), 1);
        QCOMPARE(o.value(QStringLiteral("select string_agg(tryb_dodania || ':' || uzytkownik_id, ' ' order by "
                                        "ordering, id) from postepowania_osoby where dokument_id = ?"),
                         {o.document})
                     .toString(),
                 QStringLiteral("0:%1 2:%2").arg(o.anna).arg(o.ewa));
    }

    // A refusal at any point leaves the proceeding 'new' with no history
    // row, and says what stopped it (nothing when the user said no).
    void refusals_data()
    {
        QTest::addColumn<QString>("event");     // the script event that answers
        QTest::addColumn<QString>("answer");    // its text
        QTest::addColumn<int>("dialogAnswer");  // the user's answer to a question
        QTest::addColumn<QString>("breakPath"); // SQL that spoils the prepared path
        QTest::addColumn<QString>("refusal");   // "" when it started
        const int yes = DialogService::Yes;
        const int no = DialogService::No;
        QTest::newRow("OnPrepareProceeding says no") << "OnPrepareProceeding" << "Brak numeru umowy." << no << ""
                                                     << "Brak numeru umowy.";
        // A question mark turns the text of this event into a question. No gives an empty refusal,
        // while Yes in the next case lets the start go on.
        QTest::newRow("OnPrepareProceeding asks, No") << "OnPrepareProceeding" << "Na pewno?" << no << "" << "";
        QTest::newRow("OnPrepareProceeding asks, Yes: started") << "OnPrepareProceeding" << "Na pewno?" << yes << ""
                                                                << "started";
        QTest::newRow("OnStartProceeding says no") << "OnStartProceeding" << "Poczekaj na podpis." << no << ""
                                                   << "Poczekaj na podpis.";
        // From this later event the same text is a refusal even with Yes prepared, and no box
        // opens.
        QTest::newRow("OnStartProceeding asks: still a refusal") << "OnStartProceeding" << "Na pewno?" << yes << ""
                                                                 << "Na pewno?";
        // The opening row has mode 0 and survives the delete, so a path holding just the initiator
        // counts as having no participants.
        QTest::newRow("no participants") << "" << "" << no << "delete from postepowania_osoby where tryb_dodania > 0"
                                         << "Nie zdefiniowano uczestników postępowania.";
        QTest::newRow("every stage accepted") << "" << "" << no << "update postepowania_osoby set akceptacja = 'yes'"
                                              << "Brak aktywnych etapów postępowania.";
        // Bob's row is the first active stage and names no position, so without its person nobody
        // is left to handle it.
        QTest::newRow("a first stage nobody can handle")
            << "" << "" << no << "update postepowania_osoby set uzytkownik_id = null where uzytkownik_id = %bob%"
            << "Nie można ustalić osoby obsługującej pierwszy etap postępowania.";
        // The flag is taken away after Anna's session was bound and still counts.
        QTest::newRow("without the edit flag of the proceedings module")
            << "" << "" << no << "update uzytkownicy_uprawnienia set edycja = 'no'"
            << "Nie udało się uruchomić postępowania.\nNie masz uprawnień do tego modułu.";
        QTest::newRow("already started") << "" << "" << no << "update dokumenty set postepowanie_status = 'run'"
                                         << "Postępowanie zostało już uruchomione.";
    }
    void refusals()
    {
        QFETCH(QString, event);
        QFETCH(QString, answer);
        QFETCH(int, dialogAnswer);
        QFETCH(QString, breakPath);
        QFETCH(QString, refusal);
        Office o;
        QVERIFY2(o.database.isValid(), qPrintable(o.database.error()));
        o.prepare(DefaultPath);
        // One case marks the document as running beforehand, so the status that must stay
        // unchanged there is 'run'.
        const QString statusBefore = breakPath.contains(QLatin1String("'run'")) ? QStringLiteral("run")
                                                                                  : QStringLiteral("new");
        if (!breakPath.isEmpty())
            o.value(QString(breakPath).replace(QStringLiteral("%bob%"), QString::number(o.bob)));
        QStringList raised;
        // Records each event raised and answers the one the case names; an empty string means no
        // objection.
        const ScriptEvent script = [&](const QString &e) {
            raised << e;
            return e == event ? answer : QString();
        };
        DialogAnswerer dialogs;
        dialogs.answer(DialogService::Button(dialogAnswer));
        StartDecision decision = CheckBeforeStart(o.document, script, dialogs, o.db());
        // A refusal by the check is kept; otherwise the result of the start replaces it, so the
        // comparisons below serve both.
        if (decision.go)
            decision = StartProceeding(o.document, kToday, script, o.db());
        if (refusal == QLatin1String("started")) {
            QVERIFY2(decision.go, qPrintable(decision.refusal));
            QCOMPARE(o.status(), QStringLiteral("run"));
            return;
        }
        QVERIFY(!decision.go);
        QCOMPARE(decision.refusal, refusal);
        QCOMPARE(o.status(), statusBefore);
        QCOMPARE(o.history(), QString());
        // Counts the whole table, so no copy of a file may be left behind by a start that was
        // refused.
        QCOMPARE(o.value(QStringLiteral("select count(*) from postepowania_etapy_pliki")).toInt(), 0);
        QCOMPARE(o.value(QStringLiteral("select coalesce(etap_uzytkownik_id, 0) from dokumenty where id = ?"),
                         {o.document})
                     .toInt(),
                 0);
        QVERIFY(raised.size() <= 2);
        // A question was asked only for a text holding "?" before the save.
        QCOMPARE(dialogs.boxes().size(), event == QLatin1String("OnPrepareProceeding") && answer.contains('?') ? 1 : 0);
    }

    // The progress: halves to even; a path without active rows is at 0.
    void progress_data()
    {
        QTest::addColumn<int>("accepted");
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("percent");
        QTest::newRow("no active row") << 0 << 0 << 0;
        // Both 12.5 and the 37.5 of the next case go to their even neighbour, 12 and 38. Rounding
        // halves up would give 13 here.
        QTest::newRow("one of eight: 12.5") << 1 << 8 << 12;
        QTest::newRow("three of eight: 37.5") << 3 << 8 << 38;
        QTest::newRow("one of three") << 1 << 3 << 33;
        QTest::newRow("two of three") << 2 << 3 << 67;
        QTest::newRow("all") << 4 << 4 << 100;
    }
    void progress()
    {
        QFETCH(int, accepted);
        QFETCH(int, active);
        QTEST(PathProgress(accepted, active), "percent");
    }
};

// The questions go to DialogAnswerer, so no window system is needed and a QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(TestProceedingStart)
#include "tst_proceedingstart.moc"
