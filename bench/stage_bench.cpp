// Benchmark "stage": runs the stage window worker (the stage window of a
// proceeding with 30 stages and 50 files of 100 kB, without a screen, next to
// this program) and passes its report on.
#include "bench/bench.h"

namespace {

int stageBenchmark(const QStringList &args, QTextStream &out)
{
    return arvena::bench::runWorker(QStringLiteral("arvena-stage-bench"), args, out);
}

} // namespace

ARVENA_BENCHMARK("stage",
                 "stage window of a proceeding with 30 stages and 50 files of 100 kB: open until shown, accept and "
                 "pass on until closed, beside the bare server-side copy of the stage's files",
                 stageBenchmark);
