#!/usr/bin/env bash
# Windows part of the CI: cross-builds the project with MinGW-w64 (preset "windows"), runs
# its tests under wine, then runs the whole Test.exe once with standard input from the null
# device and checks it against the Linux run: the same standard output ("\r\n" read as
# "\n"), exit status 0, and the debug-message traces on wine's debug channel. Any
# difference fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh windows

wine_run=cmake/wine-run.sh
work="$(mktemp -d)"
cleanup() {
    "$wine_run" --stop
    rm -rf "$work"
}
trap cleanup EXIT

echo "=== windows build ==="
cmake --preset windows >/dev/null
cmake --build --preset windows
# A wineserver and wine's services started now, away from ctest's pipes; stopped on exit.
"$wine_run" --start
# Under wine a test program now and then fails to start at all (no output, a few hundredths
# of a second, where a run takes a third of one). The tests are deterministic, so the failed
# ones run once more, one at a time: a real failure fails again.
if ! ctest --preset windows -j "$(nproc)"; then
    echo "windows.sh: running the failed tests once more" >&2
    ctest --preset windows --rerun-failed --output-on-failure
fi

echo "=== windows run of Test.exe ==="
# The comparison program runs natively and starts Test.exe through the wine wrapper. Wine
# prints each OutputDebugStringA text on standard error when its debugstr channel shows
# warnings; everything else of wine stays quiet.
cmake --preset release >/dev/null
cmake --build --preset release --target CompareRunTranscript
compare=build/release/tests/app/CompareRunTranscript
status=0
WINEDEBUG=-all,warn+debugstr "$compare" "$wine_run" build/windows/bin/Test.exe \
    2>"$work/stderr" || status=$?
if [ "$status" -ne 0 ]; then
    cat "$work/stderr" >&2
    echo "windows.sh: Test.exe under wine does not match the expected run" >&2
    exit 1
fi

# The traces, in order: " [APP] Daten konvertiert", then "<start> | <nLength>\n" for every
# row of the expected record table. Wine quotes each text and writes a line break as \n.
# The other per-record trace (the channel) is the program's own choice and is not checked.
"$compare" --print-expected | tr -d '\r' |
    awk -F'\t' '/^Nr\. / { printf "\"%s | %s\\n\"\n", $7, $8 }' >"$work/expected-values"
if [ ! -s "$work/expected-values" ]; then
    echo "windows.sh: the expected transcript has no record table" >&2
    exit 1
fi
{
    echo '" [APP] Daten konvertiert"'
    cat "$work/expected-values"
} >"$work/expected-traces"
sed -n 's/^.*:OutputDebugStringA //p' "$work/stderr" |
    grep -E '^" \[APP\] Daten konvertiert"$|^"-?[0-9]+ \| -?[0-9]+\\n"$' >"$work/traces" || true
if ! diff -u "$work/expected-traces" "$work/traces"; then
    echo "windows.sh: the debug traces of Test.exe differ from the expected ones" >&2
    exit 1
fi
echo "debug traces match ($(wc -l <"$work/expected-values") records)"
