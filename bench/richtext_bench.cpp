// Text documents: a 100-page .docx (text, 50 tables, 20 pictures, 1,000
// markers) opened in the editor's model, filled and saved, then written as
// PDF. The work runs in a GUI worker without a screen.
#include "bench/bench.h"

namespace {

int richtextBenchmark(const QStringList &args, QTextStream &out)
{
    return arvena::bench::runWorker(QStringLiteral("arvena-richtext-bench"), args, out);
}

} // namespace

ARVENA_BENCHMARK("richtext",
                 "100-page .docx with 50 tables and 20 pictures: open, fill 1,000 markers and save, PDF "
                 "(goals 1 s, 0.5 s, 2 s)",
                 richtextBenchmark);
