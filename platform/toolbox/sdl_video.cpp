// SDL's video subsystem as the toolbox and the context layer share it: one
// initialisation, bounded in time, the window the context draws into and
// the main device that describes the current display mode; and the
// process's side of holding the display: standard streams and SIGPIPE made
// harmless before anything runs, and the signals that, once the display is
// switched, ask the program to quit or to give the display back for a stop.
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/agl_error.h"
#include "core/memory_limit.h"
#include "core/messages.h"
#include "core/platform_hooks.h"
#include "core/time_limit.h"
#include "toolbox.h"
#include "toolbox/toolbox_state.h"
#include "toolbox/video.h"
#include "x11/x11.h"

namespace {

PixMap sMainPixMap = {0};
PixMapPtr sMainPixMapPtr = &sMainPixMap;
GDevice sMainDevice = {&sMainPixMapPtr, {0, 0, 0, 0}};
GDPtr sMainDevicePtr = &sMainDevice;

void SdlUnblockOwnSignals();

}  // namespace

// ---- Standard streams ---------------------------------------------------

// Runs before anything else in the process, shared libraries' initialisers
// included (entry/entry.cpp, from .preinit_array). A descriptor 0, 1 or 2 left closed by whoever
// started the program would go to the next file opened, the X connection among them, and messages
// would then be written into the X protocol: each is put on /dev/null instead. A message or a check
// result written to a pipe whose reader has gone is lost, not a reason to die full screen. The
// signals the program acts on are unblocked (SdlUnblockOwnSignals). Under a limit of the address
// space, malloc is kept from spending it on the driver's threads.
void ToolboxMakeStandardStreamsSafe(void) {
  for (int fd = 0; fd <= 2; ++fd) {
    // The lowest free descriptor is the one opened, so the closed one is
    // filled.
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", O_RDWR);
  }
  signal(SIGPIPE, SIG_IGN);
  SdlUnblockOwnSignals();
  CoreFitMemoryLimit();
}

namespace {

// ---- Signals ------------------------------------------------------------

volatile sig_atomic_t sQuitSignal = 0;
volatile sig_atomic_t sStopSignal = 0;

// The signals whose default action ends the process and that a program
// holding the display takes as a request to quit, as SIGTERM. Crashes
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) keep their
// default action and core dump; the watchdog gives the display back after
// them. SIGPIPE is ignored from the start.
const int kQuitSignals[] = {SIGHUP,    SIGINT,  SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                            SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT};
// The terminal's stops: the display is given back while the program is
// stopped, and taken again when it continues.
const int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// The second quit signal's line, ready for the handler, which may write it
// at any moment: kept in one of two buffers, the one not shown rewritten
// and then shown.
char sSecondQuitLines[2][512];
std::atomic<int> sSecondQuitShown{-1};
size_t sSecondQuitLengths[2] = {0, 0};

// When the first quit signal came, on the monotonic clock, in ms.
std::atomic<long> sQuitSignalMs{0};
static_assert(std::atomic<long>::is_always_lock_free, "read and written in a signal handler");
// How long a quit may take before another quit signal ends the program at
// once. One quit is often sent twice within a few milliseconds: a closed
// terminal's hang-up comes from the kernel and again from the shell, and
// timeout signals the program and then its process group. Such a copy is
// the same quit; only a quit held up this long is taken as stuck.
constexpr long kQuitHeldUpMs = 1000;

long SdlMonotonicMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The first quit signal asks the program to quit; another one, once the
// first has been on its way for kQuitHeldUpMs (a quit held up in the X
// server or the driver cannot be interrupted), ends it at once as the
// signal does. Only async-signal-safe calls.
void SdlOnQuitSignal(int sig) {
  const int saved = errno;
  const long now = SdlMonotonicMs();
  if (sQuitSignal == 0) {
    sQuitSignalMs.store(now);
    sQuitSignal = sig;
    errno = saved;
    return;
  }
  if (now - sQuitSignalMs.load() < kQuitHeldUpMs) {
    errno = saved;
    return;
  }
  const int shown = sSecondQuitShown.load();
  if (shown >= 0) {
    ssize_t ignored = write(STDERR_FILENO, sSecondQuitLines[shown], sSecondQuitLengths[shown]);
    (void)ignored;
  }
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  // A signal whose default is to be ignored cannot end it: the way out.
  _exit(128 + sig);
}
void SdlOnStopSignal(int sig) { sStopSignal = sig; }

