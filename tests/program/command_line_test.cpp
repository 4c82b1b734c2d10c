// The built program's command line: --help, --version and bad options
// without a display (nothing may be touched), and on Xorg with the dummy
// driver --mode (a size, an explicit rate), --window and --output, watched
// through XRandR and the root window's pixels; --screen (by number and by
// output name), --mode=desktop and the doctor's pair for one eye an output
// on a server with two outputs side by side; and --mode=desktop on an
// 800x600 Xvfb, whose one output is named "screen".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "messages.h"
#include "picture_checks.h"
#include "process_watch.h"
#include "program_test.h"
#include "screen_grab.h"
#include "server_table.h"
#include "wait_until.h"
#include "x_display.h"
#include "xrandr_layout.h"

namespace {

// The servers its CTest entries give it (--server), and the tests that
// run on each.
const support::ServerRow kServers[] = {
    {"none", "NoDisplay.*"},
    {"xvfb", "DisplayOption.*"},
    {"xorg", "ModeXorg.*"},
    {"xorg-two-outputs", "TwoOutputsXorg.*"},
    {"xvfb-800x600", "DesktopXvfb.*"},
};
STEREOTEST_SERVERS(kServers);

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
        "--no-watchdog", "--doctor", "--json", "--display=NAME", "--help", "--version",
        "quad-buffer", "side-by-side", "anaglyph", "Ctrl-Q", "Exit status", "64"})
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
      {"--bogus"},           {"-x"},         {"--mode=12x12"}, {"--output=nothing"},
      {"--check=abc"},       {"--screen"},   {"--json"},       {"stray"},
      {"--help", "--bogus"}, {"--display="}, {"--display"}};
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

// A wrong output's whole line from the program: the nearest names, then
// every output's own name; status 64 as for any bad value.
TEST(NoDisplay, AWrongOutputOffersTheNearestNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"-oTOP-BOTOM", "'TOP-BOTOM' is not an output (did you mean top-bottom?)"},
      {"--output=mrl", "'mrl' is not an output (did you mean irl, ml or mr?)"},
      {"--output=nothing", "'nothing' is not an output"},
  };
  const std::string outputs = "; the outputs are quad-buffer, side-by-side, top-bottom, ";
  const std::string end = ".\nTry 'stereotest --help'.\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const Result r = RunProgram({c.first}, kNoDisplay);
    EXPECT_EQ(r.status, 64) << Describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find(std::string("stereotest: --output: ") + c.second + outputs), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - end.size() + end.find('\n')) << r.err;
    EXPECT_EQ(r.err.compare(r.err.size() - std::min(r.err.size(), end.size()), end.size(), end), 0)
        << r.err;
  }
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

// ---- --display, against the test's own server -------------------------------

