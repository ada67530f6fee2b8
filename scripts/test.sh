#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the ordinary build, then the same
# suite under AddressSanitizer + UndefinedBehaviorSanitizer, then the concurrency
# tests under ThreadSanitizer, then each fuzz target for a bounded time on its seed
# corpus. Every build treats warnings in the project's code as errors.
#   QUARNEX_SKIP_SANITIZE=1  skip the sanitizer build (quicker local runs)
#   QUARNEX_SKIP_TSAN=1      skip the ThreadSanitizer build
#   QUARNEX_SKIP_FUZZ=1      skip the fuzz runs
#   QUARNEX_FUZZ_SECONDS=N   seconds per fuzz target (default 30)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/bootstrap.sh

jobs=$(nproc)
configure() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DQUARNEX_WERROR=ON "$@" >/dev/null
}

configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

if [[ -z "${QUARNEX_SKIP_SANITIZE:-}" ]]; then
  configure build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEX_SANITIZE=ON
  ninja -C build-asan -j"$jobs"
  # The Python tests load the library into an uninstrumented interpreter; they run in
  # the ordinary build only.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE python
fi

if [[ -z "${QUARNEX_SKIP_TSAN:-}" ]]; then
  # Only the concurrency tests and the engine they link: the build defines nothing else
  # worth the time (see tests/CMakeLists.txt).
  configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEX_TSAN=ON
  ninja -C build-tsan -j"$jobs" concurrency_tests
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L concurrency
fi

if [[ -z "${QUARNEX_SKIP_FUZZ:-}" ]]; then
  CC=clang CXX=clang++ configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEX_FUZZ=ON -DQUARNEX_TESTS=OFF
  # Only the fuzz targets: clang 14 cannot emit debug information for some of the
  # proxy's coroutines, and the targets need nothing beyond the engine.
  ninja -C build-fuzz -j"$jobs" fuzz_targets
  for target in build-fuzz/fuzz/*_fuzz; do
    name=$(basename "$target")
    corpus="fuzz/corpus/${name%_fuzz}"
    work=$(mktemp -d)
    echo "fuzzing $name for ${QUARNEX_FUZZ_SECONDS:-30}s"
    "$target" -max_total_time="${QUARNEX_FUZZ_SECONDS:-30}" -max_len=8192 -print_final_stats=0 \
      "$work" "$corpus" 2>&1 | tail -n 2
    rm -rf "$work"
  done
fi
