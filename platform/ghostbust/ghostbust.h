// Ghost cancelling (--ghostbust): the gains applied to both back buffers
// before the presentation, and checked by the self-check. Uses the core,
// the outputs' GL state and the check.
#ifndef STEREOTEST_PLATFORM_GHOSTBUST_GHOSTBUST_H
#define STEREOTEST_PLATFORM_GHOSTBUST_GHOSTBUST_H

#include <GL/gl.h>

#include "core/messages.h"
#include "core/picture_state.h"

// ---- Ghost cancelling (gl_ghostbust.cpp) -------------------------------------

// The pass's GL objects, made at the first pass: the stereo context's own,
// kept with it by the context layer.
struct GlGhostObjects {
  GLuint textures[2] = {0, 0};
  GLuint program = 0;
  int width = 0, height = 0;
  // Said once that the pass cannot be made: no more tries.
  bool failed = false;
};

// Applies --ghostbust's gains to both back buffers of the current context,
// whose objects are given, of width x height pixels; with check, compares
// the result with the formula and adds the "ghostbust:" line to the
// self-check's report.
void GhostbustPass(GlGhostObjects* objects, int width, int height, bool check);
// The raised black level (the largest gain), and one corrected 8-bit value
// as the formula gives it from the eye's and the other eye's values.
float GhostbustBlack(const float gains[2][3]);
int GhostbustExpected(int self, int other, float gain, float black);
// At the end of the stereo context: the gains in use on standard output,
// in the option's own form; the context's objects deleted (it is current).
void GhostbustEnd(GlGhostObjects* objects);

#endif
