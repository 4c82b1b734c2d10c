// The real toolbox against an X server: keys typed with xdotool, a close
// request sent as a window manager sends it, and quit signals that the test
// process sends itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sdl_shared.h"
#include "toolbox.h"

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

int RunCommand(const std::string& command) { return std::system(command.c_str()); }

class XvfbToolboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(SdlEnsureVideo(&why)) << why;
    ASSERT_STREQ("x11", SDL_GetCurrentVideoDriver()) << "expected the X server of with-xvfb";
    window_ = SDL_CreateWindow("toolbox test", 0, 0, 640, 480, SDL_WINDOW_SHOWN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    SdlSetStereoWindow(window_);
    EventRecord record;
    ASSERT_TRUE(WaitFor(updateEvt, &record, 5)) << "expected the window to be exposed";
    // Without a window manager keys go where the focus is set, or else to
    // the window under the pointer: make sure of both.
    ASSERT_EQ(0, RunCommand("xdotool mousemove 320 240"));
    SDL_SetWindowInputFocus(window_);
    while (WaitNextEvent(everyEvent, &record, 2, nullptr)) {
    }
    InstallQuitHandler();
  }

  void TearDown() override {
    SdlSetStereoWindow(nullptr);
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
    ASSERT_EQ(0, RunCommand(std::string("xdotool key ") + c.keys));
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
// noted for the life of the process.
[[noreturn]] void QuitBySignal(int sig) {
  std::string why;
  if (!SdlEnsureVideo(&why)) {
    std::fprintf(stderr, "expected SDL video to start: %s\n", why.c_str());
    std::exit(2);
  }
  InstallQuitHandler();
  kill(getpid(), sig);
  EventRecord record;
  if (!WaitFor(kHighLevelEvent, &record, 5)) {
    std::fprintf(stderr, "expected the quit event after the signal, got none in 5 s\n");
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

class QuitSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(QuitSignalTest, BecomesTheQuitEvent) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(QuitBySignal(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
