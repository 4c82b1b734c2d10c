// STEREOTEST_SWAP_EYES: the right eye's image where the left eye's belongs
// and back, for every output, real quad-buffered stereo included, so that
// glasses worn the wrong way round or an emitter of the wrong polarity can
// be told. The eyes are swapped where the program names the buffer it draws
// into; what reads the buffers (the self-check, the presenters) sees them
// as they are. The value is read with the other run options (options.cpp).
//
// STEREOTEST_FLIP_LEFT and STEREOTEST_FLIP_RIGHT mirror an eye's image
// left-right, upside-down or both, for a half-mirror rig or a rear
// projector: an emulated output's presenter samples that eye mirrored; real
// quad-buffered stereo's back buffer is mirrored in place before the swap,
// through a framebuffer of its own. The eye code is mirrored with the rest
// of the picture. A flip belongs to the eye it is shown to: with swapped
// eyes, --flip-left mirrors what the left eye sees, the right eye's drawing.
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

#include "outputs/gl_procs.h"
#include "outputs/gl_state_guard.h"
#include "outputs/outputs.h"
#include "outputs/outputs_state.h"
#include "stereo_picture.h"

extern "C" {
void __real_glDrawBuffer(GLenum mode);
void __real_glReadBuffer(GLenum mode);
void __real_glGetIntegerv(GLenum pname, GLint* data);
void __real_glGetBooleanv(GLenum pname, GLboolean* data);
}

Boolean StereoSwapEyes(void) { return CoreGetOptions().swapEyes != OutputsKept().eyesTurned; }
void StereoToggleSwapEyes(void) { OutputsKept().eyesTurned = !OutputsKept().eyesTurned; }

bool OutputSwapEyes(void) { return StereoSwapEyes(); }

GLenum OutputSwapEyeName(GLenum name) {
  if (!OutputSwapEyes()) return name;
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

int OutputEyeFlip(const int flip[2], int eye) { return flip[eye == 0 ? 0 : 1]; }

void OutputMirrorBackBuffer(GLenum buffer, int width, int height, int flip) {
  if (flip == 0 || width <= 0 || height <= 0) return;
  std::string why;
  if (!OutputEmuSupported(&why)) {
    // Said once: the frames go on unmirrored.
    static bool said = false;
    if (!said) CoreRaiseError(AGL_BAD_CONTEXT, "the eye cannot be mirrored: " + why);
    said = true;
    return;
  }
  const GlEmuProcs& gl = OutputEmuGl();
  GLint unit = GL_TEXTURE0;
  __real_glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  // The window's own read and draw buffers, which the copies use.
  GlStateGuard guard;
  guard.Framebuffers()
      .Texture2DOn(static_cast<GLenum>(unit))
      .ReadBufferOf(0)
      .DrawBufferOf(0)
      .Enabled(GL_SCISSOR_TEST)
      .ColorMask();
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  // The eye copied out mirrored, then back as it is: a blit within one
  // buffer whose areas overlap has no defined result.
  GLuint copy = 0, colour = 0;
  glGenTextures(1, &colour);
  glBindTexture(GL_TEXTURE_2D, colour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl.GenFramebuffers(1, &copy);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, copy);
  gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  __real_glReadBuffer(buffer);
  const bool x = (flip & kFlipX) != 0, y = (flip & kFlipY) != 0;
  gl.BlitFramebuffer(0, 0, width, height, x ? width : 0, y ? height : 0, x ? 0 : width,
                     y ? 0 : height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, copy);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  __real_glDrawBuffer(buffer);
  gl.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);

  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl.DeleteFramebuffers(1, &copy);
  glDeleteTextures(1, &colour);
}
