#!/usr/bin/env bash
# scripts/demo.sh end to end, headless: the lab, simulators and data folder it
# makes (checked from inside by demo_check.sh), and that nothing of it is left
# when it ends or is stopped. Without root only the refusal is checked.
#   test_demo.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src="$1"
build="$2"
demo="$src/scripts/demo.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Without root: says what it needs and fails. (As root: the same as uid 65534,
# from a copy that user can reach.)
if [ "$(id -u)" -eq 0 ]; then
    cp "$demo" "$tmp/demo.sh"
    chmod 755 "$tmp" "$tmp/demo.sh"
    rc=0
    setpriv --reuid=65534 --regid=65534 --clear-groups "$tmp/demo.sh" >"$tmp/user.out" 2>&1 || rc=$?
else
    rc=0
    "$demo" >"$tmp/user.out" 2>&1 || rc=$?
fi
[ "$rc" -ne 0 ] || fail "demo.sh without root succeeded"
grep -q "needs root" "$tmp/user.out" || fail "demo.sh without root does not say why: $(cat "$tmp/user.out")"
if [ "$(id -u)" -ne 0 ]; then
    echo "demo test: the lab parts skipped: building the demo's lab needs root"
    exit 0
fi

export ZELMORA_DEMO_LAB="${ZELMORA_LAB:-lab}d"
prefix="$ZELMORA_DEMO_LAB"

# Nothing of the demo may be left: namespaces, owner record, folder, processes.
left_nothing() { # output of the run
    local dir
    dir="$(sed -n 's/^demo\.sh: writing the data folder \(.*\)\/data$/\1/p' "$1")"
    [ -n "$dir" ] || fail "demo.sh did not name its data folder: $(cat "$1")"
    for h in sw a b r1 r2 c; do
        [ ! -e "/run/netns/$prefix-$h" ] || fail "namespace $prefix-$h left"
        [ ! -e "/etc/netns/$prefix-$h" ] || fail "/etc/netns/$prefix-$h left"
    done
    [ ! -e "/run/zelmora-lab/$prefix" ] || fail "owner record of $prefix left"
    [ ! -e "$dir" ] || fail "folder $dir left"
    ! pgrep -f -- "$dir" >/dev/null || fail "processes left: $(pgrep -af -- "$dir")"
}

# A SUDO_UID without an account is said, not a silent exit 2.
if getent passwd 64999 >/dev/null; then
    echo "demo test: the SUDO_UID without an account skipped: uid 64999 has one here"
else
    rc=0
    SUDO_UID=64999 SUDO_GID=64999 "$demo" --build-dir "$build" --no-build -- true >"$tmp/noaccount.out" 2>&1 || rc=$?
    [ "$rc" -eq 1 ] || fail "demo.sh with a SUDO_UID of no account ended with $rc: $(cat "$tmp/noaccount.out")"
    grep -q "no account on this machine has that number" "$tmp/noaccount.out" ||
        fail "demo.sh did not say the SUDO_UID has no account: $(cat "$tmp/noaccount.out")"
fi

# The stopped run below is started as if uid 65534 had called sudo, when that
# user can reach the build at all (a build below root's own 0700 home cannot).
caller=()
if setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$build/src/simulator/zelmora-agent-sim"; then
    caller=(env SUDO_UID=65534 SUDO_GID=65534)
else
    echo "demo test: the simulators' user not checked: uid 65534 cannot reach $build"
fi

# A whole run, with the check in the console's place.
rc=0
QT_QPA_PLATFORM=offscreen "$demo" --build-dir "$build" --no-build -- \
    bash "$src/tests/lab/demo_check.sh" "$build/src/app/zelmora-admin" >"$tmp/run.out" 2>&1 || rc=$?
cat "$tmp/run.out"
[ "$rc" -eq 0 ] || fail "demo.sh with the check ended with $rc"
grep -q "demo check: ok" "$tmp/run.out" || fail "the check did not run to its end"
left_nothing "$tmp/run.out"

# The README's batch run: the macro "demo" without a window. PC-ABSENT cannot
# be reached and nothing else fails, so the exit status is 4.
rc=0
"$demo" --build-dir "$build" --no-build -- "$build/src/batchcli/zelmora-batch" --macro demo \
    >"$tmp/batch.out" 2>&1 || rc=$?
[ "$rc" -eq 4 ] || fail "zelmora-batch --macro demo in the demo ended with $rc: $(cat "$tmp/batch.out")"
grep -qx "5 computers: 4 ok, 0 failed, 1 unavailable" "$tmp/batch.out" ||
    fail "no summary of the demo's batch run: $(cat "$tmp/batch.out")"
grep -q "Ok: PC-PASSWORD - 10.77.0.2 - password - Ok" "$tmp/batch.out" ||
    fail "the demo's macro did not pass PC-PASSWORD's password: $(cat "$tmp/batch.out")"
left_nothing "$tmp/batch.out"

# Stopped while the console runs: a TERM tears everything down at once, also
# when a second one follows (timeout(1) signals the child and then its group).
"${caller[@]}" "$demo" --build-dir "$build" --no-build -- sleep 60 >"$tmp/stop.out" 2>&1 &
pid=$!
for _ in $(seq 100); do
    grep -q "demo.sh: ready" "$tmp/stop.out" && break
    sleep 0.1
done
grep -q "demo.sh: ready" "$tmp/stop.out" || fail "demo.sh did not get ready: $(cat "$tmp/stop.out")"
# The simulators run as the user who called sudo, as the console does.
# (Said after the teardown below, which must run either way.)
want_uid="${SUDO_UID:-0}"
[ ${#caller[@]} -eq 0 ] || want_uid=65534
stop_dir="$(sed -n 's/^demo\.sh: writing the data folder \(.*\)\/data$/\1/p' "$tmp/stop.out")"
sim_uids="$(for p in $(pgrep -f -- "zelmora-agent-sim --bind 10.77.0.2 .*$stop_dir/"); do ps -o uid= -p "$p"; done | tr -d ' ' | sort | tr '\n' ' ')"
started=$SECONDS
kill -TERM "$pid"
sleep 0.05
kill -TERM "$pid" 2>/dev/null || true
rc=0
wait "$pid" || rc=$?
[ "$rc" -eq 143 ] || fail "stopped demo.sh ended with $rc: $(cat "$tmp/stop.out")"
(( SECONDS - started < 10 )) || fail "demo.sh took $((SECONDS - started)) s to stop"
grep -q "demo.sh: done" "$tmp/stop.out" || fail "no teardown: $(cat "$tmp/stop.out")"
left_nothing "$tmp/stop.out"
[ "$sim_uids" = "$want_uid $want_uid $want_uid $want_uid " ] ||
    fail "the demo's simulators ran as uids [$sim_uids], expected four of uid $want_uid"
echo "demo test: ok"
