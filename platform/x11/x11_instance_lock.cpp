// One program a screen: a second program on a screen where one runs would
// take the first one's 640 x 480 for the desktop's mode. The lock is taken
// as X programs take a screen for themselves (compositing managers with
// _NET_WM_CM_Sn), by two claims, each a selection owned by a small
// unmapped window that carries its holder's pid in _NET_WM_PID: the
// program's own, _STEREOTEST_Sn of screen n, held for as long as it runs,
// and its watchdog's, _STEREOTEST_WATCHDOG_Sn, held from the watchdog's
// start until it has given the display back, which may be after the
// program's end. A start checks both: either held refuses it, except that
// a watchdog whose program has gone is waited for a while, since what that
// watchdog gives back is the desktop's mode. The checks, the claim and the
// check that the claim held run under a server grab, so that of two
// programs starting at once exactly one wins; the X server drops a claim
// with its owner's window or connection, whatever way its process ends, so
// the end of one holder (a watchdog killed, a program's connection killed)
// leaves the other's claim standing.
#include <X11/Xatom.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "x11/xlib.h"

namespace {

// How long a start waits for the watchdog of a program that has ended:
// its restore takes a moment with a server that answers.
const double kRestoringWaitSeconds = 10.0;
const useconds_t kRestoringPollMicros = 50000;

// This process's claim: the program's, or in the watchdog its own.
Window sLockWindow = None;

double Seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

std::string ProgramSelectionName(int screen) { return "_STEREOTEST_S" + std::to_string(screen); }

Atom ProgramSelection(Display* dpy, int screen) {
  return XInternAtom(dpy, ProgramSelectionName(screen).c_str(), False);
}

Atom WatchdogSelection(Display* dpy, int screen) {
  const std::string name = "_STEREOTEST_WATCHDOG_S" + std::to_string(screen);
  return XInternAtom(dpy, name.c_str(), False);
}

// The 32-bit CARDINAL property of window; -1 when it has none.
long X11CardinalProperty(Display* dpy, Window window, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* fetched = nullptr;
  const int status = XGetWindowProperty(dpy, window, XInternAtom(dpy, name, False), 0, 1, False,
                                        XA_CARDINAL, &type, &format, &items, &after, &fetched);
  const XReply<unsigned char> data(fetched);
  return status == Success && data && type == XA_CARDINAL && format == 32 && items == 1
             ? *reinterpret_cast<long*>(data.get())
             : -1;
}

void X11SetCardinalProperty(Display* dpy, Window window, const char* name, long value) {
  XChangeProperty(dpy, window, XInternAtom(dpy, name, False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&value), 1);
}

Window X11CreateLockWindow(Display* dpy, int screen, const char* title) {
  XSetWindowAttributes attributes;
  attributes.override_redirect = True;
  const Window window = XCreateWindow(dpy, RootWindow(dpy, screen), -1, -1, 1, 1, 0, 0, InputOnly,
                                      CopyFromParent, CWOverrideRedirect, &attributes);
  X11SetCardinalProperty(dpy, window, "_NET_WM_PID", getpid());
  XStoreName(dpy, window, title);
  return window;
}

// Who holds one claim: None for nobody.
struct X11Owner {
  Window window = None;
  long pid = -1;
};

X11Owner X11OwnerOf(Display* dpy, Atom selection) {
  X11Owner owner;
  owner.window = XGetSelectionOwner(dpy, selection);
  if (owner.window != None) owner.pid = X11CardinalProperty(dpy, owner.window, "_NET_WM_PID");
  return owner;
}

struct X11Holders {
  X11Owner program, watchdog;
};

// Under a grab: reads both claims into *holders and, when ready(*holders)
// says so, takes the program's claim (the watchdog's with takeWatchdogs)
// for window; true when window holds it after.
template <typename Ready>
bool X11Claim(Display* dpy, int screen, bool takeWatchdogs, Window window, Ready ready,
              X11Holders* holders) {
  X11ErrorTrap trap(dpy);
  const Atom take = takeWatchdogs ? WatchdogSelection(dpy, screen) : ProgramSelection(dpy, screen);
  XGrabServer(dpy);
  holders->program = X11OwnerOf(dpy, ProgramSelection(dpy, screen));
  holders->watchdog = X11OwnerOf(dpy, WatchdogSelection(dpy, screen));
  bool claimed = false;
  if (ready(*holders)) {
    XSetSelectionOwner(dpy, take, window, CurrentTime);
    claimed = XGetSelectionOwner(dpy, take) == window;
  }
  XUngrabServer(dpy);
  XFlush(dpy);
  return claimed;
}

std::string X11Where(int screen, Display* dpy) {
  return "screen " + std::to_string(screen) + " of X display " + CoreShowValue(DisplayString(dpy));
}

std::string X11HeldBy(const X11Holders& holders, int screen, Display* dpy) {
  const std::string where = X11Where(screen, dpy);
  if (holders.program.window != None) {
    if (holders.program.pid <= 0)
      return "another stereotest already runs full screen on " + where + "; quit it first.";
    return "another stereotest (process " + std::to_string(holders.program.pid) +
           ") already runs full screen on " + where + "; quit it first.";
  }
  if (holders.watchdog.window != None)
    return "the display-mode watchdog (process " + std::to_string(holders.watchdog.pid) +
           ") of a stereotest that has ended is still giving the display back on " + where +
           "; try again once it has.";
  return "the screen's lock " + ProgramSelectionName(screen) + " could not be taken.";
}

void X11DropWindow(Display* dpy, Window window) {
  XDestroyWindow(dpy, window);
  XSync(dpy, False);
}

}  // namespace

