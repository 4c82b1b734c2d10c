// The program against what other X clients and the X server do to it, on
// Xorg with the dummy driver from a 1024x768 desktop: its client killed
// (as xkill does), its window destroyed, its output turned off, the mode
// changed under it, a second program on the same screen (refused, naming
// the first one's pid; of several started at once exactly one runs; one
// started while a watchdog restores after a crash never takes 640x480 for
// the desktop's mode), a server that stops answering while the watchdog
// restores. After every case: 1024x768, no process left, and each ends
// within a few seconds.
//
// The ServerGone cases kill the X server itself, so they run last, on a
// server of their own.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "process_watch.h"

// After GoogleTest, whose own names Xlib's macros (None, Bool) would replace.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

const double kLimit = 20.0;
// Generous: a user expects the program to end within a second or two.
const double kEndLimit = 5.0;

using watch::Describe;
using watch::WaitForMode;

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// A connection of the test's own, as another client of the server.
class Client {
 public:
  Client() {
    XSetErrorHandler(IgnoreXError);
    dpy_ = XOpenDisplay(nullptr);
  }
  ~Client() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  Display* dpy() const { return dpy_; }

  // The viewable top-level window whose _NET_WM_PID is pid, or None.
  Window VisibleWindowOf(pid_t pid) {
    const Window root = DefaultRootWindow(dpy_);
    Window rootReturn, parent, *children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (!XQueryTree(dpy_, root, &rootReturn, &parent, &children, &count)) return None;
    for (unsigned i = 0; i < count && found == None; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(dpy_, children[i], &attributes) &&
          attributes.map_state == IsViewable && PidOf(children[i]) == pid)
        found = children[i];
    }
    if (children) XFree(children);
    return found;
  }

  long PidOf(Window window) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(dpy_, window, XInternAtom(dpy_, "_NET_WM_PID", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
        data && items == 1 && format == 32)
      pid = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return pid;
  }

  // The name of the output that shows the screen.
  std::string LitOutput() {
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy_, DefaultRootWindow(dpy_));
    std::string name;
    for (int i = 0; res && i < res->noutput && name.empty(); ++i) {
      XRROutputInfo* info = XRRGetOutputInfo(dpy_, res, res->outputs[i]);
      if (info && info->crtc != None) name = info->name;
      if (info) XRRFreeOutputInfo(info);
    }
    if (res) XRRFreeScreenResources(res);
    return name;
  }

  // Holds the program's lock of screen 0 as a program with pid would, on
  // an unmapped window; restoring marks it as a watchdog's that restores.
  Window HoldLock(long pid, bool restoring) {
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    const Window window = XCreateWindow(dpy_, DefaultRootWindow(dpy_), -1, -1, 1, 1, 0, 0,
                                        InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
    XChangeProperty(dpy_, window, XInternAtom(dpy_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    if (restoring)
      XChangeProperty(dpy_, window, XInternAtom(dpy_, "_STEREOTEST_RESTORING", False), XA_CARDINAL,
                      32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    XSetSelectionOwner(dpy_, XInternAtom(dpy_, "_STEREOTEST_S0", False), window, CurrentTime);
    XSync(dpy_, False);
    return window;
  }

 private:
  Display* dpy_ = nullptr;
};

// The X server's process, from the credentials of its Unix socket.
pid_t ServerPid() {
  const char* display = getenv("DISPLAY");
  if (!display || display[0] != ':') return -1;
  const std::string path = "/tmp/.X11-unix/X" + std::string(display + 1, strcspn(display + 1, "."));
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ucred credentials = {};
  socklen_t length = sizeof credentials;
  pid_t pid = -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0)
    pid = credentials.pid;
  close(fd);
  return pid;
}

// The lines of the program's messages that Mesa's per-frame one and its
// count do not account for.
std::vector<std::string> OwnLines(const std::string& err) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(start, end - start);
    if (line != "stereotest: invalid enumerant" &&
        line.rfind("stereotest: last message repeated ", 0) != 0)
      lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

class XFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    ASSERT_EQ(agltest::XrandrCurrentMode(), "1024x768") << "the desktop mode before the run";
  }
  void TearDown() override {
    EXPECT_EQ(watch::LeftOver(5.0), "") << "processes left behind";
    if (agltest::XrandrCurrentMode() != "1024x768") {
      ADD_FAILURE() << "the desktop mode after the case: " << agltest::XrandrCurrentMode();
      agltest::RunCommand("xrandr -s 1024x768");
    }
  }

  // Starts the program full screen (watchdog as STEREOTEST_WATCHDOG says,
  // null for the default) and waits for the switch.
  runner::Program StartFullScreen(const char* watchdog = nullptr) {
    runner::Program p = runner::Start(
        STEREOTEST_PROGRAM, {{"STEREO_EMULATION", "left"}, {"STEREOTEST_WATCHDOG", watchdog}});
    EXPECT_EQ(WaitForMode("640x480", 10.0), "640x480") << "the program's mode";
    // Its first frames are drawn before the case acts on it.
    usleep(300000);
    return p;
  }

  // Waits for a program that a case ended: it must end within kEndLimit.
  runner::Result WaitForEnd(const runner::Program& p) {
    const double start = runner::Now();
    runner::Result r = runner::Wait(p, kLimit);
    const double took = runner::Now() - start;
    EXPECT_LT(took, kEndLimit) << "it took " << took << " s to end: " << Describe(r);
    EXPECT_FALSE(r.timedOut) << Describe(r);
    return r;
  }
};

