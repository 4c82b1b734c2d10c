// The display's refresh counter through GLX_OML_sync_control, for the eye
// lock of frame-sequential output (gl_frame_sequential.cpp): a swap put on
// the next refresh of a given parity, and the count it went on. Only where
// the X server offers the extension, not only the client library: Xvfb and
// Xorg's dummy driver offer none.
#include <GL/glx.h>
#include <GL/glxext.h>

#include <string>

#include "x11/x11.h"

namespace {

class GlxOmlCounter : public GlRefreshCounter {
 public:
  GlxOmlCounter(Display* dpy, GLXDrawable drawable, PFNGLXSWAPBUFFERSMSCOMLPROC swap,
                PFNGLXWAITFORSBCOMLPROC wait)
      : dpy_(dpy), drawable_(drawable), swap_(swap), wait_(wait) {}

  int64_t SwapOnParity(int parity, const std::function<void()>& /*swap*/) override {
    // Target 0 is always past: the swap goes on the next count of that
    // remainder modulo 2.
    const int64_t sbc = swap_(dpy_, drawable_, 0, 2, parity);
    int64_t ust = 0, msc = 0, done = 0;
    if (sbc < 0 || !wait_(dpy_, drawable_, sbc, &ust, &msc, &done)) return -1;
    return msc;
  }

 private:
  Display* dpy_;
  GLXDrawable drawable_;
  PFNGLXSWAPBUFFERSMSCOMLPROC swap_;
  PFNGLXWAITFORSBCOMLPROC wait_;
};

}  // namespace

GlRefreshCounter* X11FindRefreshCounter(std::string* why) {
  Display* dpy = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  if (!dpy || !drawable) {
    *why = "no GLX drawable is current";
    return nullptr;
  }
  const char* kName = "GLX_OML_sync_control";
  if (!CoreListHasWord(glXQueryServerString(dpy, DefaultScreen(dpy), GLX_EXTENSIONS), kName)) {
    *why = "its X server offers no refresh counter, GLX_OML_sync_control";
    return nullptr;
  }
  const GLubyte* swapName = reinterpret_cast<const GLubyte*>("glXSwapBuffersMscOML");
  const GLubyte* waitName = reinterpret_cast<const GLubyte*>("glXWaitForSbcOML");
  auto swap = reinterpret_cast<PFNGLXSWAPBUFFERSMSCOMLPROC>(glXGetProcAddressARB(swapName));
  auto wait = reinterpret_cast<PFNGLXWAITFORSBCOMLPROC>(glXGetProcAddressARB(waitName));
  if (!CoreListHasWord(glXQueryExtensionsString(dpy, DefaultScreen(dpy)), kName) || !swap ||
      !wait) {
    *why = "the OpenGL library cannot use the X server's refresh counter";
    return nullptr;
  }
  return new GlxOmlCounter(dpy, drawable, swap, wait);
}
