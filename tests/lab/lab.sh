#!/usr/bin/env bash
# A lab of test hosts in network namespaces (root only).
#
#   lab.sh up [--if-root]      build the lab (tears down a previous one first)
#   lab.sh down [--if-root]    remove it, also when only half built
#   lab.sh exec HOST CMD...    run CMD inside HOST (a, b, r1, r2, c, sw)
#   lab.sh status              show the lab; exit 0 when every host is there
#
# Names start with $ZELMORA_LAB (default "lab"), so several labs can live on
# one machine: lab-sw, lab-a, ... The addresses repeat between labs, which is
# fine because every lab is its own set of isolated namespaces.
#
# Shape:
#   PREFIX-sw  bridge br0
#   PREFIX-a   10.77.0.1    the console side        02:77:0a:00:00:01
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

PREFIX="${ZELMORA_LAB:-lab}"
if [[ ! "$PREFIX" =~ ^[a-z][a-z0-9_]{0,15}$ ]]; then
    echo "lab.sh: ZELMORA_LAB must be 1-16 lowercase letters, digits or '_', starting with a letter" >&2
    exit 2
fi
HOSTS=(sw a b r1 r2 c)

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
}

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

cmd="${1:-}"
[ $# -gt 0 ] && shift
IF_ROOT=0
if [ "${1:-}" = "--if-root" ]; then IF_ROOT=1; shift; fi

case "$cmd" in
    up)
        need_root
        # A half-built lab is worse than none: remove what was made on failure.
        trap 'rc=$?; if [ $rc -ne 0 ]; then lab_down; echo "lab.sh: up failed, lab removed" >&2; fi; exit $rc' EXIT
        lab_up
        ;;
    down)
        need_root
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
        echo "usage: lab.sh up|down|status [--if-root] | exec HOST CMD..." >&2
        exit 2
        ;;
esac
