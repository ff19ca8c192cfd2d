#!/usr/bin/env bash
# Runs every benchmark once and prints one table: each figure the median of
# its rounds with the spread (lowest..highest round), beside its reference
# measured in the same rounds, and the median of the rounds' own ratios.
# Benchmarks are built in Release (preset "bench", folder build-bench) and are
# never part of CTest. The lab ones (connect, batch, parallel batch, ping) need root and bring
# up their own network lab (prefix $ZELMORA_LAB, default "bench" and six hex
# digits of a hash of the build folder, so it never meets a test run's lab);
# without root they are listed as skipped.
#   scripts/bench.sh                        configure, build and run
#   BENCH_BUILD_DIR=dir scripts/bench.sh    use another (Release) build folder
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BENCH_BUILD_DIR:-build-bench}"
export ZELMORA_LAB="${ZELMORA_LAB:-bench$(printf '%s' "$PWD/$build" | sha1sum | cut -c1-6)}"
export ZELMORA_LAB_OWNER="$PWD/$build (bench.sh)"
out="$(mktemp -d -t zelmora-bench.XXXXXX)"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    if [[ "$build" == build-bench ]]; then cmake --preset bench >/dev/null
    else cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELMORA_BUILD_TESTS=OFF >/dev/null; fi
fi
type=$(awk -F= '/^CMAKE_BUILD_TYPE:/ { print $2 }' "$build/CMakeCache.txt")
[[ "$type" == Release ]] || echo "warning: $build is a $type build, not Release" >&2
cmake --build "$build" -j "${BENCH_JOBS:-6}" --target bench_list bench_memory bench_agent bench_connect bench_pack \
    bench_tools bench_helper_rate bench_parallel bench_selection bench_log bench_enrol bench_linux_agent bench_fleet >/dev/null
# TLS against plain text on the same agents
cmake --build "$build" -j "${BENCH_JOBS:-6}" --target bench_tls >/dev/null

lab=0
if [[ "$(id -u)" -eq 0 ]]; then
    trap 'bench/many-hosts.sh down >/dev/null 2>&1 || true; tests/lab/lab.sh down >/dev/null 2>&1 || true' EXIT
    tests/lab/lab.sh up >/dev/null && lab=1
fi
run() { # name, then the command
    local name="$1"; shift
    echo "running $name ..." >&2
    "$@" >"$out/$name.txt" 2>"$out/$name.err" || echo "$name failed, see $out/$name.err" >&2
}
inlab() { tests/lab/lab-run.sh a -- "$@"; }
export QT_QPA_PLATFORM=offscreen
run list "$build/bench/bench_list"
run memory "$build/bench/bench_memory"
run agent "$build/bench/bench_agent"
run selection "$build/bench/bench_selection"
run log "$build/bench/bench_log"
# The windows end to end (Add / Edit / Delete, the batch window, a selection loaded in it).
cmake --build "$build" -j "${BENCH_JOBS:-6}" --target bench_windows >/dev/null
run windows "$build/bench/bench_windows"
run enrol "$build/bench/bench_enrol"
run tls "$build/bench/bench_tls"
if (( lab )); then
    run connect inlab "$build/bench/bench_connect"
    run pack inlab "$build/bench/bench_pack"
    run tools inlab "$build/bench/bench_tools"
    run linux_agent inlab "$build/bench/bench_linux_agent"
    # 250 hosts of their own for the parallel runs (about 13 minutes of real pauses).
    if bench/many-hosts.sh up 250 >/dev/null; then
        run parallel inlab "$build/bench/bench_parallel"
        run enrolscan inlab "$build/bench/bench_enrol" --scan
        run tlshosts inlab "$build/bench/bench_tls" --hosts 250
        run fleet inlab "$build/bench/bench_fleet"
        bench/many-hosts.sh down >/dev/null
    fi
    run helper_rate inlab "$build/bench/bench_helper_rate"
fi

