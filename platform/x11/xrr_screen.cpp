// The X screen's configuration through XRandR 1.2: read before the
// program switches the display, and put back after it, by the program
// itself or by its watchdog (after a crash): the CRTCs that the program
// switched and the screen's size, each as the desktop had it, whatever
// another client changed meanwhile; what another client did to the other
// CRTCs is left as it is. Panning, transforms and output properties are
// left out: the program changes none of them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "x11/x11_outputs.h"
#include "x11/xlib.h"

namespace {

bool XrrSameCrtc(const XrrCrtcState& a, const XrrCrtcState& b) {
  return a.mode == b.mode && a.x == b.x && a.y == b.y && a.rotation == b.rotation &&
         a.outputs == b.outputs;
}

const XRRModeInfo* XrrFindMode(const XRRScreenResources* res, RRMode id) {
  for (int i = 0; res && i < res->nmode; ++i)
    if (res->modes[i].id == id) return &res->modes[i];
  return nullptr;
}

// A mode of the server's with that name and those timings.
RRMode XrrFindSameMode(const XRRScreenResources* res, const std::string& name,
                       const XRRModeInfo& timings) {
  for (int i = 0; res && i < res->nmode; ++i) {
    const XRRModeInfo& m = res->modes[i];
    if (std::string(m.name, m.nameLength) == name && m.width == timings.width &&
        m.height == timings.height && m.dotClock == timings.dotClock &&
        m.hSyncStart == timings.hSyncStart && m.hSyncEnd == timings.hSyncEnd &&
        m.hTotal == timings.hTotal && m.hSkew == timings.hSkew &&
        m.vSyncStart == timings.vSyncStart && m.vSyncEnd == timings.vSyncEnd &&
        m.vTotal == timings.vTotal && m.modeFlags == timings.modeFlags)
      return m.id;
  }
  return None;
}

std::string XrrOutputName(Display* dpy, XRRScreenResources* res, RROutput output) {
  XrrOutput info(XRRGetOutputInfo(dpy, res, output));
  const std::string name = info ? CoreShowValue(info->name) : "an output";
  return name;
}

// "NAME (WxH)", or the size alone where that is the name.
std::string XrrModeText(const std::string& name, unsigned width, unsigned height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  return name == size ? size : CoreShowValue(name.c_str()) + " (" + size + ")";
}

bool XrrHas(const std::vector<RRCrtc>& crtcs, RRCrtc crtc) {
  return std::find(crtcs.begin(), crtcs.end(), crtc) != crtcs.end();
}

// The screen's size in millimetres as the server has it now, for the
// pixels just read: from a connection of its own, whose set-up brings the
// server's present figures. Xlib's copy on dpy is of the moment dpy was
// opened, perhaps while another run's mode was on; where no connection can
// be opened, the dots per inch of that copy, whose pixels and millimetres
// came together, are kept.
void XrrLiveMillimetres(Display* dpy, Window root, int width, int height, int* widthMm,
                        int* heightMm) {
  int screen = DefaultScreen(dpy);
  for (int i = 0; i < ScreenCount(dpy); ++i)
    if (RootWindow(dpy, i) == root) screen = i;
  int pixels[2] = {DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)};
  int mm[2] = {DisplayWidthMM(dpy, screen), DisplayHeightMM(dpy, screen)};
  if (Display* fresh = XOpenDisplay(DisplayString(dpy))) {
    if (screen < ScreenCount(fresh)) {
      pixels[0] = DisplayWidth(fresh, screen);
      pixels[1] = DisplayHeight(fresh, screen);
      mm[0] = DisplayWidthMM(fresh, screen);
      mm[1] = DisplayHeightMM(fresh, screen);
    }
    XCloseDisplay(fresh);
  }
  const auto scaled = [](int want, int px, int millimetres) {
    return px == want || px <= 0
               ? millimetres
               : static_cast<int>(std::lround(static_cast<double>(want) * millimetres / px));
  };
  *widthMm = scaled(width, pixels[0], mm[0]);
  *heightMm = scaled(height, pixels[1], mm[1]);
}

// Millimetres for that many pixels at the dots per inch of px and mm.
int XrrMillimetresAt(int pixels, int px, int mm) {
  if (pixels == px) return mm;
  return px > 0 && mm > 0 ? static_cast<int>(std::lround(static_cast<double>(pixels) * mm / px))
                          : static_cast<int>(std::lround(pixels * 25.4 / 96));
}

// What a CRTC that differs from the record is set to: the recorded mode
// (or the one that stands in for it), at the record's place or at the
// CRTC's present one.
struct XrrTarget {
  XrrCrtcState want;
  RRMode mode;
  unsigned width, height;
};

