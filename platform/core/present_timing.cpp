// The presentation's timing (StereoGetTiming in stereo_picture.h): the
// refresh rate, the stereo frames presented a second, and the refreshes
// missed, counted from the display's refresh counter after each swap where
// there is one, else from the time between swaps against the refresh
// period. The context layer reports each swap; this is arithmetic only.
#include "core/present_timing.h"

#include <cmath>

#include "stereo_picture.h"

namespace {

struct PresentTiming {
  double rateHz = 0;
  int refreshesPerFrame = 1;
  int swapAsked = -1, swapTaken = -1;
  int source = 0;
  long missed = -1;
  bool haveLast = false;
  int64_t lastCount = 0;
  double lastSeconds = 0;
  // The rate of presented stereo frames, over slices of half a second.
  double sliceStart = -1;
  long sliceFrames = 0;
  double framesPerSecond = 0;
};

PresentTiming& Timing() {
  static PresentTiming timing;
  return timing;
}

}  // namespace

void CoreTimingStart(double rateHz, int refreshesPerFrame, int swapAsked, int swapTaken) {
  PresentTiming t;
  t.rateHz = rateHz > 0 ? rateHz : 0;
  t.refreshesPerFrame = refreshesPerFrame < 1 ? 1 : refreshesPerFrame;
  t.swapAsked = swapAsked;
  t.swapTaken = swapTaken;
  Timing() = t;
}

long CoreMissedRefreshes(int64_t before, int64_t after, int refreshesPerFrame, int interval) {
  const int64_t expected = static_cast<int64_t>(refreshesPerFrame) * (interval < 1 ? 1 : interval);
  const int64_t gone = after - before;
  return gone > expected ? static_cast<long>(gone - expected) : 0;
}

void CoreTimingSwapped(double seconds, bool haveCount, int64_t count) {
  PresentTiming& t = Timing();
  const int interval = t.swapTaken >= 0 ? t.swapTaken : 1;
  if (haveCount) {
    if (t.source != 1) t.missed = 0, t.haveLast = false;
    t.source = 1;
    if (t.haveLast)
      t.missed += CoreMissedRefreshes(t.lastCount, count, t.refreshesPerFrame, interval);
    t.lastCount = count;
  } else if (t.rateHz > 0 && interval >= 1) {
    // Without a counter: the refreshes that the time between two swaps
    // spans, beyond the ones a frame takes.
    if (t.source != 2) t.missed = 0, t.haveLast = false;
    t.source = 2;
    if (t.haveLast) {
      const int64_t spanned = std::llround((seconds - t.lastSeconds) * t.rateHz);
      t.missed += CoreMissedRefreshes(0, spanned, t.refreshesPerFrame, interval);
    }
  }
  t.haveLast = true;
  t.lastSeconds = seconds;
  if (t.sliceStart < 0) t.sliceStart = seconds;
  ++t.sliceFrames;
  if (seconds - t.sliceStart >= 0.5) {
    t.framesPerSecond = t.sliceFrames / (seconds - t.sliceStart);
    t.sliceStart = seconds;
    t.sliceFrames = 0;
  }
}

void StereoGetTiming(StereoTiming* timing) {
  const PresentTiming& t = Timing();
  timing->refreshHz = t.rateHz;
  timing->framesPerSecond = t.framesPerSecond;
  timing->missed = t.source == 0 ? -1 : t.missed;
  timing->source = t.source;
  timing->swapAsked = t.swapAsked;
  timing->swapTaken = t.swapTaken;
}
