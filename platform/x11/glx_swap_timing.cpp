// What the timing picture asks of GLX about the current drawable: its
// refresh count after a swap (GLX_OML_sync_control, offered by the X
// server, not only the client library; Xvfb and Xorg's dummy driver offer
// none), and the swap interval the driver took (GLX_EXT_swap_control's
// GLX_SWAP_INTERVAL_EXT: SDL's own call answers 0 on GLX whether or not the
// driver took it).
#include <GL/glx.h>
#include <GL/glxext.h>

#include <string>

#include "x11/x11.h"

namespace {

bool (*sScripted)(int64_t*) = nullptr;

}  // namespace

void X11SetRefreshCountForTesting(bool (*count)(int64_t*)) { sScripted = count; }

bool X11ReadRefreshCount(int64_t* count) {
  if (sScripted) return sScripted(count);
  Display* dpy = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  if (!dpy || !drawable) return false;
  static Display* checked = nullptr;
  static PFNGLXGETSYNCVALUESOMLPROC values = nullptr;
  if (checked != dpy) {
    checked = dpy;
    values = nullptr;
    const char* kName = "GLX_OML_sync_control";
    if (CoreListHasWord(glXQueryServerString(dpy, DefaultScreen(dpy), GLX_EXTENSIONS), kName) &&
        CoreListHasWord(glXQueryExtensionsString(dpy, DefaultScreen(dpy)), kName))
      values = reinterpret_cast<PFNGLXGETSYNCVALUESOMLPROC>(
          glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXGetSyncValuesOML")));
  }
  int64_t ust = 0, msc = 0, sbc = 0;
  if (!values || !values(dpy, drawable, &ust, &msc, &sbc)) return false;
  *count = msc;
  return true;
}

bool X11SwapIntervalTaken(int* interval, std::string* why) {
  Display* dpy = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  if (!dpy || !drawable) {
    *why = "no GLX drawable is current";
    return false;
  }
  if (!CoreListHasWord(glXQueryExtensionsString(dpy, DefaultScreen(dpy)), "GLX_EXT_swap_control")) {
    *why = "the OpenGL library offers no GLX_EXT_swap_control to read it back";
    return false;
  }
  unsigned int value = 0;
  glXQueryDrawable(dpy, drawable, GLX_SWAP_INTERVAL_EXT, &value);
  *interval = static_cast<int>(value);
  return true;
}