// Makes sure the target's mode exists and its outputs have it: the recorded
// mode where it still does, else one of the same name and timings, else
// the recorded timings made into a mode again; where the server refuses,
// the first output's preferred mode (or its first) stands in. What had to
// be done, as a clause, is added to *replaced.
void XrrEnsureMode(Display* dpy, Window root, XRRScreenResources* res, XrrTarget* target,
                   std::string* replaced) {
  const XrrCrtcState& s = target->want;
  if (s.mode == None || s.outputs.empty()) return;
  RRMode id = XrrFindMode(res, s.mode) ? s.mode : XrrFindSameMode(res, s.modeName, s.modeInfo);
  const bool existed = id != None;
  int error = 0;
  if (!existed) {
    X11ErrorTrap inner(dpy);
    XRRModeInfo info = s.modeInfo;
    std::string name = s.modeName;
    info.name = name.empty() ? nullptr : &name[0];
    info.nameLength = static_cast<unsigned>(name.size());
    id = XRRCreateMode(dpy, root, &info);
    error = inner.Code();
    if (error != 0) id = None;
  }
  bool added = false;
  if (id != None) {
    X11ErrorTrap inner(dpy);
    for (RROutput output : s.outputs) {
      XrrOutput info(XRRGetOutputInfo(dpy, res, output));
      bool has = false;
      for (int i = 0; info && i < info->nmode; ++i) has = has || info->modes[i] == id;
      if (info && !has) {
        XRRAddOutputMode(dpy, output, id);
        added = true;
      }
    }
    error = inner.Code();
    if (error != 0) id = None;
  }
  if (existed && id == s.mode && !added) return;

  const std::string output = XrrOutputName(dpy, res, s.outputs[0]);
  const std::string mode = XrrModeText(s.modeName, s.modeInfo.width, s.modeInfo.height);
  std::string clause;
  if (id != None) {
    target->mode = id;
    clause = existed && added ? "another X client had taken the mode " + mode + " from " + output +
                                    ": it was added to it again"
                              : "another X client had deleted the mode " + mode + " of " + output +
                                    ": it was made again from its recorded timings";
  } else {
    clause = "another X client had deleted the mode " + mode + " of " + output +
             ", and it could not be made again (X error " + std::to_string(error) + ")";
    XrrOutput info(XRRGetOutputInfo(dpy, res, s.outputs[0]));
    const XRRModeInfo* standIn =
        info && info->nmode > 0 ? XrrFindMode(res, info->modes[0]) : nullptr;
    if (standIn) {
      target->mode = standIn->id;
      target->width = standIn->width;
      target->height = standIn->height;
      clause += ": " + output + " shows its " + (info->npreferred > 0 ? "preferred" : "first") +
                " mode " +
                XrrModeText(std::string(standIn->name, standIn->nameLength), standIn->width,
                            standIn->height) +
                " instead";
    }
  }
  if (replaced) *replaced += (replaced->empty() ? "" : "; ") + clause;
}

}  // namespace

bool X11RandrAvailable(Display* dpy, int* eventBase) {
  int opcode = 0, errorBase = 0, major = 0, minor = 0;
  // Asked first in core X: XRandR's own calls print a line of Xlib's when
  // the extension is missing.
  if (!XQueryExtension(dpy, "RANDR", &opcode, eventBase, &errorBase) ||
      !XRRQueryVersion(dpy, &major, &minor))
    return false;
  return major > 1 || (major == 1 && minor >= 2);
}

bool X11ReadScreen(Display* dpy, Window root, XrrScreenState* state) {
  XrrResources res(XRRGetScreenResourcesCurrent(dpy, root));
  if (!res) return false;
  Window rootReturn;
  int x, y;
  unsigned width, height, border, depth;
  XGetGeometry(dpy, root, &rootReturn, &x, &y, &width, &height, &border, &depth);
  state->width = static_cast<int>(width);
  state->height = static_cast<int>(height);
  state->timestamp = res->timestamp;
  XrrLiveMillimetres(dpy, root, state->width, state->height, &state->widthMm, &state->heightMm);
  state->crtcs.clear();
  for (int i = 0; i < res->ncrtc; ++i) {
    XrrCrtc info(XRRGetCrtcInfo(dpy, res.get(), res->crtcs[i]));
    if (!info) continue;
    XrrCrtcState crtc = {res->crtcs[i],
                         info->mode,
                         info->x,
                         info->y,
                         info->rotation,
                         std::vector<RROutput>(info->outputs, info->outputs + info->noutput),
                         "",
                         {}};
    if (const XRRModeInfo* mode = XrrFindMode(res.get(), info->mode)) {
      crtc.modeName.assign(mode->name, mode->nameLength);
      crtc.modeInfo = *mode;
      crtc.modeInfo.name = nullptr;
      crtc.modeInfo.nameLength = 0;
    }
    state->crtcs.push_back(crtc);
  }
  return true;
}

