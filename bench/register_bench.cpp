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

namespace {

// "visibility": the same worker, its registers read by a plain user's own
// session under the server's row policies.
int visibilityBenchmark(const QStringList &args, QTextStream &out)
{
    return arvena::bench::runWorker(QStringLiteral("arvena-register-bench"), QStringList{QStringLiteral("visibility")} + args,
                                    out);
}

} // namespace

ARVENA_BENCHMARK("visibility",
                 "documents, proceedings and tasks at 100k rows for a plain user: first page with the row policies "
                 "on (his own session) vs the same statements run bare by the owner",
                 visibilityBenchmark);
