// Mirrored eyes on the real program under Xvfb (640x480): the eye codes
// (the blue lines) where each flip puts them on the screen for left,
// side-by-side, interleaved and anaglyph; the self-check passing with every
// flip on every output it can run here, and failing, with the flip named,
// on a copy of the program that shows the eyes unmirrored; bad values
// refused.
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

namespace {

// The servers its CTest entries give it (--server), and the tests that
// run on each.
const support::ServerRow kServers[] = {
    {"xvfb", "-FlipQuadBuffer.*"},
    {"xvfb-stereo-gl", "FlipQuadBuffer.*"},
};
STEREOTEST_SERVERS(kServers);

using support::Arguments;
using support::Describe;
using support::kBlue;
using support::kDarkBlue;
using support::kDarkRed;
using support::Probe;
using support::Result;

const double kLimit = 20.0;  // seconds; a run takes about one

Result RunWith(const std::string& program, const std::vector<std::string>& args,
               const support::EnvChanges& env = {}) {
  support::ChildOptions options;
  options.args = args;
  options.env = env;
  return support::Run(program, options, kLimit);
}

// The anaglyph's mixes: red from the left eye, green and blue from the right.
Rgb Mix(const Rgb& left, const Rgb& right) { return {left.r, right.g, right.b}; }

struct ShownCase {
  const char* name;
  std::vector<std::string> args;
  // Points of the eye codes' rows, which only the flips move: the left
  // eye's line covers columns 0-319 of its bottom row, the right eye's all
  // 640 of its own.
  std::vector<Probe> probes;
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class FlipShown : public support::ShownProgramTest,
                  public ::testing::WithParamInterface<ShownCase> {};

TEST_P(FlipShown, PutsTheEyeCodeWhereTheMirrorTakesIt) {
  const ShownCase& c = GetParam();
  support::ChildOptions options;
  options.args = c.args;
  support::Shot shot;
  // Waits until every probe shows its colour (or fails naming what they
  // showed).
  StartShowing(options, c.probes, &shot);
  if (HasFatalFailure()) return;
  program_.Kill();
}

const Rgb kLeftCodeOnRight = Mix(kBlue, kBlue);       // (0,0,255)
const Rgb kRedOnBlue = Mix(kDarkRed, kBlue);          // (102,0,255)
const Rgb kRedOnDarkBlue = Mix(kDarkRed, kDarkBlue);  // (102,0,102)
const Rgb kCodeOnDarkBlue = Mix(kBlue, kDarkBlue);    // (0,0,102)

INSTANTIATE_TEST_SUITE_P(Outputs, FlipShown,
                         ::testing::Values(
                             // The left eye alone: mirrored left-right its line ends at the right
                             // edge; upside-down it is on the top row; both, top right.
                             ShownCase{"left_x",
                                       {"--output=left", "--flip-left=x"},
                                       {{0, 479, kDarkRed},
                                        {319, 479, kDarkRed},
                                        {320, 479, kBlue},
                                        {639, 479, kBlue},
                                        {639, 478, kDarkRed},
                                        {0, 0, kDarkRed}}},
                             ShownCase{"left_y",
                                       {"--output=left", "--flip-left=y"},
                                       {{0, 0, kBlue},
                                        {319, 0, kBlue},
                                        {320, 0, kDarkRed},
                                        {0, 1, kDarkRed},
                                        {0, 479, kDarkRed},
                                        {639, 479, kDarkRed}}},
                             ShownCase{"left_xy",
                                       {"--output=left", "--flip-left=xy"},
                                       {{0, 0, kDarkRed},
                                        {319, 0, kDarkRed},
                                        {320, 0, kBlue},
                                        {639, 0, kBlue},
                                        {639, 1, kDarkRed},
                                        {639, 479, kDarkRed}}},
                             // Each half mirrored within itself: the left eye's squeezed line
                             // (columns 0-159 unmirrored) in 160-319, the right eye's on the top
                             // row of its half.
                             ShownCase{"side_by_side_x_y",
                                       {"--output=side-by-side", "--flip-left=x", "--flip-right=y"},
                                       {{0, 479, kDarkRed},
                                        {158, 479, kDarkRed},
                                        {161, 479, kBlue},
                                        {318, 479, kBlue},
                                        {321, 0, kBlue},
                                        {638, 0, kBlue},
                                        {321, 479, kDarkBlue},
                                        {638, 479, kDarkBlue},
                                        {161, 0, kDarkRed}}},
                             // Row 0 is the left eye's own row 0, which upside-down is its line's
                             // row; row 479 the right eye's row 479, its line unmirrored.
                             ShownCase{"interleaved_y",
                                       {"--output=interleaved", "--flip-left=y"},
                                       {{0, 0, kBlue},
                                        {319, 0, kBlue},
                                        {320, 0, kDarkRed},
                                        {0, 479, kBlue},
                                        {639, 479, kBlue}}},
                             ShownCase{"interleaved_xy_y",
                                       {"--output=interleaved", "--flip-left=xy", "--flip-right=y"},
                                       {{0, 0, kDarkRed},
                                        {319, 0, kDarkRed},
                                        {320, 0, kBlue},
                                        {639, 0, kBlue},
                                        {639, 479, kDarkBlue},
                                        {320, 479, kDarkBlue}}},
                             // The left eye's line shows as missing red in the bottom row.
                             ShownCase{"anaglyph_x",
                                       {"--output=anaglyph", "--flip-left=x"},
                                       {{0, 479, kRedOnBlue},
                                        {319, 479, kRedOnBlue},
                                        {320, 479, kLeftCodeOnRight},
                                        {639, 479, kLeftCodeOnRight}}},
                             ShownCase{"anaglyph_y",
                                       {"--output=anaglyph", "--flip-left=y"},
                                       {{0, 0, kCodeOnDarkBlue},
                                        {319, 0, kCodeOnDarkBlue},
                                        {639, 0, kRedOnDarkBlue},
                                        {0, 479, kRedOnBlue},
                                        {639, 479, kRedOnBlue}}},
                             // The right eye upside-down: its full line on the top row, under
                             // the left eye's plain red.
                             ShownCase{"anaglyph_right_xy",
                                       {"--output=anaglyph", "--flip-right=xy"},
                                       {{639, 0, kRedOnBlue},
                                        {320, 0, kRedOnBlue},
                                        {0, 479, kCodeOnDarkBlue},
                                        {319, 479, kCodeOnDarkBlue},
                                        {639, 479, kRedOnDarkBlue}}}),
                         [](const ::testing::TestParamInfo<ShownCase>& info) {
                           return std::string(info.param.name);
                         });

// Every output that runs on a 640x480 Xvfb, each flip value.
const char* const kOutputs[] = {"left",
                                "right",
                                "side-by-side",
                                "top-bottom",
                                "interleaved",
                                "anaglyph",
                                "column-interleaved",
                                "checkerboard",
                                "frame-sequential",
                                "anaglyph-dubois",
                                "anaglyph-green-magenta",
                                "anaglyph-amber-blue"};
const char* const kFlips[] = {"x", "y", "xy"};

TEST(FlipCheck, PassesForEveryOutputAndFlip) {
  for (const char* output : kOutputs) {
    for (const char* flip : kFlips) {
      // Each eye flipped differently, so that a flip given to the wrong
      // eye shows.
      const std::string other = flip == std::string("y") ? "x" : "y";
      const Result r = RunWith(Arguments().program,
                               {std::string("--output=") + output, "--check=2",
                                std::string("--flip-left=") + flip, "--flip-right=" + other});
      EXPECT_EQ(r.status, 0) << output << " " << flip << ": " << Describe(r);
      EXPECT_EQ(r.out, "left: ok\nright: ok\npresented: ok\n") << output << " " << flip;
    }
  }
}

TEST(FlipCheck, TheEnvironmentAsksForTheFlipsAsTheOptionsDo) {
  const Result r = RunWith(Arguments().program, {"--output=side-by-side", "--check=2"},
                           {{"STEREOTEST_FLIP_LEFT", "y"}, {"STEREOTEST_FLIP_RIGHT", "xy"}});
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out, "left: ok\nright: ok\npresented: ok\n") << Describe(r);
  // The copy drops both, and the check says so.
  const Result dropped = RunWith(Arguments().droppedFlip, {"--output=side-by-side", "--check=2"},
                                 {{"STEREOTEST_FLIP_LEFT", "y"}, {"STEREOTEST_FLIP_RIGHT", "xy"}});
  EXPECT_EQ(dropped.status, 2) << Describe(dropped);
}

struct DroppedCase {
  std::vector<std::string> args;
  std::string said;  // the start of the presented line
};

void PrintTo(const DroppedCase& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << a << " ";
}

class DroppedFlip : public ::testing::TestWithParam<DroppedCase> {};

TEST_P(DroppedFlip, FailsThePresentedCheckNamingTheFlip) {
  const DroppedCase& c = GetParam();
  std::vector<std::string> args = c.args;
  args.push_back("--check=2");
  const Result r = RunWith(Arguments().droppedFlip, args);
  EXPECT_EQ(r.status, 2) << Describe(r);
  // The pair itself is drawn as ever: both eyes pass.
  support::ExpectOnlyThePresentedCheckFails(r.out, c.said);
  // And the program itself passes where its copy fails.
  const Result real = RunWith(Arguments().program, args);
  EXPECT_EQ(real.status, 0) << Describe(real);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, DroppedFlip,
    ::testing::Values(
        // The first pixel that differs: the text, the line or the square
        // where the mirror would have put them.
        DroppedCase{{"--output=left", "--flip-left=x"},
                    "presented: left (the left eye flipped x) at "},
        DroppedCase{{"--output=right", "--flip-right=y"},
                    "presented: right (the right eye flipped y) at "},
        DroppedCase{{"--output=side-by-side", "--flip-left=xy"},
                    "presented: side-by-side (the left eye flipped xy) at "},
        DroppedCase{{"--output=interleaved", "--flip-right=x"},
                    "presented: interleaved (the right eye flipped x) at "},
        DroppedCase{{"--output=anaglyph", "--flip-left=y", "--flip-right=y"},
                    "presented: anaglyph (the left eye flipped y) (the right eye flipped y) at "},
        DroppedCase{{"--output=frame-sequential", "--flip-right=xy"},
                    "presented: frame-sequential (second frame, the right eye's) (the right eye "
                    "flipped xy) at "}));

struct BadCase {
  std::vector<std::string> args;
  support::EnvChanges env;
  int status;
  std::string said;  // in the message
};

void PrintTo(const BadCase& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << a << " ";
  for (const auto& e : c.env) *os << e.first << "=" << (e.second ? e.second : "(unset)");
}

class BadFlip : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadFlip, IsRefusedBeforeAnythingIsShown) {
  const BadCase& c = GetParam();
  const Result r = RunWith(Arguments().program, c.args, c.env);
  EXPECT_EQ(r.status, c.status) << Describe(r);
  EXPECT_NE(r.err.find(c.said), std::string::npos) << "expected '" << c.said << "'\n"
                                                   << Describe(r);
  EXPECT_EQ(r.out, "") << Describe(r);
}

