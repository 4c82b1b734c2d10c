// STEREOTEST_SWAP_EYES: the right eye's image where the left eye's belongs
// and back, for every output, real quad-buffered stereo included, so that
// glasses worn the wrong way round or an emitter of the wrong polarity can
// be told. The eyes are swapped where the program names the buffer it draws
// into; what reads the buffers (the self-check, the presenters) sees them
// as they are. The value is read with the other run options (options.cpp).
#include <GL/gl.h>

#include "internal.h"
#include "stereo_picture.h"

namespace {

// Turned over by the live key s.
bool sFlipped = false;

}  // namespace

Boolean StereoSwapEyes(void) { return PlatformGetOptions().swapEyes != sFlipped; }
void StereoToggleSwapEyes(void) { sFlipped = !sFlipped; }

bool GlSwapEyes(void) { return StereoSwapEyes(); }

GLenum GlSwapEyeName(GLenum name) {
  if (!GlSwapEyes()) return name;
  switch (name) {
    case GL_BACK_LEFT:
      return GL_BACK_RIGHT;
    case GL_BACK_RIGHT:
      return GL_BACK_LEFT;
    case GL_FRONT_LEFT:
      return GL_FRONT_RIGHT;
    case GL_FRONT_RIGHT:
      return GL_FRONT_LEFT;
    case GL_LEFT:
      return GL_RIGHT;
    case GL_RIGHT:
      return GL_LEFT;
    default:
      return name;
  }
}
