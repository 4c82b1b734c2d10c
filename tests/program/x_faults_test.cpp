// The program against what other X clients and the X server do to it, on
// Xorg with the dummy driver from a 1024x768 desktop: its client killed
// (as xkill does), its window destroyed, its output turned off, the mode
// changed under it, a second program on the same screen (refused, naming
// the first one's pid, also after its watchdog was killed; of several
// started at once exactly one runs; one started while a watchdog restores
// after a crash never takes 640x480 for the desktop's mode, nor the
// millimetres of another's switch for the desktop's), its watchdog
// ended under it (said in one line, collected), a server that stops
// answering or is grabbed by another client while the watchdog restores
// (waited for), a second quit signal while the first is held up behind a
// grab. After every case: 1024x768, no process left, and each ends
// within a few seconds.
//
// The ServerGone cases kill the X server itself, so they run last, on a
// server of their own.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "messages.h"
#include "picture_checks.h"
#include "process_watch.h"
#include "program_test.h"
#include "server_table.h"
#include "wait_until.h"
#include "x_display.h"
#include "xrandr_layout.h"

// After GoogleTest, whose own names Xlib's macros (None, Bool) would replace.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The servers its CTest entries give it (--server), and the tests that
// run on each.
const support::ServerRow kServers[] = {
    {"xorg", "-ServerGone.*:TwoOutputs.*:*ServerKilledEarly.*:Restarts.*"},
    {"xorg-restarts", "Restarts.*"},
    {"xorg-server-gone", "ServerGone.*"},
    {"xorg-two-outputs", "TwoOutputs.*"},
    {"none", "*ServerKilledEarly.*"},
};
STEREOTEST_SERVERS(kServers);

const double kLimit = 20.0;
// Generous: a user expects the program to end within a second or two.
const double kEndLimit = 5.0;

using support::Arguments;
using support::Child;
using support::ChildOptions;
using support::CurrentMode;
using support::Describe;
using support::EnvChanges;
using support::Joined;
using support::Result;
using support::WaitForMode;
using support::XDisplay;

// The lines of the program's messages that Mesa's per-frame one and its
// count do not account for.
std::vector<std::string> OwnLines(const std::string& err) { return support::UnexpectedLines(err); }

ChildOptions WithEnv(const EnvChanges& env, const std::vector<std::string>& args = {}) {
  ChildOptions options;
  options.env = env;
  options.args = args;
  return options;
}

// The two claims of screen 0's lock: the program's, and its watchdog's.
const char kProgramClaim[] = "_STEREOTEST_S0";
const char kWatchdogClaim[] = "_STEREOTEST_WATCHDOG_S0";

// Holds one claim of screen 0's lock as a process with pid would, on an
// unmapped window.
Window HoldLock(XDisplay& x, long pid, const char* claim) {
  Display* dpy = x.get();
  XSetWindowAttributes attributes;
  attributes.override_redirect = True;
  const Window window = XCreateWindow(dpy, DefaultRootWindow(dpy), -1, -1, 1, 1, 0, 0, InputOnly,
                                      CopyFromParent, CWOverrideRedirect, &attributes);
  XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
  XSetSelectionOwner(dpy, XInternAtom(dpy, claim, False), window, CurrentTime);
  XSync(dpy, False);
  return window;
}

class XFaultTest : public support::DesktopModeKeptTest {
 protected:
  // Starts the program full screen (watchdog as STEREOTEST_WATCHDOG says,
  // null for the default) and waits for the switch.
  void StartFullScreen(Child* p, const char* watchdog = nullptr) {
    p->Start(Arguments().program,
             WithEnv({{"STEREO_EMULATION", "left"}, {"STEREOTEST_WATCHDOG", watchdog}}));
    EXPECT_EQ(WaitForMode("640x480", 10.0), "640x480") << "the program's mode";
    // Its first frames are shown before the case acts on it.
    XDisplay x;
    support::Shot shot;
    std::string why;
    EXPECT_TRUE(
        support::WaitForPicture(x, support::kLeftShowing, support::kStartLimit, &shot, &why))
        << why;
  }

  // Waits for a program that a case ended: it must end within kEndLimit.
  Result WaitForEnd(Child& p) {
    const double start = support::Now();
    Result r = p.Wait(kLimit);
    const double took = support::Now() - start;
    EXPECT_LT(took, kEndLimit) << "it took " << took << " s to end: " << Describe(r);
    EXPECT_FALSE(r.timedOut) << Describe(r);
    return r;
  }
};

// ---- Other clients ---------------------------------------------------------

TEST_F(XFaultTest, ItsClientKilledItEndsAndTheWatchdogRestores) {
  Child p;
  StartFullScreen(&p);
  const pid_t watchdog = support::WatchdogOf(p.pid());
  ASSERT_GT(watchdog, 0) << "expected the watchdog";
  {
    XDisplay x;
    const Window window = x.ViewableWindowOf(p.pid());
    ASSERT_NE(window, None) << "no viewable window with the program's _NET_WM_PID";
    // What xkill does with the window clicked on.
    XKillClient(x.get(), window);
    XSync(x.get(), False);
  }
  const Result r = WaitForEnd(p);
  EXPECT_EQ(r.status, 1) << Describe(r);
  const std::vector<std::string> lines = OwnLines(r.err);
  ASSERT_EQ(lines.size(), 2u) << "expected the program's line and the watchdog's:\n"
                              << Joined(lines);
  EXPECT_EQ(lines[0].rfind(std::string("stereotest: lost the connection to the X server on ") +
                               getenv("DISPLAY"),
                           0),
            0u)
      << lines[0];
  EXPECT_NE(lines[1].find("restored 1024x768"), std::string::npos) << lines[1];
  EXPECT_EQ(WaitForMode("1024x768", 5.0), "1024x768");
  EXPECT_TRUE(support::Ended(watchdog, 5.0)) << "the watchdog outlived the program";
}

// Another client moves the full-screen window (xdotool windowmove): it
// goes back over its output, read from the screen's pixels: the left eye's
// eye code along the left half of the output's bottom row, its background
// after it, and the background at the top-left corner.
TEST_F(XFaultTest, AWindowMovedByAnotherClientGoesBackOverItsOutput) {
  for (const char* to : {"100 100", "0 300", "-200 -50"}) {
    SCOPED_TRACE(to);
    Child p;
    StartFullScreen(&p);
    XDisplay x;
    const Window window = x.ViewableWindowOf(p.pid());
    ASSERT_NE(window, None) << "no viewable window with the program's _NET_WM_PID";
    support::RunCommand("xdotool windowmove " + std::to_string(window) + " " + to + " 2>&1");
    std::string why = "no shot";
    const bool back = support::WaitUntil(
        "the window back over its output", 5.0,
        [&] {
          support::Shot shot;
          if (!support::GrabScreen(x, &shot, &why, support::kScreenWidth, support::kScreenHeight))
            return false;
          const int bottom = support::kScreenHeight - 1;
          const int code =
              support::FirstMismatch(shot, bottom, 0, support::kLeftLine, support::kBlue);
          const int after = support::FirstMismatch(shot, bottom, support::kLeftLine,
                                                   support::kScreenWidth - 1, support::kDarkRed);
          why = "eye code ends at column " + std::to_string(code) + ", background after it at " +
                std::to_string(after) + ", top-left " + ToString(shot.At(2, 2));
          return code == -1 && after == -1 && shot.At(2, 2) == support::kDarkRed;
        },
        0.1);
    EXPECT_TRUE(back) << why;
    int rootX = -1, rootY = -1;
    Window child = None;
    XTranslateCoordinates(x.get(), window, DefaultRootWindow(x.get()), 0, 0, &rootX, &rootY,
                          &child);
    EXPECT_EQ(rootX, 0);
    EXPECT_EQ(rootY, 0);
    kill(p.pid(), SIGTERM);
    const Result r = WaitForEnd(p);
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_TRUE(OwnLines(r.err).empty()) << Joined(OwnLines(r.err));
  }
}

