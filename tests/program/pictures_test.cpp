// The test pictures beside the classic one on the real program under
// Xvfb: the self-check of each picture under several outputs, and its
// faults found (a picture drawn a pixel off, crossed eyes, ghost
// cancelling with wrong gains); what the screen shows (each label only in
// its own eye, the disparity's direction, the crosstalk bars and scales);
// the live keys typed with xdotool; the new options' bad values.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "messages.h"
#include "program_test.h"
#include "server_table.h"
#include "test_pictures.h"

namespace {

// The servers its CTest entries give it (--server), and the tests that
// run on each.
const support::ServerRow kServers[] = {
    {"xvfb", "-*QuadBuffered*"},
    {"xorg", "LiveKeys.*"},
    {"xvfb-stereo-gl", "*QuadBuffered*"},
};
STEREOTEST_SERVERS(kServers);

const double kLimit = 30.0;

using support::Arguments;
using support::Describe;
using support::GrabScreen;
using support::PressKeys;
using support::Result;
using support::Shot;
using support::SleepSeconds;

const int kWidth = support::kScreenWidth;
const int kHeight = support::kScreenHeight;

Result RunArgs(const std::vector<std::string>& args, const std::string& program = "",
               const support::EnvChanges& env = {}) {
  support::ChildOptions options;
  options.args = args;
  options.env = env;
  return support::Run(program.empty() ? Arguments().program : program, options, kLimit);
}

std::string Line(const Result& r, const char* start) {
  return support::LineStartingWith(r.out, start);
}

const Rgb kIdentifyGrey = {EyeByte(kIdentifyBackground.red), EyeByte(kIdentifyBackground.green),
                           EyeByte(kIdentifyBackground.blue)};

struct CheckCase {
  const char* picture;
  const char* output;
  bool swapped;
};

std::string CaseName(const ::testing::TestParamInfo<CheckCase>& info) {
  std::string name = std::string(info.param.picture) + "_" + info.param.output +
                     (info.param.swapped ? "_swapped" : "");
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

class PictureCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(PictureCheck, PassesOnTheProgramAndFailsOnAPictureAPixelOff) {
  const CheckCase& c = GetParam();
  std::vector<std::string> args = {std::string("--picture=") + c.picture,
                                   std::string("--output=") + c.output, "--check=7",
                                   "--no-watchdog"};
  if (c.swapped) args.push_back("--swap-eyes");
  const Result good = RunArgs(args);
  EXPECT_EQ(good.status, 0) << Describe(good);
  EXPECT_EQ(Line(good, "left: "), "left: ok") << Describe(good);
  EXPECT_EQ(Line(good, "right: "), "right: ok") << Describe(good);
  EXPECT_EQ(Line(good, "presented: "), "presented: ok") << Describe(good);

  const Result bad =
      RunArgs(args, Arguments().wrongPicture, {{"STEREOTEST_WRONG_PICTURE", "shift"}});
  EXPECT_EQ(bad.status, 2) << Describe(bad);
  const std::string left = Line(bad, "left: ");
  EXPECT_NE(left.find(std::string(c.picture) + " picture at "), std::string::npos) << Describe(bad);
  // The copy's faults are switched on by its variable alone.
  const Result plain =
      RunArgs(args, Arguments().wrongPicture, {{"STEREOTEST_WRONG_PICTURE", "none"}});
  EXPECT_EQ(plain.status, 0) << Describe(plain);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureCheck,
    ::testing::Values(
        CheckCase{"identify", "left", false}, CheckCase{"identify", "side-by-side", true},
        CheckCase{"identify", "anaglyph", false}, CheckCase{"crosstalk", "side-by-side", false},
        CheckCase{"crosstalk", "frame-sequential", true},
        CheckCase{"crosstalk", "interleaved", false}, CheckCase{"timing", "top-bottom", false},
        CheckCase{"timing", "frame-sequential", false}, CheckCase{"timing", "checkerboard", true},
        CheckCase{"grid", "left", false}, CheckCase{"grid", "anaglyph", true},
        CheckCase{"grid", "interleaved", false}, CheckCase{"wall", "left", false},
        CheckCase{"wall", "side-by-side", true}),
    CaseName);

TEST(PictureCheckFaults, CrossedEyesFailEveryPicture) {
  for (const char* picture : {"identify", "crosstalk", "timing", "grid", "wall"}) {
    SCOPED_TRACE(picture);
    const Result r = RunArgs({std::string("--picture=") + picture, "--output=side-by-side",
                              "--check=3", "--no-watchdog"},
                             Arguments().crossedEyes, {{"STEREOTEST_CROSSED_EYES", "swap"}});
    EXPECT_EQ(r.status, 2) << Describe(r);
    EXPECT_NE(Line(r, "left: "), "left: ok") << Describe(r);
    EXPECT_NE(Line(r, "right: "), "right: ok") << Describe(r);
  }
}

TEST(PictureCheckFaults, TimingAddsTheMissedLineAndKeepsTheOthers) {
  const Result r = RunArgs({"--picture=timing", "--output=left", "--check=4", "--no-watchdog"});
  EXPECT_EQ(r.status, 0) << Describe(r);
  // Xvfb gives neither a refresh counter nor a rate.
  EXPECT_EQ(r.out,
            "left: ok\nright: ok\nmissed refreshes: not known (no refresh counter and no refresh "
            "rate)\npresented: ok\n")
      << Describe(r);
}

struct GhostCase {
  const char* value;
  const char* exitLine;
};

class Ghostbust : public ::testing::TestWithParam<GhostCase> {};

TEST_P(Ghostbust, MatchesTheFormulaAndAWrongGainFails) {
  const GhostCase& c = GetParam();
  const std::vector<std::string> args = {"--picture=crosstalk",
                                         std::string("--ghostbust=") + c.value,
                                         "--output=side-by-side", "--check=3", "--no-watchdog"};
  const Result good = RunArgs(args);
  EXPECT_EQ(good.status, 0) << Describe(good);
  EXPECT_EQ(Line(good, "ghostbust: "), "ghostbust: ok") << Describe(good);
  EXPECT_EQ(Line(good, "--ghostbust="), c.exitLine) << Describe(good);
  EXPECT_EQ(Line(good, "left: "), "left: ok") << Describe(good);

  const Result bad =
      RunArgs(args, Arguments().wrongPicture, {{"STEREOTEST_WRONG_PICTURE", "gain"}});
  EXPECT_EQ(bad.status, 2) << Describe(bad);
  EXPECT_NE(Line(bad, "ghostbust: ").find("expected"), std::string::npos) << Describe(bad);
}

INSTANTIATE_TEST_SUITE_P(Gains, Ghostbust,
                         ::testing::Values(GhostCase{"0.1", "--ghostbust=0.10"},
                                           GhostCase{"0.05,0.2", "--ghostbust=0.05,0.20"},
                                           GhostCase{"0.1:0.2:0.3,0:0.05:0.15",
                                                     "--ghostbust=0.10:0.20:0.30,0.00:0.05:0.15"}));

TEST(Ghostbust, ClassicPictureToo) {
  const Result r = RunArgs({"--ghostbust=0.2", "--output=anaglyph", "--check=3", "--no-watchdog"});
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(Line(r, "ghostbust: "), "ghostbust: ok") << Describe(r);
}

TEST(Options, BadValuesAreRefusedWithStatus64) {
  for (const char* arg :
       {"--picture=bogus", "--picture=", "--ghostbust=1.5", "--ghostbust=0.1,",
        "--ghostbust=0.1:0.2,0.3", "--ghostbust=-0.1", "--swap-interval=x", "--swap-interval=-1"}) {
    SCOPED_TRACE(arg);
    const Result r = RunArgs({arg});
    EXPECT_EQ(r.status, 64) << Describe(r);
    EXPECT_NE(r.err.find("Try 'stereotest --help'."), std::string::npos) << Describe(r);
  }
}

TEST(Options, SwapIntervalNotReadBackIsSaid) {
  const Result r = RunArgs(
      {"--picture=timing", "--swap-interval=1", "--output=left", "--check=3", "--no-watchdog"});
  EXPECT_EQ(r.status, 0) << Describe(r);
  // Xvfb's GLX offers no GLX_EXT_swap_control to read the interval back.
  EXPECT_NE(r.err.find("--swap-interval=1: asked for, but"), std::string::npos) << Describe(r);
}

// ---- On the stereo GL: quad-buffered, no output ----------------------------

// The program's default output on the stereo GL (tests/tools/stereo-gl),
// in a window on Xvfb: each picture drawn into the real GL_BACK_LEFT and
// GL_BACK_RIGHT and checked there, and ghost cancelling applied to both.
// Nothing picks an output or swaps the eyes behind the test's back.
const support::EnvChanges kQuadBufferEnv = {{"STEREO_EMULATION", nullptr},
                                            {"STEREOTEST_SWAP_EYES", nullptr},
                                            {"STEREOTEST_CHECK", nullptr}};

class QuadBuffered : public ::testing::TestWithParam<const char*> {};

TEST_P(QuadBuffered, EachPictureChecksOnBothBackBuffers) {
  const std::vector<std::string> args = {std::string("--picture=") + GetParam(), "--window",
                                         "--check=5", "--no-watchdog"};
  const Result good = RunArgs(args, "", kQuadBufferEnv);
  EXPECT_EQ(good.status, 0) << Describe(good);
  EXPECT_EQ(Line(good, "left: "), "left: ok") << Describe(good);
  EXPECT_EQ(Line(good, "right: "), "right: ok") << Describe(good);
  // No emulation composes a picture to check.
  EXPECT_EQ(Line(good, "presented: "), "") << Describe(good);

  support::EnvChanges shifted = kQuadBufferEnv;
  shifted.push_back({"STEREOTEST_WRONG_PICTURE", "shift"});
  const Result bad = RunArgs(args, Arguments().wrongPicture, shifted);
  EXPECT_EQ(bad.status, 2) << Describe(bad);
  EXPECT_NE(Line(bad, "left: ").find(std::string(GetParam()) + " picture at "), std::string::npos)
      << Describe(bad);
}

INSTANTIATE_TEST_SUITE_P(Pictures, QuadBuffered,
                         ::testing::Values("identify", "crosstalk", "timing", "wall"));

TEST(QuadBufferedGhostbust, MatchesTheFormulaAndAWrongGainFails) {
  for (const char* picture : {"crosstalk", "classic"}) {
    SCOPED_TRACE(picture);
    const std::vector<std::string> args = {std::string("--picture=") + picture,
                                           "--ghostbust=0.1:0.2:0.05,0.15:0.1:0.25", "--window",
                                           "--check=4", "--no-watchdog"};
    const Result good = RunArgs(args, "", kQuadBufferEnv);
    EXPECT_EQ(good.status, 0) << Describe(good);
    EXPECT_EQ(Line(good, "ghostbust: "), "ghostbust: ok") << Describe(good);
    EXPECT_EQ(Line(good, "left: "), "left: ok") << Describe(good);
    EXPECT_EQ(Line(good, "right: "), "right: ok") << Describe(good);
    EXPECT_EQ(Line(good, "--ghostbust="), "--ghostbust=0.10:0.20:0.05,0.15:0.10:0.25")
        << Describe(good);

    support::EnvChanges gain = kQuadBufferEnv;
    gain.push_back({"STEREOTEST_WRONG_PICTURE", "gain"});
    const Result bad = RunArgs(args, Arguments().wrongPicture, gain);
    EXPECT_EQ(bad.status, 2) << Describe(bad);
    EXPECT_NE(Line(bad, "ghostbust: ").find("expected"), std::string::npos) << Describe(bad);
  }
}

// o on real stereo: from quad-buffered stereo, whose window shows the left
// eye, to side by side, which shows the right eye's RIGHT in its half.
class QuadBufferedKeys : public support::ShownProgramTest {};

TEST_F(QuadBufferedKeys, OLeavesQuadBufferForSideBySide) {
  support::ChildOptions options;
  options.args = {"--picture=identify", "--window", "--no-watchdog"};
  options.env = kQuadBufferEnv;
  Shot shot;
  StartShowing(options, {{320, 300, kIdentifyGrey}}, &shot);
  if (HasFatalFailure()) return;
  const int third = kWidth / 3, top = kHeight / 2 - 30, bottom = kHeight / 2 + 30;
  const auto light = [&](int from, int to) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = from; x < to; ++x) n += support::IsLight(shot.At(x, y));
    return n;
  };
  EXPECT_GT(light(0, third), 0) << "LEFT";
  EXPECT_EQ(light(kWidth - third, kWidth), 0) << "no RIGHT in the left back buffer";
  ASSERT_TRUE(PressKeys("o"));
  SleepSeconds(0.5);
  std::string why;
  ASSERT_TRUE(GrabScreen(x_, &shot, &why, kWidth, kHeight)) << why;
  EXPECT_GT(light(0, third / 2), 0) << "LEFT squeezed into the left half";
  EXPECT_GT(light(kWidth - third / 2, kWidth), 0) << "RIGHT squeezed into the right half";
  EXPECT_EQ(light(kWidth / 2 - third / 2, kWidth / 2), 0) << "no RIGHT in the left half";
  kill(program_.pid(), SIGTERM);
  const Result r = program_.Wait(support::kQuitLimit);
  EXPECT_EQ(r.status, 0) << Describe(r);
}

