// The event wait: the queue and its mask, how long a wait lasts, and the
// event-loop timers that run inside it. Timer schedules are checked on a
// clock that the tests step by hand; the real clock is used only where the
// point is what happens in real time.
#include <gtest/gtest.h>
#include <time.h>

#include <cstring>
#include <vector>

#include "toolbox.h"
#include "toolbox/events.h"
#include "toolbox/toolbox_state.h"
#include "toolbox/video.h"
#include "toolbox_test_window.h"

namespace {

constexpr EventMask kMouseDownMask = 1 << mouseDown;
constexpr EventMask kKeyDownMask = 1 << keyDown;

void Push(SDL_Event e) { ASSERT_EQ(1, SDL_PushEvent(&e)) << SDL_GetError(); }

SDL_Event Click(Uint32 windowID) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = windowID;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.x = 5;
  e.button.y = 5;
  return e;
}

SDL_Event OfType(Uint32 type, Uint32 windowID = 0, Uint8 windowEvent = 0) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  e.window.windowID = windowID;
  e.window.event = windowEvent;
  return e;
}

class EventQueueTest : public StereoWindowTest {};

TEST_F(EventQueueTest, EventsOutsideTheMaskStayQueued) {
  Push(Click(WindowID()));
  Push(Key('=', SDL_SCANCODE_EQUALS, 0, WindowID()));
  Push(Text("+", WindowID()));
  EventRecord record;
  ASSERT_TRUE(WaitNextEvent(kKeyDownMask, &record, 0, nullptr)) << "expected the key";
  EXPECT_EQ(keyDown, record.what);
  EXPECT_EQ(UInt32{'+'}, record.message & charCodeMask) << "expected the key's text";
  ASSERT_TRUE(WaitNextEvent(kKeyDownMask | kMouseDownMask, &record, 0, nullptr))
      << "expected the click that the first mask left queued";
  EXPECT_EQ(mouseDown, record.what);
  EXPECT_FALSE(WaitNextEvent(everyEvent, &record, 0, nullptr))
      << "expected nothing more: the key's text belongs to the key; got kind " << record.what;
  EXPECT_EQ(nullEvent, record.what);
}

TEST_F(EventQueueTest, ACloseRequestAsksToQuitOnce) {
  // Closing the last window gives SDL both a window close and SDL_QUIT.
  Push(OfType(SDL_WINDOWEVENT, WindowID(), SDL_WINDOWEVENT_CLOSE));
  Push(OfType(SDL_QUIT));
  EventRecord record;
  ASSERT_TRUE(WaitNextEvent(everyEvent, &record, 0, nullptr));
  EXPECT_EQ(kHighLevelEvent, record.what);
  EXPECT_EQ(UInt32{kCoreEventClass}, record.message);
  EXPECT_FALSE(WaitNextEvent(everyEvent, &record, 0, nullptr))
      << "expected one quit event, got a second of kind " << record.what;
}

TEST_F(EventQueueTest, AWaitWithNothingToDoLastsItsSleep) {
  const AbsoluteTime start = UpTime();
  EventRecord record;
  EXPECT_FALSE(WaitNextEvent(everyEvent, &record, 6, nullptr));
  const AbsoluteTime waited = UpTime() - start;
  EXPECT_GE(waited, 100000000u) << "expected 6 ticks (100 ms), got " << waited << " ns";
}

