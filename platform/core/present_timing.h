// The timing of the presentation (present_timing.cpp), which the
// overlay's timing line reads.
#ifndef STEREOTEST_PLATFORM_CORE_PRESENT_TIMING_H
#define STEREOTEST_PLATFORM_CORE_PRESENT_TIMING_H

#include <stdint.h>

// The timing of the presentation, started with the display's refresh rate
// (0 unknown), the refreshes one stereo frame takes (2 for frame-sequential),
// the swap interval asked for and as read back (-1 for none or not known).
void CoreTimingStart(double rateHz, int refreshesPerFrame, int swapAsked, int swapTaken);
// After each stereo frame's swap: the time in seconds, and the display's
// refresh count when it has one.
void CoreTimingSwapped(double seconds, bool haveCount, int64_t count);
// The refreshes missed between two frames put on the screen at refresh
// counts before and after: those beyond the frame's own.
long CoreMissedRefreshes(int64_t before, int64_t after, int refreshesPerFrame, int interval);

#endif
