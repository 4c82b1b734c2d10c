// The outputs the program switches itself, on Xorg with the dummy driver
// (DUMMY0 and one more output of 1024x768 side by side): an output forced on with
// `xrandr --output NAME --mode ...` while it reports itself disconnected
// (a projector behind a switch, or a long cable without hot-plug: the
// dummy driver reports an output lit that way disconnected until a client
// asks for a full probe) is lit, and --screen=NAME and --output=dual use
// it: the picture read back from the screen's pixels on it. With SDL's
// XRandR off (SDL_VIDEO_X11_XRANDR=0, where SDL lists the desktop's mode
// alone) the program still finds 640x480 and switches to it.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "messages.h"
#include "picture_checks.h"
#include "process_watch.h"
#include "program_test.h"
#include "screen_grab.h"
#include "wait_until.h"

namespace {

const double kLimit = 20.0;

using support::Arguments;
using support::Child;
using support::ChildOptions;
using support::Describe;
using support::Joined;
using support::Result;
using support::RunCommand;

// An output's state and geometry as the server has them now, without a
// full probe (which would make the forced output connected):
// "disconnected 1024x768+1024+0", "connected 640x480+0+0"; "" for none.
std::string Current(const std::string& output) {
  const std::string list = RunCommand("xrandr --current 2>/dev/null");
  const size_t at = list.find("\n" + output + " ");
  if (at == std::string::npos) return "";
  const size_t from = at + output.size() + 2;
  std::string line = list.substr(from, list.find('\n', from) - from);
  const size_t primary = line.find(" primary");
  if (primary != std::string::npos) line.erase(primary, 8);
  const size_t end = line.find(' ', line.find(' ') + 1);
  return line.substr(0, end);
}

bool WaitForCurrent(const std::string& output, const std::string& want, double seconds) {
  return support::WaitUntil(
      output + " at " + want, seconds, [&] { return Current(output) == want; }, 0.1);
}

// Output lit right of DUMMY0 by a mode set on it alone, no full probe
// after, so that it reports itself disconnected; every other output off.
// The dummy driver reports an output that was lit once connected the next
// time it is lit, so each case takes an output of its own.
void ForceOn(const std::string& output) {
  std::string others;
  for (int i = 1; i < 16; ++i)
    if ("DUMMY" + std::to_string(i) != output)
      others += " --output DUMMY" + std::to_string(i) + " --off";
  RunCommand("xrandr" + others + " 2>&1; xrandr --addmode " + output +
             " 1024x768 2>/dev/null; xrandr --addmode " + output +
             " 640x480 2>/dev/null; xrandr --output DUMMY0 --mode 1024x768 --pos 0x0 --output " +
             output + " --mode 1024x768 --right-of DUMMY0 2>&1");
}

// The eye's picture on the 640x480 output at x, y: its background at the
// left edge, its square in the middle, its eye code along the bottom row
// and the background after it. "" when it shows, else what is wrong.
std::string EyeAt(const support::Shot& shot, int x, int y, int eye) {
  const Rgb background = BackgroundOf(eye), square = SquareOf(eye);
  if (x + 640 > shot.width || y + 480 > shot.height) return "the output is off the shot";
  if (shot.At(x + 2, y + 240) != background)
    return "background at the left edge is " + ToString(shot.At(x + 2, y + 240));
  if (shot.At(x + 320, y + 240) != square)
    return "square in the middle is " + ToString(shot.At(x + 320, y + 240));
  const int line = EyeCodeColumns(eye, 640);
  const int code = support::FirstMismatch(shot, y + 479, x, x + line, support::kBlue);
  if (code != -1) return "eye code ends at column " + std::to_string(code - x);
  const int after = support::FirstMismatch(shot, y + 479, x + line, x + 639, background);
  if (after != -1) return "eye code goes on to column " + std::to_string(after - x);
  return "";
}

struct EyePlace {
  int x, y, eye;
};

bool WaitForEyes(const std::vector<EyePlace>& eyes, std::string* why) {
  return support::WaitUntil(
      "the eyes in their places", 10.0,
      [&] {
        support::Shot shot;
        if (!support::GrabScreen(&shot, why)) return false;
        *why = "";
        for (const EyePlace& e : eyes) {
          const std::string wrong = EyeAt(shot, e.x, e.y, e.eye);
          if (!wrong.empty())
            *why += "at " + std::to_string(e.x) + "," + std::to_string(e.y) + ": " + wrong + "; ";
        }
        return why->empty();
      },
      0.2);
}

class Outputs : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(support::LeftOver(5.0), "") << "processes left behind"; }
};