void PushQuitFromTimer(EventLoopTimerRef, void* fired) {
  *static_cast<int*>(fired) += 1;
  SDL_Event quit;
  std::memset(&quit, 0, sizeof quit);
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

TEST_F(EventQueueTest, AnEventArrivingDuringTheWaitEndsIt) {
  int fired = 0;
  EventLoopTimerRef timer = nullptr;
  ASSERT_EQ(noErr, InstallEventLoopTimer(GetCurrentEventLoop(), 0.05, 0,
                                         NewEventLoopTimerUPP(PushQuitFromTimer), &fired, &timer));
  const AbsoluteTime start = UpTime();
  EventRecord record;
  // 600 ticks are ten seconds.
  const bool got = WaitNextEvent(everyEvent, &record, 600, nullptr);
  const AbsoluteTime waited = UpTime() - start;
  RemoveEventLoopTimer(timer);
  ASSERT_TRUE(got) << "expected the quit event pushed by the timer";
  EXPECT_EQ(kHighLevelEvent, record.what);
  EXPECT_EQ(1, fired);
  EXPECT_GE(waited, 50000000u) << "expected the timer's 50 ms delay first, got " << waited << " ns";
  EXPECT_LT(waited, 10000000000u) << "expected the wait to end before its 10 s sleep";
}

// ---- Timers on a stepped clock ---------------------------------------------

AbsoluteTime sFakeNow = 0;
AbsoluteTime FakeClock() { return sFakeNow; }

constexpr AbsoluteTime kMilli = 1000000u;

struct Fired {
  int count = 0;
  std::vector<EventLoopTimerRef> refs;
};

void CountFire(EventLoopTimerRef timer, void* data) {
  Fired* fired = static_cast<Fired*>(data);
  fired->count += 1;
  fired->refs.push_back(timer);
}

class SteppedTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolboxResetState();
    sFakeNow = 1000000 * kMilli;
    ToolboxSetClock(FakeClock);
  }
  void TearDown() override {
    for (EventLoopTimerRef timer : installed_) RemoveEventLoopTimer(timer);
    ToolboxSetClock(nullptr);
  }

  EventLoopTimerRef Install(double delay, double interval, EventLoopTimerProcPtr proc, void* data) {
    EventLoopTimerRef timer = nullptr;
    EXPECT_EQ(noErr, InstallEventLoopTimer(GetCurrentEventLoop(), delay, interval,
                                           NewEventLoopTimerUPP(proc), data, &timer));
    EXPECT_NE(timer, nullptr);
    installed_.push_back(timer);
    return timer;
  }

  // One turn of the event loop at the stepped time.
  static void Turn() {
    EventRecord record;
    WaitNextEvent(everyEvent, &record, 0, nullptr);
  }

  void At(AbsoluteTime sinceStart) { sFakeNow = 1000000 * kMilli + sinceStart; }

  std::vector<EventLoopTimerRef> installed_;
};

TEST_F(SteppedTimerTest, TheResetDropsTheTimersButNotTheirIDs) {
  Fired fired;
  const EventLoopTimerRef before = Install(0, 0.1, CountFire, &fired);
  ToolboxResetState();
  installed_.clear();
  ToolboxSetClock(FakeClock);
  Turn();
  EXPECT_EQ(fired.count, 0) << "a timer installed before the reset fired after it";
  const EventLoopTimerRef after = Install(0, 0.1, CountFire, &fired);
  EXPECT_NE(after, before) << "a reference kept from before the reset names a newer timer";
  Turn();
  EXPECT_EQ(fired.count, 1);
  EXPECT_EQ(fired.refs.back(), after);
}

TEST_F(SteppedTimerTest, FirstFiresAfterTheDelayThenEveryInterval) {
  Fired fired;
  EventLoopTimerRef timer = Install(0.2, 0.1, CountFire, &fired);
  struct Step {
    AbsoluteTime at;
    int count;
  };
  const Step steps[] = {{0, 0},
                        {200 * kMilli - 1, 0},
                        {200 * kMilli, 1},
                        {250 * kMilli, 1},
                        {300 * kMilli - 1, 1},
                        {300 * kMilli, 2},
                        {400 * kMilli, 3}};
  for (const Step& step : steps) {
    At(step.at);
    Turn();
    EXPECT_EQ(step.count, fired.count) << "calls by " << step.at << " ns after installing";
  }
  ASSERT_FALSE(fired.refs.empty());
  EXPECT_EQ(timer, fired.refs.front()) << "expected the callback to be given its own timer";
}

TEST_F(SteppedTimerTest, AFireALittleLateKeepsTheCadence) {
  Fired fired;
  Install(0.1, 0.1, CountFire, &fired);
  At(150 * kMilli);
  Turn();
  ASSERT_EQ(1, fired.count);
  At(200 * kMilli);
  Turn();
  EXPECT_EQ(2, fired.count) << "expected the second call at 200 ms, not at 150 + 100 ms";
}

TEST_F(SteppedTimerTest, ALateTimerFiresOnceNotABacklog) {
  Fired fired;
  Install(0.01, 0.01, CountFire, &fired);
  At(350 * kMilli);  // 35 intervals late
  Turn();
  EXPECT_EQ(1, fired.count) << "expected one call for all the missed ones";
  Turn();
  EXPECT_EQ(1, fired.count) << "expected no second call at the same moment";
  At(360 * kMilli - 1);
  Turn();
  EXPECT_EQ(1, fired.count) << "expected the next call one interval after the late one";
  At(360 * kMilli);
  Turn();
  EXPECT_EQ(2, fired.count) << "expected the next call one interval after the late one";
}

