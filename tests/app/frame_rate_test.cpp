// The frame-rate counters against the scripted clock, with no GL context:
// glCallList is routed to a recorder, so the text a call draws is read back
// from the list ids it called. AbsoluteDeltaToDuration can be given a
// Duration to hand out once, for the millisecond values that the real
// conversion only produces beyond 2^31 microseconds.
//
// DrawFrameRate keeps one counter for the process. Every test but the
// first-call one starts by jumping the clock far ahead and calling once, which
// completes whatever interval was open; the first-call test runs in a process
// of its own.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "aglString.h"
#include "scripted.h"

namespace {

const GLuint kBase = 1000;
std::vector<GLuint> sCalledLists;
std::optional<Duration> sForcedDuration;
// The scripted clock only ever moves forward here, so that DrawFrameRate's
// interval start is never ahead of it.
AbsoluteTime sNow = 0;
bool sDrawFrameRateUsed = false;

const AbsoluteTime kMillisecond = 1000000;
const AbsoluteTime kSecond = 1000 * kMillisecond;

}  // namespace

extern "C" void __wrap_glCallList(GLuint list) { sCalledLists.push_back(list); }

// The elapsed time, set by the test where it has forced one.
extern "C" Duration __real_AbsoluteDeltaToDuration(AbsoluteTime, AbsoluteTime);
extern "C" Duration __wrap_AbsoluteDeltaToDuration(AbsoluteTime left, AbsoluteTime right) {
  if (sForcedDuration) {
    const Duration forced = *sForcedDuration;
    sForcedDuration.reset();
    return forced;
  }
  return __real_AbsoluteDeltaToDuration(left, right);
}

namespace {

void SetClock(AbsoluteTime now) {
  ASSERT_GE(now, sNow) << "the test clock must not go back";
  sNow = now;
  scripted::SetUpTime(now);
}

// The text that the lists called since the last look spell, with the font
// base taken off; a list outside the font shows as '?'.
std::string DrawnText() {
  std::string text;
  for (GLuint list : sCalledLists)
    text += (list >= kBase && list < kBase + 256) ? static_cast<char>(list - kBase) : '?';
  sCalledLists.clear();
  return text;
}

enum class Kind { kDrawFrameRate, kMultiWin };

std::string KindName(Kind kind) {
  return kind == Kind::kDrawFrameRate ? "DrawFrameRate" : "MultiWinDrawFrameRate";
}

void PrintTo(Kind kind, std::ostream* os) { *os << KindName(kind); }

// One counter of either kind, brought to the start of a fresh interval at
// the current clock reading, with the text "FPS: 0.0".
class Counter {
 public:
  explicit Counter(Kind kind) : kind_(kind) {}

  // Jumps the clock far enough that any open interval completes, with a
  // rate that prints as 0.0.
  void StartInterval() {
    SetClock(sNow + 3000 * kSecond);
    sCalledLists.clear();
    const std::string text = Call();
    ASSERT_EQ("FPS: 0.0", text) << KindName(kind_) << " after a 3000 s gap";
  }

  std::string Call() {
    sCalledLists.clear();
    if (kind_ == Kind::kDrawFrameRate) {
      sDrawFrameRateUsed = true;
      DrawFrameRate(kBase);
    } else {
      MultiWinDrawFrameRate(kBase, text_, &frames_, &time_);
    }
    return DrawnText();
  }
  std::string CallAt(AbsoluteTime now) {
    SetClock(now);
    return Call();
  }

 private:
  Kind kind_;
  char text_[19] = {};
  SInt32 frames_ = 0;
  AbsoluteTime time_ = 0;
};

// Must be the first DrawFrameRate call of its process (see the CMake file).
TEST(DrawFrameRateFirstCall, ReachesBackToSystemStartUp) {
  if (sDrawFrameRateUsed) GTEST_SKIP() << "DrawFrameRate was called before in this process";
  const AbsoluteTime start = 3600 * kSecond;  // an hour after start-up
  SetClock(start);
  sDrawFrameRateUsed = true;
  DrawFrameRate(kBase);
  EXPECT_EQ("FPS: 0.0", DrawnText())
      << "the first call completes an interval of one call over the hour since start-up";
  // The next interval began at the first call, with none counted yet.
  for (AbsoluteTime t : {start + 100 * kMillisecond, start + 300 * kMillisecond}) {
    SetClock(t);
    DrawFrameRate(kBase);
    EXPECT_EQ("FPS: 0.0", DrawnText()) << "calls within 0.5 s of the first draw its text";
  }
  SetClock(start + 500 * kMillisecond);
  DrawFrameRate(kBase);
  EXPECT_EQ("FPS: 6.0", DrawnText()) << "three calls in the 0.5 s after the first one";
}

struct BoundaryCase {
  const char* label;
  AbsoluteTime advance;            // clock advance from the interval start
  std::optional<Duration> forced;  // what AbsoluteDeltaToDuration hands out
  bool completes;
};

void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.label; }