// The self-check follows the output o took: started on quad-buffered
// stereo, which has no presented picture to check, the check after o
// checks side by side's as well. The check's frame lies seconds ahead
// (the stereo GL draws a few hundred frames a second), past the key.
TEST_F(QuadBufferedKeys, TheSelfCheckFollowsTheOutput) {
  support::ChildOptions options;
  options.args = {"--picture=crosstalk", "--window", "--check=1500", "--no-watchdog"};
  options.env = kQuadBufferEnv;
  Shot shot;
  int x0, x1, y0, y1;
  CrosstalkBarColumns(0, kWidth, &x0, &x1);
  CrosstalkRow(0, kHeight, &y0, &y1);
  StartShowing(options, {{(x0 + x1) / 2, (y0 + y1) / 2, support::kWhite}}, &shot);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(PressKeys("o"));
  const Result r = program_.Wait(90.0);
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(Line(r, "left: "), "left: ok") << Describe(r);
  EXPECT_EQ(Line(r, "right: "), "right: ok") << Describe(r);
  EXPECT_EQ(Line(r, "presented: "), "presented: ok") << Describe(r);
}

// ---- On screen --------------------------------------------------------------

class OnScreen : public support::ShownProgramTest {
 protected:
  void Show(const std::vector<std::string>& args, const std::vector<support::Probe>& probes,
            Shot* shot) {
    support::ChildOptions options;
    options.args = args;
    options.args.push_back("--no-watchdog");
    StartShowing(options, probes, shot);
  }
  // White pixels in columns [from, to) of rows [y0, y1).
  static int WhiteIn(const Shot& s, int from, int to, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = from; x < to; ++x) n += s.At(x, y) == support::kWhite;
    return n;
  }
};

