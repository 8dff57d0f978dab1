#!/usr/bin/env bash
# Rewrites the golden records after a deliberate change of logic-decode's output: for each
# set-up of tests/captures/golden/setups.txt, the `--format csv` output of its first input
# goes to tests/captures/golden/NAME.csv. The ctest tests Golden.* then check every input
# against it. Builds the release preset's logic-decode first, unless a program is given.
#
#   bash scripts/update-golden.sh [logic-decode program]
set -euo pipefail
cd "$(dirname "$0")/.."

program="${1:-build/release/tools/logic-decode/logic-decode}"
if [ $# -eq 0 ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release --target LogicDecoderDecode
fi
captures=tests/captures
while IFS='|' read -r name inputs arguments; do
    case "$name" in '' | '#'*) continue ;; esac
    read -r -a files <<<"$inputs"
    read -r -a options <<<"$arguments"
    golden="$captures/golden/$name.csv"
    "$program" "$captures/${files[0]}" "${options[@]}" --format csv >"$golden"
    echo "$golden: $(($(wc -l <"$golden") - 1)) records"
done <"$captures/golden/setups.txt"
