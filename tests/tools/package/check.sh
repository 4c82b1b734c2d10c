#!/bin/sh
# The Debian package, as a user gets it: built by cpack from the build tree
# (which must be built), checked by lintian (no error may be left; its
# warnings are shown), its contents and dependencies read, unpacked with
# dpkg-deb into a scratch folder where the program prints its version, its
# manual page renders without a warning and its bash completion completes
# the outputs; as root also installed into (and removed from) a scratch root
# with dpkg. Everything happens in a fresh temporary folder, removed at the
# end with all that was made in it (lintian's own files too).
# Usage: check.sh BUILD-DIR
set -u
build=$(cd "${1:?usage: check.sh BUILD-DIR}" && pwd) || exit 2
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/stereotest-package.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

version=$("$build/stereotest" --version | sed -n 's/^stereotest //p')
[ -n "$version" ] || { echo "the built program says no version" >&2; exit 1; }
deb=$scratch/out/stereotest_${version}_amd64.deb

echo "== cpack -G DEB"
if ! (cd "$build" && cpack -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAILED: cpack did not build the package" >&2
  exit 1
fi
[ -f "$deb" ] || { ls "$scratch/out" >&2; echo "FAILED: no $deb" >&2; exit 1; }
echo "$(basename "$deb"): $(wc -c <"$deb") bytes"

echo "== lintian"
# lintian leaves a cache file of its own (mldbm-elf-…) in TMPDIR: given a
# folder inside the scratch one, it goes with it.
mkdir "$scratch/lintian-tmp"
TMPDIR=$scratch/lintian-tmp lintian --fail-on error --display-info "$deb" >"$scratch/lintian.log" 2>&1
lintian_status=$?
grep -v 'running with root privileges is not recommended' "$scratch/lintian.log"
[ $lintian_status = 0 ] || fail "lintian reports errors (status $lintian_status)"
grep -q '^E: ' "$scratch/lintian.log" && fail "lintian: an error line"

echo "== contents and control"
dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./|/|' >"$scratch/contents"
for f in /usr/bin/stereotest /usr/share/man/man1/stereotest.1.gz \
         /usr/share/metainfo/org.stereotest.stereotest.metainfo.xml \
         /usr/share/bash-completion/completions/stereotest \
         /usr/share/doc/stereotest/copyright /usr/share/doc/stereotest/changelog.gz; do
  grep -qx "$f" "$scratch/contents" || fail "the package lacks $f"
done
grep -v '^/usr/' "$scratch/contents" | grep -vx '/' && fail "files outside /usr"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "control Version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Found from the binary by dpkg-shlibdeps: the libraries it links.
libs="libc6 libsdl2-2.0-0 libx11-6 libxrandr2 libfreetype6 libfontconfig1 libopengl0"
# The photo analysis, where the build has it, brings OpenCV's.
photo=""
if [ -x "$build/stereotest-photo" ]; then
  photo=/usr/bin/stereotest-photo
  libs="$libs libopencv-core406 libopencv-imgcodecs406 libopencv-contrib406"
fi
for lib in $libs; do
  echo "$depends" | grep -q "\\b$lib\\b" || fail "Depends lacks $lib"
done

recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
# The completion is loaded by bash-completion, which a minimal system lacks.
for package in libgl1-mesa-dri fonts-dejavu-core bash-completion; do
  echo "$recommends" | grep -q "\\b$package\\b" || fail "Recommends lacks $package"
done

echo "== dpkg-deb -x"
root=$scratch/unpacked
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
if [ -n "$photo" ]; then
  [ -x "$root$photo" ] || fail "the package lacks $photo"
  # Its manual page, as man shows it, every groff warning on.
  page=$root/usr/share/man/man1/stereotest-photo.1.gz
  [ -f "$page" ] || fail "the package lacks stereotest-photo's manual page"
  MANWIDTH=80 MANPAGER=cat man --warnings -l "$page" >"$scratch/photo-man.out" \
    2>"$scratch/photo-man.err" || fail "man -l stereotest-photo.1.gz failed"
  [ -s "$scratch/photo-man.err" ] && { cat "$scratch/photo-man.err" >&2; fail "man -l warned on stereotest-photo.1"; }
  grep -q -- '--photo=' "$scratch/photo-man.out" || fail "stereotest-photo's page lacks --photo"
fi
# The display program itself loads no OpenCV: that is the photo program's.
readelf -d "$root/usr/bin/stereotest" | grep -q opencv && fail "stereotest links OpenCV"
unpacked_version=$(env -u DISPLAY "$root/usr/bin/stereotest" --version)
[ "$unpacked_version" = "stereotest $version" ] || fail "unpacked --version said '$unpacked_version'"
echo "$unpacked_version"
# The manual page as man shows it, every groff warning on.
MANWIDTH=80 MANPAGER=cat man --warnings -l "$root/usr/share/man/man1/stereotest.1.gz" \
  >"$scratch/man.out" 2>"$scratch/man.err" || fail "man -l failed"
[ -s "$scratch/man.err" ] && { cat "$scratch/man.err" >&2; fail "man -l warned"; }
grep -q '^OPTIONS' "$scratch/man.out" && grep -q -- '--output' "$scratch/man.out" ||
  fail "the rendered manual page lacks OPTIONS and --output"
echo "manual page: $(wc -l <"$scratch/man.out") lines rendered"
# The release the metainfo and the changelog name is the program's.
grep -q "<release version=\"$version\"" \
  "$root/usr/share/metainfo/org.stereotest.stereotest.metainfo.xml" ||
  fail "the metainfo's releases do not name $version"
zcat "$root/usr/share/doc/stereotest/changelog.gz" | head -n 1 | grep -q "^stereotest ($version) " ||
  fail "the changelog's first entry is not $version"
if command -v appstreamcli >/dev/null 2>&1; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/org.stereotest.stereotest.metainfo.xml" ||
    fail "appstreamcli validate"
fi
# The unpacked completion, completing with the unpacked program.
completed=$(bash -c '. "$1/usr/share/bash-completion/completions/stereotest"
  COMP_WORDS=("$1/usr/bin/stereotest" --output = anaglyph-d); COMP_CWORD=3
  _stereotest "${COMP_WORDS[0]}"; echo "${COMPREPLY[*]}"' bash "$root")
[ "$completed" = anaglyph-dubois ] || fail "completing --output=anaglyph-d gave '$completed'"

if [ "$(id -u)" = 0 ]; then
  echo "== dpkg --root (as root)"
  target=$scratch/root
  mkdir -p "$target/var/lib/dpkg/info" "$target/var/lib/dpkg/updates" "$target/var/lib/dpkg/triggers"
  : >"$target/var/lib/dpkg/status"
  : >"$target/var/lib/dpkg/available"
  # The scratch root has none of the libraries the package depends on.
  if dpkg --root="$target" --force-depends -i "$deb" >"$scratch/dpkg.log" 2>&1; then
    installed=$(env -u DISPLAY "$target/usr/bin/stereotest" --version)
    [ "$installed" = "stereotest $version" ] || fail "installed --version said '$installed'"
    dpkg --root="$target" -s stereotest | grep -qx 'Status: install ok installed' ||
      fail "dpkg does not call it installed"
    dpkg --root="$target" -r stereotest >>"$scratch/dpkg.log" 2>&1 || fail "dpkg -r"
    [ -e "$target/usr/bin/stereotest" ] && fail "dpkg -r left /usr/bin/stereotest"
    echo "installed, ran and removed in a scratch root"
  else
    cat "$scratch/dpkg.log" >&2
    fail "dpkg --root -i"
  fi
else
  echo "== dpkg --root: skipped, it needs root"
fi

[ $failures = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "package checks passed"
