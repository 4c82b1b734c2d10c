#!/bin/sh
# valgrind memcheck over a short emulated run of the real program under a
# private Xvfb: started, left drawing for $VALGRIND_SECONDS (default 12: the
# start-up alone takes several seconds under valgrind), then sent SIGTERM,
# which it takes as a quit. Fails on any invalid read or write, use of
# uninitialised values, or definite leak outside the suppressions of
# third-party libraries in valgrind.supp.
# Usage: tests/tools/sanitizers/valgrind.sh PATH-TO-STEREOTEST
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=$1
seconds=${VALGRIND_SECONDS:-12}
log=${VALGRIND_LOG:-$(mktemp "${TMPDIR:-/tmp}/valgrind.XXXXXX")}
STEREO_EMULATION=left "$here/../with-xvfb" sh -c "
  valgrind --tool=memcheck --error-exitcode=3 --leak-check=full \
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
