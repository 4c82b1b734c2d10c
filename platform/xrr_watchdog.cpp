// The display-mode watchdog that STEREOTEST_WATCHDOG=1 asks for: a small
// process that remembers the display's configuration before the program
// switches it, and puts it back if the program ends without giving the
// display back itself (SIGKILL, a crash, an abort).
//
// The program starts it by fork and exec of its own binary, so the watchdog
// shares none of the program's SDL or X state; an ELF constructor here turns
// that run into the watchdog before main. The two talk over a socket pair:
// the watchdog answers "ready" once it has read the configuration, and the
// program, after giving the display back, writes one byte and closes. End
// of file without that byte means the program is gone: the watchdog then
// restores the CRTCs and screen size through XRandR 1.2 and ends. It lives
// in a process group of its own, so the terminal's Ctrl-C reaches only the
// program, which then gives the display back and dismisses it. Restoring
// what the watchdog did not see change (another client's mode switch while
// the program ran) is left out: it puts back what it read at the start.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sdl_shared.h"

extern char** environ;

namespace {

const char kWatchdogArgument[] = "--stereotest-xrr-watchdog";
// The watchdog's end of the socket pair.
const int kWatchdogFd = 3;
// How long the program waits for the watchdog to have read the display.
const int kReadyTimeoutMs = 5000;

pid_t sWatchdogPid = -1;
int sWatchdogSocket = -1;

// ---- The watchdog process -----------------------------------------------

struct XrrCrtcState {
  RRCrtc crtc;
  RRMode mode;
  int x, y;
  Rotation rotation;
  std::vector<RROutput> outputs;
};

struct XrrScreenState {
  int width, height, widthMm, heightMm;
  std::vector<XrrCrtcState> crtcs;
};

int sXrrLastError = 0;

int XrrOnError(Display*, XErrorEvent* event) {
  sXrrLastError = event->error_code;
  return 0;
}

void XrrReply(const std::string& line) {
  const std::string text = line + "\n";
  send(kWatchdogFd, text.data(), text.size(), MSG_NOSIGNAL);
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

bool XrrSameCrtc(const XrrCrtcState& a, const XrrCrtcState& b) {
  return a.mode == b.mode && a.x == b.x && a.y == b.y && a.rotation == b.rotation &&
         a.outputs == b.outputs;
}

// Puts the remembered configuration back; false with the reason when the
// server refused. Grows the screen first where a remembered CRTC would not
// fit, and shrinks it last, as XRandR requires CRTCs to lie in the screen.
bool XrrRestore(Display* dpy, Window root, const XrrScreenState& saved, bool* changed,
                std::string* why) {
  XrrScreenState now;
  if (!XrrReadScreen(dpy, root, &now)) {
    *why = "the screen's resources could not be read";
    return false;
  }
  *changed = now.width != saved.width || now.height != saved.height;
  for (const XrrCrtcState& s : saved.crtcs)
    for (const XrrCrtcState& n : now.crtcs)
      if (s.crtc == n.crtc && !XrrSameCrtc(s, n)) *changed = true;
  if (!*changed) return true;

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
  XSync(dpy, False);
  if (!res || status != RRSetConfigSuccess || sXrrLastError != 0) {
    *why = "XRandR refused the configuration (status " + std::to_string(status) + ", X error " +
           std::to_string(sXrrLastError) + ")";
    return false;
  }
  return true;
}

int XrrWatchdogMain() {
  // Only the end of the program's socket ends the watchdog's wait; a
  // signal meant for the program's group or terminal is not for it.
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    XrrReply("the display could not be opened");
    return 1;
  }
  XSetErrorHandler(XrrOnError);
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(dpy, &eventBase, &errorBase) || !XRRQueryVersion(dpy, &major, &minor) ||
      (major == 1 && minor < 2) || major < 1) {
    XrrReply("the display has no XRandR 1.2 or later");
    return 1;
  }
  const Window root = DefaultRootWindow(dpy);
  XrrScreenState saved;
  if (!XrrReadScreen(dpy, root, &saved)) {
    XrrReply("the screen's XRandR resources could not be read");
    return 1;
  }
  XrrReply("ready");

  char byte = 0;
  ssize_t n;
  do {
    n = read(kWatchdogFd, &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1) return 0;  // the display was given back

  bool changed = false;
  std::string why;
  if (!XrrRestore(dpy, root, saved, &changed, &why)) {
    std::fprintf(stderr, "stereotest watchdog: the display's mode could not be restored: %s\n",
                 why.c_str());
    return 1;
  }
  if (changed)
    std::fprintf(stderr,
                 "stereotest watchdog: the program ended without giving the display back; "
                 "restored %dx%d\n",
                 saved.width, saved.height);
  XCloseDisplay(dpy);
  return 0;
}

// Runs before main in a process started as the watchdog; glibc passes the
// arguments to constructors.
__attribute__((constructor)) void XrrWatchdogEntry(int argc, char** argv, char**) {
  if (argc == 2 && argv && std::strcmp(argv[1], kWatchdogArgument) == 0) _exit(XrrWatchdogMain());
}

// ---- The program's side -------------------------------------------------

// Reads the watchdog's first line, waiting at most kReadyTimeoutMs.
std::string XrrReadReply(int fd) {
  std::string line;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (spent >= kReadyTimeoutMs) return line + " (no answer in time)";
    pollfd p = {fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(kReadyTimeoutMs - spent));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return line.empty() ? "it ended without an answer" : line;
    if (c == '\n') return line;
    line += c;
  }
}

// Waits a little for the watchdog to end; one that does not is left to end
// by itself when this process goes.
void XrrReap(pid_t pid, bool force) {
  if (force) kill(pid, SIGKILL);
  for (int i = 0; i < 200; ++i) {
    const pid_t done = waitpid(pid, nullptr, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return;
    usleep(10000);
  }
}

}  // namespace

bool XrrStartWatchdog(std::string* why) {
  if (sWatchdogPid > 0) return true;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    *why = std::string("no socket pair for it: ") + std::strerror(errno);
    return false;
  }
  const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  static char name[] = "stereotest-watchdog";
  static char argument[sizeof kWatchdogArgument];
  std::memcpy(argument, kWatchdogArgument, sizeof kWatchdogArgument);
  char* const argv[] = {name, argument, nullptr};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec: the program's other threads
    // (the GL driver's) may hold locks that were copied held.
    setpgid(0, 0);
    if (dup2(sv[1], kWatchdogFd) < 0) _exit(127);
    if (devNull >= 0) {
      dup2(devNull, 0);
      dup2(devNull, 1);
    }
    // Nothing of the program's, its X connection above all, stays open in
    // the watchdog.
    close_range(kWatchdogFd + 1, ~0U, 0);
    execve("/proc/self/exe", argv, environ);
    _exit(127);
  }
  close(sv[1]);
  if (devNull >= 0) close(devNull);
  if (pid < 0) {
    close(sv[0]);
    *why = std::string("it could not be started: ") + std::strerror(errno);
    return false;
  }
  const std::string reply = XrrReadReply(sv[0]);
  if (reply != "ready") {
    close(sv[0]);
    XrrReap(pid, true);
    *why = reply;
    return false;
  }
  sWatchdogPid = pid;
  sWatchdogSocket = sv[0];
  return true;
}

void XrrStopWatchdog(void) {
  if (sWatchdogPid <= 0) return;
  const char done = 'd';
  send(sWatchdogSocket, &done, 1, MSG_NOSIGNAL);
  close(sWatchdogSocket);
  XrrReap(sWatchdogPid, false);
  sWatchdogPid = -1;
  sWatchdogSocket = -1;
}
