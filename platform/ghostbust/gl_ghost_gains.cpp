// The gains that the ghost-cancelling pass hands to its fragment program,
// an eye's at a time: a function of its own, so that a test's copy of the
// program can hand it wrong ones (the linker's --wrap) and see the
// self-check fail.
#include "check/check.h"
#include "ghostbust/ghostbust.h"
#include "outputs/outputs.h"
#include "stereo_picture.h"

extern "C" void GhostbustShaderGains(int eye, float gains[3]) {
  float lr[3], rl[3];
  StereoGhostGains(lr, rl);
  for (int k = 0; k < 3; ++k) gains[k] = eye == 0 ? lr[k] : rl[k];
}