struct OtherClientCase {
  const char* name;
  const char* watchdog;
  const char* line;  // how the program's one line starts
};

class WindowOrOutputTaken : public XFaultTest,
                            public ::testing::WithParamInterface<OtherClientCase> {};

// Another client destroys the program's window, or turns its output off:
// one line, the configuration given back (by the program itself: also
// without a watchdog), status 1.
TEST_P(WindowOrOutputTaken, OneLineTheConfigurationBackStatusOne) {
  Child p;
  StartFullScreen(&p, GetParam().watchdog);
  std::string output;
  {
    XDisplay x;
    output = x.LitOutput();
    ASSERT_NE(output, "");
    if (std::string(GetParam().name).find("Window") != std::string::npos) {
      const Window window = x.ViewableWindowOf(p.pid());
      ASSERT_NE(window, None) << "no viewable window with the program's _NET_WM_PID";
      XDestroyWindow(x.get(), window);
      XSync(x.get(), False);
    } else {
      ASSERT_EQ(std::system(("xrandr --output " + output + " --off").c_str()), 0);
    }
  }
  const Result r = WaitForEnd(p);
  EXPECT_EQ(r.status, 1) << Describe(r);
  const std::vector<std::string> lines = OwnLines(r.err);
  ASSERT_EQ(lines.size(), 1u) << Joined(lines);
  std::string expected = GetParam().line;
  if (expected.find("%s") != std::string::npos) expected.replace(expected.find("%s"), 2, output);
  EXPECT_EQ(lines[0], expected);
  EXPECT_EQ(CurrentMode().size, "1024x768") << "right after the program ended";
  XDisplay x;
  EXPECT_EQ(x.LitOutput(), output) << "the output is not on again";
}

INSTANTIATE_TEST_SUITE_P(
    Taken, WindowOrOutputTaken,
    ::testing::Values(
        OtherClientCase{"WindowDestroyed", nullptr,
                        "stereotest: the full-screen window was destroyed by another X client; "
                        "the display is given back."},
        OtherClientCase{"WindowDestroyedNoWatchdog", "0",
                        "stereotest: the full-screen window was destroyed by another X client; "
                        "the display is given back."},
        OtherClientCase{"OutputOff", nullptr,
                        "stereotest: the output %s was turned off by another X client; the "
                        "display is given back."},
        OtherClientCase{"OutputOffNoWatchdog", "0",
                        "stereotest: the output %s was turned off by another X client; the "
                        "display is given back."}),
    [](const ::testing::TestParamInfo<OtherClientCase>& info) {
      return std::string(info.param.name);
    });

// A window on the desktop (--window) destroyed by another client: one line
// and status 1, where it would otherwise draw on with no window to show.
TEST_F(XFaultTest, WindowOnTheDesktopDestroyed) {
  Child p;
  p.Start(Arguments().program,
          WithEnv({{"STEREO_EMULATION", "interleaved"}, {"STEREOTEST_WATCHDOG", nullptr}},
                  {"--window"}));
  XDisplay x;
  const Window window = support::WaitForWindowOf(x, p.pid(), 10.0);
  ASSERT_NE(window, None) << "no viewable window with the program's _NET_WM_PID";
  usleep(300000);
  XDestroyWindow(x.get(), window);
  XSync(x.get(), False);
  const Result r = WaitForEnd(p);
  EXPECT_EQ(r.status, 1) << Describe(r);
  const std::vector<std::string> lines = OwnLines(r.err);
  ASSERT_EQ(lines.size(), 1u) << Joined(lines);
  EXPECT_EQ(lines[0], "stereotest: the program's window was destroyed by another X client.");
}

// Another client changes the mode: the program goes on (a mode switch
// turns the CRTC off for a moment, which is no output turned off), and its
// quit gives the desktop's configuration back, screen size included.
TEST_F(XFaultTest, ModeChangedByAnotherClientThenQuit) {
  for (const char* size : {"800x600", "1024x768", "640x480"}) {
    SCOPED_TRACE(std::string("xrandr -s ") + size);
    Child p;
    StartFullScreen(&p);
    ASSERT_EQ(std::system((std::string("xrandr -s ") + size).c_str()), 0);
    EXPECT_TRUE(support::HoldsFor("the program running", 1.0, [&] { return p.Running(); }));
    kill(p.pid(), SIGTERM);
    const Result r = WaitForEnd(p);
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_TRUE(OwnLines(r.err).empty()) << Joined(OwnLines(r.err));
    EXPECT_EQ(CurrentMode().size, "1024x768");
    EXPECT_NE(support::RunCommand("xrandr").find("current 1024 x 768"), std::string::npos)
        << "the screen's size";
    EXPECT_EQ(support::LeftOver(5.0), "");
  }
}

// ---- The desktop's mode deleted ------------------------------------------

// The name of the mode the first lit CRTC shows, as xrandr --verbose marks
// it ("*current"); "" when none.
std::string CurrentModeName() {
  for (const std::string& line : support::Lines(support::RunCommand("xrandr --verbose"))) {
    if (line.find("*current") == std::string::npos) continue;
    const size_t start = line.find_first_not_of(' ');
    return line.substr(start, line.find(' ', start) - start);
  }
  return "";
}

struct DeletedModeCase {
  const char* name;
  int signal;        // how the program ends: SIGTERM (its restore) or SIGKILL (the watchdog's)
  bool nameTaken;    // another mode of the same name made meanwhile, so it cannot be made again
  const char* line;  // the one line, %s the output
};

// A desktop on a mode of the user's own, deskmode: 1024x768 at 70 Hz, and
// the desktop's own 1024x768 again after the case.
class DesktopOnItsOwnMode : public XFaultTest {
 protected:
  void SetUp() override {
    XFaultTest::SetUp();
    support::RunCommand(
        "xrandr --newmode deskmode 75.00 1024 1048 1184 1328 768 771 777 806 -hsync -vsync && "
        "xrandr --addmode DUMMY0 deskmode && xrandr --output DUMMY0 --mode deskmode");
    ASSERT_EQ(CurrentModeName(), "deskmode") << support::RunCommand("xrandr --verbose");
  }
  void TearDown() override {
    support::RunCommand(
        "xrandr --output DUMMY0 --mode 1024x768; xrandr --delmode DUMMY0 deskmode; "
        "xrandr --rmmode deskmode; true");
    XFaultTest::TearDown();
  }
};

class DesktopModeDeleted : public DesktopOnItsOwnMode,
                           public ::testing::WithParamInterface<DeletedModeCase> {};

