// The full-screen display on X, beyond what SDL does for it: the promise
// that the desktop's mode comes back whatever happens to the X connection
// or to the window and output that the program holds.
//
// Before the switch: the screen's lock (one program a screen), the screen's
// XRandR configuration as the desktop has it, and the display-mode watchdog
// as STEREOTEST_WATCHDOG says (on unless 0). While full screen: another
// client that destroys the window or turns its output off ends the program
// with one line, the configuration given back, status 1; one that only
// changes the mode is let be. On the way out: the recorded configuration is
// put back where SDL's own restore left it otherwise, then the watchdog is
// dismissed and the lock released. Full screen at the desktop's mode
// (--mode=desktop) switches nothing: the lock is taken and the window and
// its outputs are watched as above, but no watchdog runs and nothing is put
// back. For the whole run: Xlib's handlers are
// replaced, since its own ones end the program through exit(), whose SDL_Quit
// re-enters SDL and Xlib on a dead connection and hangs. A lost connection
// ends the program at once with _exit (the watchdog, on its own connection,
// restores the mode where the server still exists); protocol errors are
// reported and the program goes on.
//
// Left out: without XRandR 1.2 nothing is recorded, and a window destroyed
// by another client ends the program with SDL's mode left as it is.
#include <SDL.h>
#include <SDL_syswm.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "x11_shared.h"

namespace {

struct X11FullScreen {
  Display* dpy = nullptr;
  Window window = None;
  Window root = None;
  int rrEventBase = 0;
  // XRandR's request code, and whether SDL is giving the mode back.
  int rrOpcode = 0;
  bool leaving = false;
  // The configuration before the switch, when XRandR 1.2 could read it.
  bool saved = false;
  XrrScreenState before;
  // Whether a mode is switched, and so the configuration given back.
  bool switched = false;
  // The outputs that show the picture after the switch, with their CRTCs.
  struct Lit {
    RRCrtc crtc;
    std::string output;
  };
  std::vector<Lit> lit;
  bool watching = false;
  // A window on the desktop (--window): nothing prepared, only watched.
  bool windowed = false;
};

X11FullScreen sFull;
// Set once the program is on its way out by a fault: X errors go unsaid.
bool sEnding = false;

void X11Say(std::string text) {
  if (text.empty() || text.back() != '.') text += '.';
  Str255 message;
  const size_t length = text.size() < 255 ? text.size() : 255;
  message[0] = static_cast<unsigned char>(length);
  std::memcpy(message + 1, text.data(), length);
  DebugStr(message);
}

// Ends the program after a fault of another client, the configuration
// given back first. Runs inside SDL's event dispatch, so SDL is not
// entered again.
[[noreturn]] void X11EndProgram(const std::string& why) {
  sEnding = true;
  X11Say(sFull.switched ? why + "; the display is given back" : why);
  bool restored = false;
  if (sFull.saved && sFull.switched) {
    bool changed = false;
    std::string cause;
    restored = XrrRestoreScreen(sFull.dpy, sFull.root, sFull.before, &changed, &cause);
    if (!restored) X11Say("the display's configuration could not be given back: " + cause);
  }
  // Where the program could not, the watchdog tries on its own connection.
  if (restored)
    XrrStopWatchdog();
  else
    XrrAbandonWatchdog();
  std::fflush(stdout);
  _exit(1);
}

// True when a CRTC that the program's picture was on is dark now, with
// its output's name. Read afresh: SDL's own mode switch turns a CRTC off
// for a moment, and the event of that moment comes after the switch is
// complete.
bool X11LitOutputTurnedOff(std::string* output) {
  X11ErrorTrap trap(sFull.dpy);
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(sFull.dpy, sFull.root);
  if (!res) return false;
  bool off = false;
  for (const X11FullScreen::Lit& lit : sFull.lit) {
    XRRCrtcInfo* info = XRRGetCrtcInfo(sFull.dpy, res, lit.crtc);
    if (info && info->mode == None && !off) {
      off = true;
      *output = lit.output;
    }
    if (info) XRRFreeCrtcInfo(info);
  }
  XRRFreeScreenResources(res);
  return off;
}

int X11OnSdlEvent(void*, SDL_Event* event) {
  if (event->type != SDL_SYSWMEVENT || !sFull.watching || sEnding) return 1;
  const SDL_SysWMmsg* msg = event->syswm.msg;
  if (!msg || msg->subsystem != SDL_SYSWM_X11) return 1;
  const XEvent& x = msg->msg.x11.event;
  if (x.type == DestroyNotify && x.xdestroywindow.window == sFull.window)
    X11EndProgram(sFull.windowed ? "the program's window was destroyed by another X client"
                                 : "the full-screen window was destroyed by another X client");
  std::string output;
  if (sFull.rrEventBase != 0 && x.type == sFull.rrEventBase + RRNotify &&
      X11LitOutputTurnedOff(&output))
    X11EndProgram("the output " + output + " was turned off by another X client");
  return 1;
}

// Xlib calls exit() when this returns; exit() would run SDL_Quit over the
// dead connection.
int X11OnIOError(Display* dpy) {
  if (!sEnding) {
    sEnding = true;
    X11Say("lost the connection to the X server on " + AglShowValue(DisplayString(dpy)) +
           " (the server ended, or another client had this one killed)");
  }
  XrrAbandonWatchdog();
  std::fflush(stdout);
  _exit(1);
}

int X11OnError(Display* dpy, XErrorEvent* event) {
  if (sEnding) return 0;
  // Requests on a window that another client destroyed fail until its
  // DestroyNotify, which ends the program, arrives; SDL's and the GL
  // driver's requests name it in more ways than its id.
  if (event->error_code == BadWindow || event->error_code == BadDrawable) return 0;
  if (sFull.leaving && sFull.rrOpcode != 0 && event->request_code == sFull.rrOpcode) return 0;
  char text[128] = "";
  XGetErrorText(dpy, event->error_code, text, sizeof text);
  char line[240];
  std::snprintf(line, sizeof line,
                "X error from the server on %s: %s (request %d.%d, resource 0x%lx)",
                AglShowValue(DisplayString(dpy)).c_str(), text, event->request_code,
                event->minor_code, event->resourceid);
  X11Say(line);
  return 0;
}

}  // namespace

