// The X screen's configuration through XRandR 1.2: read before the
// program switches the display, and put back after it, by the program
// itself (whatever another client changed meanwhile) or by its watchdog
// (after a crash). Panning, transforms and output properties are left
// out: the program changes none of them.
#include <algorithm>
#include <string>

#include "x11_shared.h"

namespace {

// The first error caught by the innermost trap.
int sTrappedError = 0;

int X11KeepError(Display*, XErrorEvent* event) {
  if (sTrappedError == 0) sTrappedError = event->error_code;
  return 0;
}

bool XrrSameCrtc(const XrrCrtcState& a, const XrrCrtcState& b) {
  return a.mode == b.mode && a.x == b.x && a.y == b.y && a.rotation == b.rotation &&
         a.outputs == b.outputs;
}

}  // namespace

X11ErrorTrap::X11ErrorTrap(Display* dpy) : dpy_(dpy) {
  // Errors of earlier requests are the earlier handler's.
  XSync(dpy_, False);
  outerCode_ = sTrappedError;
  sTrappedError = 0;
  previous_ = XSetErrorHandler(X11KeepError);
}

X11ErrorTrap::~X11ErrorTrap() {
  XSync(dpy_, False);
  XSetErrorHandler(previous_);
  sTrappedError = outerCode_;
}

int X11ErrorTrap::Code() {
  XSync(dpy_, False);
  return sTrappedError;
}

bool XrrAvailable(Display* dpy, int* eventBase) {
  int opcode = 0, errorBase = 0, major = 0, minor = 0;
  // Asked first in core X: XRandR's own calls print a line of Xlib's when
  // the extension is missing.
  if (!XQueryExtension(dpy, "RANDR", &opcode, eventBase, &errorBase) ||
      !XRRQueryVersion(dpy, &major, &minor))
    return false;
  return major > 1 || (major == 1 && minor >= 2);
}

bool XrrReadScreen(Display* dpy, Window root, XrrScreenState* state) {
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, root);
  if (!res) return false;
  Window rootReturn;
  int x, y;
  unsigned width, height, border, depth;
  XGetGeometry(dpy, root, &rootReturn, &x, &y, &width, &height, &border, &depth);
  state->width = static_cast<int>(width);
  state->height = static_cast<int>(height);
  const int screen = DefaultScreen(dpy);
  state->widthMm = DisplayWidthMM(dpy, screen);
  state->heightMm = DisplayHeightMM(dpy, screen);
  state->crtcs.clear();
  for (int i = 0; i < res->ncrtc; ++i) {
    XRRCrtcInfo* info = XRRGetCrtcInfo(dpy, res, res->crtcs[i]);
    if (!info) continue;
    state->crtcs.push_back({res->crtcs[i], info->mode, info->x, info->y, info->rotation,
                            std::vector<RROutput>(info->outputs, info->outputs + info->noutput)});
    XRRFreeCrtcInfo(info);
  }
  XRRFreeScreenResources(res);
  return true;
}

// Grows the screen first where a remembered CRTC would not fit, and shrinks
// it last, as XRandR requires CRTCs to lie in the screen. Errors are caught
// here, whatever handler the process has, so that a refusal is a result.
bool XrrRestoreScreen(Display* dpy, Window root, const XrrScreenState& saved, bool* changed,
                      std::string* why) {
  XrrScreenState now;
  *changed = false;
  if (!XrrReadScreen(dpy, root, &now)) {
    *why = "the screen's resources could not be read";
    return false;
  }
  *changed = now.width != saved.width || now.height != saved.height;
  for (const XrrCrtcState& s : saved.crtcs)
    for (const XrrCrtcState& n : now.crtcs)
      if (s.crtc == n.crtc && !XrrSameCrtc(s, n)) *changed = true;
  if (!*changed) return true;

  X11ErrorTrap trap(dpy);
  XGrabServer(dpy);
  const int bigWidth = std::max(now.width, saved.width);
  const int bigHeight = std::max(now.height, saved.height);
  if (bigWidth != now.width || bigHeight != now.height)
    XRRSetScreenSize(dpy, root, bigWidth, bigHeight, saved.widthMm, saved.heightMm);
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, root);
  Status status = RRSetConfigSuccess;
  for (const XrrCrtcState& s : saved.crtcs) {
    for (const XrrCrtcState& n : now.crtcs) {
      if (s.crtc != n.crtc || XrrSameCrtc(s, n) || !res) continue;
      std::vector<RROutput> outputs = s.outputs;
      const Status one = XRRSetCrtcConfig(dpy, res, s.crtc, CurrentTime, s.x, s.y, s.mode,
                                          s.rotation, outputs.empty() ? nullptr : outputs.data(),
                                          static_cast<int>(outputs.size()));
      if (one != RRSetConfigSuccess) status = one;
    }
  }
  if (res) XRRFreeScreenResources(res);
  if (bigWidth != saved.width || bigHeight != saved.height)
    XRRSetScreenSize(dpy, root, saved.width, saved.height, saved.widthMm, saved.heightMm);
  XUngrabServer(dpy);
  const int error = trap.Code();
  if (!res || status != RRSetConfigSuccess || error != 0) {
    *why = "XRandR refused the configuration (status " + std::to_string(status) + ", X error " +
           std::to_string(error) + ")";
    return false;
  }
  return true;
}
