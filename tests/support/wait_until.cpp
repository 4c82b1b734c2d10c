#include "wait_until.h"

#include <cstdio>

#include "child_process.h"

namespace support {

namespace {

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

}  // namespace

::testing::AssertionResult WaitUntil(const std::string& what, double seconds,
                                     const std::function<bool()>& done, double every) {
  if (PollUntil(seconds, done, every)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "waited " << Seconds(seconds) << " for " << what;
}

::testing::AssertionResult HoldsFor(const std::string& what, double seconds,
                                    const std::function<bool()>& holds, double every) {
  const double start = Now();
  const double deadline = start + seconds;
  for (;;) {
    if (!holds())
      return ::testing::AssertionFailure() << what << " no longer held after "
                                           << Seconds(Now() - start) << " of " << Seconds(seconds);
    const double left = deadline - Now();
    if (left <= 0) return ::testing::AssertionSuccess();
    SleepSeconds(left < every ? left : every);
  }
}

WindowId WaitForWindowOf(XDisplay& x, pid_t pid, double seconds, bool inTree) {
  WindowId window = 0;
  WaitUntil("the program's window", seconds, [&] {
    window = inTree ? x.ViewableWindowInTreeOf(pid) : x.ViewableWindowOf(pid);
    return window != 0;
  });
  return window;
}

}  // namespace support
