// Monitor layouts as people have them, on Xorg with the dummy driver: two
// outputs of 1024x768, side by side or stacked, the program on the first
// or the second, at modes smaller and larger than the desktop's and at
// frame packing's own 1280x1470. In each case the picture is on the
// chosen output's pixels, the other output keeps its mode and place and
// the screen is the bounding box of both while the program runs (as
// xrandr sees it from outside), and the whole configuration is back
// afterwards, after a quit and after a SIGKILL (the watchdog's restore).
// A stop and a continue give it back and take it again, as a loss of the
// focus and its return do. Outputs turned
// on by another client while it runs are let be, and stay lit after the
// focus is lost and after the end. With a
// window manager (twm) on the two monitors, Esc and Ctrl-Q reach the
// program's window on the chosen output.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "messages.h"
#include "picture_checks.h"
#include "process_watch.h"
#include "program_test.h"
#include "screen_grab.h"
#include "wait_until.h"
#include "x_display.h"
#include "xrandr_layout.h"

namespace {

using support::Arguments;
using support::Child;
using support::ChildOptions;
using support::Describe;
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
  const char* first;  // DUMMY0's and DUMMY1's geometry on the desktop
  const char* second;
  const char* screen;
};
const Layout kSideBySide = {"side-by-side", "--right-of DUMMY0", "1024x768+0+0", "1024x768+1024+0",
                            "2048 x 768"};
const Layout kStacked = {"stacked", "--below DUMMY0", "1024x768+0+0", "1024x768+0+768",
                         "1024 x 1536"};

void SetLayout(const Layout& layout) { support::LightTwoOutputs(layout.place); }

struct Case {
  const Layout* layout;
  int chosen;  // 0: DUMMY0, 1: DUMMY1 (--screen)
  const char* emulation;
  std::vector<std::string> args;
  int width, height;  // the mode the program switches to
  bool packed;        // frame packing: the right eye below the left
  bool kill;          // ended by SIGKILL rather than SIGTERM
};

std::string Name(const Case& c) {
  return std::string(c.layout->name) + ", on DUMMY" + std::to_string(c.chosen) + ", " +
         std::to_string(c.width) + "x" + std::to_string(c.height) +
         (c.kill ? ", SIGKILL" : ", SIGTERM");
}

// "WxH+X+Y" split.
void Place(const std::string& geometry, int* x, int* y) {
  const size_t plus = geometry.find('+');
  *x = std::atoi(geometry.c_str() + plus + 1);
  *y = std::atoi(geometry.c_str() + geometry.find('+', plus + 1) + 1);
}

