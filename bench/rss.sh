#!/bin/sh
# Resident memory of the real program after 10 s and after 60 s of drawing
# (under an X server, with STEREO_EMULATION set as wanted), then a SIGTERM,
# which the program takes as a quit. Usage: rss.sh PATH-TO-STEREOTEST
set -u
"$1" 2>/dev/null &
pid=$!
rss() { awk '/^VmRSS/ { print $2 " kB" }' "/proc/$pid/status"; }
sleep 10
at10=$(rss)
sleep 50
at60=$(rss)
kill -TERM $pid
wait $pid
status=$?
echo "resident memory of stereotest: $at10 after 10 s, $at60 after 60 s (exit status $status after SIGTERM)"
[ $status -eq 0 ]
