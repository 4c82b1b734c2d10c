#!/bin/sh
# The README's screenshots of the test pictures and the outputs, made from
# the program itself: each (picture, output) pair given as PICTURE:OUTPUT,
# or PICTURE:OUTPUT:WxH for an output that needs a screen of another size
# than 640x480, is run under a private Xvfb of that size with the picture
# frozen at one frame (STEREOTEST_FREEZE_FRAME, docs/developers.md), the
# root window saved, the lines that differ from machine to machine (the
# frame rate, the renderer's vendor and name, the timing picture's rates)
# covered by black boxes in each eye's area, and the shot written to
# OUT/PICTURE-OUTPUT.png.
#
#   scripts/pictures.sh [PICTURE:OUTPUT[:WxH] ...]
#
# By default: the classic picture in every output that Xvfb can show (all
# emulated ones but frame-sequential, whose screen shows one eye or the
# other, whichever frame was presented last), and each test picture side
# by side. The program is build/stereotest unless STEREOTEST names another;
# FRAME (default 60) is the frame shown; OUT (default docs/pictures) is the
# folder written. Needs Xvfb, xwd and ImageMagick's convert
# (scripts/install-deps.sh --test).
set -eu
out=${OUT:-docs/pictures}
program=${STEREOTEST:-build/stereotest}
# Both as given from where the script was started.
case $out in /*) ;; *) out=$PWD/$out ;; esac
cd "$(dirname "$0")/.."
frame=${FRAME:-60}
if [ ! -x "$program" ]; then
  echo "pictures.sh: no program at $program (build it, or set STEREOTEST)" >&2
  exit 1
fi
if [ $# -eq 0 ]; then
  set -- classic:side-by-side classic:top-bottom classic:left classic:right \
    classic:interleaved classic:column-interleaved classic:checkerboard \
    classic:anaglyph classic:anaglyph-dubois classic:anaglyph-green-magenta \
    classic:anaglyph-amber-blue classic:side-by-side-full:1280x480 \
    classic:top-bottom-full:640x960 classic:frame-packing:1280x1470 \
    identify:side-by-side crosstalk:side-by-side timing:side-by-side grid:side-by-side
fi
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/pictures.XXXXXX")
trap 'rm -rf "$work"' EXIT
for pair in "$@"; do
  picture=${pair%%:*}
  rest=${pair#*:}
  output=${rest%%:*}
  size=640x480
  if [ "$output" != "$rest" ]; then size=${rest#*:}; fi
  width=${size%x*}
  height=${size#*x}
  if [ -z "$picture" ] || [ -z "$output" ] || [ "$picture" = "$pair" ] ||
    ! expr "$size" : '[1-9][0-9]*x[1-9][0-9]*$' >/dev/null; then
    echo "pictures.sh: '$pair' is not PICTURE:OUTPUT or PICTURE:OUTPUT:WxH" >&2
    exit 64
  fi
  file="$out/$picture-$output.png"
  # Each eye's area is as high as the screen, but for the outputs that put
  # one eye above the other. frame-packing's areas are 720 rows (1280x1470)
  # with 30 black rows between them.
  case $output in
    top-bottom) tiles="0:240 240:240" ;;
    top-bottom-full) tiles="0:$((height / 2)) $((height / 2)):$((height / 2))" ;;
    frame-packing) tiles="0:$(((height - 30) / 2)) $(((height + 30) / 2)):$(((height - 30) / 2))" ;;
    *) tiles="0:$height" ;;
  esac
  # An eye's rows FIRST to LAST (of its 480) as a black box in each area,
  # scaled to the area's height. Eye rows from the top: the frame rate's
  # line (2 to 13), and the timing picture's refresh line below the
  # picture's own (27 to 38); from the bottom, the vendor's and the
  # renderer's lines (456 to 478; the bottom row, the eye code, stays; an
  # area squeezed to half keeps its last row, which mixes the eye's last two).
  masks=""
  box() {
    for tile in $tiles; do
      top=${tile%:*}
      rows=${tile#*:}
      masks="$masks -draw 'rectangle 0,$((top + $1 * rows / 480)) $((width - 1)),$((top + ($2 + 1) * rows / 480 - 1))'"
    done
  }
  box 2 13
  box 456 478
  if [ "$picture" = timing ]; then box 27 38; fi
  XVFB_SCREEN=${size}x24 STEREOTEST_FREEZE_FRAME=$frame tests/tools/with-xvfb sh -c "
    '$program' --picture='$picture' --output='$output' --no-watchdog >/dev/null 2>&1 &
    pid=\$!
    # The frozen picture no longer changes once drawn: the shot is taken
    # when two in a row, half a second apart and masked, are the same and
    # show more than the black of a screen not yet drawn (10 s at most, for
    # a loaded machine).
    sleep 1
    : >'$work/last'
    tries=0
    while :; do
      if ! kill -0 \$pid 2>/dev/null; then
        echo 'pictures.sh: $picture on $output did not start:' >&2
        '$program' --picture='$picture' --output='$output' --no-watchdog --check=1 >&2 || true
        exit 1
      fi
      xwd -root -silent | convert xwd:- -fill black $masks -strip png:'$work/shot' || exit 1
      if cmp -s '$work/shot' '$work/last' &&
        [ \$(convert '$work/shot' -format %k info:) -gt 2 ]; then
        break
      fi
      tries=\$((tries + 1))
      if [ \$tries -gt 20 ]; then
        echo 'pictures.sh: $picture on $output did not hold still within 10 s' >&2
        kill -TERM \$pid
        exit 1
      fi
      mv '$work/shot' '$work/last'
      sleep 0.5
    done
    kill -TERM \$pid
    wait \$pid || true
    mv '$work/shot' '$file'
  "
  echo "$file"
done
