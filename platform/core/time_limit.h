// A wait bounded in time (time_limit.cpp).
#ifndef STEREOTEST_PLATFORM_CORE_TIME_LIMIT_H
#define STEREOTEST_PLATFORM_CORE_TIME_LIMIT_H

// Runs work(arg) on the calling thread while a thread of its own, which
// takes no signals, times it: when work has not returned within seconds,
// that thread calls giveUp(arg), which ends the process. For a wait on
// another process that may never answer (an X server that takes the
// connection and says nothing). Without a thread work runs unbounded.
void CoreRunWithinLimit(int seconds, void (*work)(void*), void (*giveUp)(void*), void* arg);

#endif