// The mode deleted while the program runs (taken from the output, then
// destroyed): the program's restore, or after a kill the watchdog's, makes
// it again from its recorded timings, or where another mode took its name,
// lights the output with its preferred mode: one line, never a dark screen,
// and the program's status 1, since the desktop is not quite as it was.
TEST_P(DesktopModeDeleted, AnOutputIsLitAgainWithOneLine) {
  const DeletedModeCase& c = GetParam();
  Child p;
  StartFullScreen(&p);
  const pid_t watchdog = support::WatchdogOf(p.pid());
  ASSERT_GT(watchdog, 0) << "expected the watchdog";
  ASSERT_EQ(std::system("xrandr --delmode DUMMY0 deskmode && xrandr --rmmode deskmode"), 0);
  if (c.nameTaken) {
    ASSERT_EQ(std::system("xrandr --newmode deskmode 25.18 640 656 752 800 480 490 492 525"), 0);
  }
  kill(p.pid(), c.signal);
  const Result r = WaitForEnd(p);
  EXPECT_TRUE(support::Ended(watchdog, 10.0)) << "the watchdog outlived the restore";
  if (c.signal == SIGTERM) {
    EXPECT_EQ(r.status, 1) << Describe(r);
  } else {
    EXPECT_EQ(r.signal, SIGKILL) << Describe(r);
  }
  // The watchdog writes to the same standard error, once it has restored.
  const std::vector<std::string> lines = OwnLines(p.err());
  ASSERT_EQ(lines.size(), 1u) << Joined(lines);
  EXPECT_EQ(lines[0], c.line);
  support::ExpectWholeMessage(lines[0]);
  // Lit, and with the mode the line names.
  const support::Mode mode = CurrentMode();
  EXPECT_EQ(mode.size, "1024x768") << support::RunCommand("xrandr");
  EXPECT_EQ(CurrentModeName(), c.nameTaken ? "1024x768" : "deskmode");
  EXPECT_NEAR(mode.rate, c.nameTaken ? 60.0 : 70.07, 0.1);
  EXPECT_NE(support::RunCommand("xrandr").find("current 1024 x 768"), std::string::npos)
      << "the screen's size";
}

INSTANTIATE_TEST_SUITE_P(
    Restores, DesktopModeDeleted,
    ::testing::Values(
        DeletedModeCase{"QuitMadeAgain", SIGTERM, false,
                        "stereotest: the display's configuration was given back, but another X "
                        "client had deleted the mode deskmode (1024x768) of DUMMY0: it was made "
                        "again from its recorded timings."},
        DeletedModeCase{"QuitNameTaken", SIGTERM, true,
                        "stereotest: the display's configuration was given back, but another X "
                        "client had deleted the mode deskmode (1024x768) of DUMMY0, and it could "
                        "not be made again (X error 15): DUMMY0 shows its preferred mode "
                        "1024x768 instead."},
        DeletedModeCase{"KilledMadeAgain", SIGKILL, false,
                        "stereotest watchdog: the program ended without giving the display back; "
                        "restored 1024x768, but another X client had deleted the mode deskmode "
                        "(1024x768) of DUMMY0: it was made again from its recorded timings."},
        DeletedModeCase{"KilledNameTaken", SIGKILL, true,
                        "stereotest watchdog: the program ended without giving the display back; "
                        "restored 1024x768, but another X client had deleted the mode deskmode "
                        "(1024x768) of DUMMY0, and it could not be made again (X error 15): "
                        "DUMMY0 shows its preferred mode 1024x768 instead."}),
    [](const ::testing::TestParamInfo<DeletedModeCase>& info) {
      return std::string(info.param.name);
    });

// Only taken from the output (xrandr --delmode), the mode still exists: it
// is given to the output again.
TEST_F(DesktopOnItsOwnMode, DesktopModeTakenFromItsOutputIsAddedAgain) {
  Child p;
  StartFullScreen(&p);
  ASSERT_EQ(std::system("xrandr --delmode DUMMY0 deskmode"), 0);
  kill(p.pid(), SIGTERM);
  const Result r = WaitForEnd(p);
  EXPECT_EQ(r.status, 1) << Describe(r);
  const std::vector<std::string> lines = OwnLines(r.err);
  ASSERT_EQ(lines.size(), 1u) << Joined(lines);
  EXPECT_EQ(lines[0],
            "stereotest: the display's configuration was given back, but another X client had "
            "taken the mode deskmode (1024x768) from DUMMY0: it was added to it again.");
  EXPECT_EQ(CurrentModeName(), "deskmode");
}

// Deleted, then the program stopped (Ctrl-Z): the desktop is lit while it
// is stopped, and a quit then says what was made again once.
TEST_F(DesktopOnItsOwnMode, DesktopModeDeletedThenStoppedIsLitWhileStopped) {
  Child p;
  StartFullScreen(&p);
  ASSERT_EQ(std::system("xrandr --delmode DUMMY0 deskmode && xrandr --rmmode deskmode"), 0);
  kill(p.pid(), SIGTSTP);
  ASSERT_TRUE(support::WaitUntil("the program stopped", 5.0, [&] { return p.State() == 'T'; }));
  EXPECT_EQ(CurrentMode().size, "1024x768") << "dark while stopped";
  EXPECT_EQ(CurrentModeName(), "deskmode");
  kill(p.pid(), SIGTERM);
  kill(p.pid(), SIGCONT);
  const Result r = WaitForEnd(p);
  EXPECT_EQ(r.status, 1) << Describe(r);
  const std::vector<std::string> lines = OwnLines(r.err);
  ASSERT_EQ(lines.size(), 1u) << Joined(lines);
  EXPECT_EQ(lines[0],
            "stereotest: the display's configuration was given back, but another X client had "
            "deleted the mode deskmode (1024x768) of DUMMY0: it was made again from its recorded "
            "timings.");
  EXPECT_EQ(CurrentModeName(), "deskmode");
}

// ---- A self-check cut short ------------------------------------------------

struct CutShortCase {
  const char* name;
  const char* how;  // "term", "window", "output", "client", "window-desktop"
  int status;
};

class CheckCutShort : public XFaultTest, public ::testing::WithParamInterface<CutShortCase> {};

// However a --check run ends before its frame, each of its lines says
// "not checked", as a quit does.
TEST_P(CheckCutShort, PrintsTheNotCheckedLines) {
  const CutShortCase& c = GetParam();
  const bool windowed = std::string(c.how) == "window-desktop";
  Child p;
  std::vector<std::string> args = {"--check=999999999"};
  if (windowed) args.push_back("--window");
  p.Start(Arguments().program, WithEnv({{"STEREO_EMULATION", "left"}}, args));
  XDisplay x;
  const Window window = support::WaitForWindowOf(x, p.pid(), 15.0);
  ASSERT_NE(window, None) << "no viewable window with the program's _NET_WM_PID";
  if (!windowed) {
    EXPECT_EQ(WaitForMode("640x480", 10.0), "640x480");
  }
  usleep(500000);
  const std::string how = c.how;
  if (how == "term") {
    kill(p.pid(), SIGTERM);
  } else if (how == "window" || how == "window-desktop") {
    XDestroyWindow(x.get(), window);
  } else if (how == "client") {
    XKillClient(x.get(), window);
  } else {
    ASSERT_EQ(std::system(("xrandr --output " + x.LitOutput() + " --off").c_str()), 0);
  }
  XSync(x.get(), False);
  const Result r = WaitForEnd(p);
  EXPECT_EQ(r.status, c.status) << Describe(r);
  const std::vector<std::string> out = support::Lines(r.out);
  ASSERT_EQ(out.size(), 3u) << Describe(r);
  const char* eyes[] = {"left", "right", "presented"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(out[i].rfind(std::string(eyes[i]) + ": not checked, the program quit after ", 0), 0u)
        << out[i];
    EXPECT_NE(out[i].find(" of 999999999 frames"), std::string::npos) << out[i];
  }
  EXPECT_EQ(WaitForMode("1024x768", 5.0), "1024x768");
}