class Labels : public OnScreen, public ::testing::WithParamInterface<const char*> {};

TEST_P(Labels, EachLabelOnlyInItsOwnEye) {
  {
    const char* output = GetParam();
    Shot shot;
    const int square =
        kWidth / 2 + (std::string(output) == "left" ? 1 : -1) * IdentifyShift(kWidth);
    Show({"--picture=identify", std::string("--output=") + output},
         {{320, 300, kIdentifyGrey}, {square, IdentifyFrontY(kHeight), support::kWhite}}, &shot);
    if (HasFatalFailure()) return;
    const int third = kWidth / 3, top = kHeight / 2 - 30, bottom = kHeight / 2 + 30;
    const bool left = std::string(output) == "left";
    EXPECT_GT(WhiteIn(shot, 0, third, top, bottom), left ? 200 : -1);
    EXPECT_EQ(WhiteIn(shot, 0, third, top, bottom) > 0, left) << "LEFT in the left third";
    EXPECT_EQ(WhiteIn(shot, kWidth - third, kWidth, top, bottom) > 0, !left)
        << "RIGHT in the right third";
  }
}

INSTANTIATE_TEST_SUITE_P(Eyes, Labels, ::testing::Values("left", "right"));

// The leftmost white column of a row in [from, to), or -1.
int FirstWhite(const Shot& s, int y, int from, int to) {
  for (int x = from; x < to; ++x)
    if (s.At(x, y) == support::kWhite) return x;
  return -1;
}

