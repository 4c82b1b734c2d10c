// Reading the outputs and their modes through XRandR (x11_outputs.h).
#include "x11/x11_outputs.h"

#include <X11/extensions/Xrandr.h>

#include "x11/xlib.h"

namespace {

X11Mode X11ModeOf(const XRRModeInfo& info) {
  X11Mode mode;
  mode.width = static_cast<int>(info.width);
  mode.height = static_cast<int>(info.height);
  double lines = info.vTotal;
  if (info.modeFlags & RR_DoubleScan) lines *= 2;
  if (info.modeFlags & RR_Interlace) lines /= 2;
  if (info.hTotal != 0 && lines != 0)
    mode.refresh = static_cast<double>(info.dotClock) / (static_cast<double>(info.hTotal) * lines);
  return mode;
}

const XRRModeInfo* X11FindMode(const XRRScreenResources* res, RRMode id) {
  for (int i = 0; i < res->nmode; ++i)
    if (res->modes[i].id == id) return &res->modes[i];
  return nullptr;
}

bool X11NonDesktop(Display* dpy, RROutput output) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom name = XInternAtom(dpy, "non-desktop", True);
  if (name == None || XRRGetOutputProperty(dpy, output, name, 0, 1, False, False, AnyPropertyType,
                                           &type, &format, &items, &after, &data) != Success)
    return false;
  const XReply<unsigned char> held(data);
  return data && format == 32 && items == 1 && *reinterpret_cast<const long*>(data) != 0;
}

}  // namespace

bool X11ReadOutputBytes(Display* dpy, XID output, const char* property,
                        std::vector<unsigned char>* bytes) {
  bytes->clear();
  const Atom name = XInternAtom(dpy, property, True);
  if (name == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // 64 KiB, in 4-byte units: more than any EDID's 256 blocks.
  if (XRRGetOutputProperty(dpy, output, name, 0, 16384, False, False, AnyPropertyType, &type,
                           &format, &items, &after, &data) != Success)
    return false;
  const XReply<unsigned char> held(data);
  if (type == None || format != 8 || !data) return false;
  bytes->assign(data, data + items);
  return true;
}

std::vector<X11Output> X11ReadOutputs(Display* dpy, bool withDisplays) {
  std::vector<X11Output> outputs;
  int eventBase = 0;
  if (!X11RandrAvailable(dpy, &eventBase)) return outputs;
  X11ErrorTrap trap(dpy);
  const Window root = DefaultRootWindow(dpy);
  XrrResources res(XRRGetScreenResourcesCurrent(dpy, root));
  if (!res) return outputs;
  const RROutput primary = XRRGetOutputPrimary(dpy, root);
  int next = 0;
  std::vector<int> order;
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < res->noutput; ++i)
      if ((res->outputs[i] == primary) == (pass == 0)) order.push_back(i);
  for (int i : order) {
    XrrOutput info(XRRGetOutputInfo(dpy, res.get(), res->outputs[i]));
    if (!info) continue;
    X11Output out;
    out.name.assign(info->name, static_cast<size_t>(info->nameLen));
    out.connected = info->connection == RR_Connected;
    for (int m = 0; m < info->nmode; ++m)
      if (const XRRModeInfo* mode = X11FindMode(res.get(), info->modes[m]))
        out.modes.push_back(X11ModeOf(*mode));
    if (withDisplays) {
      out.hasEdid = X11ReadOutputBytes(dpy, res->outputs[i], "EDID", &out.edid);
      out.nonDesktop = X11NonDesktop(dpy, res->outputs[i]);
    }
    if (info->crtc != None) {
      XrrCrtc crtc(XRRGetCrtcInfo(dpy, res.get(), info->crtc));
      if (crtc && crtc->mode != None) {
        if (const XRRModeInfo* mode = X11FindMode(res.get(), crtc->mode)) {
          out.lit = true;
          out.current = X11ModeOf(*mode);
          out.x = crtc->x;
          out.y = crtc->y;
          out.turned = (crtc->rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
          // Lit, whatever its connection state says.
          out.screen = next++;
        }
      }
    }
    outputs.push_back(out);
  }
  return outputs;
}

X11Rect X11Covered(int x, int y, int width, int height, bool turned) {
  return {x, y, turned ? height : width, turned ? width : height};
}

bool X11Overlap(const X11Rect& a, const X11Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::string X11DualOverlapText(const std::string& left, const X11Rect& leftNow, bool leftTurned,
                               const std::string& right, int rightX, int rightY, bool rightTurned,
                               int width, int height) {
  const X11Rect a = X11Covered(leftNow.x, leftNow.y, width, height, leftTurned);
  const X11Rect b = X11Covered(rightX, rightY, width, height, rightTurned);
  if (!X11Overlap(a, b)) return "";
  const std::string l = CoreShowValue(left.c_str()), r = CoreShowValue(right.c_str());
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const auto at = [](int x, int y) { return std::to_string(x) + "," + std::to_string(y); };
  const bool mirrored = a.x == b.x && a.y == b.y;
  // --right-of places the right eye's output where the left one's current
  // mode ends, which is apart at the new mode only where that is as wide.
  const std::string command = leftNow.width >= a.width
                                  ? "xrandr --output " + r + " --right-of " + l
                                  : "xrandr --output " + r + " --pos " +
                                        std::to_string(a.x + a.width) + "x" + std::to_string(a.y);
  return "the outputs " + l + " and " + r +
         (mirrored ? " mirror each other (both at " + at(a.x, a.y) + ")"
                   : " overlap at " + size + " (" + l + " at " + at(a.x, a.y) + ", " + r + " at " +
                         at(b.x, b.y) + ")") +
         ": dual would show " + (mirrored ? "one eye" : "parts of one eye") + " on both; " +
         command + " puts them side by side";
}

namespace {

// Whether the program switches the display's modes itself.
bool X11SwitchesItself(Display* dpy) {
  int eventBase = 0;
  return X11RandrAvailable(dpy, &eventBase) && !X11IsXwayland(dpy);
}

}  // namespace

bool X11OwnSwitchModes(int screen, std::vector<X11Mode>* modes) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  bool found = false;
  if (X11SwitchesItself(dpy))
    for (const X11Output& out : X11ReadOutputs(dpy))
      if (out.screen == screen && screen >= 0) {
        *modes = out.modes;
        found = true;
      }
  XCloseDisplay(dpy);
  return found;
}

int X11OwnSwitchScreens(void) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return -1;
  int count = -1;
  if (X11SwitchesItself(dpy)) {
    count = 0;
    for (const X11Output& out : X11ReadOutputs(dpy)) count += out.screen >= 0 ? 1 : 0;
  }
  XCloseDisplay(dpy);
  return count;
}

