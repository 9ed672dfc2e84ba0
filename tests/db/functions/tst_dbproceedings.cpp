// Server functions of proceedings, templates, categories and contractors.
#include "tests/db/functions/dbtest.h"

using namespace arvena::test;

// Calls the server's functions for proceedings, templates, categories and contractors on rows each
// test inserts itself, and compares the text they return or the mails they queue. The notice tests
// share one path: set the mail switch, add users, insert a proceeding, call the function, then
// read the mails table back. Tests with a _data method take their cases from its rows. Counts and
// whole-queue comparisons are exact, so a test needs those tables free of other rows when it
// starts.
class TestDbProceedings : public DbTestCase {
    Q_OBJECT

private slots:
    void participants();
    void stageNotices_data();
    void stageNotices();
    void noticeTextCannotAddMarkup();
    void endNotices_data();
    void endNotices();
    void endNoticeRefusesUnknownCode();
    void confirmationMessage_data();
    void confirmationMessage();
    void confirmationRefusesBadIds_data();
    void confirmationRefusesBadIds();
    void templateUsers();
    void categoryPaths();
    void customerLongInfo_data();
    void customerLongInfo();

private:
    // Registration numbers of main documents are unique: several proceedings need numbers of their own.
    int proceeding(int initiator, int handler, const QString &name = QStringLiteral("Umowa"),
                   const QString &number = QStringLiteral("7/2024"));
    void sendNotifications(bool on);
    QStringList queuedRecipients();
};

// Inserts a running proceeding and returns its id. The default number 7/2024 is the one the
// expected notice subjects carry. `handler` goes to etap_uzytkownik_id as it is: a user's id, a
// negated position id (stageNotices passes -role) or 0 where the handler does not matter.
int TestDbProceedings::proceeding(int initiator, int handler, const QString &name, const QString &number)
{
    return insertId(db(),
                    "insert into dokumenty (nazwa, nr_rejestracyjny, sys_user, postepowanie_status, "
                    "etap_uzytkownik_id) values (?, ?, ?, 'run', ?)",
                    {name, number, initiator, handler});
}

// Updates whatever settings row exists and inserts none. The notice tests set the switch
// explicitly before they expect mails or their absence.
void TestDbProceedings::sendNotifications(bool on)
{
    QVERIFY(run(db(), "update ustawienia set send_email_notifications = ?", {on ? "yes" : "no"}));
}

// Sorted by address, so the expected lists must be in that order too, as d, h, k in the position
// case. Nothing removes duplicates: a person notified twice would appear twice and fail the
// comparison.
QStringList TestDbProceedings::queuedRecipients()
{
    QStringList out;
    for (const QVariant &v : column(db(), "select recipient_mail from mails where parent_type = 'PR' order by 1"))
        out << v.toString();
    return out;
}

