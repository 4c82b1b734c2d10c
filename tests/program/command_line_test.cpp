// The built program's command line: --help, --version and bad options
// without a display (nothing may be touched), and on Xorg with the dummy
// driver --mode (a size, an explicit rate), --window and --output, watched
// through XRandR and the root window's pixels; and --screen on a server
// with two outputs side by side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "picture_checks.h"
#include "process_watch.h"
#include "program_test.h"
#include "screen_grab.h"
#include "x_display.h"

namespace {

using support::Arguments;
using support::Child;
using support::ChildOptions;
using support::Describe;
using support::EnvChanges;
using support::Result;

using support::RunProgram;

// ---- Without a display ---------------------------------------------------------

// A display that nobody serves: an attempt to use it would show.
const EnvChanges kNoDisplay = {{"DISPLAY", ":9876"}, {"STEREO_EMULATION", nullptr}};

TEST(NoDisplay, HelpAndVersion) {
  const Result help = RunProgram({"--help"}, kNoDisplay);
  EXPECT_EQ(help.status, 0) << Describe(help);
  EXPECT_EQ(help.err, "");
  for (const char* part :
       {"--output=NAME", "--mode=WxH[@HZ]", "--window", "--screen=N", "--swap-eyes", "--check[=N]",
        "--no-watchdog", "--doctor", "--json", "--help", "--version", "quad-buffer", "side-by-side",
        "anaglyph", "Ctrl-Q", "Exit status", "64"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part << " not in:\n" << help.out;
  EXPECT_EQ(RunProgram({"-h"}, kNoDisplay).out, help.out);

  const Result version = RunProgram({"--version"}, kNoDisplay);
  EXPECT_EQ(version.status, 0) << Describe(version);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out.compare(0, 11, "stereotest "), 0) << version.out;
  EXPECT_EQ(RunProgram({"-V"}, kNoDisplay).out, version.out);
}

TEST(NoDisplay, BadOptionsEndWithUsageStatus) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},  {"-x"},     {"--mode=12x12"}, {"--output=nothing"}, {"--check=abc"},
      {"--screen"}, {"--json"}, {"stray"},        {"--help", "--bogus"}};
  for (const auto& args : cases) {
    const Result r = RunProgram(args, kNoDisplay);
    EXPECT_EQ(r.status, 64) << args[0] << ": " << Describe(r);
    EXPECT_EQ(r.out, "") << args[0];
    // One line naming it, then the pointer to --help; nothing else.
    const size_t first = r.err.find('\n');
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(first + 1), "Try 'stereotest --help'.\n") << r.err;
    EXPECT_EQ(r.err.compare(0, 12, "stereotest: "), 0) << r.err;
  }
}

// In a cluster of short options the letter that is wrong is named, not the
// word before the cluster, and not another letter of it.
TEST(NoDisplay, TheWrongLetterOfAClusterIsNamed) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
  };
  const Case cases[] = {
      {{"--check=5", "-xw"}, "stereotest: unknown option '-x'."},
      {{"--mode=640x480", "-wxh"}, "stereotest: unknown option '-x'."},
      {{"--output=left", "-wQ"}, "stereotest: unknown option '-Q'."},
      {{"--no-watchdog", "-w:"}, "stereotest: unknown option '-:'."},
      {{"--check", "-w\xC3\xA9"}, "stereotest: unknown option '-\\xC3'."},
      {{"--check=5", "-wo"}, "stereotest: option '-o' needs a value."},
      {{"--window=1", "-x"}, "stereotest: option '--window' takes no value."},
      {{"-w", "--swap-eyes=1", "-xw"}, "stereotest: option '--swap-eyes' takes no value."},
      {{"--check=5", "--bogus"}, "stereotest: unknown option '--bogus'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Result r = RunProgram(c.args, kNoDisplay);
    EXPECT_EQ(r.status, 64) << Describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(c.line) + "\nTry 'stereotest --help'.\n");
  }
}

// Standard output on a full device, as > /dev/full.
void OutputToFullDevice() {
  const int fd = open("/dev/full", O_WRONLY);
  if (fd >= 0) dup2(fd, STDOUT_FILENO);
}