INSTANTIATE_TEST_SUITE_P(Ends, CheckCutShort,
                         ::testing::Values(CutShortCase{"QuitSignal", "term", 2},
                                           CutShortCase{"WindowDestroyed", "window", 1},
                                           CutShortCase{"OutputTurnedOff", "output", 1},
                                           CutShortCase{"ClientKilled", "client", 1},
                                           CutShortCase{"WindowOnTheDesktopDestroyed",
                                                        "window-desktop", 1}),
                         [](const ::testing::TestParamInfo<CutShortCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- One program a screen ----------------------------------------------

std::string Refusal(long pid) {
  return "stereotest: SetFullScreen failed\nstereotest: invalid full-screen drawable: another "
         "stereotest (process " +
         std::to_string(pid) + ") already runs full screen on screen 0 of X display " +
         getenv("DISPLAY") + "; quit it first.\n";
}

struct SecondCase {
  const char* name;
  const char* firstWatchdog;  // who holds the lock: the watchdog, or the program
  int firstEnd;               // how the first one ends afterwards
};

class SecondProgram : public XFaultTest, public ::testing::WithParamInterface<SecondCase> {};

TEST_P(SecondProgram, IsRefusedNamingTheFirstAndSwitchesNothing) {
  Child first;
  StartFullScreen(&first, GetParam().firstWatchdog);
  const double start = support::Now();
  const Result second =
      support::Run(Arguments().program, WithEnv({{"STEREO_EMULATION", "left"}}), kLimit);
  EXPECT_LT(support::Now() - start, kEndLimit) << "the refusal took long";
  EXPECT_EQ(second.status, 1) << Describe(second);
  EXPECT_EQ(second.err, Refusal(first.pid())) << Describe(second);
  EXPECT_EQ(CurrentMode().size, "640x480") << "the first one's mode";

  kill(first.pid(), GetParam().firstEnd);
  const Result r = WaitForEnd(first);
  EXPECT_EQ(WaitForMode("1024x768", 5.0), "1024x768");
  if (GetParam().firstEnd == SIGTERM) {
    EXPECT_EQ(r.status, 0) << Describe(r);
  }

  // Then the screen is free again.
  Child third;
  StartFullScreen(&third);
  kill(third.pid(), SIGTERM);
  const Result t = WaitForEnd(third);
  EXPECT_EQ(t.status, 0) << Describe(t);
  EXPECT_EQ(CurrentMode().size, "1024x768");
}

INSTANTIATE_TEST_SUITE_P(Holders, SecondProgram,
                         ::testing::Values(SecondCase{"HeldByTheWatchdog", nullptr, SIGTERM},
                                           SecondCase{"HeldByTheProgram", "0", SIGTERM},
                                           SecondCase{"FirstKilledAfter", nullptr, SIGKILL}),
                         [](const ::testing::TestParamInfo<SecondCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(XFaultTest, OfSeveralStartedAtOnceExactlyOneRuns) {
  Child programs[4];
  for (Child& p : programs) p.Start(Arguments().program, WithEnv({{"STEREO_EMULATION", "left"}}));
  EXPECT_EQ(WaitForMode("640x480", 10.0), "640x480");
  pid_t winner = -1;
  int running = 0;
  EXPECT_TRUE(support::WaitUntil("all programs but one refused", 10.0, [&] {
    running = 0;
    for (const Child& p : programs) {
      if (support::Running(p.pid())) {
        ++running;
        winner = p.pid();
      }
    }
    return running <= 1;
  }));
  ASSERT_EQ(running, 1) << "programs still running";
  kill(winner, SIGTERM);
  for (Child& p : programs) {
    const Result r = p.Wait(kLimit);
    if (p.pid() == winner) {
      EXPECT_EQ(r.status, 0) << Describe(r);
    } else {
      EXPECT_EQ(r.status, 1) << Describe(r);
      EXPECT_EQ(r.err, Refusal(winner)) << Describe(r);
    }
  }
  EXPECT_EQ(CurrentMode().size, "1024x768");
}

// A program started right after a crash, while the watchdog restores:
// refused, or run from the desktop's mode; never one that takes 640x480
// for the desktop's and gives that back.
TEST_F(XFaultTest, StartedWhileTheWatchdogRestoresItNeverKeeps640x480) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Child first;
    StartFullScreen(&first);
    kill(first.pid(), SIGKILL);
    Child second;
    second.Start(Arguments().program, WithEnv({{"STEREO_EMULATION", "left"}}));
    first.Wait(kLimit);
    usleep(2500000);
    if (second.Running()) {
      kill(second.pid(), SIGTERM);
      const Result r = WaitForEnd(second);
      EXPECT_EQ(r.status, 0) << Describe(r);
    } else {
      const Result r = second.Wait(kLimit);
      EXPECT_EQ(r.err, Refusal(first.pid())) << Describe(r);
    }
    EXPECT_EQ(WaitForMode("1024x768", 5.0), "1024x768");
    EXPECT_EQ(support::LeftOver(5.0), "");
  }
}

// ---- The desktop's physical size ---------------------------------------------

// The screen's size in millimetres as the server has it now ("270x203"),
// from a connection opened for it (an older one's copy is of its opening).
std::string Millimetres() {
  XDisplay x;
  if (!x.ok()) return "";
  return std::to_string(DisplayWidthMM(x.get(), 0)) + "x" +
         std::to_string(DisplayHeightMM(x.get(), 0));
}

// The millimetres of width x height pixels at the dots per inch of mm
// ("270x203") for from x fromHeight pixels, within 1 mm as rounding gives.
void ExpectSameDotsPerInch(const std::string& now, int width, int height, const std::string& mm,
                           int fromWidth, int fromHeight) {
  const int nowW = std::atoi(now.c_str()), nowH = std::atoi(now.c_str() + now.find('x') + 1);
  const double w = std::atof(mm.c_str()) * width / fromWidth;
  const double h = std::atof(mm.c_str() + mm.find('x') + 1) * height / fromHeight;
  EXPECT_NEAR(nowW, w, 1.0) << now << " for " << width << "x" << height << ", from " << mm
                            << " for " << fromWidth << "x" << fromHeight;
  EXPECT_NEAR(nowH, h, 1.0) << now << " for " << width << "x" << height << ", from " << mm
                            << " for " << fromWidth << "x" << fromHeight;
}

class Restarts : public XFaultTest {
 protected:
  void SetUp() override {
    XFaultTest::SetUp();
    desktop_ = Millimetres();
    ASSERT_NE(desktop_, "");
  }
  void TearDown() override {
    XFaultTest::TearDown();
    if (Millimetres() != desktop_) {
      ADD_FAILURE() << "the screen's millimetres after the case: " << Millimetres() << ", not "
                    << desktop_;
      support::RunCommand("xrandr --fbmm " + desktop_);
    }
  }
  std::string desktop_;
};

// A restart right after a crash: the program started 0 to 60 ms before
// the one that runs is SIGKILLed, so that it connects while that one's
// 640x480 is on and records the desktop once the watchdog has given it
// back. Each round that it runs, its 640x480 has the desktop's dots per
// inch and its quit gives back the desktop's millimetres (a record of the
// millimetres of the connection's opening made them 1.6 times fewer each
// round); refused, it changes nothing.
TEST_F(Restarts, OneStartedAsTheOneBeforeIsKilledKeepsTheDesktopsSize) {
  int ran = 0;
  for (int round = 0; round < 20; ++round) {
    const int delayMs = round * 60 / 19;
    SCOPED_TRACE("round " + std::to_string(round) + ", killed " + std::to_string(delayMs) +
                 " ms after the start");
    Child first;
    StartFullScreen(&first);
    Child second;
    second.Start(Arguments().program, WithEnv({{"STEREO_EMULATION", "left"}}));
    usleep(delayMs * 1000);
    kill(first.pid(), SIGKILL);
    first.Wait(kLimit);
    // Its watchdog starts once it holds the lock, after the first one's
    // watchdog has restored.
    pid_t watchdog = -1;
    support::WaitUntil("the second program's watchdog, or its end", 10.0, [&] {
      watchdog = support::WatchdogOf(second.pid());
      return watchdog > 0 || !second.Running();
    });
    if (watchdog > 0) {
      ++ran;
      EXPECT_EQ(WaitForMode("640x480", 10.0), "640x480");
      usleep(300000);
      ExpectSameDotsPerInch(Millimetres(), 640, 480, desktop_, 1024, 768);
      kill(second.pid(), SIGTERM);
      const Result r = WaitForEnd(second);
      EXPECT_EQ(r.status, 0) << Describe(r);
    } else {
      const Result r = second.Wait(kLimit);
      EXPECT_EQ(r.status, 1) << Describe(r);
    }
    EXPECT_EQ(WaitForMode("1024x768", 5.0), "1024x768");
    ASSERT_EQ(Millimetres(), desktop_) << "the desktop's millimetres after the round";
    EXPECT_EQ(support::LeftOver(5.0), "");
  }
  EXPECT_GT(ran, 0) << "the second program never ran: the rounds tried nothing";
}

// Ctrl-Z gives the desktop back; another client sets 800x600 (with
// xrandr's millimetres for it); fg takes 640x480 again at those dots per
// inch, and the quit, or after a SIGKILL the watchdog, gives back the
// desktop as the user left it: 800x600, at the user's millimetres.
TEST_F(Restarts, AStopAModeChangeAndTheContinueKeepTheDesktopsSize) {
  for (int end : {SIGTERM, SIGKILL})
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(std::string(end == SIGTERM ? "SIGTERM" : "SIGKILL") + ", round " +
                   std::to_string(round));
      Child p;
      StartFullScreen(&p);
      kill(p.pid(), SIGTSTP);
      ASSERT_TRUE(
          support::WaitUntil("the program stopped", kEndLimit, [&] { return p.State() == 'T'; }));
      EXPECT_EQ(WaitForMode("1024x768", 5.0), "1024x768") << "the desktop while it is stopped";
      ASSERT_EQ(std::system("xrandr --output DUMMY0 --mode 800x600"), 0);
      const std::string user = Millimetres();
      ExpectSameDotsPerInch(user, 800, 600, desktop_, 1024, 768);
      kill(p.pid(), SIGCONT);
      EXPECT_EQ(WaitForMode("640x480", 10.0), "640x480") << "the continue";
      usleep(300000);
      ExpectSameDotsPerInch(Millimetres(), 640, 480, user, 800, 600);
      kill(p.pid(), end);
      const Result r = WaitForEnd(p);
      if (end == SIGTERM) {
        EXPECT_EQ(r.status, 0) << Describe(r);
        EXPECT_TRUE(OwnLines(r.err).empty()) << Joined(OwnLines(r.err));
      }
      EXPECT_EQ(WaitForMode("800x600", 5.0), "800x600") << "the desktop as the user left it";
      EXPECT_NE(support::RunCommand("xrandr").find("current 800 x 600"), std::string::npos);
      EXPECT_EQ(Millimetres(), user) << "the user's millimetres";
      support::RunCommand("xrandr --output DUMMY0 --mode 1024x768 --fbmm " + desktop_);
      ASSERT_EQ(Millimetres(), desktop_);
      EXPECT_EQ(support::LeftOver(5.0), "");
    }
}

// The watchdog stopped when the continue asks it to record the desktop
// again: the program says so in one line after 2 s and switches; the
// watchdog, continued after the program's SIGKILL, reads the display only
// after the switch, and so keeps the record it had rather than take the
// program's 640x480 for the desktop's.
TEST_F(Restarts, AWatchdogStoppedAtTheContinueKeepsItsRecord) {
  Child p;
  StartFullScreen(&p);
  const pid_t watchdog = support::WatchdogOf(p.pid());
  ASSERT_GT(watchdog, 0) << "expected the watchdog";
  kill(watchdog, SIGSTOP);
  kill(p.pid(), SIGTSTP);
  ASSERT_TRUE(
      support::WaitUntil("the program stopped", kEndLimit, [&] { return p.State() == 'T'; }));
  EXPECT_EQ(WaitForMode("1024x768", 5.0), "1024x768") << "the desktop while it is stopped";
  kill(p.pid(), SIGCONT);
  EXPECT_EQ(WaitForMode("640x480", 10.0), "640x480") << "the continue";
  usleep(300000);
  kill(p.pid(), SIGKILL);
  p.Wait(kLimit);
  kill(watchdog, SIGCONT);
  EXPECT_EQ(WaitForMode("1024x768", 5.0), "1024x768") << "the watchdog's restore";
  EXPECT_TRUE(support::Ended(watchdog, 5.0)) << "the watchdog outlived its restore";
  EXPECT_EQ(Millimetres(), desktop_);
  const std::vector<std::string> lines = OwnLines(p.err());
  ASSERT_EQ(lines.size(), 2u) << Joined(lines);
  EXPECT_EQ(lines[0],
            "stereotest: the display-mode watchdog did not record the display again (it did not "
            "answer within 2 s): after a crash it gives back the configuration it recorded "
            "before.");
  EXPECT_EQ(lines[1],
            "stereotest watchdog: the program ended without giving the display back; restored "
            "1024x768.");
}

TEST_F(XFaultTest, ALockHolderIsNamedAndOneThatRestoresIsWaitedFor) {
  {
    XDisplay holder;
    HoldLock(holder, 424242, kProgramClaim);
    const Result r =
        support::Run(Arguments().program, WithEnv({{"STEREO_EMULATION", "left"}}), kLimit);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_EQ(r.err, Refusal(424242)) << Describe(r);
    EXPECT_EQ(CurrentMode().size, "1024x768");
  }
  // A watchdog whose program has gone, which gives the display back and
  // ends after 1.5 s.
  Child p;
  double start = 0;
  {
    XDisplay holder;
    HoldLock(holder, 424242, kWatchdogClaim);
    start = support::Now();
    p.Start(Arguments().program, WithEnv({{"STEREO_EMULATION", "left"}}));
    EXPECT_TRUE(support::HoldsFor(
        "the desktop's mode kept, the program waiting for the lock", 1.5,
        [&] { return CurrentMode().size == "1024x768" && support::Running(p.pid()); }))
        << "mode " << CurrentMode().size;
  }
  EXPECT_EQ(WaitForMode("640x480", 10.0), "640x480") << "it did not go on once the lock was free";
  kill(p.pid(), SIGTERM);
  const Result r = WaitForEnd(p);
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_TRUE(OwnLines(r.err).empty()) << Joined(OwnLines(r.err));
  EXPECT_GT(support::Now() - start, 1.5);
}

TEST_F(XFaultTest, AWatchdogThatDoesNotEndIsNamedAfterTheWait) {
  XDisplay holder;
  HoldLock(holder, 424242, kWatchdogClaim);
  const Result r =
      support::Run(Arguments().program, WithEnv({{"STEREO_EMULATION", "left"}}), kLimit);
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_EQ(r.err, std::string("stereotest: SetFullScreen failed\nstereotest: invalid full-screen "
                               "drawable: the display-mode watchdog (process 424242) of a "
                               "stereotest that has ended is still giving the display back on "
                               "screen 0 of X display ") +
                       getenv("DISPLAY") + "; try again once it has.\n")
      << Describe(r);
  EXPECT_EQ(CurrentMode().size, "1024x768");
}

// ---- The watchdog ended under the program -----------------------------------

// The window that holds the watchdog's claim, 0 for none.
Window WatchdogClaimOwner() {
  XDisplay x;
  return XGetSelectionOwner(x.get(), XInternAtom(x.get(), kWatchdogClaim, False));
}

enum class WatchdogEnd { kSigkill, kSigterm, kItsConnectionKilled };

struct WatchdogEndCase {
  const char* name;
  WatchdogEnd end;
  const char* line;  // the program's line after "stereotest: the display-mode watchdog (process N)"
};

class WatchdogEnded : public XFaultTest, public ::testing::WithParamInterface<WatchdogEndCase> {};

// One line says it, the watchdog is collected at once (no zombie), and
// the program's own claim still refuses a second program; the program's
// quit still gives the desktop back.
TEST_P(WatchdogEnded, TheProgramSaysSoAndASecondOneIsStillRefused) {
  Child first;
  StartFullScreen(&first);
  const pid_t watchdog = support::WatchdogOf(first.pid());
  ASSERT_GT(watchdog, 0) << "expected the watchdog";
  switch (GetParam().end) {
    case WatchdogEnd::kSigkill:
      kill(watchdog, SIGKILL);
      break;
    case WatchdogEnd::kSigterm:
      kill(watchdog, SIGTERM);
      break;
    case WatchdogEnd::kItsConnectionKilled: {
      // What xkill -id does with the lock's window.
      const Window owner = WatchdogClaimOwner();
      ASSERT_NE(owner, None) << "nobody holds " << kWatchdogClaim;
      XDisplay x;
      XKillClient(x.get(), owner);
      XSync(x.get(), False);
      break;
    }
  }
  // Gone from /proc: neither running nor left a zombie.
  support::ProcStat stat;
  EXPECT_TRUE(support::WaitUntil("the watchdog gone from /proc", 5.0,
                                 [&] { return !support::ReadStat(watchdog, &stat); }))
      << "; it is still there, state " << stat.state;
  // The line comes within the program's next frames.
  const std::string said = "stereotest: the display-mode watchdog (process " +
                           std::to_string(watchdog) + ") " + GetParam().line +
                           "; a crash would now leave the display switched (xrandr --output "
                           "DUMMY0 --mode 1024x768 gives the desktop's mode back).";
  support::WaitUntil("the line on the watchdog's end", 5.0,
                     [&] { return first.err().find(said) != std::string::npos; });

  const Result second =
      support::Run(Arguments().program, WithEnv({{"STEREO_EMULATION", "left"}}), kLimit);
  EXPECT_EQ(second.status, 1) << Describe(second);
  EXPECT_EQ(second.err, Refusal(first.pid())) << Describe(second);
  EXPECT_EQ(CurrentMode().size, "640x480") << "the first one's mode";

  kill(first.pid(), SIGTERM);
  const Result r = WaitForEnd(first);
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(WaitForMode("1024x768", 5.0), "1024x768");
  std::vector<std::string> lines;
  for (const std::string& line : OwnLines(r.err))
    if (line.rfind("stereotest watchdog: ", 0) != 0) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u) << Joined(OwnLines(r.err));
  EXPECT_EQ(lines[0], said);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WatchdogEnded,
    ::testing::Values(
        WatchdogEndCase{"Sigkill", WatchdogEnd::kSigkill, "was ended by signal 9 (SIGKILL)"},
        WatchdogEndCase{"Sigterm", WatchdogEnd::kSigterm, "was ended by signal 15 (SIGTERM)"},
        WatchdogEndCase{"ItsConnectionKilled", WatchdogEnd::kItsConnectionKilled,
                        "lost its connection to the X server (another client "
                        "had it killed)"}),
    [](const ::testing::TestParamInfo<WatchdogEndCase>& info) {
      return std::string(info.param.name);
    });