// Builds up the participants text from its sources: first the initiator alone, then active stages
// and the stage history.
void TestDbProceedings::participants()
{
    const int initiator = addUser(db(), "i");
    const int a = addUser(db(), "a");
    const int b = addUser(db(), "b");
    const int c = addUser(db(), "c");
    // What is inactive is the stage row added for this user below, with etap_aktywny = 'no'; his
    // id must stay out of the result.
    const int inactive = addUser(db(), "n");
    const int role = addRole(db(), "P");
    const int doc = proceeding(initiator, a);
    // User a is already the handler in the document's own row, yet only the initiator is expected:
    // the handler column alone makes nobody a participant.
    QCOMPARE(value(db(), "select dbo.GetProceedingParticipants(?)", {doc}).toString(), QString(";%1;").arg(initiator));
    const QString stage = "insert into postepowania_osoby (dokument_id, uzytkownik_id, stanowisko_id, etap_aktywny) "
                          "values (?, ?, ?, ?)";
    // A null that still has the integer type, for the stage columns left without a user or a
    // position.
    const QVariant none(QMetaType(QMetaType::Int));
    QVERIFY(run(db(), stage, {doc, a, none, "yes"}));
    QVERIFY(run(db(), stage, {doc, none, role, "yes"}));
    QVERIFY(run(db(), stage, {doc, inactive, none, "no"}));
    // One history row brings in ids through three columns. User a is also in an active stage by
    // now and must still appear once.
    QVERIFY(run(db(),
                "insert into postepowania_etapy (dokument_id, uzytkownik_id, osoba_zastepowana_id, "
                "nadawca_zapytania_id) values (?, ?, ?, ?)",
                {doc, b, a, c}));
    // Sorted as numbers, not as text, with positions negated so they cannot be mistaken for users.
    // With users 1 to 4 and position 1, for example, the text is ";-1;1;2;3;4;".
    QList<int> expected{initiator, a, b, c, -role};
    std::sort(expected.begin(), expected.end());
    QStringList parts;
    for (int id : expected)
        parts << QString::number(id);
    const QString text = value(db(), "select dbo.GetProceedingParticipants(?)", {doc}).toString();
    QCOMPARE(text, ";" + parts.join(';') + ";");
    // The register's visibility condition finds each of them.
    QVERIFY(
        run(db(), "update dokumenty set lista_uczestnikow = dbo.GetProceedingParticipants(id) where id = ?", {doc}));
    // The semicolon on both sides of every id lets one pattern match at any place in the list
    // without hitting longer numbers: ";-1;" is not found in ";-12;".
    QCOMPARE(
        value(db(), "select count(*) from dokumenty where lista_uczestnikow like ?", {QString("%;-%1;%").arg(role)})
            .toInt(),
        1);
    // toString() makes a null an empty string, so either answer for an unknown document passes.
    QCOMPARE(value(db(), "select dbo.GetProceedingParticipants(999)").toString(), QString());
}

void TestDbProceedings::stageNotices_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("handler"); // "user", "substituted", "position", "noEmail"
    QTest::addColumn<int>("sign");        // the id passed: 1 as inserted, -1 negated
    QTest::addColumn<QStringList>("recipients");
    QTest::newRow("user") << true << "user" << 1 << QStringList{"h@example.pl"};
    QTest::newRow("switched off") << false << "user" << 1 << QStringList();
    // The call itself must succeed and queue nothing. As the stage row is inserted in this case
    // too, it also shows that the insert alone sends no notice.
    QTest::newRow("negated id") << true << "user" << -1 << QStringList();
    // The substitute gets the notice instead of the handler, not in addition to him.
    QTest::newRow("substitute acts") << true << "substituted" << 1 << QStringList{"s@example.pl"};
    QTest::newRow("position holders and deputy")
        << true << "position" << 1 << QStringList{"d@example.pl", "h@example.pl", "k@example.pl"};
    QTest::newRow("no e-mail address") << true << "noEmail" << 1 << QStringList();
}

// The users, the position and its holders are the same in every case; the rows vary the switch,
// the sign of the id, the target, h's substitute and h's address.
void TestDbProceedings::stageNotices()
{
    QFETCH(bool, enabled);
    QFETCH(QString, handler);
    QFETCH(int, sign);
    QFETCH(QStringList, recipients);
    sendNotifications(enabled);
    // Created before h, whose row needs this id as the substitute. He is also the initiator of the
    // proceeding, so the "user" case shows that the initiator gets no stage notice.
    const int s = addUser(db(), "s");
    const int d = addUser(db(), "d");
    const int h = addUser(db(), "h", handler == "substituted" ? QVariant(s) : QVariant());
    const int k = addUser(db(), "k");
    const int role = addRole(db(), "P");
    assign(db(), role, h);
    // The last argument makes d the deputy, the third recipient of the position case.
    assign(db(), role, k, {}, d);
    if (handler == "noEmail")
        QVERIFY(run(db(), "update uzytkownicy set email = ' ' where id = ?", {h}));
    // A negative number stands for a position, as in the participants text.
    const int target = handler == "position" ? -role : h;
    const int doc = proceeding(s, target);
    const int stage = insertId(db(),
                               "insert into postepowania_etapy (dokument_id, uzytkownik_id, nazwa_etapu, "
                               "rodzaj_etapu) values (?, ?, 'Akceptacja', 2)",
                               {doc, target});
    QVERIFY(run(db(), "select dbo.PostepowaniaEtapyAfterInsert(?)", {sign * stage}));
    QCOMPARE(queuedRecipients(), recipients);
    // In the position case three mails are queued and the subject of just one is compared.
    if (!recipients.isEmpty())
        QCOMPARE(value(db(), "select subject from mails limit 1").toString(),
                 QString::fromUtf8("Postępowanie nr 7/2024 czeka na Twoje działanie"));
}