const BoundaryCase kBoundaryCases[] = {
    {"zero", 0, std::nullopt, false},
    {"500ms", 500 * kMillisecond, 500, true},
    {"499ms", 499 * kMillisecond, 499, false},
    {"minus500000us", 500 * kMillisecond, std::nullopt, true},
    {"minus499999us", 499999 * 1000, std::nullopt, false},
};

class CounterBoundary : public ::testing::TestWithParam<std::tuple<Kind, BoundaryCase>> {};

TEST_P(CounterBoundary, HalfASecondCompletesTheInterval) {
  const Kind kind = std::get<0>(GetParam());
  const BoundaryCase& c = std::get<1>(GetParam());
  Counter counter(kind);
  counter.StartInterval();
  const AbsoluteTime start = sNow;
  SetClock(start + c.advance);
  if (c.forced) {
    // The real conversion gives the same elapsed time in microseconds.
    ASSERT_EQ(-static_cast<Duration>(c.advance / 1000),
              AbsoluteDeltaToDuration(start + c.advance, start));
    sForcedDuration = c.forced;
  }
  EXPECT_EQ(c.completes ? "FPS: 2.0" : "FPS: 0.0", counter.Call())
      << KindName(kind) << ", " << c.label << ": one call "
      << (c.completes ? "completes" : "does not complete") << " the interval";
  EXPECT_FALSE(sForcedDuration) << "the counter did not ask for the elapsed time";
  // 0.8 s after the start: a completed interval restarted at the call above,
  // so 0.3 s is too little; otherwise two calls were counted over 0.8 s.
  EXPECT_EQ(c.completes ? "FPS: 2.0" : "FPS: 2.5", counter.CallAt(start + 800 * kMillisecond))
      << KindName(kind) << ", " << c.label << ": the call 0.8 s after the interval start";
}

INSTANTIATE_TEST_SUITE_P(, CounterBoundary,
                         ::testing::Combine(::testing::Values(Kind::kDrawFrameRate,
                                                              Kind::kMultiWin),
                                            ::testing::ValuesIn(kBoundaryCases)),
                         [](const ::testing::TestParamInfo<CounterBoundary::ParamType>& info) {
                           return KindName(std::get<0>(info.param)) + "_" +
                                  std::get<1>(info.param).label;
                         });

class CounterKind : public ::testing::TestWithParam<Kind> {};

TEST_P(CounterKind, CompletingCallIsCountedInItsInterval) {
  Counter counter(GetParam());
  counter.StartInterval();
  const AbsoluteTime start = sNow;
  for (AbsoluteTime k = 1; k < 30; ++k) {
    ASSERT_EQ("FPS: 0.0", counter.CallAt(start + k * kSecond / 60))
        << KindName(GetParam()) << ": call " << k << " at " << k << "/60 s";
  }
  EXPECT_EQ("FPS: 60.0", counter.CallAt(start + 30 * kSecond / 60))
      << KindName(GetParam()) << ": the 30th call, 0.5 s after the start, counts 30 calls";
}

INSTANTIATE_TEST_SUITE_P(, CounterKind, ::testing::Values(Kind::kDrawFrameRate, Kind::kMultiWin),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return KindName(info.param);
                         });

// Four calls over 1.038961 s: 3.85000014 calls a second in double precision,
// 3.84999990 once the elapsed time and the rate go through single precision.
TEST(CounterPrecision, SingleAndDoublePrecisionRoundTheRateApart) {
  struct {
    Kind kind;
    const char* expected;
  } const cases[] = {{Kind::kDrawFrameRate, "FPS: 3.9"}, {Kind::kMultiWin, "FPS: 3.8"}};
  for (const auto& c : cases) {
    Counter counter(c.kind);
    counter.StartInterval();
    const AbsoluteTime start = sNow;
    for (AbsoluteTime us = 1; us <= 3; ++us) counter.CallAt(start + us * 1000);
    EXPECT_EQ(c.expected, counter.CallAt(start + 1038961 * 1000))
        << KindName(c.kind) << ": 4 calls over 1.038961 s";
  }
}