// ---- A server that does not answer -----------------------------------------

// A server that is alive but does not answer for longer than a moment
// (stopped, or grabbed by another client) while the program is killed is
// waited for: the mode comes back once it answers.
TEST_F(XFaultTest, AServerStoppedFor15sGetsItsModeBackWhenContinued) {
  const pid_t server = support::ServerPid();
  ASSERT_GT(server, 0) << "the X server's process";
  Child p;
  StartFullScreen(&p);
  const pid_t watchdog = support::WatchdogOf(p.pid());
  ASSERT_GT(watchdog, 0) << "expected the watchdog";
  kill(server, SIGSTOP);
  kill(p.pid(), SIGKILL);
  // No X request of the test's own while the server is stopped.
  support::SleepSeconds(15.0);
  const bool waiting = support::Running(watchdog);
  kill(server, SIGCONT);
  EXPECT_TRUE(waiting) << "the watchdog gave up on the stopped server";
  EXPECT_EQ(WaitForMode("1024x768", 10.0), "1024x768") << "once the server answers";
  EXPECT_TRUE(support::Ended(watchdog, 5.0)) << "the watchdog outlived its restore";
  const Result r = p.Wait(kLimit);
  EXPECT_EQ(r.signal, SIGKILL) << Describe(r);
  EXPECT_NE(r.err.find("stereotest watchdog: the program ended without giving the display back; "
                       "restored 1024x768."),
            std::string::npos)
      << Describe(r);
}

