// The program's own mode switch of one output through XRandR 1.2, beside
// the others: the screen grows first to the bounding box of every lit
// output after the change, the output's CRTC is set to the new mode at its
// place and rotation, and the screen shrinks last to that box, so that no
// CRTC ever lies outside the screen. The other CRTCs are not touched.
// Giving the mode back is the recorded configuration's restore
// (xrr_screen.cpp), which grows and shrinks the same way.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "x11/x11_outputs.h"
#include "x11/xlib.h"

namespace {

double XrrRate(const XRRModeInfo& m) {
  double lines = m.vTotal;
  if (m.modeFlags & RR_DoubleScan) lines *= 2;
  if (m.modeFlags & RR_Interlace) lines /= 2;
  return m.hTotal != 0 && lines != 0
             ? static_cast<double>(m.dotClock) / (static_cast<double>(m.hTotal) * lines)
             : 0;
}

const XRRModeInfo* XrrModeById(const XRRScreenResources* res, RRMode id) {
  for (int i = 0; i < res->nmode; ++i)
    if (res->modes[i].id == id) return &res->modes[i];
  return nullptr;
}

}  // namespace

bool X11FindOutput(Display* dpy, Window root, int display, XrrOutputPlace* place) {
  int eventBase = 0;
  if (!X11RandrAvailable(dpy, &eventBase)) return false;
  X11ErrorTrap trap(dpy);
  XrrResources res(XRRGetScreenResourcesCurrent(dpy, root));
  if (!res) return false;
  // Numbered as --screen numbers them (x11_outputs.cpp): the primary
  // first, then the server's order, each lit output (a CRTC with a mode),
  // whatever its connection state says.
  const RROutput primary = XRRGetOutputPrimary(dpy, root);
  std::vector<int> order;
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < res->noutput; ++i)
      if ((res->outputs[i] == primary) == (pass == 0)) order.push_back(i);
  int next = 0;
  bool found = false;
  for (int i : order) {
    XrrOutput info(XRRGetOutputInfo(dpy, res.get(), res->outputs[i]));
    if (!info) continue;
    if (info->crtc == None) continue;
    XrrCrtc crtc(XRRGetCrtcInfo(dpy, res.get(), info->crtc));
    if (!crtc || crtc->mode == None) continue;
    if (next++ != display) continue;
    found = true;
    place->output = res->outputs[i];
    place->crtc = info->crtc;
    place->name.assign(info->name, static_cast<size_t>(info->nameLen));
    place->x = crtc->x;
    place->y = crtc->y;
    place->width = static_cast<int>(crtc->width);
    place->height = static_cast<int>(crtc->height);
    place->turned = (crtc->rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
    place->modes.clear();
    for (int m = 0; m < info->nmode; ++m)
      if (const XRRModeInfo* mode = XrrModeById(res.get(), info->modes[m]))
        place->modes.push_back({mode->id, static_cast<int>(mode->width),
                                static_cast<int>(mode->height), XrrRate(*mode)});
    break;
  }
  return found;
}

RRMode X11ChooseMode(const XrrOutputPlace& place, int width, int height, int wholeHertz) {
  RRMode chosen = None;
  double best = -1;
  for (const XrrOutputMode& m : place.modes) {
    if (m.width != width || m.height != height) continue;
    // SDL rounds XRandR's rate to whole hertz; of the modes it would name
    // alike, the fastest.
    if (wholeHertz > 0 && std::lround(m.rate) != wholeHertz) continue;
    if (m.rate > best) {
      best = m.rate;
      chosen = m.id;
    }
  }
  return chosen;
}

bool X11ChooseCommonMode(const XrrOutputPlace& a, const XrrOutputPlace& b, int width, int height,
                         double rate, RRMode* first, RRMode* second) {
  const double kSameRate = 0.5;
  double best = -1;
  *first = *second = None;
  const auto fits = [&](const XrrOutputMode& m) {
    return m.width == width && m.height == height &&
           (rate <= 0 || std::fabs(m.rate - rate) <= kSameRate);
  };
  for (const XrrOutputMode& ma : a.modes) {
    if (!fits(ma)) continue;
    for (const XrrOutputMode& mb : b.modes) {
      // Rates the server does not give (0) match only each other.
      if (!fits(mb) || std::fabs(ma.rate - mb.rate) > kSameRate || (ma.rate <= 0) != (mb.rate <= 0))
        continue;
      if (ma.rate + mb.rate > best) {
        best = ma.rate + mb.rate;
        *first = ma.id;
        *second = mb.id;
      }
    }
  }
  return *first != None;
}