// Where the output is the result, a failed write says so in one line and
// fails with status 74; the doctor's own status (1: no display) gives way.
TEST(NoDisplay, WriteErrorsOfTheResultAreSaid) {
  const std::vector<std::vector<std::string>> cases = {
      {"--help"}, {"-h"}, {"--version"}, {"--doctor"}, {"--doctor", "--json"}};
  ChildOptions options;
  options.env = kNoDisplay;
  options.prepare = OutputToFullDevice;
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    options.args = args;
    const Result r = support::Run(Arguments().program, options, 30);
    EXPECT_EQ(r.status, 74) << Describe(r);
    EXPECT_EQ(r.err, "stereotest: write error on standard output: No space left on device.\n");
  }
  // The same runs with somewhere to write keep their statuses.
  EXPECT_EQ(RunProgram({"--help"}, kNoDisplay).status, 0);
  EXPECT_EQ(RunProgram({"--doctor", "--json"}, kNoDisplay).status, 1);
}

TEST(NoDisplay, BadVariableKeepsStatusOne) {
  const Result r = RunProgram({}, {{"DISPLAY", ":9876"}, {"STEREO_EMULATION", "nothing"}});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("STEREO_EMULATION is 'nothing'"), std::string::npos) << r.err;
}

// ---- --mode, --window and --output on Xorg with the dummy driver ------------

const EnvChanges kNoVariables = {{"STEREO_EMULATION", nullptr}, {"STEREOTEST_CHECK", nullptr}};

bool SameMode(const support::Mode& mode, const std::string& size, double rate) {
  return mode.size == size && mode.rate > rate - 0.05 && mode.rate < rate + 0.05;
}

// Waits up to 10 s for the screen to show size at rate.
bool WaitForMode(const std::string& size, double rate) {
  for (int i = 0; i < 200; ++i) {
    if (SameMode(support::CurrentMode(), size, rate)) return true;
    support::SleepSeconds(0.1);
  }
  return false;
}

std::string Shown(const support::Mode& mode) {
  return mode.size + " at " + std::to_string(mode.rate) + " Hz";
}

class ModeXorg : public ::testing::Test {
 protected:
  // A quit program's watchdog still holds the one-program lock for a moment
  // after the program has ended: the next start waits for it to go.
  void TearDown() override {
    program_.Kill();
    EXPECT_EQ(support::LeftOver(5.0), "") << "processes left after the case";
    if (!SameMode(support::CurrentMode(), "1024x768", 60.0)) support::RestoreMode("1024x768");
  }
  bool Start(const std::vector<std::string>& args) {
    ChildOptions options;
    options.args = args;
    options.env = kNoVariables;
    return program_.Start(Arguments().program, options);
  }
  // SIGTERM, as a user's kill: the program quits with status 0.
  Result Stop() {
    kill(program_.pid(), SIGTERM);
    const Result done = program_.Wait(20.0);
    EXPECT_EQ(support::LeftOver(5.0), "") << "processes left after the quit";
    return done;
  }
  Child program_;
};

TEST_F(ModeXorg, SizeAndRate) {
  struct Case {
    std::string option, size;
    double rate;
  };
  const Case cases[] = {{"--mode=800x600", "800x600", 85.14},
                        {"--mode=800x600@60", "800x600", 60.32},
                        {"-m640x480@59.95", "640x480", 59.95},
                        {"--mode=640x480@120", "640x480", 120.01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    ASSERT_TRUE(Start({c.option, "--output=side-by-side"}));
    if (!WaitForMode(c.size, c.rate)) {
      const std::string shown = Shown(support::CurrentMode());
      const Result r = Stop();
      ADD_FAILURE() << "the mode is " << shown << "; " << Describe(r);
      continue;
    }
    support::SleepSeconds(0.5);
    if (c.size == "800x600") {
      // The picture at the new size: each eye squeezed into its half, the
      // eye codes half of 400 and all of 400 columns long.
      support::Shot shot;
      std::string why;
      ASSERT_TRUE(support::GrabScreen(&shot, &why, 800, 600)) << why;
      const int bottom = 599;
      EXPECT_EQ(shot.At(0, bottom), support::kBlue) << "the left eye's code from 0";
      EXPECT_EQ(shot.At(199, bottom), support::kBlue) << "to 199";
      EXPECT_EQ(shot.At(200, bottom), support::kDarkRed) << "and no further";
      EXPECT_EQ(shot.At(399, bottom), support::kDarkRed);
      EXPECT_EQ(shot.At(400, bottom), support::kBlue) << "the right eye's from 400";
      EXPECT_EQ(shot.At(799, bottom), support::kBlue) << "to the end";
      EXPECT_EQ(shot.At(790, 10), support::kDarkBlue) << "the right eye's background";
      // Outside the turning square's reach, below the frame counter.
      EXPECT_EQ(shot.At(3, 60), support::kDarkRed) << "the left eye's background";
    }
    const Result done = Stop();
    EXPECT_EQ(done.status, 0) << Describe(done);
    EXPECT_TRUE(WaitForMode("1024x768", 60.0)) << Shown(support::CurrentMode());
  }
}

TEST_F(ModeXorg, SelfCheckAtAnotherSize) {
  const Result r =
      RunProgram({"--mode=800x600", "--output=side-by-side", "--check=3"}, kNoVariables);
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out, "left: ok\nright: ok\npresented: ok\n");
}

