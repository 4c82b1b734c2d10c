// What is asked of the X server itself, through Xlib, XRandR and GLX, as
// the rest of the layer sees it: the full-screen display's configuration
// (record, own switch, restore), the watchdog and the lock, the X error
// handlers and trap, a window's place, the display's outputs, the refresh
// counter, swap timing and why a display cannot be used. SDL only for the
// X display and window behind an SDL window. Xlib's own types are in
// x11/xlib.h; the display session's steps in x11/x11_full_screen.h. Uses
// the core and the outputs (the refresh counter's class).
#ifndef STEREOTEST_PLATFORM_X11_X11_H
#define STEREOTEST_PLATFORM_X11_X11_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "core/agl_error.h"
#include "core/messages.h"
#include "core/run_options.h"
#include "outputs/outputs.h"

// As SDL declares it: a declaration can name the window without SDL.
struct SDL_Window;
struct _XDisplay;

// ---- Full screen on an X display (x11_full_screen.cpp) --------------------

// The display-mode watchdog's name, the argv[0] it is started with: a
// start under it is the watchdog's entry's, not the program's.
extern const char kX11WatchdogName[];
// From the layer's main, before the application's (entry/entry.cpp): a start under the
// watchdog's name, the program's own, becomes the watchdog and ends there;
// anyone else's is refused. Any other start goes on (its standard error
// recorded, which the watchdog's lines are held to).
void X11WatchdogEntry(int argc, char** argv);
// Starts the display-mode watchdog ahead of the switch, so that its start
// (an exec of the program's own binary, which loads every library the
// program links) runs while the program loads its GL library: it connects
// and then waits, reading nothing, until the switch's preparation takes
// the program's lock and asks for its answer. One not used by then is
// dismissed at exit. Nothing where one runs or cannot be started now (the
// preparation then starts one and says why not).
void X11LaunchWatchdog(void);

// Replaces Xlib's error handlers, whose exit() would re-enter SDL: a lost
// connection ends the program at once, status 1; protocol errors are
// reported and the program goes on. Called once SDL's video is up.
void X11InstallErrorHandlers(void);
// The lost connection's handler alone, before SDL opens the display: a
// server that ends during SDL's start-up gets the program's one line
// (naming the display, status 1), not Xlib's own. Xlib's handlers are
// the process's, whichever connection SDL opens.
void X11InstallIOErrorHandler(void);

// While the program's own switch shows (the display session's X side,
// x11/x11_full_screen.h), the output's mode size in *width, *height; left
// as they are otherwise.
void X11SwitchedSize(int* width, int* height);
// While full screen, from the event wait: a watchdog that has ended or
// can no longer be reached is said in one line and collected.
void X11NoticeWatchdogEnd(void);

// ---- The refresh counter (glx_refresh_counter.cpp) -------------------------

// The current GLX drawable's refresh counter through GLX_OML_sync_control,
// where the X server offers it (not only the client library); null with
// the reason in *why when there is none. The caller owns it.
GlRefreshCounter* X11FindRefreshCounter(std::string* why);

// ---- Swap timing (glx_swap_timing.cpp) --------------------------------------

// The current drawable's refresh count through GLX_OML_sync_control where
// the X server offers it; false where it does not. Tests put in a scripted
// counter (null goes back to the display's).
bool X11ReadRefreshCount(int64_t* count);
void X11SetRefreshCountForTesting(bool (*count)(int64_t*));
// The swap interval the driver took for the current drawable, read back
// through GLX_EXT_swap_control's GLX_SWAP_INTERVAL_EXT; false with why when
// it cannot be read.
bool X11SwapIntervalTaken(int* interval, std::string* why);

// ---- Why the X display cannot be used (xlib_causes.cpp) -------------------

