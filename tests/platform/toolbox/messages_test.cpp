// The message sink (each case in a child process, since it keeps the last
// message for the life of the process and flushes at exit), ExitToShell,
// the clock and durations.
#include <errno.h>
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "child_process.h"
#include "toolbox.h"

namespace {

// Runs body in a child whose standard error is collected; the child ends
// with exit(0) when body returns.
support::Result RunInChild(void (*body)()) {
  return support::RunFunction(body, support::ChildOptions(), 30.0);
}

void Say(const char* text) {
  Str255 message;
  const size_t n = std::strlen(text);
  message[0] = static_cast<unsigned char>(n);
  std::memcpy(message + 1, text, n);
  DebugStr(message);
}

std::string Line(const std::string& text) {
  return std::string(program_invocation_short_name) + ": " + text + "\n";
}

struct SinkCase {
  const char* name;
  void (*body)();
  std::string expected;
  int exitStatus;
};

TEST(DebugStrTest, RepeatsAreCountedNotPrinted) {
  const std::string repeated2 = Line("last message repeated 2 times");
  const SinkCase cases[] = {
      {"one message", [] { Say("Could not find valid pixel format"); },
       Line("Could not find valid pixel format"), 0},
      {"different messages are all printed",
       [] {
         Say("A");
         Say("B");
       },
       Line("A") + Line("B"), 0},
      {"repeats counted until a different message",
       [] {
         Say("A");
         Say("A");
         Say("A");
         Say("B");
       },
       Line("A") + repeated2 + Line("B"), 0},
      {"only a repeat of the message just before counts",
       [] {
         Say("A");
         Say("B");
         Say("A");
       },
       Line("A") + Line("B") + Line("A"), 0},
      {"a count left at exit is printed",
       [] {
         Say("A");
         Say("A");
         Say("A");
       },
       Line("A") + repeated2, 0},
      {"a count left at ExitToShell is printed",
       [] {
         Say("A");
         Say("A");
         Say("A");
         ExitToShell();
       },
       Line("A") + repeated2, 1},
      {"an empty message", [] { DebugStr(reinterpret_cast<const unsigned char*>("")); }, Line(""),
       0},
  };
  for (const SinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const support::Result run = RunInChild(c.body);
    ASSERT_NE(run.status, -1) << "expected the child to exit: " << support::Describe(run);
    EXPECT_EQ(c.exitStatus, run.status);
    EXPECT_EQ(c.expected, run.err);
  }
}

TEST(DebugStrTest, AMessageOfFullLengthIsPrintedWhole) {
  const support::Result run = RunInChild([] {
    Str255 message;
    message[0] = 255;
    for (int i = 1; i <= 255; ++i) message[i] = static_cast<unsigned char>('a' + i % 26);
    DebugStr(message);
  });
  std::string text;
  for (int i = 1; i <= 255; ++i) text += static_cast<char>('a' + i % 26);
  EXPECT_EQ(Line(text), run.err);
}

TEST(UpTimeTest, NanosecondsOfTheMonotonicClock) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  const UInt64 before = UInt64(t.tv_sec) * 1000000000u + UInt64(t.tv_nsec);
  const AbsoluteTime now = UpTime();
  clock_gettime(CLOCK_MONOTONIC, &t);
  const UInt64 after = UInt64(t.tv_sec) * 1000000000u + UInt64(t.tv_nsec);
  EXPECT_LE(before, now) << "expected CLOCK_MONOTONIC in nanoseconds";
  EXPECT_GE(after, now) << "expected CLOCK_MONOTONIC in nanoseconds";
}

TEST(DurationTest, EdgeValues) {
  constexpr UInt64 us = 1000u;
  constexpr UInt64 ms = 1000000u;
  const AbsoluteTime base = 5000000000u;
  struct Case {
    const char* name;
    UInt64 elapsed;
    Duration expected;
  };
  const Case cases[] = {
      {"no time", 0, 0},
      {"less than a microsecond", 999, 0},
      {"one microsecond", us, -1},
      {"half a millisecond", 500 * us, -500},
      {"2^31 microseconds, the last that fits", (UInt64{1} << 31) * us, INT32_MIN},
      {"one microsecond more counts milliseconds", ((UInt64{1} << 31) + 1) * us, 2147483},
      {"just below the largest count", 0x7FFFFFFEu * ms, 0x7FFFFFFE},
      {"the largest count", 0x7FFFFFFFu * ms, 0x7FFFFFFF},
      {"beyond saturates", 0x80000000u * ms, 0x7FFFFFFF},
      {"far beyond saturates", UINT64_MAX - base, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, AbsoluteDeltaToDuration(base + c.elapsed, base));
  }
  EXPECT_EQ(0, AbsoluteDeltaToDuration(base, base + ms)) << "expected 0 for a negative span";
}

}  // namespace
