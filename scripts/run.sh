#!/usr/bin/env bash
# Installs what is missing, builds the program and the stand-in (no test, no benchmark), and
# starts the program on the demo database (scripts/demo.sh).
#   scripts/run.sh          the stand-in in process
#   scripts/run.sh --odbc   the stand-in served over TDS with TLS on 127.1.1.1, port 1433 or
#                           the next free one (plexa-standin), the program connecting through
#                           unixODBC and FreeTDS and verifying the server's certificate
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh plexa plexa-standin
exec bash scripts/demo.sh "$@"
