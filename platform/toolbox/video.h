// The toolbox over SDL2: SDL's video start-up, the window the context
// draws into, the signals, the event wait and its clock. Uses the core and
// the X11 folder (its error handlers, the watchdog's end).
#ifndef STEREOTEST_PLATFORM_TOOLBOX_VIDEO_H
#define STEREOTEST_PLATFORM_TOOLBOX_VIDEO_H

#include <string>

#include "core/apple_events.h"

// As SDL declares it: a declaration can name the window without SDL.
struct SDL_Window;

// ---- SDL's video (sdl_video.cpp) ------------------------------------------

// Before anything else runs (entry/entry.cpp): a descriptor 0, 1 or 2 left
// closed is put on /dev/null, SIGPIPE ignored, malloc fitted to a limit of
// the address space.
void ToolboxMakeStandardStreamsSafe(void);

// Initialises SDL's video subsystem once, with SDL's own signal handlers
// left out (the layer installs its own when the display is switched) and
// no D-Bus session bus started for it.
// False with SDL's text in *why when it cannot be initialised. An X server
// that does not answer within 10 s ends the process with a message and
// status 1.
bool ToolboxEnsureVideo(std::string* why);
// The cause when ToolboxEnsureVideo would not start SDL on the display that
// DISPLAY names (a screen the server there does not have); "" otherwise.
const std::string& ToolboxVideoRefusal(void);

// True when SDL runs on a driver that shows nothing (offscreen, dummy).
bool ToolboxVideoDriverIsHeadless(void);

// The window that the full-screen context draws into, or NULL, for the
// clicks, focus and exposes the toolbox reads: asked at each use of the
// context layer's holder of what is current, through its hook (the
// toolbox's own tests, which have no context, put in one of their own).
SDL_Window* ToolboxStereoWindow(void);

// Reads the current display mode into the main device's pixel map.
void ToolboxRefreshMainDevice(void);

// From now on the signals that would end the process (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1, the real-time ones, ...) ask the program to
// quit, and the terminal's stops (SIGTSTP, SIGTTIN, SIGTTOU) to give the
// display back for the stop; each where it still has its default action.
// Called when the display is first switched; until then those signals have
// nothing to wait for and end the program at once.
void ToolboxCatchQuitSignals(void);

// True once a quit signal has arrived; the next event wait turns it into
// the quit event, ahead of any other.
bool ToolboxQuitSignalPending(void);

// What a second quit signal, one that comes while the program is still on
// its way out after the first (held up behind a server grab, a stopped
// server or a driver), says as it ends the program at once: the signal's
// own default action, after that line behind the program's name. Empty:
// no line. Set when the display is switched, as the watchdog comes and
// goes, and emptied once the display is given back.
void ToolboxSetSecondQuitLine(const std::string& line);

// True once a stop signal has arrived and not yet been acted on.
bool ToolboxStopSignalPending(void);
// Acts on a pending stop signal: the display is given back, the process
// stops as the signal would have stopped it, and once continued takes the
// display again (unless a quit signal came meanwhile). A display that
// cannot be taken again is reported and the program asked to quit. Runs
// on the main thread, from the event wait.
void ToolboxStopForSignal(void);

// ---- The toolbox (sdl_toolbox.cpp) ----------------------------------------

// Queues the quit event, as a close request or a quit signal does.
void ToolboxPostQuitEvent(void);

// The clock that the event wait and the event-loop timers read; NULL puts
// UpTime back. Tests step a clock of their own and wait with a sleep of 0
// ticks, since a wait on a clock that does not move would never end.
void ToolboxSetClock(AbsoluteTime (*clock)(void));

#endif
