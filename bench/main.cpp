/*
 * Collects the benchmarks in one table and runs one by name, or all in name order when no name is
 * given. Each benchmark registers a function that gets the remaining arguments and the output
 * stream and returns an exit code. Those that need a program of their own start it through
 * runWorker, which passes its output and exit code on.
 */
#include "bench/bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <map>
#include <string>

namespace arvena::bench {

namespace {
struct Entry {
    std::string summary;
    Function function;
};

std::map<std::string, Entry> &registry()
{
    // A function-local static is built on first use, so registrations made during static
    // initialisation of other source files find a ready map whatever their order.
    static std::map<std::string, Entry> benchmarks;
    return benchmarks;
}
} // namespace

bool registerBenchmark(const char *name, const char *summary, Function f)
{
    // A second registration under the same name replaces the first.
    registry()[name] = {summary, std::move(f)};
    return true;
}

int runWorker(const QString &program, const QStringList &args, QTextStream &out)
{
    const QString worker = QDir(QCoreApplication::applicationDirPath()).filePath(program);
    if (!QFile::exists(worker)) {
        out << worker << " was not built (it needs the GUI build)\n";
        return 1;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(worker, args);
    // No time limit: a worker may run for many minutes.
    process.waitForFinished(-1);
    out << QString::fromUtf8(process.readAllStandardOutput());
    return process.exitCode();
}

} // namespace arvena::bench

// arvena-bench [name [args...]]: runs one benchmark, or all of them in turn.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    auto &benchmarks = arvena::bench::registry();
    if (!args.isEmpty() && (args.first() == "-h" || args.first() == "--help")) {
        for (const auto &[name, entry] : benchmarks)
            out << QString::fromStdString(name) << "\t" << QString::fromStdString(entry.summary) << "\n";
        return 0;
    }
    if (!args.isEmpty()) {
        auto it = benchmarks.find(args.first().toStdString());
        if (it == benchmarks.end()) {
            out << "unknown benchmark: " << args.first() << "\n";
            return 2;
        }
        return it->second.function(args.mid(1), out);
    }
    int rc = 0;
    for (const auto &[name, entry] : benchmarks) {
        out << "== " << QString::fromStdString(name) << "\n";
        out.flush();
        // Or-ing the codes lets later benchmarks run after a failure and still makes the total
        // nonzero.
        rc |= entry.function({}, out);
    }
    return rc;
}
