// Frame packing's mode made from the display's EDID: the packed format
// --mode names, else the best one the display lists (1080p24, else
// 720p60, else 720p50, else the first other progressive one the CEA table
// holds), made from the eye's CEA timing, added to the output for the
// program's own switch, and removed again by whoever gives the display
// back: the program at its end, or the watchdog after a kill. An added
// mode carries the program's pid in its name, so that the watchdog removes
// only the modes of the program it watched, and only after the mode it
// restored is shown.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "edid/edid.h"
#include "x11/x11_outputs.h"
#include "x11/xlib.h"

namespace {

// The mode to add at the next switch of its size; none when width is 0.
EdidTiming sPending;

std::string Prefix(pid_t pid) { return "stereotest-" + std::to_string(pid) + "-"; }

// "1920x1080 at 50 Hz, VIC 93": the formats by their CEA timings.
std::string Formats(const std::vector<int>& vics) {
  std::string text;
  for (int vic : vics) {
    const EdidTiming* t = EdidCeaTiming(vic);
    char rate[16];
    std::snprintf(rate, sizeof rate, "%.0f", t ? t->Refresh() : 0.0);
    text += (text.empty() ? "" : ", ") +
            (t ? std::to_string(t->width) + "x" + std::to_string(t->height) +
                     (t->interlaced ? " interlaced" : "") + " at " + rate + " Hz"
               : "VIC " + std::to_string(vic));
  }
  return text;
}

std::string ErrorText(Display* dpy, int code) {
  char text[128] = "";
  XGetErrorText(dpy, code, text, sizeof text);
  return "X error " + CoreShowValue(text) + ", code " + std::to_string(code);
}

}  // namespace

bool X11PreparePackedMode(int display, int askedWidth, int askedHeight, double askedRate,
                          int* width, int* height, X11PackedFormats* formats) {
  sPending = EdidTiming();
  *formats = X11PackedFormats();
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  XrrOutputPlace place;
  std::vector<unsigned char> bytes;
  const bool found = X11FindOutput(dpy, DefaultRootWindow(dpy), display, &place);
  const bool read = found && X11ReadOutputBytes(dpy, place.output, "EDID", &bytes);
  XCloseDisplay(dpy);
  if (!found) return false;
  const std::string output = "the EDID of the display on " + CoreShowValue(place.name.c_str());
  // Without an EDID there is nothing more to say than the refusal does.
  if (!read || bytes.empty()) return false;
  const Edid edid = EdidParse(bytes.data(), bytes.size());
  const std::vector<int> packed = EdidVicsIn(edid, kEdid3dFramePacking);
  const std::vector<const EdidTiming*> usable = EdidPackableFormats(edid);
  for (const EdidTiming* eye : usable) formats->modes.push_back(EdidModeValue(*eye));
  // The one asked for: at its rate, else the fastest of its size.
  const EdidTiming* chosen = nullptr;
  for (const EdidTiming* eye : usable) {
    if (askedWidth == 0) {
      chosen = eye;
      break;
    }
    if (eye->width != askedWidth || eye->height != askedHeight) continue;
    if (askedRate > 0 ? std::fabs(eye->Refresh() - askedRate) <= 0.5
                      : !chosen || eye->Refresh() > chosen->Refresh())
      chosen = eye;
    if (askedRate > 0 && chosen) break;
  }
  if (chosen) {
    sPending = EdidFramePacked(*chosen);
    formats->rate = chosen->Refresh();
    *width = sPending.width;
    *height = sPending.height;
    return true;
  }
  if (!usable.empty()) return false;
  std::string kinds;
  for (const EdidFormat3d& f : edid.formats3d) {
    const std::string name = EdidStructureName(f.structure);
    if (kinds.find(name) == std::string::npos) kinds += (kinds.empty() ? "" : ", ") + name;
  }
  formats->listed = output + " lists " +
                    (!packed.empty() ? "frame packing only at " + Formats(packed) +
                                           ", none of them a progressive format with a CEA timing"
                     : !kinds.empty()           ? "3D as " + kinds + ", no frame packing"
                     : edid.header && edid.hdmi ? std::string("HDMI without 3D")
                     : edid.header              ? std::string("no HDMI 3D")
                                   : "nothing readable (" + edid.problems.front() + ")");
  return false;
}

RRMode X11AddPendingMode(Display* dpy, const XrrOutputPlace& place, int width, int height,
                         std::string* why) {
  const EdidTiming t = sPending;
  if (t.width != width || t.height != height || t.width == 0) return None;
  sPending = EdidTiming();
  const std::string name =
      Prefix(getpid()) + std::to_string(t.width) + "x" + std::to_string(t.height);
  XRRModeInfo info = {};
  info.width = static_cast<unsigned>(t.width);
  info.height = static_cast<unsigned>(t.height);
  info.dotClock = static_cast<unsigned long>(t.clockKhz) * 1000;
  info.hSyncStart = static_cast<unsigned>(t.width + t.hFront);
  info.hSyncEnd = static_cast<unsigned>(t.width + t.hFront + t.hSync);
  info.hTotal = static_cast<unsigned>(t.hTotal);
  info.vSyncStart = static_cast<unsigned>(t.height + t.vFront);
  info.vSyncEnd = static_cast<unsigned>(t.height + t.vFront + t.vSync);
  info.vTotal = static_cast<unsigned>(t.vTotal);
  info.modeFlags = (t.hsyncPositive ? RR_HSyncPositive : RR_HSyncNegative) |
                   (t.vsyncPositive ? RR_VSyncPositive : RR_VSyncNegative);
  std::vector<char> text(name.begin(), name.end());
  text.push_back('\0');
  info.name = text.data();
  info.nameLength = static_cast<unsigned>(name.size());
  X11ErrorTrap trap(dpy);
  const RRMode mode = XRRCreateMode(dpy, DefaultRootWindow(dpy), &info);
  if (const int code = trap.Code()) {
    *why = "the server refused to make the mode " + name + " (" + ErrorText(dpy, code) + ")";
    return None;
  }
  XRRAddOutputMode(dpy, place.output, mode);
  if (const int code = trap.Code()) {
    *why = "the output " + CoreShowValue(place.name.c_str()) + " refused the mode " + name + " (" +
           ErrorText(dpy, code) + "): the server adds no modes to it";
    XRRDestroyMode(dpy, mode);
    XSync(dpy, False);
    return None;
  }
  return mode;
}

int X11RemoveAddedModes(Display* dpy, Window root, pid_t pid) {
  X11ErrorTrap trap(dpy);
  XrrResources res(XRRGetScreenResourcesCurrent(dpy, root));
  if (!res) return 0;
  const std::string prefix = Prefix(pid);
  int removed = 0;
  for (int m = 0; m < res->nmode; ++m) {
    const XRRModeInfo& mode = res->modes[m];
    const std::string name(mode.name, mode.nameLength);
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    for (int o = 0; o < res->noutput; ++o) {
      XrrOutput info(XRRGetOutputInfo(dpy, res.get(), res->outputs[o]));
      if (!info) continue;
      for (int i = 0; i < info->nmode; ++i)
        if (info->modes[i] == mode.id) XRRDeleteOutputMode(dpy, res->outputs[o], mode.id);
    }
    XRRDestroyMode(dpy, mode.id);
    ++removed;
  }
  XSync(dpy, False);
  return trap.Code() == 0 ? removed : -1;
}
