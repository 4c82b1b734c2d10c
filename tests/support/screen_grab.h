// The X screen as a user sees it: the root window (or one window) read back
// with XGetImage, 8 bits a channel.
#ifndef STEREOTEST_TESTS_SUPPORT_SCREEN_GRAB_H
#define STEREOTEST_TESTS_SUPPORT_SCREEN_GRAB_H

#include <algorithm>
#include <string>
#include <vector>

#include "rgb.h"
#include "x_display.h"

namespace support {

struct Shot {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  int Count(const Rgb& c) const {
    return static_cast<int>(std::count(pixels.begin(), pixels.end(), c));
  }
};

// The top-left width x height of the screen (less where the screen is
// smaller; 0 for the whole of it). False, with why, when it cannot be read.
bool GrabScreen(XDisplay& x, Shot* shot, std::string* why, int width = 0, int height = 0);
// The same through a connection of its own.
bool GrabScreen(Shot* shot, std::string* why, int width = 0, int height = 0);
// A window's own pixels, where the root window does not show them (a
// Wayland compositor's Xwayland).
bool GrabWindow(XDisplay& x, WindowId window, Shot* shot, std::string* why);

}  // namespace support

#endif