class Layouts : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(support::LeftOver(5.0), "") << "processes left behind";
    RunCommand("xrandr --output DUMMY2 --off 2>/dev/null");
  }

  // Waits until the chosen output shows the left eye's background at its
  // left edge (and for frame packing the right eye's below it).
  bool WaitForPicture(int x0, int y0, const Case& c, std::string* why) {
    return support::WaitUntil(
        "the picture on the chosen output", 10.0,
        [&] {
          Shot shot;
          if (!support::GrabScreen(&shot, why)) return false;
          const int middle = c.packed ? 360 : c.height / 2;
          const bool left = shot.At(x0 + 2, y0 + middle) == support::kDarkRed;
          const bool right = !c.packed || shot.At(x0 + 2, y0 + 750 + 360) == support::kDarkBlue;
          const bool inside = x0 + c.width <= shot.width && y0 + c.height <= shot.height;
          if (inside && left && right) return true;
          *why = "at " + std::to_string(x0 + 2) + "," + std::to_string(y0 + middle) + ": " +
                 ToString(shot.At(x0 + 2, y0 + middle));
          return false;
        },
        0.2);
  }

  // The program with the left eye on one output (--screen=N) at
  // 1280x1024, once that output shows the mode at its place (geometry).
  void StartLarge(Child* p, int screen, const std::string& geometry) {
    ChildOptions options;
    options.env = {{"STEREO_EMULATION", "left"}};
    options.args = {"--screen=" + std::to_string(screen), "--mode=1280x1024"};
    ASSERT_TRUE(p->Start(Arguments().program, options));
    const std::string own = screen == 0 ? "DUMMY0" : "DUMMY1";
    ASSERT_TRUE(WaitForGeometry(own, geometry, support::kStartLimit)) << p->err();
  }

  // SIGTERM ends it as a quit (status 0), and the layout is back.
  void QuitAndExpect(Child* p, const Layout& layout) {
    kill(p->pid(), SIGTERM);
    const Result r = p->Wait(kLimit);
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(OutputGeometry("DUMMY0"), layout.first);
    EXPECT_EQ(OutputGeometry("DUMMY1"), layout.second);
    EXPECT_EQ(ScreenSize(), layout.screen);
  }

  void Run(const Case& c) {
    SCOPED_TRACE(Name(c));
    SetLayout(*c.layout);
    ASSERT_EQ(OutputGeometry("DUMMY0"), c.layout->first) << RunCommand("xrandr");
    ASSERT_EQ(OutputGeometry("DUMMY1"), c.layout->second) << RunCommand("xrandr");
    const std::string own = c.chosen == 0 ? "DUMMY0" : "DUMMY1";
    const std::string other = c.chosen == 0 ? "DUMMY1" : "DUMMY0";
    const std::string otherGeometry = c.chosen == 0 ? c.layout->second : c.layout->first;
    int x0 = 0, y0 = 0;
    Place(c.chosen == 0 ? c.layout->first : c.layout->second, &x0, &y0);
    const std::string expected = std::to_string(c.width) + "x" + std::to_string(c.height) + "+" +
                                 std::to_string(x0) + "+" + std::to_string(y0);

    Child p;
    ChildOptions options;
    options.env = {{"STEREO_EMULATION", c.emulation}};
    options.args = c.args;
    options.args.push_back("--screen=" + std::to_string(c.chosen));
    ASSERT_TRUE(p.Start(Arguments().program, options));
    ASSERT_TRUE(WaitForGeometry(own, expected, support::kStartLimit))
        << own << " is " << OutputGeometry(own) << ", not " << expected << "\n"
        << p.err();
    std::string why;
    EXPECT_TRUE(WaitForPicture(x0, y0, c, &why)) << "the picture on " << own << ": " << why;
    EXPECT_EQ(OutputGeometry(other), otherGeometry) << "the other output while the program runs";
    // The screen is the box around both outputs.
    int ox = 0, oy = 0;
    Place(otherGeometry, &ox, &oy);
    const int right = std::max(x0 + c.width, ox + 1024);
    const int bottom = std::max(y0 + c.height, oy + 768);
    EXPECT_EQ(ScreenSize(), std::to_string(right) + " x " + std::to_string(bottom));
    ASSERT_TRUE(p.Running()) << p.err();

    kill(p.pid(), c.kill ? SIGKILL : SIGTERM);
    const Result r = p.Wait(kLimit);
    if (!c.kill) {
      EXPECT_EQ(r.status, 0) << Describe(r);
      EXPECT_TRUE(support::UnexpectedLines(r.err).empty())
          << Joined(support::UnexpectedLines(r.err));
    }
    // The watchdog restores after a SIGKILL, within a few seconds.
    EXPECT_TRUE(WaitForGeometry(own, c.chosen == 0 ? c.layout->first : c.layout->second, kEndLimit))
        << RunCommand("xrandr");
    EXPECT_EQ(OutputGeometry(other), otherGeometry);
    EXPECT_EQ(ScreenSize(), c.layout->screen);
  }
};

TEST_F(Layouts, EachLayoutModeAndEnd) {
  const std::vector<std::string> small = {"--mode=640x480"};
  const std::vector<std::string> large = {"--mode=1280x1024"};
  for (const Layout* layout : {&kSideBySide, &kStacked})
    for (int chosen : {0, 1})
      for (bool kill : {false, true}) {
        Run({layout, chosen, "left", small, 640, 480, false, kill});
        Run({layout, chosen, "left", large, 1280, 1024, false, kill});
        Run({layout, chosen, "frame-packing", {}, 1280, 1470, true, kill});
      }
}

