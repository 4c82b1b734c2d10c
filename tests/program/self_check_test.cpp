// STEREOTEST_CHECK on the real program under Xvfb with emulated stereo:
// both eyes pass under every emulation, crossed eyes are found and named,
// a quit before the check fails it, and a bad frame count is refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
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

// A run of the program (or, crossed, of its copy with crossed eyes) to its
// end with the environment changed.
Result RunWith(const support::EnvChanges& env, bool crossed = false) {
  support::ChildOptions options;
  options.env = env;
  return support::Run(crossed ? Arguments().crossedEyes : Arguments().program, options, kLimit);
}

class PassTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PassTest, BothEyesPassAndTheProgramEndsWithZero) {
  const Result r = RunWith({{"STEREO_EMULATION", GetParam()}, {"STEREOTEST_CHECK", "3"}});
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out, "left: ok\nright: ok\npresented: ok\n") << Describe(r);
}

INSTANTIATE_TEST_SUITE_P(Emulations, PassTest,
                         ::testing::Values("side-by-side", "top-bottom", "interleaved", "anaglyph",
                                           "left", "right", "column-interleaved", "checkerboard",
                                           "frame-sequential", "anaglyph-dubois",
                                           "anaglyph-green-magenta", "anaglyph-amber-blue"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// Other names of the outputs, in either case, through the variable and
// through --output alike: the program runs the output and passes.
class OtherNameTest : public ::testing::TestWithParam<const char*> {};

TEST_P(OtherNameTest, RunsAndPassesAsItsOutput) {
  const std::string given = GetParam();
  const bool option = given.compare(0, 2, "--") == 0;
  const std::string value = given.substr(given.find('=') + 1);
  support::ChildOptions options;
  options.env = {{"STEREOTEST_CHECK", "3"}, {"STEREO_EMULATION", option ? nullptr : value.c_str()}};
  if (option) options.args = {given};
  const Result r = support::Run(Arguments().program, options, kLimit);
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out, "left: ok\nright: ok\npresented: ok\n") << Describe(r);
}

INSTANTIATE_TEST_SUITE_P(Names, OtherNameTest,
                         ::testing::Values("STEREO_EMULATION=SBS", "--output=Over-Under",
                                           "STEREO_EMULATION=even-odd-rows", "--output=ICL",
                                           "STEREO_EMULATION=Red-Cyan-Dubois", "--output=mr",
                                           "STEREO_EMULATION=ml", "--output=Side-By-Side"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name;
                           for (const char* c = info.param; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

struct FaultCase {
  const char* fault;
  std::vector<std::string> left;   // parts the left line must hold
  std::vector<std::string> right;  // parts the right line must hold
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fault; }

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, CrossedEyesFailWithStatusTwoAndNameWhatDiffered) {
  const FaultCase& c = GetParam();
  const Result r = RunWith({{"STEREO_EMULATION", "side-by-side"},
                            {"STEREOTEST_CHECK", "2"},
                            {"STEREOTEST_CROSSED_EYES", c.fault}},
                           true);
  EXPECT_EQ(r.status, 2) << Describe(r);
  const std::string left = support::LineStartingWith(r.out, "left: ");
  const std::string right = support::LineStartingWith(r.out, "right: ");
  EXPECT_NE(left, "left: ok") << Describe(r);
  EXPECT_NE(right, "right: ok") << Describe(r);
  for (const std::string& part : c.left)
    EXPECT_NE(left.find(part), std::string::npos)
        << "expected the left line to hold '" << part << "', got '" << left << "'";
  for (const std::string& part : c.right)
    EXPECT_NE(right.find(part), std::string::npos)
        << "expected the right line to hold '" << part << "', got '" << right << "'";
}

// What the check says of one eye's image found where the other's should be.
std::string Background(int expected, int found) {
  return "background at 630,10 expected " + ToString(BackgroundOf(expected)) + ", found " +
         ToString(BackgroundOf(found));
}
std::string Square(int expected, int found) {
  return "square at the centre expected " + ToString(SquareOf(expected)) + ", found " +
         ToString(SquareOf(found));
}
// The eye's line at 640 pixels, as the check names columns: "columns 0-319".
std::string LineColumns(int eye) {
  return "columns 0-" + std::to_string(EyeCodeColumns(eye, 640) - 1);
}
std::string Line(int expected, const std::string& found) {
  return "blue line in the bottom row expected in " + LineColumns(expected) + ", found in " + found;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(
        FaultCase{"swap",
                  {Background(kLeftEye, kRightEye), Square(kLeftEye, kRightEye),
                   Line(kLeftEye, LineColumns(kRightEye))},
                  {Background(kRightEye, kLeftEye), Square(kRightEye, kLeftEye),
                   Line(kRightEye, LineColumns(kLeftEye))}},
        // Both eyes land in the left buffer, the right eye last; the right
        // buffer is never drawn.
        FaultCase{"merge",
                  {Background(kLeftEye, kRightEye), "found in " + LineColumns(kRightEye)},
                  {"background at 630,10 expected " + ToString(BackgroundOf(kRightEye)) + ", found",
                   Line(kRightEye, "no column")}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.fault); });

TEST(SelfCheckTest, TheSameCopyWithoutAFaultPasses) {
  // The fault, not the copy, is what the fault cases see.
  const Result r = RunWith({{"STEREO_EMULATION", "side-by-side"},
                            {"STEREOTEST_CHECK", "2"},
                            {"STEREOTEST_CROSSED_EYES", "none"}},
                           true);
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out, "left: ok\nright: ok\npresented: ok\n") << Describe(r);
}

TEST(SelfCheckTest, AQuitBeforeTheCheckFailsIt) {
  support::Child p;
  support::ChildOptions options;
  options.env = {{"STEREO_EMULATION", "left"}, {"STEREOTEST_CHECK", "999999999"}};
  ASSERT_TRUE(p.Start(Arguments().program, options));
  usleep(1500000);
  kill(p.pid(), SIGTERM);
  const Result r = p.Wait(kLimit);
  EXPECT_EQ(r.status, 2) << Describe(r);
  EXPECT_NE(support::LineStartingWith(r.out, "left: not checked, the program quit after ")
                .find(" of 999999999 frames"),
            std::string::npos)
      << Describe(r);
  EXPECT_NE(support::LineStartingWith(r.out, "right: not checked"), "") << Describe(r);
  EXPECT_NE(support::LineStartingWith(r.out, "presented: not checked"), "") << Describe(r);
}

class BadCountTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BadCountTest, IsRefusedWithStatusOneBeforeTheDisplayIsTaken) {
  const Result r = RunWith({{"STEREO_EMULATION", "left"}, {"STEREOTEST_CHECK", GetParam()}});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find(std::string("STEREOTEST_CHECK is '") + GetParam() + "'"), std::string::npos)
      << Describe(r);
  EXPECT_EQ(r.out, "") << Describe(r);
}

INSTANTIATE_TEST_SUITE_P(Values, BadCountTest,
                         ::testing::Values("0", "-2", "+3", "abc", "3x", "1e3", " 4",
                                           "9999999999"));

}  // namespace
