// One eye an output (--output=dual) on Xorg with the dummy driver: two
// outputs of 1024x768, side by side or stacked. Both outputs are switched
// to the mode while the program runs (as xrandr sees it from outside), the
// left eye full screen on one and the right eye on the other on the
// screen's pixels, each with its eye code at its output's width, and the
// whole configuration is back afterwards, after a quit and after a SIGKILL
// (the watchdog's restore); a stop gives both back and a continue takes
// both again. The self-check passes, and fails for a copy of the program
// that puts both eyes on one output. The refusals: one output lit, and a
// mode that only one of the two offers.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "messages.h"
#include "picture_checks.h"
#include "process_watch.h"
#include "program_test.h"
#include "screen_grab.h"
#include "server_table.h"
#include "wait_until.h"
#include "xrandr_layout.h"

namespace {

// The servers its CTest entries give it (--server), and the tests that
// run on each.
const support::ServerRow kServers[] = {
    {"xorg", "*"},
    {"xorg-2048x768", "Dual.AStopGivesBothBackAndTheContinueTakesBoth"},
};
STEREOTEST_SERVERS(kServers);

using support::Arguments;
using support::Child;
using support::ChildOptions;
using support::Describe;
using support::FirstMismatch;
using support::Joined;
using support::OutputGeometry;
using support::Result;
using support::RunCommand;
using support::ScreenSize;
using support::Shot;
using support::WaitForGeometry;

const double kLimit = 20.0;
const double kEndLimit = 5.0;

struct Layout {
  const char* name;
  const char* place;  // where DUMMY1 goes, as xrandr says it
  int secondX, secondY;
  const char* screen;
};
const Layout kSideBySide = {"side by side", "--right-of DUMMY0", 1024, 0, "2048 x 768"};
const Layout kStacked = {"stacked", "--below DUMMY0", 0, 768, "1024 x 1536"};

std::string Desktop(int x, int y) {
  return "1024x768+" + std::to_string(x) + "+" + std::to_string(y);
}

// Both outputs lit at 1024x768, DUMMY1 placed as the layout says; the
// listing read back, which the dummy driver needs before the next client
// sees the change.
void SetLayout(const Layout& layout) { support::LightTwoOutputs(layout.place); }

struct Case {
  const Layout* layout;
  bool swapped;  // --screen=DUMMY1,DUMMY0: the left eye on DUMMY1
  int width, height;
  bool kill;
};

std::string Name(const Case& c) {
  return std::string(c.layout->name) +
         (c.swapped ? ", left eye on DUMMY1" : ", left eye on DUMMY0") + ", " +
         std::to_string(c.width) + "x" + std::to_string(c.height) +
         (c.kill ? ", SIGKILL" : ", SIGTERM");
}

// What one eye's output shows: its background at the left edge, its
// square in the middle, and on its bottom row the eye code for its width
// followed by the background.
struct EyeOnScreen {
  int x, y;  // the output's top-left on the screen
  int eye;   // kLeftEye or kRightEye
};

std::string CheckEye(const Shot& shot, const EyeOnScreen& e, int width, int height) {
  const Rgb background = BackgroundOf(e.eye), square = SquareOf(e.eye);
  if (e.x + width > shot.width || e.y + height > shot.height) return "the output is off the shot";
  if (shot.At(e.x + 2, e.y + height / 2) != background)
    return "background at the left edge is " + ToString(shot.At(e.x + 2, e.y + height / 2));
  if (shot.At(e.x + width / 2, e.y + height / 2) != square)
    return "square in the middle is " + ToString(shot.At(e.x + width / 2, e.y + height / 2));
  const int line = EyeCodeColumns(e.eye, width);
  const int bottom = e.y + height - 1;
  const int code = FirstMismatch(shot, bottom, e.x, e.x + line, support::kBlue);
  if (code != -1) return "eye code ends at column " + std::to_string(code - e.x);
  const int after = FirstMismatch(shot, bottom, e.x + line, e.x + width / 2, background);
  if (after != -1) return "eye code goes on to column " + std::to_string(after - e.x);
  return "";
}

bool WaitForEyes(const std::vector<EyeOnScreen>& eyes, int width, int height, std::string* why) {
  return support::WaitUntil(
      "each eye on its output", 10.0,
      [&] {
        Shot shot;
        if (!support::GrabScreen(&shot, why)) return false;
        *why = "";
        for (const EyeOnScreen& e : eyes) {
          const std::string wrong = CheckEye(shot, e, width, height);
          if (!wrong.empty())
            *why += std::string(e.eye == kLeftEye ? "left" : "right") + " eye's output at " +
                    std::to_string(e.x) + "," + std::to_string(e.y) + ": " + wrong + "; ";
        }
        return why->empty();
      },
      0.2);
}

class Dual : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(support::LeftOver(5.0), "") << "processes left behind"; }

  void Run(const Case& c) {
    SCOPED_TRACE(Name(c));
    const Layout& layout = *c.layout;
    SetLayout(layout);
    ASSERT_EQ(OutputGeometry("DUMMY0"), Desktop(0, 0)) << RunCommand("xrandr");
    ASSERT_EQ(OutputGeometry("DUMMY1"), Desktop(layout.secondX, layout.secondY))
        << RunCommand("xrandr");
    const std::string mode = std::to_string(c.width) + "x" + std::to_string(c.height);
    Child p;
    ChildOptions options;
    options.env = {{"STEREO_EMULATION", "dual"}};
    options.args = {"--mode=" + mode};
    if (c.swapped) options.args.push_back("--screen=DUMMY1,DUMMY0");
    ASSERT_TRUE(p.Start(Arguments().program, options));
    // Both outputs switched, each where it was.
    ASSERT_TRUE(WaitForGeometry("DUMMY0", mode + "+0+0", support::kStartLimit))
        << "DUMMY0 is " << OutputGeometry("DUMMY0") << "\n"
        << p.err();
    const std::string second =
        mode + "+" + std::to_string(layout.secondX) + "+" + std::to_string(layout.secondY);
    EXPECT_TRUE(WaitForGeometry("DUMMY1", second, kEndLimit))
        << "DUMMY1 is " << OutputGeometry("DUMMY1");
    const int right = std::max(c.width, layout.secondX + c.width);
    const int bottom = std::max(c.height, layout.secondY + c.height);
    EXPECT_EQ(ScreenSize(), std::to_string(right) + " x " + std::to_string(bottom));
    const EyeOnScreen first = {0, 0, c.swapped ? kRightEye : kLeftEye};
    const EyeOnScreen other = {layout.secondX, layout.secondY, c.swapped ? kLeftEye : kRightEye};
    std::string why;
    EXPECT_TRUE(WaitForEyes({first, other}, c.width, c.height, &why)) << why;
    ASSERT_TRUE(p.Running()) << p.err();

    kill(p.pid(), c.kill ? SIGKILL : SIGTERM);
    const Result r = p.Wait(kLimit);
    if (!c.kill) {
      EXPECT_EQ(r.status, 0) << Describe(r);
      EXPECT_TRUE(support::UnexpectedLines(r.err).empty())
          << Joined(support::UnexpectedLines(r.err));
    }
    // The watchdog restores after a SIGKILL, within a few seconds.
    EXPECT_TRUE(WaitForGeometry("DUMMY0", Desktop(0, 0), kEndLimit)) << RunCommand("xrandr");
    EXPECT_TRUE(WaitForGeometry("DUMMY1", Desktop(layout.secondX, layout.secondY), kEndLimit))
        << RunCommand("xrandr");
    EXPECT_EQ(ScreenSize(), layout.screen);
  }
};

