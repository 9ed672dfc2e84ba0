// Benchmark "report": runs the report worker (a GUI program without a
// screen, next to this one) and passes its report on.
#include "bench/bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace {

int reportBenchmark(const QStringList &args, QTextStream &out)
{
    const QString worker = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("arvena-report-bench"));
    if (!QFile::exists(worker)) {
        out << "report: " << worker << " was not built (it needs the GUI build)\n";
        return 1;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(worker, args);
    process.waitForFinished(-1);
    out << QString::fromUtf8(process.readAllStandardOutput());
    return process.exitCode();
}

} // namespace

ARVENA_BENCHMARK("report", "a 10,000-row register and a 200-stage document summary to PDF, next to QTextDocument",
                 reportBenchmark);