TEST_F(SteppedTimerTest, IntervalZeroFiresOnceAndStaysRemovable) {
  Fired fired;
  EventLoopTimerRef timer = Install(0.05, 0, CountFire, &fired);
  At(50 * kMilli);
  Turn();
  At(10000 * kMilli);
  Turn();
  EXPECT_EQ(1, fired.count);
  EXPECT_EQ(noErr, RemoveEventLoopTimer(timer))
      << "expected a spent one-shot timer to be removable";
  installed_.clear();
}

TEST_F(SteppedTimerTest, HalfAMillisecondIntervalIsKept) {
  Fired fired;
  Install(0, 0.0005, CountFire, &fired);
  for (AbsoluteTime t = 0; t < 10 * kMilli; t += kMilli / 4) {
    At(t);
    Turn();
  }
  EXPECT_EQ(20, fired.count) << "expected one call every 0.5 ms over 10 ms";
}

TEST_F(SteppedTimerTest, RemovingNullDoesNothing) {
  Fired fired;
  Install(0, 0.01, CountFire, &fired);
  EXPECT_EQ(noErr, RemoveEventLoopTimer(nullptr));
  Turn();
  EXPECT_EQ(1, fired.count) << "expected the installed timer to be untouched";
}

struct SelfRemoving {
  int count = 0;
};
void RemoveSelf(EventLoopTimerRef timer, void* data) {
  static_cast<SelfRemoving*>(data)->count += 1;
  EXPECT_EQ(noErr, RemoveEventLoopTimer(timer));
}

TEST_F(SteppedTimerTest, ACallbackCanRemoveItsOwnTimer) {
  SelfRemoving state;
  Install(0, 0.01, RemoveSelf, &state);
  installed_.clear();
  Fired other;
  Install(0, 0.01, CountFire, &other);
  for (AbsoluteTime t = 0; t <= 50 * kMilli; t += 10 * kMilli) {
    At(t);
    Turn();
  }
  EXPECT_EQ(1, state.count) << "expected no call after the timer removed itself";
  EXPECT_EQ(6, other.count) << "expected the other timer to keep firing";
}

struct RemovesAnother {
  EventLoopTimerRef victim = nullptr;
  int count = 0;
};
void RemoveVictim(EventLoopTimerRef, void* data) {
  RemovesAnother* state = static_cast<RemovesAnother*>(data);
  state->count += 1;
  RemoveEventLoopTimer(state->victim);
}

TEST_F(SteppedTimerTest, ACallbackCanRemoveATimerDueInTheSameTurn) {
  RemovesAnother remover;
  Fired victim;
  Install(0, 0.01, RemoveVictim, &remover);
  remover.victim = Install(0, 0.01, CountFire, &victim);
  installed_.pop_back();
  Turn();
  At(100 * kMilli);
  Turn();
  EXPECT_EQ(2, remover.count);
  EXPECT_EQ(0, victim.count) << "expected the removed timer never to be called";
}

// ---- Queued events and quits come first ----------------------------------

// Stands for a frame: every call takes 5 ms of the stepped clock.
void FiveMillisecondFrame(EventLoopTimerRef, void* data) {
  *static_cast<int*>(data) += 1;
  sFakeNow += 5 * kMilli;
}

class QueuedFirstTest : public StereoWindowTest {
 protected:
  void SetUp() override {
    StereoWindowTest::SetUp();
    ToolboxResetState();
    sFakeNow = 1000000 * kMilli;
    ToolboxSetClock(FakeClock);
  }
  void TearDown() override {
    if (timer_) RemoveEventLoopTimer(timer_);
    ToolboxSetClock(nullptr);
    StereoWindowTest::TearDown();
  }
  // The render timer as the program installs it: due at once, every 0.5 ms.
  void InstallFrames() {
    ASSERT_EQ(noErr,
              InstallEventLoopTimer(GetCurrentEventLoop(), 0, 0.0005,
                                    NewEventLoopTimerUPP(FiveMillisecondFrame), &frames_, &timer_));
  }
  int frames_ = 0;
  EventLoopTimerRef timer_ = nullptr;
};

