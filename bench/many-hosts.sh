#!/usr/bin/env bash
# Many agent hosts for the parallel batch benchmark, added to a running lab
# (tests/lab/lab.sh up first; root only):
#
#   bench/many-hosts.sh up [COUNT]    COUNT hosts (default 250), 10.77.4.1 ... on the lab's switch
#   bench/many-hosts.sh down [COUNT]  removes them again
#
# Host i is the namespace $ZELMORA_LAB-m<i> with 10.77.4.<i>/24 on a port of
# the switch, on the console's link: the console side (host a) gets
# 10.77.4.254/24 beside its own address, so every host answers ARP.
set -euo pipefail
PREFIX="${ZELMORA_LAB:-lab}"
COUNT="${2:-250}"
if (( COUNT < 1 || COUNT > 253 )); then
    echo "many-hosts.sh: COUNT must be 1..253" >&2
    exit 2
fi
[ "$(id -u)" -eq 0 ] || { echo "many-hosts.sh: needs root" >&2; exit 1; }

down() {
    local i n
    for ((i = 1; i <= 253; i++)); do
        n="$PREFIX-m$i"
        [ -e "/run/netns/$n" ] || continue
        ip netns pids "$n" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
        ip netns del "$n" 2>/dev/null || true
    done
    ip -n "$PREFIX-a" addr del 10.77.4.254/24 dev eth0 2>/dev/null || true
}

up() {
    if [ ! -e "/run/netns/$PREFIX-sw" ] || [ ! -e "/run/netns/$PREFIX-a" ]; then
        echo "many-hosts.sh: lab $PREFIX is not up (tests/lab/lab.sh up)" >&2
        exit 1
    fi
    down
    local i n
    for ((i = 1; i <= COUNT; i++)); do
        echo "netns add $PREFIX-m$i"
    done | ip -batch -
    for ((i = 1; i <= COUNT; i++)); do
        n="$PREFIX-m$i"
        echo "link add q$i type veth peer name eth0 netns $n"
        echo "link set q$i master br0"
        echo "link set q$i up"
    done | ip -n "$PREFIX-sw" -batch -
    for ((i = 1; i <= COUNT; i++)); do
        n="$PREFIX-m$i"
        printf 'link set lo up\naddr add 10.77.4.%d/24 dev eth0\nlink set eth0 up\n' "$i" | ip -n "$n" -batch -
    done
    ip -n "$PREFIX-a" addr add 10.77.4.254/24 dev eth0
    echo "$COUNT hosts up: $PREFIX-m1 .. $PREFIX-m$COUNT"
}

case "${1:-}" in
up) up ;;
down) down; echo "hosts down" ;;
*) echo "usage: many-hosts.sh up|down [COUNT]" >&2; exit 2 ;;
esac
