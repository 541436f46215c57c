#!/usr/bin/env bash
# Starts the built program on the demo database (scripts/run.sh builds it first).
#   scripts/demo.sh          the stand-in in process
#   scripts/demo.sh --odbc   the stand-in served over TDS with TLS (plexa-standin) on 127.1.1.1,
#                            port 1433 or the next free one, the program connecting through
#                            unixODBC and FreeTDS and verifying the server's certificate
# The environment may name other files and another address (the tests do):
#   PLEXA_LOCAL_DB        the demo database (demo/plexa-demo.db)
#   PLEXA_SETTINGS_DIR    the demo's settings (demo/settings)
#   PLEXA_DEMO_ADDRESS    the address --odbc's server listens on (127.1.1.1)
#   PLEXA_DEMO_PORT       the first port it tries (1433)
#   PLEXA_DEMO_PROGRAM    the program (build/plexa)
#   PLEXA_DEMO_STANDIN    the stand-in (build/plexa-standin)
set -euo pipefail
cd "$(dirname "$0")/.."
odbc=0
if [ "${1:-}" = "--odbc" ]; then odbc=1; fi
program="${PLEXA_DEMO_PROGRAM:-$PWD/build/plexa}"
standin_program="${PLEXA_DEMO_STANDIN:-$PWD/build/plexa-standin}"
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

# The saved server (vbplx.ini, [parsys]) set to the demo's, every other setting kept: the
# log-in tries no other, and a server of an earlier run may have had another port.
save_server() {
  local file="$PLEXA_SETTINGS_DIR/vbplx.ini"
  [ -f "$file" ] || : > "$file"
  awk -v serv="$1" -v port="$2" '
    /^\[/ { ours = ($0 == "[parsys]") }
    ours && /^cox_(serv|port)=/ { next }
    { print }
    $0 == "[parsys]" && !done { print "cox_serv=" serv; print "cox_port=" port; done = 1 }
    END { if (!done) { print "[parsys]"; print "cox_serv=" serv; print "cox_port=" port } }
  ' "$file" > "$file.new"
  mv "$file.new" "$file"
}

echo "Demo database: $PLEXA_LOCAL_DB"
echo "Settings:      $PLEXA_SETTINGS_DIR"
echo "Log in with user ADMIN, password PLEXA2026, data code DEMO."
run=("$program")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  run=(xvfb-run -a "$program")
fi
if [ "$odbc" = 0 ]; then
  # The embedded stand-in's installation is at 127.1.1.1, port 1433.
  save_server 127.1.1.1 1433
  exec "${run[@]}"
fi

# Over ODBC. This folder's server is shared by every copy of the program that this folder's
# runs start, and lives as long as any of them: a copy's restart of itself (after wrong
# connection data) is a new process, which inherits from the copy a shared lock on
# demo-copies.lock. The run that started the server waits, once its own copy has ended, until
# no process holds that lock, then stops the server.
db="$PLEXA_LOCAL_DB"
unset PLEXA_LOCAL_DB
address="${PLEXA_DEMO_ADDRESS:-127.1.1.1}"
port="${PLEXA_DEMO_PORT:-1433}"
tls="$PLEXA_SETTINGS_DIR/demo-tls"
# "ADDRESS PORT PID" of this folder's server while it runs.
state="$PLEXA_SETTINGS_DIR/demo-server"
answers() { (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null; }

# One run of this folder at a time looks for its server and starts it.
exec 8>>"$PLEXA_SETTINGS_DIR/demo-server.lock"
if ! flock -n 8; then
  echo "Waiting for this folder's other run to start its server..."
  flock 8
fi
exec 9>>"$PLEXA_SETTINGS_DIR/demo-copies.lock"
flock -s 9

standin=""
waiter=""
stop_server() {
  if [ -n "$waiter" ]; then kill "$waiter" 2>/dev/null || true; fi
  if [ -n "$standin" ]; then
    kill "$standin" 2>/dev/null || true
    wait "$standin" 2>/dev/null || true
    rm -f "$state"
    standin=""
  fi
}
trap stop_server EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

if read -r ours_address ours_port ours_pid 2>/dev/null < "$state" && kill -0 "$ours_pid" 2>/dev/null \
   && answers "$ours_address" "$ours_port"; then
  address="$ours_address"
  port="$ours_port"
  echo "This folder's demo server already runs on $address:$port: this copy shares it."
else
  rm -f "$state"
  # Another server on the address (another folder's demo, another user's): this one takes
  # the next free port, and the saved server names it.
  first="$port"
  while answers "$address" "$port"; do
    if [ "$port" -ge $((first + 100)) ] || [ "$port" -ge 65535 ]; then
      echo "No free port on $address from $first to $port: stop a server there, or set PLEXA_DEMO_PORT." >&2
      exit 1
    fi
    port=$((port + 1))
  done
  if [ "$port" != "$first" ]; then
    echo "$address:$first already answers, a server not of this folder (another folder's demo server?):" \
         "this demo's server takes port $port, and its saved server names that port." >&2
  fi
  # TLS as an installation has it: the program trusts the demo CA only, and checks the
  # server's address against its certificate. A server already running keeps the certificate
  # it started with, so the CA is made afresh only when this run starts the server.
  rm -rf "$tls"
  mkdir -p "$tls"
  chmod 700 "$tls"
  ext="$tls/server.ext"
  printf '%s\n' 'basicConstraints=critical,CA:FALSE' 'keyUsage=critical,digitalSignature' \
    'extendedKeyUsage=serverAuth' "subjectAltName=DNS:localhost,IP:$address" > "$ext"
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
  echo "Starting plexa-standin on $address:$port (it makes the demo's sales days first)..."
  # It holds neither lock: the copies' lock is the copies' alone. It says when it serves.
  exec 7< <(exec "$standin_program" --db "$db" --listen "$address:$port" \
                 --tls-cert "$tls/server.pem" --tls-key "$tls/server.key" 8>&- 9>&-)
  standin=$!
  if ! IFS= read -r served <&7; then
    echo "plexa-standin did not start" >&2
    exit 1
  fi
  echo "$served"
  printf '%s %s %s\n' "$address" "$port" "$standin" > "$state"
fi
exec 8>&-

save_server "$address" "$port"
printf 'db_ca_file=%s\n' "$tls/ca.pem" >> "$PLEXA_SETTINGS_DIR/plexa-deploy.ini"
echo "Data path:     ODBC (FreeTDS) with TLS to the stand-in on $address:$port (CA: $tls/ca.pem)"
status=0
"${run[@]}" 7<&- || status=$?
exec 9>&-
if [ -n "$standin" ]; then
  exec 9>>"$PLEXA_SETTINGS_DIR/demo-copies.lock"
  if ! flock -n -x 9; then
    echo "The demo's server runs on until every copy of the program using it has ended."
    # Waited for in the background, so that a stop signal ends the wait and the server.
    flock -x 9 &
    waiter=$!
    wait "$waiter"
    waiter=""
  fi
  stop_server
fi
exit "$status"
