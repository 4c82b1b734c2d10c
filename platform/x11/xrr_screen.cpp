// The X screen's configuration through XRandR 1.2: read before the
// program switches the display, and put back after it, by the program
// itself (whatever another client changed meanwhile) or by its watchdog
// (after a crash). Panning, transforms and output properties are left
// out: the program changes none of them.
#include <algorithm>
#include <string>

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
  const std::string name = info ? AglShowValue(info->name) : "an output";
  return name;
}

// "NAME (WxH)", or the size alone where that is the name.
std::string XrrModeText(const std::string& name, unsigned width, unsigned height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  return name == size ? size : AglShowValue(name.c_str()) + " (" + size + ")";
}

// What a CRTC that differs from the record is set to: the recorded mode,
// or the one that stands in for it.
struct XrrTarget {
  const XrrCrtcState* saved;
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
  const XrrCrtcState& s = *target->saved;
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
  XrrResources res(XRRGetScreenResourcesCurrent(dpy, root));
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
bool XrrRestoreScreen(Display* dpy, Window root, const XrrScreenState& saved, bool* changed,
                      std::string* why, std::string* replaced) {
  XrrScreenState now;
  *changed = false;
  if (replaced) replaced->clear();
  if (!XrrReadScreen(dpy, root, &now)) {
    *why = "the screen's resources could not be read";
    return false;
  }
  *changed = now.width != saved.width || now.height != saved.height;
  std::vector<XrrTarget> targets;
  for (const XrrCrtcState& s : saved.crtcs)
    for (const XrrCrtcState& n : now.crtcs)
      if (s.crtc == n.crtc && !XrrSameCrtc(s, n))
        targets.push_back({&s, s.mode, s.modeInfo.width, s.modeInfo.height});
  *changed = *changed || !targets.empty();
  if (!*changed) return true;

  X11ErrorTrap trap(dpy);
  XGrabServer(dpy);
  XrrResources res(XRRGetScreenResourcesCurrent(dpy, root));
  for (XrrTarget& t : targets) XrrEnsureMode(dpy, root, res.get(), &t, replaced);
  // A mode made again changes the resources that the CRTCs are set with.
  res.reset(XRRGetScreenResourcesCurrent(dpy, root));
  // The screen as recorded, or larger where a stand-in mode needs it.
  int finalWidth = saved.width, finalHeight = saved.height;
  for (const XrrTarget& t : targets) {
    if (t.mode == None) continue;
    const bool turned = (t.saved->rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
    finalWidth = std::max(finalWidth, t.saved->x + static_cast<int>(turned ? t.height : t.width));
    finalHeight = std::max(finalHeight, t.saved->y + static_cast<int>(turned ? t.width : t.height));
  }
  const int bigWidth = std::max(now.width, finalWidth);
  const int bigHeight = std::max(now.height, finalHeight);
  if (bigWidth != now.width || bigHeight != now.height)
    XRRSetScreenSize(dpy, root, bigWidth, bigHeight, saved.widthMm, saved.heightMm);
  Status status = RRSetConfigSuccess;
  for (const XrrTarget& t : targets) {
    if (!res) break;
    const XrrCrtcState& s = *t.saved;
    std::vector<RROutput> outputs = s.outputs;
    const Status one = XRRSetCrtcConfig(dpy, res.get(), s.crtc, CurrentTime, s.x, s.y, t.mode,
                                        s.rotation, outputs.empty() ? nullptr : outputs.data(),
                                        static_cast<int>(outputs.size()));
    if (one != RRSetConfigSuccess) status = one;
  }
  if (bigWidth != finalWidth || bigHeight != finalHeight)
    XRRSetScreenSize(dpy, root, finalWidth, finalHeight, saved.widthMm, saved.heightMm);
  XUngrabServer(dpy);
  const int error = trap.Code();
  if (!res || status != RRSetConfigSuccess || error != 0) {
    *why = "XRandR refused the configuration (status " + std::to_string(status) + ", X error " +
           std::to_string(error) + ")";
    return false;
  }
  return true;
}
