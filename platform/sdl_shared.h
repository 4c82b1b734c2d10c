// What the SDL-backed files of the platform layer share with each other.
// Not part of the layer's interface: only platform/*.cpp include it.
#ifndef STEREOTEST_PLATFORM_SDL_SHARED_H
#define STEREOTEST_PLATFORM_SDL_SHARED_H

#include <SDL.h>

#include <string>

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
// aglErrorString. Reports nothing itself.
void AglRaiseError(GLenum code, const std::string& cause);

// ---- Emulated stereo (gl_stereo_emulation.cpp) --------------------------

// How an emulated stereo pair is shown in its window.
enum GlEmuMode {
  kGlEmuOff = 0,
  kGlEmuSideBySide,
  kGlEmuLeftOnly,
  kGlEmuRightOnly,
  kGlEmuTopBottom,
  kGlEmuInterleaved,
  kGlEmuAnaglyph
};

// The mode a STEREO_EMULATION value names; false for a name not known.
bool GlEmuModeFromName(const char* name, GlEmuMode* mode);
// Every name GlEmuModeFromName knows, as "a, b and c".
std::string GlEmuModeNames(void);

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

// ---- The display-mode watchdog (xrr_watchdog.cpp) -------------------------

// Starts, unless one runs, a process that remembers the display's current
// configuration and restores it should this process end before
// XrrStopWatchdog. False with the reason in *why when it cannot watch.
bool XrrStartWatchdog(std::string* why);
// Tells the watchdog the display has been given back; it ends.
void XrrStopWatchdog(void);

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
