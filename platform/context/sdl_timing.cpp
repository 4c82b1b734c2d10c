// The presentation's timing for the timing picture: at a stereo context's
// first swap, the swap interval that --swap-interval asks for is set and
// read back from the driver (SDL's own answer on GLX is 0 whatever
// happened), saying when it was not taken, and the count started with the
// display's refresh rate; after each swap the time and the display's
// refresh count (where it has one) go to the count (present_timing.cpp).
#include <SDL.h>

#include <string>
#include <vector>

#include "context/context.h"
#include "options/options.h"
#include "x11/x11.h"

namespace {

// The rate of the mode the window shows, as XRandR gives it where it can
// (SDL counts whole hertz); 0 when the server gives none (Xvfb).
double SdlWindowRate(SDL_Window* window) {
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(window) < 0 ? 0 : SDL_GetWindowDisplayIndex(window);
  if (SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  double rate = mode.refresh_rate;
  for (double hz : X11RatesOfMode(display, mode.w, mode.h))
    if (hz > 0 && (rate <= 0 || (hz > rate - 1 && hz < rate + 1))) rate = hz;
  return rate > 0 ? rate : 0;
}

// What the first swap asked for and read back, for a restart.
int sAsked = -1;
int sTaken = -1;

}  // namespace

void ContextTimingFirstSwap(SDL_Window* window, bool frameSequential) {
  const int asked = OptionsCommandLine().swapInterval;
  int taken = -1;
  if (asked >= 0) {
    SDL_GL_SetSwapInterval(asked);
    std::string why;
    if (!X11SwapIntervalTaken(&taken, &why)) {
      taken = -1;
      CoreSay("--swap-interval=" + std::to_string(asked) + ": asked for, but " + why);
    } else if (taken != asked) {
      CoreSay("--swap-interval=" + std::to_string(asked) +
              " was not taken: the driver reads back " + std::to_string(taken));
    }
  }
  sAsked = asked;
  sTaken = taken;
  CoreTimingStart(SdlWindowRate(window), frameSequential ? 2 : 1, asked, taken);
}

void ContextTimingRestart(SDL_Window* window, bool frameSequential) {
  CoreTimingStart(SdlWindowRate(window), frameSequential ? 2 : 1, sAsked, sTaken);
}

void ContextTimingAfterSwap(void) {
  int64_t count = 0;
  const bool have = X11ReadRefreshCount(&count);
  CoreTimingSwapped(static_cast<double>(SDL_GetPerformanceCounter()) /
                        static_cast<double>(SDL_GetPerformanceFrequency()),
                    have, count);
}