# fig FILE KEY FIELD: FIELD 1 median, 2 lowest, 3 highest of a "FIGURE key median low high" line
fig() { awk -v k="$2" -v f="$3" '$1 == "FIGURE" && $2 == k { print $(2 + f) }' "$out/$1.txt"; }
# spread FILE KEY FORMAT: "median (low..high)"
spread() {
    awk -v k="$2" -v fmt="$3" '$1 == "FIGURE" && $2 == k {
        printf fmt " (" fmt ".." fmt ")", $3, $4, $5 }' "$out/$1.txt"
}
row() { printf '| %-38s | %-30s | %-42s | %-24s | %-11s |\n' "$@"; }
skipped="skipped (needs root for the lab)"
echo
echo "Release build, $(nproc) cores; medians of each benchmark's rounds, (lowest..highest round)"
echo
row "benchmark" "figure" "reference, same rounds" "ratio or difference" "target"
row "--------------------------------------" "------------------------------" \
    "------------------------------------------" "------------------------" "-----------"
row "parse, 100,000 records (111.6 MB)" "$(spread list parse_mb_s '%.0f') MB/s" \
    "one read, warm buffer: $(spread list read_mb_s '%.0f') MB/s" "time $(spread list parse_ratio '%.2f') x" ">= 700 MB/s"
row "start to first paint, 100,000 records" "$(spread list paint_100k_ms '%.0f') ms" \
    "empty list: $(spread list paint_empty_ms '%.0f') ms" "+$(spread list paint_extra_ms '%.0f') ms" "<= +250 ms"
row "Delete on 100,000 records" "$(spread list delete_ms '%.0f') ms" \
    "plain copy: $(spread list plain_copy_ms '%.0f') ms" "$(spread list delete_ratio '%.2f') x" "<= 1.5 x"
row "Add on 100,000 records" "$(spread list add_ms '%.0f') ms" "plain copy: $(spread list add_copy_ms '%.0f') ms" \
    "$(spread list add_ratio '%.2f') x" "<= 1.3 x"
row "Edit on 100,000 records" "$(spread list edit_ms '%.0f') ms" "plain copy: $(spread list edit_copy_ms '%.0f') ms" \
    "$(spread list edit_ratio '%.2f') x" "<= 1.3 x"
row "save a selection, 100,000 rows" "$(spread selection save_ms '%.0f') ms" \
    "plain write + fsync: $(spread selection plain_write_ms '%.0f') ms" "$(spread selection save_ratio '%.2f') x" "<= 2 x"
row "open a selection, 100,000 rows" "$(spread selection open_ms '%.0f') ms" \
    "one read, warm buffer: $(spread selection plain_read_ms '%.1f') ms" "$(spread selection open_ratio '%.1f') x" ""
row "type-to-find, 100,000 rows, a keystroke" "$(spread list find_key_ms '%.3f') ms" \
    "search of every row: $(spread list find_generic_key_ms '%.2f') ms" "$(spread list find_ratio '%.3f') x" "<= 2 ms"
row "  first search after a load / an edit" "$(spread list find_first_after_load_ms '%.0f') ms" \
    "after an edit: $(spread list find_first_after_edit_ms '%.2f') ms" "" ""
row "batch log, 1,000,000 lines (UI thread)" "$(spread log log_million_s '%.2f') s" \
    "the hand-over alone: $(spread log handover_million_s '%.2f') s" "+$(spread log log_extra_million_s '%.2f') s" "<= 10 s"
row "  language switch over those lines" "$(spread log log_switch_million_s '%.2f') s" "" "" ""
row "one protocol exchange" "$(spread agent exchange_us '%.1f') us" \
    "blocking TCP round trip: $(spread agent echo_us '%.1f') us" "$(spread agent exchange_ratio '%.2f') x" "<= 1.10 x"
row "one status exchange, TLS" "$(spread tls tls_exchange_us '%.1f') us" \
    "plain text, same agent: $(spread tls plain_exchange_us '%.1f') us" "$(spread tls tls_exchange_ratio '%.2f') x" ""
row "  connect and greeting, TLS" "$(spread tls tls_connect_us '%.0f') us" \
    "plain text, same agent: $(spread tls plain_connect_us '%.0f') us" "$(spread tls tls_connect_ratio '%.1f') x" ""
# The windows as the user sees them (bench_windows).
row "Add, Return to the list's last paint" "$(spread windows e2e_add_ms '%.0f') ms" \
    "plain copy: $(spread windows e2e_add_copy_ms '%.0f') ms" "$(spread windows e2e_add_ratio '%.2f') x" "<= 1.3 x"
row "Edit, Return to the list's last paint" "$(spread windows e2e_edit_ms '%.0f') ms" \
    "plain copy: $(spread windows e2e_edit_copy_ms '%.0f') ms" "$(spread windows e2e_edit_ratio '%.2f') x" "<= 1.3 x"
