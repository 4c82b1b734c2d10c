// What the toolbox keeps from one call to the next, in one place: the clock,
// the event queue and the timers (sdl_toolbox.cpp) and SDL's video start
// (sdl_video.cpp). Not here: the words the signal handlers read and write,
// kept beside the handlers (async-signal-safe), and the objects the program
// is handed and hands back as its own (the ports, the main device, the
// event loop), whose addresses are what they are. Inside the toolbox only.
#ifndef STEREOTEST_PLATFORM_TOOLBOX_TOOLBOX_STATE_H
#define STEREOTEST_PLATFORM_TOOLBOX_TOOLBOX_STATE_H

#include <stdint.h>

#include <deque>
#include <string>
#include <vector>

#include "toolbox.h"

// An event-loop timer as the toolbox keeps it.
struct SdlTimer {
  uintptr_t id;
  AbsoluteTime due;  // kNever once a one-shot timer has fired
  UInt64 interval;   // nanoseconds; 0 fires once
  EventLoopTimerUPP proc;
  void* data;
  bool removed;  // removed while timers were firing; erased afterwards
};

struct ToolboxState {
  // The clock the wait and the timers read: UpTime, or a test's.
  AbsoluteTime (*clock)(void) = UpTime;
  // Translated events wait here until a WaitNextEvent whose mask takes them.
  std::deque<EventRecord> queue;
  bool signalQuitQueued = false;
  std::vector<SdlTimer> timers;
  uintptr_t lastTimerID = 0;
  int firingDepth = 0;
  bool videoReady = false;
  // Why SDL's video was not started on the display DISPLAY names.
  std::string videoRefusal;
};

// The toolbox's state, made at its first use (which may come before main).
ToolboxState& ToolboxKept(void);
// For the tests: nothing queued, no timers, the system's clock. SDL's
// video stays as it was started, and timer IDs go on counting, so that a
// reference kept from before never names a newer timer.
void ToolboxResetState(void);

#endif  // STEREOTEST_PLATFORM_TOOLBOX_TOOLBOX_STATE_H
