/*
 * Checks two text parsers without a database: parseServerText, which turns a server name as typed
 * into a socket or host and port, and splitSqlStatements, which cuts a script at its semicolons.
 * Both tests are driven by tables of input and expected result, so a new case is just a new row.
 */
#include "platform/db/connectionsettings.h"
#include "platform/db/sqlscript.h"

#include <QTest>

using namespace arvena::db;

class TestServerAddress : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");

        // A blank text means the local socket; port 0 goes with it as no port was given.
        QTest::newRow("empty") << "" << true << true << "" << 0;
        QTest::newRow("blanks") << "   " << true << true << "" << 0;
        // The test passes BIURO-7 as this computer's name. That name with the instance SQLEXPRESS
        // means the local socket, in either letter case, while another computer or another
        // instance goes over TCP to port 5432.
        QTest::newRow("own SQLEXPRESS") << "BIURO-7\\SQLEXPRESS" << true << true << "" << 0;
        QTest::newRow("own SQLEXPRESS lower case") << "biuro-7\\sqlexpress" << true << true << "" << 0;
        QTest::newRow("other computer instance") << "SRV\\SQLEXPRESS" << true << false << "SRV" << 5432;
        QTest::newRow("own computer other instance") << "BIURO-7\\PROD" << true << false << "BIURO-7" << 5432;
        QTest::newRow("tcp host port") << "tcp:srv,1500" << true << false << "srv" << 1500;
        QTest::newRow("TCP upper case") << "TCP:db.example.pl,5433" << true << false << "db.example.pl" << 5433;
        QTest::newRow("host port") << "10.0.0.5,5432" << true << false << "10.0.0.5" << 5432;
        // With a port given, the instance name is dropped.
        QTest::newRow("host instance port") << "srv\\inst,1500" << true << false << "srv" << 1500;
        QTest::newRow("host") << "srv" << true << false << "srv" << 5432;
        QTest::newRow("ipv6") << "[::1],5432" << true << false << "::1" << 5432;
        // An empty host still means the local socket, but the port is kept.
        QTest::newRow("tcp empty host keeps port") << "tcp:,1433" << true << true << "" << 1433;
        // In rows that are not valid the last three columns are placeholders; parse() returns
        // before it reads them.
        QTest::newRow("bad port") << "srv,abc" << false << false << "" << 0;
        QTest::newRow("port zero") << "srv,0" << false << false << "" << 0;
        // 65535 is the highest TCP port, so 70000 is refused, as is 0 above.
        QTest::newRow("port too big") << "srv,70000" << false << false << "" << 0;
        // Quotes, blanks and semicolons are refused within a host, so it cannot bring further
        // connection options with it.
        QTest::newRow("conninfo injection") << "srv' sslmode=disable" << false << false << "" << 0;
        QTest::newRow("blank inside host") << "srv x" << false << false << "" << 0;
        QTest::newRow("only instance") << "\\SQLEXPRESS" << false << false << "" << 0;
        QTest::newRow("semicolon") << "srv;host=evil" << false << false << "" << 0;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(bool, local);
        QFETCH(QString, host);
        QFETCH(int, port);
        QString error;
        ServerAddress a;
        try {
            a = parseServerText(text, QStringLiteral("BIURO-7"));
        } catch (const DatabaseError &e) {
            error = e.message();
        }
        // An empty error means that nothing was thrown, so an exception has to carry a message to
        // count as a refusal.
        QCOMPARE(error.isEmpty(), valid);
        if (!valid)
            return;
        QCOMPARE(a.localSocket, local);
        QCOMPARE(a.host, host);
        QCOMPARE(a.port, port);
    }

    void split_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("statements");

        QTest::newRow("one") << "select 1" << QStringList{"select 1"};
        QTest::newRow("trailing semicolon") << "select 1;" << QStringList{"select 1"};
        QTest::newRow("two") << "select 1; select 2;" << QStringList{"select 1", "select 2"};
        // Pieces that are empty or blank are dropped, and neither the semicolon nor the blanks
        // around a statement are kept.
        QTest::newRow("empty pieces") << ";;  ;select 1;;" << QStringList{"select 1"};
        QTest::newRow("quote") << "select 'a;b'; select 2" << QStringList{"select 'a;b'", "select 2"};
        QTest::newRow("doubled quote") << "select 'it''s;'; select 2" << QStringList{"select 'it''s;'", "select 2"};
        // The SQL reads 'a\'. In an ordinary literal the backslash is a plain character, so the
        // quote after it closes the literal and the semicolon splits.
        QTest::newRow("backslash literal") << "select 'a\\'; select 2" << QStringList{"select 'a\\'", "select 2"};
        // In an E string \' is an escaped quote, so the literal runs on to the quote after b and
        // the semicolon inside it does not split.
        QTest::newRow("E string") << "select E'a\\';b'; select 2" << QStringList{"select E'a\\';b'", "select 2"};
        QTest::newRow("identifier") << "select 1 as \"x;y\"; select 2"
                                    << QStringList{"select 1 as \"x;y\"", "select 2"};
        QTest::newRow("dollar")
            << "create function f() returns int as $$ begin return 1; end $$ language plpgsql; select 2"
            << QStringList{"create function f() returns int as $$ begin return 1; end $$ language plpgsql", "select 2"};
        // Only the same tag closes the body, so the $$ within $body$ is plain text.
        QTest::newRow("tagged dollar") << "do $body$ begin perform 1; /* $$ */ end $body$; select 2"
                                       << QStringList{"do $body$ begin perform 1; /* $$ */ end $body$", "select 2"};
        // A dollar tag cannot begin with a digit, so $1 opens no quoted text and the semicolon
        // after it still splits.
        QTest::newRow("parameter is no dollar quote") << "select $1; select 2" << QStringList{"select $1", "select 2"};
        // A comment goes with the statement that follows it, and its own semicolon does not split.
        QTest::newRow("line comment") << "select 1; -- a; b\nselect 2" << QStringList{"select 1", "-- a; b\nselect 2"};
        // Comments with no statement after them give nothing to run.
        QTest::newRow("only comments") << "-- x;\n/* y; */" << QStringList{};
        QTest::newRow("nested block comment")
            << "/* a /* b; */ c; */ select 1; select 2" << QStringList{"/* a /* b; */ c; */ select 1", "select 2"};
        // Text left open to the end stays in one piece, semicolon included, and no error is
        // raised.
        QTest::newRow("unterminated quote") << "select 'abc; select 2" << QStringList{"select 'abc; select 2"};
        QTest::newRow("unterminated dollar") << "select $$abc; select 2" << QStringList{"select $$abc; select 2"};
        QTest::newRow("polish") << "select 'zażółć;gęślą'; select 'jaźń'"
                                << QStringList{"select 'zażółć;gęślą'", "select 'jaźń'"};
    }
    void split()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, statements);
        // Compares the whole list, so the number and order of the statements count as well as
        // their text.
        QCOMPARE(splitSqlStatements(sql), statements);
    }
};

QTEST_GUILESS_MAIN(TestServerAddress)
#include "tst_serveraddress.moc"