TEST(MultiWinDrawFrameRate, DrawsNothingBeforeItsFirstUpdate) {
  SetClock(sNow + 3000 * kSecond);
  const AbsoluteTime start = sNow;
  char text[19] = "";
  SInt32 frames = 0;
  AbsoluteTime time = start;
  for (AbsoluteTime t : {start, start + 100 * kMillisecond, start + 499999 * 1000}) {
    SetClock(t);
    MultiWinDrawFrameRate(kBase, text, &frames, &time);
    EXPECT_EQ("", DrawnText()) << "at " << (t - start) << " ns, before the first update";
  }
  SetClock(start + 500 * kMillisecond);
  MultiWinDrawFrameRate(kBase, text, &frames, &time);
  EXPECT_EQ("FPS: 8.0", DrawnText()) << "four calls over 0.5 s";
  EXPECT_EQ(0, frames) << "the count after an update";
  EXPECT_EQ(start + 500 * kMillisecond, time) << "the next interval starts at the update";
}

TEST(MultiWinDrawFrameRate, SeparateStorageMakesSeparateCounters) {
  SetClock(sNow + 3000 * kSecond);
  const AbsoluteTime start = sNow;
  char busyText[19] = "";
  char idleText[19] = "";
  SInt32 busyFrames = 0, idleFrames = 0;
  AbsoluteTime busyTime = start, idleTime = start;
  for (AbsoluteTime k = 1; k <= 9; ++k) {
    SetClock(start + k * 50 * kMillisecond);
    MultiWinDrawFrameRate(kBase, busyText, &busyFrames, &busyTime);
  }
  SetClock(start + 500 * kMillisecond);
  MultiWinDrawFrameRate(kBase, idleText, &idleFrames, &idleTime);
  MultiWinDrawFrameRate(kBase, busyText, &busyFrames, &busyTime);
  EXPECT_STREQ("FPS: 2.0", idleText) << "one call of its own over 0.5 s";
  EXPECT_STREQ("FPS: 20.0", busyText) << "ten calls of its own over 0.5 s";
}

// The renderer calls DrawFrameRate for the left eye, then the right, so
// both calls of a frame count into the one counter.
struct EyeCase {
  const char* label;
  AbsoluteTime leftAt, rightAt;  // ms after the interval start
  const char* left;
  const char* right;
};

void PrintTo(const EyeCase& c, std::ostream* os) { *os << c.label; }

class TwoCallsPerFrame : public ::testing::TestWithParam<EyeCase> {};

TEST_P(TwoCallsPerFrame, UpdateShowsFromTheCallThatMakesIt) {
  const EyeCase& c = GetParam();
  Counter counter(Kind::kDrawFrameRate);
  counter.StartInterval();
  const AbsoluteTime start = sNow;
  for (AbsoluteTime ms = 100; ms <= 400; ms += 100) {
    ASSERT_EQ("FPS: 0.0", counter.CallAt(start + ms * kMillisecond)) << "left eye at " << ms;
    ASSERT_EQ("FPS: 0.0", counter.CallAt(start + ms * kMillisecond + 1000)) << "right eye";
  }
  EXPECT_EQ(c.left, counter.CallAt(start + c.leftAt * kMillisecond))
      << c.label << ": the left eye's image";
  EXPECT_EQ(c.right, counter.CallAt(start + c.rightAt * kMillisecond))
      << c.label << ": the right eye's image";
}

const EyeCase kEyeCases[] = {
    // Nine calls when the left eye's completes the interval, ten when the
    // right eye's does.
    {"UpdateOnLeft", 500, 501, "FPS: 18.0", "FPS: 18.0"},
    {"UpdateOnRight", 499, 500, "FPS: 0.0", "FPS: 20.0"},
};

INSTANTIATE_TEST_SUITE_P(, TwoCallsPerFrame, ::testing::ValuesIn(kEyeCases),
                         [](const ::testing::TestParamInfo<EyeCase>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
