// The stereo doctor: opens the X display that DISPLAY names, switches
// nothing, and says what it offers for quad-buffered stereo (the server,
// Xwayland, a compositing manager, GLX and OpenGL, the framebuffer
// configurations with stereo, whether the stereo context the program asks
// for can be made, every output's modes and rates) and, where stereo is
// missing, why and what to do, most likely cause first. The verdict
// follows the context actually made, not the configurations listed. The
// report is plain lines, or one JSON object.
//
// A server that takes the connection and never answers is given up on
// after 10 s, as the program's own start-up gives up on it, and reported
// as a display that could not be used.
#include "doctor/x11_doctor.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "core/time_limit.h"
#include "doctor/doctor.h"
#include "doctor/doctor_edid.h"
#include "options/options.h"
#include "outputs/outputs.h"
#include "x11/xlib.h"

namespace {

const double kShutterRate = 100.0;

std::string Rate(double hz) {
  if (hz <= 0) return "unknown rate";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f Hz", hz);
  return text;
}

std::string Size(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

double Rounded(double hz) { return static_cast<double>(static_cast<long>(hz * 100 + 0.5)) / 100; }

// The X.Org servers' release number, 12101007, is 1.21.1.7.
std::string ReleaseText(const std::string& vendor, int release) {
  if (vendor.find("X.Org") == std::string::npos) return std::to_string(release);
  std::string text = std::to_string(release / 10000000) + "." +
                     std::to_string(release / 100000 % 100) + "." +
                     std::to_string(release / 1000 % 100);
  if (release % 1000) text += "." + std::to_string(release % 1000);
  return text;
}

std::string Text(const char* value) { return value ? CoreShowValue(value) : ""; }

std::string WindowName(Display* dpy, Window window) {
  char* fetched = nullptr;
  const bool named = XFetchName(dpy, window, &fetched);
  const XReply<char> name(fetched);
  return named && name ? CoreShowValue(name.get()) : "";
}

void ReadCompositor(Display* dpy, DoctorFacts* facts) {
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(dpy));
  const Window owner = XGetSelectionOwner(dpy, XInternAtom(dpy, selection.c_str(), False));
  facts->compositing = owner != None;
  if (!facts->compositing) return;
  char id[24];
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(owner));
  const std::string name = WindowName(dpy, owner);
  facts->compositor =
      selection + " owned by window " + id + (name.empty() ? "" : " (" + name + ")");
}

