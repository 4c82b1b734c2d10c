// Elapsed time between two clock readings as a Duration. Shared by the real
// toolbox and the scripted one, so that both count time alike.
#include "toolbox.h"

Duration AbsoluteDeltaToDuration(AbsoluteTime leftAbsoluteTime, AbsoluteTime rightAbsoluteTime) {
  if (leftAbsoluteTime <= rightAbsoluteTime) return 0;
  const UInt64 nanoseconds = leftAbsoluteTime - rightAbsoluteTime;
  const UInt64 microseconds = nanoseconds / 1000u;
  // Negative microseconds while they fit; -2^31 is the last that does.
  if (microseconds <= UInt64{1} << 31)
    return static_cast<Duration>(-static_cast<int64_t>(microseconds));
  const UInt64 milliseconds = nanoseconds / 1000000u;
  if (milliseconds >= 0x7FFFFFFFu) return 0x7FFFFFFF;
  return static_cast<Duration>(milliseconds);
}