// --screen=DUMMY1 and --output=dual on the forced output: switched, the
// picture on it, given back; the doctor numbers it and pairs it.
TEST_F(Outputs, AnOutputForcedOnWhileDisconnectedIsLit) {
  struct Run {
    const char* output;
    const char* forced;
    std::vector<std::string> args;
    std::vector<EyePlace> eyes;
    const char* first;  // DUMMY0's geometry while it runs
  };
  const std::vector<Run> runs = {
      {"left", "DUMMY1", {"--screen=DUMMY1"}, {{1024, 0, kLeftEye}}, "1024x768+0+0"},
      {"dual", "DUMMY2", {}, {{0, 0, kLeftEye}, {1024, 0, kRightEye}}, "640x480+0+0"},
      {"dual",
       "DUMMY3",
       {"--screen=DUMMY3,DUMMY0"},
       {{1024, 0, kLeftEye}, {0, 0, kRightEye}},
       "640x480+0+0"},
  };
  for (const Run& run : runs) {
    const std::string forced = run.forced;
    SCOPED_TRACE(std::string(run.output) + " " + Joined(run.args) + " on " + forced);
    ForceOn(forced);
    ASSERT_EQ(Current(forced), "disconnected 1024x768+1024+0") << RunCommand("xrandr --current");
    const std::string doctor = RunCommand(Arguments().program + " --doctor 2>&1");
    EXPECT_NE(doctor.find("output " + forced + ": not connected, --screen 1,"), std::string::npos)
        << doctor;
    EXPECT_NE(doctor.find("dual: --screen=DUMMY0," + forced + " at 640x480"), std::string::npos)
        << doctor;
    Child p;
    ChildOptions options;
    options.env = {{"STEREO_EMULATION", run.output}};
    options.args = run.args;
    ASSERT_TRUE(p.Start(Arguments().program, options));
    EXPECT_TRUE(WaitForCurrent(forced, "disconnected 640x480+1024+0", support::kStartLimit))
        << Current(forced) << "\n"
        << p.err();
    EXPECT_EQ(Current("DUMMY0"), std::string("connected ") + run.first);
    std::string why;
    EXPECT_TRUE(WaitForEyes(run.eyes, &why)) << why;
    kill(p.pid(), SIGTERM);
    const Result r = p.Wait(kLimit);
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_TRUE(support::UnexpectedLines(r.err).empty()) << Joined(support::UnexpectedLines(r.err));
    EXPECT_TRUE(WaitForCurrent(forced, "disconnected 1024x768+1024+0", 5.0)) << Current(forced);
    EXPECT_EQ(Current("DUMMY0"), "connected 1024x768+0+0");
  }
}

// SDL's XRandR off: SDL lists the screen's mode alone, and the program
// still switches each output to 640x480 from XRandR's own list, the
// self-check passing.
TEST_F(Outputs, WithSdlsXrandrOffTheModeIsStillFound) {
  ForceOn("DUMMY4");
  for (const char* screen : {"DUMMY0", "DUMMY4"}) {
    SCOPED_TRACE(screen);
    Child p;
    ChildOptions options;
    options.env = {
        {"STEREO_EMULATION", "left"}, {"SDL_VIDEO_X11_XRANDR", "0"}, {"STEREOTEST_CHECK", "3"}};
    options.args = {std::string("--screen=") + screen};
    ASSERT_TRUE(p.Start(Arguments().program, options));
    const Result r = p.Wait(kLimit);
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_NE(r.out.find("left: ok"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("presented: ok"), std::string::npos) << r.out << r.err;
    EXPECT_TRUE(support::UnexpectedLines(r.err).empty()) << Joined(support::UnexpectedLines(r.err));
  }
  EXPECT_EQ(Current("DUMMY0"), "connected 1024x768+0+0");
  EXPECT_EQ(Current("DUMMY4"), "disconnected 1024x768+1024+0");
}

}  // namespace
