#!/usr/bin/env bash
# Installs what is missing, builds, starts PostgreSQL and runs every test:
# the normal build, the storage and parsing code under ASan/UBSan, and a
# bounded run of each libFuzzer target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/setup.sh
bash scripts/pg.sh
# The cluster may not be on the default port (another one was there first).
export PGPORT=${PGPORT:-$(pg_lsclusters -h | awk '$2 == "main" {port = $3} END {print port}')}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARVENA_WERROR=ON
cmake --build build -j "$jobs"

cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DARVENA_SANITIZE=ON -DARVENA_GUI=OFF -DARVENA_WERROR=ON
cmake --build build-san -j "$jobs"

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARVENA_FUZZ=ON -DARVENA_GUI=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j "$jobs" --target arvena_fuzzers

status=0
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build && ctest --output-on-failure -j "$jobs") || status=1
(cd build-san && ctest --output-on-failure -j "$jobs" -L sanitize) || status=1
(cd build-fuzz && ctest --output-on-failure -j "$jobs" -L fuzz) || status=1
exit $status
