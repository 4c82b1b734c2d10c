// The X server as a test sees it, as one more client: the display mode
// (XRandR's CRTC: size and rate), the program's window found by its
// _NET_WM_PID, a window manager's close request, the output that is lit,
// the server's process, keys typed with xdotool. Xlib's own header stays
// out (its macros None and Bool clash with GoogleTest's names): a window
// is its id, as Xlib's Window is.
#ifndef STEREOTEST_TESTS_SUPPORT_X_DISPLAY_H
#define STEREOTEST_TESTS_SUPPORT_X_DISPLAY_H

#include <sys/types.h>

#include <string>

struct _XDisplay;

namespace support {

// An X window's id; 0 is no window (Xlib's None).
typedef unsigned long WindowId;

struct Mode {
  std::string size;  // "WxH", empty when no CRTC shows a mode (or no server answers)
  double rate = 0;   // in hertz
};

// A connection to the server that DISPLAY names. Errors of its requests
// are ignored: a window may be gone by the time it is asked about.
class XDisplay {
 public:
  XDisplay();
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool ok() const { return display_ != nullptr; }
  _XDisplay* get() const { return display_; }

  // The mode of the first CRTC that shows one.
  Mode CurrentMode();
  // Polls until the mode's size is size, for at most seconds; the last
  // size seen.
  std::string WaitForMode(const std::string& size, double seconds);

  // The viewable top-level window whose _NET_WM_PID is pid, or 0.
  WindowId ViewableWindowOf(pid_t pid);
  // The same at any depth: a window manager's frame (weston's Xwayland
  // window manager) holds the program's window.
  WindowId ViewableWindowInTreeOf(pid_t pid);
  // The window's _NET_WM_PID, or -1.
  long PidOf(WindowId window);
  bool OffersDeleteWindow(WindowId window);
  // What a window manager sends when the user closes a window: a request,
  // which the program may act on, not a destruction.
  void RequestClose(WindowId window);
  // The name of the output that shows the screen, "" when none does.
  std::string LitOutput();

  // A window of this connection's own, mapped at x, y and given the input
  // focus, as a window manager gives it to the window the user picks; it
  // lives as long as the connection.
  WindowId MapFocusedWindow(int x, int y);
  // The input focus given to window.
  void Focus(WindowId window);

  // From this call on, the server tells this connection of every change of
  // a CRTC (XRandR's CrtcChangeNotify), whoever makes it.
  void ListenForCrtcChanges();
  // The CRTC changes told since ListenForCrtcChanges, read for seconds
  // more: an output switched once is one, switched back and forth three.
  int CrtcChanges(double seconds);

 private:
  WindowId ViewableWindowBelow(WindowId top, pid_t pid);
  _XDisplay* display_ = nullptr;
};

// The same through a connection of their own, for tests that hold none.
Mode CurrentMode();
std::string WaitForMode(const std::string& size, double seconds);

// Sets the screen back to size after a case that failed half-way, with
// the dots per inch that xrandr -s scales with it.
void RestoreMode(const std::string& size);

// The X server's process, from the credentials of its Unix socket; -1
// when DISPLAY names none on this machine.
pid_t ServerPid();

// Types keys as xdotool names them ("ctrl+q", "--delay 0 a a"); true when
// xdotool did.
bool PressKeys(const std::string& keys);

}  // namespace support

#endif
