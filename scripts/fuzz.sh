#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time:
#   scripts/fuzz.sh [SECONDS]   (default 60 per target; FUZZ_JOBS sets the build parallelism)
# Seeds come from fuzz/corpus/<target>/; what a run discovers goes to a scratch folder, so
# the repository stays as it is. Exits non-zero on any crash, leak or sanitizer report.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="$root/build-fuzz"
"$root/scripts/setup.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCORVANTI_FUZZ=ON -DCORVANTI_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "${FUZZ_JOBS:-$(nproc)}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for target in "$build"/bin/fuzz_*; do
  name="$(basename "$target")"
  name="${name#fuzz_}"
  mkdir -p "$scratch/$name"
  corpus=("$scratch/$name")
  if [ -d "$root/fuzz/corpus/$name" ]; then corpus+=("$root/fuzz/corpus/$name"); fi
  echo "== $name: ${seconds}s"
  mkdir -p "$build/artifacts"
  if ! (cd "$scratch" && "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/artifacts/$name-" \
        -max_len=65536 -print_final_stats=1 "${corpus[@]}" 2>"$scratch/$name.log"); then
    tail -n 60 "$scratch/$name.log"
    status=1
  else
    grep -E "^stat::(number_of_executed_units|new_units_added|peak_rss_mb)" "$scratch/$name.log" || true
  fi
done
exit "$status"
