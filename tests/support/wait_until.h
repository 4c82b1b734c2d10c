// Waiting for what the program, the server or another process does: one
// poll loop up to a deadline for every test, in place of counted rounds
// and fixed sleeps, which says on a timeout what it waited for and how long.
#ifndef STEREOTEST_TESTS_SUPPORT_WAIT_UNTIL_H
#define STEREOTEST_TESTS_SUPPORT_WAIT_UNTIL_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <string>

#include "x_display.h"

namespace support {

// Polls done() every `every` seconds until it holds, for at most seconds
// (and once more at the deadline). A failure reads "waited 10 s for
// WHAT".
::testing::AssertionResult WaitUntil(const std::string& what, double seconds,
                                     const std::function<bool()>& done, double every = 0.05);

// Checks holds() every `every` seconds through seconds; a failure names
// what stopped holding and after how long.
::testing::AssertionResult HoldsFor(const std::string& what, double seconds,
                                    const std::function<bool()>& holds, double every = 0.1);

// The viewable top-level window whose _NET_WM_PID is pid (with inTree, at
// any depth, as under a window manager's frame), waited for up to seconds;
// 0 when none came.
WindowId WaitForWindowOf(XDisplay& x, pid_t pid, double seconds, bool inTree = false);

}  // namespace support

#endif
