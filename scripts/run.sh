#!/usr/bin/env bash
# Installs what is missing, builds the program and the stand-in (no test, no benchmark), and
# starts the program on the demo database.
#   scripts/run.sh          the stand-in in process
#   scripts/run.sh --odbc   the stand-in served over TDS with TLS on 127.1.1.1:1433
#                           (plexa-standin), the program connecting through unixODBC and
#                           FreeTDS and verifying the server's certificate
set -euo pipefail
cd "$(dirname "$0")/.."
odbc=0
if [ "${1:-}" = "--odbc" ]; then odbc=1; fi
bash scripts/build.sh plexa plexa-standin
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
# TLS as an installation has it: the program trusts the demo CA only, and checks the server's
# address against its certificate. A server already running keeps the certificate it started
# with, so the CA is made afresh only when this run starts the server.
tls="$PLEXA_SETTINGS_DIR/demo-tls"
printf 'db_ca_file=%s\n' "$tls/ca.pem" >> "$PLEXA_SETTINGS_DIR/plexa-deploy.ini"
standin=""
if ! (exec 3<>/dev/tcp/127.1.1.1/1433) 2>/dev/null; then
  rm -rf "$tls"
  mkdir -p "$tls"
  chmod 700 "$tls"
  ext="$tls/server.ext"
  printf '%s\n' 'basicConstraints=critical,CA:FALSE' 'keyUsage=critical,digitalSignature' \
    'extendedKeyUsage=serverAuth' 'subjectAltName=DNS:localhost,IP:127.1.1.1' > "$ext"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30 -subj '/CN=Plexa demo CA' \
    -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign' \
    -keyout "$tls/ca.key" -out "$tls/ca.pem" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj '/CN=localhost' \
    -keyout "$tls/server.key" -out "$tls/server.csr" 2>/dev/null
  openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -days 30 \
    -set_serial "0x$(openssl rand -hex 8)" -extfile "$ext" -out "$tls/server.pem" 2>/dev/null
  cat "$tls/ca.pem" >> "$tls/server.pem"
  # Nothing else is ever signed with this CA.
  rm -f "$tls/ca.key" "$tls/server.csr" "$ext"
  build/plexa-standin --db "$db" --listen 127.1.1.1:1433 --tls-cert "$tls/server.pem" --tls-key "$tls/server.key" &
  standin=$!
  trap 'kill "$standin" 2>/dev/null; wait "$standin" 2>/dev/null' EXIT
  for _ in $(seq 50); do
    (exec 3<>/dev/tcp/127.1.1.1/1433) 2>/dev/null && break
    kill -0 "$standin" 2>/dev/null || { echo "plexa-standin did not start" >&2; exit 1; }
    sleep 0.1
  done
fi
echo "Data path:     ODBC (FreeTDS) with TLS to the stand-in on 127.1.1.1:1433 (CA: $tls/ca.pem)"
"${run[@]}"
