// A limit of the address space (memory_limit.cpp): the cause it gives a
// failure, and the heap fitted to it.
#ifndef STEREOTEST_PLATFORM_CORE_MEMORY_LIMIT_H
#define STEREOTEST_PLATFORM_CORE_MEMORY_LIMIT_H

#include <string>

// The cause when the process ran out of memory under a limit of its address
// space (ulimit -v): it came within 128 MB of the limit at its peak, or
// cannot have 128 MB more now. "" without a limit or when it was not met;
// for a failure of OpenGL's driver, whose own words do not say.
std::string CoreMemoryLimitCause(void);
// Under a limit of the address space, has every thread's malloc share one
// heap (M_ARENA_MAX 1), whose reservations would otherwise take most of
// it; does nothing without a limit. Before any thread starts.
void CoreFitMemoryLimit(void);
// The sentence for a limit of limitBytes.
std::string CoreMemoryLimitText(unsigned long limitBytes);

#endif
