// Helpers of the context-layer tests: the program's attribute list, the
// pending error as a text, a context opened and closed full screen as the
// program does it, each eye painted so that a squeeze, a shift or a flip
// shows, and this test binary run again as a child with another
// environment, so that a case sees SDL start afresh.
#ifndef STEREOTEST_TESTS_AGL_TEST_SUPPORT_H
#define STEREOTEST_TESTS_AGL_TEST_SUPPORT_H

#include <GL/gl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "agl.h"
#include "child_process.h"
#include "eye_picture.h"

namespace agltest {

// The attribute list the program passes.
inline const GLint* ProgramAttributes() {
  static const GLint attribs[] = {AGL_RGBA,   AGL_DOUBLEBUFFER, AGL_ACCELERATED,
                                  AGL_STEREO, AGL_FULLSCREEN,   AGL_PIXEL_SIZE,
                                  32,         AGL_NONE};
  return attribs;
}

inline std::string AglText() {
  const GLenum code = aglGetError();
  return std::to_string(code) + " " + reinterpret_cast<const char*>(aglErrorString(code));
}

// A context of the pixel format attribs choose on the main device; null,
// with why said, when either fails. The pixel format is destroyed straight
// after the context is made, earlier than the program does it: the context
// must not depend on it.
inline AGLContext CreateContext(std::string* why, const GLint* attribs = ProgramAttributes()) {
  GDHandle device = GetMainDevice();
  AGLPixelFormat format = aglChoosePixelFormat(&device, 1, attribs);
  if (!format) {
    *why = "no pixel format: " + AglText();
    return nullptr;
  }
  AGLContext ctx = aglCreateContext(format, nullptr);
  aglDestroyPixelFormat(format);
  if (!ctx) *why = "no context: " + AglText();
  return ctx;
}

// With STEREO_EMULATION set to emulation, such a context full screen at
// 640x480 and current; null, with why said, when a step fails.
inline AGLContext OpenFullScreen(const char* emulation, std::string* why,
                                 const GLint* attribs = ProgramAttributes()) {
  setenv("STEREO_EMULATION", emulation, 1);
  AGLContext ctx = CreateContext(why, attribs);
  if (!ctx) return nullptr;
  if (!aglSetFullScreen(ctx, 640, 480, 0, 0) || !aglSetCurrentContext(ctx)) {
    *why = "no full-screen current context: " + AglText();
    aglDestroyContext(ctx);
    return nullptr;
  }
  return ctx;
}

// Leaves full screen and destroys ctx, as the program does at its end.
inline void CloseFullScreen(AGLContext ctx) {
  if (!ctx) return;
  aglSetDrawable(ctx, nullptr);
  aglSetCurrentContext(nullptr);
  aglDestroyContext(ctx);
}

// Each eye its background colour with its square's colour in the top-right
// quadrant of 640x480.
inline void PaintEye(GLenum buffer, int eye) {
  const EyeColour& base = kEyePictures[eye].background;
  const EyeColour& mark = kEyePictures[eye].square;
  glDrawBuffer(buffer);
  glClearColor(base.red, base.green, base.blue, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(320, 240, 320, 240);
  glClearColor(mark.red, mark.green, mark.blue, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

// Runs this binary again with args and the environment changed; how it
// ended and what it wrote.
inline support::Result RunSelf(const std::vector<std::string>& args,
                               const support::EnvChanges& env) {
  support::ChildOptions options;
  options.args = args;
  options.env = env;
  return support::Run("/proc/self/exe", options, 60.0);
}

}  // namespace agltest

#endif
