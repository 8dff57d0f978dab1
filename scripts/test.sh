#!/usr/bin/env bash
# Builds and runs the whole test suite: the formatting check, then an optimised build with
# warnings as errors and a build with AddressSanitizer and UndefinedBehaviorSanitizer (and
# the library's contract checks), each with all its tests. Then each fuzz target for 15
# seconds (scripts/fuzz.sh), and the Windows build, cross-compiled and tested under wine
# (.ci/windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test

echo "=== format check ==="
bash scripts/format.sh --check

for preset in release sanitize; do
    echo "=== $preset build ==="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset" -j "$(nproc)"
done

echo "=== fuzz targets, briefly ==="
bash scripts/fuzz.sh 15

bash .ci/windows.sh
