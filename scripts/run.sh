#!/usr/bin/env bash
# Runs the client on a local database: installs what is missing, builds,
# starts PostgreSQL, creates the database when there is none, lets the
# desktop user use it (a plain member of arvena_users, no superuser), writes
# config.ini next to the program (when there is none yet) and starts it.
# The database is created and the user granted by the administrative role
# arvena_admin that scripts/pg.sh sets up.
#
# The first administrator of a new database: ARVENA_ADMIN_LOGIN (default
# "admin") and ARVENA_ADMIN_PASSWORD; without the password it is asked on
# the terminal, or generated and printed once when there is no terminal.
set -euo pipefail
cd "$(dirname "$0")/.."

database=${ARVENA_DATABASE:-vantorel_arvena}
if ! [[ $database =~ ^[A-Za-z0-9_]{1,63}$ ]]; then
  echo "ARVENA_DATABASE: only letters, digits and _ are allowed" >&2
  exit 2
fi

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target arvena_programs
bash scripts/pg.sh
# The cluster may not be on the default port (another one was there first).
export PGPORT=${PGPORT:-$(pg_lsclusters -h | awk '$2 == "main" {port = $3} END {print port}')}

client=build/shell/app/Arvena
tool() { build/db/tool/arvena-db "$@" -U arvena_admin; }
exists=$(psql -d postgres -tAc "select 1 from pg_database where datname = '$database'")
if [ "$exists" != "1" ]; then
  login=${ARVENA_ADMIN_LOGIN:-admin}
  if [ -n "${ARVENA_ADMIN_PASSWORD:-}" ]; then
    # Through standard input, never on a command line.
    printf '%s\n' "$ARVENA_ADMIN_PASSWORD" | tool create -d "$database" --admin-login "$login"
  elif [ -t 0 ]; then
    echo "Nowa baza danych \"$database\": hasło administratora \"$login\" (min. 8 znaków: litery, cyfry, znaki specjalne)."
    tool create -d "$database" --admin-login "$login"
  else
    password="$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | cut -c1-14)#7a"
    printf '%s\n' "$password" | tool create -d "$database" --admin-login "$login"
    echo "Administrator: login \"$login\", hasło \"$password\" (pokazane tylko teraz; zmień je po zalogowaniu)."
  fi
else
  # A database made by an older build takes the schema of this one.
  tool upgrade -d "$database"
fi

tool grant "$(id -un)"

# The client takes up a plain config.ini and keeps it encrypted as config.dat.
config_dir=$(dirname "$client")
if [ ! -e "$config_dir/config.ini" ] && [ ! -e "$config_dir/config.dat" ]; then
  umask 077
  printf '[Database]\r\nName=%s\r\nServer=\r\nWinAuth=1\r\n' "$database" > "$config_dir/config.ini"
fi

exec "$client" "$@"