TEST_F(QueuedFirstTest, AQueuedEventIsReturnedBeforeDueTimersFire) {
  InstallFrames();
  Push(Key('a', SDL_SCANCODE_A, 0, WindowID()));
  EventRecord record;
  ASSERT_TRUE(WaitNextEvent(everyEvent, &record, 0, nullptr));
  EXPECT_EQ(keyDown, record.what);
  EXPECT_EQ(0, frames_) << "expected no frame before a queued event is handed over";
  EXPECT_FALSE(WaitNextEvent(everyEvent, &record, 0, nullptr));
  EXPECT_EQ(1, frames_) << "expected the due timer to fire once nothing is queued";
}

TEST_F(QueuedFirstTest, ABurstOfKeysDrainsWithoutAFrameEach) {
  InstallFrames();
  const int kBurst = 2000;
  for (int i = 0; i < kBurst; ++i) Push(Key('a', SDL_SCANCODE_A, 0, WindowID()));
  Push(Key('q', SDL_SCANCODE_Q, KMOD_LCTRL, WindowID()));
  const AbsoluteTime start = sFakeNow;
  int keys = 0;
  EventRecord record;
  while (WaitNextEvent(everyEvent, &record, 0, nullptr)) {
    if (record.what != keyDown) continue;
    ++keys;
    if (record.modifiers & cmdKey) break;
  }
  EXPECT_EQ(kBurst + 1, keys) << "expected every key, Ctrl-Q last";
  EXPECT_TRUE(record.modifiers & cmdKey) << "expected Ctrl-Q to arrive";
  const AbsoluteTime spent = sFakeNow - start;
  EXPECT_LT(spent, 200 * kMilli) << "expected Ctrl-Q within 0.2 s behind " << kBurst
                                 << " keys, got " << spent / kMilli << " ms of frames (" << frames_
                                 << " frames)";
}

struct QuitCase {
  const char* name;
  void (*ask)(Uint32 windowID);
};

TEST_F(QueuedFirstTest, AQuitGoesAheadOfQueuedInput) {
  const QuitCase cases[] = {
      {"close request",
       [](Uint32 id) { Push(OfType(SDL_WINDOWEVENT, id, SDL_WINDOWEVENT_CLOSE)); }},
      {"SDL_QUIT", [](Uint32) { Push(OfType(SDL_QUIT)); }},
      {"posted by the layer", [](Uint32) { ToolboxPostQuitEvent(); }},
  };
  for (const QuitCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 100; ++i) Push(Key('a', SDL_SCANCODE_A, 0, WindowID()));
    EventRecord record;
    // Some of the keys are already in the layer's own queue.
    ASSERT_TRUE(WaitNextEvent(everyEvent, &record, 0, nullptr));
    EXPECT_EQ(keyDown, record.what);
    c.ask(WindowID());
    ASSERT_TRUE(WaitNextEvent(everyEvent, &record, 0, nullptr));
    EXPECT_EQ(kHighLevelEvent, record.what) << "expected the quit ahead of 99 queued keys";
    int keys = 0;
    while (WaitNextEvent(everyEvent, &record, 0, nullptr)) {
      EXPECT_EQ(keyDown, record.what) << "expected only the keys after the quit";
      ++keys;
    }
    EXPECT_EQ(99, keys) << "expected the keys still to come, after the quit";
  }
}

// ---- Timers in real time --------------------------------------------------

void CountOnly(EventLoopTimerRef, void* data) { *static_cast<int*>(data) += 1; }

TEST(RealTimeTimerTest, FiresOnlyInsideTheEventWait) {
  std::string why;
  ASSERT_TRUE(ToolboxEnsureVideo(&why)) << why;
  int count = 0;
  EventLoopTimerRef timer = nullptr;
  ASSERT_EQ(noErr, InstallEventLoopTimer(GetCurrentEventLoop(), 0, 0.001,
                                         NewEventLoopTimerUPP(CountOnly), &count, &timer));
  const struct timespec fiftyMs = {0, 50000000};
  nanosleep(&fiftyMs, nullptr);
  EXPECT_EQ(0, count) << "expected no call outside WaitNextEvent";
  EventRecord record;
  WaitNextEvent(everyEvent, &record, 0, nullptr);
  const int afterWait = count;
  nanosleep(&fiftyMs, nullptr);
  EXPECT_EQ(noErr, RemoveEventLoopTimer(timer));
  EXPECT_EQ(1, afterWait) << "expected one call, late or not, in a wait of 0 ticks";
  EXPECT_EQ(afterWait, count) << "expected no call after the wait returned";
}

}  // namespace