// Ctrl-Z (SIGTSTP) gives the whole configuration back while the program
// is stopped, and SIGCONT takes the larger mode again beside the other
// output, which stays where it is throughout.
TEST_F(Layouts, AStopGivesTheLayoutBackAndTheContinueTakesItAgain) {
  SetLayout(kStacked);
  Child p;
  StartLarge(&p, 0, "1280x1024+0+0");
  if (HasFatalFailure()) return;
  kill(p.pid(), SIGTSTP);
  EXPECT_TRUE(WaitForGeometry("DUMMY0", kStacked.first, kEndLimit)) << RunCommand("xrandr");
  // The give-back sets the output's CRTC first and the screen's size after
  // it: the size is waited for, not read at the CRTC's change.
  EXPECT_TRUE(support::WaitUntil("the screen's size given back", kEndLimit, [] {
    return ScreenSize() == kStacked.screen;
  })) << ScreenSize();
  EXPECT_EQ(OutputGeometry("DUMMY1"), kStacked.second);
  support::XDisplay watcher;
  watcher.ListenForCrtcChanges();
  kill(p.pid(), SIGCONT);
  EXPECT_TRUE(WaitForGeometry("DUMMY0", "1280x1024+0+0", kEndLimit)) << RunCommand("xrandr");
  // Switched once: the hidden window's loss of focus, read late, once
  // gave the mode back and the focus coming back took it again.
  EXPECT_EQ(watcher.CrtcChanges(1.5), 1) << "the continue switched the output back and forth";
  EXPECT_EQ(ScreenSize(), "1280 x 1536");
  EXPECT_EQ(OutputGeometry("DUMMY1"), kStacked.second);
  Case c = {&kStacked, 0, "left", {}, 1280, 1024, false, false};
  std::string why;
  EXPECT_TRUE(WaitForPicture(0, 0, c, &why)) << "the picture after the continue: " << why;
  QuitAndExpect(&p, kStacked);
}

// Another window takes the focus (as a window manager gives it to the
// window the user picks): the whole configuration is given back while the
// program's window is away, and the focus back on it takes the mode again.
TEST_F(Layouts, TheFocusTakenGivesTheLayoutBackAndItsReturnTakesItAgain) {
  SetLayout(kSideBySide);
  Child p;
  StartLarge(&p, 1, "1280x1024+1024+0");
  if (HasFatalFailure()) return;
  support::XDisplay x;
  const support::WindowId own = x.ViewableWindowOf(p.pid());
  ASSERT_NE(own, 0u);
  x.MapFocusedWindow(10, 10);
  EXPECT_TRUE(WaitForGeometry("DUMMY1", kSideBySide.second, kEndLimit)) << RunCommand("xrandr");
  EXPECT_EQ(ScreenSize(), kSideBySide.screen);
  EXPECT_EQ(OutputGeometry("DUMMY0"), kSideBySide.first);
  ASSERT_TRUE(p.Running()) << p.err();
  x.Focus(own);
  EXPECT_TRUE(WaitForGeometry("DUMMY1", "1280x1024+1024+0", kEndLimit)) << RunCommand("xrandr");
  EXPECT_EQ(OutputGeometry("DUMMY0"), kSideBySide.first);
  Case c = {&kSideBySide, 1, "left", {}, 1280, 1024, false, false};
  std::string why;
  EXPECT_TRUE(WaitForPicture(1024, 0, c, &why)) << "the picture with the focus back: " << why;
  QuitAndExpect(&p, kSideBySide);
}