// ---- Other clients ---------------------------------------------------------

TEST_F(XFaultTest, ItsClientKilledItEndsAndTheWatchdogRestores) {
  const runner::Program p = StartFullScreen();
  const pid_t watchdog = watch::WatchdogOf(p.pid);
  ASSERT_GT(watchdog, 0) << "expected the watchdog";
  {
    Client x;
    const Window window = x.VisibleWindowOf(p.pid);
    ASSERT_NE(window, None) << "no viewable window with the program's _NET_WM_PID";
    // What xkill does with the window clicked on.
    XKillClient(x.dpy(), window);
    XSync(x.dpy(), False);
  }
  const runner::Result r = WaitForEnd(p);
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
  EXPECT_TRUE(watch::Ended(watchdog, 5.0)) << "the watchdog outlived the program";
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
  const runner::Program p = StartFullScreen(GetParam().watchdog);
  std::string output;
  {
    Client x;
    output = x.LitOutput();
    ASSERT_NE(output, "");
    if (std::string(GetParam().name).find("Window") != std::string::npos) {
      const Window window = x.VisibleWindowOf(p.pid);
      ASSERT_NE(window, None) << "no viewable window with the program's _NET_WM_PID";
      XDestroyWindow(x.dpy(), window);
      XSync(x.dpy(), False);
    } else {
      ASSERT_EQ(std::system(("xrandr --output " + output + " --off").c_str()), 0);
    }
  }
  const runner::Result r = WaitForEnd(p);
  EXPECT_EQ(r.status, 1) << Describe(r);
  const std::vector<std::string> lines = OwnLines(r.err);
  ASSERT_EQ(lines.size(), 1u) << Joined(lines);
  std::string expected = GetParam().line;
  if (expected.find("%s") != std::string::npos) expected.replace(expected.find("%s"), 2, output);
  EXPECT_EQ(lines[0], expected);
  EXPECT_EQ(agltest::XrandrCurrentMode(), "1024x768") << "right after the program ended";
  Client x;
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

// Another client changes the mode: the program goes on (a mode switch
// turns the CRTC off for a moment, which is no output turned off), and its
// quit gives the desktop's configuration back, screen size included.
TEST_F(XFaultTest, ModeChangedByAnotherClientThenQuit) {
  for (const char* size : {"800x600", "1024x768", "640x480"}) {
    SCOPED_TRACE(std::string("xrandr -s ") + size);
    const runner::Program p = StartFullScreen();
    ASSERT_EQ(std::system((std::string("xrandr -s ") + size).c_str()), 0);
    usleep(1000000);
    EXPECT_TRUE(watch::Running(p.pid)) << "the program ended";
    kill(p.pid, SIGTERM);
    const runner::Result r = WaitForEnd(p);
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_TRUE(OwnLines(r.err).empty()) << Joined(OwnLines(r.err));
    EXPECT_EQ(agltest::XrandrCurrentMode(), "1024x768");
    EXPECT_NE(agltest::RunCommand("xrandr").find("current 1024 x 768"), std::string::npos)
        << "the screen's size";
    EXPECT_EQ(watch::LeftOver(5.0), "");
  }
}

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
  const runner::Program first = StartFullScreen(GetParam().firstWatchdog);
  const double start = runner::Now();
  const runner::Result second =
      runner::Run(STEREOTEST_PROGRAM, {{"STEREO_EMULATION", "left"}}, kLimit);
  EXPECT_LT(runner::Now() - start, kEndLimit) << "the refusal took long";
  EXPECT_EQ(second.status, 1) << Describe(second);
  EXPECT_EQ(second.err, Refusal(first.pid)) << Describe(second);
  EXPECT_EQ(agltest::XrandrCurrentMode(), "640x480") << "the first one's mode";

  kill(first.pid, GetParam().firstEnd);
  const runner::Result r = WaitForEnd(first);
  EXPECT_EQ(WaitForMode("1024x768", 5.0), "1024x768");
  if (GetParam().firstEnd == SIGTERM) {
    EXPECT_EQ(r.status, 0) << Describe(r);
  }

  // Then the screen is free again.
  const runner::Program third = StartFullScreen();
  kill(third.pid, SIGTERM);
  const runner::Result t = WaitForEnd(third);
  EXPECT_EQ(t.status, 0) << Describe(t);
  EXPECT_EQ(agltest::XrandrCurrentMode(), "1024x768");
}