TEST_F(ModeXorg, ModesNotOffered) {
  const Result size = RunProgram({"--mode=1280x720", "--output=left"});
  EXPECT_EQ(size.status, 1) << Describe(size);
  EXPECT_NE(size.err.find("SetFullScreen failed"), std::string::npos) << size.err;
  EXPECT_NE(size.err.find("the display has no 1280x720 mode (its modes: 1024x768"),
            std::string::npos)
      << size.err;
  const Result rate = RunProgram({"--mode=640x480@75", "--output=left"});
  EXPECT_EQ(rate.status, 1) << Describe(rate);
  EXPECT_NE(rate.err.find("no 640x480 mode at 75 Hz (640x480 at 120.01, 59.95 Hz)"),
            std::string::npos)
      << rate.err;
  const Result screen = RunProgram({"--screen=1", "--output=left"});
  EXPECT_EQ(screen.status, 1) << Describe(screen);
  EXPECT_NE(screen.err.find("--screen 1: the display has 1 screen, numbered from 0"),
            std::string::npos)
      << screen.err;
  EXPECT_TRUE(SameMode(support::CurrentMode(), "1024x768", 60.0)) << Shown(support::CurrentMode());
}

TEST_F(ModeXorg, WindowSwitchesNothing) {
  ASSERT_TRUE(Start({"--window", "--mode=800x600", "--output=top-bottom"}));
  support::XDisplay x;
  ASSERT_TRUE(x.ok());
  bool shown = false;
  for (int i = 0; i < 150 && !shown; ++i) {
    shown = x.ViewableWindowOf(program_.pid()) != 0;
    if (!shown) support::SleepSeconds(0.1);
  }
  ASSERT_TRUE(shown) << "no window of the program";
  support::SleepSeconds(1.0);
  EXPECT_TRUE(SameMode(x.CurrentMode(), "1024x768", 60.0)) << Shown(x.CurrentMode());
  const std::string tree = support::RunCommand("xwininfo -root -tree 2>/dev/null");
  EXPECT_NE(tree.find("800x600+112+84"), std::string::npos)
      << "a window of the mode's size, centred:\n"
      << tree;
  // No watchdog for a window: the program has no child.
  EXPECT_TRUE(support::ChildrenOf(program_.pid()).empty());
  support::Shot shot;
  std::string why;
  ASSERT_TRUE(support::GrabScreen(x, &shot, &why)) << why;
  EXPECT_EQ(shot.At(112 + 10, 84 + 10), support::kDarkRed) << "the left eye on top";
  EXPECT_EQ(shot.At(112 + 10, 84 + 590), support::kDarkBlue) << "the right eye below";
  EXPECT_EQ(shot.At(5, 5), (Rgb{0, 0, 0})) << "the desktop around it";
  const Result done = Stop();
  EXPECT_EQ(done.status, 0) << Describe(done);
}

// ---- --screen on Xorg with the dummy driver and two outputs -----------------