class Disparity : public OnScreen, public ::testing::WithParamInterface<bool> {};

TEST_P(Disparity, TheSquareHasCrossedDisparityAndTheFrameUncrossed) {
  {
    const bool swapped = GetParam();
    SCOPED_TRACE(swapped ? "swapped" : "as they belong");
    Shot shot;
    std::vector<std::string> args = {"--picture=identify", "--output=side-by-side"};
    if (swapped) args.push_back("--swap-eyes");
    Show(args, {{160, 300, kIdentifyGrey}, {160, IdentifyFrontY(kHeight), support::kWhite}}, &shot);
    if (HasFatalFailure()) return;
    const int half = kWidth / 2;
    const int fy = IdentifyFrontY(kHeight), by = IdentifyBehindY(kHeight);
    // Each half squeezes its eye to half the width: the left half's shape
    // against the right half's, both measured from their half's edge.
    const int frontLeft = FirstWhite(shot, fy, 0, half);
    const int frontRight = FirstWhite(shot, fy, half, kWidth) - half;
    const int behindLeft = FirstWhite(shot, by, 0, half);
    const int behindRight = FirstWhite(shot, by, half, kWidth) - half;
    ASSERT_GE(frontLeft, 0);
    ASSERT_GE(behindLeft, 0);
    // The left half shows the left eye (or, swapped, the right one).
    const int shift = IdentifyShift(kWidth);  // shown as half of 2 * shift
    EXPECT_NEAR(frontLeft - frontRight, swapped ? -shift : shift, 1) << "the square";
    EXPECT_NEAR(behindLeft - behindRight, swapped ? shift : -shift, 1) << "the frame";
    // Squeezed into the half, the text is light rather than white.
    int swapLineWhite = 0;
    for (int y = 14; y < 26; ++y)
      for (int x = 75; x < 160; ++x) swapLineWhite += support::IsLight(shot.At(x, y));
    EXPECT_EQ(swapLineWhite > 0, swapped) << "the EYES SWAPPED words on the picture's line";
  }
}

INSTANTIATE_TEST_SUITE_P(Swapped, Disparity, ::testing::Bool());

