#!/usr/bin/env bash
# Runs every libFuzzer target over its seed corpus for a while; a crash, a leak,
# a sanitizer report or a failed check fails the script.
#   scripts/fuzz-smoke.sh [seconds per target, default 30]
# Configures the fuzz preset when its folder is new, and builds the targets.
# Environment: FUZZ_BUILD_DIR (default build-fuzz, the fuzz preset's folder),
#   FUZZ_JOBS (targets run side by side, default 1), FUZZ_OUT (where new inputs,
#   logs and crash files go; default a fresh temporary folder, kept on failure).
# The seed corpus in fuzz/corpus is only read: what a run finds goes to FUZZ_OUT.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
build="${FUZZ_BUILD_DIR:-build-fuzz}"
jobs="${FUZZ_JOBS:-1}"
out="${FUZZ_OUT:-$(mktemp -d -t zelmora-fuzz.XXXXXX)}"
mkdir -p "$out"

targets=()
for src in fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$src" .cpp)")
done
# Only the fuzz targets: the tree's other programs do not link against the
# instrumented libraries of this build.
[[ -f "$build/CMakeCache.txt" ]] || cmake --preset fuzz >/dev/null
cmake --build "$build" --target "${targets[@]}"

run_one() {
    local t="$1" dir="$out/$1"
    mkdir -p "$dir/corpus" "$dir/crashes"
    if [[ ! -x "$build/fuzz/$t" ]]; then
        echo "FAIL $t: $build/fuzz/$t not built" | tee "$dir/result"
        return 1
    fi
    # New inputs land in the scratch corpus; the repository's seeds are read only.
    if ASAN_OPTIONS="abort_on_error=1:detect_leaks=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
        "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$dir/crashes/" "$dir/corpus" "fuzz/corpus/$t" >"$dir/log" 2>&1; then
        local execs cov
        execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' || echo '?')
        cov=$(grep -o 'cov: [0-9]*' "$dir/log" | tail -1 | grep -o '[0-9]*' || echo '?')
        echo "ok   $t: ${seconds}s, $execs runs, coverage $cov, $(ls "$dir/corpus" | wc -l) new inputs" | tee "$dir/result"
    else
        echo "FAIL $t: see $dir/log; inputs: $(ls "$dir/crashes" | tr '\n' ' ')" | tee "$dir/result"
        tail -40 "$dir/log" >&2
        return 1
    fi
}

echo "fuzzing ${#targets[@]} targets for ${seconds}s each ($jobs at a time), output in $out"
failed=0
running=0
pids=()
for t in "${targets[@]}"; do
    run_one "$t" &
    pids+=($!)
    running=$((running + 1))
    if (( running >= jobs )); then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while (( running > 0 )); do
    wait -n || failed=1
    running=$((running - 1))
done
if (( failed )); then
    echo "fuzz smoke run FAILED (output kept in $out)" >&2
    exit 1
fi
[[ -n "${FUZZ_OUT:-}" ]] || rm -rf "$out"
echo "fuzz smoke run passed"
