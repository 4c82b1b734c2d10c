#!/bin/sh
# The program's own screens of each eye, for the photo tests: on the X
# server DISPLAY names, the program is run with --output=left, then
# --output=right, and the extra arguments (a --picture, a --ghostbust), and
# frozen at its 60th frame (STEREOTEST_FREEZE_FRAME), the root window
# saved once the picture is on it, as OUT/left.png and
# OUT/right.png.
#
#   tests/photo/eye-shots.sh PROGRAM OUT [ARGUMENT...]
set -u
program=$1
out=$2
shift 2
for eye in left right; do
  STEREOTEST_FREEZE_FRAME=60 "$program" --output="$eye" --no-watchdog "$@" >"$out/$eye.log" 2>&1 &
  pid=$!
  # Drawn once the screen shows more than the black of a window not yet
  # drawn, and the same twice in a row (the picture stands still; the
  # frame-rate line at the top changes, so it is left out of the comparison).
  # A start can take long on a machine loaded by other tests (a software
  # GL shares its cores with them): up to 90 s.
  deadline=$(($(date +%s) + 90))
  : >"$out/last.png"
  while :; do
    sleep 0.5
    if ! kill -0 $pid 2>/dev/null; then
      echo "eye-shots: the program did not start:" >&2
      cat "$out/$eye.log" >&2
      exit 1
    fi
    xwd -root -silent | convert xwd:- -strip png:"$out/$eye.png" || exit 1
    # Stripped, as the screen itself is: ImageMagick writes the input's
    # times into a PNG, and two shots a second or more apart never matched.
    convert "$out/$eye.png" -fill black -draw 'rectangle 0,0 8192,30' -strip png:"$out/masked.png"
    if cmp -s "$out/masked.png" "$out/last.png" &&
      [ "$(convert "$out/masked.png" -format %k info:)" -gt 2 ]; then
      break
    fi
    mv "$out/masked.png" "$out/last.png"
    if [ "$(date +%s)" -gt $deadline ]; then
      echo "eye-shots: the $eye eye's picture did not hold still within 90 s; the program said:" >&2
      kill -TERM $pid
      wait $pid
      tail -n 5 "$out/$eye.log" >&2
      exit 1
    fi
  done
  kill -TERM $pid
  wait $pid
done
rm -f "$out/last.png" "$out/masked.png"