// ---- Two outputs -----------------------------------------------------------

// The program on the second output (--screen 1), beside the first one.
class TwoOutputs : public XFaultTest {
 protected:
  static void SetUpTestSuite() { support::LightTwoOutputs("--right-of DUMMY0"); }
  void SetUp() override {
    XFaultTest::SetUp();
    ASSERT_EQ(support::OutputGeometry("DUMMY0"), "1024x768+0+0") << support::RunCommand("xrandr");
    ASSERT_EQ(support::OutputGeometry("DUMMY1"), "1024x768+1024+0")
        << support::RunCommand("xrandr");
  }
  void TearDown() override {
    XFaultTest::TearDown();
    if (support::OutputGeometry("DUMMY0") != "1024x768+0+0" ||
        support::OutputGeometry("DUMMY1") != "1024x768+1024+0") {
      ADD_FAILURE() << "the outputs after the case:\n" << support::RunCommand("xrandr");
      support::RunCommand(
          "xrandr --output DUMMY0 --mode 1024x768 --pos 0x0 --output DUMMY1 --mode 1024x768 "
          "--pos 1024x0");
    }
  }
  void StartOnTheSecond(Child* p) {
    ASSERT_TRUE(
        p->Start(Arguments().program, WithEnv({{"STEREO_EMULATION", "left"}}, {"--screen=1"})));
    ASSERT_TRUE(support::WaitForGeometry("DUMMY1", "640x480+1024+0", 10.0))
        << support::RunCommand("xrandr");
    usleep(300000);
  }
};

