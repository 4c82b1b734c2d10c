// The check of the presented picture and the swapped eyes on the real
// program under Xvfb: a copy that presents each output in the wrong layout
// fails the check (status 2) while both eyes pass; swapped eyes are what
// the eye check then expects; bad STEREOTEST_SWAP_EYES values and frame
// packing on a display without its modes are refused before anything is
// switched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "messages.h"
#include "program_test.h"
#include "rgb.h"

namespace {

const double kLimit = 20.0;  // seconds; a run takes about one

using support::Arguments;
using support::Describe;
using support::Result;

// A run of program to its end with the environment changed.
Result RunWith(const std::string& program, const support::EnvChanges& env) {
  support::ChildOptions options;
  options.env = env;
  return support::Run(program, options, kLimit);
}

struct WrongCase {
  const char* emulation;
  std::string said;  // the start of what the presented line says
};

void PrintTo(const WrongCase& c, std::ostream* os) { *os << c.emulation; }

class WrongLayoutTest : public ::testing::TestWithParam<WrongCase> {};

TEST_P(WrongLayoutTest, FailsThePresentedCheckAlone) {
  const WrongCase& c = GetParam();
  const Result r = RunWith(Arguments().wrongLayout,
                           {{"STEREO_EMULATION", c.emulation}, {"STEREOTEST_CHECK", "2"}});
  EXPECT_EQ(r.status, 2) << Describe(r);
  support::ExpectOnlyThePresentedCheckFails(r.out, c.said);
}

std::string Said(const char* emulation, const char* expected) {
  return std::string("presented: ") + emulation + " at " + expected;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, WrongLayoutTest,
    ::testing::Values(
        // Top-bottom's top half is the left eye squeezed; side-by-side's
        // right half is the right eye's, from its first row.
        WrongCase{"side-by-side", Said("side-by-side", "320,0 expected the right eye's")},
        WrongCase{"top-bottom", "presented: top-bottom at "},
        WrongCase{"left", Said("left", "0,0 expected the left eye's (102,0,0), found (0,0,102)")},
        WrongCase{"right",
                  Said("right", "0,0 expected the right eye's (0,0,102), found (102,0,0)")},
        WrongCase{"interleaved", Said("interleaved", "1,0 expected the left eye's")},
        WrongCase{
            "column-interleaved",
            Said("column-interleaved", "0,1 expected the left eye's (102,0,0), found (0,0,102)")},
        WrongCase{"checkerboard",
                  Said("checkerboard", "0,1 expected the right eye's (0,0,102), found (102,0,0)")},
        WrongCase{"anaglyph", "presented: anaglyph at 0,0 expected red of the left eye's"},
        WrongCase{"anaglyph-dubois",
                  "presented: anaglyph-dubois at 0,0 expected the eyes' colours"},
        WrongCase{"anaglyph-green-magenta", "presented: anaglyph-green-magenta at 0,0 expected"},
        WrongCase{"anaglyph-amber-blue", "presented: anaglyph-amber-blue at 0,0 expected"},
        // Both frames: the right eye's came first.
        WrongCase{"frame-sequential",
                  "presented: frame-sequential (first frame, the left eye's) at 0,0 expected the "
                  "left eye's (102,0,0), found (0,0,102)"}),
    [](const ::testing::TestParamInfo<WrongCase>& info) {
      std::string name = info.param.emulation;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

TEST(WrongLayoutTest, TheSameCopyShowsTheRowsOfNoOtherOutputWrong) {
  // Frame packing is the one output the copy leaves alone; here it cannot
  // be had, so top-bottom stands for the copy's own sanity the other way:
  // a real program passes where the copy fails.
  const Result r =
      RunWith(Arguments().program, {{"STEREO_EMULATION", "top-bottom"}, {"STEREOTEST_CHECK", "2"}});
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(support::LineStartingWith(r.out, "presented: "), "presented: ok") << Describe(r);
}

class SwappedTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SwappedTest, TheCheckExpectsEachEyeInTheOtherBufferAndPasses) {
  const Result r = RunWith(
      Arguments().program,
      {{"STEREO_EMULATION", GetParam()}, {"STEREOTEST_CHECK", "2"}, {"STEREOTEST_SWAP_EYES", "1"}});
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out, "left: ok\nright: ok\npresented: ok\n") << Describe(r);
}

INSTANTIATE_TEST_SUITE_P(Outputs, SwappedTest,
                         ::testing::Values("side-by-side", "checkerboard", "frame-sequential"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

TEST(SwappedTest, EyesSwappedTwiceAreFoundWhereTheyWereNotAskedFor) {
  // The crossed copy swaps the buffers under the emulation as well: each
  // eye lands where it would unswapped, which the check now calls wrong.
  const Result r = RunWith(Arguments().crossedEyes, {{"STEREO_EMULATION", "side-by-side"},
                                                     {"STEREOTEST_CHECK", "2"},
                                                     {"STEREOTEST_SWAP_EYES", "1"},
                                                     {"STEREOTEST_CROSSED_EYES", "swap"}});
  EXPECT_EQ(r.status, 2) << Describe(r);
  const std::string expected = "left: background at 630,10 expected " +
                               ToString(BackgroundOf(kRightEye)) + ", found " +
                               ToString(BackgroundOf(kLeftEye));
  EXPECT_EQ(support::LineStartingWith(r.out, "left: ").compare(0, expected.size(), expected), 0)
      << Describe(r);
}

class BadSwapTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(BadSwapTest, IsRefusedWithStatusOneAndTheValueEscaped) {
  const Result r = RunWith(Arguments().program, {{"STEREO_EMULATION", "left"},
                                                 {"STEREOTEST_SWAP_EYES", GetParam().first}});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find(std::string("STEREOTEST_SWAP_EYES is '") + GetParam().second +
                       "'; 1 swaps the eyes, and unset, empty or 0 keeps them.\n"),
            std::string::npos)
      << Describe(r);
  EXPECT_EQ(r.out, "") << Describe(r);
}

INSTANTIATE_TEST_SUITE_P(Values, BadSwapTest,
                         ::testing::Values(std::make_pair("2", "2"), std::make_pair("yes", "yes"),
                                           std::make_pair(" 1", " 1"), std::make_pair("01", "01"),
                                           std::make_pair("1\x1B[2J", "1\\x1B[2J")));

TEST(FramePackingTest, ADisplayWithoutItsModesIsRefusedNamingBothAndTheRemedy) {
  // Xvfb has only its own 640x480.
  const Result r = RunWith(Arguments().program, {{"STEREO_EMULATION", "frame-packing"}});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("SetFullScreen failed"), std::string::npos) << Describe(r);
  // A screen that cannot grow to either gets no xrandr lines, but the
  // one-screen packing that fits it.
  EXPECT_NE(r.err.find("frame-packing needs a 1280x1470 or 1920x2205 mode, and the display has "
                       "neither; the screen has one size, 640x480: stereotest "
                       "--output=top-bottom.\n"),
            std::string::npos)
      << Describe(r);
}

}  // namespace
