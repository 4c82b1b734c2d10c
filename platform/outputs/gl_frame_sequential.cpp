// Frame-sequential output, for shutter glasses without a quad-buffer
// driver: each stereo frame is shown as two full-screen frames, the left
// eye's then the right eye's. Where the display offers a refresh counter
// (the X11 part finds GLX_OML_sync_control's), the left eye always goes on
// an even count, so that a missed refresh shows one eye again instead of
// swapping the eyes for good; the missed refreshes are counted and said at
// the end. Elsewhere the order cannot be locked, which is said once at the
// start. Its frames are presented as every output's are
// (gl_stereo_emulation.cpp), each eye by the output's presenter; here they
// are put on the screen.
#include <string>

#include "outputs/outputs.h"

namespace {

GlRefreshCounter* sInjected = nullptr;
GlRefreshCounter* sCounter = nullptr;  // the one in use; null: unlocked
GlRefreshCounter* sOwned = nullptr;    // the display's, deleted at the end
bool sStarted = false;
int64_t sLastCount = -1;
long sMissed = 0;

}  // namespace

void GlSeqSetRefreshCounter(GlRefreshCounter* counter) { sInjected = counter; }

long GlSeqMissedRefreshes(void) { return sMissed; }

bool GlSeqLocked(void) { return sCounter != nullptr; }

bool GlSeqStarted(void) { return sStarted; }

void GlSeqStart(GlRefreshCounter* displayCounter, const std::string& why) {
  sStarted = true;
  delete sOwned;
  sOwned = nullptr;
  sLastCount = -1;
  sMissed = 0;
  if (sInjected) {
    delete displayCounter;
    sCounter = sInjected;
  } else {
    sCounter = sOwned = displayCounter;
  }
  if (!sCounter)
    PlatformSay("frame-sequential: the eye order cannot be locked on this display (" + why +
                "); it runs unlocked, and a missed refresh may swap the eyes");
}

void GlSeqSwap(int frame, const std::function<void()>& swap) {
  if (!sCounter) {
    swap();
    return;
  }
  const int64_t count = sCounter->SwapOnParity(frame % 2, swap);
  // Each refresh between two frames showed the earlier one again.
  if (count >= 0 && sLastCount >= 0 && count > sLastCount + 1) sMissed += count - sLastCount - 1;
  if (count >= 0) sLastCount = count;
}

void GlSeqEnd(void) {
  if (sCounter) {
    PlatformSay("frame-sequential: " + std::to_string(sMissed) +
                (sMissed == 1 ? " refresh was" : " refreshes were") +
                " missed, each showing one eye again");
  }
  sCounter = nullptr;
  sStarted = false;
  delete sOwned;
  sOwned = nullptr;
}
