#!/bin/sh
# Installs what the tests need, builds with warnings as errors, and runs
# every test (each X test starts its own X server). Exits non-zero when a
# test fails.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --test
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DSTEREOTEST_WERROR=ON
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
