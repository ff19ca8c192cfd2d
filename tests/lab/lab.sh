#!/usr/bin/env bash
# A lab of test hosts in network namespaces (root only).
#
#   lab.sh up [OPTIONS]        build the lab (replaces an earlier lab of the same owner)
#   lab.sh down [OPTIONS]      remove it, also when only half built
#   lab.sh exec [OPTIONS] HOST CMD...   run CMD inside HOST (a, b, r1, r2, c, sw)
#   lab.sh status [OPTIONS]    show the lab and its owner; exit 0 when every host is there
# Options:
#   --if-root      without root, say so and succeed without doing anything
#   --force        "down" removes the lab also when another owner made it
#   --build DIR    the prefix and owner of build tree DIR (its CMakeCache.txt),
#                  e.g. to remove the lab of an interrupted test run
#
# Names start with $ZELMORA_LAB (default "lab"), so several labs can live on
# one machine: lab-sw, lab-a, ... The addresses repeat between labs, which is
# fine because every lab is its own set of isolated namespaces. A build tree
# gives its tests a prefix of its own (tests/cmake/LabTest.cmake).
#
# Every lab records its owner in /run/zelmora-lab/PREFIX: $ZELMORA_LAB_OWNER
# (a build tree sets its own path), else this checkout's folder. "up" replaces
# only a lab of the same owner and refuses one of another owner; "down" leaves
# another owner's lab alone unless given --force. A lab with no record (made
# by hand, or by an older lab.sh) counts as nobody's: "down" removes it, "up"
# refuses it.
#
# Shape:
#   PREFIX-sw  bridge br0
#   PREFIX-a   10.77.0.1    the console side        02:77:0a:00:00:01
#              (10.77.9.0/24 is an unreachable route there)
#   PREFIX-b   10.77.0.2    an agent host           02:77:0a:00:00:02
#   PREFIX-r1  10.77.0.254  router, on the bridge   02:77:0a:00:00:fe
#              10.77.1.1    towards r2              02:77:0a:00:01:01
#   PREFIX-r2  10.77.1.2    towards r1              02:77:0a:00:01:02
#              10.77.2.254  towards c               02:77:0a:00:02:fe
#   PREFIX-c   10.77.2.1    two routed hops away    02:77:0a:00:02:01
#
# Every link is created from inside the namespaces, so the machine's own
# namespace, its interfaces and its /etc/hosts are never touched. Each
# namespace gets /etc/netns/NS/{hosts,resolv.conf}: `ip netns exec` shows them
# to its process as /etc/hosts and /etc/resolv.conf. The resolver names
# 127.0.0.1, where nothing listens, so an unknown name fails at once and the
# machine's own DNS is never asked.
set -euo pipefail

cmd="${1:-}"
[ $# -gt 0 ] && shift
IF_ROOT=0
FORCE=0
while [ $# -gt 0 ]; do
    case "$1" in
        --if-root) IF_ROOT=1; shift ;;
        --force) FORCE=1; shift ;;
        --build)
            cache="${2:-}/CMakeCache.txt"
            [ -f "$cache" ] || { echo "lab.sh: no $cache" >&2; exit 2; }
            ZELMORA_LAB="$(sed -n 's/^ZELMORA_LAB_PREFIX:INTERNAL=//p' "$cache")"
            ZELMORA_LAB_OWNER="$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$cache")"
            [ -n "$ZELMORA_LAB" ] || { echo "lab.sh: $cache names no lab prefix" >&2; exit 2; }
            shift 2 ;;
        *) break ;;
    esac
done

PREFIX="${ZELMORA_LAB:-lab}"
if [[ ! "$PREFIX" =~ ^[a-z][a-z0-9_]{0,15}$ ]]; then
    echo "lab.sh: ZELMORA_LAB must be 1-16 lowercase letters, digits or '_', starting with a letter" >&2
    exit 2
