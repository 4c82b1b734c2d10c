// The display-mode watchdog: a small process that remembers the display's
// configuration before the program switches it, and puts it back if the
// program ends without giving the display back itself (SIGKILL, a crash,
// an abort, a lost X connection).
//
// The program starts it by fork and exec of its own binary through
// /proc/self/exe, so the watchdog shares none of the program's SDL or X
// state; the layer's main turns that run into the watchdog before the
// application's main. It is out of reach of what people do to a program that seems
// stuck: its name (display-mode-guard, cut by the kernel to
// display-mode-gu) and its whole command line (that name and the
// program's pid) hold nothing that pkill, pkill -f or killall with the
// program's name match, and the kernel's name is never the program's, not
// even between the exec and the rename (the exec through /proc/self/exe
// names it "exe"). The entry runs the watchdog only for the program
// itself: the socket on descriptor 3 must come from the parent, as
// SO_PEERCRED tells, of the same user, running the same binary, with the
// parent's pid as the argument. The two talk over that socket pair. The
// program starts it as it starts loading its GL library, so that the
// exec, which loads every library the program links, runs beside that;
// the watchdog connects and waits. Once the program holds its claim of the
// screen's lock it writes "l": the watchdog answers "ready" once it has
// read the configuration and taken its own claim beside the program's
// (x11_instance_lock.cpp); a program that ends or dismisses it first has
// switched nothing, and the watchdog ends without a word. The program,
// after giving the display back, writes 'd' and closes. Before each switch
// of its own the program writes "s", the server's time of the last change
// of the configuration that it recorded, and the CRTCs it switches
// ("s 81234 63 64"): the watchdog reads the configuration again, the
// desktop's as the user has it then, and answers "ready" where its read is
// of that same time (else it keeps the record it had, and says that the
// display changed: a read after the switch would take the program's mode
// for the desktop's); after giving the display back for a
// while (a stop, a loss of focus) it writes "b", and until the next "s" the
// watchdog has nothing to restore. End of file without the 'd' means the
// program is gone: the watchdog then restores the configuration
// (xrr_screen.cpp), only the program's CRTCs and the screen's size where
// it was told them, and ends. A server that is alive but
// does not answer (stopped, or grabbed by another client) is waited for up
// to five minutes; one that has gone closes the connection. A connection
// that closes while the program runs is tried again on a new one: a
// forwarded display (ssh -X, a proxy) that drops takes the program's and
// the watchdog's connections at once while the server stays switched, and
// the restore is then made on the new connection once the server answers
// (for five minutes); where the program's connection still stands, only
// the watchdog's was killed, and it ends as before. It lives in a process
// group of its own, so the terminal's Ctrl-C and Ctrl-Z reach only
// the program. The program in turn watches the socket: a watchdog that
// ends while the program runs (killed, its X connection killed) is said in
// one line and collected.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "x11/xlib.h"

extern char** environ;

// Its name and argv[0]; the kernel keeps 15 characters of it.
const char kX11WatchdogName[] = "display-mode-guard";

