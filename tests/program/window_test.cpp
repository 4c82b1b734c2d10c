// --window on an Xvfb screen larger than the window, with no window manager
// (so a window is exactly where it is moved): the rows, columns and cells of
// the interleaved, column-interleaved and checkerboard outputs keep their
// parity on the screen, counted from its top-left pixel, wherever the window
// is, and follow it as it is moved (xdotool windowmove, also partly off the
// screen), read back from the screen's pixels; and the self-check of the
// presented picture passes with the window at odd positions. On Xorg with
// the dummy driver and a second output at an odd column and row of the
// screen, the parity counts from that monitor's top-left.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "picture_checks.h"
#include "process_watch.h"
#include "program_test.h"
#include "screen_grab.h"
#include "server_table.h"
#include "wait_until.h"
#include "x_display.h"

namespace {

// The servers its CTest entries give it (--server), and the tests that
// run on each.
const support::ServerRow kServers[] = {
    {"xvfb-1024x768", "-*SecondMonitor*"},
    {"xorg-two-outputs", "*SecondMonitor*"},
};
STEREOTEST_SERVERS(kServers);

using support::Arguments;
using support::Describe;
using support::Result;

const support::EnvChanges kNoVariables = {{"STEREO_EMULATION", nullptr},
                                          {"STEREOTEST_CHECK", nullptr},
                                          {"STEREOTEST_SWAP_EYES", nullptr}};

int Odd(int n) { return ((n % 2) + 2) % 2; }

// An output and the eye (0 left, 1 right) it shows at screen pixel (x, y).
struct ParityCase {
  const char* output;
  int (*eye)(int x, int y);
};

void PrintTo(const ParityCase& c, std::ostream* os) { *os << c.output; }

const ParityCase kParityCases[] = {
    {"interleaved", [](int, int y) { return Odd(y); }},
    {"column-interleaved", [](int x, int) { return Odd(x); }},
    {"checkerboard", [](int x, int y) { return Odd(x + y); }},
};

std::string CaseName(const ::testing::TestParamInfo<ParityCase>& info) {
  std::string name = info.param.output;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

// The window's top-left pixel on the screen, as xwininfo gives it.
bool WindowAt(support::WindowId window, int* x, int* y) {
  const std::string info = support::RunCommand("xwininfo -id " + std::to_string(window));
  const std::string keys[2] = {"Absolute upper-left X:", "Absolute upper-left Y:"};
  int* values[2] = {x, y};
  for (int i = 0; i < 2; ++i) {
    const size_t at = info.find(keys[i]);
    if (at == std::string::npos) return false;
    *values[i] = std::stoi(info.substr(at + keys[i].size()));
  }
  return true;
}

// A part of the 640x480 window that shows the background alone whatever
// the square's angle: its top-right corner, clear of the square's reach
// and of the overlay's lines.
const int kBlockLeft = 600, kBlockRight = 640, kBlockTop = 0, kBlockBottom = 48;

// Compares that part of the window at (wx, wy), as far as it is on the
// screen, with the eyes' backgrounds that each screen pixel should show,
// counted from the top-left (mx, my) of the monitor the window is on. ""
// when all match, else the first that does not and how many.
std::string ParityDiffers(const support::Shot& shot, const ParityCase& c, int wx, int wy, int mx,
                          int my) {
  int checked = 0, wrong = 0;
  std::string first;
  for (int y = kBlockTop; y < kBlockBottom; ++y) {
    for (int x = kBlockLeft; x < kBlockRight; ++x) {
      const int sx = wx + x, sy = wy + y;
      if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) continue;
      ++checked;
      const int eye = c.eye(sx - mx, sy - my);
      const Rgb want = eye == 0 ? support::kDarkRed : support::kDarkBlue;
      if (shot.At(sx, sy) == want) continue;
      if (++wrong == 1)
        first = "screen pixel " + std::to_string(sx) + "," + std::to_string(sy) + " shows " +
                ToString(shot.At(sx, sy)) + ", expected the " + (eye ? "right" : "left") +
                " eye's " + ToString(want);
    }
  }
  if (checked < 100) return "only " + std::to_string(checked) + " pixels of the window on screen";
  if (wrong == 0) return "";
  return first + "; " + std::to_string(wrong) + " of " + std::to_string(checked) + " differ";
}

class WindowParity : public ::testing::TestWithParam<ParityCase> {
 protected:
  void TearDown() override {
    program_.Kill();
    EXPECT_EQ(support::LeftOver(5.0), "") << "processes left after the case";
  }
  // Waits up to 5 s for the window at (wx, wy) on a monitor at (mx, my) to
  // show the parity; "" or what the last shot showed.
  std::string WaitForParity(int wx, int wy, int mx = 0, int my = 0) {
    std::string why = "no shot";
    bool grabbed = true;
    support::WaitUntil("the window's parity", 5.0, [&] {
      support::Shot shot;
      grabbed = support::GrabScreen(x_, &shot, &why);
      if (grabbed) why = ParityDiffers(shot, GetParam(), wx, wy, mx, my);
      return !grabbed || why.empty();
    });
    return why;
  }