row "Delete, press to the list's last paint" "$(spread windows e2e_delete_ms '%.0f') ms" \
    "plain copy: $(spread windows e2e_delete_copy_ms '%.0f') ms" "$(spread windows e2e_delete_ratio '%.2f') x" "<= 1.3 x"
row "open the batch window, 100,000 rows" "$(spread windows batch_open_100k_ms '%.0f') ms" \
    "empty list: $(spread windows batch_open_empty_ms '%.0f') ms" "+$(spread windows batch_open_extra_ms '%.0f') ms" "<= +100 ms"
row "  load a selection of 100,000 in it" "$(spread windows batch_load_selection_ms '%.0f') ms" \
    "the core alone: $(spread windows core_open_selection_ms '%.0f') ms" "" "<= 150 ms"
for p in offscreen xcb; do
    [[ -n "$(fig memory "mem_${p}_rss_empty_mb" 1)" ]] || { row "idle memory, $p" "no Xvfb here" "" "" ""; continue; }
    for n in 10k 100k; do
        row "idle memory, ${n/k/,000} records, $p" "RSS $(spread memory "mem_${p}_rss_${n}_mb" '%.1f') MB" \
            "empty list: $(spread memory "mem_${p}_rss_empty_mb" '%.1f') MB" \
            "+$(spread memory "mem_${p}_rss_extra_${n}_mb" '%.1f') MB" "$([[ $n == 10k ]] && echo "<= +5 MB")"
        [[ -n "$(fig memory "mem_${p}_pss_empty_mb" 1)" ]] &&
            row "  the same consoles, PSS" "PSS $(spread memory "mem_${p}_pss_${n}_mb" '%.1f') MB" \
                "empty list: $(spread memory "mem_${p}_pss_empty_mb" '%.1f') MB" \
                "+$(spread memory "mem_${p}_pss_extra_${n}_mb" '%.1f') MB" ""
    done