TEST_F(OnScreen, CrosstalkBarsInTheirEyeAndScalesInTheOther) {
  Shot shot;
  int bx0, bx1, by0, by1;
  CrosstalkBarColumns(0, kWidth, &bx0, &bx1);
  CrosstalkRow(0, kHeight, &by0, &by1);
  Show({"--picture=crosstalk", "--output=left"},
       {{(bx0 + bx1) / 2, (by0 + by1) / 2, support::kWhite}}, &shot);
  if (HasFatalFailure()) return;
  for (int bar = 0; bar < 4; ++bar) {
    int y0, y1, x0, x1;
    CrosstalkRow(bar, kHeight, &y0, &y1);
    const int y = (y0 + y1) / 2;
    const EyeColour b = kCrosstalkBars[bar];
    CrosstalkBarColumns(0, kWidth, &x0, &x1);
    EXPECT_EQ(shot.At((x0 + x1) / 2, y), (Rgb{EyeByte(b.red), EyeByte(b.green), EyeByte(b.blue)}))
        << "the left eye's bar " << bar;
    CrosstalkBarColumns(1, kWidth, &x0, &x1);
    EXPECT_EQ(shot.At((x0 + x1) / 2, y), (Rgb{0, 0, 0})) << "no right-eye bar in the left eye";
    for (int patch = 0; patch < kCrosstalkPatches; ++patch) {
      CrosstalkPatchColumns(1, patch, kWidth, &x0, &x1);
      const int code = CrosstalkCode(patch);
      const Rgb want = {b.red > 0 ? code : 0, b.green > 0 ? code : 0, b.blue > 0 ? code : 0};
      EXPECT_EQ(shot.At((x0 + x1) / 2, y), want) << "bar " << bar << " patch " << patch;
      if (patch == 0) continue;  // 0 % is black, as the background
      CrosstalkPatchColumns(0, patch, kWidth, &x0, &x1);
      EXPECT_NE(shot.At((x0 + x1) / 2, y), want) << "no scale beside the left eye's own bar";
    }
  }
  EXPECT_EQ(CrosstalkCode(1), 39);
  EXPECT_EQ(CrosstalkCode(10), 124);
}

// The timing marker's cell in the row of an eye, or -1.
int MarkerCell(const Shot& s, int row) {
  int y0, y1;
  TimingRow(row, kHeight, &y0, &y1);
  for (int cell = 0; cell < kTimingCells; ++cell) {
    int x0, x1;
    TimingCell(cell, kWidth, &x0, &x1);
    if (s.At((x0 + x1) / 2, (y0 + y1) / 2) == support::kWhite) return cell;
  }
  return -1;
}

TEST_F(OnScreen, TimingMarkerInItsEyesRowAndMoving) {
  Shot shot;
  int tx0, tx1, ty0, ty1;
  TimingCell(0, kWidth, &tx0, &tx1);
  TimingRow(kLeftEye, kHeight, &ty0, &ty1);
  const Rgb tick = {EyeByte(kTimingTick.red), EyeByte(kTimingTick.green),
                    EyeByte(kTimingTick.blue)};
  Show({"--picture=timing", "--output=left"}, {{(tx0 + tx1) / 2, ty1, tick}}, &shot);
  if (HasFatalFailure()) return;
  std::vector<int> cells;
  for (int i = 0; i < 5; ++i) {
    std::string why;
    ASSERT_TRUE(GrabScreen(x_, &shot, &why, kWidth, kHeight)) << why;
    EXPECT_EQ(MarkerCell(shot, kRightEye), -1) << "the right eye's row is empty in the left eye";
    cells.push_back(MarkerCell(shot, kLeftEye));
    EXPECT_GE(cells.back(), 0) << "the left eye's marker";
    SleepSeconds(0.07);
  }
  int moves = 0;
  for (size_t i = 1; i < cells.size(); ++i) moves += cells[i] != cells[i - 1];
  EXPECT_GT(moves, 0) << "the marker moves from frame to frame";
}

// The grid: one geometry in both eyes, each in its own colour (the left
// red, the right cyan; in an anaglyph, where each eye keeps its own
// channels, the two add up to white).
struct GridCase {
  const char* output;
  Rgb line;
};

class Grid : public OnScreen, public ::testing::WithParamInterface<GridCase> {};

