#!/bin/sh
# valgrind memcheck over a short emulated run of the real program under a
# private Xvfb: started, left drawing for $VALGRIND_SECONDS (default 12: the
# start-up alone takes several seconds under valgrind), then sent SIGTERM,
# which it takes as a quit. Fails on any invalid read or write, use of
# uninitialised values, or definite leak outside the suppressions of
# third-party libraries in valgrind.supp.
# With STEREO-GL-DIR (tests/tools/stereo-gl/build.sh's folder) the run is
# the default, quad-buffered one instead, on that GL (LD_LIBRARY_PATH).
# Usage: tests/tools/sanitizers/valgrind.sh PATH-TO-STEREOTEST [STEREO-GL-DIR]
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=$1
stereo_gl=${2:-}
if [ -n "$stereo_gl" ]; then
  [ -e "$stereo_gl/libGL.so.1" ] || {
    echo "valgrind: no stereo GL in $stereo_gl" >&2
    exit 1
  }
  output="STEREO_EMULATION= LD_LIBRARY_PATH='$stereo_gl'"
else
  output="STEREO_EMULATION=left"
fi
# Without the display-mode watchdog: valgrind runs the program's exec of
# its own executable (/proc/self/exe, how the watchdog is started) as
# valgrind's own tool, which ends without an answer, and a program whose
# watchdog cannot start switches nothing. The watchdog's paths are the
# X tests' and the sanitizer build's.
output="$output STEREOTEST_WATCHDOG=0"
seconds=${VALGRIND_SECONDS:-12}
log=${VALGRIND_LOG:-$(mktemp "${TMPDIR:-/tmp}/valgrind.XXXXXX")}
"$here/../with-xvfb" sh -c "
  $output valgrind --tool=memcheck --error-exitcode=3 --leak-check=full \
    --show-leak-kinds=definite --errors-for-leak-kinds=definite --keep-debuginfo=yes \
    --suppressions='$here/valgrind.supp' --gen-suppressions=all --num-callers=40 \
    --log-file='$log' '$program' 2>/dev/null &
  pid=\$!
  sleep $seconds
  kill -TERM \$pid
  wait \$pid
"
status=$?
grep -E 'ERROR SUMMARY|definitely lost|Invalid|uninitialised' "$log" | head -20
if [ $status -ne 0 ]; then
  echo "valgrind: exit status $status; the full report is in $log" >&2
  exit 1
fi
rm -f "$log"
echo "valgrind: no errors"
