// The size a window really has on the server, which a compositor may keep
// at the desktop's after a mode switch; and where a window's drawing area
// is on the X screen, for the outputs whose
// rows, columns or cells keep their parity on the screen as a window moves.
// Asked of the server at each presented frame: SDL's own idea of the
// position follows the configure events it reads, and a window manager that
// moves its frame sends the window only the synthetic event it chooses to.
// The server's translation to the root window is exact with or without a
// window manager and its decorations, and at the frame that is drawn.
//
// Left out: a window on an X screen other than the display's default one
// (SDL opens its windows on the default screen).
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "x11/x11.h"
#include "x11/x11_outputs.h"
#include "x11/xlib.h"

bool X11WindowOf(SDL_Window* window, Display** dpy, ::Window* xwindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  *dpy = info.info.x11.display;
  *xwindow = info.info.x11.window;
  return true;
}

bool X11WindowOnRoot(SDL_Window* window, int* x, int* y) {
  Display* dpy = nullptr;
  ::Window xwindow = 0, child = 0;
  return X11WindowOf(window, &dpy, &xwindow) &&
         XTranslateCoordinates(dpy, xwindow, DefaultRootWindow(dpy), 0, 0, x, y, &child) != 0;
}

bool X11WindowSize(SDL_Window* window, int* width, int* height, bool* xwayland) {
  Display* dpy = nullptr;
  ::Window xwindow = 0, root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!X11WindowOf(window, &dpy, &xwindow) ||
      !XGetGeometry(dpy, xwindow, &root, &x, &y, &w, &h, &border, &depth))
    return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  if (xwayland) *xwayland = X11IsXwayland(dpy);
  return true;
}

void X11AskForFullScreenState(SDL_Window* window) {
  Display* dpy = nullptr;
  ::Window xwindow = 0;
  if (!X11WindowOf(window, &dpy, &xwindow)) return;
  // Read by a window manager as the window is mapped: the window covers
  // the monitor it is on, with no frame.
  const Atom state = XInternAtom(dpy, "_NET_WM_STATE", False);
  const Atom fullScreen = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
  XChangeProperty(dpy, xwindow, state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&fullScreen), 1);
  XFlush(dpy);
}
