#!/usr/bin/env bash
# The console working within a minute, with no real agents: a small network
# lab (tests/lab/lab.sh), agent simulators in it, a throw-away data folder
# whose computer list names them, and the console started inside the lab with
# that folder. Everything goes when the console ends or on Ctrl+C.
#
#   sudo scripts/demo.sh                 build what the demo needs, then start
#   sudo scripts/demo.sh -- CMD ARGS...  run CMD in the console's place, with the
#                                        console's settings, in the lab (e.g. bash)
# Options: --build-dir DIR (default build), --no-build (use what DIR holds).
#
# The lab is needed because the console proves that a computer is present by
# ARP on the local link, which a simulator on 127.0.0.1 can never answer. The
# console runs in lab host a (10.77.0.1); the simulators listen on host b
# (10.77.0.2), one port per computer:
#   PC-OPEN        5001  no password, every device class enabled
#   PC-PASSWORD    5002  asks for a password: demo
#   PC-BLOCKED     5003  every device class blocked
#   PC-NO-RESTART  5004  refuses restart and turn-off
#   PC-ABSENT      10.77.0.99, where no computer answers
# The lab's prefix is $ZELMORA_DEMO_LAB (default "demo" and six hex digits of
# a hash of this checkout's folder), never a test lab's. Run as root through
# sudo, the console and the simulators run as the user who called sudo.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
    echo "demo.sh: the demo needs root: it builds a small network of namespaces (ip netns), where" >&2
    echo "demo.sh: the console finds the simulated computers by ARP as on a real network." >&2
    echo "demo.sh: run it as: sudo scripts/demo.sh" >&2
    exit 1
fi
cd "$(dirname "$0")/.."
root="$(pwd -P)"
say() { printf 'demo.sh: %s\n' "$*"; }
usage() { sed -n '7,10p' "$0" | sed 's/^# \{0,1\}//' >&2; }

build=build
do_build=1
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build="${2:?--build-dir needs a folder}"; shift 2 ;;
        --no-build) do_build=0; shift ;;
        --) shift; break ;;
        -h|--help) usage; exit 0 ;;
        *) usage; exit 2 ;;
    esac
done

prefix="${ZELMORA_DEMO_LAB:-demo$(printf '%s' "$root" | sha1sum | cut -c1-6)}"
lab=tests/lab/lab.sh

# Who builds and runs the console: the user who called sudo, else root. A build
# made as root would leave that user a build folder they cannot write.
run_uid="${SUDO_UID:-0}"
if ! account="$(getent passwd "$run_uid")"; then
    echo "demo.sh: SUDO_UID is $run_uid, but no account on this machine has that number (getent passwd finds none);" >&2
    echo "demo.sh: run it with sudo from an existing account, or as root with SUDO_UID unset" >&2
    exit 1
fi
run_uid="$(printf '%s\n' "$account" | cut -d: -f3)"
run_gid="${SUDO_GID:-$(printf '%s\n' "$account" | cut -d: -f4)}"
real_home="$(printf '%s\n' "$account" | cut -d: -f6)"
as_user() { setpriv --reuid="$run_uid" --regid="$run_gid" --init-groups env HOME="$real_home" "$@"; }

if [ "$do_build" = 1 ]; then
    say "checking the Debian packages (scripts/deps.sh)"
    scripts/deps.sh
    if [ ! -f "$build/CMakeCache.txt" ]; then
        say "configuring $build/"
        as_user cmake --preset default -B "$build" >/dev/null
    fi
    say "building the console, zelmora-setup, zelmora-batch, the agent simulator, the list writer and the help"
    as_user cmake --build "$build" --target zelmora-admin zelmora-setup zelmora-batch zelmora-agent-sim \
        zelmora-demo-list zelmora_help
fi
console_bin="$build/src/app/zelmora-admin"
for f in "$console_bin" "$build/src/setup/zelmora-setup" "$build/src/batchcli/zelmora-batch" \
    "$build/src/simulator/zelmora-agent-sim" \
    "$build/tests/lab/zelmora-demo-list"; do
    [ -x "$f" ] || { echo "demo.sh: $f is missing (run without --no-build)" >&2; exit 1; }
done
build="$(cd "$build" && pwd -P)"
console_bin="$build/src/app/zelmora-admin"
# Set only now: a configure run would take ZELMORA_LAB as the tests' prefix.
export ZELMORA_LAB="$prefix"
export ZELMORA_LAB_OWNER="demo.sh pid $$ of $root"

tmp=
child=
cleanup() {
    # A second signal (timeout(1) and a terminal signal the whole group) must
    # not cut the teardown short.
    trap - EXIT
    trap '' INT TERM
    if [ -n "$child" ]; then
        kill -TERM "$child" 2>/dev/null || true
        wait "$child" 2>/dev/null || true
    fi
    say "tearing down: simulators, lab $prefix, data folder"
    # Every process left in the lab's namespaces (the simulators) dies with it.
    "$lab" down >/dev/null || true
    [ -n "$tmp" ] && rm -rf "$tmp"
    say "done"
}

# A lab of this prefix that an earlier demo left behind when it was killed.
owner_file="/run/zelmora-lab/$prefix"
if [ -f "$owner_file" ]; then
    old="$(cat "$owner_file")"
    old_pid="$(printf '%s' "$old" | sed -n 's/^demo\.sh pid \([0-9]*\) of .*/\1/p')"
    if [ -n "$old_pid" ] && ! kill -0 "$old_pid" 2>/dev/null; then
        say "removing the lab of an earlier demo that did not end ($old)"
        "$lab" down --force >/dev/null
    fi
