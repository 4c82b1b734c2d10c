#!/bin/sh
# The README's screenshots of the test pictures, made from the program
# itself: each (picture, output) pair given as PICTURE:OUTPUT (by default
# each picture side by side, so that both eyes show) is run under a
# private 640x480x24 Xvfb with the picture frozen at one frame
# (STEREOTEST_FREEZE_FRAME, docs/developers.md), the root window saved,
# the lines that differ from machine to machine (the frame rate, the
# renderer's vendor and name, the timing picture's rates) covered by black
# boxes, and the shot written to docs/pictures/PICTURE-OUTPUT.png.
#
#   scripts/pictures.sh [PICTURE:OUTPUT ...]
#
# The program is build/stereotest unless STEREOTEST names another; FRAME
# (default 60) is the frame shown. Needs Xvfb, xwd and ImageMagick's
# convert (scripts/install-deps.sh --test).
set -eu
cd "$(dirname "$0")/.."
program=${STEREOTEST:-build/stereotest}
frame=${FRAME:-60}
out=docs/pictures
if [ ! -x "$program" ]; then
  echo "pictures.sh: no program at $program (build it, or set STEREOTEST)" >&2
  exit 1
fi
if [ $# -eq 0 ]; then
  set -- classic:side-by-side identify:side-by-side crosstalk:side-by-side timing:side-by-side
fi
mkdir -p "$out"
for pair in "$@"; do
  picture=${pair%%:*}
  output=${pair#*:}
  if [ -z "$picture" ] || [ -z "$output" ] || [ "$picture" = "$pair" ]; then
    echo "pictures.sh: '$pair' is not PICTURE:OUTPUT" >&2
    exit 64
  fi
  file="$out/$picture-$output.png"
  # Rows from the top: the frame rate's line (2 to 13), and the timing
  # picture's refresh line below the picture's own (27 to 38); from the
  # bottom, the vendor's and the renderer's lines (the bottom row, the eye
  # code, stays).
  masks="-draw 'rectangle 0,2 639,13' -draw 'rectangle 0,456 639,478'"
  if [ "$picture" = timing ]; then masks="$masks -draw 'rectangle 0,27 639,38'"; fi
  STEREOTEST_FREEZE_FRAME=$frame tests/tools/with-xvfb sh -c "
    '$program' --picture='$picture' --output='$output' --no-watchdog >/dev/null 2>&1 &
    pid=\$!
    # Long enough for the first frames on a loaded machine; the frozen
    # picture no longer changes.
    sleep 2
    if ! kill -0 \$pid 2>/dev/null; then
      echo 'pictures.sh: $picture on $output did not start:' >&2
      '$program' --picture='$picture' --output='$output' --no-watchdog --check=1 >&2 || true
      exit 1
    fi
    xwd -root -silent | convert xwd:- -fill black $masks -strip '$file'
    status=\$?
    kill -TERM \$pid
    wait \$pid || true
    exit \$status
  "
  echo "$file"
done