INSTANTIATE_TEST_SUITE_P(Holders, SecondProgram,
                         ::testing::Values(SecondCase{"HeldByTheWatchdog", nullptr, SIGTERM},
                                           SecondCase{"HeldByTheProgram", "0", SIGTERM},
                                           SecondCase{"FirstKilledAfter", nullptr, SIGKILL}),
                         [](const ::testing::TestParamInfo<SecondCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(XFaultTest, OfSeveralStartedAtOnceExactlyOneRuns) {
  std::vector<runner::Program> programs;
  for (int i = 0; i < 4; ++i)
    programs.push_back(runner::Start(STEREOTEST_PROGRAM, {{"STEREO_EMULATION", "left"}}));
  EXPECT_EQ(WaitForMode("640x480", 10.0), "640x480");
  usleep(2000000);
  pid_t winner = -1;
  int running = 0;
  for (const runner::Program& p : programs) {
    if (watch::Running(p.pid)) {
      ++running;
      winner = p.pid;
    }
  }
  ASSERT_EQ(running, 1) << "programs still running after 2 s";
  kill(winner, SIGTERM);
  for (size_t i = 0; i < programs.size(); ++i) {
    const runner::Result r = runner::Wait(programs[i], kLimit);
    if (programs[i].pid == winner) {
      EXPECT_EQ(r.status, 0) << Describe(r);
    } else {
      EXPECT_EQ(r.status, 1) << Describe(r);
      EXPECT_EQ(r.err, Refusal(winner)) << Describe(r);
    }
  }
  EXPECT_EQ(agltest::XrandrCurrentMode(), "1024x768");
}

// A program started right after a crash, while the watchdog restores:
// refused, or run from the desktop's mode; never one that takes 640x480
// for the desktop's and gives that back.
TEST_F(XFaultTest, StartedWhileTheWatchdogRestoresItNeverKeeps640x480) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const runner::Program first = StartFullScreen();
    kill(first.pid, SIGKILL);
    runner::Program second = runner::Start(STEREOTEST_PROGRAM, {{"STEREO_EMULATION", "left"}});
    runner::Wait(first, kLimit);
    usleep(2500000);
    if (watch::Running(second.pid)) {
      kill(second.pid, SIGTERM);
      const runner::Result r = WaitForEnd(second);
      EXPECT_EQ(r.status, 0) << Describe(r);
    } else {
      const runner::Result r = runner::Wait(second, kLimit);
      EXPECT_EQ(r.err, Refusal(first.pid)) << Describe(r);
    }
    EXPECT_EQ(WaitForMode("1024x768", 5.0), "1024x768");
    EXPECT_EQ(watch::LeftOver(5.0), "");
  }
}