// The proceeding's name mixes raw markup with an entity that is already encoded, to show that both
// come out as plain text in the HTML message.
void TestDbProceedings::noticeTextCannotAddMarkup()
{
    sendNotifications(true);
    const int h = addUser(db(), "h");
    // The language of the recipient picks the English text looked for at the end.
    QVERIFY(run(db(), "update uzytkownicy set default_language_code = 'en' where id = ?", {h}));
    const int doc = proceeding(h, h, "<script>x</script> &#34;Q&#34; & 'y'");
    const int stage =
        insertId(db(), "insert into postepowania_etapy (dokument_id, uzytkownik_id) values (?, ?)", {doc, h});
    QVERIFY(run(db(), "select dbo.PostepowaniaEtapyAfterInsert(?)", {stage}));
    const QString message = value(db(), "select message from mails").toString();
    QVERIFY2(!message.contains("<script>"), qPrintable(message));
    // Raw characters are encoded once, while the &#34; already stored stays as it is and does not
    // turn into &amp;#34;.
    QVERIFY(message.contains("&lt;script&gt;x&lt;/script&gt; &#34;Q&#34; &amp; &#39;y&#39;"));
    // Covers the whole message, so the fixed HTML around the name may not contain a quote either,
    // not even around an attribute.
    QVERIFY(!message.contains('\'') && !message.contains('"'));
    QVERIFY(message.startsWith("<html><body>") && message.contains("awaits your action"));
}

// The code selects who is told and the procedure selects the subject; each code is tried with one
// of the two procedures.
void TestDbProceedings::endNotices_data()
{
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<QString>("subject");
    const QString closed = QString::fromUtf8("Postępowanie nr 7/2024 zostało zakończone");
    const QString cancelled = QString::fromUtf8("Postępowanie nr 7/2024 zostało anulowane");
    QTest::newRow("initiator") << "SendNotificationOnProceedingClose"
                               << "IN" << QStringList{"i@example.pl"} << closed;
    QTest::newRow("initiator's substitute") << "SendNotificationOnProceedingClose"
                                            << "IS" << QStringList{"s@example.pl"} << closed;
    QTest::newRow("responsible") << "SendNotificationOnProceedingCancel"
                                 << "PR" << QStringList{"r@example.pl"} << cancelled;
    QTest::newRow("other person") << "SendNotificationOnProceedingCancel"
                                  << "OP" << QStringList{"o@example.pl"} << cancelled;
}

void TestDbProceedings::endNotices()
{
    QFETCH(QString, procedure);
    QFETCH(QString, code);
    QFETCH(QStringList, recipients);
    QFETCH(QString, subject);
    sendNotifications(true);
    const int s = addUser(db(), "s");
    // The initiator has a substitute in every case, yet 'IN' reaches only the initiator. The
    // substitute is written to only when 'IS' asks for him, unlike in the stage notices.
    const int i = addUser(db(), "i", s);
    const int r = addUser(db(), "r");
    const int o = addUser(db(), "o");
    const int doc = proceeding(i, 0);
    QVERIFY(run(db(),
                "update dokumenty set uzytkownik_odpowiedzialny_id = ?, notify_person_id = ?, "
                "postepowanie_status = 'fin' where id = ?",
                {r, o, doc}));
    // A function's name cannot be a bound value, so it is put into the text; the document and the
    // code are bound.
    QVERIFY(run(db(), QString("select dbo.%1(?, ?)").arg(procedure), {doc, code}));
    QCOMPARE(queuedRecipients(), recipients);
    // Four columns in one comparison. A null in one of them would make the whole text null and
    // fail it; for document 1 the text ends in "|1|3|no".
    QCOMPARE(value(db(), "select subject || '|' || parent_id || '|' || priority || '|' || sent from mails").toString(),
             subject + QString("|%1|3|no").arg(doc));
}

