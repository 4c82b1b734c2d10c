// The display session: the steps that take the display for a full-screen
// context, in order, and the one place that gives it back. The X side's
// steps (x11/x11_full_screen.cpp) keep their state where the signal, crash
// and lost connection's paths read it; this object says when each runs.
#include "display/display_session.h"

#include <SDL.h>

#include <string>

#include "check/check.h"
#include "display/display.h"
#include "display/full_screen.h"
#include "options/options.h"
#include "outputs/outputs.h"
#include "toolbox/video.h"
#include "x11/x11_full_screen.h"

void DisplaySayCheckAtEnd(void) { GlCheckEndOfContext(PlatformGetOptions().emulation != nullptr); }

std::unique_ptr<DisplaySession> DisplaySession::TakeScreen(SDL_Window* window, int display,
                                                           const SDL_DisplayMode& mode) {
  std::unique_ptr<DisplaySession> session(new DisplaySession(window));
  if (!session->EnterScreen(display, mode)) return nullptr;
  return session;
}

std::unique_ptr<DisplaySession> DisplaySession::TakeDual(SDL_Window* window, int width,
                                                         int height) {
  std::unique_ptr<DisplaySession> session(new DisplaySession(window));
  if (!session->EnterDual(width, height)) return nullptr;
  return session;
}

// The X display prepared (lock, record, watchdog), the window switched to
// mode on its screen and watched. With --window the window of the mode's
// size is shown on the desktop instead, nothing switched or prepared; only
// its destruction is watched. False with the error raised at the first
// step that fails.
bool DisplaySession::EnterScreen(int display, const SDL_DisplayMode& mode) {
  const bool inWindow = CommandLineOptions().window;
  const bool desktop = CommandLineOptions().desktop;
  if (!inWindow && !X11PrepareFullScreen(window_, !desktop)) return false;
  const std::string size = std::to_string(mode.w) + "x" + std::to_string(mode.h);
  SDL_ClearError();
  SDL_SetWindowSize(window_, mode.w, mode.h);
  std::string why;
  if (inWindow) {
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    SDL_ShowWindow(window_);
    SdlCatchQuitSignals();
    SdlRefreshMainDevice();
  } else {
    // The program's own switch where the display offers it; SDL's
    // otherwise; none at the desktop's mode.
    SdlCatchQuitSignals();
    int x = 0, y = 0;
    const int own = desktop
                        ? kX11NoOwnSwitch
                        : X11SwitchMode(display, mode.w, mode.h, mode.refresh_rate, &x, &y, &why);
    if (own == kX11OwnSwitchFailed) return AglFail(AGL_BAD_FULLSCREEN, why);
    SDL_Rect bounds = {0, 0, 0, 0};
    SDL_GetDisplayBounds(display, &bounds);
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    if (own == kX11OwnSwitched) {
      if (!SdlShowOnOwnMode(window_, x, y, mode.w, mode.h, &why))
        return AglFail(AGL_BAD_FULLSCREEN, why);
    } else if (!desktop && SDL_SetWindowDisplayMode(window_, &mode) != 0)
      return AglFail(AGL_BAD_FULLSCREEN,
                     "SDL refused the " + size + " mode (SDL: " + SdlText() + ")");
    else if (!SdlShowFullScreen(window_, display, mode.w, mode.h, &why))
      return AglFail(AGL_BAD_FULLSCREEN, why);
  }
  if (inWindow)
    X11WatchWindow(window_);
  else
    X11WatchFullScreen();
  return true;
}

// As EnterScreen, with the two outputs that --screen=A,B names switched to
// width x height and the window spanning both, each eye presented on its
// own output's rectangle of it.
bool DisplaySession::EnterDual(int width, int height) {
  int displays[2] = {0, 1};
  std::string why;
  if (!SdlDualScreens(displays, &why)) return AglFail(AGL_BAD_FULLSCREEN, why);
  if (!X11PrepareFullScreen(window_, true)) return false;
  SdlCatchQuitSignals();
  X11DualPlaces places;
  const Output* dual = PlatformGetOptions().emulation;
  const auto advice = [dual, &displays](const X11DualRemedy& remedy) {
    switch (remedy.kind) {
      case X11DualRemedy::kScreens:
        return SdlCommandOf(dual, SdlModeAsGiven(), " --screen=0,1");
      case X11DualRemedy::kMode:
        return SdlCommandOf(dual, " --mode=" + remedy.mode);
      case X11DualRemedy::kOneOutput:
      default:
        return SdlCommandThatWorks(OutputNamed("side-by-side"), displays[0]);
    }
  };
  if (!X11SwitchDual(displays, width, height, CommandLineOptions().rate, &places, &why, advice))
    return AglFail(AGL_BAD_FULLSCREEN, why);
  GlEmuSetEyePlaces(places.eyeX, places.eyeY);
  if (!SdlShowOnOwnMode(window_, places.x, places.y, places.width, places.height, &why))
    return AglFail(AGL_BAD_FULLSCREEN, why);
  X11WatchFullScreen();
  return true;
}

// Whatever the creation took, or as much of it as it had when a step
// failed: each step below does nothing where its part was not taken.
DisplaySession::~DisplaySession() {
  X11LeavingFullScreen();
  SDL_SetWindowFullscreen(window_, 0);
  SDL_HideWindow(window_);
  X11EndFullScreen();
  SdlRefreshMainDevice();
}

bool DisplaySession::Suspend() {
  const Uint32 flags = SDL_GetWindowFlags(window_);
  const bool own = X11OwnSwitch() && (flags & SDL_WINDOW_SHOWN) != 0;
  if (!own && (flags & SDL_WINDOW_FULLSCREEN) == 0) return false;
  X11LeavingFullScreen();
  SdlHideFullScreen(window_);
  X11GiveBackForStop();
  // The hidden window's loss of focus is taken now, with the desktop's
  // mode already back: read after the continue, it would give back the
  // mode just taken again, and the focus coming back take it a third time.
  SDL_PumpEvents();
  return true;
}

bool DisplaySession::Resume(const std::function<bool(std::string*)>& ready, std::string* why) {
  bool shown = false;
  if (X11OwnSwitch()) {
    // The window keeps its size while hidden: the mode's, or for dual the
    // box around both outputs, whose middle may lie on neither of them.
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    shown =
        X11SwitchBackAfterStop(&x, &y, why) && SdlShowOnOwnMode(window_, x, y, width, height, why);
  } else {
    SDL_DisplayMode wanted;
    if (SDL_GetWindowDisplayMode(window_, &wanted) != 0) {
      *why = "the full-screen window is gone";
      return false;
    }
    const int display =
        SDL_GetWindowDisplayIndex(window_) < 0 ? 0 : SDL_GetWindowDisplayIndex(window_);
    shown = SdlShowFullScreen(window_, display, wanted.w, wanted.h, why);
  }
  if (shown && ready(why)) return true;
  // Whatever went wrong, the desktop keeps its mode and the window stays
  // out of sight.
  SdlHideFullScreen(window_);
  return false;
}