TEST_F(Dual, EachEyeOnItsOwnOutputAndBothGivenBack) {
  for (const Layout* layout : {&kSideBySide, &kStacked})
    for (bool swapped : {false, true})
      for (bool kill : {false, true}) Run({layout, swapped, 640, 480, kill});
  // A larger mode: each eye code at 800 columns.
  Run({&kSideBySide, false, 800, 600, false});
}

// Whether the X server's largest screen holds the layout's ("2048 x 768"),
// as xrandr lists its maximum.
bool ServerHolds(const Layout& layout) {
  const std::string list = RunCommand("xrandr 2>/dev/null");
  int width = 0, height = 0, maxWidth = 0, maxHeight = 0;
  const size_t at = list.find("maximum ");
  return at != std::string::npos &&
         std::sscanf(list.c_str() + at, "maximum %d x %d", &maxWidth, &maxHeight) == 2 &&
         std::sscanf(layout.screen, "%d x %d", &width, &height) == 2 && width <= maxWidth &&
         height <= maxHeight;
}

// Ctrl-Z gives both outputs back while the program is stopped, SIGCONT
// takes both again with each eye on its own. Side by side, the window's
// middle lies between the outputs, on neither of them; on a server whose
// largest screen is just the two outputs side by side (its own CTest
// entry) SDL then gave no display mode for the window, and the continue
// ended the program.
TEST_F(Dual, AStopGivesBothBackAndTheContinueTakesBoth) {
  int run = 0;
  for (const Layout* layout : {&kStacked, &kSideBySide}) {
    SCOPED_TRACE(layout->name);
    if (!ServerHolds(*layout)) continue;
    ++run;
    SetLayout(*layout);
    const std::string second =
        "640x480+" + std::to_string(layout->secondX) + "+" + std::to_string(layout->secondY);
    Child p;
    ChildOptions options;
    options.env = {{"STEREO_EMULATION", "dual"}};
    ASSERT_TRUE(p.Start(Arguments().program, options));
    ASSERT_TRUE(WaitForGeometry("DUMMY1", second, support::kStartLimit)) << p.err();
    std::string why;
    EXPECT_TRUE(WaitForEyes({{0, 0, kLeftEye}, {layout->secondX, layout->secondY, kRightEye}}, 640,
                            480, &why))
        << "before the stop: " << why;
    // The stop as a person makes it, once the program has taken in the
    // outputs' new places (SDL reads them from XRandR's events).
    support::SleepSeconds(2);
    kill(p.pid(), SIGTSTP);
    EXPECT_TRUE(WaitForGeometry("DUMMY0", Desktop(0, 0), kEndLimit)) << RunCommand("xrandr");
    EXPECT_TRUE(WaitForGeometry("DUMMY1", Desktop(layout->secondX, layout->secondY), kEndLimit))
        << RunCommand("xrandr");
    EXPECT_EQ(ScreenSize(), layout->screen);
    kill(p.pid(), SIGCONT);
    EXPECT_TRUE(WaitForGeometry("DUMMY0", "640x480+0+0", kEndLimit)) << RunCommand("xrandr");
    EXPECT_TRUE(WaitForGeometry("DUMMY1", second, kEndLimit)) << RunCommand("xrandr");
    EXPECT_TRUE(WaitForEyes({{0, 0, kLeftEye}, {layout->secondX, layout->secondY, kRightEye}}, 640,
                            480, &why))
        << "after the continue: " << why;
    kill(p.pid(), SIGTERM);
    const Result r = p.Wait(kLimit);
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(OutputGeometry("DUMMY0"), Desktop(0, 0));
    EXPECT_EQ(OutputGeometry("DUMMY1"), Desktop(layout->secondX, layout->secondY));
  }
  EXPECT_GT(run, 0) << "the X server holds neither layout";
}