// GLX's strings, the framebuffer configurations, and an ordinary
// double-buffered RGBA context's OpenGL strings, made on an unmapped window.
void ReadGlx(Display* dpy, DoctorFacts* facts) {
  int errorBase = 0, eventBase = 0;
  if (!glXQueryExtension(dpy, &errorBase, &eventBase)) {
    facts->error = "the X server at DISPLAY=" + facts->display +
                   " has no GLX extension, so no OpenGL at all (Xvfb: start it without "
                   "-extension GLX; Xorg: load the glx module)";
    return;
  }
  facts->glx = true;
  const int screen = DefaultScreen(dpy);
  facts->glxClientVendor = Text(glXGetClientString(dpy, GLX_VENDOR));
  facts->glxClientVersion = Text(glXGetClientString(dpy, GLX_VERSION));
  facts->glxServerVendor = Text(glXQueryServerString(dpy, screen, GLX_VENDOR));
  facts->glxServerVersion = Text(glXQueryServerString(dpy, screen, GLX_VERSION));

  X11ErrorTrap trap(dpy);
  int count = 0;
  const XReply<GLXFBConfig[]> configs(glXGetFBConfigs(dpy, screen, &count));
  GLXFBConfig ordinary = nullptr;
  for (int i = 0; configs && i < count; ++i) {
    int renderType = 0, doubleBuffer = 0, stereo = 0, drawable = 0, red = 0;
    glXGetFBConfigAttrib(dpy, configs[i], GLX_RENDER_TYPE, &renderType);
    glXGetFBConfigAttrib(dpy, configs[i], GLX_DOUBLEBUFFER, &doubleBuffer);
    glXGetFBConfigAttrib(dpy, configs[i], GLX_STEREO, &stereo);
    glXGetFBConfigAttrib(dpy, configs[i], GLX_DRAWABLE_TYPE, &drawable);
    glXGetFBConfigAttrib(dpy, configs[i], GLX_RED_SIZE, &red);
    if (!(renderType & GLX_RGBA_BIT) || !doubleBuffer) continue;
    ++facts->framebufferConfigs;
    if (stereo) ++facts->stereoConfigs;
    if (!ordinary && !stereo && (drawable & GLX_WINDOW_BIT) && red >= 8) ordinary = configs[i];
  }
  const XReply<XVisualInfo> visual(ordinary ? glXGetVisualFromFBConfig(dpy, ordinary) : nullptr);
  if (visual) {
    const Window root = RootWindow(dpy, screen);
    XSetWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof attributes);
    attributes.colormap = XCreateColormap(dpy, root, visual->visual, AllocNone);
    const Window window = XCreateWindow(dpy, root, 0, 0, 16, 16, 0, visual->depth, InputOutput,
                                        visual->visual, CWColormap | CWBorderPixel, &attributes);
    GLXContext context = glXCreateNewContext(dpy, ordinary, GLX_RGBA_TYPE, nullptr, True);
    if (context && glXMakeContextCurrent(dpy, window, window, context)) {
      facts->glVendor = Text(reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
      facts->glRenderer = Text(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
      facts->glVersion = Text(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
      glXMakeContextCurrent(dpy, None, None, nullptr);
    }
    if (context) glXDestroyContext(dpy, context);
    XDestroyWindow(dpy, window);
    XFreeColormap(dpy, attributes.colormap);
  }
}

std::string XErrorText(Display* dpy, int code) {
  char text[128] = "";
  XGetErrorText(dpy, code, text, sizeof text);
  return "X error " + CoreShowValue(text) + " (code " + std::to_string(code) + ")";
}

bool HasGlxExtension(Display* dpy, const char* name) {
  return CoreListHasWord(glXQueryExtensionsString(dpy, DefaultScreen(dpy)), name);
}

// The visual SDL's X11 video driver chooses for the program's request:
// RGBA with 8 bits a colour channel, double-buffered, no depth buffer,
// quad-buffered stereo, no slow visual (the request is for an accelerated
// one) where the driver rates its visuals, a DirectColor visual first where
// the driver can be asked for a visual type, then any type.
XVisualInfo* ChooseStereoVisual(Display* dpy) {
  const int screen = DefaultScreen(dpy);
  std::vector<int> attributes = {
      GLX_RGBA,         GLX_RED_SIZE,   8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
      GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 0, GLX_STEREO};
  if (HasGlxExtension(dpy, "GLX_EXT_visual_rating"))
    attributes.insert(attributes.end(), {GLX_VISUAL_CAVEAT_EXT, GLX_NONE_EXT});
  if (HasGlxExtension(dpy, "GLX_EXT_visual_info")) {
    std::vector<int> direct = attributes;
    direct.insert(direct.end(), {GLX_X_VISUAL_TYPE_EXT, GLX_DIRECT_COLOR_EXT, None});
    if (XVisualInfo* visual = glXChooseVisual(dpy, screen, direct.data())) return visual;
  }
  attributes.push_back(None);
  return glXChooseVisual(dpy, screen, attributes.data());
}

// Makes the stereo context the program's set-up will ask for, on an
// unmapped window of its visual (nothing is shown, nothing switched), reads
// GL_STEREO and tears it all down. X errors on the way are caught, and
// named in the answer.
DoctorStereoProbe ProbeStereo(Display* dpy) {
  DoctorStereoProbe probe;
  probe.tried = true;
  X11ErrorTrap trap(dpy);
  const XReply<XVisualInfo> visual(ChooseStereoVisual(dpy));
  if (!visual) {
    probe.why =
        "no visual: glXChooseVisual found no double-buffered RGBA visual with quad-buffered "
        "stereo and 8 bits a colour channel";
    if (const int code = trap.Code()) probe.why += " (" + XErrorText(dpy, code) + ")";
    return probe;
  }
  char id[24];
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(visual->visualid));
  probe.visual = id;
  const Window root = RootWindow(dpy, visual->screen);
  XSetWindowAttributes attributes;
  std::memset(&attributes, 0, sizeof attributes);
  attributes.colormap = XCreateColormap(dpy, root, visual->visual, AllocNone);
  const Window window = XCreateWindow(dpy, root, 0, 0, 16, 16, 0, visual->depth, InputOutput,
                                      visual->visual, CWColormap | CWBorderPixel, &attributes);
  GLXContext context = nullptr;
  int code = trap.Code();
  if (code) {
    probe.why = "the window for stereo visual " + probe.visual +
                " could not be made: " + XErrorText(dpy, code);
  } else if (!(context = glXCreateContext(dpy, visual.get(), nullptr, True)) ||
             (code = trap.Code()) != 0) {
    probe.why = "context refused: glXCreateContext gave no usable context on stereo visual " +
                probe.visual + (code ? ": " + XErrorText(dpy, code) : std::string());
  } else if (!glXMakeCurrent(dpy, window, context) || (code = trap.Code()) != 0) {
    probe.why = "the context on stereo visual " + probe.visual +
                " could not be made current on a window" +
                (code ? ": " + XErrorText(dpy, code) : std::string());
  } else {
    GLboolean stereo = GL_FALSE;
    glGetBooleanv(GL_STEREO, &stereo);
    probe.ok = stereo == GL_TRUE;
    if (!probe.ok)
      probe.why = "GL_STEREO false: the context on stereo visual " + probe.visual +
                  " was made current, but it is not stereo";
    glXMakeCurrent(dpy, None, nullptr);
    if (probe.ok && (code = trap.Code()) != 0) {
      probe.ok = false;
      probe.why = "the stereo context on visual " + probe.visual + " met " + XErrorText(dpy, code);
    }
  }
  if (context) glXDestroyContext(dpy, context);
  XDestroyWindow(dpy, window);
  XFreeColormap(dpy, attributes.colormap);
  return probe;
}

// The probe on a connection of its own, as the program's set-up has one
// that has listed nothing: an Xlib-based GL keeps the visuals it has built
// per connection and finds a context's by the X visual's id, so after the
// listing of every configuration above an ordinary visual of the same X
// visual would stand in for the stereo one.
DoctorStereoProbe ProbeStereoOnOwnConnection() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    DoctorStereoProbe probe;
    probe.tried = true;
    probe.why = "a second connection to the display, for the probe, could not be opened";
    return probe;
  }
  const DoctorStereoProbe probe = ProbeStereo(dpy);
  XCloseDisplay(dpy);
  return probe;
}