const char kOptionTail[] =
    "' is not a flip; it takes x (left-right), y (upside-down) or xy (both).";
// A value near one is offered it, as an output's name is.
const char kTakes[] = "; it takes x (left-right), y (upside-down) or xy (both).";
const char kVariableTail[] =
    "'; x mirrors the eye left-right, y upside-down, xy both, and unset or empty keeps it.";

INSTANTIATE_TEST_SUITE_P(
    Values, BadFlip,
    ::testing::Values(
        BadCase{{"--flip-left=z"}, {}, 64, std::string("--flip-left: 'z") + kOptionTail},
        BadCase{{"--flip-right=yx"},
                {},
                64,
                std::string("--flip-right: 'yx' is not a flip (did you mean xy?)") + kTakes},
        BadCase{{"--flip-left="}, {}, 64, std::string("--flip-left: '") + kOptionTail},
        BadCase{{"--flip-right=X"},
                {},
                64,
                std::string("--flip-right: 'X' is not a flip (did you mean x or xy?)") + kTakes},
        BadCase{{"--flip-left"}, {}, 64, "option '--flip-left' needs a value"},
        BadCase{{"--output=left", "--flip-left=x\x1B[2J"},
                {},
                64,
                std::string("--flip-left: 'x\\x1B[2J") + kOptionTail},
        // The variables are refused as the other run options' are, status 1.
        BadCase{{"--output=left"},
                {{"STEREOTEST_FLIP_LEFT", "1"}},
                1,
                std::string("STEREOTEST_FLIP_LEFT is '1") + kVariableTail},
        BadCase{{"--output=side-by-side"},
                {{"STEREOTEST_FLIP_RIGHT", "x "}},
                1,
                std::string("STEREOTEST_FLIP_RIGHT is 'x ") + kVariableTail},
        // The option wins over a bad variable.
        BadCase{{"--output=left", "--flip-left=q"},
                {{"STEREOTEST_FLIP_LEFT", "x"}},
                64,
                std::string("--flip-left: 'q") + kOptionTail}));

