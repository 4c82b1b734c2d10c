#!/bin/sh
# Builds Release in build-bench (or $BENCH_BUILD_DIR) and runs the
# benchmarks under a private 640x480x24 Xvfb with STEREO_EMULATION=left:
# render-timer rate, frame rate of the program against a reference loop,
# heap allocations a frame, each test picture against the classic one,
# start-up, a whole checked run against a bare SDL and OpenGL program,
# resident memory; then the default, quad-buffered output
# against left on the stereo GL (built first when missing,
# tests/tools/stereo-gl), and a wall of four nodes with and without the
# swap barrier. Prints the figures; takes about nine minutes. Installs the test packages first (Xvfb).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --test
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSTEREOTEST_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target stereotest frame_rate timer_rate start_cost bare_gl_window >/dev/null
stereo_gl=$(tests/tools/stereo-gl/build.sh)
export STEREO_EMULATION=left
# The drawing's own messages (Mesa's invalid enumerant, repeated) are left out.
tests/tools/with-xvfb sh -c "
  set -e
  echo '== render timer, callback doing nothing (goal: at least 1900 calls a second)'
  '$build/bench/timer_rate' 3
  echo '== frame rate, program against the reference loop (goal: 97% of min(reference, 2000))'
  '$build/bench/frame_rate' 3 4 2>/dev/null
  echo '== every output against left, reference loop (goal: 85% of left; frame-sequential 60% in stereo frames)'
  '$build/bench/frame_rate' --outputs 1 5 2>/dev/null
  echo '== each test picture against the classic one, reference loop, left and side by side (goal: 95% of classic)'
  '$build/bench/frame_rate' --pictures 1 7 2>/dev/null
  STEREO_EMULATION=side-by-side '$build/bench/frame_rate' --pictures 1 7 2>/dev/null
  echo '== start-up'
  '$build/bench/frame_rate' --startup 5 2>/dev/null
  echo '== a whole --output=left --check=1 run against a bare SDL and OpenGL program (goal: at most 1.25 times)'
  '$build/bench/start_cost' '$build/stereotest' '$build/bench/bare_gl_window' 21
  echo '== resident memory'
  sh bench/rss.sh '$build/stereotest'
  echo '== quad-buffered against left, both on the stereo GL, reference loop'
  LD_LIBRARY_PATH='$stereo_gl' '$build/bench/frame_rate' --quad-buffer 1 7 2>/dev/null
"
echo '== a wall of four nodes under mpirun, each on its own Xvfb: --swap-barrier against without, swaps free, the stereo GL'
sh bench/wall_rate.sh "$build/stereotest" "$stereo_gl" 600 3