// A signal mask is inherited through exec, and some launchers start
// programs with SIGTERM, SIGINT or SIGHUP blocked: the program would never
// see a quit and only SIGKILL would end it. The quit and stop signals are
// unblocked before any thread exists, so that every thread inherits that;
// what is ignored stays ignored, as that is the disposition, not the mask.
// One that was pending while blocked is taken now, as any signal before
// the switch: it ends the program as it does.
void SdlUnblockOwnSignals() {
  sigset_t own;
  sigemptyset(&own);
  for (int sig : kQuitSignals) sigaddset(&own, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&own, sig);
  for (int sig : kStopSignals) sigaddset(&own, sig);
  sigprocmask(SIG_UNBLOCK, &own, nullptr);
}

struct sigaction SdlSignalAction(void (*handler)(int), int sig) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // A background write to a terminal with tostop set raises SIGTTOU and
  // is tried again after a restarting handler, which raises it again
  // without end; without SA_RESTART the write fails with EINTR instead.
  // Other calls (Xlib's, the driver's) are best left to restart.
  action.sa_flags = sig == SIGTTIN || sig == SIGTTOU ? 0 : SA_RESTART;
  return action;
}

// Takes sig over only where it still has its default action: a handler
// that libc, SDL or a profiler put there is theirs, and an ignore inherited
// from whoever started the program (nohup, a shell's background job) is
// kept.
void SdlCatchSignal(int sig, void (*handler)(int)) {
  struct sigaction old;
  if (sigaction(sig, nullptr, &old) != 0) return;
  if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) return;
  const struct sigaction action = SdlSignalAction(handler, sig);
  sigaction(sig, &action, nullptr);
}

// ---- Start-up -----------------------------------------------------------

constexpr int kServerAnswerSeconds = 10;

[[noreturn]] void SdlGiveUpOnServer(void*) {
  const char* display = SDL_getenv("DISPLAY");
  // A peer of another protocol that answers and then holds the connection
  // open keeps Xlib waiting as a stopped server does: asked afresh, it
  // tells itself apart.
  XlibConnectionFacts::Answer answer = XlibConnectionFacts::kNotAsked;
  const std::string cause = X11ConnectionCause(&answer, 500);
  if (answer == XlibConnectionFacts::kNotX)
    CoreSay(cause);
  else
    CoreSay("the X server at DISPLAY=" + CoreShowValue(display ? display : "") +
            " took the connection but did not answer within " +
            std::to_string(kServerAnswerSeconds) + " s");
  _exit(1);
}

// SDL opens the X display in its video start-up, where Xlib waits without
// end for a server that takes the connection and never answers (a stopped
// or frozen server, a dead forwarding). The start-up is timed, and such a
// server given up on: nothing has been switched yet, so the process ends
// there, with status 1. A screen in DISPLAY that the server does not have
// is refused before SDL sees it: Xlib takes any number there, and SDL's
// start-up crashes or ends in Xlib's own error report with some of them
// (:0.-1, :0.2147483648) or runs on screen 0 with others (:0.4294967296).
int SdlInitVideoWithinLimit() {
  int result = -1;
  CoreRunWithinLimit(
      kServerAnswerSeconds,
      [](void* r) {
        ToolboxKept().videoRefusal = X11ScreenCause();
        *static_cast<int*>(r) =
            ToolboxKept().videoRefusal.empty() ? SDL_InitSubSystem(SDL_INIT_VIDEO) : -1;
      },
      SdlGiveUpOnServer, &result);
  return result;
}

// SDL asks the D-Bus session bus for input methods and the screen saver
// as its video starts. Where no bus is named (DBUS_SESSION_BUS_ADDRESS
// unset) and the user has none at $XDG_RUNTIME_DIR/bus, the D-Bus library
// would start one itself by running dbus-launch --autolaunch from PATH, a
// bus left running after the program. The program's own environment then
// names an address of no transport, which the library refuses at once; a
// bus that is there is used as before.
void SdlKeepDbusFromAutolaunch() {
  if (SDL_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
  const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
  struct stat bus;
  if (runtime != nullptr && *runtime == '/' &&
      stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode))
    return;
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

}  // namespace

bool ToolboxEnsureVideo(std::string* why) {
  if (ToolboxKept().videoReady) return true;
  if (!ToolboxKept().videoRefusal.empty()) {
    if (why) *why = ToolboxKept().videoRefusal;
    return false;
  }
  SdlKeepDbusFromAutolaunch();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Stereo full screen is an X display's business. Left to itself, SDL
  // tries Wayland after X fails, and Wayland's library prints its own
  // complaint about the session on standard error; the offscreen driver
  // stays last, so that the context layer can name a missing display. A
  // driver the user names in SDL_VIDEODRIVER still wins over this hint.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,offscreen");
  X11InstallIOErrorHandler();
  if (SdlInitVideoWithinLimit() != 0) {
    if (why)
      *why = !ToolboxKept().videoRefusal.empty()
                 ? ToolboxKept().videoRefusal
                 : "SDL could not start its video subsystem: " + CoreShowValue(SDL_GetError());
    return false;
  }
  ToolboxKept().videoReady = true;
  // After SDL's start, which puts in handlers of its own.
  X11InstallErrorHandlers();
  // Whatever way the process ends through exit(), the display mode is
  // given back: SDL_Quit leaves full screen and restores the desktop mode.
  atexit(SDL_Quit);
  ToolboxRefreshMainDevice();
  return true;
}

