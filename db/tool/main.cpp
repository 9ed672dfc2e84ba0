// arvena-db: creates, upgrades and checks the database of the programs.
#include "db/tool/dbtool.h"
#include "db/tool/passwordprompt.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace arvena;

namespace {

// Combines the server and port options into one address. Without a port option the server text is
// passed on exactly as typed, so an empty value stays empty. With one, the result is always in the
// "tcp:host,port" form.
QString serverText(const QCommandLineParser &p)
{
    const QString server = p.value(QStringLiteral("server"));
    if (!p.isSet(QStringLiteral("port")))
        return server;
    // Trimming comes first because a leading space would hide the "tcp:" prefix from the test
    // below.
    QString host = server.trimmed();
    if (host.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        host = host.mid(4);
    // Only the text before the first comma is kept, so the port option wins over a port written in
    // the server text: "TCP:db1,5432" with port 6000 gives "tcp:db1,6000".
    return QStringLiteral("tcp:%1,%2").arg(host.section(QLatin1Char(','), 0, 0), p.value(QStringLiteral("port")));
}

db::ConnectionSettings settingsFrom(const QCommandLineParser &p)
{
    db::ConnectionSettings s;
    s.server = serverText(p);
    s.database = p.value(QStringLiteral("database"));
    // The presence of the user option alone selects the login method. That option has no default
    // value, so leaving it out gives system authentication.
    s.winAuth = !p.isSet(QStringLiteral("user"));
    s.user = p.value(QStringLiteral("user"));
    s.password = p.value(QStringLiteral("password"));
    s.encrypted = !p.isSet(QStringLiteral("no-encryption"));
    return s;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("arvena-db"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Tworzy, aktualizuje i sprawdza bazę danych programu.\n"
                       "  create        nowa baza: schemat, funkcje serwera, pierwszy administrator\n"
                       "  upgrade       aktualizacja schematu starszej bazy do wersji programu\n"
                       "  check         czy wersja bazy i jej reguły (funkcje, wyzwalacze, uprawnienia) są zgodne z programem\n"
                       "  grant LOGIN   login serwera może korzystać z baz programu\n"
                       "  revoke LOGIN  odebranie tego dostępu\n"
                       "Polecenia wykonuje rola administracyjna serwera (opcja -U), nie konto użytkownika programu."));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("command"),
                            QStringLiteral("create | upgrade | check | grant LOGIN | revoke LOGIN"));
    // A default given here fills value() but leaves isSet() false, which is why the code can test
    // isSet() to learn whether the operator really typed an option.
    p.addOptions({
        {{QStringLiteral("s"), QStringLiteral("server")},
         QStringLiteral("Serwer: puste = lokalny serwer, \"host\", \"host,port\", \"tcp:host,port\"."),
         QStringLiteral("server")},
        {{QStringLiteral("p"), QStringLiteral("port")}, QStringLiteral("Port TCP serwera."), QStringLiteral("port")},
        {{QStringLiteral("d"), QStringLiteral("database")},
         QStringLiteral("Nazwa bazy danych."),
         QStringLiteral("name"),
         QStringLiteral("vantorel_arvena")},
        {{QStringLiteral("U"), QStringLiteral("user")},
         QStringLiteral("Użytkownik serwera (bez tej opcji: uwierzytelnienie systemowe)."),
         QStringLiteral("user")},
        {{QStringLiteral("W"), QStringLiteral("password")},
         QStringLiteral("Hasło użytkownika serwera (albo zmienna PGPASSWORD)."),
         QStringLiteral("password")},
        {QStringLiteral("no-encryption"), QStringLiteral("Połączenie TCP bez TLS.")},
        {QStringLiteral("admin-login"), QStringLiteral("Login pierwszego administratora (create)."),
         QStringLiteral("login"), QStringLiteral("admin")},
        {QStringLiteral("admin-password"),
         QStringLiteral("Hasło pierwszego administratora (create); bez tej opcji pytanie na terminalu."),
         QStringLiteral("password")},
        {QStringLiteral("admin-name"), QStringLiteral("Imię i nazwisko administratora (create)."),
         QStringLiteral("name"), QStringLiteral("Administrator")},
    });
    // Handles the help option and unknown options itself by ending the process, so the code below
    // sees only a command line that parsed.
    p.process(app);

    const QStringList args = p.positionalArguments();
    // value(0) gives an empty string when no argument was typed; that matches no command and ends
    // in the usage message.
    const QString command = args.value(0);
    const bool withLogin = command == QLatin1String("grant") || command == QLatin1String("revoke");
    const bool plain =
        QStringList{QStringLiteral("create"), QStringLiteral("upgrade"), QStringLiteral("check")}.contains(command);
    // The count must match exactly: "grant" without a login, or "create" with an extra word,
    // returns 2 before any DbTool exists. Names are compared case-sensitively, so "Create" is
    // refused too.
    if (!(plain && args.size() == 1) && !(withLogin && args.size() == 2)) {
        err << QStringLiteral(
            "Podaj jedno polecenie: create, upgrade albo check, albo grant LOGIN / revoke LOGIN (--help).")
            << Qt::endl;
        return 2;
    }

    // The tool keeps references to both streams, so they must be declared before it and outlive
    // it.
    dbtool::DbTool tool(settingsFrom(p), out, err);
    if (command == QLatin1String("grant"))
        return tool.grant(args.value(1));
    if (command == QLatin1String("revoke"))
        return tool.revoke(args.value(1));
    if (command == QLatin1String("upgrade"))
        return tool.upgrade();
    if (command == QLatin1String("check"))
        return tool.check();

    // Only create reaches this point, since the other four commands have returned and anything
    // else was refused above.
    dbtool::AdminAccount admin{p.value(QStringLiteral("admin-login")), p.value(QStringLiteral("admin-password")),
                               p.value(QStringLiteral("admin-name"))};
    // An option given with an empty value counts as set: it goes to create as it is, without a
    // prompt.
    if (!p.isSet(QStringLiteral("admin-password"))) {
        // The prompt goes to the error stream, which keeps standard output for what the command
        // reports.
        const auto typed = dbtool::readNewPassword(err);
        if (!typed) {
            err << QStringLiteral("Nie podano hasła administratora.") << Qt::endl;
            return 1;
        }
        admin.password = *typed;
    }
    return tool.create(admin);
}