TEST_P(Grid, LinesEvery32PixelsCornersCentreAndNumberedCrosses) {
  {
    const GridCase& c = GetParam();
    const Rgb black = {0, 0, 0};
    Shot shot;
    Show({"--picture=grid", std::string("--output=") + c.output},
         {{32, 112, c.line}, {16, 112, black}}, &shot);
    if (HasFatalFailure()) return;
    const int top = 68, bottom = kHeight - 44;  // the picture's rows: 68 to 435
    // Row 112 runs between the crosses: a line at every 32nd column and
    // at the right edge, black between.
    int wrong = 0;
    for (int x = 0; x < kWidth; ++x) {
      const bool line = x % 32 == 0 || x == kWidth - 1;
      if (shot.At(x, 112) == (line ? c.line : black)) continue;
      if (++wrong <= 3) ADD_FAILURE() << "row 112, column " << x << (line ? ": no line" : ": lit");
    }
    // Column 48 likewise: every 32nd row and the picture's top and bottom.
    for (int y = top; y < bottom; ++y) {
      const bool line = y % 32 == 0 || y == top || y == bottom - 1;
      if (shot.At(48, y) == (line ? c.line : black)) continue;
      if (++wrong <= 6) ADD_FAILURE() << "column 48, row " << y << (line ? ": no line" : ": lit");
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(shot.At(48, top - 2), black) << "nothing above the picture's rows";
    const struct {
      int x, y;
      bool lit;
      const char* what;
    } points[] = {
        // The corners' L marks: 3 pixels thick, 24 long.
        {1, top + 1, true, "top-left corner"},
        {23, top + 2, true, "top-left mark's end"},
        {24, top + 1, false, "beyond the top-left mark"},
        {1, top + 23, true, "top-left mark's foot"},
        {1, top + 24, false, "below the top-left mark"},
        {kWidth - 2, top + 1, true, "top-right corner"},
        {kWidth - 24, top + 2, true, "top-right mark's end"},
        {1, bottom - 2, true, "bottom-left corner"},
        {kWidth - 2, bottom - 2, true, "bottom-right corner"},
        {kWidth - 2, bottom - 24, true, "bottom-right mark's top"},
        {kWidth - 2, bottom - 25, false, "above the bottom-right mark"},
        // The centre: a cross 49 pixels wide in a ring 25 pixels wide (at
        // 640 wide its upright falls on a grid line).
        {320, 240, true, "the centre"},
        {296, 240, true, "the centre's left arm"},
        {295, 240, false, "beyond the centre's left arm"},
        {320, 264, true, "the centre's lower arm (on the line of column 320)"},
        {332, 235, true, "the centre's ring"},
        {333, 235, false, "beyond the ring"},
        {325, 245, false, "inside the ring"},
        // Cross 1 at (128, 128): arms 3 pixels thick, 8 long; its number
        // below-right, a seven-segment 1 (its right strokes only).
        {120, 127, true, "cross 1's left arm"},
        {119, 127, false, "beyond cross 1's left arm"},
        {127, 120, true, "cross 1's upper arm"},
        {141, 136, true, "the 1's upper stroke"},
        {134, 133, false, "no top on the 1"},
        // Cross 2 at (256, 128), its 2 with a top; cross 12 the last, at
        // (512, 384): a 1 then a 2.
        {262, 133, true, "the 2's top"},
        {518, 389, false, "12: no top on the 1"},
        {530, 389, true, "12: the 2's top"},
    };
    for (const auto& p : points)
      EXPECT_EQ(shot.At(p.x, p.y), p.lit ? c.line : black) << p.what << " at " << p.x << "," << p.y;
    // The eye code stays in the bottom row.
    EXPECT_EQ(shot.At(0, kHeight - 1), support::kBlue);
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, Grid,
                         ::testing::Values(GridCase{"left", Rgb{255, 0, 0}},
                                           GridCase{"right", Rgb{0, 255, 255}},
                                           GridCase{"anaglyph", Rgb{255, 255, 255}}),
                         [](const ::testing::TestParamInfo<GridCase>& info) {
                           return std::string(info.param.output);
                         });

// STEREOTEST_FREEZE_FRAME, for the README's screenshots: every frame drawn
// as the one named, the marker in its cell and still.
TEST_F(OnScreen, AFrozenFrameHoldsTheMarkerStill) {
  Shot shot;
  int tx0, tx1, ty0, ty1;
  TimingCell(0, kWidth, &tx0, &tx1);
  TimingRow(kLeftEye, kHeight, &ty0, &ty1);
  const Rgb tick = {EyeByte(kTimingTick.red), EyeByte(kTimingTick.green),
                    EyeByte(kTimingTick.blue)};
  support::ChildOptions options;
  options.args = {"--picture=timing", "--output=left", "--no-watchdog"};
  options.env = {{"STEREOTEST_FREEZE_FRAME", "70"}};
  StartShowing(options, {{(tx0 + tx1) / 2, ty1, tick}}, &shot);
  if (HasFatalFailure()) return;
  for (int i = 0; i < 4; ++i) {
    std::string why;
    ASSERT_TRUE(GrabScreen(x_, &shot, &why, kWidth, kHeight)) << why;
    EXPECT_EQ(MarkerCell(shot, kLeftEye), 70 % kTimingCells) << "grab " << i;
    SleepSeconds(0.1);
  }
  kill(program_.pid(), SIGTERM);
  EXPECT_EQ(program_.Wait(support::kQuitLimit).status, 0);
}

// ---- Live keys --------------------------------------------------------------

class LiveKeys : public OnScreen {
 protected:
  // The whole screen after keys.
  void ShotAfterKeys(const char* keys, Shot* shot) {
    ASSERT_TRUE(PressKeys(keys)) << keys;
    SleepSeconds(0.4);
    std::string why;
    ASSERT_TRUE(GrabScreen(x_, shot, &why, kWidth, kHeight)) << why;
  }
  // SIGTERM ends it as a quit, status 0, and the desktop is back.
  void QuitAndExpectDesktop() {
    kill(program_.pid(), SIGTERM);
    const Result r = program_.Wait(support::kQuitLimit);
    EXPECT_EQ(r.status, 0) << Describe(r);
    ExpectDesktopBack();
  }
  Rgb AfterKeys(const char* keys, int x, int y) {
    EXPECT_TRUE(PressKeys(keys)) << keys;
    SleepSeconds(0.4);
    Shot s;
    std::string why;
    EXPECT_TRUE(GrabScreen(x_, &s, &why, kWidth, kHeight)) << why;
    return s.pixels.empty() ? Rgb{1, 2, 3} : s.At(x, y);
  }
};

TEST_F(LiveKeys, PNextPictureThroughAllAndBack) {
  Shot shot;
  Show({"--live-keys", "--output=left"}, support::kLeftShowing, &shot);
  if (HasFatalFailure()) return;
  EXPECT_EQ(AfterKeys("p", 2, 240), kIdentifyGrey) << "identify";
  EXPECT_EQ(AfterKeys("p", 2, 240), (Rgb{0, 0, 0})) << "crosstalk";
  int x0, x1, y0, y1;
  CrosstalkBarColumns(0, kWidth, &x0, &x1);
  CrosstalkRow(0, kHeight, &y0, &y1);
  EXPECT_EQ(AfterKeys("f", 2, 240), support::kWhite) << "f: the left eye white";
  EXPECT_EQ(AfterKeys("f", 2, 240), (Rgb{0, 0, 0})) << "f: the left eye black";
  EXPECT_EQ(AfterKeys("f f", (x0 + x1) / 2, (y0 + y1) / 2), support::kWhite)
      << "f: back to the bars";
  AfterKeys("p", 2, 240);  // timing
  EXPECT_EQ(AfterKeys("p", 0, 240), (Rgb{255, 0, 0})) << "grid: the left eye's line at column 0";
  int cx0, cy0, cx1, cy1;
  WallCodeCell(0, kWidth, kHeight, &cx0, &cy0, &cx1, &cy1);
  EXPECT_EQ(AfterKeys("p", (cx0 + cx1) / 2, (cy0 + cy1) / 2), support::kYellow)
      << "wall: the code's first cell, lit in the left eye's colour";
  EXPECT_EQ(AfterKeys("p", 2, 240), support::kDarkRed) << "back to the classic picture";
  EXPECT_TRUE(program_.Running()) << program_.err();
  QuitAndExpectDesktop();
}

// Side by side, both eyes on the screen at once: each press of f gives the
// next light-meter field, each eye's half a flat colour, then the bars again.
TEST_F(LiveKeys, FGivesEachLightMeterFieldInBothEyes) {
  Shot shot;
  int x0, x1, y0, y1;
  CrosstalkBarColumns(0, kWidth, &x0, &x1);
  CrosstalkRow(0, kHeight, &y0, &y1);
  // The left eye's white bar, squeezed into the left half.
  const int barX = (x0 + x1) / 4, barY = (y0 + y1) / 2;
  Show({"--picture=crosstalk", "--output=side-by-side"}, {{barX, barY, support::kWhite}}, &shot);
  if (HasFatalFailure()) return;
  const Rgb black = {0, 0, 0};
  struct Field {
    const char* name;
    Rgb left, right;
  };
  const Field fields[] = {{"left white, right black", support::kWhite, black},
                          {"left black, right white", black, support::kWhite},
                          {"both black", black, black}};
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    ASSERT_NO_FATAL_FAILURE(ShotAfterKeys("f", &shot));
    // Away from the overlay's lines at the top and the eye code at the bottom.
    for (int y : {120, 240, 400})
      for (int x : {20, kWidth / 4, kWidth / 2 - 20}) {
        EXPECT_EQ(shot.At(x, y), f.left) << "the left eye's half at " << x << "," << y;
        EXPECT_EQ(shot.At(kWidth / 2 + x, y), f.right)
            << "the right eye's half at " << kWidth / 2 + x << "," << y;
      }
  }
  ASSERT_NO_FATAL_FAILURE(ShotAfterKeys("f", &shot));
  EXPECT_EQ(shot.At(barX, barY), support::kWhite) << "the bars again after the last field";
  QuitAndExpectDesktop();
}

TEST_F(LiveKeys, SSwapsTheEyes) {
  Shot shot;
  Show({"--picture=identify", "--output=left"},
       {{320, 300, kIdentifyGrey},
        {kWidth / 2 + IdentifyShift(kWidth), IdentifyFrontY(kHeight), support::kWhite}},
       &shot);
  if (HasFatalFailure()) return;
  const int third = kWidth / 3, top = kHeight / 2 - 30, bottom = kHeight / 2 + 30;
  ASSERT_NO_FATAL_FAILURE(ShotAfterKeys("s", &shot));
  EXPECT_EQ(WhiteIn(shot, 0, third, top, bottom), 0) << "no LEFT once swapped";
  EXPECT_GT(WhiteIn(shot, kWidth - third, kWidth, top, bottom), 0) << "RIGHT in the left eye";
  EXPECT_GT(WhiteIn(shot, 10, 300, 26, 38), 0) << "the key's line on screen";
  ASSERT_NO_FATAL_FAILURE(ShotAfterKeys("s", &shot));
  EXPECT_GT(WhiteIn(shot, 0, third, top, bottom), 0) << "LEFT again";
  QuitAndExpectDesktop();
}

// o takes the next output in place: from the left eye alone to the right
// eye alone, then to one that shows both labels at once; frame packing,
// whose display mode cannot be switched in place, is passed over.
TEST_F(LiveKeys, ONextOutputInPlace) {
  Shot shot;
  Show({"--picture=identify", "--output=left"},
       {{320, 300, kIdentifyGrey},
        {kWidth / 2 + IdentifyShift(kWidth), IdentifyFrontY(kHeight), support::kWhite}},
       &shot);
  if (HasFatalFailure()) return;
  const int third = kWidth / 3, top = kHeight / 2 - 30, bottom = kHeight / 2 + 30;
  const auto labels = [&](int* left, int* right) {
    std::string why;
    EXPECT_TRUE(GrabScreen(x_, &shot, &why, kWidth, kHeight)) << why;
    *left = WhiteIn(shot, 0, third, top, bottom);
    *right = WhiteIn(shot, kWidth - third, kWidth, top, bottom);
  };
  int left = 0, right = 0;
  labels(&left, &right);
  EXPECT_GT(left, 0);
  EXPECT_EQ(right, 0);
  ASSERT_TRUE(PressKeys("o"));
  SleepSeconds(0.4);
  labels(&left, &right);
  EXPECT_EQ(left, 0) << "the right eye alone: no LEFT";
  EXPECT_GT(right, 0) << "the right eye alone: RIGHT";
  EXPECT_GT(WhiteIn(shot, 10, 300, 26, 38), 0) << "the new output's name on screen";
  // Every output after right in the table, frame packing passed over, and
  // back to the left eye alone: the picture keeps being drawn throughout.
  bool leftAgain = false;
  for (int press = 0; press < 20 && !leftAgain; ++press) {
    ASSERT_TRUE(PressKeys("o"));
    SleepSeconds(0.3);
    labels(&left, &right);
    leftAgain = left > 0 && right == 0 && shot.At(2, 240) == kIdentifyGrey;
    ASSERT_TRUE(program_.Running()) << program_.err();
  }
  EXPECT_TRUE(leftAgain) << "o comes round to the left eye again";
  QuitAndExpectDesktop();
}

TEST_F(LiveKeys, BracketsStepTheGainsAndTheExitLineSaysThem) {
  Shot shot;
  int x0, x1, y0, y1;
  CrosstalkBarColumns(0, kWidth, &x0, &x1);
  CrosstalkRow(0, kHeight, &y0, &y1);
  // The white bar stays white under ghost cancelling.
  Show({"--ghostbust=0.1", "--picture=crosstalk", "--output=left"},
       {{(x0 + x1) / 2, (y0 + y1) / 2, support::kWhite}}, &shot);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(PressKeys("bracketright bracketright bracketright bracketleft"));
  SleepSeconds(0.5);
  kill(program_.pid(), SIGTERM);
  const Result r = program_.Wait(support::kQuitLimit);
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(support::LineStartingWith(r.out, "--ghostbust="), "--ghostbust=0.12") << Describe(r);
  ExpectDesktopBack();
}

TEST_F(LiveKeys, OffWithoutTheOptions) {
  Shot shot;
  Show({"--output=left"}, support::kLeftShowing, &shot);
  if (HasFatalFailure()) return;
  EXPECT_EQ(AfterKeys("p", 2, 240), support::kDarkRed) << "p changes nothing";
  QuitAndExpectDesktop();
}

}  // namespace