// Only the program's own output is watched: the other one turned off (or
// switched to another mode) is let be, the picture stays on the program's
// output where xrandr moves it, and the quit, or after a SIGKILL the
// watchdog, gives back the program's output and leaves the other one as
// the other client set it: still off, or still at 800x600, the screen the
// box around what is lit.
TEST_F(TwoOutputs, TheOtherOutputTurnedOffItCarriesOn) {
  struct Change {
    const char* change;
    const char* first;   // DUMMY0 after the end
    const char* second;  // DUMMY1 after the end
    const char* screen;
  };
  const Change changes[] = {{"--off", "", "1024x768+0+0", "1024 x 768"},
                            {"--mode 800x600", "800x600+0+0", "1024x768+1024+0", "2048 x 768"}};
  for (const Change& c : changes)
    for (int end : {SIGTERM, SIGKILL}) {
      SCOPED_TRACE(std::string("xrandr --output DUMMY0 ") + c.change + ", then " +
                   (end == SIGTERM ? "SIGTERM" : "SIGKILL"));
      Child p;
      StartOnTheSecond(&p);
      ASSERT_EQ(std::system((std::string("xrandr --output DUMMY0 ") + c.change).c_str()), 0);
      ASSERT_TRUE(support::HoldsFor("the program running", 1.5, [&] { return p.Running(); }))
          << p.err();
      const std::string geometry = support::OutputGeometry("DUMMY1");
      ASSERT_EQ(geometry.compare(0, 8, "640x480+"), 0) << support::RunCommand("xrandr");
      const int x0 = std::atoi(geometry.c_str() + 8);
      support::Shot shot;
      std::string why;
      ASSERT_TRUE(support::GrabScreen(&shot, &why)) << why;
      EXPECT_EQ(shot.At(x0 + 630, 10), support::kDarkRed) << "the left eye on DUMMY1 at " << x0;
      EXPECT_EQ(shot.At(x0 + 100, 479), support::kBlue) << "its eye code";
      EXPECT_EQ(shot.At(x0 + 400, 479), support::kDarkRed) << "its eye code's end";
      kill(p.pid(), end);
      const Result r = WaitForEnd(p);
      if (end == SIGTERM) {
        EXPECT_EQ(r.status, 0) << Describe(r);
        EXPECT_TRUE(OwnLines(r.err).empty()) << Joined(OwnLines(r.err));
      }
      EXPECT_TRUE(support::WaitForGeometry("DUMMY1", c.second, kEndLimit))
          << "the program's output:\n"
          << support::RunCommand("xrandr");
      EXPECT_EQ(support::OutputGeometry("DUMMY0"), c.first) << "the other output as it was set";
      EXPECT_EQ(support::ScreenSize(), c.screen);
      EXPECT_EQ(support::LeftOver(5.0), "");
      support::LightTwoOutputs("--right-of DUMMY0");
    }
}

// The program's own output turned off still ends it: one line, the
// configuration back, status 1.
TEST_F(TwoOutputs, ItsOwnOutputTurnedOffEndsIt) {
  Child p;
  StartOnTheSecond(&p);
  ASSERT_EQ(std::system("xrandr --output DUMMY1 --off"), 0);
  const Result r = WaitForEnd(p);
  EXPECT_EQ(r.status, 1) << Describe(r);
  const std::vector<std::string> lines = OwnLines(r.err);
  ASSERT_EQ(lines.size(), 1u) << Joined(lines);
  EXPECT_EQ(lines[0],
            "stereotest: the output DUMMY1 was turned off by another X client; the display is "
            "given back.");
  EXPECT_EQ(support::OutputGeometry("DUMMY0"), "1024x768+0+0");
  EXPECT_EQ(support::OutputGeometry("DUMMY1"), "1024x768+1024+0");
}

// ---- The server killed early ---------------------------------------------

// At each of these delays after the program's start, on an Xvfb of the
// case's own, the server is killed: the program connects, starts SDL,
// chooses its visual, makes its context, switches, in some round or other.
class ServerKilledEarly : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { EXPECT_EQ(support::LeftOver(5.0), "") << "processes left behind"; }
};

// Whenever the connection goes, the user sees the program's one line
// naming the display (or, where the server was gone before the program
// reached it or went while SDL started, the set-up's failure saying so), status
// 1, within a few seconds: never Xlib's own lines, never a crash. The
// watchdog, where it had started, may add that it could not restore.
// A display number from 500 on, away from the numbers that the other
// tests' servers take from 0 on, so that a program started just as its
// server dies does not find another test's server under the same number;
// the first whose socket and lock no one holds (another user's run of
// these tests may hold one, which a server of this user cannot take over).
int FreeDisplayFrom500() {
  for (int n = 500; n < 600; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (access(socket.c_str(), F_OK) != 0 && access(lock.c_str(), F_OK) != 0) return n;
  }
  return -1;
}

// What a server killed with SIGKILL leaves behind: its socket and lock.
void RemoveServerFiles(const std::string& number) {
  unlink(("/tmp/.X11-unix/X" + number).c_str());
  unlink(("/tmp/.X" + number + "-lock").c_str());
}

