// The core of the platform layer: error texts, messages, menus, Apple
// events, durations, the time and memory limits, the run options and the
// command line's values as data, the test picture's state and the timing
// of the presentation. Uses no other folder of the layer, neither SDL nor X.
// One header a concern, each named by the file that implements it; this one
// holds them all, for the folders that use most of the core.
#ifndef STEREOTEST_PLATFORM_CORE_CORE_H
#define STEREOTEST_PLATFORM_CORE_CORE_H

#include "core/agl_error.h"
#include "core/apple_events.h"
#include "core/command_line_values.h"
#include "core/memory_limit.h"
#include "core/menus.h"
#include "core/messages.h"
#include "core/picture_state.h"
#include "core/present_timing.h"
#include "core/run_options.h"
#include "core/time_limit.h"

#endif