fi
HOSTS=(sw a b r1 r2 c)
OWNER_DIR=/run/zelmora-lab
OWNER_FILE="$OWNER_DIR/$PREFIX"
OWNER="${ZELMORA_LAB_OWNER:-$(cd "$(dirname "$0")/../.." && pwd -P)}"

ns() { echo "${PREFIX}-$1"; }

need_root() {
    if [ "$(id -u)" -ne 0 ]; then
        if [ "${IF_ROOT:-0}" = 1 ]; then
            echo "lab.sh: not root, the network lab is not built; lab tests will skip"
            exit 0
        fi
        echo "lab.sh: the network lab needs root" >&2
        exit 1
    fi
}

in_ns() { local n; n="$(ns "$1")"; shift; ip netns exec "$n" "$@"; }

lab_down() {
    local h n pids
    for h in "${HOSTS[@]}"; do
        n="$(ns "$h")"
        if [ -e "/run/netns/$n" ]; then
            # Processes left in the namespace would keep its interfaces alive.
            pids="$(ip netns pids "$n" 2>/dev/null || true)"
            if [ -n "$pids" ]; then
                # shellcheck disable=SC2086
                kill -9 $pids 2>/dev/null || true
            fi
            ip netns del "$n" 2>/dev/null || true
        fi
        rm -rf "/etc/netns/$n"
    done
    rm -f "$OWNER_FILE"
}

# True when any namespace of the lab exists.
lab_exists() {
    local h
    for h in "${HOSTS[@]}"; do
        [ -e "/run/netns/$(ns "$h")" ] && return 0
    done
    return 1
}

# One "up" or "down" at a time on the machine: the owner check and the
# building or removing that follows it are one step.
take_lock() {
    mkdir -p "$OWNER_DIR"
    exec 9>"$OWNER_DIR/.lock"
    flock 9
}

# The recorded owner, or empty.
lab_owner() { cat "$OWNER_FILE" 2>/dev/null || true; }

write_netns_files() {
    local h n
    for h in "${HOSTS[@]}"; do
        n="$(ns "$h")"
        mkdir -p "/etc/netns/$n"
        cat >"/etc/netns/$n/hosts" <<'EOF'
127.0.0.1	localhost
::1	localhost ip6-localhost ip6-loopback
10.77.0.1	host-a
10.77.0.2	host-b
10.77.0.254	router-1
10.77.1.1	router-1
10.77.1.2	router-2
10.77.2.254	router-2
10.77.2.1	host-c
10.77.0.2	multi
10.77.0.3	multi
10.77.0.3	multi-reversed
10.77.0.2	multi-reversed
EOF
        printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"/etc/netns/$n/resolv.conf"
    done
}

# link HOST-A IF-A HOST-B IF-B: a veth pair between two namespaces, made in
# the first one and its peer moved straight into the second.
link() {
    ip -n "$(ns "$1")" link add "$2" type veth peer name "$4" netns "$(ns "$3")"
}

# addr HOST IF MAC CIDR
addr() {
    local n; n="$(ns "$1")"
    ip -n "$n" link set "$2" address "$3"
    ip -n "$n" addr add "$4" dev "$2"
    ip -n "$n" link set "$2" up
}