// Sizes in the order first listed, each with its rates.
std::vector<std::pair<std::string, std::vector<double>>> ModesBySize(const X11Output& out) {
  std::vector<std::pair<std::string, std::vector<double>>> sizes;
  for (const X11Mode& mode : out.modes) {
    const std::string size = Size(mode.width, mode.height);
    auto it =
        std::find_if(sizes.begin(), sizes.end(), [&](const auto& s) { return s.first == size; });
    if (it == sizes.end()) {
      sizes.push_back({size, {}});
      it = sizes.end() - 1;
    }
    it->second.push_back(mode.refresh);
  }
  return sizes;
}

std::vector<double> RatesOf(const X11Output& out, int width, int height) {
  std::vector<double> rates;
  for (const X11Mode& mode : out.modes)
    if (mode.width == width && mode.height == height) rates.push_back(mode.refresh);
  return rates;
}

double Highest(const std::vector<double>& rates) {
  double top = 0;
  for (double hz : rates) top = std::max(top, hz);
  return top;
}

// The output that the program uses without --screen: SDL's display 0.
const X11Output* FirstScreen(const DoctorFacts& facts) {
  for (const X11Output& out : facts.outputs)
    if (out.screen == 0) return &out;
  return nullptr;
}

// Whether the first screen offers one of the output's own modes.
bool OffersOwnMode(const X11Output& out, const Output& output) {
  int width = 0, height = 0;
  for (int i = 0; output.mode.ownMode && output.mode.ownMode(i, &width, &height); ++i)
    if (!RatesOf(out, width, height).empty()) return true;
  return false;
}

