#!/bin/sh
# Frames a second of a wall of four nodes on this machine, each on its own
# Xvfb under mpirun, with --swap-barrier against without, side by side in
# one run: swaps free (--swap-interval=0, no pacing), the stereo GL,
# FRAMES frames a run (default 600), ROUNDS runs of each alternated
# (default 3). Prints each run's frames a second, the mean of the four
# nodes, and the barrier's share of the rate without it.
#   sh bench/wall_rate.sh PROGRAM STEREO_GL_DIR [FRAMES [ROUNDS]]
set -eu
program=$1
stereo_gl=$2
frames=${3:-600}
rounds=${4:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
# Open MPI refuses root without its two variables (CI runs as root).
if [ "$(id -u)" = 0 ]; then
  export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
fi
export LD_LIBRARY_PATH=$stereo_gl
"$here/tests/tools/with-wall-servers" xvfb,xvfb,xvfb,xvfb sh -c '
  program=$1 frames=$2 rounds=$3
  # The mean of the nodes frames_per_second in the wall report.
  rate() {
    mpirun --oversubscribe -np 4 "$program" --wall --display="$WALL_DISPLAYS" \
      --swap-interval=0 --check="$frames" --json "$@" 2>/dev/null |
      awk -F": " "/\"frames_per_second\"/ { sum += \$2; n++ } END { if (n) printf \"%.0f\", sum / n }"
  }
  free_sum=0 barrier_sum=0
  i=0
  while [ $i -lt "$rounds" ]; do
    free=$(rate)
    barrier=$(rate --swap-barrier)
    echo "run $((i + 1)): without barrier $free frames/s a node, with --swap-barrier $barrier"
    free_sum=$((free_sum + free))
    barrier_sum=$((barrier_sum + barrier))
    i=$((i + 1))
  done
  echo "mean: without barrier $((free_sum / rounds)), with --swap-barrier $((barrier_sum / rounds))" \
    "frames/s a node ($((100 * barrier_sum / free_sum))% of the rate without)"
' sh "$program" "$frames" "$rounds"
