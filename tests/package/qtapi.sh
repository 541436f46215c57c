#!/usr/bin/env bash
# The configure step takes the Qt whose private API the code is written for, the one this
# build found, and refuses any other with a message that says why.
#   qtapi.sh CHECK QT_VERSION     (CHECK: cmake/qtprivateapi.cmake)
set -euo pipefail
check=$1
found=$2
failures=0
cmake -DQt6_VERSION="$found" -P "$check" || { echo "FAIL: the Qt of this build ($found) is refused" >&2; failures=1; }
for other in 6.5.0 6.3.2 7.4.2 6.40.1; do
  if said=$(cmake -DQt6_VERSION="$other" -P "$check" 2>&1); then
    echo "FAIL: Qt $other is taken" >&2
    failures=1
  elif ! tr -s ' \n' '  ' <<<"$said" | grep -q "written for Qt 6.4, and this is Qt $other"; then
    echo "FAIL: Qt $other is refused without saying why: $said" >&2
    failures=1
  fi
done
exit "$failures"
