// Benchmark "report": runs the report worker (a GUI program without a
// screen, next to this one) and passes its report on.
#include "bench/bench.h"

namespace {

int reportBenchmark(const QStringList &args, QTextStream &out)
{
    return arvena::bench::runWorker(QStringLiteral("arvena-report-bench"), args, out);
}

} // namespace

ARVENA_BENCHMARK("report", "a 10,000-row register and a 200-stage document summary to PDF, next to QTextDocument",
                 reportBenchmark);
