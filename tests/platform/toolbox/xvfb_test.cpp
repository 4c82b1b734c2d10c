// The real toolbox against an X server: keys typed with xdotool, a close
// request sent as a window manager sends it, and quit and stop signals that
// the test process sends itself.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolbox.h"
#include "toolbox/events.h"
#include "toolbox/video.h"
#include "toolbox_test_window.h"
#include "x_display.h"

// Last: Xlib defines macros (None, Bool) that clash with names in the
// headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

int sQuitHandlerCalls = 0;

OSErr CountQuit(const AppleEvent*, AppleEvent*, SRefCon) {
  sQuitHandlerCalls += 1;
  return noErr;
}

void InstallQuitHandler() {
  sQuitHandlerCalls = 0;
  AEInstallEventHandler(kCoreEventClass, kAEQuitApplication, NewAEEventHandlerUPP(CountQuit), 0,
                        false);
}

// Waits for an event of this kind, dropping others, for up to the given time.
bool WaitFor(EventKind kind, EventRecord* record, double seconds) {
  const AbsoluteTime end = UpTime() + static_cast<AbsoluteTime>(seconds * 1e9);
  while (UpTime() < end) {
    if (WaitNextEvent(everyEvent, record, 6, nullptr) && record->what == kind) return true;
  }
  return false;
}

class XvfbToolboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(ToolboxEnsureVideo(&why)) << why;
    ASSERT_STREQ("x11", SDL_GetCurrentVideoDriver()) << "expected the X server of with-xvfb";
    window_ = SDL_CreateWindow("toolbox test", 0, 0, 640, 480, SDL_WINDOW_SHOWN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    UseStereoWindow(window_);
    EventRecord record;
    ASSERT_TRUE(WaitFor(updateEvt, &record, 5)) << "expected the window to be exposed";
    // Without a window manager keys go where the focus is set, or else to
    // the window under the pointer: make sure of both.
    ASSERT_EQ(0, std::system("xdotool mousemove 320 240"));
    SDL_SetWindowInputFocus(window_);
    while (WaitNextEvent(everyEvent, &record, 2, nullptr)) {
    }
    InstallQuitHandler();
  }

  void TearDown() override {
    UseStereoWindow(nullptr);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    EventRecord record;
    while (WaitNextEvent(everyEvent, &record, 0, nullptr)) {
    }
  }

  SDL_Window* window_ = nullptr;
};

TEST_F(XvfbToolboxTest, KeysArriveAsTheCharactersTheyType) {
  struct KeyCase {
    const char* keys;  // as xdotool names them
    char character;
    bool command;
  };
  const KeyCase cases[] = {
      {"plus", '+', false}, {"minus", '-', false}, {"KP_Add", '+', false}, {"ctrl+q", 'q', true}};
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_TRUE(support::PressKeys(c.keys)) << "xdotool key " << c.keys;
    EventRecord record;
    ASSERT_TRUE(WaitFor(keyDown, &record, 5)) << "expected a key-down event";
    EXPECT_EQ(static_cast<UInt32>(static_cast<unsigned char>(c.character)),
              record.message & charCodeMask)
        << "expected '" << c.character << "', got character code " << (record.message & 0xFF);
    EXPECT_EQ(c.command, (record.modifiers & cmdKey) != 0)
        << "modifiers 0x" << std::hex << record.modifiers;
    EXPECT_FALSE(WaitFor(keyDown, &record, 0.3))
        << "expected one key-down per press, got a second with character code "
        << (record.message & 0xFF);
  }
}

TEST_F(XvfbToolboxTest, ACloseRequestIsTheQuitEvent) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info)) << SDL_GetError();
  ASSERT_EQ(SDL_SYSWM_X11, info.subsystem);
  Display* display = info.info.x11.display;
  XEvent close = {};
  close.xclient.type = ClientMessage;
  close.xclient.window = info.info.x11.window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  ASSERT_NE(0, XSendEvent(display, info.info.x11.window, False, NoEventMask, &close));
  XFlush(display);

  EventRecord record;
  ASSERT_TRUE(WaitFor(kHighLevelEvent, &record, 5)) << "expected the quit event";
  EXPECT_EQ(noErr, AEProcessAppleEvent(&record));
  EXPECT_EQ(1, sQuitHandlerCalls) << "expected the installed quit handler to be called";
  EXPECT_FALSE(WaitFor(kHighLevelEvent, &record, 0.3)) << "expected to be asked to quit once";
}

TEST_F(XvfbToolboxTest, SdlQuitIsTheQuitEvent) {
  SDL_Event quit = {};
  quit.type = SDL_QUIT;
  ASSERT_EQ(1, SDL_PushEvent(&quit)) << SDL_GetError();
  EventRecord record;
  ASSERT_TRUE(WaitFor(kHighLevelEvent, &record, 5)) << "expected the quit event";
  EXPECT_EQ(noErr, AEProcessAppleEvent(&record));
  EXPECT_EQ(1, sQuitHandlerCalls) << "expected the installed quit handler to be called";
}

