#!/usr/bin/env bash
# Checks an installed program folder and runs its programs with a clean
# environment from outside the source and build trees: every program and
# library is there and finds its libraries through its own RUNPATH, the
# resources are beside the programs, arvena-db creates and checks a database,
# and the client connects to it and waits at its sign-in.
#   checktree.sh <program folder> <source resources> <work folder>
set -euo pipefail
dir=$1 resources=$2 work=$3
export PGPORT=${PGPORT:-$(pg_lsclusters -h | awk '$2 == "main" {port = $3} END {print port}')}

database=arvena_install_$$_$RANDOM
client=
cleanup() {
  if [ -n "$client" ]; then
    kill "$client" 2>/dev/null || true
    wait "$client" 2>/dev/null || true
  fi
  psql -X -q -U arvena_admin -d postgres -c "drop database if exists $database with (force)" >/dev/null 2>&1 || true
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Programs, the monitor's second name of the loader, resources (the language
# files of resources/lang beside the programs).
for program in Arvena ArvenaMonitor Loader LoaderMonitor arvena-db arvena-xls-reader; do
  [ -x "$dir/$program" ] || fail "$program is not installed"
done
[ "$dir/LoaderMonitor" -ef "$dir/Loader" ] || fail "LoaderMonitor is not a link to Loader"
while IFS= read -r -d '' file; do
  relative=${file#"$resources"/}
  installed=${relative#lang/} # the language files lie beside the programs
  cmp -s "$file" "$dir/$installed" || fail "resource $relative is missing or differs"
done < <(find "$resources" -type f -print0)

# Every binary of the tree: its RUNPATH is its own folder alone, and with a
# clean environment each library it needs is found, ours in the tree.
binaries=0
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  binaries=$((binaries + 1))
  runpath=$(readelf -d "$file" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ "$runpath" = '$ORIGIN' ] || fail "$(basename "$file") has RUNPATH '$runpath'"
  libraries=$(env -i PATH=/usr/bin:/bin ldd "$file")
  if grep -q 'not found' <<<"$libraries"; then
    fail "$(basename "$file") misses libraries: $(grep 'not found' <<<"$libraries" | tr -s ' \t\n' ' ')"
  fi
  while read -r name _ path _; do
    [ "$(dirname "$path")" -ef "$dir" ] || fail "$(basename "$file") takes $name from $path"
  done < <(grep -E '^\s*libarvena' <<<"$libraries")
done < <(find "$dir" -type f -print0)
[ "$binaries" -gt 6 ] || fail "only $binaries binaries installed"

# The installed programs, started with nothing of the build's environment.
mkdir -p "$work/home" "$work/cwd"
cd "$work/cwd"
clean=(env -i HOME="$work/home" PATH=/usr/bin:/bin LANG=C.UTF-8 PGPORT="$PGPORT" ${PGHOST:+PGHOST="$PGHOST"}
  QT_QPA_PLATFORM=offscreen)
run() { "${clean[@]}" "$@"; }
tool() { run "$dir/arvena-db" "$@" -U arvena_admin; }
tool grant arvena_tester >/dev/null
printf 'Instal#2024x\n' | tool create -d "$database" --admin-login admin >/dev/null
tool check -d "$database" || fail "arvena-db check refused the database it created"

# The client as a plain member of arvena_users, over the local socket.
printf '[Database]\r\nName=%s\r\nServer=\r\nPort=%s\r\nWinAuth=0\r\nUser=arvena_tester\r\n' \
  "$database" "$PGPORT" > "$dir/config.ini"
# Started without a function's subshell, so that $! is the client itself
# (env execs it) and the cleanup ends it.
"${clean[@]}" "$dir/Arvena" > "$work/client.log" 2>&1 &
client=$!
connected() {
  [ "$(psql -X -tA -U arvena_tester -d "$database" -c "select count(*) from pg_stat_activity
      where datname = current_database() and usename = 'arvena_tester' and pid <> pg_backend_pid()")" -gt 0 ]
}
for _ in $(seq 1 60); do
  kill -0 "$client" 2>/dev/null || break
  connected && break
  sleep 0.5
done
kill -0 "$client" 2>/dev/null || { cat "$work/client.log" >&2; fail "the installed client ended at start"; }
connected || { cat "$work/client.log" >&2; fail "the installed client did not connect to $database"; }
# Past the connection only the sign-in follows; the client waits there.
sleep 3
kill -0 "$client" 2>/dev/null || { cat "$work/client.log" >&2; fail "the installed client ended after connecting"; }
connected || fail "the installed client dropped its connection"
echo "installed tree: $binaries binaries, arvena-db check passed, the client waits at its sign-in"
