#!/bin/sh
# Names the tests that a ctest run skipped, one line for each reason, with
# the reason the test gave (its last line of output, as with-xorg-dummy's
# "Xorg with the dummy driver needs root"). CTEST-OUTPUT is what that ctest
# printed (its closing list says which tests did not run, and why: Skipped);
# the tests' own output is in BUILD-DIR's LastTest.log. Prints nothing when
# none was skipped.
# Usage: skipped-tests.sh BUILD-DIR CTEST-OUTPUT
set -u
log=${1:?usage: skipped-tests.sh BUILD-DIR CTEST-OUTPUT}/Testing/Temporary/LastTest.log
skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "${2:?usage: skipped-tests.sh BUILD-DIR CTEST-OUTPUT}")
[ -n "$skipped" ] && [ -f "$log" ] || exit 0
printf '%s\n' "$skipped" | awk '
  FILENAME == "-" { wanted[$0] = 1; next }
  /^[0-9]+\/[0-9]+ Test: / { name = $3; last = ""; next }
  /^Output:/ { output = 1; next }
  /^<end of output>/ {
    output = 0
    if (name in wanted) {
      if (last == "") last = "no reason given"
      if (!(last in names)) order[++n] = last
      names[last] = names[last] " " name
      count[last]++
    }
    next
  }
  output && NF && !/^-+$/ { last = $0 }
  END {
    for (i = 1; i <= n; i++)
      printf "skipped %d test%s (%s):%s\n", count[order[i]], count[order[i]] == 1 ? "" : "s",
        order[i], names[order[i]]
  }' - "$log"