// DUMMY1 lit at 1024x768 to the right of DUMMY0, on a 2048x768 screen (the
// server started with a virtual size that holds both). The dummy driver
// calls an output connected once it has a mode; a full query (plain
// xrandr) makes the server say so to SDL's cheaper one.
class TwoOutputsXorg : public ModeXorg {
 protected:
  static void SetUpTestSuite() {
    support::RunCommand(
        "xrandr --addmode DUMMY1 1024x768 && xrandr --addmode DUMMY1 640x480 && "
        "xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0 && xrandr >/dev/null");
  }
  void SetUp() override {
    ASSERT_EQ(Geometry("DUMMY0"), "1024x768+0+0") << support::RunCommand("xrandr");
    ASSERT_EQ(Geometry("DUMMY1"), "1024x768+1024+0") << support::RunCommand("xrandr");
  }
  // The output's size and place as xrandr lists it ("" when it is off).
  static std::string Geometry(const std::string& output) {
    const std::string list = support::RunCommand("xrandr 2>/dev/null");
    const std::string head = "\n" + output + " connected ";
    size_t at = list.find(head);
    if (at == std::string::npos) return "";
    at += head.size();
    if (list.compare(at, 8, "primary ") == 0) at += 8;
    const size_t end = list.find_first_of(" \n", at);
    const std::string geometry = list.substr(at, end - at);
    return geometry.find('+') == std::string::npos ? "" : geometry;
  }
  // Waits up to 10 s for the output to show geometry.
  static bool WaitForGeometry(const std::string& output, const std::string& geometry) {
    for (int i = 0; i < 100; ++i) {
      if (Geometry(output) == geometry) return true;
      support::SleepSeconds(0.1);
    }
    return false;
  }
};

TEST_F(TwoOutputsXorg, SecondScreenSwitchedAndGivenBack) {
  ASSERT_TRUE(Start({"--screen=1", "--output=side-by-side"}));
  ASSERT_TRUE(WaitForGeometry("DUMMY1", "640x480+1024+0")) << support::RunCommand("xrandr");
  EXPECT_EQ(Geometry("DUMMY0"), "1024x768+0+0") << "the first output is left alone";
  support::SleepSeconds(0.5);
  support::Shot shot;
  std::string why;
  ASSERT_TRUE(support::GrabScreen(&shot, &why)) << why;
  // The screen is the box around both outputs: 1024 + 640 wide.
  ASSERT_EQ(shot.width, 1664);
  const int x0 = 1024, bottom = 479;
  EXPECT_EQ(shot.At(x0 + 3, 60), support::kDarkRed) << "the left eye on the second output";
  EXPECT_EQ(shot.At(x0 + 630, 10), support::kDarkBlue) << "the right eye beside it";
  EXPECT_EQ(shot.At(x0, bottom), support::kBlue) << "the left eye's code from the output's edge";
  EXPECT_EQ(shot.At(x0 + 320, bottom), support::kBlue) << "the right eye's";
  EXPECT_EQ(shot.At(500, 300), (Rgb{0, 0, 0})) << "the first output shows the desktop";
  const Result done = Stop();
  EXPECT_EQ(done.status, 0) << Describe(done);
  // SDL's own restore cannot put back an output away from the screen's
  // top-left; the program's does, without an X error said on the way.
  EXPECT_EQ(done.err.find("X error"), std::string::npos) << done.err;
  EXPECT_TRUE(WaitForGeometry("DUMMY1", "1024x768+1024+0")) << support::RunCommand("xrandr");
  EXPECT_EQ(Geometry("DUMMY0"), "1024x768+0+0");
}

TEST_F(TwoOutputsXorg, ScreensNumberedAsTheDoctorNumbersThem) {
  const Result check = RunProgram({"--screen=1", "--output=top-bottom", "--check=3"}, kNoVariables);
  EXPECT_EQ(check.status, 0) << Describe(check);
  EXPECT_EQ(check.out, "left: ok\nright: ok\npresented: ok\n");
  const Result doctor = RunProgram({"--doctor"}, kNoVariables);
  EXPECT_NE(doctor.out.find("output DUMMY0: connected, --screen 0,"), std::string::npos)
      << doctor.out;
  EXPECT_NE(doctor.out.find("output DUMMY1: connected, --screen 1,"), std::string::npos)
      << doctor.out;
  const Result beyond = RunProgram({"--screen=2", "--output=left"});
  EXPECT_EQ(beyond.status, 1) << Describe(beyond);
  EXPECT_NE(beyond.err.find("--screen 2: the display has 2 screens, numbered from 0"),
            std::string::npos)
      << beyond.err;
  EXPECT_EQ(Geometry("DUMMY1"), "1024x768+1024+0");
}

}  // namespace
