// The display session: the steps that take the display for a full-screen
// context, in order, and the one place that gives it back. The X side's
// steps (x11/x11_full_screen.cpp) are its own X11FullScreen's, which
// registers itself for the lost connection's and the X errors' paths while
// it holds the display; this object says when each step runs.
#include "display/display_session.h"

#include <SDL.h>

#include <string>

#include "check/check.h"
#include "display/display.h"
#include "display/full_screen.h"
#include "outputs/outputs.h"
#include "toolbox/video.h"
#include "x11/x11_full_screen.h"

// The X side's ending step: a run of the self-check that the program's end
// cuts short says so, as a quit does, its lines before the end.
DisplaySession::DisplaySession(SDL_Window* window, const DisplayTakeOptions& options)
    : window_(window),
      options_(options),
      x11_(new X11FullScreen([frame = options.checkFrame, emulated = options.emulation != nullptr] {
        CheckEndOfContext(frame, emulated);
      })) {}

std::unique_ptr<DisplaySession> DisplaySession::TakeScreen(SDL_Window* window, int display,
                                                           const SDL_DisplayMode& mode,
                                                           const DisplayTakeOptions& options) {
  std::unique_ptr<DisplaySession> session(new DisplaySession(window, options));
  if (!session->EnterScreen(display, mode)) return nullptr;
  return session;
}

std::unique_ptr<DisplaySession> DisplaySession::TakeDual(SDL_Window* window, int width, int height,
                                                         const DisplayTakeOptions& options) {
  std::unique_ptr<DisplaySession> session(new DisplaySession(window, options));
  if (!session->EnterDual(width, height)) return nullptr;
  return session;
}

// The X display prepared (lock, record, watchdog), the window switched to
// mode on its screen and watched. With --window the window of the mode's
// size is shown on the desktop instead, nothing switched or prepared; only
// its destruction is watched. False with the error raised at the first
// step that fails.
bool DisplaySession::EnterScreen(int display, const SDL_DisplayMode& mode) {
  const bool inWindow = options_.window;
  const bool desktop = options_.desktop;
  if (!inWindow && !x11_->Prepare(window_, !desktop, options_.watchdog, options_.watchdogRefusal))
    return false;
  const std::string size = std::to_string(mode.w) + "x" + std::to_string(mode.h);
  SDL_ClearError();
  SDL_SetWindowSize(window_, mode.w, mode.h);
  std::string why;
  if (inWindow) {
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    SDL_ShowWindow(window_);
    ToolboxCatchQuitSignals();
    ToolboxRefreshMainDevice();
  } else {
    // The program's own switch where the display offers it; SDL's
    // otherwise; none at the desktop's mode.
    ToolboxCatchQuitSignals();
    int x = 0, y = 0;
    const X11FullScreen::SwitchResult own =
        desktop ? X11FullScreen::kNoOwnSwitch
                : x11_->SwitchMode(display, mode.w, mode.h, mode.refresh_rate, &x, &y, &why);
    if (own == X11FullScreen::kOwnSwitchFailed) return CoreFail(AGL_BAD_FULLSCREEN, why);
    SDL_Rect bounds = {0, 0, 0, 0};
    SDL_GetDisplayBounds(display, &bounds);
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    if (own == X11FullScreen::kOwnSwitched) {
      if (!DisplayShowOnOwnMode(window_, x, y, mode.w, mode.h, false, options_.emulation, &why))
        return CoreFail(AGL_BAD_FULLSCREEN, why);
    } else if (!desktop && SDL_SetWindowDisplayMode(window_, &mode) != 0)
      return CoreFail(AGL_BAD_FULLSCREEN,
                      "SDL refused the " + size + " mode (SDL: " + DisplaySdlError() + ")");
    else if (!DisplayShowFullScreen(window_, display, mode.w, mode.h, options_.emulation, &why))
      return CoreFail(AGL_BAD_FULLSCREEN, why);
  }
  if (inWindow)
    x11_->WatchWindow(window_);
  else
    x11_->Watch();
  return true;
}

