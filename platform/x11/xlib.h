// What the X11 files of the platform layer share with each other: the X
// side of the program's window, the screen's XRandR configuration, the
// one-program-a-screen lock and the display-mode watchdog, in Xlib's own
// types; the X11 folder and the doctor include this, and the display
// session through x11/x11_full_screen.h, whose X11FullScreen holds them.
// What the folder offers the rest of the layer without Xlib is in x11/x11.h.
#ifndef STEREOTEST_PLATFORM_X11_XLIB_H
#define STEREOTEST_PLATFORM_X11_XLIB_H

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "x11/x11.h"

// ---- The program's window (x11_window_place.cpp) ---------------------------

// The X connection and window of an SDL window; false for none and for a
// window of another video driver.
bool X11WindowOf(SDL_Window* window, Display** dpy, Window* xwindow);

// ---- X and XRandR replies --------------------------------------------------

// Each reply is freed as its library frees it, at the end of its owner's
// scope, on every way out.
struct XrrResourcesFree {
  void operator()(XRRScreenResources* reply) const { XRRFreeScreenResources(reply); }
};
struct XrrOutputFree {
  void operator()(XRROutputInfo* reply) const { XRRFreeOutputInfo(reply); }
};
struct XrrCrtcFree {
  void operator()(XRRCrtcInfo* reply) const { XRRFreeCrtcInfo(reply); }
};
struct XReplyFree {
  void operator()(void* reply) const { XFree(reply); }
};
typedef std::unique_ptr<XRRScreenResources, XrrResourcesFree> XrrResources;
typedef std::unique_ptr<XRROutputInfo, XrrOutputFree> XrrOutput;
typedef std::unique_ptr<XRRCrtcInfo, XrrCrtcFree> XrrCrtc;
// What Xlib and GLX hand out to be freed with XFree.
template <typename T>
using XReply = std::unique_ptr<T, XReplyFree>;

// ---- The screen's configuration (xrr_screen.cpp) ---------------------------

struct XrrCrtcState {
  RRCrtc crtc;
  RRMode mode;
  int x, y;
  Rotation rotation;
  std::vector<RROutput> outputs;
  // The mode's name and timings (its name field unset), so that a mode
  // that another client deletes meanwhile can be made again.
  std::string modeName;
  XRRModeInfo modeInfo;
};

// The screen's size in pixels and millimetres, read together as the
// server has them at that moment, and its CRTCs.
struct XrrScreenState {
  int width, height, widthMm, heightMm;
  std::vector<XrrCrtcState> crtcs;
  // The server's time of the configuration's last change.
  Time timestamp = 0;
};

// True when the display has XRandR 1.2 or later, which the configuration
// of CRTCs needs; *eventBase then holds the extension's first event code.
bool X11RandrAvailable(Display* dpy, int* eventBase);

// Reads the screen's size and every CRTC's mode, position, rotation and
// outputs; false when the resources cannot be read. The millimetres are the
// server's of now, which Xlib's copy (DisplayWidthMM) is not: that is the
// size when the connection was opened, before whatever switch came since.
bool X11ReadScreen(Display* dpy, Window root, XrrScreenState* state);

// Puts a configuration read before back; *changed says whether anything
// differed. With own empty every CRTC gets its record back; otherwise only
// the CRTCs in own (the program's) and the screen's size are given back,
// and the other CRTCs are left as another client may have set them since
// (an output lit, turned off, given another mode). Each own CRTC gets its
// recorded mode where it is now (another client may have moved it), or,
// where one of them is dark, its whole record. The screen gets its recorded
// size unless another client changed the other CRTCs: then it is the box
// around every lit CRTC; its dots per inch are the record's, or the present ones where
// another client set others meanwhile. A recorded mode that another client deleted meanwhile (or
// took from its output) is made again from its timings, or where the server refuses that, the
// output gets its preferred mode, so that it is lit; *replaced then says so, one clause a CRTC
// ("another X client had deleted the mode NAME (WxH) of OUTPUT: ..."), and is empty otherwise.
// False with the reason in *why when the server refused.
bool X11RestoreScreen(Display* dpy, Window root, const XrrScreenState& saved,
                      const std::vector<RRCrtc>& own, bool* changed, std::string* why,
                      std::string* replaced = nullptr);

// ---- One program a screen (x11_instance_lock.cpp) --------------------------

// Takes the program's claim of the screen's lock, held for as long as it
// runs: a selection of the program's own, owned by a small unmapped window
// that carries the pid in _NET_WM_PID. Where another program holds its
// claim, or a watchdog its own, false with the message that names it in
// *why; a watchdog whose program has ended is waited for, a few seconds at
// most, as it gives the display back. True at once when this process
// holds it already.
bool X11TakeInstanceLock(Display* dpy, int screen, std::string* why);

// The watchdog's claim, beside that of the program it watches, held until
// the watchdog has given the display back. False with the reason in *why
// when program does not hold its claim or another watchdog holds one.
bool X11TakeWatchdogLock(Display* dpy, int screen, pid_t program, std::string* why);

// For a watchdog whose X connection was lost (a forwarded connection that
// dropped): its claim taken again on the new connection dpy where no other
// watchdog holds one, whoever holds the program's, so that a program that
// starts meanwhile waits for the restore; *programHolds says whether
// program still holds its claim (its connection stands). False when
// another watchdog holds the claim.
bool X11RetakeWatchdogLock(Display* dpy, int screen, pid_t program, bool* programHolds);