void X11InstallErrorHandlers(void) {
  XSetErrorHandler(X11OnError);
  XSetIOErrorHandler(X11OnIOError);
}

bool X11PrepareFullScreen(SDL_Window* window, bool switching) {
  const PlatformOptions& options = PlatformGetOptions();
  if (!options.watchdogRefusal.empty()) return AglFail(AGL_BAD_VALUE, options.watchdogRefusal);
  const PlatformOptions::Watchdog wish = options.watchdog;
  Display* dpy = nullptr;
  ::Window xwindow = 0;
  if (!X11WindowOf(window, &dpy, &xwindow)) return true;
  // Switched already: the lock, the record and the watchdog stand.
  if (sFull.dpy) return true;
  sFull = X11FullScreen();
  sFull.dpy = dpy;
  sFull.window = xwindow;
  sFull.root = DefaultRootWindow(sFull.dpy);
  sFull.switched = switching;

  std::string why;
  if (!X11TakeInstanceLock(sFull.dpy, DefaultScreen(sFull.dpy), getpid(), &why)) {
    sFull = X11FullScreen();
    return AglFail(AGL_BAD_FULLSCREEN, why);
  }
  sFull.saved = XrrAvailable(sFull.dpy, &sFull.rrEventBase) &&
                XrrReadScreen(sFull.dpy, sFull.root, &sFull.before);
  int rrEvent = 0, rrError = 0;
  if (sFull.saved) XQueryExtension(sFull.dpy, "RANDR", &sFull.rrOpcode, &rrEvent, &rrError);
  if (switching && wish != PlatformOptions::kWatchdogOff && !XrrStartWatchdog(&why)) {
    if (wish == PlatformOptions::kWatchdogOn) {
      X11ReleaseInstanceLock(sFull.dpy);
      sFull = X11FullScreen();
      return AglFail(
          AGL_BAD_FULLSCREEN,
          "the display-mode watchdog asked for by STEREOTEST_WATCHDOG=1 could not start: " + why);
    }
    X11Say("running without the display-mode watchdog (" + why +
           "): after a crash the desktop's mode is not restored");
  }
  return true;
}

void X11WatchFullScreen(void) {
  if (!sFull.dpy || sFull.watching) return;
  if (sFull.saved) {
    X11ErrorTrap trap(sFull.dpy);
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(sFull.dpy, sFull.root);
    for (int i = 0; res && i < res->ncrtc; ++i) {
      XRRCrtcInfo* crtc = XRRGetCrtcInfo(sFull.dpy, res, res->crtcs[i]);
      if (crtc && crtc->mode != None) {
        XRROutputInfo* output =
            crtc->noutput > 0 ? XRRGetOutputInfo(sFull.dpy, res, crtc->outputs[0]) : nullptr;
        sFull.lit.push_back({res->crtcs[i], output ? output->name : "of the screen"});
        if (output) XRRFreeOutputInfo(output);
      }
      if (crtc) XRRFreeCrtcInfo(crtc);
    }
    if (res) XRRFreeScreenResources(res);
    // SDL asks for output changes on this connection for itself; the CRTCs
    // are asked for on top.
    XRRSelectInput(sFull.dpy, sFull.root, RROutputChangeNotifyMask | RRCrtcChangeNotifyMask);
  }
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_AddEventWatch(X11OnSdlEvent, nullptr);
  sFull.watching = true;
}

void X11WatchWindow(SDL_Window* window) {
  Display* dpy = nullptr;
  ::Window xwindow = 0;
  if (sFull.dpy || !X11WindowOf(window, &dpy, &xwindow)) return;
  sFull = X11FullScreen();
  sFull.dpy = dpy;
  sFull.window = xwindow;
  sFull.root = DefaultRootWindow(sFull.dpy);
  sFull.windowed = true;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_AddEventWatch(X11OnSdlEvent, nullptr);
  sFull.watching = true;
}

void X11LeavingFullScreen(void) {
  // Only where the recorded configuration is put back afterwards.
  if (sFull.dpy && sFull.saved && sFull.switched) sFull.leaving = true;
}

void X11EndFullScreen(void) {
  if (!sFull.dpy) return;
  if (sFull.leaving) {
    // SDL's requests are all in before the errors are let through again.
    XSync(sFull.dpy, False);
    sFull.leaving = false;
  }
  if (sFull.watching) {
    SDL_DelEventWatch(X11OnSdlEvent, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    if (sFull.saved) XRRSelectInput(sFull.dpy, sFull.root, RROutputChangeNotifyMask);
    sFull.watching = false;
  }
  if (sFull.saved && sFull.switched) {
    // SDL has put back the mode it took for the desktop's; another client
    // may have changed more since (the screen's size, the output's state).
    bool changed = false;
    std::string why;
    if (!XrrRestoreScreen(sFull.dpy, sFull.root, sFull.before, &changed, &why))
      X11Say("the display's configuration could not be given back: " + why);
  }
  XrrStopWatchdog();
  X11ReleaseInstanceLock(sFull.dpy);
  sFull = X11FullScreen();
}
