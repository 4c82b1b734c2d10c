// Ghost cancelling (--ghostbust): the gains applied to both back buffers
// before the presentation, and checked by the self-check. Uses the core,
// the outputs' GL state and the check.
#ifndef STEREOTEST_PLATFORM_GHOSTBUST_GHOSTBUST_H
#define STEREOTEST_PLATFORM_GHOSTBUST_GHOSTBUST_H

#include "core/core.h"

// ---- Ghost cancelling (gl_ghostbust.cpp) -------------------------------------

// Applies --ghostbust's gains to both back buffers of the current context,
// of width x height pixels; with check, compares the result with the
// formula and adds the "ghostbust:" line to the self-check's report.
void GlGhostbust(int width, int height, bool check);
// The raised black level (the largest gain), and one corrected 8-bit value
// as the formula gives it from the eye's and the other eye's values.
float GlGhostBlack(const float gains[2][3]);
int GlGhostExpected(int self, int other, float gain, float black);
// At the end of the stereo context: the gains in use on standard output,
// in the option's own form; the pass's objects deleted (context current).
void GlGhostEnd(void);

#endif
