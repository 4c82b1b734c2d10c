// A display session: the display as one full-screen context holds it, from
// the moment it is taken to the moment it is given back. Its creation takes
// the screen's lock, records the X configuration, starts the watchdog,
// switches the mode (the program's own switch of one output or of both of
// dual, SDL's switch, none at the desktop's mode), shows the window and
// watches it; with --window it shows a window of the mode's size on the
// desktop and only watches it. Its destructor gives back everything that
// was taken, in one order; a step of the creation that fails runs it, so a
// session that could not be made leaves nothing taken. The X side's state
// (the lock, the record, the switch, the watch) is the session's own
// X11FullScreen; dual's eye places are its own too, which the context
// layer hands to the presenter. Uses the core, the outputs (the eye places'
// type), the check (a run cut short says its check), the options, the X11
// folder and the toolbox.
#ifndef STEREOTEST_PLATFORM_DISPLAY_DISPLAY_SESSION_H
#define STEREOTEST_PLATFORM_DISPLAY_DISPLAY_SESSION_H

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "core/run_options.h"
#include "outputs/outputs.h"

class X11FullScreen;

// What a take reads of the run's options, handed in by its caller.
struct DisplayTakeOptions {
  bool window = false;   // --window: a window on the desktop, nothing switched
  bool desktop = false;  // --mode=desktop: full screen, nothing switched
  double rate = 0;       // --mode's rate, which dual's two outputs share; 0: any
  // STEREO_EMULATION's output (dual's advice; a run cut short says the
  // emulated pair's check); null for quad-buffered stereo.
  const Output* emulation = nullptr;
  // STEREOTEST_WATCHDOG, and its refusal when its value was refused.
  PlatformOptions::Watchdog watchdog = PlatformOptions::kWatchdogDefault;
  std::string watchdogRefusal;
  // STEREOTEST_CHECK's frame (0: none), which a run cut short says it did
  // not reach.
  long checkFrame = 0;
};

class DisplaySession {
 public:
  // Takes the display for window: mode on display (SDL's numbering), as
  // options say. Null with the AGL error raised at the first step that
  // failed, whatever it took given back.
  static std::unique_ptr<DisplaySession> TakeScreen(SDL_Window* window, int display,
                                                    const SDL_DisplayMode& mode,
                                                    const DisplayTakeOptions& options);
  // One eye a monitor (dual): the two outputs that --screen=A,B names
  // switched to width x height at one rate, the window spanning both, each
  // eye's place in it handed to the emulated pair's presenter and check.
  // Null as for TakeScreen.
  static std::unique_ptr<DisplaySession> TakeDual(SDL_Window* window, int width, int height,
                                                  const DisplayTakeOptions& options);

  // Gives the display back: SDL's mode back, the window hidden, the X
  // configuration put back where it differs, the watch ended, the watchdog
  // dismissed, the lock released, in that order.
  ~DisplaySession();
  DisplaySession(const DisplaySession&) = delete;
  DisplaySession& operator=(const DisplaySession&) = delete;

  SDL_Window* window() const { return window_; }
  // Where each eye's monitor shows in the window: dual's two outputs as
  // TakeDual switched them, 0, 0 for every other take.
  const OutputEyePlaces& eyePlaces() const { return eyePlaces_; }

  // Around a stop of the process. GiveBackForStop gives the desktop its
  // mode back and hides the window, keeping the lock, the record, the watch
  // and the watchdog; false when the window is not full screen (a window on
  // the desktop, or minimised after a loss of focus), nothing then done.
  bool GiveBackForStop();
  // Takes the same mode again and shows the window; then ready (the
  // context made current at the new size) runs. False with the cause in
  // *why when either fails, the window then out of sight and the desktop
  // left with its mode.
  bool TakeAgainAfterStop(const std::function<bool(std::string*)>& ready, std::string* why);

 private:
  DisplaySession(SDL_Window* window, const DisplayTakeOptions& options);
  bool EnterScreen(int display, const SDL_DisplayMode& mode);
  bool EnterDual(int width, int height);

  SDL_Window* window_;
  DisplayTakeOptions options_;
  std::unique_ptr<X11FullScreen> x11_;
  OutputEyePlaces eyePlaces_;
};

#endif
