// Faults in the test pictures for the self-check to find, linked into a
// copy of the program. STEREOTEST_WRONG_PICTURE=shift draws every
// rectangle of a test picture one pixel to the right (glRecti, which only
// the test pictures call, stands in for the library's); gain hands the
// ghost-cancelling pass gains half as large again as those asked for
// (linked through --wrap=GhostbustShaderGains). Anything else draws right.
#include <GL/gl.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace {

bool Fault(const char* name) {
  const char* fault = std::getenv("STEREOTEST_WRONG_PICTURE");
  return fault && std::strcmp(fault, name) == 0;
}

}  // namespace

extern "C" void glRecti(GLint x1, GLint y1, GLint x2, GLint y2) {
  typedef void (*RectProc)(GLint, GLint, GLint, GLint);
  static RectProc library = reinterpret_cast<RectProc>(dlsym(RTLD_NEXT, "glRecti"));
  const GLint shift = Fault("shift") ? 1 : 0;
  library(x1 + shift, y1, x2 + shift, y2);
}

extern "C" void __real_GhostbustShaderGains(int eye, float gains[3]);
extern "C" void __wrap_GhostbustShaderGains(int eye, float gains[3]) {
  __real_GhostbustShaderGains(eye, gains);
  if (Fault("gain"))
    for (int k = 0; k < 3; ++k) gains[k] *= 1.5f;
}