const std::string& ToolboxVideoRefusal(void) { return ToolboxKept().videoRefusal; }

bool ToolboxVideoDriverIsHeadless(void) {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
         std::strcmp(driver, "dummy") == 0;
}

SDL_Window* ToolboxStereoWindow(void) {
  SDL_Window* (*const shown)(void) = CoreHooksInstalled().stereoWindow;
  return shown != nullptr ? shown() : nullptr;
}

void ToolboxRefreshMainDevice(void) {
  SDL_DisplayMode mode;
  if (!ToolboxKept().videoReady || SDL_GetCurrentDisplayMode(0, &mode) != 0) return;
  // X reports a depth-24 screen as 24 bits in 4 bytes; the pixel size of
  // the mode is what a pixel occupies.
  sMainPixMap.pixelSize = static_cast<SInt16>(SDL_BYTESPERPIXEL(mode.format) * 8);
  // SDL keeps the modes it read at its start: the program's own switch
  // has its size.
  X11SwitchedSize(&mode.w, &mode.h);
  sMainDevice.gdRect.top = 0;
  sMainDevice.gdRect.left = 0;
  sMainDevice.gdRect.bottom = static_cast<SInt16>(mode.h);
  sMainDevice.gdRect.right = static_cast<SInt16>(mode.w);
}

bool ToolboxQuitSignalPending(void) { return sQuitSignal != 0; }

void ToolboxSetSecondQuitLine(const std::string& line) {
  if (line.empty()) {
    sSecondQuitShown.store(-1);
    return;
  }
  const int next = sSecondQuitShown.load() == 0 ? 1 : 0;
  const std::string text = std::string(program_invocation_short_name) + ": " + line + "\n";
  const size_t length =
      text.size() < sizeof sSecondQuitLines[next] ? text.size() : sizeof sSecondQuitLines[next];
  std::memcpy(sSecondQuitLines[next], text.data(), length);
  sSecondQuitLengths[next] = length;
  sSecondQuitShown.store(next);
}

bool ToolboxStopSignalPending(void) { return sStopSignal != 0; }

void ToolboxCatchQuitSignals(void) {
  static bool caught = false;
  if (caught) return;
  caught = true;
  for (int sig : kQuitSignals) SdlCatchSignal(sig, SdlOnQuitSignal);
  // libc keeps the real-time signals below SIGRTMIN for itself.
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) SdlCatchSignal(sig, SdlOnQuitSignal);
  for (int sig : kStopSignals) SdlCatchSignal(sig, SdlOnStopSignal);
}

void ToolboxStopForSignal(void) {
  const int sig = sStopSignal;
  if (sig == 0) return;
  sStopSignal = 0;
  // The context layer's steps around a stop, through its hooks.
  const PlatformHooks& hooks = CoreHooksInstalled();
  const bool givenBack = hooks.giveBackForStop != nullptr && hooks.giveBackForStop();
  // The stop itself is the signal's default action, so that the shell
  // sees the job stopped by it; for an orphaned process group, which no
  // shell could continue, the system ignores it and the program goes on.
  const struct sigaction byDefault = SdlSignalAction(SIG_DFL, sig);
  struct sigaction ours;
  sigaction(sig, &byDefault, &ours);
  raise(sig);
  sigaction(sig, &ours, nullptr);
  // A quit that came while stopped leaves the display with the desktop.
  if (!givenBack || sQuitSignal != 0) return;
  std::string why;
  if (!hooks.takeAgainAfterStop(&why)) {
    CoreSay("the display could not be taken again after the stop: " + why);
    ToolboxPostQuitEvent();
  }
}

// The layer's own calls of SDL_SetWindowFullscreen come here (the link
// wraps them): the first request for full screen is the moment from which
// there is a display to give back, so that the ending signals, which until
// then end the program at once, from then on ask it to quit.
extern "C" int __real_SDL_SetWindowFullscreen(SDL_Window* window, Uint32 flags);
extern "C" int __wrap_SDL_SetWindowFullscreen(SDL_Window* window, Uint32 flags) {
  if (flags != 0) ToolboxCatchQuitSignals();
  return __real_SDL_SetWindowFullscreen(window, flags);
}

GDHandle GetMainDevice(void) {
  ToolboxEnsureVideo(nullptr);
  ToolboxRefreshMainDevice();
  return &sMainDevicePtr;
}