// The emulated outputs this program has, each with the display it suits,
// in the rows' advice places.
std::string EmulationAdvice(const DoctorFacts& facts) {
  const X11Output* out = FirstScreen(facts);
  const bool fast = out && Highest([&] {
                             std::vector<double> all;
                             for (const X11Mode& m : out->modes) all.push_back(m.refresh);
                             return all;
                           }()) >= kShutterRate;
  int count = 0;
  const Output* rows = Outputs(&count);
  std::vector<const Output*> advised;
  for (int i = 0; i < count; ++i) {
    const Output& output = rows[i];
    if (!output.advice) continue;
    if (output.mode.ownMode && !(out && OffersOwnMode(*out, output))) continue;
    if (output.framesPerStereoFrame > 1 && !fast) continue;
    advised.push_back(&output);
  }
  std::stable_sort(advised.begin(), advised.end(), [](const Output* a, const Output* b) {
    return a->advicePlace < b->advicePlace;
  });
  std::string text;
  for (const Output* output : advised)
    text += std::string(text.empty() ? "" : "; ") + "--output=" + OutputName(output) + " for " +
            output->advice;
  return text;
}

std::string ProbeWhy(const DoctorStereoProbe& probe) {
  return probe.tried ? probe.why : "not tried: the display or its GLX could not be used";
}

std::string ProbeText(const DoctorStereoProbe& probe) {
  if (probe.ok)
    return "ok: a double-buffered RGBA context on stereo visual " + probe.visual +
           " was made current on an unmapped window, GL_STEREO true";
  return (probe.tried ? "failed: " : "") + ProbeWhy(probe);
}

nlohmann::json ProbeJson(const DoctorStereoProbe& probe) {
  nlohmann::json j = {{"ok", probe.ok}, {"why", probe.ok ? std::string() : ProbeWhy(probe)}};
  if (!probe.visual.empty()) j["visual"] = probe.visual;
  return j;
}

// The report is read in a terminal: each line longer than kReportWidth
// columns goes on over more lines, broken at spaces, as --help is. A
// continued line starts under the value (after the first ": "), or, where
// that lies further in than kHangingIndentMax, kHangingIndent columns in
// from the line's own start; so a continued line always starts with at
// least 4 spaces, and a line of the report itself with at most 2. A word
// wider than the room left is broken where the room ends. Columns count
// UTF-8 characters (the facts are shown as UTF-8, with other bytes as \xNN).
// A space that a break may not take: between a rate and its "Hz", and
// between a size and its rates, so that each mode of a list stays whole on
// one line. Control characters of outside values are escaped before they
// reach the report, so this one is never a fact's own.
const char kNoBreak = '\x1f';
const size_t kReportWidth = 80;
const size_t kHangingIndentMax = 24;
const size_t kHangingIndent = 4;

size_t Columns(const std::string& text, size_t from, size_t to) {
  size_t columns = 0;
  for (size_t i = from; i < to; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++columns;
  return columns;
}

// The byte at which text[from...] reaches width columns (to where it ends
// sooner), not inside a UTF-8 character.
size_t ByteAtColumn(const std::string& text, size_t from, size_t to, size_t width) {
  size_t columns = 0;
  size_t i = from;
  for (; i < to; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (columns == width) break;
    ++columns;
  }
  return i;
}

std::string WrappedLine(std::string line) {
  if (Columns(line, 0, line.size()) <= kReportWidth) return line;
  // A rate keeps its unit, in the advice as in the lists.
  for (size_t hz = line.find(" Hz"); hz != std::string::npos; hz = line.find(" Hz", hz))
    line[hz] = kNoBreak;
  const size_t lead = line.find_first_not_of(' ');
  const size_t colon = line.find(": ");
  size_t indent = colon == std::string::npos ? kHangingIndentMax + 1 : Columns(line, 0, colon + 2);
  if (indent > kHangingIndentMax) indent = (lead == std::string::npos ? 0 : lead) + kHangingIndent;
  std::string text;
  size_t at = 0;
  size_t room = kReportWidth;
  while (at < line.size()) {
    if (Columns(line, at, line.size()) <= room) {
      text += line.substr(at);
      break;
    }
    // The last space that leaves the part before it within the room.
    const size_t limit = ByteAtColumn(line, at, line.size(), room);
    size_t cut = line.rfind(' ', limit);
    if (cut == std::string::npos || cut <= at || line.find_first_not_of(' ', at) >= cut) {
      cut = limit;  // one word wider than the room
      text += line.substr(at, cut - at);
    } else {
      text += line.substr(at, cut - at);
      ++cut;
    }
    while (cut < line.size() && line[cut] == ' ') ++cut;
    at = cut;
    if (at >= line.size()) break;
    text += "\n" + std::string(indent, ' ');
    room = kReportWidth - indent;
  }
  return text;
}

std::string Unbroken(std::string text) {
  std::replace(text.begin(), text.end(), ' ', kNoBreak);
  return text;
}

std::string Wrapped(const std::string& report) {
  std::string text;
  size_t at = 0;
  while (at < report.size()) {
    size_t end = report.find('\n', at);
    if (end == std::string::npos) end = report.size();
    text += WrappedLine(report.substr(at, end - at));
    if (end < report.size()) text += '\n';
    at = end + 1;
  }
  std::replace(text.begin(), text.end(), kNoBreak, ' ');
  return text;
}

// "120.01 Hz, 59.95 Hz": each rate unbroken, a break allowed after a comma.
std::string UnbrokenRates(const std::vector<double>& rates) {
  std::string text;
  for (double hz : rates) text += (text.empty() ? "" : ", ") + Unbroken(Rate(hz));
  return text;
}

nlohmann::json ModeJson(const X11Mode& mode) {
  return {{"width", mode.width}, {"height", mode.height}, {"refresh", Rounded(mode.refresh)}};
}

}  // namespace

