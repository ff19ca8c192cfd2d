#!/usr/bin/env bash
# Run by test_demo.sh in the console's place (scripts/demo.sh -- ...): checks
# from lab host a, with the console's settings, that the data folder lists the
# demo's computers and that each simulator answers in its state, then starts
# the real console (offscreen) for a moment.
#   demo_check.sh CONSOLE
set -euo pipefail
console="$1"
fail() { echo "demo check: FAIL: $*" >&2; exit 1; }

conf="$XDG_CONFIG_HOME/Zelmora/Zelmora.conf"
[ -f "$conf" ] || fail "no settings file $conf"
data="$(sed -n 's/^DirAdmin=//p' "$conf" | tr -d '"')"
[ -n "$data" ] || fail "no DirAdmin in $conf"
list="$data/pcdata.dt"
[ -d "$data/MACRO" ] && [ -d "$data/FILES" ] || fail "data folder $data lacks MACRO/ or FILES/"
size="$(stat -c %s "$list")"
[ "$size" -eq $((5 * 1116)) ] || fail "$list holds $size bytes, not five records"
for name in PC-OPEN PC-PASSWORD PC-BLOCKED PC-NO-RESTART PC-ABSENT 10.77.0.99; do
    grep -aq -- "$name" "$list" || fail "$list does not name $name"
done

# ask PORT LINE...: sends each line, prints each reply (CR LF cut).
ask() {
    local port="$1" reply
    shift
    exec 3<>"/dev/tcp/10.77.0.2/$port"
    for line in "$@"; do
        printf '%s\r\n' "$line" >&3
        IFS= read -r -t 5 reply <&3 || fail "no reply to '$line' on port $port"
        printf '%s|' "${reply%$'\r'}"
    done
    printf 'QUIT\r\n' >&3
    exec 3>&-
}
check() { # what, expected, port, lines...
    local what="$1" want="$2" got
    shift 2
    got="$(ask "$@")"
    [ "$got" = "$want" ] || fail "$what: got '$got', expected '$want'"
    echo "demo check: $what: $got"
}
check "open" "0-PC-OPEN|0000|" 5001 Hello 4#status
check "password" "1-PC-PASSWORD|Password - Error|Password - Ok|0000|" 5002 Hello 4#status demo 4#status
check "blocked" "0-PC-BLOCKED|1111|" 5003 Hello 4#status
check "no restart" "0-PC-NO-RESTART|Command - Error|" 5004 Hello QUIT_1

# The console itself starts and stays up with this data folder.
QT_QPA_PLATFORM=offscreen "$console" &
pid=$!
sleep 3
kill -0 "$pid" 2>/dev/null || fail "the console ended at once"
kill "$pid"
wait "$pid" || true
echo "demo check: ok"