namespace {

// The watchdog's end of the socket pair.
const int kWatchdogFd = 3;
// What the program writes once it has given the display back.
const char kDisplayGivenBack = 'd';
// What it writes before a switch of its own (with the CRTCs), and after a
// give-back for a while; each line ends in '\n'.
const char kSwitching = 's';
const char kGivenBackForAWhile = 'b';
// What it writes once its own claim of the screen's lock is taken, which
// the watchdog's claim is taken beside: the watchdog started ahead of that
// (X11LaunchWatchdog) reads the display and answers only then.
const char kLockHeld = 'l';
// Its answer to an "s" whose time is not that of its own read.
const char kDisplayChanged[] = "the display changed before it was recorded again";
// How long the program waits for the watchdog to have read the display.
const int kReadyTimeoutMs = 5000;
// And for it to have read it again before a switch.
const int kRecordAgainTimeoutMs = 2000;
// The watchdog's own bound on its set-up, and on its restore: a server
// that is alive but does not answer is waited for that long.
const unsigned kSetUpSeconds = 5;
const unsigned kRestoreSeconds = 300;
static_assert(kRestoreSeconds == 300, "the alarm's text below names the restore's bound");
// How long the program waits for a watchdog it dismissed before it kills
// it (it only lets go of its claim), and for one that restores for it,
// which it then leaves to its restore.
const int kStopWaitMs = 2000;
const int kRestoreWaitMs = 3000;

// The program's side of its watchdog, in one place: plain values, so
// that it is set up before any code runs and the lost connection's and the
// crash's paths may read it.
struct WatchdogLink {
  // The watchdog that answered, and the program's end of its socket.
  pid_t pid = -1;
  int socket = -1;
  // Standard error as the program found it at its start: only that is the
  // user's, and handed on to the watchdog. A descriptor 2 opened later (when
  // the program was started with it closed) is anything: a font file, the X
  // connection.
  bool startErrOpen = false;
  dev_t startErrDev = 0;
  ino_t startErrIno = 0;
  // A watchdog started ahead of its use (X11LaunchWatchdog), by the process
  // launcher, and not yet told that the lock is held.
  pid_t launchedPid = -1;
  int launchedSocket = -1;
  pid_t launcher = -1;
};
WatchdogLink sLink;

// ---- The watchdog process -----------------------------------------------

// The watchdog's status when its X connection closed while it watched and
// the program's stood (another client had the watchdog's killed); when it
// restored on a new connection after its own dropped with the program's (a
// forwarded connection); and when the connection closed because the local
// server has gone.
const int kConnectionLostStatus = 2;
const int kRestoredAnewStatus = 3;
const int kServerGoneStatus = 4;
// How long a watchdog whose connection dropped waits for the program's
// word before it connects again, and between tries.
const int kLossGraceMs = 1000;
const int kReconnectPauseMs = 200;

// The program, as the socket's credentials name it.
pid_t sProgramPid = -1;
// What the alarm says when it ends the watchdog.
const char* volatile sAlarmText = "";
// Whether the watchdog restores; a lost connection before that costs the
// watch, after it the restore.
volatile sig_atomic_t sRestoring = 0;
// Whether it watches (its connection's loss is then survived: it connects
// again), and whether that connection has been lost.
volatile sig_atomic_t sWatching = 0;
volatile sig_atomic_t sConnectionLost = 0;

void WdogWrite(const char* text) {
  size_t done = 0;
  const size_t length = std::strlen(text);
  while (done < length) {
    const ssize_t n = write(STDERR_FILENO, text + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void WdogOnAlarm(int) {
  WdogWrite(sAlarmText);
  _exit(1);
}

// Returning would have Xlib call exit(). Before the restore, the end of the
// watch is the program's to say (it sees the status); a server that has
// gone is the program's lost connection too. While it watches, the loss is
// noted and the connection left dead (the exit handler below returns as
// well): a forwarded connection that dropped took the program's with it,
// and the server may still be there to restore on a new one.
int WdogOnIOError(Display*) {
  if (sWatching && !sRestoring) {
    sConnectionLost = 1;
    return 0;
  }
  if (!sRestoring) _exit(kConnectionLostStatus);
  WdogWrite(
      "stereotest watchdog: the X server closed the connection; the display's mode was not "
      "restored.\n");
  _exit(1);
}

void WdogOnIOErrorExit(Display*, void*) {
  if (!sWatching || sRestoring) _exit(1);
}

// True when DISPLAY names a local server (:N, unix:N) whose sockets, the
// abstract one and the file, both refuse a connection: it has gone. A
// display on a host (a forwarded one) cannot be told so: false.
bool WdogLocalServerGone() {
  const char* display = std::getenv("DISPLAY");
  if (!display) return false;
  const std::string name = display;
  const size_t colon = name.rfind(':');
  if (colon == std::string::npos || (colon != 0 && name.compare(0, colon, "unix") != 0))
    return false;
  size_t end = colon + 1;
  while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
  if (end == colon + 1 || end - colon > 6) return false;
  const std::string path = "/tmp/.X11-unix/X" + name.substr(colon + 1, end - colon - 1);
  for (int abstract = 0; abstract < 2; ++abstract) {
    sockaddr_un a;
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path + abstract, path.data(), path.size());
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + abstract + path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int done = connect(fd, reinterpret_cast<const sockaddr*>(&a), length);
    const int error = errno;
    close(fd);
    if (done == 0 || (error != ECONNREFUSED && error != ENOENT)) return false;
  }
  return true;
}

// What the program's socket says within ms: 'd' (the display given back),
// 'e' (its end without that) or 0 (nothing yet).
char WdogProgramsWord(int ms) {
  pollfd p = {kWatchdogFd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return 0;
  char byte = 0;
  const ssize_t n = read(kWatchdogFd, &byte, 1);
  if (n == 1 && byte == kDisplayGivenBack) return 'd';
  return n < 0 && errno == EINTR ? 0 : n <= 0 ? 'e' : 0;
}

// The watchdog's connection was lost while it watched: a new one to the
// same display, tried until the server answers (kRestoreSeconds at most),
// with the watchdog's claim taken again on it. Where the program's
// connection stands (only the watchdog's was killed) or the local server
// has gone, the watchdog ends as before; where the program gives the
// display back meanwhile, too. *programGone says whether the program has
// ended (the restore is due).
Display* WdogConnectAgain(bool* programGone) {
  sAlarmText =
      "stereotest watchdog: the X connection dropped and the X server did not answer a new one "
      "within 5 min; the display's mode was not restored.\n";
  alarm(kRestoreSeconds);
  // A connection that dropped with the program's: the program ends at
  // once, and says so on its socket.
  char word = *programGone ? 'e' : WdogProgramsWord(kLossGraceMs);
  for (;;) {
    if (word == 'd') _exit(0);
    if (word == 'e') *programGone = true;
    if (WdogLocalServerGone()) _exit(kServerGoneStatus);
    Display* fresh = XOpenDisplay(nullptr);
    if (fresh) {
      XSetIOErrorExitHandler(fresh, WdogOnIOErrorExit, nullptr);
      bool programHolds = false;
      X11RetakeWatchdogLock(fresh, DefaultScreen(fresh), sProgramPid, &programHolds);
      if (programHolds && !*programGone) {
        // The program's connection stands: another client had only the
        // watchdog's killed.
        X11ReleaseInstanceLock(fresh);
        XCloseDisplay(fresh);
        _exit(kConnectionLostStatus);
      }
      alarm(0);
      sConnectionLost = 0;
      return fresh;
    }
    word = *programGone ? 'e' : WdogProgramsWord(kReconnectPauseMs);
    if (*programGone) usleep(kReconnectPauseMs * 1000);
  }
}

// Errors that matter are caught where they happen (X11ErrorTrap).
int WdogOnError(Display*, XErrorEvent*) { return 0; }

// The program's word that its claim of the screen's lock is held ("l"):
// true. False where it dismisses the watchdog first ('d') or ends: it has
// switched nothing, and there is nothing to watch.
bool WdogAwaitLockHeld() {
  std::string line;
  for (;;) {
    char byte = 0;
    const ssize_t n = read(kWatchdogFd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || (byte == kDisplayGivenBack && line.empty())) return false;
    if (byte == '\n') return line == std::string(1, kLockHeld);
    if (line.size() < 16) line += byte;
  }
}

void WdogReply(const std::string& line) {
  const std::string text = line + "\n";
  send(kWatchdogFd, text.data(), text.size(), MSG_NOSIGNAL);
}

int XrrWatchdogMain() {
  prctl(PR_SET_NAME, kX11WatchdogName);
  // Only the end of the program's socket ends the watchdog's wait; a
  // signal meant for the program's group or terminal is not for it, and a
  // line written to a terminal from this other group must not stop it.
  for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
    signal(sig, SIG_IGN);
  signal(SIGALRM, WdogOnAlarm);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  sAlarmText = "";
  alarm(kSetUpSeconds);
  // The handlers first: a server that ends while the connection is being
  // set up is an I/O error inside XOpenDisplay itself.
  XSetIOErrorHandler(WdogOnIOError);
  XSetErrorHandler(WdogOnError);
  Display* dpy = XOpenDisplay(nullptr);
  int eventBase = 0;
  const bool randr = dpy && X11RandrAvailable(dpy, &eventBase);
  // The connection is made while the program still loads its GL library;
  // the display is read, and the claim taken, once the program's own
  // claim is held.
  alarm(0);
  if (!WdogAwaitLockHeld()) {
    if (dpy) XCloseDisplay(dpy);
    return 0;
  }
  alarm(kSetUpSeconds);
  if (!dpy) {
    WdogReply("the display could not be opened");
    return 1;
  }
  if (!randr) {
    WdogReply("the display has no XRandR 1.2 or later");
    return 1;
  }
  Window root = DefaultRootWindow(dpy);
  XrrScreenState saved;
  if (!X11ReadScreen(dpy, root, &saved)) {
    WdogReply("the screen's XRandR resources could not be read");
    return 1;
  }
  std::string why;
  if (!X11TakeWatchdogLock(dpy, DefaultScreen(dpy), sProgramPid, &why)) {
    WdogReply(why);
    return 1;
  }
  alarm(0);
  XSetIOErrorExitHandler(dpy, WdogOnIOErrorExit, nullptr);
  sWatching = 1;
  WdogReply("ready");
  // The CRTCs that the program switches (none named: every CRTC, as SDL's
  // own switch does not say which), and whether its switch is on.
  std::vector<RRCrtc> own;
  bool switched = true;
  std::string line;

  // The program's socket and the X connection: a connection that the
  // server closes (another client killed it, the server ended, a forwarded
  // connection dropped) comes as Xlib's I/O error, and a new one is tried.
  bool anew = false, programGone = false;
  for (;;) {
    if (sConnectionLost) {
      // The connection lost is left as it is: closing it would report the
      // loss again.
      dpy = WdogConnectAgain(&programGone);
      root = DefaultRootWindow(dpy);
      anew = true;
      if (programGone) break;
      continue;
    }
    pollfd fds[2] = {{kWatchdogFd, POLLIN, 0}, {ConnectionNumber(dpy), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) {
      // Events come unasked too (a SelectionClear); the X server's end
      // comes as the I/O error.
      while (!sConnectionLost && XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
      }
      if (sConnectionLost) continue;
    }
    if (fds[0].revents == 0) continue;
    char byte = 0;
    const ssize_t n = read(kWatchdogFd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n == 1 && byte == kDisplayGivenBack && line.empty()) {
      X11ReleaseInstanceLock(dpy);
      XCloseDisplay(dpy);
      return 0;
    }
    if (n <= 0) break;
    if (byte != '\n') {
      if (line.size() < 256) line += byte;
      continue;
    }
    if (!line.empty() && line[0] == kSwitching) {
      // The display as it is now is the desktop's: the program has given
      // back whatever it switched before.
      std::vector<unsigned long> numbers;
      const char* at = line.c_str() + 1;
      for (char* end = nullptr;; at = end) {
        const unsigned long number = std::strtoul(at, &end, 10);
        if (end == at) break;
        numbers.push_back(number);
      }
      if (!numbers.empty()) {
        own.assign(numbers.begin() + 1, numbers.end());
        switched = true;
      }
      XrrScreenState now;
      if (numbers.empty()) {
        WdogReply("it was told no time");
      } else if (!X11ReadScreen(dpy, root, &now)) {
        WdogReply("the screen's XRandR resources could not be read again");
      } else if (now.timestamp != static_cast<Time>(numbers[0])) {
        WdogReply(kDisplayChanged);
      } else {
        saved = now;
        WdogReply("ready");
      }
    } else if (line == std::string(1, kGivenBackForAWhile)) {
      switched = false;
    }
    line.clear();
  }
  if (!switched) {
    X11ReleaseInstanceLock(dpy);
    XCloseDisplay(dpy);
    return 0;
  }

  // Until the restore is done the watchdog's claim stands, so that a
  // program that starts now waits rather than take the program's mode for
  // the desktop's.
  sAlarmText =
      "stereotest watchdog: the X server did not answer within 5 min; the display's mode was not "
      "restored.\n";
  alarm(kRestoreSeconds);
  // The program's end can come before the watchdog's own connection is
  // seen to have dropped with the program's (a forwarder closes one after
  // the other): a round trip tells, and a new connection is taken then.
  if (!sConnectionLost) XSync(dpy, False);
  if (sConnectionLost) {
    programGone = true;
    dpy = WdogConnectAgain(&programGone);
    root = DefaultRootWindow(dpy);
    anew = true;
    sAlarmText =
        "stereotest watchdog: the X server did not answer within 5 min; the display's mode was "
        "not restored.\n";
    alarm(kRestoreSeconds);
  }
  sRestoring = 1;
  bool changed = false;
  std::string replaced;
  const bool restored = X11RestoreScreen(dpy, root, saved, own, &changed, &why, &replaced);
  // A mode the program added (frame packing's) goes once its own is gone.
  if (restored) X11RemoveAddedModes(dpy, root, sProgramPid);
  XrrScreenState now = saved;
  if (restored && changed) X11ReadScreen(dpy, root, &now);
  if (!restored)
    std::fprintf(stderr, "stereotest watchdog: the display's mode could not be restored: %s.\n",
                 why.c_str());
  else if (!replaced.empty())
    std::fprintf(stderr,
                 "stereotest watchdog: the program ended without giving the display back; "
                 "restored %dx%d, but %s.\n",
                 now.width, now.height, replaced.c_str());
  else if (changed && anew)
    std::fprintf(stderr,
                 "stereotest watchdog: the X connection dropped with the program's; restored "
                 "%dx%d on a new one.\n",
                 saved.width, saved.height);
  else if (changed)
    std::fprintf(stderr,
                 "stereotest watchdog: the program ended without giving the display back; "
                 "restored %dx%d.\n",
                 now.width, now.height);
  X11ReleaseInstanceLock(dpy);
  XCloseDisplay(dpy);
  return !restored || !replaced.empty() ? 1 : anew ? kRestoredAnewStatus : 0;
}

// What stands on descriptor 3 of a start under the watchdog's name.
enum class WdogStart { kByTheProgram, kProgramGone, kByAnyoneElse };

// The program's pid as the watchdog's argument: decimal, no sign.
pid_t WdogArgumentPid(const char* text) {
  if (!text || text[0] < '1' || text[0] > '9' || std::strlen(text) > 9) return -1;
  long value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return -1;
    value = value * 10 + (*c - '0');
  }
  return static_cast<pid_t>(value);
}

// True when pid has ended: gone, or a zombie that its parent has not
// collected yet.
bool WdogProcessGone(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ESRCH;
  char text[512];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return true;
  text[n] = 0;
  const char* end = std::strrchr(text, ')');
  return end && end[1] == ' ' && (end[2] == 'Z' || end[2] == 'X');
}

// The program's start: descriptor 3 a stream socket that the parent made
// (a socket pair's credentials are its maker's), of this user, the parent
// a run of this binary and its pid the argument; notes the parent. A
// socket made by the process the argument names, which is no longer the
// parent and has gone, is a program that ended while it started the
// watchdog.
WdogStart WdogStartedBy(pid_t named) {
  int type = 0, domain = 0;
  socklen_t length = sizeof type;
  if (getsockopt(kWatchdogFd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
    return WdogStart::kByAnyoneElse;
  length = sizeof domain;
  if (getsockopt(kWatchdogFd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 || domain != AF_UNIX)
    return WdogStart::kByAnyoneElse;
  ucred credentials;
  length = sizeof credentials;
  if (getsockopt(kWatchdogFd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      credentials.uid != getuid() || named <= 0 || credentials.pid != named)
    return WdogStart::kByAnyoneElse;
  if (credentials.pid != getppid())
    return WdogProcessGone(credentials.pid) ? WdogStart::kProgramGone : WdogStart::kByAnyoneElse;
  // And the parent runs this very binary.
  struct stat self, parent;
  const std::string parentExe = "/proc/" + std::to_string(credentials.pid) + "/exe";
  if (stat("/proc/self/exe", &self) != 0 || stat(parentExe.c_str(), &parent) != 0 ||
      self.st_dev != parent.st_dev || self.st_ino != parent.st_ino) {
    // A parent that is ending (a signal as it started the watchdog) has no
    // executable left to read, a moment before it is gone: that is the
    // program gone, not anyone else.
    for (int tries = 0; tries < 20; ++tries) {
      if (WdogProcessGone(credentials.pid)) return WdogStart::kProgramGone;
      usleep(5000);
    }
    return WdogStart::kByAnyoneElse;
  }
  sProgramPid = credentials.pid;
  return WdogStart::kByTheProgram;
}

}  // namespace

// Runs from the layer's main in every start of the binary, before the
// application's main (entry/entry.cpp). Turns the program's start of its watchdog
// into the watchdog, and refuses a start under the watchdog's name from
// anyone else.
void X11WatchdogEntry(int argc, char** argv) {
  struct stat err;
  if (fstat(STDERR_FILENO, &err) == 0) {
    sLink.startErrOpen = true;
    sLink.startErrDev = err.st_dev;
    sLink.startErrIno = err.st_ino;
  }
  if (!argv || argc < 1 || !argv[0] || std::strcmp(argv[0], kX11WatchdogName) != 0) return;
  const pid_t named = argc == 2 ? WdogArgumentPid(argv[1]) : -1;
  const WdogStart start = WdogStartedBy(named);
  if (start == WdogStart::kByTheProgram) _exit(XrrWatchdogMain());
  if (start == WdogStart::kProgramGone)
    std::fprintf(stderr,
                 "%s: the program (process %d) ended while it started its display-mode "
                 "watchdog; there is nothing to watch.\n",
                 kX11WatchdogName, static_cast<int>(named));
  else
    std::fprintf(stderr,
                 "%s: this is stereotest's display-mode watchdog, which only the program itself "
                 "starts; run stereotest instead (stereotest --help lists its options).\n",
                 kX11WatchdogName);
  _exit(1);
}

namespace {

// ---- The program's side -------------------------------------------------

// Reads the watchdog's next line, waiting at most timeoutMs; *answered
// once a whole line came.
std::string XrrReadReply(int fd, bool* answered, int timeoutMs = kReadyTimeoutMs) {
  std::string line;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (spent >= timeoutMs) return line + " (no answer in time)";
    pollfd p = {fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(timeoutMs - spent));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return line.empty() ? "it ended without an answer" : line;
    if (c == '\n') {
      *answered = true;
      return line;
    }
    line += c;
  }
}

// True while pid is stopped (SIGSTOP, a stop of its own, a debugger's).
bool XrrProcessStopped(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = 0;
  const char* end = std::strrchr(text, ')');
  return end && end[1] == ' ' && (end[2] == 'T' || end[2] == 't');
}

// A descriptor that becomes readable when the child pid ends, or -1 where
// the kernel has none (before Linux 5.3).
int XrrEndOf(pid_t pid) {
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  return fd < 0 ? -1 : static_cast<int>(fd);
}

// Waits 10 ms or, on end's descriptor, until the child ends if that is
// sooner: a dismissed watchdog ends within a millisecond or two, which a
// plain sleep would round up to the whole slice.
void XrrWaitSlice(int end) {
  if (end < 0) {
    usleep(10000);
    return;
  }
  pollfd p = {end, POLLIN, 0};
  poll(&p, 1, 10);
}

// Waits up to ms for the watchdog to end, and kills one that does not: it
// has had longer than its own bound. A stopped one would stay for good, and
// has nothing left to do once the display is back: it is killed at once.
void XrrReap(pid_t pid, int ms) {
  const int end = XrrEndOf(pid);
  for (int waited = 0;; waited += 10) {
    const pid_t done = waitpid(pid, nullptr, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) {
      if (end >= 0) close(end);
      return;
    }
    if (waited >= ms || XrrProcessStopped(pid)) break;
    XrrWaitSlice(end);
  }
  if (end >= 0) close(end);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Moves fd above the standard descriptors, close-on-exec: a program
// started with them closed gets its first descriptors there, and a socket
// on descriptor 2 would take the program's messages.
int XrrAboveStandard(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

bool XrrStandardErrorIsTheUsers() {
  struct stat now;
  return sLink.startErrOpen && fstat(STDERR_FILENO, &now) == 0 && now.st_dev == sLink.startErrDev &&
         now.st_ino == sLink.startErrIno;
}

}  // namespace

namespace {

// Forks and execs the watchdog, its end of a socket pair on descriptor 3:
// its pid in *started and the program's end in *channel. False with the
// reason in *why where it could not be started.
bool XrrForkWatchdog(pid_t* started, int* channel, std::string* why) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    *why = std::string("no socket pair for it: ") + std::strerror(errno);
    return false;
  }
  sv[0] = XrrAboveStandard(sv[0]);
  sv[1] = XrrAboveStandard(sv[1]);
  const int devNull = XrrAboveStandard(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (sv[0] < 0 || sv[1] < 0 || devNull < 0) {
    *why = std::string("no descriptors for it: ") + std::strerror(errno);
    for (int fd : {sv[0], sv[1], devNull})
      if (fd >= 0) close(fd);
    return false;
  }
  const bool keepErr = XrrStandardErrorIsTheUsers();
  // Made before the fork: the child may only make async-signal-safe calls.
  static char name[sizeof kX11WatchdogName];
  std::memcpy(name, kX11WatchdogName, sizeof kX11WatchdogName);
  static char argument[16];
  std::snprintf(argument, sizeof argument, "%d", static_cast<int>(getpid()));
  char* const argv[] = {name, argument, nullptr};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec: the program's other threads
    // (the GL driver's) may hold locks that were copied held. Each source
    // is first put above every target, so that no dup2 is onto itself,
    // which would leave close-on-exec set.
    setpgid(0, 0);
    const int sock = fcntl(sv[1], F_DUPFD, 10);
    const int null = fcntl(devNull, F_DUPFD, 10);
    const int err = keepErr ? fcntl(STDERR_FILENO, F_DUPFD, 10) : null;
    if (sock < 0 || null < 0 || err < 0) _exit(127);
    if (dup2(null, STDIN_FILENO) < 0 || dup2(null, STDOUT_FILENO) < 0 ||
        dup2(err, STDERR_FILENO) < 0 || dup2(sock, kWatchdogFd) < 0)
      _exit(127);
    // Nothing of the program's, its X connection above all, stays open in
    // the watchdog.
    close_range(kWatchdogFd + 1, ~0U, 0);
    execve("/proc/self/exe", argv, environ);
    _exit(127);
  }
  close(sv[1]);
  close(devNull);
  if (pid < 0) {
    close(sv[0]);
    *why = std::string("no process for it: ") + std::strerror(errno);
    return false;
  }
  *started = pid;
  *channel = sv[0];
  return true;
}

// Whether this process can start one more now. A watchdog started ahead
// of the GL library counts against a process limit before the driver's
// threads do; a system that cannot start one more process now may not
// have started all of those threads (the first present would then hang
// with the display switched). errno says why not.
bool XrrOneMoreProcess() {
  const pid_t pid = vfork();
  if (pid == 0) _exit(0);
  if (pid < 0) return false;
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return true;
}

// Dismisses a watchdog started ahead that was never told the lock is
// held: it ends without reading the display.
void XrrDismissLaunched() {
  if (sLink.launchedPid <= 0 || getpid() != sLink.launcher) return;
  send(sLink.launchedSocket, &kDisplayGivenBack, 1, MSG_NOSIGNAL);
  close(sLink.launchedSocket);
  XrrReap(sLink.launchedPid, kStopWaitMs);
  sLink.launchedPid = -1;
  sLink.launchedSocket = -1;
}

}  // namespace

void X11LaunchWatchdog(void) {
  if (sLink.pid > 0 || (sLink.launchedPid > 0 && getpid() == sLink.launcher)) return;
  pid_t pid = -1;
  int channel = -1;
  std::string why;
  // One that cannot be started now is tried again, and its cause said,
  // where it is needed.
  if (!XrrForkWatchdog(&pid, &channel, &why)) return;
  sLink.launchedPid = pid;
  sLink.launchedSocket = channel;
  sLink.launcher = getpid();
  // Every way out through exit() that has not used it dismisses it.
  static bool registered = false;
  if (!registered) std::atexit(XrrDismissLaunched);
  registered = true;
}

bool X11StartWatchdog(std::string* why, bool* notStarted) {
  *notStarted = false;
  if (sLink.pid > 0) return true;
  *notStarted = true;
  pid_t pid = -1;
  int channel = -1;
  if (sLink.launchedPid > 0 && getpid() == sLink.launcher) {
    if (!XrrOneMoreProcess()) {
      *why = std::string("no process for it: ") + std::strerror(errno);
      XrrDismissLaunched();
      return false;
    }
    pid = sLink.launchedPid;
    channel = sLink.launchedSocket;
    sLink.launchedPid = -1;
    sLink.launchedSocket = -1;
  } else if (!XrrForkWatchdog(&pid, &channel, why)) {
    return false;
  }
  // One that has ended meanwhile fails the send; its end is the answer.
  const char held[] = {kLockHeld, '\n'};
  send(channel, held, sizeof held, MSG_NOSIGNAL);
  bool answered = false;
  const std::string reply = XrrReadReply(channel, &answered);
  if (reply != "ready") {
    close(channel);
    XrrReap(pid, 0);
    *why = reply;
    // A watchdog that answered runs and says why it cannot watch; one that
    // ended or hung first (its exec failed, it could not start a thread)
    // never ran.
    *notStarted = !answered;
    return false;
  }
  *notStarted = false;
  sLink.pid = pid;
  sLink.socket = channel;
  return true;
}

void X11StopWatchdog(void) {
  XrrDismissLaunched();
  if (sLink.pid <= 0) return;
  send(sLink.socket, &kDisplayGivenBack, 1, MSG_NOSIGNAL);
  close(sLink.socket);
  XrrReap(sLink.pid, kStopWaitMs);
  sLink.pid = -1;
  sLink.socket = -1;
}

XrrWatchdogOutcome X11AbandonWatchdog(void) {
  // One started ahead and never asked for its answer has read nothing and
  // has nothing to restore; the program ends at once, and ends it first
  // (one still in its exec would find its program gone, and say so).
  if (sLink.launchedPid > 0 && getpid() == sLink.launcher) {
    kill(sLink.launchedPid, SIGKILL);
    close(sLink.launchedSocket);
    while (waitpid(sLink.launchedPid, nullptr, 0) < 0 && errno == EINTR) {
    }
    sLink.launchedPid = -1;
    sLink.launchedSocket = -1;
  }
  if (sLink.pid <= 0) return XrrWatchdogOutcome::kNone;
  close(sLink.socket);
  // It restores now; one that the server keeps waiting is left to it, and
  // so is a stopped one.
  XrrWatchdogOutcome outcome = XrrWatchdogOutcome::kStillTrying;
  for (int waited = 0; waited < kRestoreWaitMs; waited += 10) {
    int status = 0;
    const pid_t done = waitpid(sLink.pid, &status, WNOHANG);
    if (done == sLink.pid) {
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      outcome = code == 0                     ? XrrWatchdogOutcome::kRestored
                : code == kRestoredAnewStatus ? XrrWatchdogOutcome::kRestoredAnew
                : code == kServerGoneStatus   ? XrrWatchdogOutcome::kServerGone
                                              : XrrWatchdogOutcome::kFailed;
      break;
    }
    if (done < 0 && errno != EINTR) {
      outcome = XrrWatchdogOutcome::kFailed;
      break;
    }
    // A stopped one restores once it is continued.
    if (XrrProcessStopped(sLink.pid)) break;
    usleep(10000);
  }
  sLink.pid = -1;
  sLink.socket = -1;
  return outcome;
}

bool X11WatchdogSwitching(Time recordedAt, const std::vector<RRCrtc>& own, bool* changed,
                          std::string* why) {
  *changed = false;
  if (sLink.pid <= 0) return true;
  std::string line(1, kSwitching);
  line += " " + std::to_string(recordedAt);
  for (RRCrtc crtc : own) line += " " + std::to_string(crtc);
  line += '\n';
  if (send(sLink.socket, line.data(), line.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(line.size())) {
    *why = "it can no longer be reached";
    return false;
  }
  bool answered = false;
  const std::string reply = XrrReadReply(sLink.socket, &answered, kRecordAgainTimeoutMs);
  if (reply == "ready") return true;
  *changed = reply == kDisplayChanged;
  *why = reply.rfind(" (no answer in time)", 0) == 0
             ? "it did not answer within " + std::to_string(kRecordAgainTimeoutMs / 1000) + " s"
             : reply;
  return false;
}

void X11WatchdogGivenBack(void) {
  if (sLink.pid <= 0) return;
  const std::string line = std::string(1, kGivenBackForAWhile) + '\n';
  send(sLink.socket, line.data(), line.size(), MSG_NOSIGNAL);
}

bool X11WatchdogRunning(void) { return sLink.pid > 0; }

bool X11WatchdogEnded(std::string* how) {
  if (sLink.pid <= 0) return false;
  pollfd p = {sLink.socket, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  // It writes nothing after its answer: anything readable is its end.
  char byte;
  if (recv(sLink.socket, &byte, 1, MSG_DONTWAIT) > 0) return false;
  close(sLink.socket);
  // The socket closes as it exits; it is collected a moment later.
  int status = 0;
  pid_t done = 0;
  for (int waited = 0; waited < 1000; waited += 5) {
    done = waitpid(sLink.pid, &status, WNOHANG);
    if (done != 0 && !(done < 0 && errno == EINTR)) break;
    usleep(5000);
  }
  const std::string id = "the display-mode watchdog (process " + std::to_string(sLink.pid);
  if (done == sLink.pid && WIFSIGNALED(status)) {
    const char* abbrev = sigabbrev_np(WTERMSIG(status));
    *how = id + ") was ended by signal " + std::to_string(WTERMSIG(status)) +
           (abbrev ? std::string(" (SIG") + abbrev + ")" : std::string());
  } else if (done == sLink.pid && WIFEXITED(status) &&
             WEXITSTATUS(status) == kConnectionLostStatus) {
    *how = id + ") lost its connection to the X server (another client had it killed)";
  } else if (done == sLink.pid && WIFEXITED(status)) {
    *how = id + ") ended with status " + std::to_string(WEXITSTATUS(status));
  } else {
    *how = id + ") can no longer be reached";
  }
  if (done != sLink.pid) {
    // Without its socket it could never restore: it is no watchdog now.
    kill(sLink.pid, SIGKILL);
    waitpid(sLink.pid, nullptr, 0);
  }
  sLink.pid = -1;
  sLink.socket = -1;
  return true;
}