// Another client lights a third output while the program runs (a
// projector plugged in and turned on): it carries on, and the loss of the
// focus, its return and the end (the quit, or after a SIGKILL the
// watchdog's restore) give back the program's output and leave the third
// one lit where it was put, the screen grown to hold it.
TEST_F(Layouts, AnotherOutputTurnedOnItCarriesOn) {
  for (int end : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(end == SIGTERM ? "SIGTERM" : "SIGKILL");
    SetLayout(kSideBySide);
    RunCommand("xrandr --addmode DUMMY2 1024x768 2>/dev/null");
    Child p;
    StartLarge(&p, 1, "1280x1024+1024+0");
    if (HasFatalFailure()) return;
    ASSERT_EQ(std::system("xrandr --output DUMMY2 --mode 1024x768 --pos 0x1024"), 0);
    support::SleepSeconds(1.5);
    ASSERT_TRUE(p.Running()) << "it ended: " << p.err();
    EXPECT_EQ(OutputGeometry("DUMMY1"), "1280x1024+1024+0");

    support::XDisplay x;
    const support::WindowId own = x.ViewableWindowOf(p.pid());
    ASSERT_NE(own, 0u);
    x.MapFocusedWindow(10, 10);
    EXPECT_TRUE(WaitForGeometry("DUMMY1", kSideBySide.second, kEndLimit)) << RunCommand("xrandr");
    EXPECT_EQ(OutputGeometry("DUMMY2"), "1024x768+0+1024") << "the third output, the focus away";
    EXPECT_EQ(OutputGeometry("DUMMY0"), kSideBySide.first);
    EXPECT_EQ(ScreenSize(), "2048 x 1792");
    x.Focus(own);
    EXPECT_TRUE(WaitForGeometry("DUMMY1", "1280x1024+1024+0", kEndLimit)) << RunCommand("xrandr");
    EXPECT_EQ(OutputGeometry("DUMMY2"), "1024x768+0+1024") << "the third output, the focus back";

    kill(p.pid(), end);
    const Result r = p.Wait(kLimit);
    if (end == SIGTERM) {
      EXPECT_EQ(r.status, 0) << Describe(r);
    }
    EXPECT_TRUE(WaitForGeometry("DUMMY1", kSideBySide.second, kEndLimit)) << RunCommand("xrandr");
    EXPECT_EQ(OutputGeometry("DUMMY0"), kSideBySide.first);
    EXPECT_EQ(OutputGeometry("DUMMY2"), "1024x768+0+1024") << "the third output after the end";
    EXPECT_EQ(ScreenSize(), "2048 x 1792");
    RunCommand("xrandr --output DUMMY2 --off");
  }
}

// twm on both monitors: the keys typed with the pointer over the chosen
// output reach the program's window there.
TEST_F(Layouts, KeysReachTheWindowUnderAWindowManager) {
  const std::string twm = RunCommand("command -v twm");
  if (twm.empty()) GTEST_SKIP() << "no twm";
  SetLayout(kSideBySide);
  Child wm;
  ChildOptions wmOptions;
  ASSERT_TRUE(wm.Start(twm.substr(0, twm.find('\n')), wmOptions));
  support::SleepSeconds(0.5);
  for (const char* key : {"Escape", "ctrl+q"}) {
    SCOPED_TRACE(key);
    Child p;
    ChildOptions options;
    options.env = {{"STEREO_EMULATION", "left"}};
    options.args = {"--screen=1"};
    ASSERT_TRUE(p.Start(Arguments().program, options));
    ASSERT_TRUE(WaitForGeometry("DUMMY1", "640x480+1024+0", support::kStartLimit)) << p.err();
    Case c = {&kSideBySide, 1, "left", {}, 640, 480, false, false};
    std::string why;
    EXPECT_TRUE(WaitForPicture(1024, 0, c, &why)) << why;
    RunCommand("xdotool mousemove 1344 240");
    support::SleepSeconds(0.3);
    ASSERT_TRUE(support::PressKeys(key));
    const Result r = p.Wait(kEndLimit);
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(r.signal, 0) << Describe(r);
    EXPECT_EQ(OutputGeometry("DUMMY1"), kSideBySide.second);
    EXPECT_EQ(OutputGeometry("DUMMY0"), kSideBySide.first);
  }
  kill(wm.pid(), SIGTERM);
  wm.Wait(kLimit);
}

}  // namespace