lab_up() {
    local h n
    lab_down
    # Recorded before the first namespace, so even a half-built lab has an owner.
    mkdir -p "$OWNER_DIR"
    printf '%s\n' "$OWNER" >"$OWNER_FILE"
    for h in "${HOSTS[@]}"; do
        n="$(ns "$h")"
        ip netns add "$n"
        ip -n "$n" link set lo up
        # IPv4 only: no IPv6 autoconfiguration chatter on the lab's links.
        in_ns "$h" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
    done
    write_netns_files

    # The switch.
    ip -n "$(ns sw)" link add br0 type bridge stp_state 0 forward_delay 0
    ip -n "$(ns sw)" link set br0 up
    for h in a b r1; do
        link sw "p-$h" "$h" eth0
        ip -n "$(ns sw)" link set "p-$h" master br0
        ip -n "$(ns sw)" link set "p-$h" up
    done
    link r1 eth1 r2 eth0
    link r2 eth1 c eth0

    addr a eth0 02:77:0a:00:00:01 10.77.0.1/24
    addr b eth0 02:77:0a:00:00:02 10.77.0.2/24
    addr r1 eth0 02:77:0a:00:00:fe 10.77.0.254/24
    addr r1 eth1 02:77:0a:00:01:01 10.77.1.1/24
    addr r2 eth0 02:77:0a:00:01:02 10.77.1.2/24
    addr r2 eth1 02:77:0a:00:02:fe 10.77.2.254/24
    addr c eth0 02:77:0a:00:02:01 10.77.2.1/24

    ip -n "$(ns a)" route add default via 10.77.0.254
    # A network the console side may not send to at all: a send there fails
    # at once ("No route to host") instead of going out unanswered.
    ip -n "$(ns a)" route add unreachable 10.77.9.0/24
    ip -n "$(ns b)" route add default via 10.77.0.254
    ip -n "$(ns r1)" route add 10.77.2.0/24 via 10.77.1.2
    ip -n "$(ns r2)" route add default via 10.77.1.1
    ip -n "$(ns c)" route add default via 10.77.2.254

    for h in r1 r2; do
        # Forward, and answer every probe of a trace: the default rate limit
        # turns the second trace in a row into "*".
        in_ns "$h" sysctl -qw net.ipv4.ip_forward=1 net.ipv4.icmp_ratelimit=0
    done
    # An ordinary user may open a ping socket on the console side.
    in_ns a sysctl -qw net.ipv4.ping_group_range="0 2147483647"
    echo "lab $PREFIX is up"
}

lab_status() {
    local h n ok=0
    if [ -e "$OWNER_FILE" ]; then echo "lab $PREFIX, owner $(lab_owner)"; fi
    for h in "${HOSTS[@]}"; do
        n="$(ns "$h")"
        if [ -e "/run/netns/$n" ]; then
            echo "== $n"
            ip -n "$n" -brief addr show | sed 's/^/   /'
        else
            echo "== $n missing"
            ok=1
        fi
    done
    return $ok
}

case "$cmd" in
    up)
        need_root
        take_lock
        if lab_exists || [ -e "$OWNER_FILE" ]; then
            owner="$(lab_owner)"
            if [ "$owner" != "$OWNER" ]; then
                echo "lab.sh: lab $PREFIX already exists, owned by ${owner:-nobody known}; left alone." >&2
                echo "lab.sh: use another ZELMORA_LAB, or remove it: ZELMORA_LAB=$PREFIX $0 down --force" >&2
                exit 1
            fi
        fi
        # A half-built lab is worse than none: remove what was made on failure.
        trap 'rc=$?; if [ $rc -ne 0 ]; then lab_down; echo "lab.sh: up failed, lab removed" >&2; fi; exit $rc' EXIT
        lab_up
        ;;
    down)
        need_root
        take_lock
        owner="$(lab_owner)"
        if [ -n "$owner" ] && [ "$owner" != "$OWNER" ] && [ "$FORCE" != 1 ]; then
            echo "lab.sh: lab $PREFIX is owned by $owner; left alone (--force removes it)" >&2
            exit 1
        fi
        lab_down
        echo "lab $PREFIX is down"
        ;;
    exec)
        need_root
        [ $# -ge 2 ] || { echo "usage: lab.sh exec HOST CMD..." >&2; exit 2; }
        host="$1"; shift
        case " ${HOSTS[*]} " in
            *" $host "*) ;;
            *) echo "lab.sh: unknown host '$host' (one of: ${HOSTS[*]})" >&2; exit 2 ;;
        esac
        n="$(ns "$host")"
        exec ip netns exec "$n" env ZELMORA_LAB="$PREFIX" ZELMORA_LAB_HOST="$host" "$@"
        ;;
    status)
        lab_status
        ;;
    *)
        echo "usage: lab.sh up|down|status [--if-root] [--force] [--build DIR] | exec [--build DIR] HOST CMD..." >&2
        exit 2
        ;;
esac
