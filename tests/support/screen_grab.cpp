#include "screen_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace support {

namespace {

int Shift(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// The top-left width x height of a window (0: all of it).
bool GrabDrawable(XDisplay& x, Window window, const char* what, Shot* shot, std::string* why,
                  int width, int height) {
  Display* display = x.get();
  if (!display) {
    *why = std::string("no X display to read the ") + what + " from";
    return false;
  }
  Window ignored;
  int atX, atY;
  unsigned fullWidth = 0, fullHeight = 0, border, depth;
  if (!XGetGeometry(display, window, &ignored, &atX, &atY, &fullWidth, &fullHeight, &border,
                    &depth)) {
    *why = std::string("the ") + what + " is gone";
    return false;
  }
  shot->width = static_cast<int>(fullWidth);
  shot->height = static_cast<int>(fullHeight);
  if (width > 0) shot->width = std::min(shot->width, width);
  if (height > 0) shot->height = std::min(shot->height, height);
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(shot->width),
                            static_cast<unsigned>(shot->height), AllPlanes, ZPixmap);
  if (!image) {
    *why = std::string("XGetImage of the ") + what + " failed";
    return false;
  }
  const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
  if (!masks[0] || !masks[1] || !masks[2]) {
    *why = std::string("the ") + what + "'s visual is not TrueColor";
    XDestroyImage(image);
    return false;
  }
  shot->pixels.resize(static_cast<size_t>(shot->width) * shot->height);
  for (int py = 0; py < shot->height; ++py) {
    for (int px = 0; px < shot->width; ++px) {
      const unsigned long v = XGetPixel(image, px, py);
      int c[3];
      for (int i = 0; i < 3; ++i)
        c[i] = static_cast<int>(((v & masks[i]) >> Shift(masks[i])) * 255 /
                                (masks[i] >> Shift(masks[i])));
      shot->pixels[static_cast<size_t>(py) * shot->width + px] = {c[0], c[1], c[2]};
    }
  }
  XDestroyImage(image);
  return true;
}

}  // namespace

bool GrabScreen(XDisplay& x, Shot* shot, std::string* why, int width, int height) {
  if (!x.get()) {
    *why = "no X display to read the screen from";
    return false;
  }
  return GrabDrawable(x, DefaultRootWindow(x.get()), "root window", shot, why, width, height);
}

bool GrabWindow(XDisplay& x, WindowId window, Shot* shot, std::string* why) {
  return GrabDrawable(x, window, "window", shot, why, 0, 0);
}

bool GrabScreen(Shot* shot, std::string* why, int width, int height) {
  XDisplay x;
  return GrabScreen(x, shot, why, width, height);
}

}  // namespace support
