#!/bin/sh
# Installs what the tests need, builds the stereo GL (a software OpenGL
# with quad-buffered stereo, tests/tools/stereo-gl/build.sh) or finds it in
# its cache, builds with the tests on (also where the README's run command
# left build/ configured without them) and warnings as errors, and runs
# every test (each X test starts its own X server); then
# the sanitizer stage (tests/tools/sanitizers/run.sh: ASan/LSan/UBSan build
# of the tests, a short fuzz run, valgrind), skipped with
# STEREOTEST_SANITIZERS=0. Before all that, every C and C++ file is checked
# against .clang-format (tests/tools/check-format.sh).
# Exits non-zero when a file differs from .clang-format, when the stereo GL
# cannot be built or fails its check, when a test of either stage fails, or
# when no test ran. The tests that were skipped (the Xorg ones without
# root) are named at the end, with the reason.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --test
status=0
./tests/tools/check-format.sh || status=1
stereo_gl=$(./tests/tools/stereo-gl/build.sh) || {
  echo "test.sh: the stereo GL could not be built or failed its check; the tests on it fail" >&2
  status=1
  stereo_gl=$(./tests/tools/stereo-gl/build.sh --dir)
}
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DSTEREOTEST_TESTS=ON -DSTEREOTEST_WERROR=ON \
  -DSTEREOTEST_STEREO_GL_DIR="$stereo_gl"
cmake --build "$build" -j "$(nproc)"
# ctest's output is kept (-O), in a file of this run's own, for the
# skipped tests' summary at the end.
out=$(mktemp "${TMPDIR:-/tmp}/stereotest-ctest.XXXXXX")
trap 'rm -f "$out"' EXIT
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)" -O "$out" || status=1
skipped=$(./tests/tools/skipped-tests.sh "$build" "$out")
if [ "${STEREOTEST_SANITIZERS:-1}" != 0 ]; then
  ./tests/tools/sanitizers/run.sh "$build" || status=1
fi
[ -z "$skipped" ] || printf '%s\n' "$skipped"
exit $status
