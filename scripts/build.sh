#!/usr/bin/env bash
# Installs what is missing and builds into build/ the targets named, or every target when
# none is (scripts/run.sh builds only the program and the stand-in, scripts/test.sh the rest).
# Every caller configures build/ the same way, so one never makes the other rebuild.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
cmake --build build --parallel "$jobs" "${targets[@]}"