// The server the test was given, named by the option while DISPLAY names
// none or another.
TEST(DisplayOption, ReachesTheNamedServer) {
  const char* given = std::getenv("DISPLAY");
  ASSERT_TRUE(given != nullptr && *given != '\0') << "the test needs its server in DISPLAY";
  const std::string server = given;
  struct Case {
    const char* what;
    const char* display;  // DISPLAY for the program; null: unset
  };
  const Case cases[] = {{"DISPLAY unset", nullptr},
                        {"DISPLAY empty", ""},
                        {"DISPLAY naming no server", ":9876"},
                        {"DISPLAY not a display's name", "nonsense"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EnvChanges env = {
        {"DISPLAY", c.display}, {"STEREO_EMULATION", nullptr}, {"STEREOTEST_CHECK", nullptr}};
    const Result check = RunProgram({"--display=" + server, "--output=left", "--check=3"}, env);
    EXPECT_EQ(check.status, 0) << Describe(check);
    EXPECT_EQ(check.out, "left: ok\nright: ok\npresented: ok\n");
    const Result separate = RunProgram({"--display", server, "--doctor"}, env);
    EXPECT_NE(separate.out.find("display: " + server + "\n"), std::string::npos) << separate.out;
    EXPECT_NE(separate.status, 1) << Describe(separate);
  }
}

// A bad name given by the option is refused as the same name in DISPLAY is,
// also where DISPLAY names the working server.
TEST(DisplayOption, BadNameRefusedAsInDisplay) {
  const char* given = std::getenv("DISPLAY");
  ASSERT_TRUE(given != nullptr && *given != '\0') << "the test needs its server in DISPLAY";
  // The last one names a screen that the test's server does not have.
  const std::string wrongScreen = std::string(given) + ".5";
  for (const std::string& bad :
       {std::string(":9876"), std::string("nonsense"), std::string(":0.7x"), wrongScreen}) {
    SCOPED_TRACE(bad);
    const Result viaOption = RunProgram({"--display=" + bad, "--output=left"},
                                        {{"DISPLAY", given}, {"STEREO_EMULATION", nullptr}});
    const Result viaVariable =
        RunProgram({"--output=left"}, {{"DISPLAY", bad.c_str()}, {"STEREO_EMULATION", nullptr}});
    EXPECT_EQ(viaVariable.status, 1) << Describe(viaVariable);
    EXPECT_EQ(viaOption.status, viaVariable.status) << Describe(viaOption);
    EXPECT_EQ(viaOption.err, viaVariable.err);
    EXPECT_NE(viaOption.err.find("invalid connection to the window server: "), std::string::npos)
        << viaOption.err;
    const Result doctor = RunProgram({"--display=" + bad, "--doctor"},
                                     {{"DISPLAY", given}, {"STEREO_EMULATION", nullptr}});
    EXPECT_EQ(doctor.status, 1) << Describe(doctor);
  }
}

// ---- --mode, --window and --output on Xorg with the dummy driver ------------

const EnvChanges kNoVariables = {{"STEREO_EMULATION", nullptr}, {"STEREOTEST_CHECK", nullptr}};

bool SameMode(const support::Mode& mode, const std::string& size, double rate) {
  return mode.size == size && mode.rate > rate - 0.05 && mode.rate < rate + 0.05;
}

// Waits up to 20 s for the screen to show size at rate.
bool WaitForMode(const std::string& size, double rate) {
  return support::WaitUntil(
      size + " at " + std::to_string(rate) + " Hz", 20.0,
      [&] { return SameMode(support::CurrentMode(), size, rate); }, 0.1);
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
  for (const char* mode : {"--mode=800x600", "--mode=desktop"}) {
    SCOPED_TRACE(mode);
    const Result r = RunProgram({mode, "--output=side-by-side", "--check=3"}, kNoVariables);
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(r.out, "left: ok\nright: ok\npresented: ok\n");
  }
}

// Full screen at the desktop's 1024x768: nothing switched while it runs,
// the picture at that size, no watchdog, the screen's lock still taken; a
// mode that another client sets meanwhile is not undone at the end.
TEST_F(ModeXorg, DesktopModeSwitchesNothing) {
  ASSERT_TRUE(Start({"--mode=desktop", "--output=side-by-side"}));
  support::XDisplay x;
  ASSERT_TRUE(x.ok());
  const bool shown = support::WaitForWindowOf(x, program_.pid(), 15.0) != 0;
  ASSERT_TRUE(shown) << "no window of the program";
  ASSERT_TRUE(support::HoldsFor(
      "the desktop's 1024x768 at 60 Hz", 2.0,
      [&] { return SameMode(x.CurrentMode(), "1024x768", 60.0); }, 0.2))
      << Shown(x.CurrentMode());
  support::Shot shot;
  std::string why;
  ASSERT_TRUE(support::GrabScreen(x, &shot, &why)) << why;
  ASSERT_EQ(shot.width, 1024);
  const int bottom = 767;
  EXPECT_EQ(shot.At(0, bottom), support::kBlue) << "the left eye's code from 0";
  EXPECT_EQ(shot.At(255, bottom), support::kBlue) << "to 255, half its 512 columns";
  EXPECT_EQ(shot.At(256, bottom), support::kDarkRed) << "and no further";
  EXPECT_EQ(shot.At(511, bottom), support::kDarkRed);
  EXPECT_EQ(shot.At(512, bottom), support::kBlue) << "the right eye's from 512";
  EXPECT_EQ(shot.At(1023, bottom), support::kBlue) << "to the screen's edge";
  EXPECT_EQ(shot.At(1014, 10), support::kDarkBlue) << "the right eye's background";
  EXPECT_EQ(shot.At(3, 60), support::kDarkRed) << "the left eye's background";
  EXPECT_TRUE(support::ChildrenOf(program_.pid()).empty()) << "no watchdog: nothing to restore";
  const Result second = RunProgram({"--mode=desktop", "--output=left"}, kNoVariables);
  EXPECT_EQ(second.status, 1) << Describe(second);
  EXPECT_NE(second.err.find("already runs full screen on screen 0"), std::string::npos)
      << second.err;
  support::RunCommand("xrandr -s 800x600");
  ASSERT_EQ(x.WaitForMode("800x600", 5.0), "800x600");
  const Result done = Stop();
  EXPECT_EQ(done.status, 0) << Describe(done);
  EXPECT_TRUE(support::HoldsFor("the user's own 800x600", 0.5,
                                [&] { return x.CurrentMode().size == "800x600"; }))
      << "the user's own change is kept; mode " << x.CurrentMode().size;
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

// The watchdog works on the display that --display names: with DISPLAY
// unset, a program killed full screen still gets the desktop's mode back.
TEST_F(ModeXorg, DisplayOptionReachesTheWatchdog) {
  const char* server = std::getenv("DISPLAY");
  ASSERT_TRUE(server != nullptr && *server != '\0');
  ChildOptions options;
  options.args = {std::string("--display=") + server, "--output=left"};
  options.env = {
      {"DISPLAY", nullptr}, {"STEREO_EMULATION", nullptr}, {"STEREOTEST_WATCHDOG", nullptr}};
  ASSERT_TRUE(program_.Start(Arguments().program, options));
  ASSERT_TRUE(WaitForMode("640x480", 120.01)) << Shown(support::CurrentMode());
  ASSERT_EQ(support::ChildrenOf(program_.pid()).size(), 1u) << "the watchdog";
  support::SleepSeconds(0.5);
  kill(program_.pid(), SIGKILL);
  const Result killed = program_.Wait(10.0);
  EXPECT_EQ(killed.signal, SIGKILL) << Describe(killed);
  EXPECT_TRUE(WaitForMode("1024x768", 60.0)) << "not given back: " << Shown(support::CurrentMode());
}

TEST_F(ModeXorg, WindowSwitchesNothing) {
  ASSERT_TRUE(Start({"--window", "--mode=800x600", "--output=top-bottom"}));
  support::XDisplay x;
  ASSERT_TRUE(x.ok());
  const bool shown = support::WaitForWindowOf(x, program_.pid(), 15.0) != 0;
  ASSERT_TRUE(shown) << "no window of the program";
  EXPECT_TRUE(support::HoldsFor("the desktop's 1024x768 at 60 Hz", 1.0, [&] {
    return SameMode(x.CurrentMode(), "1024x768", 60.0);
  })) << Shown(x.CurrentMode());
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
  static void SetUpTestSuite() { support::LightTwoOutputs("--right-of DUMMY0"); }
  void SetUp() override {
    ASSERT_EQ(support::OutputGeometry("DUMMY0"), "1024x768+0+0") << support::RunCommand("xrandr");
    ASSERT_EQ(support::OutputGeometry("DUMMY1"), "1024x768+1024+0")
        << support::RunCommand("xrandr");
  }
  void SwitchedAndGivenBack(const char* screen);
};

TEST_F(TwoOutputsXorg, SecondScreenSwitchedAndGivenBack) {
  // By its number, as the doctor lists it, and by its name, as xrandr does.
  for (const char* screen : {"--screen=1", "--screen=DUMMY1"}) {
    SCOPED_TRACE(screen);
    SwitchedAndGivenBack(screen);
  }
}

void TwoOutputsXorg::SwitchedAndGivenBack(const char* screen) {
  ASSERT_TRUE(Start({screen, "--output=side-by-side"}));
  ASSERT_TRUE(support::WaitForGeometry("DUMMY1", "640x480+1024+0", 10.0))
      << support::RunCommand("xrandr");
  EXPECT_EQ(support::OutputGeometry("DUMMY0"), "1024x768+0+0") << "the first output is left alone";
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
  EXPECT_TRUE(support::WaitForGeometry("DUMMY1", "1024x768+1024+0", 10.0))
      << support::RunCommand("xrandr");
  EXPECT_EQ(support::OutputGeometry("DUMMY0"), "1024x768+0+0");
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
  EXPECT_EQ(support::OutputGeometry("DUMMY1"), "1024x768+1024+0");
}

// The doctor pairs the two lit outputs for one eye on each, in its text and
// its JSON, at the rates xrandr lists for both.
TEST_F(TwoOutputsXorg, DoctorPairsTheOutputsForDual) {
  const Result text = RunProgram({"--doctor"}, kNoVariables);
  const std::string report = support::DoctorUnwrapped(text.out);
  const std::string line = support::LineStartingWith(report, "dual: ");
  EXPECT_EQ(line.rfind("dual: --screen=DUMMY0,DUMMY1 at 640x480 (", 0), 0u) << text.out;
  EXPECT_NE(line.find(" Hz on both); largest common mode "), std::string::npos) << text.out;
  EXPECT_EQ(report.find("dual: ", report.find(line) + line.size()), std::string::npos)
      << "one pair only\n"
      << text.out;
  const Result json = RunProgram({"--doctor", "--json"}, kNoVariables);
  const nlohmann::json j = nlohmann::json::parse(json.out);
  ASSERT_EQ(j.at("dual_pairs").size(), 1u) << json.out;
  const nlohmann::json& pair = j.at("dual_pairs")[0];
  EXPECT_EQ(pair.at("left"), "DUMMY0");
  EXPECT_EQ(pair.at("right"), "DUMMY1");
  EXPECT_EQ(pair.at("screens"), nlohmann::json::array({0, 1}));
  const double rate = pair.at("at_640x480").at("left_refresh").get<double>();
  EXPECT_GT(rate, 0) << "the dummy driver gives rates";
  EXPECT_EQ(pair.at("at_640x480").at("right_refresh").get<double>(), rate);
  // The dummy driver adds its own modes to both outputs: the largest is the
  // largest size the two list alike at which, in their places (DUMMY1 at
  // 1024,0), they show it apart: no wider than 1024, since a wider mode
  // would put part of one eye on both outputs.
  const auto sizes = [&](int output) {
    std::vector<long> list;
    for (const auto& m : j.at("outputs")[output].at("modes"))
      list.push_back(m.at("width").get<long>() * 100000 + m.at("height").get<long>());
    return list;
  };
  const std::vector<long> first = sizes(0), second = sizes(1);
  long largest = 0, area = 0;
  for (long size : first) {
    const long a = (size / 100000) * (size % 100000);
    if (std::find(second.begin(), second.end(), size) != second.end() && a > area &&
        size / 100000 <= 1024) {
      area = a;
      largest = size;
    }
  }
  EXPECT_GE(area, 1024 * 768);
  EXPECT_EQ(pair.at("largest_common").at("width"), largest / 100000) << json.out;
  EXPECT_EQ(pair.at("largest_common").at("height"), largest % 100000) << json.out;
  // With the second output off, one output is left and the line says so.
  support::RunCommand("xrandr --output DUMMY1 --off");
  const Result one = RunProgram({"--doctor"}, kNoVariables);
  support::RunCommand("xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0");
  EXPECT_EQ(support::LineStartingWith(one.out, "dual: "),
            "dual: 1 lit output; one eye an output needs two")
      << one.out;
  EXPECT_TRUE(support::WaitForGeometry("DUMMY1", "1024x768+1024+0", 10.0))
      << support::RunCommand("xrandr");
}

// --mode=desktop on the second output by its name: both outputs keep their
// modes and places while it runs, and the picture fills the second one at
// its 1024 columns.
TEST_F(TwoOutputsXorg, DesktopModeOnTheSecondOutput) {
  ASSERT_TRUE(Start({"--screen=DUMMY1", "--mode=desktop", "--output=left"}));
  support::XDisplay x;
  ASSERT_TRUE(x.ok());
  const bool shown = support::WaitForWindowOf(x, program_.pid(), 15.0) != 0;
  ASSERT_TRUE(shown) << "no window of the program";
  EXPECT_TRUE(support::HoldsFor(
      "both outputs at the desktop's 1024x768", 1.0,
      [] {
        return support::OutputGeometry("DUMMY1") == "1024x768+1024+0" &&
               support::OutputGeometry("DUMMY0") == "1024x768+0+0";
      },
      0.2))
      << support::RunCommand("xrandr");
  support::Shot shot;
  std::string why;
  ASSERT_TRUE(support::GrabScreen(x, &shot, &why)) << why;
  ASSERT_EQ(shot.width, 2048);
  const int x0 = 1024, bottom = 767;
  EXPECT_EQ(shot.At(x0, bottom), support::kBlue) << "the left eye's code from the output's edge";
  EXPECT_EQ(shot.At(x0 + 511, bottom), support::kBlue) << "over half its width";
  EXPECT_EQ(shot.At(x0 + 512, bottom), support::kDarkRed) << "and no further";
  EXPECT_EQ(shot.At(x0 + 1020, 10), support::kDarkRed) << "the left eye to the right edge";
  EXPECT_EQ(shot.At(500, 300), (Rgb{0, 0, 0})) << "the first output shows the desktop";
  EXPECT_TRUE(support::ChildrenOf(program_.pid()).empty()) << "no watchdog";
  const Result done = Stop();
  EXPECT_EQ(done.status, 0) << Describe(done);
  EXPECT_EQ(support::OutputGeometry("DUMMY1"), "1024x768+1024+0");
  EXPECT_EQ(support::OutputGeometry("DUMMY0"), "1024x768+0+0");
}

// A name that no lit output has is refused as a number out of range is:
// one line naming the outputs there are, status 1, nothing switched.
TEST_F(TwoOutputsXorg, NamesThatAreNotThere) {
  struct Case {
    std::string name, says;
  };
  const std::string there = "its lit outputs are DUMMY0 (--screen 0), DUMMY1 (--screen 1)";
  const Case cases[] = {
      {"HDMI-1", "--screen 'HDMI-1': the display has no output of that name; " + there},
      {"dummy1", "--screen 'dummy1': the display has no output of that name"},
      {"DUMMY1 ", "--screen 'DUMMY1 ': the display has no output of that name"},
      {"a\x1b[2Jb", "--screen 'a\\x1B[2Jb': the display has no output of that name"},
      {std::string(5000, 'D'), "the display has no output of that name; " + there},
      // The dummy driver's DUMMY2 to DUMMY15: listed by the server, unplugged.
      {"DUMMY5", "--screen 'DUMMY5': the output is not connected; " + there},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const Result r = RunProgram({"--screen=" + c.name, "--output=left"}, kNoVariables);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "a raw escape in: " << r.err;
    EXPECT_EQ(r.err.find("X Error"), std::string::npos) << r.err;
    EXPECT_EQ(support::OutputGeometry("DUMMY0"), "1024x768+0+0");
    EXPECT_EQ(support::OutputGeometry("DUMMY1"), "1024x768+1024+0");
  }
  const Result beyond = RunProgram({"--screen=2", "--output=left"});
  EXPECT_NE(beyond.err.find("numbered from 0; " + there), std::string::npos) << beyond.err;
}

// An output plugged in but turned off has no screen to show the picture on.
TEST_F(TwoOutputsXorg, AnOutputTurnedOff) {
  support::RunCommand("xrandr --output DUMMY1 --off");
  const Result r = RunProgram({"--screen=DUMMY1", "--output=left"}, kNoVariables);
  support::RunCommand("xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0");
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("--screen 'DUMMY1': the output is connected but off (xrandr --output "
                       "DUMMY1 --auto lights it); its lit outputs are DUMMY0 (--screen 0)."),
            std::string::npos)
      << r.err;
}

// ---- --mode=desktop on an 800x600 Xvfb ----------------------------------------

// Xvfb offers only its own size: the desktop's mode is the one full-screen
// mode it can have, found by its output's name too.
TEST(DesktopXvfb, FullScreenAtTheServersSize) {
  Child program;
  ChildOptions options;
  options.args = {"--mode=desktop", "--screen=screen", "--output=side-by-side"};
  options.env = kNoVariables;
  ASSERT_TRUE(program.Start(Arguments().program, options));
  support::XDisplay x;
  ASSERT_TRUE(x.ok());
  const bool shown = support::WaitForWindowOf(x, program.pid(), 15.0) != 0;
  ASSERT_TRUE(shown) << "no window of the program";
  support::SleepSeconds(0.5);
  support::Shot shot;
  std::string why;
  ASSERT_TRUE(support::GrabScreen(x, &shot, &why)) << why;
  ASSERT_EQ(shot.width, 800);
  const int bottom = 599;
  EXPECT_EQ(shot.At(0, bottom), support::kBlue) << "the left eye's code from 0";
  EXPECT_EQ(shot.At(199, bottom), support::kBlue) << "to 199";
  EXPECT_EQ(shot.At(200, bottom), support::kDarkRed) << "and no further";
  EXPECT_EQ(shot.At(400, bottom), support::kBlue) << "the right eye's from 400";
  EXPECT_EQ(shot.At(799, bottom), support::kBlue) << "to the end";
  kill(program.pid(), SIGTERM);
  const Result done = program.Wait(20.0);
  EXPECT_EQ(done.status, 0) << Describe(done);
  const Result check = RunProgram({"--mode=desktop", "--output=top-bottom", "--check=3"});
  EXPECT_EQ(check.status, 0) << Describe(check);
  EXPECT_EQ(check.out, "left: ok\nright: ok\npresented: ok\n");
  const Result other = RunProgram({"--screen=DUMMY0", "--output=left"});
  EXPECT_EQ(other.status, 1) << Describe(other);
  EXPECT_NE(other.err.find("--screen 'DUMMY0': the display has no output of that name; its lit "
                           "outputs are screen (--screen 0)."),
            std::string::npos)
      << other.err;
}

}  // namespace
