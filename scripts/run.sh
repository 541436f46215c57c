#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the demo database.
#   scripts/run.sh          the stand-in in process
#   scripts/run.sh --odbc   the stand-in served over TDS on 127.1.1.1:1433 (plexa-standin),
#                           the program connecting through unixODBC and FreeTDS
set -euo pipefail
cd "$(dirname "$0")/.."
odbc=0
if [ "${1:-}" = "--odbc" ]; then odbc=1; fi
bash scripts/build.sh
export PLEXA_LOCAL_DB="${PLEXA_LOCAL_DB:-$PWD/demo/plexa-demo.db}"
export PLEXA_SETTINGS_DIR="${PLEXA_SETTINGS_DIR:-$PWD/demo/settings}"
mkdir -p "$(dirname "$PLEXA_LOCAL_DB")" "$PLEXA_SETTINGS_DIR"

# The demo installation's deployment: the stand-in's bootstrap login, the web address of
# the title, and no discovery hosts or fixed relays (the saved server answers).
cat > "$PLEXA_SETTINGS_DIR/plexa-deploy.ini" <<'INI'
[deploy]
bootstrap_password=5093184726
web_address=www.orvanta.example
discovery_primary=
discovery_secondary=
relay1=
relay2=
INI
# The saved server of a first run: the demo installation's server 127.1.1.1, port 1433.
if [ ! -f "$PLEXA_SETTINGS_DIR/vbplx.ini" ]; then
  printf '[parsys]\ncox_serv=127.1.1.1\ncox_port=1433\n' > "$PLEXA_SETTINGS_DIR/vbplx.ini"
fi

echo "Demo database: $PLEXA_LOCAL_DB"
echo "Settings:      $PLEXA_SETTINGS_DIR"
echo "Log in with user ADMIN, password PLEXA2026, data code DEMO."
run=(build/plexa)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  run=(xvfb-run -a build/plexa)
fi
if [ "$odbc" = 0 ]; then
  exec "${run[@]}"
fi

# The demo server on the installation's address; a second copy of the program shares the
# server the first one started.
db="$PLEXA_LOCAL_DB"
unset PLEXA_LOCAL_DB
# Plain TCP on loopback: the demo server offers no encryption.
printf 'db_encryption=off\n' >> "$PLEXA_SETTINGS_DIR/plexa-deploy.ini"
standin=""
if ! (exec 3<>/dev/tcp/127.1.1.1/1433) 2>/dev/null; then
  build/plexa-standin --db "$db" --listen 127.1.1.1:1433 &
  standin=$!
  trap 'kill "$standin" 2>/dev/null; wait "$standin" 2>/dev/null' EXIT
  for _ in $(seq 50); do
    (exec 3<>/dev/tcp/127.1.1.1/1433) 2>/dev/null && break
    kill -0 "$standin" 2>/dev/null || { echo "plexa-standin did not start" >&2; exit 1; }
    sleep 0.1
  done
fi
echo "Data path:     ODBC (FreeTDS) to the stand-in on 127.1.1.1:1433"
"${run[@]}"
