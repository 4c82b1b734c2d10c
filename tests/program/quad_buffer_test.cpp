// The program's default output, quad-buffered stereo, run for real on the
// stereo GL (tests/tools/stereo-gl: Mesa's Xlib GLX with llvmpipe and real
// GL_BACK_LEFT and GL_BACK_RIGHT buffers), with no output option and no
// STEREO_EMULATION: the set-up, its self-check on both back buffers, that
// check failing when GL_BACK_RIGHT is sent to GL_BACK_LEFT underneath the
// program, the swapped eyes, the left eye on the screen, the ways out and,
// full screen, a kill left to the watchdog.
//
// --server=xvfb-window runs it with --window on Xvfb; --server=xorg full
// screen on Xorg with the dummy driver (--desktop=1024x768), where
// 640x480 is offered at 59.95 and 120.01 Hz and the fastest must be taken.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "messages.h"
#include "picture_checks.h"
#include "process_watch.h"
#include "program_test.h"
#include "server_table.h"
#include "x_display.h"

namespace {

using support::Arguments;
using support::Describe;
using support::DescribeStatus;
using support::Joined;
using support::Result;
using support::Shot;
using support::UnexpectedLines;

const double kLimit = 30.0;  // seconds; a run takes one or two

// The servers its CTest entries give it (--server), the tests that run on
// each, and how the program runs there.
struct QuadBufferServer : support::ServerRow {
  bool fullScreen;  // or --window
};
const QuadBufferServer kServers[] = {
    {{"xvfb-window", "-KillTest.*"}, false},
    {{"xorg", "*"}, true},
};
STEREOTEST_SERVERS(kServers);

bool FullScreen() {
  const QuadBufferServer* server = support::ThisServer(kServers);
  return server != nullptr && server->fullScreen;
}

// The environment of a default run: nothing that picks an output, swaps
// the eyes or asks for a check behind the test's back; preload, when not
// null, as LD_PRELOAD.
support::EnvChanges DefaultEnv(const char* preload = nullptr) {
  support::EnvChanges env = {{"STEREO_EMULATION", nullptr},
                             {"STEREOTEST_SWAP_EYES", nullptr},
                             {"STEREOTEST_CHECK", nullptr},
                             {"LD_PRELOAD", preload}};
  // A sanitizer build's runtime must otherwise come first of all libraries.
  static const std::string asan =
      std::string(getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "") +
      ":verify_asan_link_order=0";
  if (preload) env.push_back({"ASAN_OPTIONS", asan.c_str()});
  return env;
}

// The command line: --window on Xvfb, then extra.
std::vector<std::string> ArgsWith(const std::vector<std::string>& extra) {
  std::vector<std::string> args;
  if (!FullScreen()) args.push_back("--window");
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

TEST(QuadBufferServer, IsOneThisTestKnows) {
  ASSERT_NE(support::ThisServer(kServers), nullptr) << "no --server";
  ASSERT_FALSE(Arguments().rightIntoLeft.empty()) << "--right-into-left is missing";
}

// ---- The self-check on both back buffers ------------------------------------

struct CheckCase {
  const char* name;
  std::vector<std::string> args;  // besides --check=3 (and --window)
  bool rightIntoLeft;             // the glDrawBuffer of right_into_left.cpp preloaded
  int status;
  std::vector<std::string> left, right;  // parts each eye's line must hold
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, SaysWhatEachBackBufferHolds) {
  const CheckCase& c = GetParam();
  std::vector<std::string> extra = c.args;
  extra.push_back("--check=3");
  if (c.rightIntoLeft) {
    ASSERT_FALSE(Arguments().rightIntoLeft.empty()) << "--right-into-left is missing";
  }
  const support::EnvChanges env =
      DefaultEnv(c.rightIntoLeft ? Arguments().rightIntoLeft.c_str() : nullptr);
  const std::string before = support::CurrentMode().size;
  const Result r = support::RunProgram(ArgsWith(extra), env, kLimit);
  EXPECT_EQ(r.status, c.status) << Describe(r);
  const std::string left = support::LineStartingWith(r.out, "left: ");
  const std::string right = support::LineStartingWith(r.out, "right: ");
  for (const std::string& part : c.left)
    EXPECT_NE(left.find(part), std::string::npos) << Describe(r);
  for (const std::string& part : c.right)
    EXPECT_NE(right.find(part), std::string::npos) << Describe(r);
  // Nothing about a presented picture: no emulation composes one.
  EXPECT_EQ(support::LineStartingWith(r.out, "presented: "), "") << Describe(r);
  const std::vector<std::string> unexpected = UnexpectedLines(r.err);
  EXPECT_TRUE(unexpected.empty()) << "unexpected messages:\n" << Joined(unexpected);
  EXPECT_EQ(support::CurrentMode().size, before) << "the desktop's mode after the check";
}

const std::string kLeftBackground = ToString(BackgroundOf(kLeftEye));
const std::string kRightBackground = ToString(BackgroundOf(kRightEye));

INSTANTIATE_TEST_SUITE_P(
    Runs, CheckTest,
    ::testing::Values(CheckCase{"default", {}, false, 0, {"left: ok"}, {"right: ok"}},
                      CheckCase{
                          "swapped_eyes", {"--swap-eyes"}, false, 0, {"left: ok"}, {"right: ok"}},
                      // The right eye, drawn last, covers the left one in GL_BACK_LEFT;
                      // GL_BACK_RIGHT keeps no eye's picture.
                      CheckCase{"right_into_left",
                                {},
                                true,
                                2,
                                {"left: background at ", "expected " + kLeftBackground,
                                 "found " + kRightBackground},
                                {"right: background at ", "expected " + kRightBackground}},
                      // Swapped, the left eye is the one drawn into GL_BACK_RIGHT: the
                      // right eye's buffer is still the one left without a picture.
                      CheckCase{"right_into_left_swapped_eyes",
                                {"--swap-eyes"},
                                true,
                                2,
                                {"left: "},
                                {"right: background at ", "expected " + kLeftBackground}}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// ---- What the screen shows ------------------------------------------------

// A run watched on the screen; a case that failed half-way does not leave
// the next one at 640x480.
class ShownTest : public support::ShownProgramTest {
 protected:
  void TearDown() override {
    if (program_.pid() > 0 && !program_.WaitForExit(0)) {
      kill(program_.pid(), SIGTERM);
      program_.WaitForExit(support::kQuitLimit);
    }
    if (x_.WaitForMode(desktop_, 5.0) != desktop_) support::RestoreMode(desktop_);
  }
};

struct ScreenCase {
  const char* name;
  std::vector<std::string> args;
  Rgb background, square;
  int codeColumns;  // of the eye code in the bottom row
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class ScreenTest : public ShownTest, public ::testing::WithParamInterface<ScreenCase> {};

// The window shows GL_BACK_LEFT once swapped: the left eye, or with the
// eyes swapped the right one.
TEST_P(ScreenTest, ShowsTheLeftBackBuffer) {
  const ScreenCase& c = GetParam();
  support::ChildOptions options;
  options.args = ArgsWith(c.args);
  options.env = DefaultEnv();
  // The eye code is drawn last in each frame, and this GL's swap shows
  // the picture from shared memory that the next frame is already being
  // drawn into: a shot may hold a frame half redrawn. The probes wait for
  // one whole frame, with its eye code, which the row must then match.
  const int bottom = support::kScreenHeight - 1;
  std::vector<support::Probe> probes = {
      {2, 240, c.background}, {320, 240, c.square}, {1, bottom, support::kBlue}};
  if (c.codeColumns < support::kScreenWidth)
    probes.push_back({c.codeColumns + 1, bottom, c.background});
  Shot shot;
  StartShowing(options, probes, &shot);
  if (HasFatalFailure()) return;
  // The probes can still catch a frame whose eye code is being drawn: a
  // few more shots for one whose whole row is done.
  const auto rowDone = [&] {
    return support::FirstMismatch(shot, bottom, 0, c.codeColumns, support::kBlue) == -1 &&
           support::FirstMismatch(shot, bottom, c.codeColumns, support::kScreenWidth,
                                  c.background) == -1;
  };
  for (int i = 0; i < 20 && !rowDone(); ++i) {
    std::string why;
    ASSERT_TRUE(support::GrabScreen(x_, &shot, &why)) << why;
  }
  EXPECT_EQ(support::FirstMismatch(shot, bottom, 0, c.codeColumns, support::kBlue), -1)
      << "the eye code in the bottom row";
  EXPECT_EQ(
      support::FirstMismatch(shot, bottom, c.codeColumns, support::kScreenWidth, c.background), -1)
      << "the bottom row after the eye code";
  if (FullScreen()) {
    EXPECT_GT(x_.CurrentMode().rate, 100.0) << "640x480 at the fastest rate, 120.01 Hz";
  }
  EXPECT_TRUE(support::FramesAreDrawn(x_)) << "the picture does not change: no frames";
  kill(program_.pid(), SIGTERM);
  ASSERT_TRUE(program_.WaitForExit(support::kQuitLimit)) << "SIGTERM did not end it";
  ExpectDesktopBack();
}

INSTANTIATE_TEST_SUITE_P(
    Eyes, ScreenTest,
    ::testing::Values(
        ScreenCase{"default", {}, support::kDarkRed, support::kYellow, support::kLeftLine},
        ScreenCase{"swapped_eyes",
                   {"--swap-eyes"},
                   support::kDarkBlue,
                   support::kCyan,
                   support::kRightLine}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

// ---- The ways out -----------------------------------------------------------

enum QuitWay { kCtrlQ, kEsc, kSigterm, kCloseRequest };

class QuitTest : public ShownTest, public ::testing::WithParamInterface<QuitWay> {};

TEST_P(QuitTest, EndsWithStatusZeroAndTheModeBack) {
  support::ChildOptions options;
  options.args = ArgsWith({});
  options.env = DefaultEnv();
  Shot shot;
  StartShowing(options, support::kLeftShowing, &shot);
  if (HasFatalFailure()) return;
  switch (GetParam()) {
    case kCtrlQ:
      ASSERT_TRUE(support::PressKeys("ctrl+q"));
      break;
    case kEsc:
      ASSERT_TRUE(support::PressKeys("Escape"));
      break;
    case kSigterm:
      kill(program_.pid(), SIGTERM);
      break;
    case kCloseRequest: {
      const support::WindowId window = x_.ViewableWindowOf(program_.pid());
      ASSERT_NE(window, 0u) << "no viewable window with the program's _NET_WM_PID";
      x_.RequestClose(window);
      break;
    }
  }
  ASSERT_TRUE(program_.WaitForExit(support::kQuitLimit))
      << "expected it to end within " << support::kQuitLimit << " s";
  const int status = program_.status();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "expected exit status 0, got " << DescribeStatus(status);
  ExpectDesktopBack();
  const std::vector<std::string> unexpected = UnexpectedLines(program_.err());
  EXPECT_TRUE(unexpected.empty()) << "unexpected messages:\n" << Joined(unexpected);
}

std::string QuitWayName(const ::testing::TestParamInfo<QuitWay>& info) {
  static const char* const kNames[] = {"CtrlQ", "Esc", "SIGTERM", "CloseRequest"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitTest, ::testing::Values(kCtrlQ, kEsc, kSigterm, kCloseRequest),
                         QuitWayName);

// ---- A kill, full screen ----------------------------------------------------

class KillTest : public ShownTest {};

TEST_F(KillTest, SigkillLeavesTheModeToTheWatchdog) {
  ASSERT_TRUE(FullScreen()) << "the watchdog watches a full-screen run";
  support::ChildOptions options;
  options.env = DefaultEnv();
  Shot shot;
  StartShowing(options, support::kLeftShowing, &shot);
  if (HasFatalFailure()) return;
  const pid_t watchdog = support::WatchdogOf(program_.pid());
  ASSERT_GT(watchdog, 0) << "no watchdog beside the quad-buffered run";
  kill(program_.pid(), SIGKILL);
  EXPECT_TRUE(support::Ended(watchdog, 10.0)) << "the watchdog outlived the program";
  ASSERT_TRUE(program_.WaitForExit(support::kQuitLimit));
  EXPECT_EQ(x_.WaitForMode(desktop_, 5.0), desktop_) << "the desktop's mode after SIGKILL";
  EXPECT_NE(program_.err().find("restored " + desktop_), std::string::npos) << program_.err();
}

}  // namespace
