#!/bin/sh
# The sanitizer stage of scripts/test.sh: the unit and X tests built with
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer (gcc) in
# build-asan; a bounded run of each fuzzer (the event_fuzzer and edid_fuzzer
# targets) of a clang build with STEREOTEST_FUZZ in build-fuzz (libFuzzer,
# ASan, UBSan);
# valgrind memcheck over a short run of the normal build's program. Third-party
# reports are suppressed by lsan.supp and valgrind.supp. Exits non-zero when
# any part fails. Fatal signals are left to the program (handle_segv=0...),
# whose crash handler gives the display mode back and dies by the signal.
# The quad-buffered tests run in both: the ASan build's *_stereo_gl tests
# (leak detection off: valgrind's run finds their leaks) and a second
# valgrind run, on the stereo GL of the normal build
# (STEREOTEST_STEREO_GL_DIR in its CMake cache).
# Usage: tests/tools/sanitizers/run.sh NORMAL-BUILD-DIR
set -u
cd "$(dirname "$0")/../../.."
here=$PWD/tests/tools/sanitizers
normal=${1:-build}
build=${ASAN_BUILD_DIR:-build-asan}
failed=""
stereo_gl=$(sed -n 's/^STEREOTEST_STEREO_GL_DIR:PATH=//p' "$normal/CMakeCache.txt" 2>/dev/null)
[ -n "$stereo_gl" ] || stereo_gl=$(tests/tools/stereo-gl/build.sh --dir)

# Mesa's driver is dlopened and dlclosed by GL; a leak report whose frames
# lie in an unloaded library has no module name to be suppressed by. The
# test binaries of this build therefore depend on the driver (by a link of
# its soname to the real file), which keeps it loaded to the end.
dri=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
mkdir -p "$build/keep-driver"
ln -sf "$dri" "$build/keep-driver/$(objdump -p "$dri" | awk '/SONAME/ { print $2 }')"
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
echo "== sanitizers: build in $build"
if cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTEREOTEST_WERROR=ON \
     -DCMAKE_CXX_FLAGS="$flags" -DSTEREOTEST_STEREO_GL_DIR="$stereo_gl" \
     -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined -Wl,--no-as-needed,$dri,--as-needed,-rpath,$PWD/$build/keep-driver" \
     >/dev/null && cmake --build "$build" -j "$(nproc)" >/dev/null; then
  ASAN_OPTIONS=detect_leaks=1:handle_segv=0:handle_sigbus=0:handle_sigfpe=0 \
  LSAN_OPTIONS=suppressions=$here/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -E _stereo_gl -O "$build/ctest.out" ||
    failed="$failed asan-tests"
  "$here/../skipped-tests.sh" "$build" "$build/ctest.out"
  # The stereo GL and libX11 have no frame pointers: LeakSanitizer's fast
  # unwinding stops in them before a frame that names the stereo GL, and
  # full unwinding makes these tests too slow. Their leaks are left to the
  # valgrind run of the quad-buffered path below; ASan and UBSan check them.
  ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -R _stereo_gl -O "$build/ctest-stereo-gl.out" ||
    failed="$failed asan-stereo-gl-tests"
  "$here/../skipped-tests.sh" "$build" "$build/ctest-stereo-gl.out"
else
  failed="$failed asan-build"
fi

fuzz=${FUZZ_BUILD_DIR:-build-fuzz}
# A log of this run's own: another run, maybe another user's, has its own.
log=$(mktemp "${TMPDIR:-/tmp}/stereotest-fuzz.XXXXXX") || exit 1
echo "== fuzzing: build in $fuzz, then ${FUZZ_SECONDS:-30} s a fuzzer"
if cmake -S . -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTEREOTEST_WERROR=ON \
     -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSTEREOTEST_FUZZ=ON >"$log" 2>&1 &&
   cmake --build "$fuzz" --target event_fuzzer edid_fuzzer -j "$(nproc)" >>"$log" 2>&1; then
  mkdir -p "$fuzz/corpus" "$fuzz/edid-corpus"
  # The EDID fuzzer starts from the test EDIDs.
  python3 tests/tools/edid/make-edids.py "$fuzz/edid-corpus" >>"$log" 2>&1 || failed="$failed fuzz-corpus"
  for fuzzer in event_fuzzer:corpus edid_fuzzer:edid-corpus; do
    name=${fuzzer%%:*}
    echo "-- $name"
    : >"$log"
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$fuzz/tests/tools/fuzz/$name" -max_total_time="${FUZZ_SECONDS:-30}" -timeout=10 \
        -artifact_prefix="$fuzz/$name-" -print_final_stats=1 "$fuzz/${fuzzer#*:}" >>"$log" 2>&1 || {
      tail -n 60 "$log"
      failed="$failed fuzz-$name"
    }
    grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$log"
  done
else
  tail -n 60 "$log"
  failed="$failed fuzz-build"
fi

rm -f "$log"

echo "== valgrind"
"$here/valgrind.sh" "$normal/stereotest" || failed="$failed valgrind"
echo "== valgrind, quad-buffered on the stereo GL"
"$here/valgrind.sh" "$normal/stereotest" "$stereo_gl" || failed="$failed valgrind-stereo-gl"

if [ -n "$failed" ]; then
  echo "sanitizer stage failed:$failed" >&2
  exit 1
fi
echo "sanitizer stage passed"
