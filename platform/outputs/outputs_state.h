// What the outputs folder keeps from one call to the next, in one place:
// the GL entry points of the stereo part (gl_stereo_emulation.cpp), the
// live key's swap of the eyes (gl_swap_eyes.cpp) and a test's refresh
// counter (gl_frame_sequential.cpp). What belongs to one context (its pair,
// its frame-sequential presentation, which of the pairs the program's draws
// are routed to, dual's eye places through its display session) is the
// context layer's. Inside the folder only.
#ifndef STEREOTEST_PLATFORM_OUTPUTS_OUTPUTS_STATE_H
#define STEREOTEST_PLATFORM_OUTPUTS_OUTPUTS_STATE_H

#include "outputs/gl_procs.h"
#include "outputs/outputs.h"

struct OutputsState {
  // Looked up once, while the first context that needs them is current:
  // GLX hands out the same entry points for every context.
  GlEmuProcs gl = {};
  bool glLoaded = false;
  // The eyes turned over by the live key s.
  bool eyesTurned = false;
  // The counter frame-sequential output takes in place of the display's.
  GlRefreshCounter* injectedCounter = nullptr;
};

// Constant-initialised: safe to use at any time, before main too.
OutputsState& OutputsKept(void);

#endif  // STEREOTEST_PLATFORM_OUTPUTS_OUTPUTS_STATE_H
