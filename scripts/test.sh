#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test (offscreen, or on an X
# server of their own with a window manager; no display needed), as many at once as the build
# runs jobs (scripts/jobs.sh); then builds the stand-in server and its wire tests again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs those, failing on any report. A
# datetime has no zone, so every test must hold in any zone: the first run is in one with
# daylight saving (Santiago's, whose clocks skip a midnight), where a value or a test that
# takes the machine's zone shows; the sanitizers' run is in the machine's own zone.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
TZ=America/Santiago ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 300

sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLEXA_WIRE_ONLY=ON \
      -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" \
      -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build build-asan --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure --parallel "$jobs" --timeout 300
