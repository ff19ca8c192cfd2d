#!/usr/bin/env bash
# The ICMP helper installed as the package installs it (0750 root:GROUP,
# cap_net_raw and cap_dac_override), run by ordinary users: one outside the
# group may not start it; a member may, gets its echo answered, and even so
# cannot attach to it, copy its raw socket out (pidfd_getfd) or open its
# memory; it does not echo to loopback; helpers a member starts one after another share one rate budget,
# which the member can neither read nor reset. A plain process of the
# same user, probed the same way, shows that the probe does reach what is not
# protected. Root only (it installs a copy with a capability), in the network
# lab (its echoes go from host a to host b).
#   test_helper_privilege.sh HELPER STEAL_PROBE
set -uo pipefail
helper_build=$1 probe_build=$2
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root (installs a copy of the helper with cap_net_raw)"
for tool in setcap setpriv; do
    command -v "$tool" >/dev/null || skip "$tool not installed (run scripts/deps.sh)"
done
# Echoes go from lab host a to host b (10.77.0.2), never to this machine's
# own network: the helper refuses loopback.
lab_a="${ZELMORA_LAB:-lab}-a"
[ -e "/run/netns/$lab_a" ] || skip "network lab host $lab_a is not up (tests/lab/lab.sh up)"
in_lab=(ip netns exec "$lab_a")

fail=0
bad() { echo "FAIL: $*"; fail=1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 0755 "$tmp"
# A group number no account has: the administrators' group of this test.
gid=64123
helper=$tmp/zelmora-icmp-helper
probe=$tmp/steal_probe
install -o root -g "$gid" -m 0750 "$helper_build" "$helper"
setcap cap_dac_override,cap_net_raw+ep "$helper" || skip "setcap failed (file system without capabilities?)"
# The budget folder, as the package's tmpfiles.d entry makes it (left for the
# next helper: it is the system's, not this test's).
budget_dir=${3:-/run/zelmora-icmp}
[ -d "$budget_dir" ] || install -d -o root -g root -m 0700 "$budget_dir"
install -m 0755 "$probe_build" "$probe"
# Through a shell: setpriv itself still holds root's file-access rights when
# it starts its command, so a program it starts directly skips the very
# permission check this test is about.
nobody=(setpriv --reuid=65534 --regid=65534)
in_shell=(/bin/sh -c 'exec "$0" "$@"')
member=("${nobody[@]}" --groups="$gid" "${in_shell[@]}")
outsider=("${nobody[@]}" --clear-groups "${in_shell[@]}")

# 1. Outside the group: not even started.
if out=$(printf '' | "${outsider[@]}" "$helper" 2>&1); then
    bad "a user outside the group started the helper: $out"
else
    grep -q 'Permission denied' <<< "$out" || bad "outsider refused, but not by permission: $out"
fi

# 2. A member: it works, but not towards loopback (refused as a broadcast is).
answer=$(printf 'ECHO 10.77.0.2 64 1000 7 32\nECHO 127.0.0.1 64 1000 8 32\n' |
    timeout 10 "${in_lab[@]}" "${member[@]}" "$helper" 2>&1)
grep -q '^READY$' <<< "$answer" || bad "helper as a member: $answer"
grep -q '^REPLY 10\.77\.0\.2 60 64 7 ' <<< "$answer" || bad "no echo reply through the helper: $answer"
grep -qx 'ERROR Permission denied' <<< "$answer" || bad "the helper did not refuse loopback: $answer"

# 3. The same member attacks a running helper: everything refused.
out=$(timeout 30 "${member[@]}" "$probe" -- "$helper")
rc=$?
echo "--- helper:"; echo "$out"
grep -q 'says: READY' <<< "$out" || bad "the probed helper did not start: $out"
[ "$rc" -eq 0 ] || bad "a process of the same user reached the helper (probe status $rc)"

# 4. Control: a plain process of that user is reachable by the same probe.
out=$(timeout 30 "${member[@]}" "$probe" -- /bin/sh -c 'echo READY; exec cat')
rc=$?
echo "--- control:"; echo "$out"
[ "$rc" -eq 7 ] || bad "control: the probe could not reach a plain process (status $rc), so it proves nothing"

# 5. One budget for all helpers of a user: a second helper goes on where the
# first left off (the level, in thousandths of a token, is the file's first
# eight bytes), and the user cannot reach the file to reset it. A uid of this
# test's own, so no other test's budget is spent.
budget_uid=64126
budget="$budget_dir/$budget_uid"
rm -f "$budget"
budget_user=(setpriv --reuid=$budget_uid --regid=$budget_uid --groups="$gid" "${in_shell[@]}")
requests() { for i in $(seq 1 "$1"); do printf 'ECHO 10.77.0.2 64 1000 %d 32\n' "$i"; done; }
requests 300 | timeout 30 "${in_lab[@]}" "${budget_user[@]}" "$helper" > "$tmp/first.out" 2>&1
requests 300 | timeout 60 "${in_lab[@]}" "${budget_user[@]}" "$helper" > "$tmp/second.out" 2>&1
[ "$(grep -c '^REPLY' "$tmp/first.out")" = 300 ] && [ "$(grep -c '^REPLY' "$tmp/second.out")" = 300 ] ||
    bad "budget: not every echo answered: $(head -3 "$tmp/first.out" "$tmp/second.out")"
if [ -f "$budget" ]; then
    level=$(od -An -t d8 -N 8 "$budget" | tr -d ' ')
    # 1,000 tokens less 600 taken, plus what 20 a second gave back meanwhile.
    [ "$level" -lt 650000 ] || bad "budget: the second helper started afresh (level $level of 1000000)"
    [ "$(stat -c '%a %U' "$budget_dir")" = "700 root" ] || bad "budget folder is $(stat -c '%a %U' "$budget_dir")"
    "${budget_user[@]}" /bin/sh -c ": > '$budget'" 2>/dev/null && bad "budget: its user could reset the budget file"
    "${budget_user[@]}" /bin/rm -f "$budget" 2>/dev/null
    [ -f "$budget" ] || bad "budget: its user could remove the budget file"
else
    bad "budget: no budget file $budget after two helpers of uid $budget_uid"
fi
rm -f "$budget"

[ "$fail" = 0 ] && echo "helper refused to outsiders; ptrace, pidfd_getfd and /proc/PID/mem refused to its own user; one rate budget per user"
exit $fail
