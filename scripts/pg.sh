#!/usr/bin/env bash
# Starts Debian's PostgreSQL cluster and gives the calling user a superuser
# role over the local socket (peer authentication), for the tests and the
# local client.
set -euo pipefail
ver=$(ls /usr/lib/postgresql | sort -V | tail -n 1)
if ! pg_lsclusters -h | awk '{print $1" "$2}' | grep -q "^$ver main$"; then
  pg_createcluster "$ver" main --locale C.UTF-8 >/dev/null
fi
pg_ctlcluster "$ver" main start 2>/dev/null || true
for _ in $(seq 1 30); do
  pg_isready -q && break
  sleep 1
done
pg_isready -q
me=$(id -un)
run_pg() { if [ "$(id -u)" -eq 0 ]; then su postgres -c "$1"; else sudo -u postgres sh -c "$1"; fi; }
if ! run_pg "psql -tAc \"select 1 from pg_roles where rolname='$me'\"" | grep -q 1; then
  run_pg "psql -qc 'create role \"$me\" login superuser'"
fi
