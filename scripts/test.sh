#!/usr/bin/env bash
# Sets everything up and runs nimbra's whole test suite.
#   scripts/test.sh              warnings as errors, optimised build (build-test/);
#                                among the tests, the README's commands (build-readme/)
#   scripts/test.sh --sanitize   AddressSanitizer + UBSan + LeakSanitizer (build-asan/)
#   scripts/test.sh --tsan       ThreadSanitizer: the tests that run threads, the
#                                process's first calls made at once, a short
#                                stress run (build-tsan/)
#   scripts/test.sh --windows    the 32-bit nimbra.dll, its tests run under Wine
#                                (build-windows/); its outputs are compared with
#                                those of build-test/, which it makes if needed
#   scripts/test.sh --fuzz       the libFuzzer targets built with clang (build-fuzz/),
#                                each run once over its seeds (fuzz/seeds/NAME) and
#                                saved findings (fuzz/regressions/NAME)
#   scripts/test.sh --repeat N [--windows] [REGEX]
#                                flakiness check: the tests matching REGEX
#                                (default: every test that waits, races, signals
#                                or starts processes) run N times, in parallel,
#                                beside a niced CPU burner on every core; every
#                                failure is reported, with its log. --windows
#                                repeats them in build-windows/ (made by
#                                --windows) under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
jobs=${NIMBRA_JOBS:-$(nproc)}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

bash scripts/install-deps.sh --test

configure_linux() {  # BUILD_DIR SANITIZE
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIMBRA_WERROR=ON \
    -DNIMBRA_SANITIZE="$2" -DNIMBRA_BUILD_BENCH=$([ "$2" = ON ] && echo OFF || echo ON) >/dev/null
}

