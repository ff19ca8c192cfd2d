#!/usr/bin/env bash
# Runs a test program inside one host of the network lab:
#   lab-run.sh HOST [--nobody [--copy FILE]...] -- PROGRAM ARGS...
# --nobody drops to uid/gid 65534 inside the namespace, for tests of what an
# ordinary user may do. That user may not reach the build tree (a checkout in
# a 0700 home), so the program runs from a copy in a fresh temporary folder of
# that user's, together with each --copy FILE (file capabilities kept) and the
# test's home folder ($ZELMORA_TEST_HOME, which the HOME and XDG variables are
# moved along with); ZELMORA_LAB_COPY_DIR names the folder, removed afterwards.
# Without root or without the lab the program runs where it is, and its lab
# cases skip (LabSupport.h tells them why).
set -euo pipefail
PREFIX="${ZELMORA_LAB:-lab}"
host="$1"; shift
nobody=0
copies=()
if [ "${1:-}" = "--nobody" ]; then
    nobody=1; shift
    while [ "${1:-}" = "--copy" ]; do copies+=("$2"); shift 2; done
fi
[ "${1:-}" = "--" ] && shift
ns="${PREFIX}-${host}"
if [ "$(id -u)" -ne 0 ] || [ ! -e "/run/netns/$ns" ]; then
    echo "lab-run.sh: lab host $ns not available; running outside the lab" >&2
    exec "$@"
fi
if [ "$nobody" = 0 ]; then
    exec ip netns exec "$ns" env ZELMORA_LAB_HOST="$host" "$@"
fi

dir="$(mktemp -d "${TMPDIR:-/tmp}/zelmora-nobody.XXXXXX")"
child=
cleanup() { rm -rf "$dir"; }
trap cleanup EXIT
trap '[ -n "$child" ] && kill -TERM "$child" 2>/dev/null; exit 143' TERM
trap '[ -n "$child" ] && kill -INT "$child" 2>/dev/null; exit 130' INT

# copy FILE: into the folder, owned by root as the original (chown would drop
# the capabilities), with the file capabilities it has.
copy() {
    local target caps
    target="$dir/$(basename "$1")"
    cp "$1" "$target"
    caps="$(getcap "$1" 2>/dev/null | sed -n 's/^[^ ]* //p')"
    if [ -n "$caps" ]; then setcap "$caps" "$target"; fi
}
program="$1"; shift
copy "$program"
for f in "${copies[@]}"; do copy "$f"; done
envs=(ZELMORA_LAB_HOST="$host" ZELMORA_LAB_COPY_DIR="$dir")
if [ -n "${ZELMORA_TEST_HOME:-}" ] && [ -d "$ZELMORA_TEST_HOME" ]; then
    # The test's own home and settings folders, writable after the drop.
    cp -a "$ZELMORA_TEST_HOME" "$dir/home"
    chown -R 65534:65534 "$dir/home"
    for v in HOME XDG_CONFIG_HOME XDG_CONFIG_DIRS XDG_RUNTIME_DIR XDG_DATA_HOME XDG_CACHE_HOME ZELMORA_TEST_HOME; do
        val="${!v:-}"
        case "$val" in
            "$ZELMORA_TEST_HOME"|"$ZELMORA_TEST_HOME"/*) envs+=("$v=$dir/home${val#"$ZELMORA_TEST_HOME"}") ;;
        esac
    done
fi
chown 65534:65534 "$dir"
chmod 0700 "$dir"
cd "$dir"
ip netns exec "$ns" env "${envs[@]}" \
    setpriv --reuid=65534 --regid=65534 --clear-groups "$dir/$(basename "$program")" "$@" &
child=$!
rc=0
wait "$child" || rc=$?
child=
exit "$rc"
