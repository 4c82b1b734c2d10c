// What the SDL-backed files of the platform layer share with each other.
// Not part of the layer's interface: only platform/*.cpp include it.
#ifndef STEREOTEST_PLATFORM_SDL_SHARED_H
#define STEREOTEST_PLATFORM_SDL_SHARED_H

#include <SDL.h>

#include <string>
#include <vector>

#include "agl.h"

// Initialises SDL's video subsystem once, with SDL's own signal handlers
// left out (the layer installs its own when the display is switched).
// False with SDL's text in *why when it cannot be initialised. An X server
// that does not answer within 10 s ends the process with a message and
// status 1.
bool SdlEnsureVideo(std::string* why);

// True when SDL runs on a driver that shows nothing (offscreen, dummy).
bool SdlVideoDriverIsHeadless(void);

// The window that the full-screen context draws into, or NULL. The context
// layer sets it; the toolbox reads it for clicks, focus and exposes.
void SdlSetStereoWindow(SDL_Window* window);
SDL_Window* SdlStereoWindow(void);

// Reads the current display mode into the main device's pixel map.
void SdlRefreshMainDevice(void);

// From now on the signals that would end the process (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1, the real-time ones, ...) ask the program to
// quit, and the terminal's stops (SIGTSTP, SIGTTIN, SIGTTOU) to give the
// display back for the stop; each where it still has its default action.
// Called when the display is first switched; until then those signals have
// nothing to wait for and end the program at once.
void SdlCatchQuitSignals(void);

// True once a quit signal has arrived; the next event wait turns it into
// the quit event, ahead of any other.
bool SdlQuitSignalPending(void);

// True once a stop signal has arrived and not yet been acted on.
bool SdlStopSignalPending(void);
// Acts on a pending stop signal: the display is given back, the process
// stops as the signal would have stopped it, and once continued takes the
// display again (unless a quit signal came meanwhile). A display that
// cannot be taken again is reported and the program asked to quit. Runs
// on the main thread, from the event wait.
void SdlStopForSignal(void);

// Around a stop of the process (sdl_agl.cpp): the full-screen context
// leaves the screen, which gives the desktop mode back and hides its
// window, keeping the context, its size and the watchdog; false when no
// context is full screen. Re-entering switches to the same mode again and
// makes the context current; false with the cause, the desktop mode then
// left in place.
bool AglLeaveFullScreenForStop(void);
bool AglReenterFullScreenAfterStop(std::string* why);

// Leaves code pending for aglGetError, with a text that names the cause for
// aglErrorString. Reports nothing itself. The cause is one sentence, which
// gets its full stop here when it has none.
void AglRaiseError(GLenum code, const std::string& cause);

// A value from outside the program (an environment variable, a server's or a
// library's words) as the error texts show it: control bytes, bytes that are
// not UTF-8, characters that steer a terminal and the backslash as \xNN,
// and cut after 64 bytes with "…", so that it can neither fake a line nor
// push the rest of a message past its 255 characters. NULL shows as empty.
std::string AglShowValue(const char* value);

// ---- Emulated stereo (gl_stereo_emulation.cpp) --------------------------

// How an emulated stereo pair is shown in its window.
enum GlEmuMode {
  kGlEmuOff = 0,
  kGlEmuSideBySide,
  kGlEmuLeftOnly,
  kGlEmuRightOnly,
  kGlEmuTopBottom,
  kGlEmuInterleaved,
  kGlEmuAnaglyph,
  // Composed by presenters of their own (platform/stereo/).
  kGlEmuColumnInterleaved,
  kGlEmuCheckerboard,
  kGlEmuFramePacking,
  kGlEmuFrameSequential,
  kGlEmuAnaglyphDubois,
  kGlEmuAnaglyphGreenMagenta,
  kGlEmuAnaglyphAmberBlue
};

// The mode a STEREO_EMULATION value names; false for a name not known.
bool GlEmuModeFromName(const char* name, GlEmuMode* mode);
// Every name GlEmuModeFromName knows, as "a, b and c".
std::string GlEmuModeNames(void);

// ---- The pixel format: asked for and obtained (sdl_agl.cpp) ---------------

// What an attribute list asks for.
struct SdlGlRequest {
  int colourBits = 8;  // at least, for each of red, green and blue; alpha is not asked for
  bool doubleBuffer = false;
  bool accelerated = false;
  bool stereo = false;  // two back buffers, real or emulated
  GlEmuMode emulation = kGlEmuOff;
};

struct SdlGlAttribute {
  SDL_GLattr attribute;
  int value;
};

// The SDL attributes, in order, that a window for the request is made with.
std::vector<SdlGlAttribute> SdlGlAttributesFor(const SdlGlRequest& request);

// What an OpenGL context says it has; readable is false when its queries
// failed.
struct SdlGlObtained {
  bool readable = false;
  bool stereo = false;
  bool doubleBuffer = false;
  int red = 0, green = 0, blue = 0, alpha = 0;
};

// True when the context meets the request; else the cause in *why.
bool SdlCheckObtained(const SdlGlRequest& request, const SdlGlObtained& obtained, std::string* why);

