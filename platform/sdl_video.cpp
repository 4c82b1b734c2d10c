// SDL's video subsystem as the toolbox and the context layer share it: one
// initialisation, the quit signals, the window the context draws into and
// the main device that describes the current display mode.
#include <signal.h>

#include <cstring>
#include <string>

#include "sdl_shared.h"
#include "toolbox.h"

namespace {

volatile sig_atomic_t sQuitSignal = 0;
bool sVideoReady = false;
SDL_Window* sStereoWindow = nullptr;

PixMap sMainPixMap = {0};
PixMapPtr sMainPixMapPtr = &sMainPixMap;
GDevice sMainDevice = {&sMainPixMapPtr, {0, 0, 0, 0}};
GDPtr sMainDevicePtr = &sMainDevice;

void SdlOnQuitSignal(int) { sQuitSignal = 1; }

// SIGINT, SIGTERM and SIGHUP all ask the program to quit, so that it gives
// the display back on its way out. SDL's own handlers cover only the first
// two, and only where nothing else was installed, so ours stand in for both.
void SdlInstallQuitSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SdlOnQuitSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

}  // namespace

bool SdlEnsureVideo(std::string* why) {
  SdlInstallQuitSignals();
  if (sVideoReady) return true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Stereo full screen is an X display's business. Left to itself, SDL
  // tries Wayland after X fails, and Wayland's library prints its own
  // complaint about the session on standard error; the offscreen driver
  // stays last, so that the context layer can name a missing display. A
  // driver the user names in SDL_VIDEODRIVER still wins over this hint.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (why) *why = "SDL could not start its video subsystem: " + AglShowValue(SDL_GetError());
    return false;
  }
  sVideoReady = true;
  // After SDL's start, which puts in handlers of its own.
  X11InstallErrorHandlers();
  // Whatever way the process ends through exit(), the display mode is
  // given back: SDL_Quit leaves full screen and restores the desktop mode.
  atexit(SDL_Quit);
  SdlRefreshMainDevice();
  return true;
}

bool SdlVideoDriverIsHeadless(void) {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
         std::strcmp(driver, "dummy") == 0;
}

void SdlSetStereoWindow(SDL_Window* window) { sStereoWindow = window; }

SDL_Window* SdlStereoWindow(void) { return sStereoWindow; }

void SdlRefreshMainDevice(void) {
  SDL_DisplayMode mode;
  if (!sVideoReady || SDL_GetCurrentDisplayMode(0, &mode) != 0) return;
  // X reports a depth-24 screen as 24 bits in 4 bytes; the pixel size of
  // the mode is what a pixel occupies.
  sMainPixMap.pixelSize = static_cast<SInt16>(SDL_BYTESPERPIXEL(mode.format) * 8);
  sMainDevice.gdRect.top = 0;
  sMainDevice.gdRect.left = 0;
  sMainDevice.gdRect.bottom = static_cast<SInt16>(mode.h);
  sMainDevice.gdRect.right = static_cast<SInt16>(mode.w);
}

bool SdlQuitSignalPending(void) { return sQuitSignal != 0; }

GDHandle GetMainDevice(void) {
  SdlEnsureVideo(nullptr);
  SdlRefreshMainDevice();
  return &sMainDevicePtr;
}