std::vector<std::string> X11RatesAt(const XrrOutputPlace& place, int width, int height) {
  std::vector<double> rates;
  for (const XrrOutputMode& m : place.modes)
    if (m.width == width && m.height == height) rates.push_back(m.rate);
  std::sort(rates.begin(), rates.end(), [](double a, double b) { return a > b; });
  std::vector<std::string> texts;
  char hz[32];
  for (double rate : rates) {
    std::snprintf(hz, sizeof hz, "%.2f", rate);
    // Modes of one size and rate (of other names) are said once.
    if (texts.empty() || texts.back() != hz) texts.push_back(hz);
  }
  return texts;
}

bool X11LargestCommonSize(const XrrOutputPlace& a, const XrrOutputPlace& b, int* width,
                          int* height) {
  long best = 0;
  RRMode first = None, second = None;
  for (const XrrOutputMode& m : a.modes) {
    const long area = static_cast<long>(m.width) * m.height;
    if (area <= best || !X11ChooseCommonMode(a, b, m.width, m.height, 0, &first, &second)) continue;
    best = area;
    *width = m.width;
    *height = m.height;
  }
  return best > 0;
}

bool X11SwitchOutput(Display* dpy, Window root, const XrrOutputPlace& place, RRMode mode,
                     std::string* why) {
  XrrScreenState now;
  if (!X11ReadScreen(dpy, root, &now)) {
    *why = "the screen's resources could not be read";
    return false;
  }
  X11ErrorTrap trap(dpy);
  XGrabServer(dpy);
  XrrResources res(XRRGetScreenResourcesCurrent(dpy, root));
  const XRRModeInfo* info = res ? XrrModeById(res.get(), mode) : nullptr;
  const XrrCrtcState* own = nullptr;
  for (const XrrCrtcState& c : now.crtcs)
    if (c.crtc == place.crtc) own = &c;
  if (!info || !own || own->mode == None) {
    XUngrabServer(dpy);
    *why = "the output " + CoreShowValue(place.name.c_str()) + " is no longer lit";
    return false;
  }
  // The screen after the change: the box around every lit CRTC, the
  // output's own at the new mode's size.
  int right = 0, bottom = 0;
  for (const XrrCrtcState& c : now.crtcs) {
    if (c.mode == None) continue;
    const bool mine = c.crtc == place.crtc;
    const X11Rect r = X11Covered(c.x, c.y, static_cast<int>(mine ? info->width : c.modeInfo.width),
                                 static_cast<int>(mine ? info->height : c.modeInfo.height),
                                 (c.rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0);
    right = std::max(right, r.x + r.width);
    bottom = std::max(bottom, r.y + r.height);
  }
  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  XRRGetScreenSizeRange(dpy, root, &minWidth, &minHeight, &maxWidth, &maxHeight);
  const int finalWidth = std::max(right, minWidth), finalHeight = std::max(bottom, minHeight);
  if ((maxWidth > 0 && finalWidth > maxWidth) || (maxHeight > 0 && finalHeight > maxHeight)) {
    XUngrabServer(dpy);
    *why = "the screen would have to be " + std::to_string(finalWidth) + "x" +
           std::to_string(finalHeight) + ", larger than the X server's largest, " +
           std::to_string(maxWidth) + "x" + std::to_string(maxHeight);
    return false;
  }
  // The screen's physical size follows its pixels, as the dots per inch
  // stay.
  const auto millimetres = [](int pixels, int nowPixels, int nowMm) {
    return nowPixels > 0 && nowMm > 0
               ? static_cast<int>(std::lround(static_cast<double>(pixels) * nowMm / nowPixels))
               : static_cast<int>(std::lround(pixels * 25.4 / 96));
  };
  const int bigWidth = std::max(now.width, finalWidth);
  const int bigHeight = std::max(now.height, finalHeight);
  if (bigWidth != now.width || bigHeight != now.height)
    XRRSetScreenSize(dpy, root, bigWidth, bigHeight, millimetres(bigWidth, now.width, now.widthMm),
                     millimetres(bigHeight, now.height, now.heightMm));
  std::vector<RROutput> outputs = own->outputs;
  const Status status =
      XRRSetCrtcConfig(dpy, res.get(), place.crtc, CurrentTime, own->x, own->y, mode, own->rotation,
                       outputs.data(), static_cast<int>(outputs.size()));
  if (status == RRSetConfigSuccess && (bigWidth != finalWidth || bigHeight != finalHeight))
    XRRSetScreenSize(dpy, root, finalWidth, finalHeight,
                     millimetres(finalWidth, now.width, now.widthMm),
                     millimetres(finalHeight, now.height, now.heightMm));
  XUngrabServer(dpy);
  const int error = trap.Code();
  if (status != RRSetConfigSuccess || error != 0) {
    *why = "XRandR refused the mode (status " + std::to_string(status) + ", X error " +
           std::to_string(error) + ")";
    return false;
  }
  return true;
}