// What asking the X server that DISPLAY names found.
struct XlibConnectionFacts {
  // kUnreachable: a host named in DISPLAY could not be connected to;
  // kNotX: something answered that does not speak the X protocol.
  enum Answer { kNotAsked, kUnset, kBadName, kNoAnswer, kUnreachable, kNotX, kRefused, kAccepted };
  Answer answer = kNotAsked;
  std::string display;      // DISPLAY's value
  std::string refusal;      // the server's reason, when it refused
  std::string address;      // the host and port asked, for a host named in DISPLAY
  std::string unreachable;  // why that address could not be reached
  std::string screen;       // the screen DISPLAY names, as written after the dot; "" for none
  int screens = 0;          // the screens the server has, when it accepted
};

// What the X display says of OpenGL on its default screen.
struct XlibOpenGlFacts {
  bool opened = false;  // false: the display could not be asked
  std::string display;
  bool rgbVisual = false;  // a TrueColor or DirectColor visual of 24 bits or more
  bool glx = false;
  int depth = 0;            // of the default visual
  std::string visualClass;  // of the default visual
};

// The sentences for what the facts show; "" when they show nothing wrong.
std::string X11ConnectionText(const XlibConnectionFacts& facts);
std::string X11OpenGlText(const XlibOpenGlFacts& facts);
// The cause when screen, the text after the dot in display, is not a
// screen of a server with screens screens (a decimal number from 0 to
// screens less one); "" when it is one.
std::string X11ScreenText(const std::string& display, const std::string& screen, int screens);
// limit is the soft limit of open files, or -1 when not known.
std::string X11OutOfFilesText(long limit);
// error is what an X11ErrorTrap gave; indirect says LIBGL_ALWAYS_INDIRECT
// is set.
std::string X11ErrorText(const std::string& error, bool indirect);

// Why SDL could not connect to the display DISPLAY names, found by asking
// it (an answer is waited for at most 2 s); "" when nothing is found wrong.
// *answer (where given) says what answered: kNotX for a peer that is no X
// server, also one that holds the connection open after its answer. The
// answer is waited for answerMs at most.
std::string X11ConnectionCause(XlibConnectionFacts::Answer* answer = nullptr, int answerMs = 2000);
// Before SDL opens the display: the cause when DISPLAY names a screen that
// the X server there does not have, counted on a connection of the
// program's own to the display's screen 0 (Xlib itself takes any number
// there and goes wrong with it); "" when the screen is there, none is
// named, or no server could be asked.
std::string X11ScreenCause(void);
// Why OpenGL cannot draw on the display SDL connected to; "" when nothing
// is found wrong.
std::string X11OpenGlCause(void);
// The cause when the process can open no more files, else "".
std::string X11OutOfFilesCause(void);
// The soft limit of open files, or -1 when there is none.
long X11FileLimit(void);
// True when a library's text says that no more files could be opened.
bool X11SaysOutOfFiles(const std::string& text);

// ---- X errors (x11_error_trap.cpp) -----------------------------------------

// While it lives, the X protocol errors of the requests made on dpy (or,
// for a null dpy, on the connection SDL opens meanwhile) are caught instead
// of ending the process through Xlib's default handler, whatever handler
// the process has; that handler comes back at its end. Traps nest: an
// inner trap's errors are its own.
class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(_XDisplay* dpy = nullptr);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;
  // The code of the first error caught so far, after a round trip; 0 for
  // none.
  int Code();
  // The first error caught so far ("BadValue (…) in GLX request 3") or "",
  // after a round trip on dpy, or for a null dpy on window's connection,
  // so that errors still on their way are caught too.
  std::string Text(SDL_Window* window = nullptr);

 private:
  struct Outer;  // the enclosing trap's catch and the process's handler
  _XDisplay* dpy_;
  std::unique_ptr<Outer> outer_;
};

// ---- The display's outputs (x11_outputs.cpp) --------------------------------

struct X11Mode {
  int width = 0;
  int height = 0;
  double refresh = 0;  // hertz; 0 when the server does not say (Xvfb)
};

