#!/usr/bin/env bash
# Sets up the machine, builds every test and what the tests run (not the benchmarks: scripts/build.sh
# builds everything) and runs them:
#   scripts/test.sh             the normal build in build/
#   scripts/test.sh --sanitize  the AddressSanitizer + UBSan build in build-asan/
#   scripts/test.sh --thread    the ThreadSanitizer build in build-tsan/
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
if [ "${1:-}" = "--sanitize" ]; then
  build="$root/build-asan"
  "$root/scripts/sanitize-build.sh"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"
elif [ "${1:-}" = "--thread" ]; then
  build="$root/build-tsan"
  "$root/scripts/build.sh" --target corvanti_tests "$build" -DCORVANTI_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=Debug
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
else
  build="$root/build"
  "$root/scripts/build.sh" --target corvanti_tests "$build"
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300
