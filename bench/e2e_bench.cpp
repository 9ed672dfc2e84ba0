// Benchmark "e2e": runs the working-day worker (the end-to-end test's day,
// without a screen, next to this program) and passes its report on.
#include "bench/bench.h"

namespace {

int e2eBenchmark(const QStringList &args, QTextStream &out)
{
    return arvena::bench::runWorker(QStringLiteral("arvena-e2e-bench"), args, out);
}

} // namespace

ARVENA_BENCHMARK("e2e",
                 "an office's working day step by step on a fresh database: every interactive step under 500 ms, "
                 "the database creation, the file store and the server restart reported apart",
                 e2eBenchmark);
