// The full-size pairs on the real program: side-by-side-full on an Xvfb of
// 1280x480 and top-bottom-full on one of 640x960 (each its only mode), full
// screen and in a window, each eye at full size with its eye code at its own
// width, the self-check passing (flipped too) and failing on the copy that
// presents them wrongly; refused on a 640x480 Xvfb naming the mode and the
// xrandr lines; on Xorg with the dummy driver refused, then, with those
// very lines run, switched to and given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "messages.h"
#include "picture_checks.h"
#include "program_test.h"
#include "rgb.h"
#include "screen_grab.h"
#include "server_table.h"
#include "wait_until.h"
#include "x_display.h"

namespace {

// The servers its CTest entries give it (--server), and the tests that
// run on each.
const support::ServerRow kServers[] = {
    {"xvfb-1280x480", "*FullPair.*/across-*TheModeMissing*"},
    {"xvfb-640x960", "*FullPair.*/down-*TheModeMissing*"},
    {"xvfb-640x480", "*FullPair.TheModeMissing*"},
    {"xvfb-1600x1200", "FullPairWindow.*"},
    {"xorg", "FullPairXorg.*"},
};
STEREOTEST_SERVERS(kServers);

using support::Arguments;
using support::Describe;
using support::kBlue;
using support::kCyan;
using support::kDarkBlue;
using support::kDarkRed;
using support::kYellow;
using support::Result;
using support::Shot;

const double kLimit = 20.0;

Result RunWith(const std::string& program, const std::vector<std::string>& args,
               const support::EnvChanges& env = {}) {
  support::ChildOptions options;
  options.args = args;
  options.env = env;
  return support::Run(program, options, kLimit);
}

// The top-left pixel of the left eye's background, which starts the
// frame: the first dark red pixel of the screen, row by row; false when
// there is none.
bool FindFrame(const Shot& shot, int* x, int* y) {
  for (int row = 0; row < shot.height; ++row)
    for (int column = 0; column < shot.width; ++column)
      if (shot.At(column, row) == kDarkRed) {
        *x = column;
        *y = row;
        return true;
      }
  return false;
}

struct PairCase {
  const char* output;
  // Where the right eye's 640x480 starts in the frame.
  int rightX, rightY;
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.output; }

// The screen until both eyes show their backgrounds and squares where the
// pair puts them (at offsetX, offsetY: a window's place), for a few seconds.
bool WaitForPair(const PairCase& c, int offsetX, int offsetY, Shot* shot, std::string* why) {
  return support::WaitUntil(
      "both eyes where the pair puts them", support::kStartLimit,
      [&] {
        if (!support::GrabScreen(shot, why)) return false;
        const int lx = offsetX, ly = offsetY, rx = offsetX + c.rightX, ry = offsetY + c.rightY;
        if (shot->At(lx + 2, ly + 240) == kDarkRed && shot->At(lx + 320, ly + 240) == kYellow &&
            shot->At(rx + 2, ry + 240) == kDarkBlue && shot->At(rx + 320, ry + 240) == kCyan)
          return true;
        *why = "the eyes' backgrounds and squares not where the pair puts them";
        return false;
      },
      0.1);
}

// Both eyes at full size: each eye's line along its own bottom row, half
// of its 640 columns for the left eye, all of them for the right.
void ExpectEyeCodes(const PairCase& c, const Shot& shot, int offsetX, int offsetY) {
  const int lx = offsetX, ly = offsetY + 479, rx = offsetX + c.rightX,
            ry = offsetY + c.rightY + 479;
  EXPECT_EQ(support::FirstMismatch(shot, ly, lx, lx + 320, kBlue), -1) << "left eye's line";
  EXPECT_EQ(support::FirstMismatch(shot, ly, lx + 320, lx + 640, kDarkRed), -1)
      << "left eye's background after its line";
  EXPECT_EQ(support::FirstMismatch(shot, ly - 1, lx + 330, lx + 640, kDarkRed), -1)
      << "left eye's line one row high";
  EXPECT_EQ(support::FirstMismatch(shot, ry, rx, rx + 640, kBlue), -1) << "right eye's line";
  EXPECT_EQ(support::FirstMismatch(shot, ry - 1, rx + 330, rx + 640, kDarkBlue), -1)
      << "right eye's line one row high";
}

class FullPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(FullPair, FullScreenShowsBothEyesAtFullSize) {
  const PairCase& c = GetParam();
  support::XDisplay x;
  ASSERT_TRUE(x.ok());
  support::Child program;
  support::ChildOptions options;
  options.args = {std::string("--output=") + c.output};
  ASSERT_TRUE(program.Start(Arguments().program, options));
  Shot shot;
  std::string why;
  ASSERT_TRUE(WaitForPair(c, 0, 0, &shot, &why)) << why << "\n" << program.err();
  ExpectEyeCodes(c, shot, 0, 0);
  program.Kill();
}

TEST_P(FullPair, TheSelfCheckPassesPlainAndFlipped) {
  const PairCase& c = GetParam();
  for (const std::vector<std::string>& flips : std::vector<std::vector<std::string>>{
           {}, {"--flip-left=x"}, {"--flip-left=y", "--flip-right=xy"}}) {
    std::vector<std::string> args = {std::string("--output=") + c.output, "--check=2"};
    args.insert(args.end(), flips.begin(), flips.end());
    const Result r = RunWith(Arguments().program, args);
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(r.out, "left: ok\nright: ok\npresented: ok\n") << Describe(r);
  }
}

TEST_P(FullPair, TheCopyThatPresentsItWronglyFailsTheCheck) {
  const PairCase& c = GetParam();
  // The copies read no command line: the variables stand for it.
  const Result r = RunWith(Arguments().wrongLayout, {},
                           {{"STEREO_EMULATION", c.output}, {"STEREOTEST_CHECK", "2"}});
  EXPECT_EQ(r.status, 2) << Describe(r);
  EXPECT_EQ(support::LineStartingWith(r.out, "left: "), "left: ok") << Describe(r);
  const std::string line = support::LineStartingWith(r.out, "presented: ");
  const std::string said = std::string("presented: ") + c.output + " at ";
  EXPECT_EQ(line.compare(0, said.size(), said), 0) << line;
}

TEST_P(FullPair, TheModeMissingIsRefusedNamingItAndTheXrandrLines) {
  const PairCase& c = GetParam();
  const Result r = RunWith(Arguments().program, {std::string("--output=") + c.output});
  EXPECT_EQ(r.status, 1) << Describe(r);
  const std::string frame = c.rightX ? "1280x480" : "640x960";
  // Xvfb's screen cannot grow to the frame: a window of it is what works.
  const std::string said = std::string(c.output) + " needs a " + frame +
                           " mode for 640x480 eyes, and the display has none; the screen has one "
                           "size, 640x480: stereotest --output=" +
                           c.output + " --window.\n";
  EXPECT_NE(r.err.find(said), std::string::npos) << Describe(r);
  for (const std::string& line : support::OwnLines(r.err))
    if (line.find(" needs a ") != std::string::npos) support::ExpectWholeMessage(line);
}

INSTANTIATE_TEST_SUITE_P(Outputs, FullPair,
                         ::testing::Values(PairCase{"side-by-side-full", 640, 0},
                                           PairCase{"top-bottom-full", 0, 480}),
                         [](const ::testing::TestParamInfo<PairCase>& info) {
                           return std::string(info.param.rightX ? "across" : "down");
                         });

// --window on a larger Xvfb: a window of the frame's size, the eyes at full
// size in it; --mode WxH makes eyes of that size in a frame of two.
TEST(FullPairWindow, AWindowOfTheFramesSizeHoldsBothEyes) {
  for (const PairCase& c :
       {PairCase{"side-by-side-full", 640, 0}, PairCase{"top-bottom-full", 0, 480}}) {
    const Result r = RunWith(Arguments().program,
                             {std::string("--output=") + c.output, "--window", "--check=2"});
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(r.out, "left: ok\nright: ok\npresented: ok\n") << Describe(r);
    const Result small = RunWith(Arguments().program, {std::string("--output=") + c.output,
                                                       "--window", "--mode=400x300", "--check=2"});
    EXPECT_EQ(small.status, 0) << Describe(small);
    EXPECT_EQ(small.out, "left: ok\nright: ok\npresented: ok\n") << Describe(small);

    support::XDisplay x;
    ASSERT_TRUE(x.ok());
    support::Child program;
    support::ChildOptions options;
    options.args = {std::string("--output=") + c.output, "--window"};
    ASSERT_TRUE(program.Start(Arguments().program, options));
    // The window is where the frame's first pixel is, once shown.
    Shot shot;
    std::string why;
    int left = -1, top = -1;
    support::WaitUntil(
        "a frame on the screen", support::kStartLimit,
        [&] { return support::GrabScreen(&shot, &why) && FindFrame(shot, &left, &top); }, 0.1);
    ASSERT_GE(left, 0) << c.output << ": no frame on the screen\n" << program.err();
    ASSERT_TRUE(WaitForPair(c, left, top, &shot, &why)) << c.output << ": " << why << "\n"
                                                        << program.err();
    ExpectEyeCodes(c, shot, left, top);
    // Nothing of the pair beyond the frame's size.
    const int frameWidth = 640 + c.rightX, frameHeight = 480 + c.rightY;
    for (const Rgb& eye : {kDarkRed, kDarkBlue}) {
      EXPECT_NE(shot.At(left + frameWidth, top + 10), eye) << c.output << ": right of the frame";
      EXPECT_NE(shot.At(left + 10, top + frameHeight), eye) << c.output << ": below the frame";
    }
    program.Kill();
  }
}

// Xorg with the dummy driver, a 1280x960 screen: refused, then the lines
// of the message run, switched to the frame's mode and given back.
TEST(FullPairXorg, TheRefusalsLinesAddTheModeThatIsThenSwitchedToAndGivenBack) {
  support::XDisplay x;
  ASSERT_TRUE(x.ok());
  const std::string desktop = x.CurrentMode().size;
  for (const PairCase& c :
       {PairCase{"side-by-side-full", 640, 0}, PairCase{"top-bottom-full", 0, 480}}) {
    const std::string frame = c.rightX ? "1280x480" : "640x960";
    const Result refused = RunWith(Arguments().program, {std::string("--output=") + c.output});
    ASSERT_EQ(refused.status, 1) << Describe(refused);
    // The lines, for the screen's own output, end the message.
    const std::string from = "; add one: xrandr --newmode ";
    const std::string name = x.LitOutput();
    ASSERT_FALSE(name.empty());
    const std::string to = " && xrandr --addmode " + name + " " + frame + ".\n";
    const size_t a = refused.err.find(from), b = refused.err.find(to);
    ASSERT_TRUE(a != std::string::npos && b != std::string::npos) << Describe(refused);
    const std::string lines = refused.err.substr(a + 11, b + to.size() - 2 - (a + 11));
    EXPECT_EQ(x.CurrentMode().size, desktop);
    ASSERT_EQ(support::RunCommand(lines + " && echo added"), "added\n") << lines;

    support::Child program;
    support::ChildOptions options;
    options.args = {std::string("--output=") + c.output};
    ASSERT_TRUE(program.Start(Arguments().program, options));
    Shot shot;
    std::string why;
    ASSERT_TRUE(WaitForPair(c, 0, 0, &shot, &why)) << why << "\n" << program.err();
    EXPECT_EQ(x.CurrentMode().size, frame) << "the mode while it runs";
    ExpectEyeCodes(c, shot, 0, 0);
    program.Kill();
    // Killed: the watchdog gives the desktop's mode back.
    EXPECT_TRUE(support::WaitUntil(
        "the desktop's mode " + desktop + " after a SIGKILL", support::kQuitLimit * 2,
        [&] { return x.CurrentMode().size == desktop; }, 0.1))
        << "mode " << x.CurrentMode().size;

    const Result checked = RunWith(
        Arguments().program, {std::string("--output=") + c.output, "--check=2", "--flip-left=x"});
    EXPECT_EQ(checked.status, 0) << Describe(checked);
    EXPECT_EQ(checked.out, "left: ok\nright: ok\npresented: ok\n") << Describe(checked);
    EXPECT_EQ(x.CurrentMode().size, desktop) << "the desktop's mode after the check";
  }
}

}  // namespace
