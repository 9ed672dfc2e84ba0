// "startup": time from starting the client to its sign-in dialog, against an
// empty Qt widget program of the same build started in the same run.
#include "bench/bench.h"
#include "platform/db/connectionsettings.h"
#include "platform/system/namedlock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>

namespace {

constexpr char kInstanceMutex[] = "{C4B2E7A9-1F36-4D05-8B6E-93A1D0F2C785}_mtx";
// What the client writes when its sign-in dialog is shown.
constexpr char kSignInShown[] = "sign-in dialog shown";
// A first copy shows five progress lines on its splash window before the
// sign-in and waits 400 ms after each: time the user reads, not work.
constexpr int kSplashLines = 5;
constexpr int kSplashLineMs = 400;

QString buildPath(const QString &relative)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../") + relative;
}

// Milliseconds until the program wrote `marker` on its output (until it ended
// when the marker is empty); nullopt when it failed.
std::optional<qint64> timeRun(const QString &program, const QProcessEnvironment &env, const QByteArray &marker = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    p.start(program, {});
    std::optional<qint64> reached;
    QByteArray output;
    while (!marker.isEmpty() && !reached && p.waitForReadyRead(60000)) {
        output += p.readAllStandardOutput();
        if (output.contains(marker))
            reached = timer.elapsed();
    }
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished();
        return std::nullopt;
    }
    if (marker.isEmpty())
        reached = timer.elapsed();
    return reached;
}

qint64 median(QList<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The benchmark database: reused when it is there, else created with a
// random administrator password given through standard input. The
// administrative role of scripts/pg.sh creates it and lets the desktop user,
// as whom the client signs in to the server, use it.
bool prepareDatabase(const QString &name, QTextStream &out)
{
    const QString tool = buildPath(QStringLiteral("db/tool/arvena-db"));
    const QStringList admin{QStringLiteral("-U"), QStringLiteral("arvena_admin")};
    const auto run = [&](const QStringList &args, const QByteArray &input = {}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(tool, args + admin);
        p.write(input);
        p.closeWriteChannel();
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    if (!run({QStringLiteral("check"), QStringLiteral("-d"), name})) {
        const QByteArray password =
            QByteArray::number(QRandomGenerator::system()->generate64(), 36) + QByteArrayLiteral("#Aa1\n");
        if (!run({QStringLiteral("create"), QStringLiteral("-d"), name}, password)) {
            out << "cannot create the benchmark database " << name << "\n";
            return false;
        }
    }
    if (!run({QStringLiteral("grant"), arvena::db::desktopUserLogin()})) {
        out << "cannot let the desktop user use the benchmark database\n";
        return false;
    }
    return true;
}

int startupBenchmark(const QStringList &args, QTextStream &out)
{
    const int runs = args.value(0, QStringLiteral("5")).toInt();
    const QString database = args.value(1, QStringLiteral("arvena_bench_startup"));
    const QString client = buildPath(QStringLiteral("shell/app/Arvena"));
    const QString baseline = buildPath(QStringLiteral("shell/app/arvena-startup-baseline"));
    if (!QFile::exists(client) || !QFile::exists(baseline)) {
        out << "build the targets Arvena and arvena-startup-baseline first\n";
        return 1;
    }
    if (!prepareDatabase(database, out))
        return 1;

    // The client reads config.ini next to its program file: a copy in a
    // folder of its own.
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("Arvena"));
    QFile::copy(client, program);
    QFile config(dir.filePath(QStringLiteral("config.ini")));
    config.open(QIODevice::WriteOnly);
    config.write(QStringLiteral("[Database]\r\nName=%1\r\nServer=\r\nWinAuth=1\r\n").arg(database).toUtf8());
    config.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("WAYLAND_DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcessEnvironment clientEnv = env;
    clientEnv.insert(QStringLiteral("ARVENA_EXIT_AT_SIGNIN"), QStringLiteral("1"));
    // A runtime folder of the benchmark's own: clients of the same desktop
    // user elsewhere would make every run a second copy signed in silently,
    // which never shows the sign-in dialog.
    QTemporaryDir runtime; // mode 0700
    const QString locks = runtime.filePath(QStringLiteral("arvena-locks"));
    if (!runtime.isValid() || !QDir().mkdir(locks)
        || !QFile::setPermissions(locks, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        out << "cannot make the benchmark's runtime folder\n";
        return 1;
    }
    clientEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

    QList<qint64> empty, first, second;
    for (int i = 0; i < runs; ++i) {
        const auto e = timeRun(baseline, env);
        const auto f = timeRun(program, clientEnv, kSignInShown);
        std::optional<qint64> s;
        {
            // Holding the instance mutex makes the client a second copy: no
            // splash and its fixed pauses.
            arvena::NamedLock instance(QString::fromLatin1(kInstanceMutex), locks);
            instance.create();
            s = timeRun(program, clientEnv, kSignInShown);
        }
        if (!e || !f || !s) {
            out << "a run failed\n";
            return 1;
        }
        empty << *e;
        first << *f;
        second << *s;
    }
    const double base = std::max<qint64>(1, median(empty));
    const qint64 firstWork = median(first) - kSplashLines * kSplashLineMs;
    out << "runs: " << runs << " (medians)\n";
    out << "empty widget program: " << median(empty) << " ms\n";
    out << "client to sign-in, second copy: " << median(second) << " ms, ratio " << median(second) / base << "\n";
    out << "client to sign-in, first copy: " << median(first) << " ms, of which " << kSplashLines << " splash lines x "
        << kSplashLineMs << " ms waiting; beyond the waits " << firstWork << " ms, ratio " << firstWork / base << "\n";
    return 0;
}

} // namespace

ARVENA_BENCHMARK("startup", "client start to the sign-in dialog against an empty widget program [runs] [database]",
                 startupBenchmark);