// Two offscreen RGBA8 colour buffers in one framebuffer object, standing for
// GL_BACK_LEFT (attachment 0) and GL_BACK_RIGHT (attachment 1).
struct GlEmuPair;

// True when the current context can hold a pair; the cause in *why if not.
bool GlEmuSupported(std::string* why);
// Makes a pair of width x height pixels in the current context, drawing into
// both buffers as GL_BACK does; null with the cause in *why.
GlEmuPair* GlEmuCreatePair(int width, int height, std::string* why);
// New storage of that size (the contents are lost); its context is current.
bool GlEmuResizePair(GlEmuPair* pair, int width, int height, std::string* why);
// Deletes the pair; its context is current.
void GlEmuDestroyPair(GlEmuPair* pair);
// Binds the pair of the context just made current, so that the stereo
// buffer names and queries mean its buffers; null for a context without one.
void GlEmuActivate(GlEmuPair* pair);
// Copies the pair into the back buffer of the window's framebuffer, of
// width x height pixels, as mode says; the GL state is left as it was.
void GlEmuPresent(GlEmuPair* pair, GlEmuMode mode, int width, int height);

// ---- The self-check (gl_self_check.cpp) ----------------------------------

// Compares the eye image in buffer (GL_BACK_LEFT or GL_BACK_RIGHT) of the
// current context, of width x height pixels, with what the renderer draws
// into that eye. *report is "ok", or what differed with the expected and
// the found values; true when ok.
bool GlCheckEye(GLenum buffer, int width, int height, std::string* report);

// ---- Full screen on an X display (x11_full_screen.cpp) ---------------------

// Replaces Xlib's error handlers, whose exit() would re-enter SDL: a lost
// connection ends the program at once, status 1; protocol errors are
// reported and the program goes on. Called once SDL's video is up.
void X11InstallErrorHandlers(void);

// Before window is switched to full screen: reads STEREOTEST_WATCHDOG,
// takes the X screen's one-program lock, records the screen's
// configuration and starts the display-mode watchdog. False with the AGL
// error raised when the switch must not go ahead. Does nothing off X.
bool X11PrepareFullScreen(SDL_Window* window);
// Once switched: another client that destroys the window or turns its
// output off ends the program, the configuration given back.
void X11WatchFullScreen(void);
// Once SDL has left full screen, or the switch failed: puts the recorded
// configuration back where it differs, dismisses the watchdog, releases
// the lock. Does nothing when nothing was prepared.
void X11EndFullScreen(void);

// ---- Why the X display cannot be used (xlib_causes.cpp) -------------------

// What asking the X server that DISPLAY names found.
struct XlibConnectionFacts {
  enum Answer { kNotAsked, kUnset, kBadName, kNoAnswer, kRefused, kAccepted };
  Answer answer = kNotAsked;
  std::string display;  // DISPLAY's value
  std::string refusal;  // the server's reason, when it refused
  int screen = 0;       // the screen DISPLAY names
  int screens = 0;      // the screens the server has, when it accepted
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
std::string XlibConnectionText(const XlibConnectionFacts& facts);
std::string XlibOpenGlText(const XlibOpenGlFacts& facts);
// limit is the soft limit of open files, or -1 when not known.
std::string XlibOutOfFilesText(long limit);
// error is what XlibUntrapErrors gave; indirect says LIBGL_ALWAYS_INDIRECT
// is set.
std::string XlibErrorText(const std::string& error, bool indirect);

// Why SDL could not connect to the display DISPLAY names, found by asking
// it (an answer is waited for at most 2 s); "" when nothing is found wrong.
std::string XlibConnectionCause(void);
// Why OpenGL cannot draw on the display SDL connected to; "" when nothing
// is found wrong.
std::string XlibOpenGlCause(void);
// The cause when the process can open no more files, else "".
std::string XlibOutOfFilesCause(void);
// The soft limit of open files, or -1 when there is none.
long XlibFileLimit(void);
// True when a library's text says that no more files could be opened.
bool XlibSaysOutOfFiles(const std::string& text);

// Between these two, X protocol errors are caught instead of ending the
// process through Xlib's default handler; the previous handler comes back.
// The untrap gives the first error caught ("BadValue (…) in GLX request 3")
// or "". window, when not NULL, is synchronised with first, so that errors
// still on their way are caught too.
void XlibTrapErrors(void);
std::string XlibUntrapErrors(SDL_Window* window);

// ---- The toolbox (sdl_toolbox.cpp) --------------------------------------

// Queues the quit event, as a close request or a quit signal does.
void SdlPostQuitEvent(void);

// Turns one SDL event into an event record. next is the event that follows
// it in SDL's queue, or NULL: a key that types text is followed by its
// text, which gives the key's character, and *usedNext then says the record
// took it too. False when the event means nothing to the program.
bool SdlTranslateEvent(const SDL_Event& event, const SDL_Event* next, EventRecord* record,
                       bool* usedNext);

// The clock that the event wait and the event-loop timers read; NULL puts
// UpTime back. Tests step a clock of their own and wait with a sleep of 0
// ticks, since a wait on a clock that does not move would never end.
void SdlSetToolboxClock(AbsoluteTime (*clock)(void));

#endif
