#!/usr/bin/env bash
# Start-up time of the command-line tool: wall time of `nimbra pdf` on the
# bundled example (written to a temporary file) and of `nimbra --version`
# (loading and linking alone), each build's runs alternated with the others'
# so that load on the machine falls on all alike. Prints the median and the
# quartiles of each wall time, and the median processor time (user + system,
# which waiting for a busy processor does not inflate), in milliseconds.
#
#   bash bench/startup.sh [-n RUNS] BUILD_DIR [BUILD_DIR...]
#
# Pin it to a few cores on a busy machine: taskset -c 2-5 bash bench/startup.sh ...
set -euo pipefail
runs=21
if [ "${1:-}" = -n ]; then
  runs=$2
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: startup.sh [-n RUNS] BUILD_DIR [BUILD_DIR...]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
export SOURCE_DATE_EPOCH=1272896000 NIMBRA_FONT_FALLBACK="${NIMBRA_FONT_FALLBACK:-Nimbus Sans}"
exec python3 - "$root/examples" "$runs" "$@" <<'PY'
import os, statistics, sys, tempfile, time

examples, runs, builds = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
out = tempfile.mkdtemp()
def pdf(nimbra):
    e = lambda name: os.path.join(examples, name)
    return [nimbra, "pdf", "--header", e("factura_encabezado.xml"), "--detail", e("factura_conceptos.xml"),
            "--importe-file", e("importe_con_letra.txt"), "--cadena", e("cadena.txt"), "--logo", e("logo.png"),
            "-o", os.path.join(out, "x.pdf")]
commands = []
for build in builds:
    build = os.path.abspath(build)
    nimbra = os.path.join(build, "cli", "nimbra")
    # The build's own library first, also for a build copied elsewhere.
    env = dict(os.environ, LD_LIBRARY_PATH=os.path.join(build, "src"))
    commands.append((build, "pdf", pdf(nimbra), env))
    commands.append((build, "--version", [nimbra, "--version"], env))
null = os.open(os.devnull, os.O_WRONLY)
def run(argv, env):
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=[(os.POSIX_SPAWN_DUP2, null, 1)])
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter_ns() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"startup.sh: {' '.join(argv)} failed")
    return elapsed / 1e6, (usage.ru_utime + usage.ru_stime) * 1e3
for _, _, argv, env in commands:
    run(argv, env)  # warm the page cache
times = {i: [] for i in range(len(commands))}
for _ in range(runs):
    for i, (_, _, argv, env) in enumerate(commands):
        times[i].append(run(argv, env))
for i, (build, what, _, _) in enumerate(commands):
    wall = [w for w, _ in times[i]]
    q = statistics.quantiles(wall, n=4)
    cpu = statistics.median(c for _, c in times[i])
    print(f"{os.path.basename(build):20} {what:9} wall median {statistics.median(wall):6.2f} ms (quartiles {q[0]:.2f}-{q[2]:.2f}),"
          f" processor {cpu:6.2f} ms, {runs} runs")
PY
