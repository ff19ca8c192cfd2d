#!/usr/bin/env bash
# Runs a test program inside one host of the network lab:
#   lab-run.sh HOST [--nobody] -- PROGRAM ARGS...
# --nobody drops to uid/gid 65534 inside the namespace, for tests of what an
# ordinary user may do. Without root or without the lab the program runs
# where it is, and its lab cases skip (LabSupport.h tells them why).
set -euo pipefail
PREFIX="${ZELMORA_LAB:-lab}"
host="$1"; shift
nobody=0
if [ "${1:-}" = "--nobody" ]; then nobody=1; shift; fi
[ "${1:-}" = "--" ] && shift
ns="${PREFIX}-${host}"
if [ "$(id -u)" -ne 0 ] || [ ! -e "/run/netns/$ns" ]; then
    echo "lab-run.sh: lab host $ns not available; running outside the lab" >&2
    exec "$@"
fi
if [ "$nobody" = 1 ]; then
    # The test's own home and settings folders must be writable after the drop.
    if [ -n "${ZELMORA_TEST_HOME:-}" ] && [ -d "$ZELMORA_TEST_HOME" ]; then
        chown -R 65534:65534 "$ZELMORA_TEST_HOME"
    fi
    exec ip netns exec "$ns" env ZELMORA_LAB_HOST="$host" \
        setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
fi
exec ip netns exec "$ns" env ZELMORA_LAB_HOST="$host" "$@"
