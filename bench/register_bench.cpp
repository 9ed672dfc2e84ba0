// Benchmark "register": runs the register worker (a register window over
// 100k contractors, 100k documents, 100k tasks and 100k proceedings, without a screen, next to
// this program) and passes its report on.
#include "bench/bench.h"

namespace {

int registerBenchmark(const QStringList &args, QTextStream &out)
{
    return arvena::bench::runWorker(QStringLiteral("arvena-register-bench"), args, out);
}

} // namespace

ARVENA_BENCHMARK("register",
                 "100k contractors and documents in a register window: first page painted, last page, "
                 "sort, search vs psql; 100k tasks and 100k proceedings: first page and tab switches vs psql",
                 registerBenchmark);
