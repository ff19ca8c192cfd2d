#!/usr/bin/env bash
# The nightly service of the package's examples: systemd accepts the units,
# the README shows them as they are packaged, and zelmora-batch does its work
# inside the sandbox the service gives it. That sandbox is rebuilt here as
# systemd builds it (a mount namespace where the data folder is read-only and
# each ReadWritePaths entry a writable bind mount), for a member of the data
# folder's group, in lab host a against an agent simulator on host b.
# Root only (mounts, other uids, the lab).
#   test_nightly_unit.sh SOURCE_DIR ZELMORA_BATCH AGENT_SIM SETUP DEMO_LIST
set -uo pipefail
src=$1 batch_build=$2 sim=$3 setup=$4 demo_list=$5
skip() { echo "SKIP: $*"; exit 77; }
fail=0
bad() { echo "FAIL: $*"; fail=1; }
unit="$src/packaging/examples/zelmora-nightly.service"
timer="$src/packaging/examples/zelmora-nightly.timer"
tmp=$(mktemp -d)
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

# 1. The README's units are the packaged ones (from [Unit] on; the packaged
# service says more in its leading comment).
from_unit() { sed -n '/^\[Unit\]/,$p' "$1"; }
readme_block() { # the ini block that starts with "# /etc/systemd/system/NAME"
    awk -v name="# /etc/systemd/system/$1" '
        $0 == name { on = 1; next }
        on && /^```/ { exit }
        on { print }' "$src/README.md" | sed -n '/^\[Unit\]/,$p'
}
for f in "$unit" "$timer"; do
    name=$(basename "$f")
    diff <(readme_block "$name") <(from_unit "$f") > "$tmp/readme.diff" ||
        bad "README's $name differs from packaging/examples/$name: $(cat "$tmp/readme.diff")"
done

# 2. systemd accepts them (the program named where this build has it).
if command -v systemd-analyze >/dev/null; then
    mkdir "$tmp/units"
    sed "s|^ExecStart=/usr/bin/zelmora-batch |ExecStart=$batch_build |" "$unit" > "$tmp/units/zelmora-nightly.service"
    cp "$timer" "$tmp/units/"
    if ! out=$(systemd-analyze verify "$tmp/units/zelmora-nightly.service" "$tmp/units/zelmora-nightly.timer" 2>&1) ||
        [ -n "$out" ]; then
        bad "systemd-analyze verify: $out"
    fi
else
    echo "note: no systemd-analyze here; the units are not verified"
fi

[ "$(id -u)" -eq 0 ] || { [ "$fail" = 0 ] && skip "the sandboxed run needs root (mounts, other uids, the lab)"; exit 1; }
lab_a="${ZELMORA_LAB:-lab}-a" lab_b="${ZELMORA_LAB:-lab}-b"
[ -e "/run/netns/$lab_a" ] || skip "network lab host $lab_a is not up (tests/lab/lab.sh up)"

# The data folder as the package makes it, for group 64030; a member, 64031.
gid=64030 uid=64031
data="$tmp/data"
chmod 0755 "$tmp"
mkdir -p "$tmp/xdg/Zelmora"
# (Settings of its own: this machine may have the package's.)
XDG_CONFIG_HOME="$tmp/setup-config" XDG_CONFIG_DIRS="$tmp/setup-xdg" "$setup" --data-dir "$data" >/dev/null ||
    bad "zelmora-setup failed"
[ -d "$data/MACRO" ] || { bad "zelmora-setup made no data folder"; exit 1; }
"$demo_list" --selection "$data/MACRO/nightly.pac" 10.77.0.2 "" 5797 "" "" >/dev/null || bad "no macro written"
chgrp -R "$gid" "$data"
# The service reads the system-wide settings only (ProtectHome hides any home).
conf="$tmp/xdg/Zelmora/Zelmora.conf"
printf '[General]\nDirAdmin=%s\nLangAdmin=0\n' "$data" > "$conf"
chmod -R a+rX "$tmp/xdg"
# A copy the member can reach (the build tree may sit in a private home).
cp "$batch_build" "$tmp/zelmora-batch"
chmod 0755 "$tmp/zelmora-batch"

ip netns exec "$lab_b" "$sim" --bind 10.77.0.2 --port 5797 --name PC-NIGHT > "$tmp/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do grep -q '^PORT ' "$tmp/sim.out" && break; sleep 0.1; done
grep -q '^PORT ' "$tmp/sim.out" || { bad "the simulator did not start: $(cat "$tmp/sim.out")"; exit 1; }

# The writable paths the unit names, moved from /var/lib/zelmora to $data.
writable=()
while read -r p; do
    p=${p#-}
    writable+=("$data${p#/var/lib/zelmora}")
done < <(sed -n 's/^ReadWritePaths=//p' "$unit" | tr ' ' '\n' | grep .)
[ "${#writable[@]}" -gt 0 ] || bad "the unit names no ReadWritePaths"

# One night: the data folder read-only but for the unit's writable paths
# (those that exist, as "-" asks), as the member, inside lab host a.
night() { # output file prefix
    local binds="" w
    for w in "${writable[@]}"; do binds+="[ -e '$w' ] && mount --bind '$w' '$w'; "; done
    ip netns exec "$lab_a" unshare -m sh -c "mount --bind '$data' '$data' && $binds mount -o remount,bind,ro '$data' &&
        exec setpriv --reuid=$uid --regid=$gid --clear-groups env -i HOME=/nonexistent PATH=/usr/bin:/bin \
            XDG_CONFIG_DIRS='$tmp/xdg' '$tmp/zelmora-batch' --macro nightly" > "$1.out" 2> "$1.err"
}
# 3. No audit.log yet: nothing can make it, so the run says so and its
# entries go to standard error (the service's journal); its work is done.
rc=0
night "$tmp/first" || rc=$?
[ "$rc" -eq 0 ] || bad "a night without audit.log ended with $rc: $(cat "$tmp/first.err")"
grep -q 'the audit journal could not be written' "$tmp/first.err" ||
    bad "a night without audit.log did not say where its audit entries went: $(cat "$tmp/first.err")"
grep -q '"action":"device"' "$tmp/first.err" || bad "the night's audit entries were lost: $(cat "$tmp/first.err")"
[ ! -e "$data/audit.log" ] || bad "the sandboxed night made audit.log"

# 4. With audit.log (as the first console's entry makes it): written.
install -m 0660 -g "$gid" /dev/null "$data/audit.log"
rc=0
night "$tmp/second" || rc=$?
[ "$rc" -eq 0 ] || bad "a night with audit.log ended with $rc: $(cat "$tmp/second.err")"
grep -q 'could not be written' "$tmp/second.err" && bad "the night could not write audit.log: $(cat "$tmp/second.err")"
grep -q '"program":"zelmora-batch".*"action":"device"' "$data/audit.log" ||
    bad "the night's entries are not in audit.log: $(cat "$data/audit.log")"

# 5. audit.log past its size: the sandbox cannot rename it away, so the night
# appends to it as it is (a console that may rotate it does so later).
printf 'AuditMaxBytes=4096\n' >> "$conf"
last=$(tail -n 1 "$data/audit.log")
while [ "$(stat -c %s "$data/audit.log")" -le 5000 ]; do printf '%s\n' "$last" >> "$data/audit.log"; done
size_before=$(stat -c %s "$data/audit.log")
rc=0
night "$tmp/third" || rc=$?
[ "$rc" -eq 0 ] || bad "a night with a full audit.log ended with $rc: $(cat "$tmp/third.err")"
grep -q 'could not be written' "$tmp/third.err" &&
    bad "a full audit.log was not appended to: $(cat "$tmp/third.err")"
[ "$(stat -c %s "$data/audit.log")" -gt "$size_before" ] || bad "nothing appended to the full audit.log"
[ "$(find "$data" -name 'audit*' | wc -l)" = 1 ] || bad "a rotated log appeared: $(ls "$data")"

[ "$fail" = 0 ] && echo "nightly units verified; the sandboxed night writes audit.log alone"
exit $fail