// Another client moves the window that spans both outputs (xdotool
// windowmove): it goes back over them, each eye on its own output again
// with its eye code along that output's bottom row.
TEST_F(Dual, AMovedWindowGoesBackOverBothOutputs) {
  SetLayout(kSideBySide);
  Child p;
  ChildOptions options;
  options.env = {{"STEREO_EMULATION", "dual"}};
  ASSERT_TRUE(p.Start(Arguments().program, options));
  ASSERT_TRUE(WaitForGeometry("DUMMY1", "640x480+1024+0", support::kStartLimit)) << p.err();
  std::string why;
  ASSERT_TRUE(WaitForEyes({{0, 0, kLeftEye}, {1024, 0, kRightEye}}, 640, 480, &why)) << why;
  const std::string window =
      RunCommand("xdotool search --onlyvisible --pid " + std::to_string(p.pid()) + " | head -n 1");
  ASSERT_FALSE(window.empty()) << "no visible window of the program's";
  RunCommand("xdotool windowmove " + window.substr(0, window.find('\n')) + " 300 200 2>&1");
  EXPECT_TRUE(WaitForEyes({{0, 0, kLeftEye}, {1024, 0, kRightEye}}, 640, 480, &why))
      << "after the move: " << why;
  kill(p.pid(), SIGTERM);
  const Result r = p.Wait(kLimit);
  EXPECT_EQ(r.status, 0) << Describe(r);
}