fi

say "bringing up lab $prefix (network namespaces $prefix-a, $prefix-b, ...)"
"$lab" up >/dev/null
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

tmp="$(mktemp -d -t zelmora-demo.XXXXXX)"
data="$tmp/data"
mkdir -p "$tmp/config" "$tmp/xdg" "$tmp/run"
chmod 0700 "$tmp/run"
export XDG_CONFIG_HOME="$tmp/config" XDG_CONFIG_DIRS="$tmp/xdg"

say "starting the agent simulators in lab host b (10.77.0.2)"
# As the console is: the user who called sudo. The simulators serve the lab's
# network and need no right of root. Each appends to a transcript of that
# user's made here; the folder stays root's until its content is written, so
# nothing of root's below is made where that user may put links.
chmod 0711 "$tmp"
sim() { # port, name, more options
    local port="$1" name="$2"
    shift 2
    install -m 0600 -o "$run_uid" -g "$run_gid" /dev/null "$tmp/$name.transcript"
    ip netns exec "$prefix-b" setpriv --reuid="$run_uid" --regid="$run_gid" --init-groups \
        "$build/src/simulator/zelmora-agent-sim" --bind 10.77.0.2 --port "$port" \
        --name "$name" --transcript "$tmp/$name.transcript" "$@" >"$tmp/$name.out" 2>&1 &
    # Not this shell's job any more: the lab's removal ends it, without a "Killed" line.
    disown $!
}
sim 5001 PC-OPEN
sim 5002 PC-PASSWORD --password demo
sim 5003 PC-BLOCKED --status 1111
sim 5004 PC-NO-RESTART --refuse-restart
for name in PC-OPEN PC-PASSWORD PC-BLOCKED PC-NO-RESTART; do
    for _ in $(seq 50); do
        grep -q '^PORT ' "$tmp/$name.out" 2>/dev/null && break
        sleep 0.1
    done
    grep -q '^PORT ' "$tmp/$name.out" || { echo "demo.sh: simulator $name did not start: $(cat "$tmp/$name.out")" >&2; exit 1; }
done

say "writing the data folder $data"
"$build/src/setup/zelmora-setup" --data-dir "$data" --help-dir "$build/help" >/dev/null
"$build/tests/lab/zelmora-demo-list" "$data/pcdata.dt" \
    10.77.0.2 "" 5001 "" "PC-OPEN: no password" \
    10.77.0.2 "" 5002 "" "PC-PASSWORD: asks for a password: demo" \
    10.77.0.2 "" 5003 "" "PC-BLOCKED: every device class blocked" \
    10.77.0.2 "" 5004 "" "PC-NO-RESTART: refuses restart and turn-off" \
    10.77.0.99 "" 5005 "" "PC-ABSENT: no computer at this address" >/dev/null
# The macro "demo" over the same computers, for zelmora-batch (and the menu).
"$build/tests/lab/zelmora-demo-list" --selection "$data/MACRO/demo.pac" \
    10.77.0.2 "" 5001 "" "" \
    10.77.0.2 "" 5002 demo "" \
    10.77.0.2 "" 5003 "" "" \
    10.77.0.2 "" 5004 "" "" \
    10.77.0.99 "" 5005 "" "" >/dev/null
chown -R "$run_uid:$run_gid" "$tmp"

if [ $# -eq 0 ]; then
    set -- "$console_bin"
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
        say "no DISPLAY or WAYLAND_DISPLAY: the console may not open a window (QT_QPA_PLATFORM=offscreen runs it unseen)"
    fi
fi
cat <<EOF
demo.sh: ready. In the console:
demo.sh:   select PC-OPEN, Connect: the device window shows four enabled classes; switch one
demo.sh:   PC-PASSWORD asks for a password (demo); PC-BLOCKED shows every class blocked
demo.sh:   PC-NO-RESTART refuses Restart; PC-ABSENT is "unavailable" (no ARP answer)
demo.sh:   Package work: tick the rows, pick options, Start: one log over all of them
demo.sh:   the macro "demo" (Macro command menu) makes USB flash read-only and sets the clocks;
demo.sh:   without a window: sudo scripts/demo.sh -- build/src/batchcli/zelmora-batch --macro demo
demo.sh: what the simulators received: $tmp/*.transcript
demo.sh: close the console (or press Ctrl+C here) to end the demo and remove everything
EOF
# The display: HOME moves to the demo's folder (nothing of the user's own is
# written), so the X authority file is named where it is; a runtime folder of
# the user's own (a Wayland socket) stays, else the demo has one.
xauth="${XAUTHORITY:-$real_home/.Xauthority}"
runtime="$tmp/run"
if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -d "$XDG_RUNTIME_DIR" ] && [ "$(stat -c %u "$XDG_RUNTIME_DIR")" = "$run_uid" ]; then
    runtime="$XDG_RUNTIME_DIR"
fi
# In the background, so that a signal to this script is handled at once.
ip netns exec "$prefix-a" env XDG_CONFIG_HOME="$tmp/config" XDG_CONFIG_DIRS="$tmp/xdg" \
    XDG_RUNTIME_DIR="$runtime" XAUTHORITY="$xauth" HOME="$tmp" ZELMORA_LAB="$prefix" ZELMORA_LAB_HOST=a \
    setpriv --reuid="$run_uid" --regid="$run_gid" --init-groups "$@" <&0 &
child=$!
rc=0
wait "$child" || rc=$?
child=
exit "$rc"
