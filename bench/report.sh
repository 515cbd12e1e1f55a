#!/usr/bin/env bash
# Prints every benchmark figure the project tracks from fresh measurements,
# each a ratio of two measurements of the same run:
#   - in process (CPU time): GenerarFacturaPDF against the libharu and cairo
#     references and against the floor, at 1, 3, 10, 100 and 300 pages;
#   - the first call of a fresh process against its second;
#   - whole processes (wall and CPU time): `nimbra pdf --profile classic`
#     against the libharu and cairo programs, at 1, 3, 10, 100 and 300 pages;
#   - batch scaling: `nimbra pdf --batch` with --jobs 1, 2, 4 and 8, and the
#     in-process Batch benchmark on 1, 2, 4 and 8 threads, over one thread;
#   - the peak memory of long invoices.
# Every figure of a run is the median of REPS alternated (or shuffled)
# repetitions; with RUNS runs the tables give the range and the median of the
# runs' figures. The machine's processors, the processors the runs could use
# and its load before and after are stated.
#
#   bash bench/report.sh [--runs N] [--reps N] [--batch-invoices N] [BUILD_DIR]
#
# Defaults: 3 runs of 7 repetitions, 400 invoices a batch. BUILD_DIR (default
# build-bench/) is configured as a Release build with the benchmarks and
# built (NIMBRA_JOBS jobs, default 4) when it has none. On a busy machine pin
# it to processors that are free; batch scaling at 8 needs 8 of them:
#   taskset -c 4-11 bash bench/report.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=3
reps=7
batch_invoices=400
usage="usage: bench/report.sh [--runs N] [--reps N] [--batch-invoices N] [BUILD_DIR]"
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --batch-invoices) batch_invoices=$2; shift 2 ;;
    -h | --help) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "$usage" >&2; exit 64 ;;
    *) break ;;
  esac
done
[ "$runs" -ge 1 ] 2>/dev/null || { echo "report: --runs must be 1 or more" >&2; exit 64; }
[ "$reps" -ge 7 ] 2>/dev/null || { echo "report: --reps must be 7 or more" >&2; exit 64; }
[ "$batch_invoices" -ge 8 ] 2>/dev/null || { echo "report: --batch-invoices must be 8 or more" >&2; exit 64; }
build=${1:-$root/build-bench}
jobs=${NIMBRA_JOBS:-4}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIMBRA_BUILD_TESTS=OFF \
    -DNIMBRA_BUILD_BENCH=ON >/dev/null
fi
targets=(bench_invoice_haru bench_invoice invoice_process_pair invoice_peak_memory haru_invoice cairo_invoice nimbra_cli)
# The floor and the first-call pair, where this tree has them.
for optional in bench_floor first_call_pair; do
  if [ -f "$root/bench/$optional.cpp" ]; then targets+=("$optional"); fi
done
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >/dev/null
export SOURCE_DATE_EPOCH=1272896000
bin=$build/bench

load() { cut -d' ' -f1-3 /proc/loadavg; }
load_before=$(load)
started=$(date -u '+%Y-%m-%d %H:%M UTC')
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# The batch's manifest: the bundled example (two pages, logo), over and over.
# Its outputs go to a memory file system where there is one: the tool syncs
# every output to disk, and the disk's flush latency would be measured instead.
outputs=$logs/batch
if [ -d /dev/shm ] && [ -w /dev/shm ]; then outputs=$(mktemp -d /dev/shm/nimbra-report-XXXXXX); fi
trap 'rm -rf "$logs" "$outputs"' EXIT
mkdir -p "$outputs"
for ((i = 1; i <= batch_invoices; i++)); do
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$root/examples/factura_encabezado.xml" "$root/examples/factura_conceptos.xml" \
    "$outputs/$i.pdf" "$root/examples/importe_con_letra.txt" "$root/examples/cadena.txt" "$root/examples/logo.png"
done >"$logs/batch.tsv"

shuffled=(--benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true
  --benchmark_report_aggregates_only=true)
for ((i = 1; i <= runs; i++)); do
  echo "report: run $i of $runs" >&2
  "$bin/bench_invoice_haru" "${shuffled[@]}" >"$logs/pages-$i.txt" 2>/dev/null
  if [ -x "$bin/bench_floor" ]; then
    "$bin/bench_floor" "${shuffled[@]}" >"$logs/floor-$i.txt" 2>/dev/null
  fi
  if [ -x "$bin/first_call_pair" ]; then
    (cd "$bin" && ./first_call_pair --repetitions "$reps") >"$logs/first-$i.txt"
  fi
  for pages in 1 3 10 100 300; do
    (cd "$bin" && ./invoice_process_pair --repetitions "$reps" --pages "$pages" --profile classic) \
      >"$logs/process-$pages-$i.txt"
  done
  "$bin/bench_invoice" --benchmark_filter='^Batch/' "${shuffled[@]}" --benchmark_out="$logs/batch-$i.json" \
    --benchmark_out_format=json >/dev/null 2>&1
  # The CLI's batch, the job counts in turn.
  python3 - "$build/cli/nimbra" "$logs/batch.tsv" "$reps" >"$logs/cli-batch-$i.txt" <<'PY'
