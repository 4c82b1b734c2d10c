// A fault for the self-check to find on a quad-buffered context: loaded
// into the program with LD_PRELOAD, this glDrawBuffer comes before the
// OpenGL library's and sends GL_BACK_RIGHT to GL_BACK_LEFT, as a driver
// whose right back buffer is not really there might. Every other buffer
// goes through unchanged.
#include <GL/gl.h>
#include <dlfcn.h>

extern "C" void glDrawBuffer(GLenum mode) {
  typedef void (*DrawBufferProc)(GLenum);
  static DrawBufferProc library =
      reinterpret_cast<DrawBufferProc>(dlsym(RTLD_NEXT, "glDrawBuffer"));
  library(mode == GL_BACK_RIGHT ? GL_BACK_LEFT : mode);
}