DoctorFacts DoctorExamine(void) {
  DoctorFacts facts;
  const char* name = std::getenv("DISPLAY");
  facts.display = Text(name);
  // A screen the server does not have is told before Xlib is given it.
  const std::string screen = name && *name ? X11ScreenCause() : "";
  if (!screen.empty()) {
    facts.error = screen;
    return facts;
  }
  Display* dpy = name && *name ? XOpenDisplay(nullptr) : nullptr;
  if (!dpy) {
    facts.error = X11ConnectionCause();
    if (facts.error.empty()) facts.error = "no display could be opened at DISPLAY=" + facts.display;
    return facts;
  }
  facts.opened = true;
  facts.serverVendor = Text(ServerVendor(dpy));
  facts.serverVersion = ReleaseText(facts.serverVendor, VendorRelease(dpy));
  facts.outputs = X11ReadOutputs(dpy, true);
  facts.xwayland = X11IsXwayland(dpy);
  ReadCompositor(dpy, &facts);
  ReadGlx(dpy, &facts);
  if (facts.glx) facts.stereoProbe = ProbeStereoOnOwnConnection();
  XCloseDisplay(dpy);
  return facts;
}

int DoctorStatus(const DoctorFacts& facts) {
  if (!facts.opened) return kDoctorNoDisplay;
  // What the driver lists does not decide: a GL may build stereo visuals
  // on request and list none, or list some the program cannot get.
  return facts.glx && facts.stereoProbe.ok ? kDoctorStereo : kDoctorNoStereo;
}

