#!/bin/sh
# Builds the software OpenGL with quad-buffered stereo that the tests run the
# program's default output on, or finds it already built, checks it, and
# prints its folder on standard output (progress and errors go to standard
# error). With --dir it only prints the folder the installed Mesa's build
# has (or would have), building and checking nothing.
#
# It is Debian's own Mesa (the source package of the installed libglx-mesa0,
# fetched with apt-get source) built as the Xlib GLX with llvmpipe only, with
# xlib-stereo-visuals.patch applied: that driver already gives a stereo
# visual its right-eye buffers and only refused to make one. The result is
# one library holding GL and GLX; the folder has it under the names the
# program links (libGL.so.1, libGLX.so.0, libOpenGL.so.0), so that
#   LD_LIBRARY_PATH=FOLDER stereotest
# sends every GL and GLX call to it. It needs no GLX on the X server.
#
# The folder is
#   ${XDG_CACHE_HOME:-$HOME/.cache}/stereotest/stereo-gl-VERSION-HASH
# with VERSION Mesa's Debian version and HASH the first 12 hex digits of the
# patch's SHA-256. It is built in a temporary folder and renamed into place
# only when complete and checked, so an interrupted run leaves nothing
# behind and two runs at once leave one folder (the loser uses the
# winner's).
#
# apt runs with a private configuration: its own source list (a deb-src
# entry for each of the machine's Debian deb entries, same URI, suite,
# components and Signed-By) and its own lists and cache in the temporary
# folder. The machine's apt set-up is left as it was, and no root is needed.
#
# The check, run every time (also on a folder found in the cache): under a
# private Xvfb, check.c chooses a stereo visual with glXChooseVisual and
# GLX_STEREO, reads GL_STEREO true and clears and reads back GL_BACK_LEFT
# and GL_BACK_RIGHT in two colours. The script exits non-zero when the
# build or the check fails.
#
# Build packages: see scripts/install-deps.sh --test.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
patch_file=$here/xlib-stereo-visuals.patch
cache=${XDG_CACHE_HOME:-$HOME/.cache}/stereotest
say() { echo "stereo-gl: $*" >&2; }
die() {
  say "$*"
  exit 1
}

version=$(dpkg-query -W -f='${source:Version}' libglx-mesa0 2>/dev/null) ||
  die "Debian's Mesa (libglx-mesa0) is not installed: run ./scripts/install-deps.sh --test"
hash=$(sha256sum "$patch_file" | cut -c1-12)
jobs=${STEREO_GL_JOBS:-$(nproc)}
if [ "${1:-}" = --dir ]; then
  echo "$cache/stereo-gl-$version-$hash"
  exit 0
fi

# Runs the check against the library folder $1.
check() {
  LD_LIBRARY_PATH=$1${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} "$here/../with-xvfb" "$work/check-stereo" >&2
}

