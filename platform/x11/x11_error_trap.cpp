// The one way the platform layer catches X errors: a trap that lives for
// the requests it covers, keeps the first error it sees, and puts the
// process's handler back at its end. Traps nest; an inner trap's errors
// are its own.
#include <string>

#include "x11/xlib.h"

namespace {

// The first error caught by the innermost trap.
struct Caught {
  int code = 0;
  int request = 0, minor = 0;
  Display* display = nullptr;
  char text[96] = "";
};

Caught sCaught;

int X11KeepFirstError(Display* display, XErrorEvent* event) {
  // Only the first: later ones tend to follow from it.
  if (sCaught.code != 0) return 0;
  sCaught.code = event->error_code;
  sCaught.request = event->request_code;
  sCaught.minor = event->minor_code;
  sCaught.display = display;
  sCaught.text[0] = '\0';
  XGetErrorText(display, event->error_code, sCaught.text, sizeof sCaught.text);
  return 0;
}

}  // namespace

struct X11ErrorTrap::Outer {
  Caught caught;
  XErrorHandler handler;
};

X11ErrorTrap::X11ErrorTrap(Display* dpy) : dpy_(dpy), outer_(new Outer) {
  // Errors of earlier requests are the earlier handler's.
  if (dpy_) XSync(dpy_, False);
  outer_->caught = sCaught;
  sCaught = Caught();
  outer_->handler = XSetErrorHandler(X11KeepFirstError);
}

X11ErrorTrap::~X11ErrorTrap() {
  if (dpy_) XSync(dpy_, False);
  XSetErrorHandler(outer_->handler);
  sCaught = outer_->caught;
}

int X11ErrorTrap::Code() {
  if (dpy_) XSync(dpy_, False);
  return sCaught.code;
}

std::string X11ErrorTrap::Text(SDL_Window* window) {
  // A trap set before SDL opened its connection learns it from the window.
  if (!dpy_ && window) {
    ::Window xwindow = 0;
    Display* dpy = nullptr;
    if (X11WindowOf(window, &dpy, &xwindow)) dpy_ = dpy;
  }
  // Errors of requests still on their way belong to this trap too.
  if (Code() == 0) return "";
  // Extensions have their request codes handed out by the server.
  int opcode = 0, event = 0, error = 0;
  const bool glx =
      XQueryExtension(sCaught.display, "GLX", &opcode, &event, &error) && opcode == sCaught.request;
  const std::string request =
      glx ? "GLX request " + std::to_string(sCaught.minor)
          : "request " + std::to_string(sCaught.request) + "." + std::to_string(sCaught.minor);
  return CoreShowValue(sCaught.text) + " in " + request;
}