std::vector<std::string> DoctorAdvice(const DoctorFacts& facts) {
  std::vector<std::string> advice;
  if (!facts.opened) {
    advice.push_back("run the program in an X session, or set DISPLAY to a display that runs");
    return advice;
  }
  // In a Wayland session the session itself is the first cause: the
  // advice below it depends on it.
  if (facts.xwayland)
    advice.push_back(
        "this X server is Xwayland, inside a Wayland session, which has no quad-buffered "
        "stereo and switches no modes: log into an X session (Xorg) instead, or run an "
        "emulated output at the desktop's mode (--output=side-by-side --mode=desktop)");
  const DoctorStereoProbe& probe = facts.stereoProbe;
  if (!facts.glx) {
    // No OpenGL at all: neither stereo nor its emulation can run.
    advice.push_back(facts.error);
  } else if (!probe.ok) {
    const std::string driver =
        facts.glRenderer.empty() ? std::string() : " (" + facts.glRenderer + ")";
    const std::string failed = "no quad-buffered stereo context could be made" +
                               (probe.tried ? " (" + probe.why + ")" : std::string());
    std::string text;
    if (facts.stereoConfigs == 0) {
      text = failed + ", and the driver in use" + driver +
             " lists no double-buffered RGBA framebuffer configuration with it. A GPU with a "
             "stereo driver is needed; on professional boards stereo is enabled in the X "
             "configuration (Option \"Stereo\" in the Screen section)";
    } else {
      text = failed + ", though the driver in use" + driver + " lists " +
             std::to_string(facts.stereoConfigs) +
             " double-buffered RGBA framebuffer configurations with it: none is the window "
             "visual with 8 bits a colour channel that the program asks for, or the driver's "
             "stereo is not enabled (Option \"Stereo\" in the Screen section on professional "
             "boards)";
    }
    const std::string emulation = EmulationAdvice(facts);
    // Xwayland switches no modes, so there an output runs at the desktop's.
    if (!emulation.empty())
      text += facts.xwayland ? ". Or emulate it, at the desktop's mode (add --mode=desktop: "
                               "Xwayland switches no modes): " +
                                   emulation
                             : ". Or emulate it: " + emulation;
    advice.push_back(text);
  }
  // Under Xwayland the compositing is the Wayland compositor's own: it
  // cannot be turned off from the X side, so the advice says what can be
  // done instead.
  if (facts.compositing && facts.xwayland)
    advice.push_back(
        "the Wayland compositor composites every window (" + facts.compositor +
        ") and cannot be turned off inside a Wayland session: the emulated outputs run "
        "composited at the desktop's mode (--mode=desktop); quad-buffered stereo needs an X "
        "session (Xorg) with compositing off");
  else if (facts.compositing)
    advice.push_back("a compositing manager runs (" + facts.compositor +
                     "): it breaks quad-buffered stereo; turn compositing off, or stop it, while "
                     "stereo runs");
  if (const X11Output* out = FirstScreen(facts); out && facts.xwayland) {
    // Xwayland's rates are the Wayland compositor's: no mode can be added
    // or switched to from X, and --mode=desktop runs at the current one.
    if (out->lit && out->current.refresh > 0 && out->current.refresh < kShutterRate)
      advice.push_back(out->name + " runs at " + Rate(out->current.refresh) +
                       ", the rate the Wayland compositor gives Xwayland: shutter glasses need "
                       "100-120 Hz; set the monitor to 100 Hz or more in the desktop's display "
                       "settings, then run at the desktop's mode (--mode=desktop)");
    if (RatesOf(*out, 640, 480).empty())
      advice.push_back(out->name +
                       " has no 640x480 mode, and Xwayland switches none: run at the desktop's "
                       "mode (--mode=desktop)");
  } else if (out) {
    const std::vector<double> at640 = RatesOf(*out, 640, 480);
    std::vector<double> all;
    for (const X11Mode& m : out->modes) all.push_back(m.refresh);
    // The rate the program takes by default: the highest at 640x480.
    const double used = at640.empty() ? Highest(all) : Highest(at640);
    if (used > 0 && used < kShutterRate) {
      std::string text = out->name + " runs " + (at640.empty() ? "its modes" : "640x480") + " at " +
                         Rate(used) + " at most: shutter glasses need 100-120 Hz";
      const X11Mode* fastest = nullptr;
      for (const X11Mode& m : out->modes)
        if (m.refresh >= kShutterRate && (!fastest || m.refresh > fastest->refresh)) fastest = &m;
      if (fastest) {
        char hz[16];
        std::snprintf(hz, sizeof hz, "%.0f", fastest->refresh);
        text += "; " + Size(fastest->width, fastest->height) + " is offered at " +
                Rate(fastest->refresh) + ": --mode " + Size(fastest->width, fastest->height) + "@" +
                hz;
      } else {
        text += "; no mode reaches 100 Hz: add one (gtf 640 480 120 prints its modeline)";
      }
      advice.push_back(text);
    }
    if (at640.empty()) {
      std::string text = out->name + " has no 640x480 mode: give --mode a mode it has";
      if (out->lit) text += ", as --mode " + Size(out->current.width, out->current.height);
      advice.push_back(text);
    }
  }
  for (const X11Output& out : facts.outputs) {
    const std::string text = out.connected || out.screen >= 0 ? DoctorDisplayAdvice(out) : "";
    if (!text.empty()) advice.push_back(text);
  }
  return advice;
}

