#!/usr/bin/env bash
# Configures and builds the project: scripts/build.sh [--target NAME]... [BUILD_DIR] [extra CMake arguments...]
# Without --target everything is built; with it, only the targets named and what they need.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
targets=()
while [ "${1:-}" = "--target" ]; do
  targets+=(--target "${2:?--target needs a name}")
  shift 2
done
build="${1:-$root/build}"
shift || true
# A compiler cache makes rebuilds on the same machine cheap (precompiled headers included); paths
# are taken relative to the checkout so that two checkouts of the same tree share it.
launcher=()
if command -v ccache >/dev/null; then
  cache="env;CCACHE_BASEDIR=$root;CCACHE_NOHASHDIR=1;CCACHE_SLOPPINESS=pch_defines,time_macros;ccache"
  launcher=("-DCMAKE_C_COMPILER_LAUNCHER=$cache" "-DCMAKE_CXX_COMPILER_LAUNCHER=$cache")
fi
cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
