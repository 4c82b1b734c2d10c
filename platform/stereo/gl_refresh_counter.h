// The display's refresh counter as frame-sequential output uses it to keep
// the left eye on even refreshes. The layer finds GLX_OML_sync_control's
// counter where the X server offers it; tests put in a scripted one.
#ifndef STEREOTEST_PLATFORM_STEREO_GL_REFRESH_COUNTER_H
#define STEREOTEST_PLATFORM_STEREO_GL_REFRESH_COUNTER_H

#include <stdint.h>

#include <functional>

class GlRefreshCounter {
 public:
  virtual ~GlRefreshCounter() = default;
  // Puts the window's back buffer on the screen at the first refresh to
  // come whose count has that parity (0 even, 1 odd) and gives that count.
  // swap is the plain, unlocked swap, for a counter that has none of its own.
  virtual int64_t SwapOnParity(int parity, const std::function<void()>& swap) = 0;
};

// The counter frame-sequential output uses from the next start on instead
// of looking for the display's own; null goes back to looking.
void GlSeqSetRefreshCounter(GlRefreshCounter* counter);
// The refreshes missed since the last start: each refresh that went by
// between two successive frames, showing one eye again.
long GlSeqMissedRefreshes(void);
// True when the eye order is locked to a counter.
bool GlSeqLocked(void);

#endif