void TestDbProceedings::endNoticeRefusesUnknownCode()
{
    const int i = addUser(db(), "i");
    const int doc = proceeding(i, 0);
    // An unknown code must raise an error, whereas a known code with nobody behind it passes
    // quietly below.
    QVERIFY(!failure(db(), "select dbo.SendNotificationOnProceedingClose(?, 'XX')", {doc}).isEmpty());
    // Nobody to notify (no substitute, no further person) queues nothing.
    sendNotifications(true);
    // User i was added without a substitute and the document has no notify_person_id, so both
    // calls find no recipient.
    QVERIFY(run(db(), "select dbo.SendNotificationOnProceedingClose(?, 'IS')", {doc}));
    QVERIFY(run(db(), "select dbo.SendNotificationOnProceedingCancel(?, 'OP')", {doc}));
    QVERIFY(queuedRecipients().isEmpty());
}

void TestDbProceedings::confirmationMessage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("Polish, two") << "pl" << 2
                                 << QString::fromUtf8("Czy na pewno chcesz zaakceptować zaznaczone "
                                                      "postępowania (2)?")
                                 << "- 2/2024 Umowa 2";
    QTest::newRow("English, two") << "en" << 2 << "Do you really want to accept the selected proceedings (2)?"
                                  << "- 2/2024 Umowa 2";
    // Fifteen proceedings are listed and the rest only counted: 20 - 15 gives the 5 in the last
    // line.
    QTest::newRow("many") << "pl" << 20
                          << QString::fromUtf8("Czy na pewno chcesz zaakceptować zaznaczone "
                                               "postępowania (20)?")
                          << "... i 5 kolejnych";
}

void TestDbProceedings::confirmationMessage()
{
    QFETCH(QString, language);
    QFETCH(int, count);
    QFETCH(QString, start);
    QFETCH(QString, end);
    const int u = addUser(db(), "u");
    QStringList ids;
    // Each proceeding gets its own number and name, so the expected end "- 2/2024 Umowa 2" also
    // shows that the list keeps the order of the ids.
    for (int i = 1; i <= count; ++i)
        ids << QString::number(proceeding(u, u, QString("Umowa %1").arg(i), QString("%1/2024").arg(i)));
    // The list is untidy on purpose: a space in front, spaces between and a semicolon at the end,
    // like " 1; 2;". None of that may count as a bad id.
    const QString text =
        value(db(), "select dbo.Ext_GetConfirmationMessage(1, ?, ?)", {language, " " + ids.join("; ") + ";"})
            .toString();
    QVERIFY2(text.startsWith(start), qPrintable(text));
    QVERIFY2(text.endsWith(end), qPrintable(text));
    // Two proceedings give 1 + 2 + 0 = 3 line breaks; twenty give 1 + 15 + 1 = 17, the last one
    // for the line with the remaining count.
    QCOMPARE(text.count('\n'), 1 + qMin(count, 15) + (count > 15 ? 1 : 0));
    // The same ids under another first argument give no text, and no error.
    QCOMPARE(value(db(), "select dbo.Ext_GetConfirmationMessage(2, 'pl', ?)", {ids.join(';')}).toString(), QString());
}

void TestDbProceedings::confirmationRefusesBadIds_data()
{
    QTest::addColumn<QString>("ids");
    // One bad element refuses the whole list, even next to a well-formed id.
    QTest::newRow("text") << "1;abc";
    QTest::newRow("injection") << "1); delete from dokumenty; --";
    QTest::newRow("negative") << "-1";
    // Eleven digits, more than a 32-bit integer holds (at most 2147483647).
    QTest::newRow("too long") << "12345678901";
}

void TestDbProceedings::confirmationRefusesBadIds()
{
    QFETCH(QString, ids);
    const int u = addUser(db(), "u");
    proceeding(u, u);
    QVERIFY(!failure(db(), "select dbo.Ext_GetConfirmationMessage(1, 'pl', ?)", {ids}).isEmpty());
    // The one document is still there, so no part of the ids text was run as a statement.
    QCOMPARE(value(db(), "select count(*) from dokumenty").toInt(), 1);
}

