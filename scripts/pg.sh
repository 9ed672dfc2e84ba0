#!/usr/bin/env bash
# Starts Debian's PostgreSQL cluster for the tests and the local client.
# Nobody becomes a superuser. Over the local socket (peer authentication) the
# calling user may log in as:
#   - himself: a plain login; `arvena-db grant` makes it a member of arvena_users;
#   - arvena_admin: creates, upgrades and drops databases and grants logins
#     (arvena-db, the test fixture); never used for the client's work;
#   - arvena_tester: the plain member of arvena_users the tests work as
#     (the test fixture creates the role).
set -euo pipefail
ver=$(ls /usr/lib/postgresql | sort -V | tail -n 1)
if ! pg_lsclusters -h | awk '{print $1" "$2}' | grep -q "^$ver main$"; then
  pg_createcluster "$ver" main --locale C.UTF-8 >/dev/null
fi
pg_ctlcluster "$ver" main start >/dev/null 2>&1 || true
for _ in $(seq 1 30); do
  pg_isready -q && break
  sleep 1
done
pg_isready -q
me=$(id -un)
run_pg() { if [ "$(id -u)" -eq 0 ]; then su postgres -c "$1"; else sudo -u postgres sh -c "$1"; fi; }

# Peer logins under another role name go through the ident map "arvena".
conf=/etc/postgresql/$ver/main
ident=$(mktemp)
run_pg "cat $conf/pg_ident.conf" > "$ident"
changed=0
for line in 'arvena /^(.*)$ \1' "arvena $me arvena_admin" "arvena $me arvena_tester"; do
  if ! grep -qxF "$line" "$ident"; then
    printf '%s\n' "$line" >> "$ident"
    changed=1
  fi
done
if [ $changed -eq 1 ]; then
  run_pg "cat > $conf/pg_ident.conf" < "$ident"
fi
rm -f "$ident"
if run_pg "grep -qE '^local[[:space:]]+all[[:space:]]+all[[:space:]]+peer[[:space:]]*$' $conf/pg_hba.conf"; then
  run_pg "sed -i -E 's/^(local[[:space:]]+all[[:space:]]+all[[:space:]]+peer)[[:space:]]*$/\1 map=arvena/' $conf/pg_hba.conf"
  changed=1
fi
if [ $changed -eq 1 ]; then
  pg_ctlcluster "$ver" main reload
fi

role_missing() { ! run_pg "psql -tAc \"select 1 from pg_roles where rolname = '$1'\"" | grep -q 1; }
if role_missing arvena_admin; then
  run_pg "psql -qc 'create role arvena_admin login createdb createrole' -c 'grant pg_signal_backend to arvena_admin'"
fi
if role_missing "$me"; then
  run_pg "psql -qc 'create role \"$me\" login'"
fi
