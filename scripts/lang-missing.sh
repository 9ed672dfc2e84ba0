#!/bin/bash
# Prints the entries that the client's and the monitor's language files
# (resources/lang/en.lni, monitor_en.lni) lack, in their own .lni form with
# the Polish text beside each (l= of a window entry, a comment above a
# [dialogs] key): fill in each d= or value and append the lines to the file.
# Window texts come from opening every window of the client (the test
# tst_englishwindows, on a test database: scripts/pg.sh must have run), code
# texts from the calls of the Translate routines in the sources.
#   BUILD_DIR (default build/) names the build tree.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
export PGPORT=${PGPORT:-$(pg_lsclusters -h | awk '$2 == "main" {print $3}')}
windows=$(mktemp)
trap 'rm -f "$windows"' EXIT

cmake --build "$build" -j 4 --target tst_englishwindows Arvena >&2 || exit 1
(cd "$build" && ARVENA_LANG_MISSING=$windows ctest -R '^tst_englishwindows$' >&2)
client_sources=(shell framework documents proceedings platform storage)
cd "$root"
echo "; ---- en.lni: the windows"
cat "$windows"
echo "; ---- en.lni: the code's texts"
python3 scripts/lang-dialogs.py missing resources/lang/en.lni "${client_sources[@]}"
echo "; ---- monitor_en.lni"
python3 scripts/lang-dialogs.py missing resources/lang/monitor_en.lni monitor
exit 0
