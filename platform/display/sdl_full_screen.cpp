// Full screen as SDL shows it: the window shown in its mode (SDL's switch)
// or over the output the program switched itself, the wait for the window
// to take the mode's size, the window hidden again, and the display's
// modes as SDL lists them.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "display/full_screen.h"
#include "options/options.h"
#include "toolbox/video.h"
#include "x11/x11.h"

std::string DisplaySdlError() {
  const char* text = SDL_GetError();
  return (text && *text) ? CoreShowValue(text) : "no reason given";
}

// Waits, a moment at most, for a window manager to give the window its
// full-screen size; false with the cause where it kept another.
// At the desktop's mode (desktop) the remedy is a window, not a mode.
bool DisplayWindowTakesSize(SDL_Window* window, int width, int height, bool desktop,
                            const Output* emulation, std::string* why) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  int w = 0, h = 0;
  for (int i = 0; i < 20 && X11WindowSize(window, &w, &h, nullptr); ++i) {
    if (w == width && h == height) break;
    SDL_Delay(100);
  }
  bool xwayland = false;
  if (w != 0 && (w != width || h != height) && X11WindowSize(window, &w, &h, &xwayland)) {
    const std::string shown = std::to_string(w) + "x" + std::to_string(h);
    // Dual's two outputs are one window: one output in its place.
    const Output* output = emulation;
    if (output && output->mode.monitors == 2) output = OutputNamed("side-by-side");
    const std::string kept = "the display shows " + size + ", but " +
                             (xwayland ? "the Wayland compositor" : "the window manager") +
                             " kept the full-screen window at " + shown +
                             (xwayland ? " (Xwayland switches no modes)" : "");
    const std::string others = "; use --mode=" + shown + " or --window, or the desktop's mode: ";
    const std::string command = DisplayCommandOf(output, " --mode=desktop");
    if (desktop)
      *why = kept + "; run in a window: " + DisplayCommandOf(output, " --window");
    else if (kept.size() + others.size() + command.size() <= CoreCauseRoom(AGL_BAD_FULLSCREEN))
      *why = kept + others + command;
    else
      *why = kept + "; run at the desktop's mode: " + command;
    return false;
  }
  return true;
}

// Shows window full screen in the display mode it was given (or, with
// --mode=desktop, at the display's current mode, switching nothing) and
// checks that the display shows width x height; false with the cause. Both
// calls wait for the server, so the mode is the display's when this
// returns.
bool DisplayShowFullScreen(SDL_Window* window, int display, int width, int height,
                           const Output* emulation, std::string* why) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const bool desktop = OptionsCommandLine().desktop;
  SDL_ClearError();
  SDL_ShowWindow(window);
  if (SDL_SetWindowFullscreen(
          window, desktop ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN) != 0) {
    *why = "the display could not be switched to " + size + " (SDL: " + DisplaySdlError() + ")";
    return false;
  }
  SDL_DisplayMode now = {};
  if (SDL_GetCurrentDisplayMode(display, &now) != 0 || now.w != width || now.h != height) {
    *why = "the display was asked for " + size + " but shows " + std::to_string(now.w) + "x" +
           std::to_string(now.h);
    return false;
  }
  // The mode can be switched while the window is not: a compositor that
  // switches no modes for X programs (weston's Xwayland) keeps it at the
  // desktop's size, with the picture in a corner of it.
  if (!DisplayWindowTakesSize(window, width, height, desktop, emulation, why)) return false;
  ToolboxRefreshMainDevice();
  return true;
}

// Shows window over the output at x, y that the program has switched to
// width x height itself: placed and sized there, and marked full screen
// for a window manager. SDL's own full-screen state is not used: SDL 2.26
// keeps the displays' modes and places as it read them at its start, and
// would size the window to those.
bool DisplayShowOnOwnMode(SDL_Window* window, int x, int y, int width, int height, bool spansTwo,
                          const Output* emulation, std::string* why) {
  SDL_SetWindowPosition(window, x, y);
  SDL_SetWindowSize(window, width, height);
  // A window manager gives a full-screen window one monitor: a window over
  // two (one eye a monitor) goes without a frame instead.
  if (spansTwo)
    SDL_SetWindowBordered(window, SDL_FALSE);
  else
    X11AskForFullScreenState(window);
  SDL_ShowWindow(window);
  SDL_RaiseWindow(window);
  if (!DisplayWindowTakesSize(window, width, height, false, emulation, why)) return false;
  ToolboxRefreshMainDevice();
  return true;
}