TEST_P(ServerKilledEarly, OnlyTheProgramsLine) {
  const std::string xvfb = support::RunCommand("command -v Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "no Xvfb";
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    Child server;
    ChildOptions options;
    const int free = FreeDisplayFrom500();
    ASSERT_GE(free, 0) << "no free display number from 500 to 599";
    options.args = {":" + std::to_string(free),
                    "-displayfd",
                    "3",
                    "-screen",
                    "0",
                    "640x480x24",
                    "-nolisten",
                    "tcp"};
    options.descriptors = {{3, pipe[1]}};
    ASSERT_TRUE(server.Start(xvfb.substr(0, xvfb.find('\n')), options));
    close(pipe[1]);
    std::string number;
    char c;
    while (read(pipe[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipe[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start: " << server.err();
    const std::string display = ":" + number;

    Child p;
    ASSERT_TRUE(p.Start(Arguments().program,
                        WithEnv({{"DISPLAY", display.c_str()}, {"STEREO_EMULATION", "left"}})));
    usleep(static_cast<useconds_t>(GetParam()) * 1000);
    // The server's process group: a child it has just forked (xkbcomp,
    // through a shell) holds copies of its sockets until it ends, and
    // the connection would stay open that long.
    kill(-server.pid(), SIGKILL);
    const double start = support::Now();
    const Result r = p.Wait(kLimit);
    EXPECT_LT(support::Now() - start, kEndLimit) << Describe(r);
    server.Wait(kLimit);
    RemoveServerFiles(number);
    EXPECT_EQ(r.signal, 0) << Describe(r);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_EQ(r.err.find("XIO"), std::string::npos) << Describe(r);
    const std::vector<std::string> lines = OwnLines(r.err);
    ASSERT_GE(lines.size(), 1u) << Describe(r);
    const std::string lost =
        "stereotest: lost the connection to the X server on " + display + " (the server ended).";
    if (lines[0] == lost) {
      for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i],
                  "stereotest watchdog: the X server closed the connection; the display's mode "
                  "was not restored.")
            << Describe(r);
    } else {
      ASSERT_EQ(lines.size(), 2u) << Describe(r);
      EXPECT_EQ(lines[0], "stereotest: Could not find valid pixel format") << Describe(r);
      // Gone before the program connected, or between SDL's start and the
      // program's look at why it failed.
      const bool before =
          lines[1].find("no X server answered at DISPLAY=" + display + ";") != std::string::npos;
      const bool during = lines[1].find("the X server at DISPLAY=" + display +
                                        " answered, but SDL could not use it") != std::string::npos;
      EXPECT_TRUE(before || during) << Describe(r);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Delays, ServerKilledEarly, ::testing::Values(0, 10, 30, 60, 100, 200),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "ms";
                         });
TEST_F(XFaultTest, AGrabOfAnotherClientIsWaitedForAfterAKill) {
  Child p;
  StartFullScreen(&p);
  const pid_t watchdog = support::WatchdogOf(p.pid());
  ASSERT_GT(watchdog, 0) << "expected the watchdog";
  {
    XDisplay grabber;
    XGrabServer(grabber.get());
    XSync(grabber.get(), False);
    kill(p.pid(), SIGKILL);
    support::SleepSeconds(8.0);
    EXPECT_TRUE(support::Running(watchdog)) << "the watchdog gave up behind the grab";
    XUngrabServer(grabber.get());
    XSync(grabber.get(), False);
  }
  EXPECT_EQ(WaitForMode("1024x768", 10.0), "1024x768") << "once the grab ended";
  EXPECT_TRUE(support::Ended(watchdog, 5.0)) << "the watchdog outlived its restore";
  p.Wait(kLimit);
}

// ---- A second quit signal ----------------------------------------------------

struct SecondSignalCase {
  const char* name;
  const char* watchdog;  // STEREOTEST_WATCHDOG
  const char* line;
  int sig;  // the quit signal, sent three times
};

class SecondSignal : public XFaultTest, public ::testing::WithParamInterface<SecondSignalCase> {};

// The first SIGTERM cannot be acted on while another client holds a grab;
// a copy of it sent at once (as timeout and a closed terminal send one) is
// the same quit, but another one once the quit has been held up for over a
// second ends the program at once, as SIGTERM does, with one line. The
// watchdog then gives the desktop back once the grab ends; without one,
// the xrandr command in the line does.
TEST_P(SecondSignal, EndsTheProgramAtOnceBehindAGrab) {
  Child p;
  StartFullScreen(&p, GetParam().watchdog);
  Result r;
  double took = 0;
  {
    XDisplay grabber;
    XGrabServer(grabber.get());
    XSync(grabber.get(), False);
    kill(p.pid(), GetParam().sig);
    // Once the first has been taken: two pending ones would be one.
    usleep(50000);
    kill(p.pid(), GetParam().sig);
    EXPECT_TRUE(support::HoldsFor("the program running behind the grab", 1.5, [&] {
      return p.Running();
    })) << "the first signal or its copy ended it";
    const double start = support::Now();
    kill(p.pid(), GetParam().sig);
    const bool ended = p.WaitForExit(3.0);
    EXPECT_TRUE(ended) << "the second signal did not end it";
    took = support::Now() - start;
    XUngrabServer(grabber.get());
    XSync(grabber.get(), False);
    r = p.Wait(kLimit);
  }
  EXPECT_LT(took, 2.0) << "the second signal took " << took << " s";
  EXPECT_EQ(r.signal, GetParam().sig) << Describe(r);
  const std::string line = support::LineStartingWith(r.err, "stereotest: a second quit signal");
  EXPECT_EQ(line, std::string("stereotest: a second quit signal: ending at once") + GetParam().line)
      << Describe(r);
  if (std::string(GetParam().watchdog) == "0") {
    EXPECT_EQ(CurrentMode().size, "640x480") << "without a watchdog";
    // The command the line gives.
    const std::string command = "xrandr --output DUMMY0 --mode 1024x768";
    ASSERT_NE(line.find(command), std::string::npos) << line;
    support::RunCommand(command);
  }
  EXPECT_EQ(WaitForMode("1024x768", 5.0), "1024x768");
}

INSTANTIATE_TEST_SUITE_P(
    Watchdogs, SecondSignal,
    ::testing::Values(SecondSignalCase{"WithTheWatchdog", "",
                                       "; the display-mode watchdog gives the display back.",
                                       SIGTERM},
                      SecondSignalCase{"WithTheWatchdogBySigint", "",
                                       "; the display-mode watchdog gives the display back.",
                                       SIGINT},
                      SecondSignalCase{"WithoutAWatchdog", "0",
                                       ", with the display left switched; xrandr --output "
                                       "DUMMY0 --mode 1024x768 gives the desktop's mode back.",
                                       SIGTERM}),
    [](const ::testing::TestParamInfo<SecondSignalCase>& info) {
      return std::string(info.param.name);
    });

// ---- The server gone -----------------------------------------------------

class ServerGone : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(support::LeftOver(5.0), "") << "processes left behind"; }
};

TEST_F(ServerGone, TheProgramEndsAtOnceNamingTheDisplay) {
  const pid_t server = support::ServerPid();
  ASSERT_GT(server, 0) << "the X server's process";
  Child p;
  ASSERT_TRUE(p.Start(Arguments().program, WithEnv({{"STEREO_EMULATION", "left"}})));
  ASSERT_EQ(WaitForMode("640x480", 10.0), "640x480");
  usleep(300000);
  const pid_t watchdog = support::WatchdogOf(p.pid());
  kill(server, SIGKILL);
  const double start = support::Now();
  const Result r = p.Wait(kLimit);
  EXPECT_LT(support::Now() - start, kEndLimit) << Describe(r);
  EXPECT_EQ(r.status, 1) << Describe(r);
  const std::vector<std::string> lines = OwnLines(r.err);
  ASSERT_GE(lines.size(), 1u) << Describe(r);
  EXPECT_EQ(lines[0].rfind(std::string("stereotest: lost the connection to the X server on ") +
                               getenv("DISPLAY"),
                           0),
            0u)
      << lines[0];
  EXPECT_GT(watchdog, 0);
  if (watchdog > 0) {
    EXPECT_TRUE(support::Ended(watchdog, 5.0)) << "the watchdog outlived it";
  }
}

}  // namespace
