#!/usr/bin/env bash
# Sets everything up and runs nimbra's whole test suite.
#   scripts/test.sh              warnings as errors, optimised build (build-test/)
#   scripts/test.sh --sanitize   AddressSanitizer + UBSan + LeakSanitizer (build-asan/)
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=OFF
build=build-test
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=ON
  build=build-asan
fi

bash scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIMBRA_WERROR=ON \
  -DNIMBRA_SANITIZE=$sanitize -DNIMBRA_BUILD_BENCH=$([ $sanitize = ON ] && echo OFF || echo ON) >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