// Another client turns either eye's output off: one line naming it,
// status 1, and the rest of the configuration given back.
TEST_F(Dual, EitherOutputTurnedOffEndsItWithOneLine) {
  for (const char* output : {"DUMMY0", "DUMMY1"}) {
    SCOPED_TRACE(output);
    SetLayout(kSideBySide);
    Child p;
    ChildOptions options;
    options.env = {{"STEREO_EMULATION", "dual"}};
    ASSERT_TRUE(p.Start(Arguments().program, options));
    ASSERT_TRUE(WaitForGeometry("DUMMY1", "640x480+1024+0", support::kStartLimit)) << p.err();
    ASSERT_TRUE(WaitForGeometry("DUMMY0", "640x480+0+0", kEndLimit)) << p.err();
    RunCommand(std::string("xrandr --output ") + output + " --off");
    const Result r = p.Wait(kLimit);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find(std::string("the output ") + output +
                         " was turned off by another X client; the display is given back"),
              std::string::npos)
        << r.err;
    const char* other = std::string(output) == "DUMMY0" ? "DUMMY1" : "DUMMY0";
    EXPECT_EQ(OutputGeometry(other), Desktop(std::string(other) == "DUMMY0" ? 0 : 1024, 0))
        << RunCommand("xrandr");
  }
}

// The self-check reads each output's rectangle: the program passes, with
// and without a mirrored eye (left-right, and upside down, which dual's
// copies into the window do not otherwise take); a copy that puts both eyes on the left eye's
// output fails it, naming the output and the pixel.
TEST_F(Dual, TheSelfCheckReadsEachOutput) {
  SetLayout(kSideBySide);
  struct Run {
    const std::string* program;
    support::EnvChanges env;
    int status;
    const char* presented;
  };
  const std::vector<Run> runs = {
      {&Arguments().program, {{"STEREO_EMULATION", "dual"}}, 0, "presented: ok"},
      {&Arguments().program,
       {{"STEREO_EMULATION", "dual"}, {"STEREOTEST_FLIP_RIGHT", "x"}},
       0,
       "presented: ok"},
      {&Arguments().program,
       {{"STEREO_EMULATION", "dual"}, {"STEREOTEST_FLIP_LEFT", "y"}},
       0,
       "presented: ok"},
      {&Arguments().wrongLayout,
       {{"STEREO_EMULATION", "dual"}},
       2,
       "presented: dual at 0,0 expected the left eye's"},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(*run.program);
    Child p;
    ChildOptions options;
    options.env = run.env;
    options.env.push_back({"STEREOTEST_CHECK", "2"});
    ASSERT_TRUE(p.Start(*run.program, options));
    const Result r = p.Wait(kLimit);
    EXPECT_EQ(r.status, run.status) << Describe(r);
    EXPECT_NE(r.out.find(run.presented), std::string::npos) << r.out << r.err;
    EXPECT_EQ(OutputGeometry("DUMMY0"), Desktop(0, 0));
    EXPECT_EQ(OutputGeometry("DUMMY1"), Desktop(1024, 0));
  }
}

// One line and status 1, nothing switched: with one output lit, and with
// a mode that one of the two does not offer (naming what each does).
TEST_F(Dual, RefusedWithOneLine) {
  SetLayout(kSideBySide);
  RunCommand(
      "xrandr --newmode dual_1000x700 57.25 1000 1056 1160 1320 700 701 704 723 -hsync +vsync "
      "2>/dev/null; xrandr --addmode DUMMY0 dual_1000x700 2>/dev/null");
  struct Refusal {
    std::vector<std::string> args;
    bool oneLit;
    const char* says;
  };
  const std::vector<Refusal> refusals = {
      {{"--mode=1000x700"},
       false,
       "the outputs DUMMY0 and DUMMY1 cannot both show 1000x700 (1000x700: DUMMY0 at 59.99 Hz; "
       "DUMMY1 none)"},
      {{"--screen=DUMMY1,DUMMY1"}, false, "--screen names DUMMY1 for both"},
      {{}, true, "dual needs two lit outputs, one an eye, and the display has one: DUMMY0"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.says);
    if (refusal.oneLit) RunCommand("xrandr --output DUMMY1 --off; xrandr >/dev/null");
    Child p;
    ChildOptions options;
    options.env = {{"STEREO_EMULATION", "dual"}};
    options.args = refusal.args;
    ASSERT_TRUE(p.Start(Arguments().program, options));
    const Result r = p.Wait(kLimit);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find(refusal.says), std::string::npos) << r.err;
    EXPECT_EQ(OutputGeometry("DUMMY0"), Desktop(0, 0));
    EXPECT_EQ(OutputGeometry("DUMMY1"), refusal.oneLit ? "" : Desktop(1024, 0));
  }
}

