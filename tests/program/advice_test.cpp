// The first picture at the first try: each refusal that ends the set-up,
// on the server where it happens, ends with the command that works there,
// and that command, run on the same server, shows a picture (its
// self-check passes). The message is whole: at most 255 characters, its
// lists cut short with their count. The servers (--server): Xvfb at
// 1024x768 (xvfb-1024, and with the stereo GL xvfb-1024-stereo-gl), Xwayland under weston
// (xwayland), Xorg with the dummy driver and one output (xorg), two outputs with 640x480 at 160.00,
// 60.00 and 59.95 Hz (xorg-two), and two outputs with 41 more rates at
// 640x480 (xorg-41).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "messages.h"
#include "program_test.h"
#include "server_table.h"
#include "xrandr_layout.h"

namespace {

using support::Arguments;
using support::Describe;
using support::Result;

const double kLimit = 30.0;

struct AdviceCase {
  const char* name;
  std::vector<std::string> args;  // the run that is refused
  std::string says;               // a part of the cause
  std::string command;            // the command it ends with, before the full stop
  std::string prepare = "";       // a shell command that sets the server up for it first
};

void PrintTo(const AdviceCase& c, std::ostream* os) { *os << c.name; }

Result RunArgs(const std::vector<std::string>& args) {
  support::ChildOptions options;
  options.args = args;
  // The default is real quad-buffered stereo, which none of these servers
  // has; the cases that refuse it ask for it by leaving it unset.
  options.env = {{"STEREO_EMULATION", nullptr}};
  return support::Run(Arguments().program, options, kLimit);
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

const std::string kFramePackingLines =
    "xrandr --newmode 1280x1470 148.50 1280 1390 1430 1650 1470 1475 1480 1500 +hsync +vsync && "
    "xrandr --addmode DUMMY0 1280x1470";

std::vector<AdviceCase> Xvfb1024Cases() {
  return {
      {"NoStereoVisual",
       {},
       "the display has no quad-buffered stereo visual (SDL: Couldn't find matching GLX visual); "
       "emulate it at the desktop's mode or with --window (the display has no 640x480 mode): ",
       "stereotest --output=side-by-side --mode=desktop"},
      {"No640x480",
       {"--output=side-by-side"},
       "the display has no 640x480 mode (its modes: 1024x768); give --mode one of them "
       "(--mode=1024x768), or run with --window, or at the desktop's mode: ",
       "stereotest --output=side-by-side --mode=desktop"},
      {"NoSuchModeOnANamedScreen",
       {"--output=anaglyph", "--mode=800x600", "--screen=screen"},
       "the display has no 800x600 mode (its modes: 1024x768); ",
       "stereotest --output=anaglyph --screen=screen --mode=desktop"},
      // Xvfb has one output, and none to light.
      {"DualWithNothingToLight",
       {"--output=dual"},
       "the display has one: screen (--screen 0), and no other connected output to light; run "
       "one output: ",
       "stereotest --output=side-by-side --mode=desktop"},
      {"FramePackingOnAScreenThatCannotGrow",
       {"--output=frame-packing"},
       "and the display has neither; the screen has one size, 1024x768: ",
       "stereotest --output=top-bottom --mode=desktop"},
      {"AFullSizePairOnAScreenThatCannotGrow",
       {"--output=top-bottom-full", "--mode=400x300"},
       "top-bottom-full needs a 400x600 mode for 400x300 eyes, and the display has none; the "
       "screen has one size, 1024x768: ",
       "stereotest --output=top-bottom-full --window --mode=400x300"},
  };
}

// Real quad-buffered stereo (the stereo GL) on a display without 640x480.
std::vector<AdviceCase> Xvfb1024StereoGlCases() {
  return {
      {"No640x480",
       {},
       "the display has no 640x480 mode (its modes: 1024x768); give --mode one of them "
       "(--mode=1024x768), or run with --window, or at the desktop's mode: ",
       "stereotest --mode=desktop"},
      {"NoSuchModeInAWindowToo",
       {"--mode=800x600@75"},
       "the display has no 800x600 mode (its modes: 1024x768); ",
       "stereotest --mode=desktop"},
  };
}

std::vector<AdviceCase> XwaylandCases() {
  return {
      {"NoStereoVisual",
       {},
       "emulate it at the desktop's mode or with --window (Xwayland switches no modes): ",
       "stereotest --output=side-by-side --mode=desktop"},
      {"TheWindowKeptAtTheDesktopsSize",
       {"--output=left"},
       "(Xwayland switches no modes); use --mode=1024x768 or --window, or the desktop's mode: ",
       "stereotest --output=left --mode=desktop"},
      {"Dual",
       {"--output=dual"},
       "dual switches two outputs itself, which this display cannot (Xwayland switches no "
       "modes); run one output: ",
       "stereotest --output=side-by-side --mode=desktop"},
      {"FramePacking",
       {"--output=frame-packing"},
       "and the display has neither; Xwayland switches no modes: ",
       "stereotest --output=top-bottom --mode=desktop"},
  };
}

std::vector<AdviceCase> XorgCases() {
  return {
      {"NoStereoVisual",
       {},
       "emulate it (stereotest --help lists the ways): ",
       "stereotest --output=side-by-side"},
      // The dummy driver's other outputs are disconnected: --auto cannot
      // light them.
      {"DualWithNothingToLight",
       {"--output=dual"},
       "the display has one: DUMMY0 (--screen 0), and no other connected output to light; run "
       "one output: ",
       "stereotest --output=side-by-side"},
      {"ARateItLacks",
       {"--output=left", "--mode=640x480@75"},
       "the display has no 640x480 mode at 75 Hz (640x480 at 59.95 Hz); at its fastest: ",
       "stereotest --output=left --mode=640x480"},
      {"ASizeItLacks",
       {"--output=left", "--mode=1000x700"},
       "the display has no 1000x700 mode (its modes: ",
       "stereotest --output=left --mode=desktop"},
      {"FramePackingAddsItsMode",
       {"--output=frame-packing"},
       "frame-packing needs a 1280x1470 or 1920x2205 mode, and the display has neither; add "
       "one: ",
       kFramePackingLines},
      {"AFullSizePairAddsItsMode",
       {"--output=side-by-side-full"},
       "side-by-side-full needs a 1280x480 mode for 640x480 eyes, and the display has none; add "
       "one: ",
       "xrandr --newmode 1280x480 47.71 1280 1312 1440 1600 480 481 484 497 -hsync +vsync && "
       "xrandr --addmode DUMMY0 1280x480"},
  };
}

// 60.00 is said beside 160.00, each rate once, the highest first.
std::vector<AdviceCase> XorgTwoCases() {
  return {
      {"DualAtARateNeitherHas",
       {"--output=dual", "--mode=640x480@75"},
       "the outputs DUMMY0 and DUMMY1 cannot both show 640x480 at 75 Hz (640x480: DUMMY0 at "
       "160.00, 60.00, 59.95 Hz; DUMMY1 at 160.00, 60.00, 59.95 Hz); both offer 640x480: ",
       "stereotest --output=dual --mode=640x480"},
      {"DualOnOneOutputTwice",
       {"--output=dual", "--screen=DUMMY1,DUMMY1"},
       "--screen names DUMMY1 for both; one eye on each of the first two",
       "stereotest --output=dual --screen=0,1"},
      // A connected output that is off is lit by --auto, beside the other.
      {"DualWithAnOutputToLight",
       {"--output=dual"},
       "the display has one: DUMMY0 (--screen 0); light DUMMY1, then run again: ",
       "xrandr --output DUMMY1 --auto --right-of DUMMY0",
       "xrandr --output DUMMY1 --off"},
      {"DualOnAScreenThatIsNot",
       {"--output=dual", "--screen=0,5"},
       "--screen 5: the display has 2 lit outputs, numbered from 0: DUMMY0 (--screen 0), DUMMY1 "
       "(--screen 1); one eye on each of the first two",
       "stereotest --output=dual --screen=0,1"},
  };
}

std::vector<AdviceCase> Xorg41Cases() {
  return {
      {"ARateItLacksAmong41",
       {"--output=left", "--mode=640x480@75", "--screen=0"},
       "the display has no 640x480 mode at 75 Hz (640x480 at 160.00, 118.00, 117.00, ",
       "stereotest --output=left --screen=0 --mode=640x480"},
      {"DualAtARateNeitherHasAmong41",
       {"--output=dual", "--mode=640x480@75"},
       "cannot both show 640x480 at 75 Hz (640x480: DUMMY0 at 160.00, 118.00, ",
       "stereotest --output=dual --mode=640x480"},
  };
}

// The servers its CTest entries give it (--server), the tests that run on
// each (all of them), the refusals the server gives, and whether it lights
// a second output first and lists more rates than a line names.
struct AdviceServer : support::ServerRow {
  std::vector<AdviceCase> (*cases)();
  bool twoOutputs, ratesCutShort;
};
const AdviceServer kServers[] = {
    {{"xvfb-1024", "*"}, Xvfb1024Cases, false, false},
    {{"xvfb-1024-stereo-gl", "*"}, Xvfb1024StereoGlCases, false, false},
    {{"xwayland", "*"}, XwaylandCases, false, false},
    {{"xorg", "*"}, XorgCases, false, false},
    {{"xorg-two", "*"}, XorgTwoCases, true, false},
    {{"xorg-41", "*"}, Xorg41Cases, true, true},
};
STEREOTEST_SERVERS(kServers);

std::vector<AdviceCase> Cases() {
  const AdviceServer* server = support::ThisServer(kServers);
  return server ? server->cases() : std::vector<AdviceCase>{};
}

class Advice : public ::testing::TestWithParam<AdviceCase> {
 protected:
  static void SetUpTestSuite() {
    const AdviceServer* server = support::ThisServer(kServers);
    if (server && server->twoOutputs) support::LightTwoOutputs("--right-of DUMMY0");
  }
};

TEST_P(Advice, EndsWithTheCommandThatThenShowsAPicture) {
  const AdviceCase& c = GetParam();
  if (!c.prepare.empty()) {
    ASSERT_EQ(support::RunCommand(c.prepare + " && xrandr >/dev/null && echo done"), "done\n");
  }
  const Result refused = RunArgs(c.args);
  ASSERT_EQ(refused.status, 1) << Describe(refused);
  const std::vector<std::string> own = support::OwnLines(refused.err);
  ASSERT_EQ(own.size(), 2u) << Describe(refused);
  const std::string& cause = own[1];
  support::ExpectWholeMessage(cause);
  EXPECT_NE(cause.find(c.says), std::string::npos) << "expected '" << c.says << "' in\n" << cause;
  const std::string end = ": " + c.command + ".";
  EXPECT_TRUE(cause.size() >= end.size() &&
              cause.compare(cause.size() - end.size(), end.size(), end) == 0)
      << "expected it to end with '" << end << "'\n"
      << cause;
  // A list cut short says how many more it had.
  if (support::ThisServer(kServers)->ratesCutShort) {
    EXPECT_NE(cause.find(" more Hz"), std::string::npos) << cause;
  }

  // The command, run as given (the xrandr lines, then the run again).
  std::vector<std::string> args = c.args;
  const std::vector<std::string> words = Words(c.command);
  ASSERT_FALSE(words.empty());
  if (words[0] == "xrandr") {
    ASSERT_EQ(support::RunCommand(c.command + " && echo added"), "added\n") << c.command;
  } else {
    ASSERT_EQ(words[0], "stereotest");
    args.assign(words.begin() + 1, words.end());
  }
  args.push_back("--check=3");
  const Result shown = RunArgs(args);
  EXPECT_EQ(shown.status, 0) << Describe(shown);
  EXPECT_EQ(support::LineStartingWith(shown.out, "left: "), "left: ok") << Describe(shown);
  EXPECT_EQ(support::LineStartingWith(shown.out, "right: "), "right: ok") << Describe(shown);
  // An emulated output checks the picture as presented too.
  bool emulated = false;
  for (const std::string& a : args) emulated = emulated || a.compare(0, 9, "--output=") == 0;
  EXPECT_EQ(support::LineStartingWith(shown.out, "presented: "), emulated ? "presented: ok" : "")
      << Describe(shown);
}

INSTANTIATE_TEST_SUITE_P(OnThisServer, Advice, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<AdviceCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
