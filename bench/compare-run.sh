#!/usr/bin/env bash
# Times the whole test run against its floor and reports the run's peak memory.
#   bench/compare-run.sh [build directory] [repetitions]
# The floor (RunFloor) makes the run's bit calls into an empty function in a shared library
# and does nothing else. Test and RunFloor run in turn, stdin from /dev/null
# and output discarded; the medians of their wall times are compared. Peak resident memory
# is the largest maximum resident set size that /usr/bin/time reports for a run of Test.
set -euo pipefail
build="${1:-build/release}"
repetitions="${2:-15}"
test_program="$build/Test/Test"
floor_program="$build/bench/RunFloor"
for program in "$test_program" "$floor_program"; do
    [ -x "$program" ] || { echo "missing $program (build the release preset first)" >&2; exit 1; }
done

# Wall time of one run in milliseconds.
milliseconds() {
    local begin end
    begin=$(date +%s%N)
    "$@" </dev/null >/dev/null
    end=$(date +%s%N)
    echo $(((end - begin) / 1000000))
}

median() {
    sort -n | awk '{ values[NR] = $1 } END { print values[int((NR + 1) / 2)] }'
}

test_times=()
floor_times=()
for ((i = 0; i < repetitions; i++)); do
    test_times+=("$(milliseconds "$test_program")")
    floor_times+=("$(milliseconds "$floor_program")")
done
test_median=$(printf '%s\n' "${test_times[@]}" | median)
floor_median=$(printf '%s\n' "${floor_times[@]}" | median)

peak_kb=0
if [ -x /usr/bin/time ]; then
    for ((i = 0; i < 3; i++)); do
        kb=$(/usr/bin/time -f '%M' "$test_program" </dev/null 2>&1 >/dev/null | tail -n 1)
        [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
    done
fi

echo "runs of each:         $repetitions"
echo "Test (median):        $test_median ms"
echo "RunFloor (median):    $floor_median ms"
awk -v t="$test_median" -v f="$floor_median" 'BEGIN { printf "ratio:                %.2fx the floor\n", t / f }'
if [ "$peak_kb" -gt 0 ]; then
    awk -v k="$peak_kb" 'BEGIN { printf "Test peak memory:     %.1f MB (%d KB maximum resident set)\n", k / 1024, k }'
fi