std::string DoctorText(const DoctorFacts& facts) {
  std::string t =
      "display: " + (facts.display.empty() ? std::string("(DISPLAY not set)") : facts.display) +
      "\n";
  if (!facts.opened) {
    t += "error: " + facts.error + "\nquad-buffered stereo: not available\n";
  } else {
    t += "X server: " + facts.serverVendor + ", version " + facts.serverVersion + "\n";
    t += std::string("Xwayland: ") + (facts.xwayland ? "yes (a Wayland session)" : "no") + "\n";
    t += "compositing manager: " + (facts.compositing ? facts.compositor : std::string("none")) +
         "\n";
    if (!facts.glx) {
      t += "GLX: none: " + facts.error + "\n";
    } else {
      t += "GLX client: " + facts.glxClientVendor + ", version " + facts.glxClientVersion + "\n";
      t += "GLX server: " + facts.glxServerVendor + ", version " + facts.glxServerVersion + "\n";
      if (facts.glVendor.empty())
        t += "OpenGL: no ordinary context could be made\n";
      else
        t += "OpenGL: vendor " + facts.glVendor + ", renderer " + facts.glRenderer + ", version " +
             facts.glVersion + "\n";
      t += "framebuffer configurations with quad-buffered stereo: " +
           std::to_string(facts.stereoConfigs) + " of " + std::to_string(facts.framebufferConfigs) +
           " double-buffered RGBA\n";
    }
    t += "stereo probe: " + ProbeText(facts.stereoProbe) + "\n";
    if (facts.outputs.empty()) t += "outputs: none listed (no XRandR 1.2)\n";
    // The connected ones, any that --screen numbers, and the non-desktop
    // ones (which RandR may report not connected); a driver may list many
    // more that nothing is plugged into.
    int others = 0;
    for (const X11Output& out : facts.outputs) {
      if (!out.connected && out.screen < 0 && !out.nonDesktop) {
        ++others;
        continue;
      }
      t += "output " + out.name + ": " + (out.connected ? "connected" : "not connected");
      if (out.nonDesktop)
        t += ", non-desktop (a headset: RandR keeps it off the desktop, and may say it is not "
             "connected)";
      t +=
          out.screen >= 0 ? ", --screen " + std::to_string(out.screen) : std::string(", no screen");
      t += out.lit ? ", current " + Size(out.current.width, out.current.height) + " at " +
                         Rate(out.current.refresh)
                   : std::string(", off");
      if (!out.connected && out.modes.empty()) {
        t += ", no modes\n";
        continue;
      }
      t += "\n  modes:";
      for (const auto& size : ModesBySize(out))
        t += " " + Unbroken(size.first + " (") + UnbrokenRates(size.second) + ");";
      if (out.modes.empty()) t += " none;";
      t.back() = '\n';
      const std::vector<double> at640 = RatesOf(out, 640, 480);
      t += "  640x480: " +
           (at640.empty() ? std::string("not offered") : "offered at " + UnbrokenRates(at640)) +
           "\n";
      std::vector<double> all;
      for (const X11Mode& m : out.modes) all.push_back(m.refresh);
      t +=
          "  highest rate: " +
          (Highest(all) > 0 ? Rate(Highest(all)) : std::string("unknown (the server gives none)")) +
          "\n";
      std::string packing;
      for (const auto& size : {std::make_pair(1280, 1470), std::make_pair(1920, 2205)})
        if (!RatesOf(out, size.first, size.second).empty())
          packing += (packing.empty() ? "" : ", ") +
                     Unbroken(Size(size.first, size.second) + " (") +
                     UnbrokenRates(RatesOf(out, size.first, size.second)) + ")";
      t += "  HDMI frame packing: " +
           (packing.empty() ? std::string("neither 1280x1470 nor 1920x2205") : packing) + "\n";
      t += DoctorDisplayText(out);
    }
    if (others > 0)
      t += "other outputs: " + std::to_string(others) + " not connected (--doctor --json lists " +
           (others == 1 ? "it" : "them") + ")\n";
    t += DoctorDualText(facts.outputs);
    t += std::string("quad-buffered stereo: ") +
         (DoctorStatus(facts) == kDoctorStereo ? "available" : "not available") + "\n";
  }
  const std::vector<std::string> advice = DoctorAdvice(facts);
  for (const std::string& a : advice) t += "advice: " + a + "\n";
  return Wrapped(t);
}

