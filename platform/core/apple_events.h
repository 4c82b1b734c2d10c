// The Apple events and the quit event (apple_events.cpp).
#ifndef STEREOTEST_PLATFORM_CORE_APPLE_EVENTS_H
#define STEREOTEST_PLATFORM_CORE_APPLE_EVENTS_H

#include "toolbox.h"

// The quit event, as a close request, Esc or a quit signal posts it.
EventRecord CoreQuitEvent(UInt32 when, EventModifiers modifiers);
bool CoreIsQuitEvent(const EventRecord& record);
// Back to no handlers installed.
void CoreResetAppleEvents(void);

#endif