work=""
cleanup() {
  [ -z "$work" ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
work=$(mktemp -d "${TMPDIR:-/tmp}/stereo-gl.XXXXXX")
cc -std=c99 -O1 -Wall -Wextra -Werror -o "$work/check-stereo" "$here/check.c" -lGL -lX11 ||
  die "the check program did not compile (libgl-dev, libx11-dev)"

final=$cache/stereo-gl-$version-$hash
if [ -e "$final/libGL.so.1" ]; then
  check "$final" || die "the stereo GL in $final fails its check"
  echo "$final"
  exit 0
fi

say "building Mesa $version with stereo visuals into $final (a few minutes)"
start=$(date +%s)

# The private source list: a deb-src line for every suite of the machine's
# own deb entries of this Debian release (deb822 .sources files and the
# one-line sources.list), the backports left out.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || die "/etc/os-release names no Debian release"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
{
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # A stanza ends at an empty line; each deb stanza gives one line per
    # suite. Comment lines inside a stanza are skipped.
    awk '
      function flush(   n, s, i, opts) {
        if (types ~ /(^| )deb( |$)/ && enabled != "no" && uris != "") {
          n = split(suites, s, " ")
          opts = signed != "" ? "[signed-by=" signed "] " : ""
          for (i = 1; i <= n; i++) print "deb-src " opts uris " " s[i] " " comps
        }
        types = uris = suites = comps = signed = enabled = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      {
        key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
        if (key == "types") types = $0
        else if (key == "uris") uris = $0
        else if (key == "suites") suites = $0
        else if (key == "components") comps = $0
        else if (key == "signed-by") signed = $0
        else if (key == "enabled") enabled = tolower($0)
      }
      END { flush() }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" { $1 = "deb-src"; print }' "$f"
  done
} | awk -v c="$codename" '{
      # The suite is the first field after the URI; options in [...] come
      # before the URI.
      i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
      suite = $(i + 1)
      if ((suite == c || index(suite, c "-") == 1) && suite !~ /-backports$/) print
    }' | sort -u >"$work/apt/sources.list"
[ -s "$work/apt/sources.list" ] ||
  die "no deb entry for Debian $codename in /etc/apt/sources.list or /etc/apt/sources.list.d/"
apt_options="-o Dir::Etc::SourceList=$work/apt/sources.list -o Dir::Etc::SourceParts=/nonexistent
  -o Dir::State::Lists=$work/apt/lists -o Dir::Cache=$work/apt/cache"
# As root apt would download as _apt, which cannot write to this folder.
[ "$(id -u)" != 0 ] || apt_options="$apt_options -o APT::Sandbox::User=root"

log=$work/log
run() {
  "$@" >>"$log" 2>&1 || {
    tail -n 40 "$log" >&2
    die "failed: $*"
  }
}
say "fetching the mesa $version source package ($work/apt/sources.list)"
# shellcheck disable=SC2086
run apt-get $apt_options update
# Mesa's own version first; the newest in the archive where that one is
# gone (the folder is then named by the version built).
# shellcheck disable=SC2086
if ! (cd "$work" && apt-get $apt_options source "mesa=$version" >>"$log" 2>&1); then
  # shellcheck disable=SC2086
  newest=$(apt-cache $apt_options showsrc mesa | awk '$1 == "Version:" { print $2 }' |
    sort -V | tail -n 1)
  [ -n "$newest" ] || { tail -n 20 "$log" >&2; die "apt-get source found no mesa"; }
  say "mesa $version is no longer in the archive; building $newest"
  version=$newest
  final=$cache/stereo-gl-$version-$hash
  if [ -e "$final/libGL.so.1" ]; then
    check "$final" || die "the stereo GL in $final fails its check"
    echo "$final"
    exit 0
  fi
  # shellcheck disable=SC2086
  (cd "$work" && run apt-get $apt_options source "mesa=$version")
fi
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'mesa-*' | head -n 1)
[ -n "$src" ] || die "apt-get source left no mesa-* folder"
run patch -p1 -d "$src" -i "$patch_file"

say "configuring and building (the Xlib GLX, llvmpipe only; log: $log)"
# meson needs Debian's python3, which has mako.
PATH=/usr/bin:$PATH
export PATH
run meson setup "$work/build" "$src" -Dglx=xlib -Dgallium-drivers=swrast -Dvulkan-drivers= \
  -Dplatforms=x11 -Degl=disabled -Dgbm=disabled -Dgles1=disabled -Dgles2=disabled \
  -Dllvm=enabled -Dshared-llvm=enabled -Dglvnd=false -Dshared-glapi=disabled \
  -Dxlib-lease=disabled -Ddri3=disabled -Dvalgrind=disabled -Dlibunwind=disabled \
  -Dzstd=disabled -Dbuildtype=release
run ninja -C "$work/build" -j "$jobs"
library=$(find "$work/build/src/gallium/targets/libgl-xlib" -name 'libGL.so.1.*' -type f | head -n 1)
[ -n "$library" ] || die "the build made no libgl-xlib library"

# The folder, complete, beside its final place (the same file system, so
# the rename below is atomic), then checked, then renamed.
mkdir -p "$cache"
# What a run killed between these two steps left (a day old).
find "$cache" -maxdepth 1 -name '.stereo-gl-*' -mmin +1440 -exec rm -rf {} + 2>/dev/null || true
stage=$(mktemp -d "$cache/.stereo-gl-$version-$hash.XXXXXX")
stage_cleanup() {
  rm -rf "$stage"
  cleanup
}
trap stage_cleanup EXIT
name=$(basename "$library")
cp "$library" "$stage/$name"
for link in libGL.so.1 libGLX.so.0 libOpenGL.so.0; do
  ln -s "$name" "$stage/$link"
done
cat >"$stage/README" <<EOF
Mesa $version (Debian's source package), the Xlib GLX with llvmpipe, built
with xlib-stereo-visuals.patch (sha256 $(sha256sum "$patch_file" | cut -d' ' -f1))
by stereotest's tests/tools/stereo-gl/build.sh. Use with
LD_LIBRARY_PATH=$final
EOF
check "$stage" || die "the stereo GL just built fails its check (the build is not kept)"
chmod 755 "$stage"
if mv -T "$stage" "$final" 2>/dev/null; then
  say "built in $(($(date +%s) - start)) s: $final"
elif [ -e "$final/libGL.so.1" ]; then
  say "another run built $final first; using it"
else
  die "could not rename $stage to $final"
fi
echo "$final"
