#!/usr/bin/env bash
# Builds the transport, TLS and network tests with ThreadSanitizer (build-tsan/) and runs them; any
# report fails the run. Their stress tests run reads, writes and shut-downs of one connection
# on several threads at once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build-tsan"
cmake -S "$root" -B "$build" -G Ninja -DCORVANTI_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target test_IO test_SSL test_Net
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300 -R '^(IO|SSL|Net)\.'