std::vector<double> X11RatesOfMode(int screen, int width, int height) {
  std::vector<double> rates;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return rates;
  for (const X11Output& out : X11ReadOutputs(dpy)) {
    if (out.screen != screen) continue;
    for (const X11Mode& mode : out.modes)
      if (mode.width == width && mode.height == height) rates.push_back(mode.refresh);
  }
  XCloseDisplay(dpy);
  return rates;
}

namespace {

// The lit outputs as --screen numbers them: "DUMMY0 (--screen 0), DUMMY1
// (--screen 1)".
std::string X11ScreenNamesOf(const std::vector<X11Output>& outputs) {
  std::string text;
  for (const X11Output& out : outputs)
    if (out.screen >= 0)
      text += (text.empty() ? "" : ", ") + CoreShowValue(out.name.c_str()) + " (--screen " +
              std::to_string(out.screen) + ")";
  return text;
}

}  // namespace

int X11ScreenOfOutput(const std::string& name, std::string* why) {
  const std::string shown = "'" + CoreShowValue(name.c_str()) + "'";
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    *why = "--screen " + shown + ": the display could not be opened to read its outputs";
    return -1;
  }
  const std::vector<X11Output> outputs = X11ReadOutputs(dpy);
  XCloseDisplay(dpy);
  if (outputs.empty()) {
    *why = "--screen " + shown +
           ": the display names no outputs (it has no XRandR 1.2); give a screen number";
    return -1;
  }
  const std::string lit = X11ScreenNamesOf(outputs);
  const std::string there = lit.empty() ? "it has no lit output" : "its lit outputs are " + lit;
  for (const X11Output& out : outputs) {
    if (out.name != name) continue;
    if (out.screen >= 0) return out.screen;
    *why = "--screen " + shown + ": the output is " +
           (out.connected ? "connected but off (xrandr --output " + CoreShowValue(name.c_str()) +
                                " --auto lights it)"
                          : std::string("not connected")) +
           "; " + there;
    return -1;
  }
  int others = 0;
  for (const X11Output& out : outputs) others += out.screen < 0 ? 1 : 0;
  *why = "--screen " + shown + ": the display has no output of that name; " + there;
  if (others > 0)
    *why += " (and " + std::to_string(others) + " output" + (others == 1 ? "" : "s") +
            " not lit: --doctor --json lists them)";
  return -1;
}

std::string X11ScreenNames(void) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return "";
  const std::string names = X11ScreenNamesOf(X11ReadOutputs(dpy));
  XCloseDisplay(dpy);
  return names;
}

bool X11ReadScreenFacts(int screen, X11ScreenFacts* facts) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  facts->xwayland = X11IsXwayland(dpy);
  for (const X11Output& out : X11ReadOutputs(dpy)) {
    if (out.screen == screen) facts->name = out.name;
    if (out.screen >= 0) ++facts->lit;
    if (out.connected && !out.lit) facts->unlit.push_back(out.name);
  }
  facts->width = DisplayWidth(dpy, DefaultScreen(dpy));
  facts->height = DisplayHeight(dpy, DefaultScreen(dpy));
  int eventBase = 0;
  if (X11RandrAvailable(dpy, &eventBase)) {
    X11ErrorTrap trap(dpy);
    int minWidth = 0, minHeight = 0;
    if (!XRRGetScreenSizeRange(dpy, DefaultRootWindow(dpy), &minWidth, &minHeight, &facts->maxWidth,
                               &facts->maxHeight) ||
        trap.Code() != 0)
      facts->maxWidth = facts->maxHeight = 0;
  }
  XCloseDisplay(dpy);
  return true;
}

bool X11IsXwayland(Display* dpy) {
  int opcode = 0, event = 0, error = 0;
  if (XQueryExtension(dpy, "XWAYLAND", &opcode, &event, &error)) return true;
  for (const X11Output& out : X11ReadOutputs(dpy))
    if (out.name.compare(0, 8, "XWAYLAND") == 0) return true;
  return false;
}
