// Helpers of the context-layer tests: the program's attribute list, the
// pending error as a text, and this test binary run again as a child with
// another environment, so that a case sees SDL start afresh.
#ifndef STEREOTEST_TESTS_AGL_TEST_SUPPORT_H
#define STEREOTEST_TESTS_AGL_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "agl.h"
#include "child_process.h"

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
