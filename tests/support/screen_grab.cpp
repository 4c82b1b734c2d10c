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

}  // namespace

bool GrabScreen(XDisplay& x, Shot* shot, std::string* why, int width, int height) {
  Display* display = x.get();
  if (!display) {
    *why = "no X display to read the screen from";
    return false;
  }
  const Window root = DefaultRootWindow(display);
  Window ignored;
  int rootX, rootY;
  unsigned rootWidth, rootHeight, border, depth;
  XGetGeometry(display, root, &ignored, &rootX, &rootY, &rootWidth, &rootHeight, &border, &depth);
  shot->width = static_cast<int>(rootWidth);
  shot->height = static_cast<int>(rootHeight);
  if (width > 0) shot->width = std::min(shot->width, width);
  if (height > 0) shot->height = std::min(shot->height, height);
  XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(shot->width),
                            static_cast<unsigned>(shot->height), AllPlanes, ZPixmap);
  if (!image) {
    *why = "XGetImage of the root window failed";
    return false;
  }
  const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
  if (!masks[0] || !masks[1] || !masks[2]) {
    *why = "the root window's visual is not TrueColor";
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

bool GrabScreen(Shot* shot, std::string* why, int width, int height) {
  XDisplay x;
  return GrabScreen(x, shot, why, width, height);
}

}  // namespace support
