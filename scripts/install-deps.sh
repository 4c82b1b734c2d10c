#!/bin/sh
# Installs, from Debian 12's packages, what stereotest needs to build and
# run (the libraries CMake asks for, Xlib and XRandR among them for the
# display-mode watchdog, OpenCV with its ArUco module for the photo
# analysis, stereotest-photo, Open MPI for a wall of nodes (--wall,
# mpirun), and Mesa's GL driver and a font to run with); with
# --test also what its tests need (GoogleTest, X servers, xdotool, xwd,
# ImageMagick, pkill, killall and unshare, edid-decode and python3 for the
# test EDIDs, tmux for a terminal closed under the program, the compilers
# and tools of the test builds, what the software OpenGL with stereo
# buffers is built with,
# tests/tools/stereo-gl, and lintian for the package). Packages that
# are already there are not fetched again. Uses sudo when not run as root;
# without sudo it names the missing packages and the command to run as root.
set -eu
packages="build-essential cmake pkg-config libsdl2-dev libx11-dev libxrandr-dev libgl-dev libopengl-dev libglu1-mesa-dev
  libfreetype-dev libfontconfig-dev fontconfig fonts-dejavu-core nlohmann-json3-dev
  libgl1-mesa-dri libglx-mesa0 libopencv-dev libopencv-contrib-dev libopenmpi-dev openmpi-bin"
if [ "${1:-}" = "--test" ]; then
  packages="$packages libgtest-dev xvfb xserver-xorg-core
    xserver-xorg-video-dummy xdotool twm x11-apps x11-utils x11-xserver-utils xauth imagemagick mesa-utils
    clang clang-format-14 libclang-rt-14-dev valgrind xcompmgr weston xwayland psmisc util-linux procps
    dpkg-dev meson ninja-build python3-mako llvm-15-dev bison flex libxcb-randr0-dev libxext-dev
    libx11-xcb-dev zlib1g-dev libexpat1-dev lintian python3 edid-decode
    tmux man-db"
fi
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
sudo=""
if [ "$(id -u)" != 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: missing packages:$missing; no sudo here: as root, run apt-get install$missing" >&2
    exit 1
  fi
  sudo=sudo
fi
echo "install-deps: installing$missing"
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