bool X11TakeInstanceLock(Display* dpy, int screen, std::string* why) {
  if (sLockWindow != None) return true;
  const Window window = X11CreateLockWindow(dpy, screen, "stereotest screen lock");
  const double deadline = Seconds() + kRestoringWaitSeconds;
  X11Holders holders;
  const auto free = [](const X11Holders& h) {
    return h.program.window == None && h.watchdog.window == None;
  };
  while (!X11Claim(dpy, screen, false, window, free, &holders)) {
    // A watchdog whose program has gone gives the display back: what it
    // holds is not the desktop's mode yet.
    if (holders.program.window == None && holders.watchdog.window != None && Seconds() < deadline) {
      usleep(kRestoringPollMicros);
      continue;
    }
    X11DropWindow(dpy, window);
    *why = X11HeldBy(holders, screen, dpy);
    return false;
  }
  sLockWindow = window;
  return true;
}

bool X11TakeWatchdogLock(Display* dpy, int screen, pid_t program, std::string* why) {
  const Window window = X11CreateLockWindow(dpy, screen, "display-mode guard screen lock");
  X11SetCardinalProperty(dpy, window, "_STEREOTEST_PROGRAM_PID", program);
  X11Holders holders;
  const auto ready = [program](const X11Holders& h) {
    return h.program.window != None && h.program.pid == program && h.watchdog.window == None;
  };
  if (!X11Claim(dpy, screen, true, window, ready, &holders)) {
    X11DropWindow(dpy, window);
    if (holders.program.window == None || holders.program.pid != program)
      *why =
          "the screen's lock is not held by the program (process " + std::to_string(program) + ")";
    else
      *why = "another display-mode watchdog (process " + std::to_string(holders.watchdog.pid) +
             ") holds the screen";
    return false;
  }
  sLockWindow = window;
  return true;
}

bool X11RetakeWatchdogLock(Display* dpy, int screen, pid_t program, bool* programHolds) {
  // The claim and its window went with the connection that was lost.
  sLockWindow = None;
  const Window window = X11CreateLockWindow(dpy, screen, "display-mode guard screen lock");
  X11SetCardinalProperty(dpy, window, "_STEREOTEST_PROGRAM_PID", program);
  X11Holders holders;
  const auto free = [](const X11Holders& h) { return h.watchdog.window == None; };
  const bool claimed = X11Claim(dpy, screen, true, window, free, &holders);
  *programHolds = holders.program.window != None && holders.program.pid == program;
  if (!claimed) {
    X11DropWindow(dpy, window);
    return false;
  }
  sLockWindow = window;
  return true;
}

void X11ReleaseInstanceLock(Display* dpy) {
  if (sLockWindow == None) return;
  // The server processes the destruction before the next program looks.
  X11DropWindow(dpy, sLockWindow);
  sLockWindow = None;
}