// The mirror of DisplayShowFullScreen: the desktop's mode back and the window
// out of sight. Both calls wait for the server, so the desktop is back when
// this returns.
void DisplayHideFullScreen(SDL_Window* window) {
  SDL_SetWindowFullscreen(window, 0);
  SDL_HideWindow(window);
  ToolboxRefreshMainDevice();
}

namespace {

// A display mode as the full-screen switch is asked for it, and its exact
// rate (0 where the server gives none, or where SDL's whole hertz are all
// that is known).
struct SdlListedMode {
  SDL_DisplayMode mode;
  double rate;
};

// The modes the switch chooses from: where the program switches the output
// itself, XRandR's list of that output (which has the outputs SDL does not
// list, and its modes also with SDL's XRandR off), rates rounded to SDL's
// whole hertz; SDL's list otherwise.
std::vector<SdlListedMode> SdlModesOf(int display) {
  std::vector<SdlListedMode> modes;
  std::vector<X11Mode> own;
  if (X11OwnSwitchModes(display, &own)) {
    for (const X11Mode& m : own) {
      SDL_DisplayMode mode = {SDL_PIXELFORMAT_UNKNOWN, m.width, m.height,
                              static_cast<int>(SDL_round(m.refresh)), nullptr};
      modes.push_back({mode, m.refresh});
    }
    return modes;
  }
  const int count = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(display, i, &mode) == 0) modes.push_back({mode, 0});
  }
  return modes;
}

}  // namespace

// The mode of that size with the highest refresh rate that the display
// offers (SDL gives rates in whole hertz); false when it has none of that
// size. Stereo through shutter glasses halves the rate for each eye, so the
// fastest mode is the one to have.
bool DisplayFastestMode(int display, int width, int height, SDL_DisplayMode* fastest) {
  bool found = false;
  double best = 0;
  for (const SdlListedMode& listed : SdlModesOf(display)) {
    const SDL_DisplayMode& mode = listed.mode;
    if (mode.w != width || mode.h != height) continue;
    const double rate = listed.rate > 0 ? listed.rate : mode.refresh_rate;
    if (!found || rate > best) {
      *fastest = mode;
      best = rate;
    }
    found = true;
  }
  return found;
}

std::vector<std::string> DisplayModeSizes(int display) {
  std::vector<std::string> seen;
  for (const SdlListedMode& listed : SdlModesOf(display)) {
    const SDL_DisplayMode& mode = listed.mode;
    const std::string size = std::to_string(mode.w) + "x" + std::to_string(mode.h);
    bool known = false;
    for (const std::string& s : seen) known = known || s == size;
    if (!known) seen.push_back(size);
  }
  return seen;
}

// The display's fastest mode in the first of an output's own mode sizes
// that it offers (frame packing's packed frames); false when it offers none.
bool DisplayOwnMode(int display, const OutputModePolicy& policy, SDL_DisplayMode* found) {
  int width = 0, height = 0;
  for (int i = 0; policy.ownMode(i, &width, &height); ++i)
    if (DisplayFastestMode(display, width, height, found)) return true;
  return false;
}

// --mode's rate: the mode of that size whose rate, as XRandR gives it, is
// within 0.5 Hz of the request, found among SDL's modes by SDL's rounding
// of it (SDL counts whole hertz). Without XRandR's rates SDL's own are
// matched. False with the rates that size has in *offered.
bool DisplayModeAtRate(int display, int width, int height, double rate, SDL_DisplayMode* found,
                       std::vector<std::string>* offered) {
  const std::vector<double> exact = X11RatesOfMode(display, width, height);
  double wanted = -1;
  bool known = false;
  for (double hz : exact) {
    known = known || hz > 0;
    if (hz > 0 && hz >= rate - 0.5 && hz <= rate + 0.5) wanted = SDL_round(hz);
  }
  std::vector<int> sdlRates;
  for (const SdlListedMode& listed : SdlModesOf(display)) {
    const SDL_DisplayMode& mode = listed.mode;
    if (mode.w != width || mode.h != height) continue;
    sdlRates.push_back(mode.refresh_rate);
    const bool match = known ? mode.refresh_rate == wanted
                             : mode.refresh_rate >= rate - 0.5 && mode.refresh_rate <= rate + 0.5;
    if (match) {
      *found = mode;
      return true;
    }
  }
  std::vector<double> rates = known ? exact : std::vector<double>(sdlRates.begin(), sdlRates.end());
  std::sort(rates.begin(), rates.end(), [](double a, double b) { return a > b; });
  char text[32];
  for (double hz : rates) {
    std::snprintf(text, sizeof text, known ? "%.2f" : "%.0f", hz);
    // Modes of one size and rate (of other names) are said once.
    if (offered->empty() || offered->back() != text) offered->push_back(text);
  }
  return false;
}
