// One program a screen: a second program on a screen where one runs would
// take the first one's 640 x 480 for the desktop's mode. The lock is taken
// as X programs take a screen for themselves (compositing managers with
// _NET_WM_CM_Sn): the selection _STEREOTEST_Sn of screen n, owned by a
// small unmapped window that carries the holder's pid in _NET_WM_PID. The
// check, the claim and the check that the claim held run under a server
// grab, so that of two programs starting at once exactly one wins; the X
// server drops the ownership with the owner's window or connection,
// whatever way its process ends. The watchdog takes the lock over from the
// program it watches and keeps it until it has given the display back.
#include <X11/Xatom.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "x11_shared.h"

namespace {

// Long enough for a watchdog's restore, which its alarm bounds.
const double kRestoringWaitSeconds = 10.0;
const useconds_t kRestoringPollMicros = 50000;

Window sLockWindow = None;

double Seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

Atom X11LockAtom(Display* dpy, int screen) {
  const std::string name = "_STEREOTEST_S" + std::to_string(screen);
  return XInternAtom(dpy, name.c_str(), False);
}

// The 32-bit CARDINAL property of window; -1 when it has none.
long X11CardinalProperty(Display* dpy, Window window, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  long value = -1;
  if (XGetWindowProperty(dpy, window, XInternAtom(dpy, name, False), 0, 1, False, XA_CARDINAL,
                         &type, &format, &items, &after, &data) == Success &&
      data && type == XA_CARDINAL && format == 32 && items == 1)
    value = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return value;
}

void X11SetCardinalProperty(Display* dpy, Window window, const char* name, long value) {
  XChangeProperty(dpy, window, XInternAtom(dpy, name, False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&value), 1);
}

Window X11CreateLockWindow(Display* dpy, int screen, pid_t pid) {
  XSetWindowAttributes attributes;
  attributes.override_redirect = True;
  const Window window = XCreateWindow(dpy, RootWindow(dpy, screen), -1, -1, 1, 1, 0, 0, InputOnly,
                                      CopyFromParent, CWOverrideRedirect, &attributes);
  X11SetCardinalProperty(dpy, window, "_NET_WM_PID", pid);
  XStoreName(dpy, window, "stereotest screen lock");
  return window;
}

struct X11Owner {
  Window window = None;
  long pid = -1;
  bool restoring = false;
};

// Under a grab: claims the selection for window when nobody holds it, or
// when the holder is the process allowed (0: none), and checks the claim.
// Otherwise fills *owner with who holds it. True when window owns it.
bool X11Claim(Display* dpy, Atom selection, Window window, pid_t allowed, X11Owner* owner) {
  X11ErrorTrap trap(dpy);
  XGrabServer(dpy);
  owner->window = XGetSelectionOwner(dpy, selection);
  if (owner->window != None) {
    owner->pid = X11CardinalProperty(dpy, owner->window, "_NET_WM_PID");
    owner->restoring = X11CardinalProperty(dpy, owner->window, "_STEREOTEST_RESTORING") >= 0;
  }
  bool claimed = false;
  if (owner->window == None || (allowed > 0 && owner->pid == allowed)) {
    XSetSelectionOwner(dpy, selection, window, CurrentTime);
    claimed = XGetSelectionOwner(dpy, selection) == window;
  }
  XUngrabServer(dpy);
  XFlush(dpy);
  return claimed;
}

std::string X11HeldBy(const X11Owner& owner, int screen, Display* dpy) {
  const std::string where =
      "screen " + std::to_string(screen) + " of X display " + AglShowValue(DisplayString(dpy));
  if (owner.pid <= 0)
    return "another stereotest already runs full screen on " + where + "; quit it first.";
  return "another stereotest (process " + std::to_string(owner.pid) +
         ") already runs full screen on " + where + "; quit it first.";
}

}  // namespace

bool X11TakeInstanceLock(Display* dpy, int screen, pid_t pid, std::string* why) {
  if (sLockWindow != None) return true;
  const Atom selection = X11LockAtom(dpy, screen);
  const Window window = X11CreateLockWindow(dpy, screen, pid);
  const double deadline = Seconds() + kRestoringWaitSeconds;
  X11Owner owner;
  while (!X11Claim(dpy, selection, window, 0, &owner)) {
    // A watchdog that gives the display back after a crash ends within its
    // alarm; what it holds is not the desktop's mode yet.
    if (owner.window != None && owner.restoring && Seconds() < deadline) {
      usleep(kRestoringPollMicros);
      continue;
    }
    XDestroyWindow(dpy, window);
    XSync(dpy, False);
    *why = owner.window != None ? X11HeldBy(owner, screen, dpy)
                                : "the screen's lock " + std::string("_STEREOTEST_S") +
                                      std::to_string(screen) + " could not be taken";
    return false;
  }
  sLockWindow = window;
  return true;
}

bool X11TakeOverInstanceLock(Display* dpy, int screen, pid_t holder, std::string* why) {
  const Atom selection = X11LockAtom(dpy, screen);
  const Window window = X11CreateLockWindow(dpy, screen, holder);
  X11Owner owner;
  if (!X11Claim(dpy, selection, window, holder, &owner)) {
    XDestroyWindow(dpy, window);
    XSync(dpy, False);
    *why = "the screen's lock is held by process " + std::to_string(owner.pid) +
           ", not by the program";
    return false;
  }
  sLockWindow = window;
  return true;
}

void X11MarkInstanceLockRestoring(Display* dpy) {
  if (sLockWindow == None) return;
  X11SetCardinalProperty(dpy, sLockWindow, "_STEREOTEST_RESTORING", getpid());
  XSync(dpy, False);
}

void X11ReleaseInstanceLock(Display* dpy) {
  if (sLockWindow == None) return;
  // The server processes the destruction before the next program looks.
  XDestroyWindow(dpy, sLockWindow);
  XSync(dpy, False);
  sLockWindow = None;
}
