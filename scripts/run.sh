#!/usr/bin/env bash
# Builds the test application (optimised) and runs it once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target LogicDecoderTest
exec build/release/Test/Test