// Gives this process's claim up: its window is destroyed, and with it the
// ownership.
void X11ReleaseInstanceLock(Display* dpy);

// ---- The display-mode watchdog (xrr_watchdog.cpp) --------------------------

// Starts, unless one runs (or uses the one X11LaunchWatchdog started
// ahead, telling it the program's lock is held), a process that remembers
// the display's current configuration, takes its own claim of the screen's lock beside this
// process's and restores the configuration should this process end before
// X11StopWatchdog. False with the reason in *why when it cannot watch;
// *notStarted then tells a watchdog that could not be started at all (no
// process, no descriptors for it, or it ended or hung before it answered)
// from one that ran and said why it cannot watch.
bool X11StartWatchdog(std::string* why, bool* notStarted);

// Tells the watchdog the display has been given back; it ends. One
// started ahead (X11LaunchWatchdog) and not asked for its answer is
// dismissed as well.
void X11StopWatchdog(void);

// Tells the watchdog that the program is about to switch the CRTCs in own
// (empty: SDL switches, which CRTCs it does not say), having recorded the
// display as of the server's time recordedAt: the watchdog records it
// again, the desktop's from then on, where its read is of that time, and
// restores after a crash only these CRTCs and the screen's size. False
// with the reason in *why where it did not answer so (*changed where the
// display changed after the program's read, which can then be made
// again); true where no watchdog runs.
bool X11WatchdogSwitching(Time recordedAt, const std::vector<RRCrtc>& own, bool* changed,
                          std::string* why);

// Tells the watchdog that the display has been given back for a while (a
// stop, a loss of focus): until the next X11WatchdogSwitching a crash
// leaves the display as it is.
void X11WatchdogGivenBack(void);

// What became of the watchdog left to restore: none ran; it restored (or
// found nothing to restore) on its own connection; its connection had
// dropped with the program's and it restored on a new one; the local
// server has gone; it still waits for the server (a new connection
// refused, or no answer) after a few seconds; it could not restore.
enum class XrrWatchdogOutcome {
  kNone,
  kRestored,
  kRestoredAnew,
  kServerGone,
  kStillTrying,
  kFailed
};

// Leaves the display to the watchdog, as an ending without giving it back
// does, and waits a few seconds at most for it to have restored; one that
// a server keeps waiting is left to its restore, never ended. One started
// ahead and not asked for its answer, which has nothing to restore, is
// ended first. Async-signal-safe.
XrrWatchdogOutcome X11AbandonWatchdog(void);

// True while a watchdog runs for this process.
bool X11WatchdogRunning(void);

// True once when the watchdog has ended or can no longer be reached while
// this process runs, with what became of it in *how; it is collected.
bool X11WatchdogEnded(std::string* how);

// ---- The program's own mode switch (xrr_switch.cpp) -------------------------

struct XrrOutputMode {
  RRMode id;
  int width, height;
  double rate;  // hertz; 0 where the server does not say
};

// The output that SDL numbers display, lit on its CRTC: its place on the
// screen and the modes it offers.
struct XrrOutputPlace {
  RROutput output = None;
  RRCrtc crtc = None;
  std::string name;
  int x = 0, y = 0;
  // What its CRTC covers now, and whether it is turned a quarter.
  int width = 0, height = 0;
  bool turned = false;
  std::vector<XrrOutputMode> modes;
};

// False when the display has no XRandR 1.2 or no such lit output.
bool X11FindOutput(Display* dpy, Window root, int display, XrrOutputPlace* place);

// The output's fastest mode of that size whose rate SDL gives as
// wholeHertz (any, for 0); None when it has none.
RRMode X11ChooseMode(const XrrOutputPlace& place, int width, int height, int wholeHertz);

// The modes of two outputs (one eye each) of that size at one rate, the
// fastest both offer (within half a hertz of each other; at rate, give or
// take half a hertz, where rate > 0): true with them in *first and
// *second, false when they have none.
bool X11ChooseCommonMode(const XrrOutputPlace& a, const XrrOutputPlace& b, int width, int height,
                         double rate, RRMode* first, RRMode* second);
// The rates at which place offers width x height, for a message: the
// highest first, each once, as "59.95".
std::vector<std::string> X11RatesAt(const XrrOutputPlace& place, int width, int height);
// The largest mode size that both outputs offer at one rate; false for
// none.
bool X11LargestCommonSize(const XrrOutputPlace& a, const XrrOutputPlace& b, int* width,
                          int* height);

// Sets the output's CRTC to mode at its place and rotation, the screen
// grown before and shrunk after to the bounding box of every lit CRTC;
// the other CRTCs are left as they are. False with the reason in *why
// (nothing changed then, or what was changed is the caller's to restore).
bool X11SwitchOutput(Display* dpy, Window root, const XrrOutputPlace& place, RRMode mode,
                     std::string* why);

// ---- Frame packing's added mode (xrr_packed_mode.cpp) ----------------------

// The mode X11PreparePackedMode made, added to the output when it is of
// that size: its id, or None (with the reason in *why when the server
// refused it). The mode's name carries the program's pid.
RRMode X11AddPendingMode(Display* dpy, const XrrOutputPlace& place, int width, int height,
                         std::string* why);
// Removes from every output, and from the server, each mode the program
// of that pid added; the number removed, -1 when the server refused.
int X11RemoveAddedModes(Display* dpy, Window root, pid_t pid);

#endif