done
if (( lab )); then
    row "Connect to the device window's first paint" "$(spread connect connect_paint_ms '%.0f') ms" \
        "same steps, no window: $(spread connect connect_reference_ms '%.0f') ms" \
        "$(spread connect connect_ratio '%.3f') x" ""
    for opt in none every; do
        row "batch run, $([[ $opt == none ]] && echo "50 computers, no option" || echo "5 computers, every option")" \
            "$(spread pack "pack_${opt}_run_ms" '%.0f') ms" \
            "same exchanges and pauses: $(spread pack "pack_${opt}_reference_ms" '%.0f') ms" \
            "$(spread pack "pack_${opt}_ratio" '%.3f') x" ""
    done
    row "batch 10, one at a time, every option" "$(spread parallel parallel_one_run_ms '%.0f') ms" \
        "same exchanges and pauses: $(spread parallel parallel_one_reference_ms '%.0f') ms" \
        "$(spread parallel parallel_one_ratio '%.3f') x" ""
    for n in 32 64; do
        row "batch 250, $n at once, every option" "$(spread parallel "parallel_${n}_run_ms" '%.0f') ms" \
            "$n plain clients at once: $(spread parallel "parallel_${n}_reference_ms" '%.0f') ms" \
            "$(spread parallel "parallel_${n}_ratio" '%.3f') x" "<= 1.05 x"
        row "  processor time of that run" "$(spread parallel "parallel_${n}_run_cpu_ms" '%.0f') ms" \
            "the plain clients: $(spread parallel "parallel_${n}_reference_cpu_ms" '%.0f') ms" \
            "$(spread parallel "parallel_${n}_cpu_ratio" '%.2f') x" ""
    done
    row "zelmora-batch, 250, 32 at once: CPU" "$(spread parallel parallel_32_batch_cpu_ms '%.0f') ms" \
        "the plain clients: $(spread parallel parallel_32_reference_cpu_ms '%.0f') ms" \
        "$(spread parallel parallel_32_batch_cpu_ratio '%.2f') x" "<= 2 x"
    row "  32 at once over those 10: same log" "$(awk '$1 == "FIGURE" && $2 == "parallel_same_log" { s = $3 + 0 } END { print s == 1 ? "yes" : "NO" }' "$out/parallel.txt")" \
        "the one-at-a-time log over them" "" "yes"
    row "status sweep 250, 64 at once, TLS" "$(spread tlshosts tls_sweep_ms '%.0f') ms" \
        "plain text, same agents: $(spread tlshosts plain_sweep_ms '%.0f') ms" \
        "$(spread tlshosts tls_sweep_ratio '%.4f') x" "<= 1.05 x"
    row "batch 250, 64 at once, devices+restart, TLS" "$(spread tlshosts tls_batch_ms '%.0f') ms" \
        "plain text, same agents: $(spread tlshosts plain_batch_ms '%.0f') ms" \
        "$(spread tlshosts tls_batch_ratio '%.4f') x" "<= 1.05 x"
    row "  one computer's exchanges, TLS" "$(spread tlshosts tls_bare_ms '%.2f') ms" \
        "plain text: $(spread tlshosts plain_bare_ms '%.2f') ms" "$(spread tlshosts tls_bare_ratio '%.2f') x" ""
    # The status sweep (bench_fleet): the core at 32 and 64 at once, the Fleet window during it, 10,000 rows.
    for n in 32 64; do
        row "status sweep 250, $n at once" "$(spread fleet "fleet_sweep_ms_$n" '%.0f') ms" \
            "floor (pauses + answers $n at once): $(spread fleet "fleet_floor_ms_$n" '%.0f') ms" \
            "$(spread fleet "fleet_sweep_ratio_$n" '%.3f') x" "<= 1.05 x"
    done
    row "  Fleet window during it: UI p99" "$(spread fleet fleet_window_p99_ms '%.1f') ms" \
        "the window idle: $(spread fleet fleet_idle_p99_ms '%.1f') ms" "" ""
    row "  Fleet window: processor (UI thread)" "$(spread fleet fleet_window_cpu_ms '%.0f') ($(fig fleet fleet_window_ui_cpu_ms 1 | xargs printf '%.0f')) ms" \
        "the core's sweep alone: $(spread fleet fleet_core_cpu_ms '%.0f') ms" "" ""
    row "  Fleet window: peak memory" "+$(spread fleet fleet_window_peak_mb '%.1f') MB" "" "" ""
    row "Fleet 10,000 rows: Refresh to 1st row" "$(spread fleet fleet_10k_first_ms '%.0f') ms" \
        "floor (pauses + one answer): $(spread fleet fleet_10k_first_floor_ms '%.0f') ms" \
        "$(spread fleet fleet_10k_first_ratio '%.3f') x" ""
    row "  10,000 rows' heap, listed / checked" "$(printf '%.1f / %.1f' "$(fig fleet fleet_10k_heap_mb 1)" "$(fig fleet fleet_10k_checked_heap_mb 1)") MB" \
        "the main list's 10,000: $(printf '%.1f' "$(fig fleet main_10k_heap_mb 1)") MB" "" ""
    row "  the whole 10,000, 64 at once: UI p99" "$(printf '%.1f' "$(fig fleet fleet_10k_p99_ms 1)") ms" \
        "sweep: $(printf '%.0f' "$(fig fleet fleet_10k_sweep_ms 1)") ms" "" ""
    row "ping: one echo in the lab" "$(spread tools echo_engine_us '%.1f') us" \
        "bare echo, same socket kind: $(spread tools echo_bare_us '%.1f') us" "$(spread tools echo_ratio '%.2f') x" ""
    row "  the same through the ICMP helper" "$(spread tools helper_engine_us '%.1f') us" \
        "bare echo, same socket kind: $(spread tools helper_bare_us '%.1f') us" "$(spread tools helper_ratio '%.2f') x" ""
    f="$out/helper_rate.txt"
    limited=$(awk '/^after the burst/ { print $9 }' "$f")
    burst=$(awk '/^burst/ { print $(NF-2) }' "$f")
    row "ICMP helper flooded, after its burst" "$limited echoes/s" "the burst, unlimited: $burst/s" \
        "$(awk -v a="$limited" -v b="$burst" 'BEGIN { if (b > 0) printf "%.2f x", a / b; else print "-" }')" ""
else
    row "Connect to device window" "$skipped" "" "" ""
    row "batch run, 50 computers" "$skipped" "" "" ""
    row "batch 250, 32 at once" "$skipped" "" "" ""
    row "status sweep 250 / Fleet window" "$skipped" "" "" ""
    row "ping: one echo" "$skipped" "" "" ""
    row "ICMP helper flooded" "$skipped" "" "" ""
fi
echo
echo "raw outputs: $out"
