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
#include "outputs/outputs_state.h"

void OutputSeqSetRefreshCounter(GlRefreshCounter* counter) {
  OutputsKept().injectedCounter = counter;
}

void OutputSeqStart(GlSeqPresentation* seq, GlRefreshCounter* displayCounter,
                    const std::string& why) {
  delete seq->owned;
  *seq = GlSeqPresentation();
  seq->started = true;
  if (OutputsKept().injectedCounter) {
    delete displayCounter;
    seq->counter = OutputsKept().injectedCounter;
  } else {
    seq->counter = seq->owned = displayCounter;
  }
  if (!seq->counter)
    CoreSay("frame-sequential: the eye order cannot be locked on this display (" + why +
            "); it runs unlocked, and a missed refresh may swap the eyes");
}

void OutputSeqSwap(GlSeqPresentation* seq, int frame, const std::function<void()>& swap) {
  if (!seq->counter) {
    swap();
    return;
  }
  const int64_t count = seq->counter->SwapOnParity(frame % 2, swap);
  // Each refresh between two frames showed the earlier one again.
  if (count >= 0 && seq->lastCount >= 0 && count > seq->lastCount + 1)
    seq->missed += count - seq->lastCount - 1;
  if (count >= 0) seq->lastCount = count;
}

void OutputSeqEnd(GlSeqPresentation* seq) {
  if (seq->counter) {
    CoreSay("frame-sequential: " + std::to_string(seq->missed) +
            (seq->missed == 1 ? " refresh was" : " refreshes were") +
            " missed, each showing one eye again");
  }
  seq->counter = nullptr;
  seq->started = false;
  delete seq->owned;
  seq->owned = nullptr;
}