  // Starts the program in a window with the case's output and more
  // arguments; the window, or 0.
  support::WindowId StartInWindow(const std::vector<std::string>& more = {}) {
    support::ChildOptions options;
    options.args = {"--window", std::string("--output=") + GetParam().output};
    options.args.insert(options.args.end(), more.begin(), more.end());
    options.env = kNoVariables;
    if (!x_.ok() || !program_.Start(Arguments().program, options)) return 0;
    return support::WaitForWindowOf(x_, program_.pid(), 15.0);
  }
  // Moves the window with xdotool; false unless xwininfo then finds it there.
  bool MoveWindow(support::WindowId window, int x, int y) {
    support::RunCommand("xdotool windowmove " + std::to_string(window) + " " + std::to_string(x) +
                        " " + std::to_string(y));
    int wx = 0, wy = 0;
    return WindowAt(window, &wx, &wy) && wx == x && wy == y;
  }
  // SIGTERM, as a user's kill: the program quits with status 0.
  void ExpectQuitOnTerm() {
    kill(program_.pid(), SIGTERM);
    const Result done = program_.Wait(20.0);
    EXPECT_EQ(done.status, 0) << Describe(done);
  }
  support::XDisplay x_;
  support::Child program_;
};

TEST_P(WindowParity, CountsFromTheScreenWhereverTheWindowIsMoved) {
  const support::WindowId window = StartInWindow();
  ASSERT_NE(window, 0u) << "no window of the program; its messages:\n" << program_.err();

  int wx = 0, wy = 0;
  ASSERT_TRUE(WindowAt(window, &wx, &wy));
  EXPECT_EQ(wx, (1024 - 640) / 2) << "centred";
  EXPECT_EQ(wy, (768 - 480) / 2);
  EXPECT_EQ(WaitForParity(wx, wy), "") << "at " << wx << "," << wy;

  // Odd in x, in y and in both, the last partly off the screen's top-left:
  // each output's parity differs from the window's own at two of them.
  const struct { int x, y; } moves[] = {{101, 58}, {100, 57}, {-31, -17}};
  for (const auto& to : moves) {
    ASSERT_TRUE(MoveWindow(window, to.x, to.y)) << "not moved to " << to.x << "," << to.y;
    EXPECT_EQ(WaitForParity(to.x, to.y), "") << "moved to " << to.x << "," << to.y;
  }
  ExpectQuitOnTerm();
}

INSTANTIATE_TEST_SUITE_P(Outputs, WindowParity, ::testing::ValuesIn(kParityCases), CaseName);

// The dummy driver's second output, 640x480, turned on to the right of the
// first at the screen's column 1025 and row 1: the odd column and row make
// a monitor's count differ from the screen's in rows and in columns.
class SecondMonitor : public WindowParity {
 protected:
  void SetUp() override {
    support::RunCommand("xrandr --addmode DUMMY1 640x480 2>/dev/null");
    support::RunCommand("xrandr --output DUMMY1 --mode 640x480 --pos 1025x1");
    const std::string shown = support::RunCommand("xrandr");
    ASSERT_NE(shown.find("DUMMY1 connected 640x480+1025+1"), std::string::npos) << shown;
  }
  void TearDown() override {
    WindowParity::TearDown();
    support::RunCommand("xrandr --output DUMMY1 --off");
  }
};

TEST_P(SecondMonitor, CountsFromTheTopLeftOfTheMonitorTheWindowIsOn) {
  // The second display as SDL numbers them: the window fills it.
  const support::WindowId window = StartInWindow({"--screen=1"});
  ASSERT_NE(window, 0u) << "no window of the program; its messages:\n" << program_.err();
  int wx = 0, wy = 0;
  ASSERT_TRUE(WindowAt(window, &wx, &wy));
  EXPECT_EQ(std::to_string(wx) + "," + std::to_string(wy), "1025,1") << "on the second monitor";
  EXPECT_EQ(WaitForParity(wx, wy, 1025, 1), "") << "on the second monitor";
  // Onto the first monitor, whose top-left is the screen's.
  ASSERT_TRUE(MoveWindow(window, 101, 57));
  EXPECT_EQ(WaitForParity(101, 57), "") << "moved onto the first monitor";
  ExpectQuitOnTerm();
}

INSTANTIATE_TEST_SUITE_P(Outputs, SecondMonitor, ::testing::ValuesIn(kParityCases), CaseName);

// The self-check in a window the screen centres at an odd column (641
// wide) or an odd row (481 high): the presented picture's rows, columns and
// cells are expected where the screen's parity puts them.
TEST(WindowSelfCheck, PassesAtOddPositions) {
  for (const ParityCase& c : kParityCases) {
    for (const char* mode : {"641x480", "640x481"}) {
      SCOPED_TRACE(std::string(c.output) + " in a window of " + mode);
      support::ChildOptions options;
      options.args = {"--window", std::string("--mode=") + mode,
                      std::string("--output=") + c.output, "--check=3"};
      options.env = kNoVariables;
      const Result r = support::Run(Arguments().program, options, 30.0);
      EXPECT_EQ(r.status, 0) << Describe(r);
      EXPECT_EQ(r.out, "left: ok\nright: ok\npresented: ok\n") << Describe(r);
    }
  }
}

}  // namespace
