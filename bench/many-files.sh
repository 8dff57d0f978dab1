#!/usr/bin/env bash
# Times logic-decode on many copies of one capture with 1, 2, 4 and 8 jobs, after checking
# that every job count writes exactly the records of the files decoded one at a time.
#   bench/many-files.sh [build directory] [copies] [capture] [slot]
# Defaults: build/release, 64 copies of the CAN capture of the test tree (12,000,000 samples
# each), -P CAN:RX=CAN_RX:Bitrate=125k; CSV to /dev/null. Needs hyperfine.
set -euo pipefail
build="${1:-build/release}"
copies="${2:-64}"
capture="${3:-tests/captures/mcp2515dm-bm-125kbits_msg_222_5bytes.sr}"
slot="${4:-CAN:RX=CAN_RX:Bitrate=125k}"
program="$(realpath "$build/tools/logic-decode/logic-decode")"
[ -x "$program" ] || { echo "missing $program (build the release preset first)" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "needs hyperfine (Debian package hyperfine)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for index in $(seq -w 1 "$copies"); do
    cp "$capture" "$work/copy-$index.sr"
done
cd "$work"

# One file at a time, with its path in front, is what every job count must write.
{
    first=(copy-*.sr)
    printf 'file,'
    "$program" "${first[0]}" -P "$slot" --format csv 2>/dev/null | sed -n 1p
    for file in copy-*.sr; do
        "$program" "$file" -P "$slot" --format csv 2>/dev/null | tail -n +2 | sed "s|^|$file,|"
    done
} >alone.csv
for jobs in 1 2 4 8; do
    "$program" --jobs "$jobs" copy-*.sr -P "$slot" --format csv >"jobs-$jobs.csv" 2>/dev/null
    cmp -s alone.csv "jobs-$jobs.csv" || { echo "--jobs $jobs: other records" >&2; exit 1; }
done
echo "$copies copies of $capture, -P $slot: the same $(($(wc -l <alone.csv) - 1)) records" \
    "with 1, 2, 4 and 8 jobs"
hyperfine --warmup 1 --runs 7 --parameter-list jobs 1,2,4,8 \
    "'$program' --jobs {jobs} copy-*.sr -P '$slot' --format csv >/dev/null 2>&1"
