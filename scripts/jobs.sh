# Sourced by the build and test scripts: the number of jobs they run at once, compilers and
# test programs alike. CMAKE_BUILD_PARALLEL_LEVEL decides when it is set (to keep a shared or
# small machine usable); otherwise one a processor.
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-}"
if [ -z "$jobs" ]; then
  jobs="$(nproc)"
elif ! [[ "$jobs" =~ ^[1-9][0-9]{0,3}$ ]]; then
  echo "CMAKE_BUILD_PARALLEL_LEVEL=\"$jobs\" is not a number of jobs (a whole number from 1 to 9999)." >&2
  exit 2
fi