// The two functions show the same stages from opposite sides: the first gives position names and
// users' full names, the second the holders of positions and users' logins.
void TestDbProceedings::templateUsers()
{
    const int u = addUser(db(), "jan");
    const int h = addUser(db(), "ola");
    const int role = addRole(db(), "Kadry &#34;K&#34;");
    assign(db(), role, h);
    const int t = insertId(db(), "insert into szablony_postepowan (nazwa) values ('Urlop')");
    // Without stages both must give an empty text and not null: a null on either side would
    // swallow the '|' as well.
    QCOMPARE(value(db(), "select dbo.GetTemplateUsers(?) || '|' || dbo.GetTemplateUsers2(?)", {t, t}).toString(),
             QString("|"));
    const QString stage =
        "insert into szablony_postepowan_osoby (szablon_id, uczestnik_postepowania_id, stanowisko_id) "
        "values (?, ?, ?)";
    const QVariant none(QMetaType(QMetaType::Int));
    // The participant -1 stands for the initiator, shown as "Inicjator" by the first function and
    // left out by the second.
    QVERIFY(run(db(), stage, {t, -1, none}));
    QVERIFY(run(db(), stage, {t, none, role}));
    QVERIFY(run(db(), stage, {t, u, none}));
    // Follows the order in which the stages were inserted, with the position in brackets and its
    // encoded quotes decoded.
    QCOMPARE(value(db(), "select dbo.GetTemplateUsers(?)", {t}).toString(),
             QString("Inicjator; [Kadry \"K\"]; Pan jan"));
    QCOMPARE(value(db(), "select dbo.GetTemplateUsers2(?)", {t}).toString(), QString("Pan ola; jan"));
    // The register searches both texts together.
    QCOMPARE(value(db(), "select count(*) from szablony_postepowan K where "
                         "lower(dbo.GetTemplateUsers(K.id) || ';' || dbo.GetTemplateUsers2(K.id)) like '%ola%'")
                 .toInt(),
             1);
}

void TestDbProceedings::categoryPaths()
{
    // Parent 0 ends the path at the top.
    const int root = insertId(db(), "insert into kategorie_dokumentow (nazwa, parent_id) values ('Finanse', 0)");
    const int child =
        insertId(db(), "insert into kategorie_dokumentow (nazwa, parent_id) values ('Faktury &#39;24', ?)", {root});
    QCOMPARE(value(db(), "select dbo.GetDocumentCategoryPath(?)", {child}).toString(),
             QString("Finanse / Faktury '24"));
    QCOMPARE(value(db(), "select dbo.GetDocumentCategoryPath(999)").toString(), QString());
    // Parent -1 also ends the path, leaving just the category's own name.
    const int trashed = insertId(db(), "insert into kategorie_firm (nazwa, parent_id) values ('Stare', -1)");
    QCOMPARE(value(db(), "select dbo.GetCustomerCategoryPath(?)", {trashed}).toString(), QString("Stare"));
}

void TestDbProceedings::customerLongInfo_data()
{
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("info");
    QTest::newRow("full") << "insert into kontrahenci (nazwa, ulica, kod, miasto, nip) values "
                             "('Firma &#34;A&#34;', 'Długa 1', '00-001', 'Łódź', '123-45')"
                          << QString::fromUtf8("Firma \"A\", Długa 1, 00-001 Łódź, NIP: 123-45");
    // A tax number of blanks counts as missing, so no "NIP:" is left hanging.
    QTest::newRow("name only") << "insert into kontrahenci (nazwa, nip) values ('B', ' ')"
                               << "B";
    // Without a postal code the city follows the comma with no extra space.
    QTest::newRow("city without code") << "insert into kontrahenci (nazwa, miasto) values ('C', 'Kraków')"
                                       << QString::fromUtf8("C, Kraków");
}

void TestDbProceedings::customerLongInfo()
{
    QFETCH(QString, insert);
    QFETCH(QString, info);
    const int id = insertId(db(), insert);
    QCOMPARE(value(db(), "select dbo.GetCustomerLongInfo(?)", {id}).toString(), info);
    QCOMPARE(value(db(), "select dbo.GetCustomerLongInfo(999)").toString(), QString());
}

// Supplies a main() with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestDbProceedings)
#include "tst_dbproceedings.moc"
