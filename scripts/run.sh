#!/usr/bin/env bash
# Builds the test program and the library (preset `run`: optimised, without logic-decode,
# tests or benchmarks, so it needs only the compiler, CMake and Ninja) and runs the test
# program once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
cmake --preset run >/dev/null
cmake --build --preset run
exec build/run/Test/Test