case "$mode" in
  "" | --sanitize)
    sanitize=OFF
    build=build-test
    if [ "$mode" = --sanitize ]; then
      sanitize=ON
      build=build-asan
    fi
    configure_linux "$build" "$sanitize"
    cmake --build "$build" -j "$jobs"
    cd "$build"
    # Readme.EveryCommandRuns builds a tree of its own with NIMBRA_JOBS jobs.
    NIMBRA_JOBS=$jobs ctest --output-on-failure -j "$jobs" --timeout 600
    ;;
  --tsan)
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIMBRA_WERROR=ON \
      -DNIMBRA_SANITIZE_THREAD=ON -DNIMBRA_BUILD_BENCH=OFF >/dev/null
    # Only the programs whose tests run threads.
    cmake --build build-tsan -j "$jobs" --target nimbra_abi_key_tests nimbra_cipher_abi_tests \
      nimbra_abi_invoice_tests nimbra_font_tests nimbra_data_tests pdf_writer_test \
      nimbra_cold_start_tests nimbra_export_stress nimbra_report_tests nimbra_keys_tests nimbra_thread_rounds_host
    cd build-tsan
    ctest --output-on-failure -j "$jobs" --timeout 600 -R 'Thread|^ColdStart\.|^ExportStress\.'
    ;;
  --windows)
    deps=$(bash scripts/build-windows-deps.sh | tail -n 1)
    # The Linux outputs the Windows build must reproduce, made anew from this
    # tree (an earlier tree's outputs would not compare).
    configure_linux build-test OFF
    cmake --build build-test -j "$jobs" --target nimbra_host_example
    (cd build-test && ctest -R '^ExampleHost\.MakesTheExampleInvoice$' --output-on-failure >/dev/null)
    # The libraries found in another dependency prefix stay in the cache: a
    # new prefix (its key changed) needs a fresh configuration.
    if [ -f build-windows/CMakeCache.txt ] &&
      ! grep -qxF "NIMBRA_WINDOWS_DEPS:PATH=$deps" build-windows/CMakeCache.txt; then
      rm -f build-windows/CMakeCache.txt
    fi
    cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIMBRA_WERROR=ON \
      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake -DNIMBRA_WINDOWS_DEPS="$deps" \
      -DNIMBRA_LINUX_BUILD="$PWD/build-test" >/dev/null
    cmake --build build-windows -j "$jobs"
    cd build-windows
    # One process first makes the Wine prefix and the font caches, alone: the
    # first font scans of a new prefix made by many processes at once could
    # leave one of them without the fonts it needs.
    ctest --output-on-failure --timeout 600 -R '^BandRenderer\.RichTextScaleMultipliesTheBitmapAndMapsItBack$' >/dev/null
    if bash ../scripts/wine-run.sh --start-server; then
      trap 'bash ../scripts/wine-run.sh --stop-server' EXIT
    fi
    ctest --output-on-failure -j "$jobs" --timeout 600
    ;;
  --fuzz)
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIMBRA_WERROR=ON \
      -DNIMBRA_FUZZ=ON -DNIMBRA_SANITIZE=ON -DNIMBRA_BUILD_TESTS=OFF -DNIMBRA_BUILD_BENCH=OFF >/dev/null
    cmake --build build-fuzz -j "$jobs"
    export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp
    # The limits every fuzz run uses (CONTRIBUTING.md, "Fuzzing"); -max_len keeps the
    # largest saved inputs whole.
    limits=(-timeout=5 -rss_limit_mb=1024 -max_len=4194304)
    failed=()
    for binary in build-fuzz/fuzz/fuzz_*; do
      target=${binary##*/fuzz_}
      folders=()
      for folder in fuzz/seeds/$target fuzz/regressions/$target; do
        [ -d "$folder" ] && folders+=("$folder")
      done
      if [ ${#folders[@]} -eq 0 ]; then
        echo "fuzz: $target has no seeds" >&2
        failed+=("$target")
        continue
      fi
      log=build-fuzz/replay-$target.log
      start=$SECONDS
      if "$binary" -runs=0 "${limits[@]}" "${folders[@]}" >"$log" 2>&1; then
        echo "fuzz: $target: $(grep -Eo 'Done [0-9]+ runs' "$log" | tail -n 1 | cut -d' ' -f2) runs" \
          "in $((SECONDS - start)) s"
      else
        tail -n 40 "$log" >&2
        echo "fuzz: $target: FAILED (whole log: $log)" >&2
        failed+=("$target")
      fi
    done
    [ ${#failed[@]} -eq 0 ] || { echo "fuzz: failed: ${failed[*]}" >&2; exit 1; }
    ;;
  --repeat)
    runs=${2:-}
    [[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "usage: scripts/test.sh --repeat N [--windows] [REGEX]" >&2; exit 64; }
    build=build-test
    if [ "${3:-}" = --windows ]; then
      build=build-windows
      shift
      [ -f build-windows/CTestTestfile.cmake ] || { echo "test.sh: run scripts/test.sh --windows first" >&2; exit 66; }
    else
      configure_linux build-test OFF
      cmake --build build-test -j "$jobs"
    fi
    # The tests that wait for processes, signals, threads or locks.
    regex=${3:-'^CliBatch\.|^CliOutputFiles\.|^CliKeys\.|^Install\.|^InstallDeps\.|Thread|^ColdStart\.|^ExportStress\.|^SealKeyReuse\.|^CryptoCleanup\.|^BandRenderer\.RichTextScale'}
    burners=()
    stop_burners() { [ ${#burners[@]} -eq 0 ] || kill "${burners[@]}" 2>/dev/null || true; }
    trap stop_burners EXIT
    for _ in $(seq "$(nproc)"); do
      nice -n 19 sh -c 'while :; do :; done' &
      burners+=($!)
    done
    cd "$build"
    if [ "$build" = build-windows ]; then
      if bash ../scripts/wine-run.sh --start-server; then
        trap 'stop_burners; bash ../scripts/wine-run.sh --stop-server' EXIT
      fi
    fi
    logs=$PWD/Testing/repeat
    rm -rf "$logs"
    mkdir -p "$logs"
    declare -A failures=()
    for run in $(seq "$runs"); do
      rm -f Testing/Temporary/LastTestsFailed.log
      ctest -j "$jobs" --timeout 600 -R "$regex" --output-on-failure >"$logs/run-$run.log" 2>&1 || true
      selected=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#' "$logs/run-$run.log" || true)
      failed=()
      if [ -f Testing/Temporary/LastTestsFailed.log ]; then
        mapfile -t failed < <(cut -d: -f2- Testing/Temporary/LastTestsFailed.log)
      fi
      for name in "${failed[@]}"; do failures[$name]=$((${failures[$name]:-0} + 1)); done
      echo "test.sh: run $run of $runs: $selected tests, ${#failed[@]} failed${failed:+ (${failed[*]})}"
    done
    if [ ${#failures[@]} -eq 0 ]; then
      echo "test.sh: no failure in $runs runs of the tests matching $regex"
      exit 0
    fi
    for name in "${!failures[@]}"; do echo "test.sh: $name failed ${failures[$name]} of $runs runs"; done
    echo "test.sh: the logs are in $logs"
    exit 1
    ;;
  *)
    echo "usage: scripts/test.sh [--sanitize | --windows | --tsan | --fuzz | --repeat N [--windows] [REGEX]]" >&2
    exit 64
    ;;
esac