// Mirrored outputs (a projector just plugged in) and one placed inside the
// other would show one eye on both projectors: refused in one line that
// names them and the xrandr command that parts them, status 1, nothing
// switched; the command given, run, parts them, and dual then runs with
// each eye on its own output. The doctor lists no pair while they
// overlap.
TEST_F(Dual, OverlappingOutputsAreRefusedWithTheCommandThatPartsThem) {
  struct Overlap {
    const char* place;  // where DUMMY1 goes
    std::vector<std::string> args;
    const char* second;  // DUMMY1's geometry
    const char* says;
    const char* command;
  };
  const std::vector<Overlap> overlaps = {
      {"--same-as DUMMY0",
       {},
       "1024x768+0+0",
       "the outputs DUMMY0 and DUMMY1 mirror each other (both at 0,0): dual would show one eye on "
       "both; xrandr --output DUMMY1 --right-of DUMMY0 puts them side by side.",
       "xrandr --output DUMMY1 --right-of DUMMY0"},
      {"--pos 200x100",
       {},
       "1024x768+200+100",
       "the outputs DUMMY0 and DUMMY1 overlap at 640x480 (DUMMY0 at 0,0, DUMMY1 at 200,100): dual "
       "would show parts of one eye on both; xrandr --output DUMMY1 --right-of DUMMY0 puts them "
       "side by side.",
       "xrandr --output DUMMY1 --right-of DUMMY0"},
      // The left eye's output on DUMMY1: the right eye's is the one moved.
      {"--pos 300x0",
       {"--screen=DUMMY1,DUMMY0"},
       "1024x768+300+0",
       "the outputs DUMMY1 and DUMMY0 overlap at 640x480 (DUMMY1 at 300,0, DUMMY0 at 0,0): dual "
       "would show parts of one eye on both; xrandr --output DUMMY0 --right-of DUMMY1 puts them "
       "side by side.",
       "xrandr --output DUMMY0 --right-of DUMMY1"},
  };
  for (const Overlap& overlap : overlaps) {
    SCOPED_TRACE(overlap.place);
    SetLayout({"", overlap.place, 0, 0, ""});
    ASSERT_EQ(OutputGeometry("DUMMY1"), overlap.second) << RunCommand("xrandr");
    const std::string doctor = RunCommand(Arguments().program + " --doctor 2>&1");
    EXPECT_EQ(doctor.find("dual: --screen="), std::string::npos) << doctor;
    EXPECT_NE(doctor.find("dual: no two of the 2 lit outputs can show one eye each"),
              std::string::npos)
        << doctor;
    Child p;
    ChildOptions options;
    options.env = {{"STEREO_EMULATION", "dual"}};
    options.args = overlap.args;
    ASSERT_TRUE(p.Start(Arguments().program, options));
    const Result r = p.Wait(kLimit);
    EXPECT_EQ(r.status, 1) << Describe(r);
    const std::vector<std::string> lines = support::UnexpectedLines(r.err);
    ASSERT_FALSE(lines.empty()) << r.err;
    EXPECT_NE(lines.back().find(overlap.says), std::string::npos) << r.err;
    EXPECT_EQ(OutputGeometry("DUMMY0"), Desktop(0, 0));
    EXPECT_EQ(OutputGeometry("DUMMY1"), overlap.second);

    // The command as the line gives it, then dual as before.
    RunCommand(std::string(overlap.command) + " 2>&1; xrandr >/dev/null");
    // xrandr keeps the outputs' box at 0,0: the left eye's output there,
    // the right eye's beside it.
    const char* rightEyes = overlap.args.empty() ? "DUMMY1" : "DUMMY0";
    ASSERT_EQ(OutputGeometry(rightEyes), Desktop(1024, 0)) << RunCommand("xrandr");
    Child q;
    ASSERT_TRUE(q.Start(Arguments().program, options));
    std::string why;
    EXPECT_TRUE(WaitForEyes({{0, 0, kLeftEye}, {1024, 0, kRightEye}}, 640, 480, &why))
        << why << q.err();
    kill(q.pid(), SIGTERM);
    EXPECT_EQ(q.Wait(kLimit).status, 0);
  }
}

}  // namespace