// Where the program switches modes itself (XRandR 1.2, not Xwayland): the
// modes of the lit output that --screen numbers screen, as XRandR lists
// them, read from the display DISPLAY names; false elsewhere and for a
// screen number with no lit output (SDL's lists are the ones then). SDL's
// own lists lack an output forced on while it reports itself disconnected,
// and with SDL's XRandR off (SDL_VIDEO_X11_XRANDR=0) hold the desktop's
// mode alone.
bool X11OwnSwitchModes(int screen, std::vector<X11Mode>* modes);
// Where the program switches modes itself, the number of lit outputs;
// -1 elsewhere.
int X11OwnSwitchScreens(void);

// The rates at which output screen (--screen's numbering) offers
// width x height, read from the display DISPLAY names; empty when none or
// not known (a rate of 0).
std::vector<double> X11RatesOfMode(int screen, int width, int height);
// The screen (SDL's numbering) of the lit output named name, read from the
// display DISPLAY names; -1 with why (the outputs there are named) when
// there is none of that name or it is not lit.
int X11ScreenOfOutput(const std::string& name, std::string* why);
// The lit outputs as --screen numbers them, "DUMMY0 (--screen 0), DUMMY1
// (--screen 1)"; "" without XRandR 1.2.
std::string X11ScreenNames(void);

// What a refusal's advice needs to know of the display DISPLAY names and
// of its screen screen (SDL's numbering), so that the command it names
// works there.
struct X11ScreenFacts {
  bool xwayland = false;  // a Wayland session's X server: it switches no modes
  std::string name;       // the screen's output, as xrandr names it; "" unknown
  // The largest screen the server takes (XRandR's size range): a mode
  // larger than that cannot be added; 0 where not known. A server whose
  // largest is the size it has (Xvfb) takes no other mode at all.
  int maxWidth = 0, maxHeight = 0;
  int width = 0, height = 0;       // the screen's size now
  int lit = 0;                     // the lit outputs
  std::vector<std::string> unlit;  // connected but off: xrandr --auto lights them
};
// Read on a connection of its own; false (facts as they were) when the
// display cannot be opened. Without XRandR 1.2 only xwayland is read.
bool X11ReadScreenFacts(int screen, X11ScreenFacts* facts);

// ---- Frame packing from the EDID (xrr_packed_mode.cpp) ---------------------

// The frame-packed formats the display lists in its EDID, as
// X11PreparePackedMode found them.
struct X11PackedFormats {
  // Its progressive formats with a CEA timing, as --mode values
  // ("1920x1080@24"), in the order they are preferred.
  std::vector<std::string> modes;
  // Where it lists none, what the EDID lists instead ("" when the display
  // gives no EDID).
  std::string listed;
  // The rate of the format taken, in hertz; 0 when none is.
  double rate = 0;
};

// A frame-packed mode that the display on the output SDL numbers display
// lists in its EDID, made from the eye's CEA timing: the eye's format
// askedWidth x askedHeight at askedRate (within 0.5 Hz; 0: its fastest
// listed rate), or with askedWidth 0 the best one (1080p24, else 720p60,
// else 720p50, else the first other progressive format with a CEA
// timing). Its size is kept for the next X11FullScreen::SwitchMode of that size, which
// adds it to the output; X11FullScreen::End (or the watchdog) removes it
// again. False where the EDID lists no such format, with what it lists in
// *formats.
bool X11PreparePackedMode(int display, int askedWidth, int askedHeight, double askedRate,
                          int* width, int* height, X11PackedFormats* formats);

// ---- A window's place on the screen (x11_window_place.cpp) -----------------

// The top-left pixel of window's drawing area on the root window, as the X
// server has it now (a round trip); false off X.
bool X11WindowOnRoot(SDL_Window* window, int* x, int* y);
// The window's size as the X server has it, and (where xwayland is not
// null) whether the server is Xwayland; false off X.
bool X11WindowSize(SDL_Window* window, int* width, int* height, bool* xwayland);
// Marks an unmapped window for a window manager as full screen
// (_NET_WM_STATE_FULLSCREEN), as SDL does for a window of its own switch.
void X11AskForFullScreenState(SDL_Window* window);

#endif
