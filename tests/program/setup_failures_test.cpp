// The built program's set-up failing as a user meets it: no stereo visual
// without emulation, an emulation value it does not know, a screen without
// 640x480, and no display at all. Each ends with exit status 1, the step's
// message and its cause, nothing on standard output and the desktop's mode
// as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "messages.h"
#include "program_test.h"
#include "server_table.h"

namespace {

// The servers its CTest entries give it (--server), and the tests that
// run on each.
const support::ServerRow kServers[] = {
    {"none", "NoDisplay.*"},
    {"xvfb", "SetUpFailure.*"},
    {"xvfb-800x600", "SetUpFailureWithout640x480.*"},
    {"xorg", "SetUpFailure.*"},
};
STEREOTEST_SERVERS(kServers);

using support::Arguments;
using support::Child;
using support::ChildOptions;
using support::DescribeStatus;
using support::Joined;
using support::kStartLimit;
using support::Lines;

// ---- Set-up that fails ----------------------------------------------------

class SetUpFailure : public support::ShownProgramTest {
 protected:
  // Runs the program to its end; its status and messages.
  void RunToFailure(const char* emulation, std::vector<std::string>* lines) {
    Child program;
    ChildOptions options;
    options.env = {{"STEREO_EMULATION", emulation}};
    ASSERT_TRUE(program.Start(Arguments().program, options));
    ASSERT_TRUE(program.WaitForExit(kStartLimit))
        << "expected it to give up, but it still runs; messages:\n"
        << program.err();
    const int status = program.status();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << "expected exit status 1, got " << DescribeStatus(status);
    EXPECT_EQ(program.out(), "") << "standard output";
    *lines = Lines(program.err());
    // Nothing was switched, or it was switched back.
    ExpectDesktopBack();
  }
};

class SetUpFailureWithout640x480 : public SetUpFailure {};

TEST_F(SetUpFailure, NoStereoVisualWithoutEmulation) {
  std::vector<std::string> lines;
  RunToFailure(nullptr, &lines);
  ASSERT_EQ(lines.size(), 2u) << "expected the step's message and its cause, got:\n"
                              << Joined(lines);
  EXPECT_EQ(lines[0], "stereotest: Could not find valid pixel format");
  EXPECT_NE(lines[1].find("quad-buffered stereo"), std::string::npos)
      << "expected the cause to name the missing stereo visual, got: " << lines[1];
  // Its last words the command that shows the eyes on this display, which
  // has the 640x480 that the emulation switches to.
  const std::string command =
      "; emulate it (stereotest --help lists the ways): stereotest "
      "--output=side-by-side.";
  EXPECT_EQ(lines[1].compare(lines[1].size() - std::min(lines[1].size(), command.size()),
                             std::string::npos, command),
            0)
      << lines[1];
  EXPECT_EQ(lines[1].find("README"), std::string::npos) << lines[1];
}

// A wrong value is quoted, the names nearest to it offered, and the user
// sent to where every output is listed.
TEST_F(SetUpFailure, UnknownEmulationValueOffersTheNearestNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"over-undr", " (did you mean over-under?)"},
      {"left ", " (did you mean left?)"},
      {"LEFTY", " (did you mean left?)"},
      {"3d", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("STEREO_EMULATION='") + c.first + "'");
    std::vector<std::string> lines;
    RunToFailure(c.first, &lines);
    ASSERT_EQ(lines.size(), 2u) << "expected the step's message and its cause, got:\n"
                                << Joined(lines);
    EXPECT_EQ(lines[0], "stereotest: Could not find valid pixel format");
    EXPECT_EQ(lines[1], std::string("stereotest: invalid numerical value: STEREO_EMULATION is '") +
                            c.first + "', not an emulated output" + c.second +
                            "; stereotest --help and man stereotest list the outputs.");
  }
  // Real quad-buffered stereo, by any of its names, is the variable unset:
  // no emulated output near the name is offered (quad is two edits from
  // dual).
  for (const char* name : {"quad-buffer", "quad", "STEREO"}) {
    SCOPED_TRACE(std::string("STEREO_EMULATION='") + name + "'");
    std::vector<std::string> lines;
    RunToFailure(name, &lines);
    ASSERT_EQ(lines.size(), 2u) << Joined(lines);
    EXPECT_EQ(lines[1], std::string("stereotest: invalid numerical value: STEREO_EMULATION is '") +
                            name +
                            "', real quad-buffered stereo, which needs no emulation: unset the "
                            "variable for it (unset STEREO_EMULATION).");
  }
}

// On a screen that has no 640x480 mode (an Xvfb of another size).
TEST_F(SetUpFailureWithout640x480, SaysSetFullScreenFailedAndListsTheModes) {
  std::vector<std::string> lines;
  RunToFailure("left", &lines);
  ASSERT_EQ(lines.size(), 2u) << "expected the step's message and its cause, got:\n"
                              << Joined(lines);
  EXPECT_EQ(lines[0], "stereotest: SetFullScreen failed");
  EXPECT_NE(lines[1].find("no 640x480 mode"), std::string::npos)
      << "expected the cause to say that 640x480 is missing, got: " << lines[1];
  EXPECT_NE(lines[1].find(desktop_), std::string::npos)
      << "expected the cause to list the screen's own mode " << desktop_ << ", got: " << lines[1];
  // The sizes it has, a window and the desktop's mode, the last the command.
  EXPECT_NE(lines[1].find("; give --mode one of them (--mode=" + desktop_ +
                          "), or run with --window, or at the desktop's mode: stereotest "
                          "--output=left --mode=desktop."),
            std::string::npos)
      << lines[1];
}

// ---- No display at all ----------------------------------------------------

struct NoDisplayCase {
  const char* name;
  const char* display;  // null: DISPLAY unset
};

TEST(NoDisplay, ClearMessageAndStatusOne) {
  const NoDisplayCase cases[] = {
      {"unset", nullptr},
      {"empty", ""},
      {"no server", ":93"},
  };
  for (const NoDisplayCase& c : cases) {
    SCOPED_TRACE(std::string("DISPLAY ") + c.name);
    Child program;
    ChildOptions options;
    options.env = {{"DISPLAY", c.display},
                   {"WAYLAND_DISPLAY", nullptr},
                   {"XDG_RUNTIME_DIR", nullptr},
                   {"STEREO_EMULATION", "left"}};
    ASSERT_TRUE(program.Start(Arguments().program, options));
    ASSERT_TRUE(program.WaitForExit(kStartLimit)) << program.err();
    const int status = program.status();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << "expected exit status 1, got " << DescribeStatus(status);
    const std::vector<std::string> lines = Lines(program.err());
    ASSERT_EQ(lines.size(), 2u) << "expected the step's message and its cause, got:\n"
                                << Joined(lines);
    EXPECT_EQ(lines[0], "stereotest: Could not find valid pixel format");
    EXPECT_NE(lines[1].find("no display could be opened"), std::string::npos)
        << "expected the cause to say that no display could be opened, got: " << lines[1];
    EXPECT_NE(lines[1].find("DISPLAY"), std::string::npos)
        << "expected the cause to point at DISPLAY, got: " << lines[1];
  }
}

}  // namespace
