// The outputs' layout as xrandr shows it from outside, for the tests that
// run the program on Xorg with the dummy driver and two or more outputs.
#ifndef STEREOTEST_TESTS_SUPPORT_XRANDR_LAYOUT_H
#define STEREOTEST_TESTS_SUPPORT_XRANDR_LAYOUT_H

#include <string>

namespace support {

// The output's geometry as xrandr lists it ("1024x768+0+768"; "" when it
// is off or not there).
std::string OutputGeometry(const std::string& output);
// The screen's size as xrandr lists it ("2048 x 768").
std::string ScreenSize();
// Polls until the output's geometry is geometry, for at most seconds.
bool WaitForGeometry(const std::string& output, const std::string& geometry, double seconds);
// DUMMY0 and DUMMY1 lit at 1024x768 (DUMMY1 given 640x480 too), DUMMY0 at
// 0,0 and DUMMY1 placed as place says in xrandr's words ("--right-of
// DUMMY0"); the listing read back, which the dummy driver needs before the
// next client sees the change.
void LightTwoOutputs(const std::string& place);

}  // namespace support

#endif
