#include "x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "child_process.h"

namespace support {

namespace {

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

XDisplay::XDisplay() {
  XSetErrorHandler(IgnoreXError);
  display_ = XOpenDisplay(nullptr);
}

XDisplay::~XDisplay() {
  if (display_) XCloseDisplay(display_);
}

Mode XDisplay::CurrentMode() {
  Mode mode;
  if (!display_) return mode;
  XRRScreenResources* resources =
      XRRGetScreenResourcesCurrent(display_, DefaultRootWindow(display_));
  for (int i = 0; resources && i < resources->ncrtc && mode.size.empty(); ++i) {
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(display_, resources, resources->crtcs[i]);
    if (crtc && crtc->mode != None) {
      mode.size = std::to_string(crtc->width) + "x" + std::to_string(crtc->height);
      for (int m = 0; m < resources->nmode; ++m) {
        const XRRModeInfo& info = resources->modes[m];
        if (info.id == crtc->mode && info.hTotal && info.vTotal)
          mode.rate = static_cast<double>(info.dotClock) /
                      (static_cast<double>(info.hTotal) * static_cast<double>(info.vTotal));
      }
    }
    if (crtc) XRRFreeCrtcInfo(crtc);
  }
  if (resources) XRRFreeScreenResources(resources);
  return mode;
}

std::string XDisplay::WaitForMode(const std::string& size, double seconds) {
  std::string now;
  PollUntil(seconds, [&] { return (now = CurrentMode().size) == size; });
  return now;
}

WindowId XDisplay::ViewableWindowOf(pid_t pid) {
  if (!display_) return None;
  Window rootReturn, parent, *children = nullptr;
  unsigned count = 0;
  Window found = None;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &rootReturn, &parent, &children, &count))
    return None;
  for (unsigned i = 0; i < count && found == None; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, children[i], &attributes) &&
        attributes.map_state == IsViewable && PidOf(children[i]) == pid)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

WindowId XDisplay::ViewableWindowBelow(WindowId top, pid_t pid) {
  Window rootReturn, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, top, &rootReturn, &parent, &children, &count)) return None;
  Window found = None;
  for (unsigned i = 0; i < count && found == None; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, children[i], &attributes) ||
        attributes.map_state != IsViewable)
      continue;
    found = PidOf(children[i]) == pid ? children[i] : ViewableWindowBelow(children[i], pid);
  }
  if (children) XFree(children);
  return found;
}

WindowId XDisplay::ViewableWindowInTreeOf(pid_t pid) {
  return display_ ? ViewableWindowBelow(DefaultRootWindow(display_), pid) : None;
}

long XDisplay::PidOf(WindowId window) {
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
      data && items == 1 && format == 32)
    pid = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return pid;
}

bool XDisplay::OffersDeleteWindow(WindowId window) {
  const Atom deleteWindow = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  Atom* protocols = nullptr;
  int count = 0;
  bool offered = false;
  if (XGetWMProtocols(display_, window, &protocols, &count)) {
    for (int i = 0; i < count; ++i) offered = offered || protocols[i] == deleteWindow;
    XFree(protocols);
  }
  return offered;
}

void XDisplay::RequestClose(WindowId window) {
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XSync(display_, False);
}

WindowId XDisplay::MapFocusedWindow(int x, int y) {
  if (!display_) return 0;
  const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, 200, 150,
                                            0, 0, WhitePixel(display_, DefaultScreen(display_)));
  XMapRaised(display_, window);
  XSync(display_, False);
  Focus(window);
  return window;
}

void XDisplay::Focus(WindowId window) {
  if (!display_) return;
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
}

std::string XDisplay::LitOutput() {
  if (!display_) return "";
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(display_, DefaultRootWindow(display_));
  std::string name;
  for (int i = 0; res && i < res->noutput && name.empty(); ++i) {
    XRROutputInfo* info = XRRGetOutputInfo(display_, res, res->outputs[i]);
    if (info && info->crtc != None) name = info->name;
    if (info) XRRFreeOutputInfo(info);
  }
  if (res) XRRFreeScreenResources(res);
  return name;
}

void XDisplay::ListenForCrtcChanges() {
  if (!display_) return;
  XRRSelectInput(display_, DefaultRootWindow(display_), RRCrtcChangeNotifyMask);
  XSync(display_, False);
}

int XDisplay::CrtcChanges(double seconds) {
  if (!display_) return -1;
  int eventBase = 0, errorBase = 0;
  if (!XRRQueryExtension(display_, &eventBase, &errorBase)) return -1;
  int changes = 0;
  for (double waited = 0;; waited += 0.05) {
    XSync(display_, False);
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == eventBase + RRNotify &&
          reinterpret_cast<XRRNotifyEvent*>(&event)->subtype == RRNotify_CrtcChange)
        ++changes;
    }
    if (waited >= seconds) return changes;
    usleep(50000);
  }
}

Mode CurrentMode() { return XDisplay().CurrentMode(); }

std::string WaitForMode(const std::string& size, double seconds) {
  std::string now;
  PollUntil(seconds, [&] { return (now = CurrentMode().size) == size; });
  return now;
}

void RestoreMode(const std::string& size) {
  // xrandr -s scales the screen's size in millimetres with the mode and
  // rounds it down; after a few, the overlay's font would be sized for a
  // screen of a millimetre or two.
  RunCommand("xrandr -s " + size + " && xrandr --dpi 96");
}

pid_t ServerPid() {
  const char* display = getenv("DISPLAY");
  if (!display || display[0] != ':') return -1;
  const std::string path = "/tmp/.X11-unix/X" + std::string(display + 1, strcspn(display + 1, "."));
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ucred credentials = {};
  socklen_t length = sizeof credentials;
  pid_t pid = -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0)
    pid = credentials.pid;
  close(fd);
  return pid;
}

bool PressKeys(const std::string& keys) {
  return std::system(("xdotool key " + keys).c_str()) == 0;
}

}  // namespace support
