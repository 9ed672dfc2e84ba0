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

} // namespace arvena::bench

#define ARVENA_BENCHMARK(name, summary, fn)                                                                            \
    static const bool arvena_bench_registered_##fn = ::arvena::bench::registerBenchmark(name, summary, fn)
