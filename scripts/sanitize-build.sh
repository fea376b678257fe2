#!/usr/bin/env bash
# Builds the AddressSanitizer + UBSan configuration in build-asan/: the tests and, since it is
# compiled with clang, the libFuzzer targets too, so that CI builds this code only once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-asan"
# A folder configured earlier with another compiler cannot switch to clang in place.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
CC=clang CXX=clang++ "$root/scripts/build.sh" "$build" \
  -DCORVANTI_SANITIZE=ON -DCORVANTI_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug
