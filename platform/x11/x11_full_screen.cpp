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
// back. What is given back is what the program changed: the CRTCs it
// switched and the screen's size; an output that another client lit, turned
// off or switched meanwhile is left as it is. Each switch of the program's
// own (the first, and again after a stop or a loss of focus gave the
// desktop back) records the desktop anew, as the user has it then, and has
// the watchdog record it too. For the whole run: Xlib's handlers are
// replaced, since its own ones end the program through exit(), whose SDL_Quit
// re-enters SDL and Xlib on a dead connection and hangs. A lost connection
// ends the program at once with _exit (the watchdog, on its own connection,
// restores the mode where the server still exists); protocol errors are
// reported and the program goes on. The lost connection's handler is in
// before SDL opens the display, and with it a check for the crash of
// Mesa's GLX, which asks the server through xcb and reads the reply that a
// server gone never sent: a segmentation fault while the server's socket
// takes no connection is the lost connection too.
//
// Left out: without XRandR 1.2 nothing is recorded, and a window destroyed
// by another client ends the program with SDL's mode left as it is.
#include "x11/x11_full_screen.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <errno.h>
#include <signal.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/platform_hooks.h"
#include "x11/x11_outputs.h"
#include "x11/xlib.h"

namespace {

// Where the line a second quit signal says goes: the toolbox's signal
// handler, through its hook; nowhere without one.
void SecondQuitLine(const std::string& line) {
  void (*const sink)(const std::string&) = CoreHooksInstalled().secondQuitLine;
  if (sink != nullptr) sink(line);
}

// The X side of the session that holds the display, registered by
// Prepare and WatchWindow until End, for what runs outside the session:
// the lost connection's and the X error's handlers, and the toolbox's two
// questions. Lock-free, so that a signal handler may read it as well.
std::atomic<X11FullScreen*> sHeld{nullptr};
static_assert(std::atomic<X11FullScreen*>::is_always_lock_free, "the held pointer is lock-free");
// Set once the program is on its way out by a fault: X errors go unsaid.
bool sEnding = false;

}  // namespace

X11FullScreen::X11FullScreen(std::function<void()> endingStep)
    : endingStep_(std::move(endingStep)) {}

X11FullScreen::~X11FullScreen() {
  X11FullScreen* self = this;
  sHeld.compare_exchange_strong(self, nullptr);
}

// Nothing held: unregistered, and every part as before Prepare.
void X11FullScreen::Reset() {
  X11FullScreen* self = this;
  sHeld.compare_exchange_strong(self, nullptr);
  s_ = State();
}

// The CRTCs that the program switches itself; none named where SDL
// switches (every CRTC is given back then).
std::vector<RRCrtc> X11FullScreen::OwnCrtcs() const {
  std::vector<RRCrtc> own;
  if (s_.ownSwitch) own.push_back(s_.place.crtc);
  if (s_.ownSwitch && s_.dual) own.push_back(s_.second.crtc);
  return own;
}

// Puts the recorded configuration back, saying in one line what could not
// be put back as it was (*asRecorded false then); false when the server
// refused it.
bool X11FullScreen::GiveBackConfiguration(bool* asRecorded) {
  bool changed = false;
  std::string why, replaced;
  *asRecorded = false;
  if (!X11RestoreScreen(s_.dpy, s_.root, s_.before, OwnCrtcs(), &changed, &why, &replaced)) {
    CoreSay("the display's configuration could not be given back: " + why);
    return false;
  }
  if (!replaced.empty()) CoreSay("the display's configuration was given back, but " + replaced);
  *asRecorded = replaced.empty();
  return true;
}

// What the display session says first as the program ends at once (its
// ending step): its lines come before the end.
void X11FullScreen::EndCheck() {
  if (s_.watching && endingStep_) endingStep_();
}

// Ends the program after a fault of another client, the configuration
// given back first. Runs inside SDL's event dispatch, so SDL is not
// entered again.
void X11FullScreen::EndProgram(const std::string& why) {
  sEnding = true;
  CoreSay(s_.switched ? why + "; the display is given back" : why);
  EndCheck();
  bool asRecorded = false;
  const bool restored = s_.saved && s_.switched && GiveBackConfiguration(&asRecorded);
  if (restored && s_.added) X11RemoveAddedModes(s_.dpy, s_.root, getpid());
  // Where the program could not, the watchdog tries on its own connection.
  if (restored)
    X11StopWatchdog();
  else
    X11AbandonWatchdog();
  std::fflush(stdout);
  _exit(1);
}

// True when a CRTC that the program's picture was on is dark now, with
// its output's name. Read afresh: SDL's own mode switch turns a CRTC off
// for a moment, and the event of that moment comes after the switch is
// complete. A CRTC that another client moved (xrandr moves the outputs
// left when the one at the screen's left edge is turned off) takes the
// window with it, so that the picture stays on its output.
bool X11FullScreen::LitOutputTurnedOff(std::string* output) {
  X11ErrorTrap trap(s_.dpy);
  XrrResources res(XRRGetScreenResourcesCurrent(s_.dpy, s_.root));
  if (!res) return false;
  bool off = false;
  for (Lit& lit : s_.lit) {
    XrrCrtc info(XRRGetCrtcInfo(s_.dpy, res.get(), lit.crtc));
    if (info && info->mode == None && !off) {
      off = true;
      *output = lit.output;
    }
    if (info && info->mode != None && (info->x != lit.x || info->y != lit.y)) {
      if (&lit == &s_.lit.front() && !s_.dual) {
        XMoveWindow(s_.dpy, s_.window, info->x, info->y);
        // Where the window is kept (X11KeepOverOutput) moves with it.
        if (lit.crtc == s_.place.crtc) {
          s_.place.x = info->x;
          s_.place.y = info->y;
        }
      }
      lit.x = info->x;
      lit.y = info->y;
    }
  }
  return off;
}

// The xrandr command that puts the recorded mode of each lit output back
// ("xrandr --output DUMMY0 --mode 1024x768"): the mode's name, with its
// rate where the output has more modes of that name.
std::string X11FullScreen::GiveBackCommand() {
  const std::string fallback = "xrandr -s 0";
  if (!s_.saved) return fallback;
  X11ErrorTrap trap(s_.dpy);
  XrrResources res(XRRGetScreenResourcesCurrent(s_.dpy, s_.root));
  if (!res) return fallback;
  std::string command = "xrandr";
  const std::vector<RRCrtc> own = OwnCrtcs();
  for (const XrrCrtcState& crtc : s_.before.crtcs) {
    if (!own.empty() && std::find(own.begin(), own.end(), crtc.crtc) == own.end()) continue;
    const XRRModeInfo* mode = nullptr;
    for (int i = 0; i < res->nmode && crtc.mode != None; ++i)
      if (res->modes[i].id == crtc.mode) mode = &res->modes[i];
    if (!mode) continue;
    for (RROutput id : crtc.outputs) {
      XrrOutput output(XRRGetOutputInfo(s_.dpy, res.get(), id));
      if (!output) continue;
      int namesakes = 0;
      for (int m = 0; m < output->nmode; ++m)
        for (int i = 0; i < res->nmode; ++i)
          if (res->modes[i].id == output->modes[m] &&
              std::strcmp(res->modes[i].name, mode->name) == 0)
            ++namesakes;
      command +=
          " --output " + CoreShowValue(output->name) + " --mode " + CoreShowValue(mode->name);
      if (namesakes > 1 && mode->hTotal != 0 && mode->vTotal != 0) {
        char rate[32];
        std::snprintf(rate, sizeof rate, " --rate %.2f",
                      static_cast<double>(mode->dotClock) / (mode->hTotal * mode->vTotal));
        command += rate;
      }
      if (crtc.x != 0 || crtc.y != 0)
        command += " --pos " + std::to_string(crtc.x) + "x" + std::to_string(crtc.y);
    }
  }
  return command == "xrandr" ? fallback : command;
}

// Reads the output's place afresh (it may have been moved meanwhile) and
// sets it to mode.
bool X11FullScreen::SwitchPlace(XrrOutputPlace* place, RRMode mode, std::string* why) {
  XrrOutputPlace now = *place;
  XrrResources res(XRRGetScreenResourcesCurrent(s_.dpy, s_.root));
  if (res) {
    XrrCrtc crtc(XRRGetCrtcInfo(s_.dpy, res.get(), now.crtc));
    if (crtc && crtc->mode != None) {
      now.x = crtc->x;
      now.y = crtc->y;
    }
  }
  if (!X11SwitchOutput(s_.dpy, s_.root, now, mode, why)) return false;
  *place = now;
  return true;
}

// What a second quit signal says as it ends the program at once, the
// watchdog there or not.
void X11FullScreen::SetSecondQuitLine() {
  SecondQuitLine(
      X11WatchdogRunning()
          ? "a second quit signal: ending at once; the display-mode watchdog gives the display "
            "back."
          : "a second quit signal: ending at once, with the display left switched; " + s_.giveBack +
                " gives the desktop's mode back.");
}

// Sets the recorded output (with one eye a monitor, both outputs) to the
// program's mode, first and again after a stop or a loss of focus gave the
// desktop's back. The desktop as the user has it now is recorded first,
// by the program and by its watchdog: what another client changed while
// the desktop was shown is the desktop's. Where the last give-back failed,
// the record of before stands.
bool X11FullScreen::SwitchAgain(std::string* why) {
  if (s_.desktopShown) {
    // Another client's change between the two reads is read again.
    bool recorded = false, changed = true;
    std::string watchdogWhy;
    for (int attempt = 0; attempt < 3 && !recorded && changed; ++attempt) {
      XrrScreenState now;
      if (X11ReadScreen(s_.dpy, s_.root, &now)) s_.before = now;
      recorded = X11WatchdogSwitching(s_.before.timestamp, OwnCrtcs(), &changed, &watchdogWhy);
    }
    if (!recorded)
      CoreSay("the display-mode watchdog did not record the display again (" + watchdogWhy +
              "): after a crash it gives back the configuration it recorded before");
  }
  s_.giveBack = GiveBackCommand();
  SetSecondQuitLine();
  s_.desktopShown = false;
  if (!SwitchPlace(&s_.place, s_.mode, why)) return false;
  if (s_.dual && !SwitchPlace(&s_.second, s_.secondMode, why)) return false;
  s_.ownShowing = true;
  return true;
}

// After a give-back for a while (a stop, a loss of focus): where it put
// the record back, the display is the desktop's again, and a crash now
// leaves it as it is.
void X11FullScreen::GivenBackForAWhile(bool restored) {
  if (!restored) return;
  s_.desktopShown = true;
  X11WatchdogGivenBack();
}

// The screen's rectangle that the window covers while switched: the
// output's, or the box around both outputs of one eye a monitor.
void X11FullScreen::ShownBox(int* x, int* y, int* width, int* height) const {
  const int w = static_cast<int>(s_.modeWidth), h = static_cast<int>(s_.modeHeight);
  *x = s_.place.x;
  *y = s_.place.y;
  int right = *x + w, bottom = *y + h;
  if (s_.dual) {
    *x = std::min(*x, s_.second.x);
    *y = std::min(*y, s_.second.y);
    right = std::max(right, s_.second.x + w);
    bottom = std::max(bottom, s_.second.y + h);
  }
  *width = right - *x;
  *height = bottom - *y;
}

// Another window took the focus from the full-screen one: the desktop's
// configuration given back and the window minimised, as SDL does for its
// own switch; the mode taken again when the focus comes back.
void X11FullScreen::FollowFocus(const SDL_WindowEvent& event) {
  SDL_Window* window = SDL_GetWindowFromID(event.windowID);
  Display* dpy = nullptr;
  ::Window xwindow = None;
  if (!window || !X11WindowOf(window, &dpy, &xwindow) || xwindow != s_.window) return;
  if (event.event == SDL_WINDOWEVENT_FOCUS_LOST && s_.ownShowing) {
    bool asRecorded = true;
    XSync(s_.dpy, False);
    GivenBackForAWhile(GiveBackConfiguration(&asRecorded));
    s_.ownShowing = false;
    SDL_MinimizeWindow(window);
  } else if ((event.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
              event.event == SDL_WINDOWEVENT_RESTORED) &&
             !s_.ownShowing && s_.mode != None) {
    std::string why;
    if (!SwitchAgain(&why)) EndProgram("the display could not be switched again: " + why);
    int x = 0, y = 0, width = 0, height = 0;
    ShownBox(&x, &y, &width, &height);
    XMoveResizeWindow(s_.dpy, s_.window, x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XRaiseWindow(s_.dpy, s_.window);
  }
}

// Another client that moves the full-screen window (xdotool windowmove)
// would leave part of the picture, and with it the eye code on the bottom
// row, off its output: the window goes back over it (over both outputs of
// one eye a monitor). A window that a window manager has framed (its
// parent not the root) is the manager's to place.
void X11FullScreen::KeepOverOutput(const XConfigureEvent& event) {
  if (s_.windowed || s_.leaving || event.send_event) return;
  int x = 0, y = 0;
  if (s_.ownSwitch) {
    if (!s_.ownShowing) return;
    int width = 0, height = 0;
    ShownBox(&x, &y, &width, &height);
  } else {
    if (s_.lit.empty()) return;
    x = s_.lit.front().x;
    y = s_.lit.front().y;
  }
  if (event.x == x && event.y == y) return;
  ::Window root = None, parent = None, *children = nullptr;
  unsigned count = 0;
  X11ErrorTrap trap(s_.dpy);
  if (!XQueryTree(s_.dpy, s_.window, &root, &parent, &children, &count)) return;
  if (children) XFree(children);
  if (parent == s_.root) XMoveWindow(s_.dpy, s_.window, x, y);
}

int X11FullScreen::OnSdlEvent(void* self, SDL_Event* event) {
  X11FullScreen& full = *static_cast<X11FullScreen*>(self);
  if (event->type == SDL_WINDOWEVENT && full.s_.watching && full.s_.ownSwitch && !sEnding)
    full.FollowFocus(event->window);
  if (event->type != SDL_SYSWMEVENT || !full.s_.watching || sEnding) return 1;
  const SDL_SysWMmsg* msg = event->syswm.msg;
  if (!msg || msg->subsystem != SDL_SYSWM_X11) return 1;
  const XEvent& x = msg->msg.x11.event;
  if (x.type == DestroyNotify && x.xdestroywindow.window == full.s_.window)
    full.EndProgram(full.s_.windowed ? "the program's window was destroyed by another X client"
                                     : "the full-screen window was destroyed by another X client");
  if (x.type == ConfigureNotify && x.xconfigure.window == full.s_.window)
    full.KeepOverOutput(x.xconfigure);
  std::string output;
  if (full.s_.rrEventBase != 0 && x.type == full.s_.rrEventBase + RRNotify &&
      full.LitOutputTurnedOff(&output))
    full.EndProgram("the output " + output + " was turned off by another X client");
  return 1;
}

namespace {

// ---- A crash on a connection the server closed ----------------------------

// Whether the check was prepared (once a process), the local server's two
// sockets (the abstract one and the file), the line to say when it is
// gone, and the crash signals' actions before.
struct X11CrashCheck {
  bool prepared = false;
  bool local = false;
  sockaddr_un addresses[2];
  socklen_t lengths[2] = {0, 0};
  char line[320] = "";
  size_t lineLength = 0;
  struct sigaction previous[2];
};
X11CrashCheck sCrash;
const int kCrashSignals[2] = {SIGSEGV, SIGBUS};

// True when neither socket of the local server takes a connection: the
// server is gone. A server that is being killed may still take one for a
// moment after it closed the program's connection (its descriptors close
// one by one), so it is asked again every 20 ms, ROUNDS times in all (50,
// a second, after a crash); a server that stays is alive, and the crash
// is the program's.
// Async-signal-safe.
bool X11ServerGone(int rounds) {
  for (int round = 0; round < rounds; ++round) {
    if (round > 0) {
      const timespec pause = {0, 20000000};
      nanosleep(&pause, nullptr);
    }
    bool gone = true;
    for (int i = 0; i < 2 && gone; ++i) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return false;
      const int done =
          connect(fd, reinterpret_cast<const sockaddr*>(&sCrash.addresses[i]), sCrash.lengths[i]);
      const int error = errno;
      close(fd);
      gone = done != 0 && (error == ECONNREFUSED || error == ENOENT);
    }
    if (gone) return true;
  }
  return false;
}

void X11OnCrash(int sig, siginfo_t* info, void*) {
  const int saved = errno;
  if (sCrash.local && X11ServerGone(50)) {
    if (write(STDERR_FILENO, sCrash.line, sCrash.lineLength) < 0) {
      // Nothing more can be said.
    }
    X11AbandonWatchdog();
    _exit(1);
  }
  // Any other crash is the crash it is: the action before takes it, the
  // fault repeating on return, a signal sent by a process raised again.
  const int which = sig == SIGSEGV ? 0 : 1;
  sigaction(sig, &sCrash.previous[which], nullptr);
  errno = saved;
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

// Where DISPLAY names a local server (:N, unix:N), the sockets to look at.
void X11PrepareCrashCheck() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr) return;
  const std::string name = display;
  const size_t colon = name.rfind(':');
  if (colon == std::string::npos) return;
  const std::string host = name.substr(0, colon);
  if (!host.empty() && host != "unix") return;
  size_t end = colon + 1;
  while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
  if (end == colon + 1 || end - colon > 6 || (end < name.size() && name[end] != '.')) return;
  const std::string path = "/tmp/.X11-unix/X" + name.substr(colon + 1, end - colon - 1);
  for (int i = 0; i < 2; ++i) {
    sockaddr_un& a = sCrash.addresses[i];
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    const size_t offset = i == 0 ? 1 : 0;  // the abstract name starts with a 0 byte
    std::memcpy(a.sun_path + offset, path.data(), path.size());
    sCrash.lengths[i] =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
  }
  const std::string line = std::string(CoreProgramName()) +
                           ": lost the connection to the X server on " + CoreShowValue(display) +
                           " (the server ended).\n";
  sCrash.lineLength = std::min(line.size(), sizeof sCrash.line);
  std::memcpy(sCrash.line, line.data(), sCrash.lineLength);
  sCrash.local = true;
}

// Whether an X server answers at the display DISPLAY names, on a new
// connection of a few bytes of the protocol's own (no Xlib on the lost
// one): accepted, or refused with its reason, within about ms.
bool X11ServerAnswers(int ms) {
  XlibConnectionFacts::Answer answer = XlibConnectionFacts::kNotAsked;
  X11ConnectionCause(&answer, ms);
  return answer == XlibConnectionFacts::kAccepted || answer == XlibConnectionFacts::kRefused;
}

}  // namespace

// What runs outside the session and reads the X side it holds (sHeld):
// Xlib's error handlers and the toolbox's questions.
struct X11HeldFullScreen {
  static std::string LostConnectionText(Display* dpy, bool* answers, bool* ended);
  [[noreturn]] static int OnIOError(Display* dpy);
  static int OnError(Display* dpy, XErrorEvent* event);
  static void SwitchedSize(const X11FullScreen& held, int* width, int* height);
  static void NoticeWatchdogEnd(X11FullScreen& held) { held.NoticeWatchdogEnd(); }
};

// Why the connection was lost, as far as a look at the server tells, and
// who gives the display back: a local server whose sockets take no
// connection has ended; one that answers a new connection is there (this
// one was killed by another client, or, for a display on a host, it
// dropped on the way); a display on a host that does not answer may have
// ended or lost its forwarder. The watchdog, where it runs, gives the
// display back where the server is there. *answers says whether it is,
// *ended whether it has gone.
std::string X11HeldFullScreen::LostConnectionText(Display* dpy, bool* answers, bool* ended) {
  const bool local = sCrash.local;
  *ended = local && X11ServerGone(5);
  *answers = !*ended && X11ServerAnswers(1000);
  if (local && !*ended && !*answers) *ended = X11ServerGone(50);
  std::string text = "lost the connection to the X server on " + CoreShowValue(DisplayString(dpy));
  if (*ended) return text + " (the server ended)";
  if (*answers)
    text += local ? " (another client had this one killed; the server still runs)"
                  : " (the connection dropped, or another client had it killed; the server still "
                    "answers)";
  else
    text += local ? " (the server does not answer)"
                  : " (the connection dropped, and no server answers a new one: it ended, or the "
                    "way to it is down)";
  const X11FullScreen* held = sHeld.load();
  if (!held || !held->s_.dpy || !held->s_.switched || !held->s_.saved) return text;
  if (!X11WatchdogRunning()) return text + "; the display is left switched";
  return text + (*answers ? "; the display-mode watchdog gives the display back"
                          : "; the display-mode watchdog gives the display back if the server "
                            "answers within 5 min");
}

// Xlib calls exit() when this returns; exit() would run SDL_Quit over the
// dead connection.
int X11HeldFullScreen::OnIOError(Display* dpy) {
  bool answers = false, ended = true;
  X11FullScreen* held = sHeld.load();
  if (!sEnding) {
    sEnding = true;
    CoreSay(LostConnectionText(dpy, &answers, &ended));
    if (held) held->EndCheck();
  }
  // A server that has ended has nothing left to give back.
  const bool leftSwitched = held && held->s_.dpy && held->s_.switched && held->s_.saved && !ended;
  const XrrWatchdogOutcome outcome = X11AbandonWatchdog();
  // Where nothing gave the display back in that time: the command that
  // can, once the server answers.
  if (leftSwitched && outcome == XrrWatchdogOutcome::kNone)
    CoreSay(held->s_.giveBack + " gives the desktop's mode back" +
            (answers ? "" : " once the server answers"));
  else if (leftSwitched &&
           (outcome == XrrWatchdogOutcome::kStillTrying || outcome == XrrWatchdogOutcome::kFailed))
    CoreSay("the display-mode watchdog has not given the display back yet; " + held->s_.giveBack +
            " gives the desktop's mode back once the server answers");
  std::fflush(stdout);
  _exit(1);
}

int X11HeldFullScreen::OnError(Display* dpy, XErrorEvent* event) {
  if (sEnding) return 0;
  // Requests on a window that another client destroyed fail until its
  // DestroyNotify, which ends the program, arrives; SDL's and the GL
  // driver's requests name it in more ways than its id.
  if (event->error_code == BadWindow || event->error_code == BadDrawable) return 0;
  const X11FullScreen* held = sHeld.load();
  if (held && held->s_.leaving && held->s_.rrOpcode != 0 &&
      event->request_code == held->s_.rrOpcode)
    return 0;
  char text[128] = "";
  XGetErrorText(dpy, event->error_code, text, sizeof text);
  char line[240];
  std::snprintf(line, sizeof line,
                "X error from the server on %s: %s (request %d.%d, resource 0x%lx)",
                CoreShowValue(DisplayString(dpy)).c_str(), text, event->request_code,
                event->minor_code, event->resourceid);
  CoreSay(line);
  return 0;
}

void X11InstallIOErrorHandler(void) {
  XSetIOErrorHandler(X11HeldFullScreen::OnIOError);
  if (sCrash.prepared) return;
  sCrash.prepared = true;
  X11PrepareCrashCheck();
  if (!sCrash.local) return;
  for (int i = 0; i < 2; ++i) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = X11OnCrash;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(kCrashSignals[i], &action, &sCrash.previous[i]);
  }
}

void X11InstallErrorHandlers(void) {
  XSetErrorHandler(X11HeldFullScreen::OnError);
  XSetIOErrorHandler(X11HeldFullScreen::OnIOError);
}

bool X11FullScreen::Prepare(SDL_Window* window, bool switching, PlatformOptions::Watchdog wish,
                            const std::string& watchdogRefusal) {
  if (!watchdogRefusal.empty()) return CoreFail(AGL_BAD_VALUE, watchdogRefusal);
  Display* dpy = nullptr;
  ::Window xwindow = 0;
  if (!X11WindowOf(window, &dpy, &xwindow)) return true;
  // Switched already: the lock, the record and the watchdog stand.
  if (s_.dpy || sHeld.load() != nullptr) return true;
  Reset();
  s_.dpy = dpy;
  sHeld.store(this);
  s_.window = xwindow;
  s_.root = DefaultRootWindow(s_.dpy);
  s_.switched = switching;

  std::string why;
  if (!X11TakeInstanceLock(s_.dpy, DefaultScreen(s_.dpy), &why)) {
    Reset();
    return CoreFail(AGL_BAD_FULLSCREEN, why);
  }
  s_.saved =
      X11RandrAvailable(s_.dpy, &s_.rrEventBase) && X11ReadScreen(s_.dpy, s_.root, &s_.before);
  int rrEvent = 0, rrError = 0;
  if (s_.saved) XQueryExtension(s_.dpy, "RANDR", &s_.rrOpcode, &rrEvent, &rrError);
  s_.giveBack = GiveBackCommand();
  bool notStarted = false;
  if (switching && wish != PlatformOptions::kWatchdogOff && !X11StartWatchdog(&why, &notStarted)) {
    // A watchdog that could not open the display because the server has
    // just gone: the program's connection is lost as well, which a round
    // trip on it tells (the I/O error handler then ends the program).
    XSync(s_.dpy, False);
    if (sCrash.local && X11ServerGone(2)) X11HeldFullScreen::OnIOError(s_.dpy);
    if (wish == PlatformOptions::kWatchdogOn) {
      X11ReleaseInstanceLock(s_.dpy);
      Reset();
      return CoreFail(
          AGL_BAD_FULLSCREEN,
          "the display-mode watchdog asked for by STEREOTEST_WATCHDOG=1 could not start: " + why);
    }
    // A system that cannot start one small process (a low process limit)
    // cannot start the GL driver's threads either, and the first present
    // would then hang with the display switched: nothing is switched.
    if (notStarted) {
      X11ReleaseInstanceLock(s_.dpy);
      Reset();
      return CoreFail(AGL_BAD_FULLSCREEN,
                      "the display-mode watchdog could not be started (" + why +
                          "); nothing was switched: --no-watchdog switches without one, "
                          "--mode=desktop does not switch");
    }
    CoreSay("running without the display-mode watchdog (" + why +
            "): after a crash the desktop's mode is not restored; " + s_.giveBack +
            " gives it back");
  }
  SetSecondQuitLine();
  return true;
}

void X11NoticeWatchdogEnd(void) {
  X11FullScreen* held = sHeld.load();
  if (held) X11HeldFullScreen::NoticeWatchdogEnd(*held);
}

void X11FullScreen::NoticeWatchdogEnd() {
  std::string how;
  if (!s_.dpy || !X11WatchdogEnded(&how)) return;
  // A server that has gone took the watchdog's connection with the
  // program's: that is the line to say, from the I/O error handler.
  XSync(s_.dpy, False);
  CoreSay(how + "; a crash would now leave the display switched (" + s_.giveBack +
          " gives the desktop's mode back)");
  SetSecondQuitLine();
}

void X11FullScreen::Watch() {
  if (!s_.dpy || s_.watching) return;
  if (s_.saved) {
    X11ErrorTrap trap(s_.dpy);
    // The picture's own outputs are those that show the window's centre
    // (more than one where outputs are cloned); another output turned off
    // is let be. Where the window's place cannot be read, every lit one.
    int centreX = 0, centreY = 0;
    XWindowAttributes attributes;
    ::Window child = None;
    const bool placed = XGetWindowAttributes(s_.dpy, s_.window, &attributes) &&
                        XTranslateCoordinates(s_.dpy, s_.window, s_.root, attributes.width / 2,
                                              attributes.height / 2, &centreX, &centreY, &child);
    XrrResources res(XRRGetScreenResourcesCurrent(s_.dpy, s_.root));
    for (int i = 0; res && i < res->ncrtc; ++i) {
      XrrCrtc crtc(XRRGetCrtcInfo(s_.dpy, res.get(), res->crtcs[i]));
      const bool own =
          s_.dual && (res->crtcs[i] == s_.place.crtc || res->crtcs[i] == s_.second.crtc);
      const bool shows =
          crtc && (s_.dual ? own
                           : !placed || (centreX >= crtc->x &&
                                         centreX < crtc->x + static_cast<int>(crtc->width) &&
                                         centreY >= crtc->y &&
                                         centreY < crtc->y + static_cast<int>(crtc->height)));
      if (crtc && crtc->mode != None && shows) {
        XrrOutput output(crtc->noutput > 0 ? XRRGetOutputInfo(s_.dpy, res.get(), crtc->outputs[0])
                                           : nullptr);
        s_.lit.push_back(
            {res->crtcs[i], output ? output->name : "of the screen", crtc->x, crtc->y});
      }
    }
    // SDL asks for output changes on this connection for itself; the CRTCs
    // are asked for on top.
    XRRSelectInput(s_.dpy, s_.root, RROutputChangeNotifyMask | RRCrtcChangeNotifyMask);
  }
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_AddEventWatch(OnSdlEvent, this);
  s_.watching = true;
}

void X11FullScreen::WatchWindow(SDL_Window* window) {
  Display* dpy = nullptr;
  ::Window xwindow = 0;
  if (s_.dpy || sHeld.load() != nullptr || !X11WindowOf(window, &dpy, &xwindow)) return;
  Reset();
  s_.dpy = dpy;
  sHeld.store(this);
  s_.window = xwindow;
  s_.root = DefaultRootWindow(s_.dpy);
  s_.windowed = true;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_AddEventWatch(OnSdlEvent, this);
  s_.watching = true;
}

void X11FullScreen::Leaving() {
  // Only where the recorded configuration is put back afterwards.
  if (s_.dpy && s_.saved && s_.switched) s_.leaving = true;
}

void X11FullScreen::GiveBackForStop() {
  if (!s_.dpy || !s_.saved || !s_.leaving) return;
  XSync(s_.dpy, False);
  s_.leaving = false;
  s_.ownShowing = false;
  bool asRecorded = true;
  GivenBackForAWhile(GiveBackConfiguration(&asRecorded));
  if (asRecorded) return;
  CoreNoteEndFault();
  // The modes made again stand for the deleted ones from now on: the end
  // gives them back without saying so again.
  XrrScreenState now;
  if (X11ReadScreen(s_.dpy, s_.root, &now)) s_.before = now;
}

void X11FullScreen::End() {
  if (!s_.dpy) return;
  if (s_.leaving) {
    // SDL's requests are all in before the errors are let through again.
    XSync(s_.dpy, False);
    s_.leaving = false;
  }
  if (s_.watching) {
    SDL_DelEventWatch(OnSdlEvent, this);
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    if (s_.saved) XRRSelectInput(s_.dpy, s_.root, RROutputChangeNotifyMask);
    s_.watching = false;
  }
  // SDL has put back the mode it took for the desktop's; another client
  // may have changed more since (the screen's size, the output's state,
  // the desktop's mode deleted). What could not be put back as it was
  // fails the run.
  bool asRecorded = true;
  if (s_.saved && s_.switched) GiveBackConfiguration(&asRecorded);
  if (!asRecorded) CoreNoteEndFault();
  if (s_.added && X11RemoveAddedModes(s_.dpy, s_.root, getpid()) < 0) {
    CoreSay("the mode added for frame packing could not be removed (xrandr --rmmode removes it)");
    CoreNoteEndFault();
  }
  // Nothing is left to give back: a second quit signal just ends it.
  SecondQuitLine("");
  X11StopWatchdog();
  X11ReleaseInstanceLock(s_.dpy);
  Reset();
}

X11FullScreen::SwitchResult X11FullScreen::SwitchMode(int display, int width, int height,
                                                      int wholeHertz, int* x, int* y,
                                                      std::string* why) {
  // Xwayland switches no modes for another client's windows: SDL's own
  // request finds that out and says so.
  if (!s_.dpy || !s_.saved || s_.windowed || X11IsXwayland(s_.dpy)) return kNoOwnSwitch;
  XrrOutputPlace place;
  if (!X11FindOutput(s_.dpy, s_.root, display, &place)) return kNoOwnSwitch;
  RRMode mode = X11ChooseMode(place, width, height, wholeHertz);
  if (mode == None) {
    // Frame packing's mode made from the EDID, added for this switch.
    std::string refused;
    const RRMode added = X11AddPendingMode(s_.dpy, place, width, height, &refused);
    if (added == None && !refused.empty()) {
      *why = refused;
      return kOwnSwitchFailed;
    }
    if (added == None) return kNoOwnSwitch;
    s_.added = true;
    if (!X11FindOutput(s_.dpy, s_.root, display, &place)) return kNoOwnSwitch;
    mode = X11ChooseMode(place, width, height, wholeHertz);
    if (mode == None) {
      *why = "the mode added for " + std::to_string(width) + "x" + std::to_string(height) +
             " is not listed on the output " + CoreShowValue(place.name.c_str());
      return kOwnSwitchFailed;
    }
  }
  s_.ownSwitch = true;
  s_.place = place;
  s_.mode = mode;
  s_.modeWidth = static_cast<unsigned>(width);
  s_.modeHeight = static_cast<unsigned>(height);
  if (!SwitchAgain(why)) {
    // Whatever the server took of the change is given back at the end.
    *why = "the output " + CoreShowValue(place.name.c_str()) + " could not be switched to " +
           std::to_string(width) + "x" + std::to_string(height) + ": " + *why;
    return kOwnSwitchFailed;
  }
  *x = s_.place.x;
  *y = s_.place.y;
  return kOwnSwitched;
}

bool X11FullScreen::OwnSwitch() const { return s_.dpy && s_.ownSwitch; }

void X11SwitchedSize(int* width, int* height) {
  const X11FullScreen* held = sHeld.load();
  if (held) X11HeldFullScreen::SwitchedSize(*held, width, height);
}

void X11HeldFullScreen::SwitchedSize(const X11FullScreen& held, int* width, int* height) {
  if (!held.OwnSwitch() || !held.s_.ownShowing) return;
  *width = static_cast<int>(held.s_.modeWidth);
  *height = static_cast<int>(held.s_.modeHeight);
}

bool X11FullScreen::TakeAgainAfterStop(int* x, int* y, std::string* why) {
  if (!OwnSwitch()) return false;
  if (!s_.ownShowing && !SwitchAgain(why)) return false;
  int width = 0, height = 0;
  ShownBox(x, y, &width, &height);
  return true;
}

bool X11FullScreen::DualSwitch() const { return OwnSwitch() && s_.dual; }