std::string DoctorJson(const DoctorFacts& facts) {
  nlohmann::json j;
  j["display"] = facts.display;
  if (!facts.error.empty()) j["error"] = facts.error;
  if (facts.opened) {
    j["server_vendor"] = facts.serverVendor;
    j["server_version"] = facts.serverVersion;
    j["xwayland"] = facts.xwayland;
    j["compositing"] = facts.compositing;
    if (facts.compositing) j["compositor"] = facts.compositor;
    j["glx"] = facts.glx;
    if (facts.glx) {
      j["glx_vendor"] = facts.glxServerVendor;
      j["glx_version"] = facts.glxServerVersion;
      j["glx_client_vendor"] = facts.glxClientVendor;
      j["glx_client_version"] = facts.glxClientVersion;
      j["gl_vendor"] = facts.glVendor;
      j["gl_renderer"] = facts.glRenderer;
      j["gl_version"] = facts.glVersion;
      j["framebuffer_configs"] = facts.framebufferConfigs;
      j["stereo_visuals"] = facts.stereoConfigs;
    }
    j["stereo_probe"] = ProbeJson(facts.stereoProbe);
    j["quad_buffer"] = DoctorStatus(facts) == kDoctorStereo;
    j["outputs"] = nlohmann::json::array();
    for (const X11Output& out : facts.outputs) {
      nlohmann::json o = {{"name", out.name}, {"connected", out.connected}};
      o["screen"] = out.screen >= 0 ? nlohmann::json(out.screen) : nlohmann::json(nullptr);
      o["current"] = out.lit ? ModeJson(out.current) : nlohmann::json(nullptr);
      o["modes"] = nlohmann::json::array();
      for (const X11Mode& m : out.modes) o["modes"].push_back(ModeJson(m));
      o["non_desktop"] = out.nonDesktop;
      o["display"] = DoctorDisplayJson(out);
      j["outputs"].push_back(o);
    }
    j["dual_pairs"] = nlohmann::json::array();
    for (const DoctorDualPair& pair : DoctorDualPairs(facts.outputs)) {
      nlohmann::json p = {{"left", pair.left},
                          {"right", pair.right},
                          {"screens", {pair.leftScreen, pair.rightScreen}}};
      p["at_640x480"] = pair.at640 ? nlohmann::json({{"left_refresh", Rounded(pair.left640)},
                                                     {"right_refresh", Rounded(pair.right640)}})
                                   : nlohmann::json(nullptr);
      p["largest_common"] = {{"width", pair.largest.width},
                             {"height", pair.largest.height},
                             {"left_refresh", Rounded(pair.largestLeft)},
                             {"right_refresh", Rounded(pair.largestRight)}};
      j["dual_pairs"].push_back(p);
    }
  } else {
    j["stereo_probe"] = ProbeJson(facts.stereoProbe);
    j["quad_buffer"] = false;
  }
  j["advice"] = DoctorAdvice(facts);
  // Values from outside are already escaped; invalid UTF-8 cannot reach here.
  return j.dump(2) + "\n";
}

namespace {

// The doctor's wait on the X server, bounded as the program's own start-up
// is: a server that takes the connection and never answers (a stopped or
// frozen one, a dead forwarding) would keep Xlib waiting without end.
const int kServerAnswerSeconds = 10;

struct DoctorRun {
  bool json = false;
  DoctorFacts facts;
};

// Writes the report; false (said on standard error) when it could not be
// written, which is the doctor's failure whatever the report says.
bool Report(const DoctorFacts& facts, bool json) {
  return OptionsWriteResult(json ? DoctorJson(facts) : DoctorText(facts));
}

int StatusOf(const DoctorFacts& facts, bool written) {
  return written ? DoctorStatus(facts) : kCommandLineWriteErrorStatus;
}

// Gives up on the server: the report says so, as for a display that could
// not be opened, and the process ends with that status.
[[noreturn]] void GiveUpOnServer(void* data) {
  const DoctorRun* run = static_cast<const DoctorRun*>(data);
  DoctorFacts facts;
  facts.display = Text(std::getenv("DISPLAY"));
  XlibConnectionFacts::Answer answer = XlibConnectionFacts::kNotAsked;
  const std::string cause = X11ConnectionCause(&answer, 500);
  facts.error = answer == XlibConnectionFacts::kNotX
                    ? cause
                    : "the X server at DISPLAY=" + facts.display +
                          " took the connection but did not answer within " +
                          std::to_string(kServerAnswerSeconds) + " s";
  const bool written = Report(facts, run->json);
  _exit(StatusOf(facts, written));
}

}  // namespace

int DoctorMain(bool json) {
  DoctorRun run;
  run.json = json;
  CoreRunWithinLimit(
      kServerAnswerSeconds,
      [](void* data) { static_cast<DoctorRun*>(data)->facts = DoctorExamine(); }, GiveUpOnServer,
      &run);
  const bool written = Report(run.facts, json);
  return StatusOf(run.facts, written);
}