// Runs in a child process of its own: the signal that has arrived stays
// noted for the life of the process. Keys queued before the signal do not
// hold the quit up.
[[noreturn]] void QuitBySignal(int sig) {
  std::string why;
  if (!ToolboxEnsureVideo(&why)) {
    std::fprintf(stderr, "expected SDL video to start: %s\n", why.c_str());
    std::exit(2);
  }
  InstallQuitHandler();
  // GoogleTest starts its death-test children with SIGPROF ignored, and an
  // inherited ignore is kept: start from the default, as a shell does.
  signal(sig, SIG_DFL);
  ToolboxCatchQuitSignals();
  for (int i = 0; i < 50; ++i) {
    SDL_Event key = {};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = 'a';
    key.key.keysym.scancode = SDL_SCANCODE_A;
    SDL_PushEvent(&key);
  }
  kill(getpid(), sig);
  EventRecord record;
  if (!WaitNextEvent(everyEvent, &record, 6, nullptr) || record.what != kHighLevelEvent) {
    std::fprintf(stderr, "expected the quit event first, ahead of the queued keys, got kind %d\n",
                 record.what);
    std::exit(3);
  }
  AEProcessAppleEvent(&record);
  if (sQuitHandlerCalls != 1) {
    std::fprintf(stderr, "expected 1 call of the quit handler, got %d\n", sQuitHandlerCalls);
    std::exit(4);
  }
  if (WaitFor(kHighLevelEvent, &record, 0.3)) {
    std::fprintf(stderr, "expected the signal to give one quit event, got a second\n");
    std::exit(5);
  }
  std::exit(0);
}

std::string SignalName(int sig) {
  if (sig >= SIGRTMIN && sig <= SIGRTMAX)
    return sig == SIGRTMAX ? "RTMAX" : "RTMIN_" + std::to_string(sig - SIGRTMIN);
  return sigabbrev_np(sig);
}

std::string SignalParamName(const ::testing::TestParamInfo<int>& info) {
  return SignalName(info.param);
}

class QuitSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(QuitSignalTest, BecomesTheQuitEvent) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(QuitBySignal(GetParam()), ::testing::ExitedWithCode(0), "");
}

// Every signal whose default would end the process, SIGRTMIN and SIGRTMAX
// computed at run time.
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGHUP,    SIGINT,  SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT};
  for (int sig : {SIGRTMIN, SIGRTMIN + 1, SIGRTMAX - 1, SIGRTMAX}) signals.push_back(sig);
  return signals;
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest, ::testing::ValuesIn(EndingSignals()),
                         SignalParamName);

// A signal ignored by whoever started the program (nohup, a shell's
// background job) stays ignored.
[[noreturn]] void IgnoredSignal(int sig) {
  std::string why;
  if (!ToolboxEnsureVideo(&why)) std::exit(2);
  signal(sig, SIG_IGN);
  ToolboxCatchQuitSignals();
  kill(getpid(), sig);
  EventRecord record;
  std::exit(WaitFor(kHighLevelEvent, &record, 0.3) ? 3 : 0);
}

TEST(IgnoredSignalTest, AnInheritedIgnoreIsKept) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(IgnoredSignal(SIGHUP), ::testing::ExitedWithCode(0), "");
}

// Before the display is switched there is nothing to give back: the
// signals end the program at once, as if nothing had caught them.
[[noreturn]] void SignalBeforeTheSwitch(int sig) {
  std::string why;
  if (!ToolboxEnsureVideo(&why)) std::exit(2);
  kill(getpid(), sig);
  EventRecord record;
  WaitNextEvent(everyEvent, &record, 6, nullptr);
  std::exit(0);
}

class SignalBeforeTheSwitchTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalBeforeTheSwitchTest, EndsTheProgramAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SignalBeforeTheSwitch(GetParam()), ::testing::KilledBySignal(GetParam()), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalBeforeTheSwitchTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP), SignalParamName);

// The terminal's stops, in a child in a process group of its own (a stop
// is ignored in an orphaned one): the handler only takes note, the stop
// happens in the event wait, and once continued the wait goes on.
class StopSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(StopSignalTest, StopsInTheEventWaitAndGoesOnWhenContinued) {
  const int sig = GetParam();
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    std::string why;
    if (!ToolboxEnsureVideo(&why)) _exit(2);
    ToolboxCatchQuitSignals();
    kill(getpid(), sig);
    // Still running: the handler did not stop the process itself.
    if (write(ready[1], "n", 1) != 1) _exit(3);
    EventRecord record;
    WaitNextEvent(everyEvent, &record, 0, nullptr);
    _exit(ToolboxStopSignalPending() ? 4 : 0);
  }
  ASSERT_GT(pid, 0);
  close(ready[1]);
  pollfd running = {ready[0], POLLIN, 0};
  char noted = 0;
  const bool ranOn = poll(&running, 1, 5000) == 1 && read(ready[0], &noted, 1) == 1;
  close(ready[0]);
  if (!ranOn) kill(pid, SIGKILL);
  EXPECT_TRUE(ranOn) << "expected the child to run on after the signal, up to the event wait";
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, WUNTRACED));
  EXPECT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == sig)
      << "expected the child stopped by " << SignalName(sig) << ", wait status " << status;
  kill(pid, SIGCONT);
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "expected the child to go on and exit 0 once continued, wait status " << status;
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         SignalParamName);

}  // namespace