bool X11FullScreen::SwitchDual(const int displays[2], int width, int height, double rate,
                               X11DualPlaces* out, std::string* why, const X11DualAdvice& advice) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  X11DualRemedy remedy;
  if (!s_.dpy || !s_.saved || s_.windowed || X11IsXwayland(s_.dpy)) {
    *why =
        std::string("dual switches two outputs itself, which this display cannot (") +
        (s_.dpy && X11IsXwayland(s_.dpy) ? "Xwayland switches no modes" : "it has no XRandR 1.2") +
        "); run one output: " + advice(remedy);
    return false;
  }
  const std::vector<X11Output> outputs = X11ReadOutputs(s_.dpy);
  std::string lit, first, off;
  int count = 0;
  for (const X11Output& o : outputs) {
    if (o.screen >= 0) {
      lit += (count++ ? ", " : "") + CoreShowValue(o.name.c_str(), 32) + " (--screen " +
             std::to_string(o.screen) + ")";
      if (first.empty()) first = CoreShowValue(o.name.c_str(), 32);
    } else if (o.connected && !o.lit && off.empty()) {
      off = CoreShowValue(o.name.c_str(), 32);
    }
  }
  if (count < 2) {
    *why = "dual needs two lit outputs, one an eye, and the display has " +
           (count == 0 ? std::string("none") : "one: " + lit);
    // Only an output that is connected can be lit by --auto; a server
    // without another (Xvfb) has one picture to give.
    if (!off.empty())
      *why += "; light " + off + ", then run again: xrandr --output " + off + " --auto" +
              (first.empty() ? "" : " --right-of " + first);
    else
      *why += ", and no other connected output to light; run one output: " + advice(remedy);
    return false;
  }
  remedy.kind = X11DualRemedy::kScreens;
  XrrOutputPlace places[2];
  for (int i = 0; i < 2; ++i)
    if (displays[i] < 0 || !X11FindOutput(s_.dpy, s_.root, displays[i], &places[i])) {
      *why = "--screen " + std::to_string(displays[i]) + ": the display has " +
             std::to_string(count) + " lit outputs, numbered from 0: " + lit +
             "; one eye on each of the first two: " + advice(remedy);
      return false;
    }
  const std::string a = CoreShowValue(places[0].name.c_str(), 32),
                    b = CoreShowValue(places[1].name.c_str(), 32);
  if (places[0].crtc == places[1].crtc) {
    *why = "dual needs two outputs, one an eye, and --screen names " + a + " for both" +
           (places[0].output != places[1].output
                ? " (two outputs cloned on one CRTC); set one beside the other: xrandr --output " +
                      b + " --auto --right-of " + a
                : "; one eye on each of the first two: " + advice(remedy));
    return false;
  }
  RRMode modes[2] = {None, None};
  if (!X11ChooseCommonMode(places[0], places[1], width, height, rate, &modes[0], &modes[1])) {
    int w = width, h = height;
    remedy.kind = X11DualRemedy::kOneOutput;
    if ((rate > 0 && X11ChooseCommonMode(places[0], places[1], w, h, 0, &modes[0], &modes[1])) ||
        X11LargestCommonSize(places[0], places[1], &w, &h)) {
      remedy.kind = X11DualRemedy::kMode;
      remedy.mode = std::to_string(w) + "x" + std::to_string(h);
    }
    const std::string tail = remedy.kind == X11DualRemedy::kMode
                                 ? "); both offer " + remedy.mode + ": " + advice(remedy)
                                 : "); run one output: " + advice(remedy);
    char at[48] = "";
    if (rate > 0) std::snprintf(at, sizeof at, " at %g Hz", rate);
    const std::string head =
        "the outputs " + a + " and " + b + " cannot both show " + size + at + " (" + size + ": ";
    const std::vector<std::string> rates[2] = {X11RatesAt(places[0], width, height),
                                               X11RatesAt(places[1], width, height)};
    // What each offers at that size, "DUMMY0 at 60.00, 59.95 Hz; DUMMY1
    // none", each list in half the room left.
    const size_t fixed = head.size() + tail.size() + a.size() + b.size() + 18;
    const size_t room = CoreCauseRoom(AGL_BAD_FULLSCREEN);
    const size_t share = fixed < room ? (room - fixed) / 2 : 0;
    const auto offers = [share](const std::string& name, const std::vector<std::string>& list) {
      return name + (list.empty() ? " none" : " at " + CoreJoinWithin(list, share) + " Hz");
    };
    *why = head + offers(a, rates[0]) + "; " + offers(b, rates[1]) + tail;
    return false;
  }
  // Mirrored or overlapping outputs would show one eye (or parts of it)
  // on both: the one thing dual must never do.
  const X11Rect leftNow = {places[0].x, places[0].y, places[0].width, places[0].height};
  *why = X11DualOverlapText(places[0].name, leftNow, places[0].turned, places[1].name, places[1].x,
                            places[1].y, places[1].turned, width, height);
  if (!why->empty()) return false;
  s_.ownSwitch = true;
  s_.dual = true;
  s_.place = places[0];
  s_.mode = modes[0];
  s_.second = places[1];
  s_.secondMode = modes[1];
  s_.modeWidth = static_cast<unsigned>(width);
  s_.modeHeight = static_cast<unsigned>(height);
  if (!SwitchAgain(why)) {
    // Whatever the server took of the change is given back at the end.
    *why = "the outputs " + CoreShowValue(places[0].name.c_str()) + " and " +
           CoreShowValue(places[1].name.c_str()) + " could not be switched to " + size + ": " +
           *why;
    return false;
  }
  ShownBox(&out->x, &out->y, &out->width, &out->height);
  out->eyeX[0] = s_.place.x - out->x;
  out->eyeY[0] = s_.place.y - out->y;
  out->eyeX[1] = s_.second.x - out->x;
  out->eyeY[1] = s_.second.y - out->y;
  out->names[0] = s_.place.name;
  out->names[1] = s_.second.name;
  return true;
}