TEST_F(XFaultTest, ALockHolderIsNamedAndOneThatRestoresIsWaitedFor) {
  {
    Client holder;
    holder.HoldLock(424242, false);
    const runner::Result r =
        runner::Run(STEREOTEST_PROGRAM, {{"STEREO_EMULATION", "left"}}, kLimit);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_EQ(r.err, Refusal(424242)) << Describe(r);
    EXPECT_EQ(agltest::XrandrCurrentMode(), "1024x768");
  }
  // A holder that gives the display back after a crash and ends after 1.5 s.
  runner::Program p;
  double start = 0;
  {
    Client holder;
    holder.HoldLock(424242, true);
    start = runner::Now();
    p = runner::Start(STEREOTEST_PROGRAM, {{"STEREO_EMULATION", "left"}});
    usleep(1500000);
    EXPECT_EQ(agltest::XrandrCurrentMode(), "1024x768") << "it switched before the holder ended";
    EXPECT_TRUE(watch::Running(p.pid)) << "it did not wait";
  }
  EXPECT_EQ(WaitForMode("640x480", 10.0), "640x480") << "it did not go on once the lock was free";
  kill(p.pid, SIGTERM);
  const runner::Result r = WaitForEnd(p);
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_TRUE(OwnLines(r.err).empty()) << Joined(OwnLines(r.err));
  EXPECT_GT(runner::Now() - start, 1.5);
}

// ---- A server that stops answering ---------------------------------------

// The watchdog's restore is bounded: a stopped server cannot keep it
// alive. The mode stays the program's then, which the case puts back.
TEST_F(XFaultTest, AStoppedServerDoesNotKeepTheWatchdogAlive) {
  const pid_t server = ServerPid();
  ASSERT_GT(server, 0) << "the X server's process";
  const runner::Program p = StartFullScreen();
  const pid_t watchdog = watch::WatchdogOf(p.pid);
  ASSERT_GT(watchdog, 0) << "expected the watchdog";
  kill(server, SIGSTOP);
  kill(p.pid, SIGKILL);
  const double start = runner::Now();
  const bool ended = watch::Ended(watchdog, 10.0);
  const double took = runner::Now() - start;
  kill(server, SIGCONT);
  // Its messages are read once it has ended.
  const runner::Result r = runner::Wait(p, kLimit);
  EXPECT_TRUE(ended) << "the watchdog still waits for the server";
  EXPECT_LT(took, 8.0) << "the watchdog's bound";
  EXPECT_NE(r.err.find("stereotest watchdog: the X server did not answer within 5 s"),
            std::string::npos)
      << Describe(r);
  agltest::RunCommand("xrandr -s 1024x768");
}

// ---- The server gone -----------------------------------------------------

class ServerGone : public ::testing::Test {
 protected:
  void SetUp() override { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  void TearDown() override { EXPECT_EQ(watch::LeftOver(5.0), "") << "processes left behind"; }
};

TEST_F(ServerGone, TheProgramEndsAtOnceNamingTheDisplay) {
  const pid_t server = ServerPid();
  ASSERT_GT(server, 0) << "the X server's process";
  runner::Program p = runner::Start(STEREOTEST_PROGRAM, {{"STEREO_EMULATION", "left"}});
  ASSERT_EQ(WaitForMode("640x480", 10.0), "640x480");
  usleep(300000);
  const pid_t watchdog = watch::WatchdogOf(p.pid);
  kill(server, SIGKILL);
  const double start = runner::Now();
  const runner::Result r = runner::Wait(p, kLimit);
  EXPECT_LT(runner::Now() - start, kEndLimit) << Describe(r);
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
    EXPECT_TRUE(watch::Ended(watchdog, 5.0)) << "the watchdog outlived it";
  }
}

}  // namespace
