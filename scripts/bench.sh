#!/usr/bin/env bash
# Runs every benchmark and prints one table: each figure beside the reference
# measured in the same run, and their ratio. Benchmarks are never part of
# CTest. The lab ones (connect, batch, ping) need root and bring up their own
# network lab (prefix $ZELMORA_LAB, default "bench" and six hex digits of a
# hash of the build folder, so it never meets a test run's lab); without root
# they are listed as skipped.
#   scripts/bench.sh            build (default preset) and run
#   BENCH_BUILD_DIR=dir scripts/bench.sh   use another build folder
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BENCH_BUILD_DIR:-build}"
export ZELMORA_LAB="${ZELMORA_LAB:-bench$(printf '%s' "$PWD/$build" | sha1sum | cut -c1-6)}"
export ZELMORA_LAB_OWNER="$PWD/$build (bench.sh)"
out="$(mktemp -d -t zelmora-bench.XXXXXX)"
[[ -f "$build/CMakeCache.txt" ]] || cmake --preset default >/dev/null
cmake --build "$build" --target bench_list_fill bench_records bench_agent bench_connect bench_pack bench_tools bench_helper_rate >/dev/null

lab=0
if [[ "$(id -u)" -eq 0 ]]; then
    trap 'tests/lab/lab.sh down >/dev/null 2>&1 || true' EXIT
    tests/lab/lab.sh up >/dev/null && lab=1
fi
run() { # name, then the command
    local name="$1"; shift
    echo "running $name ..." >&2
    "$@" >"$out/$name.txt" 2>"$out/$name.err" || echo "$name failed, see $out/$name.err" >&2
}
inlab() { tests/lab/lab-run.sh a -- "$@"; }
export QT_QPA_PLATFORM=offscreen
run list_fill "$build/bench/bench_list_fill"
run records "$build/bench/bench_records"
run agent "$build/bench/bench_agent"
if (( lab )); then
    run connect inlab "$build/bench/bench_connect"
    run pack inlab "$build/bench/bench_pack"
    run tools inlab "$build/bench/bench_tools"
    run helper_rate "$build/bench/bench_helper_rate"
fi

row() { printf '| %-40s | %-22s | %-38s | %-7s |\n' "$@"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
skipped="skipped (needs root for the lab)"
echo
row "benchmark" "figure" "reference (same run)" "ratio"
row "----------------------------------------" "----------------------" "--------------------------------------" "-------"
f="$out/list_fill.txt"
fill1k=$(awk '$1 == 1000 { print $3 }' "$f")
for n in 1000 10000 100000; do
    read -r parse fill < <(awk -v n="$n" '$1 == n { print $2, $3 }' "$f")
    row "list load $n (parse + fill)" "$parse + $fill ms" "1,000 records x $((n / 1000)): $(awk -v a="$fill1k" -v k="$((n / 1000))" 'BEGIN{printf "%.1f", a*k}') ms" \
        "$(awk -v a="$fill" -v b="$fill1k" -v k="$((n / 1000))" 'BEGIN{printf "%.2f", a/(b*k)}')"
done
f="$out/records.txt"
copy=$(awk '/plain copy/ { print $(NF-1) }' "$f")
delzap=$(awk '/^Del_zap/ { print $(NF-3) }' "$f")
row "Del_zap on 100,000 records" "$delzap ms" "plain copy of the file: $copy ms" "$(ratio "$delzap" "$copy")"
remove=$(awk '/ComputerFile::remove/ { print $(NF-3) }' "$f")
row "  of it ComputerFile::remove alone" "$remove ms" "plain copy of the file: $copy ms" "$(ratio "$remove" "$copy")"
empty=$(awk '/empty list/ { print $(NF-1) }' "$f")
tenk=$(awk '/10,000 records/ { print $6 }' "$f")
row "idle console RSS, 10,000 records" "$tenk MB" "empty list: $empty MB" "$(ratio "$tenk" "$empty")"
f="$out/agent.txt"
echo_us=$(awk '/bare TCP echo/ { print $(NF-1) }' "$f")
agent_us=$(awk '/agent exchange/ { print $(NF-1) }' "$f")
row "one protocol exchange (median)" "$agent_us us" "bare TCP round trip: $echo_us us" "$(awk '/ratio exchange/ { print $NF }' "$f")"
if (( lab )); then
    f="$out/connect.txt"
    med=$(awk '/overhead above/ { for (i = 1; i <= NF; i++) if ($i == "median") print $(i+1) }' "$f" | tr -d ,)
    row "Connect to device window (median)" "$(awk -v m="$med" 'BEGIN{printf "%.1f", 2100 + m}') ms" "floor of pauses: 2100 ms" \
        "$(awk -v m="$med" 'BEGIN{printf "%.3f", (2100 + m) / 2100}')"
    f="$out/pack.txt"
    for opt in "no option" "every option"; do
        read -r pauses runms bare < <(awk -v o="$opt" 'index($0, o) == 1 { n = split(o, w, " "); print $(n+1), $(n+2), $(n+3) }' "$f")
        row "batch run, 50 computers, $opt" "$(awk -v p="$pauses" -v r="$runms" 'BEGIN{printf "%.1f", p + r}') ms" \
            "floor (pauses + answers): $(awk -v p="$pauses" -v b="$bare" 'BEGIN{printf "%.1f", p + b}') ms" \
            "$(awk -v p="$pauses" -v r="$runms" -v b="$bare" 'BEGIN{printf "%.3f", (p + r) / (p + b)}')"
    done
    f="$out/tools.txt"
    ours=$(awk '/^echo engine/ { for (i = 1; i <= NF; i++) if ($i == "median") { print $(i+1); exit } }' "$f")
    theirs=$(awk '/^system ping/ { for (i = 1; i <= NF; i++) if ($i == "median") print $(i+1) }' "$f")
    row "ping RTT in the lab (median)" "$ours us" "system ping: $theirs us" "$(ratio "$ours" "$theirs")"
    f="$out/helper_rate.txt"
    limited=$(awk '/^after the burst/ { print $9 }' "$f")
    burst=$(awk '/^burst/ { print $(NF-2) }' "$f")
    row "ICMP helper flooded, after its burst" "$limited echoes/s" "the burst, unlimited: $burst/s" "$(ratio "$limited" "$burst")"
else
    row "Connect to device window" "$skipped" "" ""
    row "batch run, 50 computers" "$skipped" "" ""
    row "ping RTT" "$skipped" "" ""
    row "ICMP helper flooded" "$skipped" "" ""
fi
echo
echo "raw outputs: $out"
