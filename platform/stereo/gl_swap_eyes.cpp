// STEREOTEST_SWAP_EYES: the right eye's image where the left eye's belongs
// and back, for every output, real quad-buffered stereo included, so that
// glasses worn the wrong way round or an emitter of the wrong polarity can
// be told. The eyes are swapped where the program names the buffer it draws
// into; what reads the buffers (the self-check, the presenters) sees them
// as they are.
#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

#include "stereo/gl_stereo_outputs.h"

namespace {

bool sSwapEyes = false;

}  // namespace

bool GlSwapEyesFromEnv(void) {
  const char* value = std::getenv("STEREOTEST_SWAP_EYES");
  sSwapEyes = false;
  if (!value || !*value || std::strcmp(value, "0") == 0) return true;
  if (std::strcmp(value, "1") == 0) {
    sSwapEyes = true;
    return true;
  }
  AglRaiseError(AGL_BAD_VALUE, "STEREOTEST_SWAP_EYES is '" + AglShowValue(value) +
                                   "'; 1 swaps the eyes, and unset, empty or 0 keeps them");
  return false;
}

bool GlSwapEyes(void) { return sSwapEyes; }

GLenum GlSwapEyeName(GLenum name) {
  if (!sSwapEyes) return name;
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
