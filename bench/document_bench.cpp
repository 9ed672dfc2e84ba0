// Benchmark "document": runs the document window worker (a document window
// over a document with 20 categories and 60 additional fields, and over one
// with 30 files and 10 contractors with its preview shown, without a screen,
// next to this program) and passes its report on.
#include "bench/bench.h"

namespace {

int documentBenchmark(const QStringList &args, QTextStream &out)
{
    return arvena::bench::runWorker(QStringLiteral("arvena-document-bench"), args, out);
}

} // namespace

ARVENA_BENCHMARK("document",
                 "document window on a document with 20 categories and 60 additional fields: open until shown, "
                 "save with one field changed, vs the same statements bare; on a document with 30 files and 10 "
                 "contractors: open until its preview is painted",
                 documentBenchmark);
