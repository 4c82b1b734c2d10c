// A fault for the self-check to find: linked into a copy of the program,
// this stands in for the OpenGL library's glDrawBuffer below the emulation,
// so that the back buffers are routed as a faulty driver might route them.
// STEREOTEST_CROSSED_EYES=swap sends each eye into the other's buffer;
// merge sends both into the left one. Anything else leaves them alone.
#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

extern "C" void glDrawBuffer(GLenum mode) {
  typedef void (*DrawBufferProc)(GLenum);
  static DrawBufferProc library =
      reinterpret_cast<DrawBufferProc>(dlsym(RTLD_NEXT, "glDrawBuffer"));
  const char* fault = std::getenv("STEREOTEST_CROSSED_EYES");
  const bool swap = fault && std::strcmp(fault, "swap") == 0;
  const bool merge = fault && std::strcmp(fault, "merge") == 0;
  if (mode == GL_COLOR_ATTACHMENT0 && swap) {
    mode = GL_COLOR_ATTACHMENT1;
  } else if (mode == GL_COLOR_ATTACHMENT1 && (swap || merge)) {
    mode = GL_COLOR_ATTACHMENT0;
  }
  library(mode);
}
