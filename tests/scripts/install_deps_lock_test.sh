#!/usr/bin/env bash
# scripts/install-deps.sh waits while another process holds a package manager
# lock, and gives up after its wait. The locks are taken on files of a
# temporary folder (the script's test hook), never on the system's.
#
#   install_deps_lock_test.sh INSTALL_DEPS_SCRIPT
set -euo pipefail
script=$1
work=$(mktemp -d)
holders=()
cleanup() {
  local pid
  for pid in "${holders[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
touch "$work/lock-frontend" "$work/lock"
export NIMBRA_DEPS_LOCK_FILES="$work/lock-frontend $work/lock $work/absent"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Holds FILE locked for SECONDS: KIND fcntl (dpkg's and apt's kind) or flock.
hold() {  # KIND FILE SECONDS
  if [ "$1" = fcntl ]; then
    python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "w"); fcntl.lockf(f, fcntl.LOCK_EX); time.sleep(float(sys.argv[2]))' "$2" "$3" &
  else
    flock "$2" sleep "$3" &
  fi
  holders+=($!)
  # Until the lock shows.
  for _ in $(seq 50); do
    (source "$script" && lock_held "$2") && return 0
    sleep 0.1
  done
  fail "the $1 lock on $2 never showed in /proc/locks"
}

# Runs the wait in a shell of its own; sets status, seconds and err.
run_wait() {  # WAIT_SECONDS
  local start=$SECONDS
  status=0
  NIMBRA_DEPS_LOCK_WAIT=$1 bash -c 'source "$1" && wait_for_package_locks' _ "$script" 2>"$work/err" || status=$?
  seconds=$((SECONDS - start))
  err=$(cat "$work/err")
}

run_wait 5
[ $status -eq 0 ] && [ -z "$err" ] && [ $seconds -le 1 ] || fail "no lock held: status $status after $seconds s: $err"

for kind in fcntl flock; do
  hold $kind "$work/lock" 2
  run_wait 30
  [ $status -eq 0 ] || fail "$kind: status $status: $err"
  [ $seconds -ge 1 ] || fail "$kind: returned after $seconds s, with the lock still held"
  [ "$(grep -c . <<<"$err")" -eq 1 ] && [[ $err == *"waiting for another package manager to release $work/lock"* ]] \
    || fail "$kind: stderr is not one line that says what it waits for: $err"
done

hold fcntl "$work/lock-frontend" 30
run_wait 1
[ $status -ne 0 ] || fail "gave up on no held lock: status 0"
[[ $err == *"$work/lock-frontend is still locked after 1 s"* ]] || fail "giving up does not say why: $err"

[ $failures -eq 0 ] || exit 1
echo "install-deps waits for fcntl and flock locks and gives up after its wait"