import os, statistics, subprocess, sys, time
nimbra, manifest, reps = sys.argv[1], sys.argv[2], int(sys.argv[3])
counts = (1, 2, 4, 8)
times = {n: [] for n in counts}
def run(n):
    start = time.perf_counter()
    subprocess.run([nimbra, "pdf", "--batch", manifest, "--jobs", str(n), "--profile", "classic"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start
run(1)  # the page cache warm
for _ in range(reps):
    for n in counts:
        times[n].append(run(n))
for n in counts:
    print(n, statistics.median(times[n]))
PY
done
"$bin/invoice_peak_memory" 10 100 300 >"$logs/memory.txt"
load_after=$(load)

python3 - "$logs" "$runs" "$batch_invoices" <<'PY'
import json, re, statistics, sys
logs, runs, batch_invoices = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
sizes = [1, 3, 10, 100, 300]

def cell(values, digits=2):
    if not values:
        return "n/a"
    f = "%%.%df" % digits
    if len(values) == 1:
        return f % values[0]
    return (f + "–" + f + " (" + f + ")") % (min(values), max(values), statistics.median(values))

def lines(name):
    try:
        return open(f"{logs}/{name}").read().splitlines()
    except FileNotFoundError:
        return []

def ratios(prefix, pattern):
    found = {}
    for i in range(1, runs + 1):
        for line in lines(f"{prefix}-{i}.txt"):
            m = re.match(pattern, line)
            if m:
                found.setdefault(int(m.group(1)), []).append(float(m.group(2)))
    return found

haru = ratios("pages", r"InvoicePages/(\d+)\s+([0-9.]+)\s*$")
cairo = ratios("pages", r"InvoicePages/(\d+) over cairo\s+([0-9.]+)\s*$")
floor = ratios("floor", r"InvoiceFloor/(\d+)\s+([0-9.]+)\s*$")
header = " | ".join(f"{n} page{'s' if n > 1 else ''}" for n in sizes)
print("In process, CPU time, GenerarFacturaPDF (classic) over:")
print()
print(f"| | {header} |")
print("|---" * (len(sizes) + 1) + "|")
for label, table in (("libharu", haru), ("cairo", cairo), ("the floor", floor)):
    print(f"| {label} | " + " | ".join(cell(table.get(n, [])) for n in sizes) + " |")

first_cpu, first_wall = [], []
for i in range(1, runs + 1):
    for line in lines(f"first-{i}.txt"):
        m = re.match(r"ratio first / second\s+([0-9.]+)\s+([0-9.]+)", line)
        if m:
            first_cpu.append(float(m.group(1)))
            first_wall.append(float(m.group(2)))
print()
print(f"First call of a fresh process over the second: CPU {cell(first_cpu)}, wall {cell(first_wall)}")

process = {}
for n in sizes:
    for i in range(1, runs + 1):
        for line in lines(f"process-{n}-{i}.txt"):
            m = re.match(r"ratio nimbra / (libharu|cairo)\s+([0-9.]+)\s+([0-9.]+)", line)
            if m:
                process.setdefault((m.group(1), "wall", n), []).append(float(m.group(2)))
                process.setdefault((m.group(1), "CPU", n), []).append(float(m.group(3)))
print()
print("Whole process, `nimbra pdf --profile classic` over the reference program:")
print()
print(f"| | {header} |")
print("|---" * (len(sizes) + 1) + "|")
for reference in ("libharu", "cairo"):
    for clock in ("wall", "CPU"):
        print(f"| {reference}, {clock} | " + " | ".join(cell(process.get((reference, clock, n), [])) for n in sizes) + " |")

cli = {}
for i in range(1, runs + 1):
    for line in lines(f"cli-batch-{i}.txt"):
        n, seconds = line.split()
        cli.setdefault(int(n), []).append(float(seconds))
threads = {}
for i in range(1, runs + 1):
    try:
        data = json.load(open(f"{logs}/batch-{i}.json"))
    except (FileNotFoundError, ValueError):
        continue
    rate = {}
    for b in data["benchmarks"]:
        m = re.match(r"Batch/.*threads:(\d+)_median$", b["name"])
        if m:
            rate[int(m.group(1))] = b["items_per_second"]
    for n, r in rate.items():
        if 1 in rate:
            threads.setdefault(n, []).append(r / rate[1])
counts = [1, 2, 4, 8]
speedup = {n: [cli[1][i] / cli[n][i] for i in range(len(cli.get(n, [])))] for n in counts if 1 in cli}
print()
print(f"Batch, speed-up over one thread (and over the thread count), {batch_invoices} invoices of the example:")
print()
print("| | " + " | ".join(f"{n} thread{'s' if n > 1 else ''}" for n in counts[1:]) + " |")
print("|---" * len(counts) + "|")
print("| `nimbra pdf --batch --jobs N` | " + " | ".join(
    f"{cell(speedup.get(n, []))} ({cell([s / n for s in speedup.get(n, [])])})" for n in counts[1:]) + " |")
print("| in process (`bench_invoice` Batch) | " + " | ".join(
    f"{cell(threads.get(n, []))} ({cell([s / n for s in threads.get(n, [])])})" for n in counts[1:]) + " |")

print()
print("| pages | Base64 text | peak growth | growth / Base64 |")
print("|---|---|---|---|")
for line in lines("memory.txt"):
    f = line.split()
    if len(f) >= 4 and f[0].isdigit():
        print(f"| {f[0]} | {f[1]} MiB | {f[2]} MiB | {f[3]} |")
PY

cpus=$(nproc --all)
allowed=$(grep -E '^Cpus_allowed_list' /proc/self/status | cut -f2)
model=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
cat <<EOF

Measured $started on $(uname -n) ($model, $cpus processors; the runs could use
processors $allowed, $(nproc) of them), $(git -C "$root" describe --always --dirty 2>/dev/null || echo "an unversioned tree"),
$runs run(s), each figure of a run the median of $reps repetitions (in process:
shuffled, CPU time; whole processes and batches: the programs in turn, wall
time; the batch's outputs in $(df --output=fstype "$outputs" | tail -n 1)), load average $load_before before and
$load_after after.
EOF
