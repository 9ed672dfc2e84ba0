#pragma once
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace arvena::bench {

// One benchmark of the benchmark program: gets the remaining command-line
// arguments and writes its report to `out`; returns the exit code.
using Function = std::function<int(const QStringList &args, QTextStream &out)>;

// Registers a benchmark under a name (used through ARVENA_BENCHMARK below).
bool registerBenchmark(const char *name, const char *summary, Function f);

// Runs a worker program built next to this one (a GUI program without a
// screen) and passes its report on; returns its exit code.
int runWorker(const QString &program, const QStringList &args, QTextStream &out);

} // namespace arvena::bench

#define ARVENA_BENCHMARK(name, summary, fn)                                                                            \
    static const bool arvena_bench_registered_##fn = ::arvena::bench::registerBenchmark(name, summary, fn)
