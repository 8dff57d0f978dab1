#!/usr/bin/env bash
# Builds the fuzz targets (preset `fuzz`) and runs each for a while from the seed corpus in
# fuzz/corpus. Fails when a target reports a finding: a crash, a broken promise, a leak, a
# time-out or a sanitizer's report; the input that caused it is kept in the run's folder.
#
#   bash scripts/fuzz.sh [seconds per target] [target ...]
#
# Without targets it runs all five one after the other. FUZZ_PARALLEL=1 runs them side by
# side instead (one core each). Each target's run folder, build/fuzz/runs/<target> (or
# $FUZZ_RUNS/<target>), keeps the corpus it grew, its log and any finding; a later run
# starts from there as well.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${FUZZ_RUNS:-build/fuzz/runs}"
seconds="${1:-15}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] &&
    targets=(fuzz_api fuzz_decoders fuzz_decoders_baseline fuzz_decoders_portable fuzz_capture)

bash scripts/install-deps.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 4

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

# The seeds of a target: the three fuzz_decoders builds share one corpus and dictionary.
seed_name() {
    case "$1" in
    fuzz_decoders*) echo fuzz_decoders ;;
    *) echo "$1" ;;
    esac
}

run_target() {
    local target="$1"
    local seeds
    seeds="$(seed_name "$target")"
    local folder="$runs/$target"
    mkdir -p "$folder/corpus"
    local options=(-max_total_time="$seconds" -timeout=10
        -print_final_stats=1 -artifact_prefix="$folder/")
    [ -f "fuzz/$seeds.dict" ] && options+=(-dict="fuzz/$seeds.dict")
    local status=0
    "build/fuzz/fuzz/$target" "${options[@]}" "$folder/corpus" "fuzz/corpus/$seeds" \
        </dev/null >"$folder/log" 2>&1 || status=$?
    # libFuzzer answers 72 when a signal interrupted the run: no finding, but no full run.
    [ "$status" -eq 72 ] && echo "$target: interrupted before its time was up" >&2
    return "$status"
}

# One line of figures from a finished run's log and corpus.
report() {
    local target="$1"
    local folder="$runs/$target"
    local executions coverage longest
    executions="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$folder/log" |
        grep -o '[0-9]*$' || echo '?')"
    coverage="$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$folder/log" | tail -n 1 || true)"
    longest="$(find "$folder/corpus" -type f -printf '%s\n' | sort -n | tail -n 1)"
    echo "$target: ${executions} executions, ${coverage:-cov: ?}, corpus $(find \
        "$folder/corpus" -type f | wc -l) inputs, longest ${longest:-0} bytes"
}

status=0
pids=()
for target in "${targets[@]}"; do
    rm -f "$runs/$target"/{crash,leak,timeout,oom,slow-unit}-*
    if [ "${FUZZ_PARALLEL:-0}" = 1 ]; then
        run_target "$target" &
        pids+=($!)
    elif ! run_target "$target"; then
        status=1
    fi
done
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
for target in "${targets[@]}"; do
    report "$target"
    folder="$runs/$target"
    if compgen -G "$folder/crash-*" >/dev/null || compgen -G "$folder/leak-*" >/dev/null ||
        compgen -G "$folder/timeout-*" >/dev/null || compgen -G "$folder/oom-*" >/dev/null; then
        status=1
    fi
done
if [ "$status" -ne 0 ]; then
    echo "A fuzz target reported a finding or was interrupted; see $runs/<target>/log" >&2
    for target in "${targets[@]}"; do
        grep -hE 'broken promise|ERROR: |runtime error|SUMMARY' \
            "$runs/$target/log" 2>/dev/null | sed "s/^/$target: /" | head -n 5 >&2
    done
fi
exit "$status"