// As EnterScreen, with the two outputs that --screen=A,B names switched to
// width x height and the window spanning both, each eye presented on its
// own output's rectangle of it.
bool DisplaySession::EnterDual(int width, int height) {
  int displays[2] = {0, 1};
  std::string why;
  if (!DisplayDualScreens(displays, &why)) return CoreFail(AGL_BAD_FULLSCREEN, why);
  if (!x11_->Prepare(window_, true, options_.watchdog, options_.watchdogRefusal)) return false;
  ToolboxCatchQuitSignals();
  X11DualPlaces places;
  const Output* dual = options_.emulation;
  const auto advice = [dual, &displays](const X11DualRemedy& remedy) {
    switch (remedy.kind) {
      case X11DualRemedy::kScreens:
        return DisplayCommandOf(dual, DisplayModeAsGiven(), " --screen=0,1");
      case X11DualRemedy::kMode:
        return DisplayCommandOf(dual, " --mode=" + remedy.mode);
      case X11DualRemedy::kOneOutput:
      default:
        return DisplayCommandThatWorks(OutputNamed("side-by-side"), displays[0]);
    }
  };
  if (!x11_->SwitchDual(displays, width, height, options_.rate, &places, &why, advice))
    return CoreFail(AGL_BAD_FULLSCREEN, why);
  for (int eye = 0; eye < 2; ++eye) {
    eyePlaces_.x[eye] = places.eyeX[eye];
    eyePlaces_.y[eye] = places.eyeY[eye];
  }
  if (!DisplayShowOnOwnMode(window_, places.x, places.y, places.width, places.height, true,
                            options_.emulation, &why))
    return CoreFail(AGL_BAD_FULLSCREEN, why);
  x11_->Watch();
  return true;
}

// Whatever the creation took, or as much of it as it had when a step
// failed: each step below does nothing where its part was not taken.
DisplaySession::~DisplaySession() {
  x11_->Leaving();
  SDL_SetWindowFullscreen(window_, 0);
  SDL_HideWindow(window_);
  x11_->End();
  ToolboxRefreshMainDevice();
}

bool DisplaySession::GiveBackForStop() {
  const Uint32 flags = SDL_GetWindowFlags(window_);
  const bool own = x11_->OwnSwitch() && (flags & SDL_WINDOW_SHOWN) != 0;
  if (!own && (flags & SDL_WINDOW_FULLSCREEN) == 0) return false;
  x11_->Leaving();
  DisplayHideFullScreen(window_);
  x11_->GiveBackForStop();
  // The hidden window's loss of focus is taken now, with the desktop's
  // mode already back: read after the continue, it would give back the
  // mode just taken again, and the focus coming back take it a third time.
  SDL_PumpEvents();
  return true;
}

bool DisplaySession::TakeAgainAfterStop(const std::function<bool(std::string*)>& ready,
                                        std::string* why) {
  bool shown = false;
  if (x11_->OwnSwitch()) {
    // The window keeps its size while hidden: the mode's, or for dual the
    // box around both outputs, whose middle may lie on neither of them.
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    shown = x11_->TakeAgainAfterStop(&x, &y, why) &&
            DisplayShowOnOwnMode(window_, x, y, width, height, x11_->DualSwitch(),
                                 options_.emulation, why);
  } else {
    SDL_DisplayMode wanted;
    if (SDL_GetWindowDisplayMode(window_, &wanted) != 0) {
      *why = "the full-screen window is gone";
      return false;
    }
    const int display =
        SDL_GetWindowDisplayIndex(window_) < 0 ? 0 : SDL_GetWindowDisplayIndex(window_);
    shown = DisplayShowFullScreen(window_, display, wanted.w, wanted.h, options_.emulation, why);
  }
  if (shown && ready(why)) return true;
  // Whatever went wrong, the desktop keeps its mode and the window stays
  // out of sight.
  DisplayHideFullScreen(window_);
  return false;
}
