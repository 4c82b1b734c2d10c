// What the tests of the built program share: the arguments they are given
// (program_test_main.cpp reads them), their time bounds, and the fixture of
// a run watched on the screen.
#ifndef STEREOTEST_TESTS_SUPPORT_PROGRAM_TEST_H
#define STEREOTEST_TESTS_SUPPORT_PROGRAM_TEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "picture_checks.h"
#include "screen_grab.h"
#include "x_display.h"

namespace support {

// Besides GoogleTest's, on the test's command line:
//   --stereotest=PATH    the program (required)
//   --desktop=WxH        on a server that really switches modes, the mode
//                        that must hold before and after every run
//   --server=KIND        the kind of X server the test is given, for tests
//                        whose cases depend on it
//   --crossed-eyes=PATH  a copy of the program with the eyes' buffers crossed
//   --wrong-layout=PATH  a copy of the program presenting each output wrongly
//   --right-into-left=PATH  a library for LD_PRELOAD whose glDrawBuffer
//                        sends GL_BACK_RIGHT to GL_BACK_LEFT
//   --wrong-picture=PATH a copy of the program drawing the test pictures wrongly
//   --dropped-flip=PATH  a copy of the program that shows every eye unmirrored
struct ProgramArguments {
  std::string program, desktop, server, crossedEyes, wrongLayout, rightIntoLeft, wrongPicture,
      droppedFlip;
};
const ProgramArguments& Arguments();
// Takes these from argv (before GoogleTest does, as the cases to run may
// depend on them); false when --stereotest is missing.
bool ReadArguments(int argc, char** argv);

// Generous bounds: a user expects a quit within a second or two, and the
// start-up includes the mode switch and the first frames on llvmpipe.
const double kQuitLimit = 5.0;
const double kStartLimit = 15.0;

// The program (--stereotest) run to its end with args and the environment
// changed, for at most limit seconds.
Result RunProgram(const std::vector<std::string>& args, const EnvChanges& env = {},
                  double limit = 60.0);

// A run of the program watched as a user watches it: a connection to the
// X server, the program as a child, the desktop's mode before the run
// (checked against --desktop when given).
class ShownProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Starts the program with STEREO_EMULATION=emulation (null: unset) and
  // waits for the probes' colours.
  void StartShowing(const char* emulation, const std::vector<Probe>& probes, Shot* shot);
  void StartShowing(const ChildOptions& options, const std::vector<Probe>& probes, Shot* shot);

  // Checks that the screen shows the desktop's mode again.
  void ExpectDesktopBack();

  XDisplay x_;
  Child program_;
  std::string desktop_;
};

// A case on Xorg with the dummy driver, whose desktop is 1024x768: that
// mode before the case; after it, nothing of the run left running and the
// mode given back (a failure where it was not, set back for the next case).
class DesktopModeKeptTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace support

#endif
