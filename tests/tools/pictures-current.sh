#!/bin/sh
# The README's screenshots (docs/pictures/) are those the built program
# draws now: scripts/pictures.sh makes its default list again into a
# temporary folder with PROGRAM, and each new shot is compared with the
# committed one of its name, pixel by pixel, a pixel counted as differing
# where a channel is more than 2 % apart (ImageMagick's compare -metric AE
# -fuzz 2%). Fails naming each picture that differs in more than
# PICTURES_TOLERANCE pixels (default 50: a glyph's edge, not an eye code
# row), or that is made but not committed, or committed but no longer made.
#
#   tests/tools/pictures-current.sh PROGRAM
set -u
program=${1:?usage: pictures-current.sh PROGRAM}
tolerance=${PICTURES_TOLERANCE:-50}
root=$(cd "$(dirname "$0")/../.." && pwd)
committed=$root/docs/pictures
dir=$(mktemp -d "${TMPDIR:-/tmp}/pictures-current.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
if ! OUT=$dir STEREOTEST=$program "$root/scripts/pictures.sh" >"$dir/made.txt"; then
  echo "pictures-current: scripts/pictures.sh failed" >&2
  exit 1
fi
failed=0
for new in "$dir"/*.png; do
  name=$(basename "$new")
  if [ ! -f "$committed/$name" ]; then
    echo "pictures-current: $name is made by scripts/pictures.sh but not in docs/pictures/" >&2
    failed=1
    continue
  fi
  old_size=$(identify -format '%wx%h' "$committed/$name")
  new_size=$(identify -format '%wx%h' "$new")
  if [ "$old_size" != "$new_size" ]; then
    echo "pictures-current: docs/pictures/$name is $old_size, the program now draws $new_size" >&2
    failed=1
    continue
  fi
  # compare prints the count on standard error (a large one as 1.2e+06)
  # and exits 1 when they differ, 2 when it cannot compare.
  count=$(compare -metric AE -fuzz 2% "$committed/$name" "$new" null: 2>&1)
  if ! echo "$count" | grep -Eqx '[0-9]+(\.[0-9]+)?(e\+?[0-9]+)?'; then
    echo "pictures-current: $name could not be compared: $count" >&2
    failed=1
  elif awk -v count="$count" -v tolerance="$tolerance" 'BEGIN { exit !(count + 0 > tolerance) }'; then
    count=$(awk -v count="$count" 'BEGIN { printf "%d", count }')
    echo "pictures-current: docs/pictures/$name is stale: $count of $((${new_size%x*} * ${new_size#*x})) pixels differ from what the program draws now (scripts/pictures.sh makes it again)" >&2
    failed=1
  else
    echo "$name: $count pixels differ"
  fi
done
for old in "$committed"/*.png; do
  name=$(basename "$old")
  if [ ! -f "$dir/$name" ]; then
    echo "pictures-current: docs/pictures/$name is no longer made by scripts/pictures.sh" >&2
    failed=1
  fi
done
exit $failed
