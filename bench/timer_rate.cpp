// How often the event wait calls a render-style timer of 0.0005 s whose
// callback does nothing: calls per second over a few seconds of
// WaitNextEvent, with a window up as the program has one. A measurement
// to run by hand, not a test; the goal is close to 2000 calls a second.
//
// Usage: timer_rate [seconds]   (default 3; run under an X server)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/platform_hooks.h"
#include "platform_main.h"
#include "toolbox.h"
#include "toolbox/events.h"
#include "toolbox/video.h"

namespace {

long sCalls = 0;
SDL_Window* sWindow = nullptr;

void CountCall(EventLoopTimerRef, void*) { ++sCalls; }

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  std::string why;
  if (!ToolboxEnsureVideo(&why)) {
    std::fprintf(stderr, "timer_rate: %s\n", why.c_str());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("timer_rate", 0, 0, 640, 480, SDL_WINDOW_SHOWN);
  if (window == nullptr) {
    std::fprintf(stderr, "timer_rate: no window: %s\n", SDL_GetError());
    return 1;
  }
  // The program's stereo window, as the context layer would give it.
  sWindow = window;
  PlatformHooks hooks = CoreHooksInstalled();
  hooks.stereoWindow = [] { return sWindow; };
  CoreInstallHooks(hooks);

  EventLoopTimerRef timer = nullptr;
  InstallEventLoopTimer(GetCurrentEventLoop(), 0, 0.0005, NewEventLoopTimerUPP(CountCall), nullptr,
                        &timer);
  const AbsoluteTime start = UpTime();
  const AbsoluteTime end = start + static_cast<AbsoluteTime>(seconds * 1e9);
  EventRecord record;
  long events = 0;
  // The shell's foreground wait of 10 ticks.
  while (UpTime() < end)
    if (WaitNextEvent(everyEvent, &record, 10, nullptr)) ++events;
  const double elapsed = static_cast<double>(UpTime() - start) / 1e9;
  RemoveEventLoopTimer(timer);

  std::printf("video driver %s: %ld calls in %.3f s = %.0f calls per second (%ld events)\n",
              SDL_GetCurrentVideoDriver(), sCalls, elapsed, sCalls / elapsed, events);
  sWindow = nullptr;
  SDL_DestroyWindow(window);
  return 0;
}