TEST(BadFlip, AGoodOptionWinsOverABadVariable) {
  const Result r = RunWith(Arguments().program, {"--output=left", "--flip-left=x", "--check=2"},
                           {{"STEREOTEST_FLIP_LEFT", "bad"}});
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out, "left: ok\nright: ok\npresented: ok\n") << Describe(r);
}

}  // namespace

// Quad-buffered stereo (the stereo GL, no output option): each eye's back
// buffer itself is mirrored before the swap; the copy that drops the flips
// fails the eye's own line.
TEST(FlipQuadBuffer, MirrorsTheBackBufferItself) {
  for (const char* flip : kFlips) {
    const Result r =
        RunWith(Arguments().program, {"--window", "--check=2", std::string("--flip-left=") + flip});
    EXPECT_EQ(r.status, 0) << flip << ": " << Describe(r);
    EXPECT_EQ(r.out, "left: ok\nright: ok\n") << flip;
    const Result dropped = RunWith(Arguments().droppedFlip,
                                   {"--window", "--check=2", std::string("--flip-left=") + flip});
    EXPECT_EQ(dropped.status, 2) << flip << ": " << Describe(dropped);
    EXPECT_NE(support::LineStartingWith(dropped.out, "left: "), "left: ok") << flip;
    EXPECT_EQ(support::LineStartingWith(dropped.out, "right: "), "right: ok") << flip;
  }
}
