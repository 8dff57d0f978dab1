#!/usr/bin/env bash
# The everyday loop: builds the `release` preset and runs its unit tests, those that need
# nothing outside the build (`ctest -L unit`), side by side (CTEST_PARALLEL_LEVEL at once,
# one a core otherwise). Arguments go to ctest, for example `-R Uart` for some of them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh release
cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release -L unit -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@"