// Grows the screen first where a CRTC to be set would not fit, and shrinks
// it last, as XRandR requires CRTCs to lie in the screen. Errors are caught
// here, whatever handler the process has, so that a refusal is a result.
bool X11RestoreScreen(Display* dpy, Window root, const XrrScreenState& saved,
                      const std::vector<RRCrtc>& own, bool* changed, std::string* why,
                      std::string* replaced) {
  XrrScreenState now;
  *changed = false;
  if (replaced) replaced->clear();
  if (!X11ReadScreen(dpy, root, &now)) {
    *why = "the screen's resources could not be read";
    return false;
  }
  // An own CRTC turned off by another client: each own one gets its whole
  // record, places too, since xrandr moves the rest when it turns one off.
  bool ownDark = false;
  for (const XrrCrtcState& n : now.crtcs)
    ownDark = ownDark || (XrrHas(own, n.crtc) && n.mode == None);
  std::vector<XrrTarget> targets;
  // Whether another client changed a CRTC that is not the program's.
  bool othersChanged = false;
  for (const XrrCrtcState& s : saved.crtcs)
    for (const XrrCrtcState& n : now.crtcs) {
      if (s.crtc != n.crtc || XrrSameCrtc(s, n)) continue;
      if (!own.empty() && !XrrHas(own, s.crtc)) {
        othersChanged = true;
        continue;
      }
      XrrCrtcState want = s;
      if (!own.empty() && !ownDark) {
        // Only its mode is the program's doing.
        if (n.mode == s.mode) continue;
        want.x = n.x;
        want.y = n.y;
        want.rotation = n.rotation;
        want.outputs = n.outputs;
      }
      targets.push_back({want, s.mode, s.modeInfo.width, s.modeInfo.height});
    }

  X11ErrorTrap trap(dpy);
  XGrabServer(dpy);
  XrrResources res(XRRGetScreenResourcesCurrent(dpy, root));
  for (XrrTarget& t : targets) XrrEnsureMode(dpy, root, res.get(), &t, replaced);
  // A mode made again changes the resources that the CRTCs are set with.
  res.reset(XRRGetScreenResourcesCurrent(dpy, root));
  // The box around every CRTC lit after the give-back, the targets at the
  // mode they get (a stand-in mode may be of another size).
  int right = 0, bottom = 0;
  const auto cover = [&right, &bottom](const XrrCrtcState& c, unsigned width, unsigned height) {
    const X11Rect r = X11Covered(c.x, c.y, static_cast<int>(width), static_cast<int>(height),
                                 (c.rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0);
    right = std::max(right, r.x + r.width);
    bottom = std::max(bottom, r.y + r.height);
  };
  for (const XrrCrtcState& n : now.crtcs) {
    const XrrTarget* target = nullptr;
    for (const XrrTarget& t : targets)
      if (t.want.crtc == n.crtc) target = &t;
    if (target && target->mode != None)
      cover(target->want, target->width, target->height);
    else if (!target && n.mode != None)
      cover(n, n.modeInfo.width, n.modeInfo.height);
  }
  // The recorded size (grown where a stand-in mode needs it), where the
  // rest of the layout is as recorded; otherwise another client laid the
  // outputs out anew, and the screen is the box around them, as xrandr
  // sizes it (the present size may be the program's larger mode's).
  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  XRRGetScreenSizeRange(dpy, root, &minWidth, &minHeight, &maxWidth, &maxHeight);
  const int finalWidth = std::max({othersChanged ? 0 : saved.width, right, minWidth});
  const int finalHeight = std::max({othersChanged ? 0 : saved.height, bottom, minHeight});
  *changed = finalWidth != now.width || finalHeight != now.height || !targets.empty();
  if (!*changed) {
    XUngrabServer(dpy);
    return true;
  }
  // The dots per inch: the record's, unless the screen's present
  // millimetres are not those that the program's switch (which keeps the
  // record's) gives its pixels: another client set others since.
  const int kSlackMm = 2;
  const bool dpiKept =
      std::abs(now.widthMm - XrrMillimetresAt(now.width, saved.width, saved.widthMm)) <= kSlackMm &&
      std::abs(now.heightMm - XrrMillimetresAt(now.height, saved.height, saved.heightMm)) <=
          kSlackMm;
  const XrrScreenState& scale = dpiKept ? saved : now;
  const auto setSize = [&](int width, int height) {
    XRRSetScreenSize(dpy, root, width, height, XrrMillimetresAt(width, scale.width, scale.widthMm),
                     XrrMillimetresAt(height, scale.height, scale.heightMm));
  };
  const int bigWidth = std::max(now.width, finalWidth);
  const int bigHeight = std::max(now.height, finalHeight);
  if (bigWidth != now.width || bigHeight != now.height) setSize(bigWidth, bigHeight);
  Status status = RRSetConfigSuccess;
  for (const XrrTarget& t : targets) {
    if (!res) break;
    const XrrCrtcState& s = t.want;
    std::vector<RROutput> outputs = s.outputs;
    const Status one = XRRSetCrtcConfig(dpy, res.get(), s.crtc, CurrentTime, s.x, s.y, t.mode,
                                        s.rotation, outputs.empty() ? nullptr : outputs.data(),
                                        static_cast<int>(outputs.size()));
    if (one != RRSetConfigSuccess) status = one;
  }
  if (bigWidth != finalWidth || bigHeight != finalHeight) setSize(finalWidth, finalHeight);
  XUngrabServer(dpy);
  const int error = trap.Code();
  if (!res || status != RRSetConfigSuccess || error != 0) {
    *why = "XRandR refused the configuration (status " + std::to_string(status) + ", X error " +
           std::to_string(error) + ")";
    return false;
  }
  return true;
}
