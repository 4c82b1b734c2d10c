// The program on a display forwarded over TCP, as ssh -X or a proxy gives
// one, on Xorg with the dummy driver from a 1024x768 desktop: a forwarder
// of the test's own (support::TcpRelay, loopback only) between the program
// and the server's Unix socket. When the forwarder drops every connection
// at once mid-run, the program's and its watchdog's among them, the server
// still runs with 640x480: the watchdog connects again and gives the mode
// back, also when the forwarder takes connections only a while later; the
// program's one line says that the connection dropped and the server still
// answers, or that it does not. Without the watchdog the line names the
// xrandr command, which gives the mode back.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "messages.h"
#include "process_watch.h"
#include "program_test.h"
#include "tcp_relay.h"
#include "x_display.h"

namespace {

const double kLimit = 20.0;
const char kGiveBack[] = "xrandr --output DUMMY0 --mode 1024x768";

using support::Arguments;
using support::Child;
using support::ChildOptions;
using support::CurrentMode;
using support::Describe;
using support::Joined;
using support::Result;
using support::WaitForMode;

struct Case {
  const char* name;
  const char* watchdog;  // STEREOTEST_WATCHDOG
  // How long the forwarder takes no connection after the drop; < 0: it
  // listens on throughout.
  double down;
  // The program's one line after "lost the connection to the X server on
  // 127.0.0.1:N", and the line that follows it, if any.
  const char* line;
  const char* then;
  bool modeBack;  // given back without the user's xrandr
};

std::string ShowName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

class Forwarded : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { ASSERT_EQ(CurrentMode().size, "1024x768") << "the desktop's mode"; }
  void TearDown() override {
    EXPECT_EQ(support::LeftOver(5.0), "") << "processes left behind";
    if (CurrentMode().size != "1024x768") support::RestoreMode("1024x768");
  }
};

TEST_P(Forwarded, ADroppedConnectionGivesTheModeBack) {
  const Case& c = GetParam();
  support::TcpRelay relay;
  std::string why;
  ASSERT_TRUE(relay.Start(getenv("DISPLAY"), &why)) << why;
  const std::string display = relay.Name();
  Child p;
  ChildOptions options;
  options.env = {{"DISPLAY", display.c_str()}, {"STEREO_EMULATION", "left"}};
  if (c.watchdog) options.env.push_back({"STEREOTEST_WATCHDOG", c.watchdog});
  ASSERT_TRUE(p.Start(Arguments().program, options));
  ASSERT_EQ(WaitForMode("640x480", support::kStartLimit), "640x480") << p.err();
  // Drawing, with every connection of the program's through the forwarder.
  support::SleepSeconds(0.5);
  const pid_t watchdog = support::WatchdogOf(p.pid());
  EXPECT_EQ(watchdog > 0, c.watchdog == nullptr);
  EXPECT_GE(relay.Passed(), c.watchdog ? 1 : 2) << "the program's and the watchdog's connections";

  relay.Drop(c.down >= 0);
  const Result r = p.Wait(kLimit);
  EXPECT_EQ(r.status, 1) << Describe(r);
  if (c.down >= 0) {
    // Nothing can restore while the server cannot be reached.
    EXPECT_EQ(CurrentMode().size, "640x480");
    support::SleepSeconds(c.down);
    if (watchdog > 0) {
      EXPECT_TRUE(support::Running(watchdog)) << "the watchdog gave up";
    }
    ASSERT_TRUE(relay.Listen());
  }
  EXPECT_EQ(WaitForMode(c.modeBack ? "1024x768" : "640x480", 5.0),
            c.modeBack ? "1024x768" : "640x480");
  if (watchdog > 0) {
    EXPECT_TRUE(support::Ended(watchdog, 5.0)) << "the watchdog outlived it";
  }

  std::vector<std::string> lines;
  for (const std::string& line : support::UnexpectedLines(r.err))
    if (line.rfind("stereotest watchdog: ", 0) != 0) lines.push_back(line);
  ASSERT_EQ(lines.size(), *c.then ? 2u : 1u) << Joined(support::UnexpectedLines(r.err));
  EXPECT_EQ(lines[0],
            "stereotest: lost the connection to the X server on " + relay.Name() + " (" + c.line);
  if (*c.then) {
    EXPECT_EQ(lines[1], std::string("stereotest: ") + c.then);
  }
  // The watchdog's own line, where it restored before the program ended.
  if (watchdog > 0 && c.down < 0) {
    EXPECT_NE(r.err.find("stereotest watchdog: the X connection dropped with the program's; "
                         "restored 1024x768 on a new one."),
              std::string::npos)
        << r.err;
  }
  if (!c.modeBack) {
    // The command the line names gives the desktop's mode back.
    support::RunCommand(std::string(kGiveBack) + " 2>&1");
    EXPECT_EQ(WaitForMode("1024x768", 5.0), "1024x768");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Drops, Forwarded,
    ::testing::Values(
        Case{"ServerStillAnswers", nullptr, -1,
             "the connection dropped, or another client had it killed; the server still answers); "
             "the display-mode watchdog gives the display back.",
             "", true},
        Case{"ForwarderDownFor3s", nullptr, 3.0,
             "the connection dropped, and no server answers a new one: it ended, or the way to it "
             "is down); the display-mode watchdog gives the display back if the server answers "
             "within 5 min.",
             "the display-mode watchdog has not given the display back yet; xrandr --output DUMMY0 "
             "--mode 1024x768 gives the desktop's mode back once the server answers.",
             true},
        Case{"WithoutTheWatchdog", "0", -1,
             "the connection dropped, or another client had it killed; the server still answers); "
             "the display is left switched.",
             "xrandr --output DUMMY0 --mode 1024x768 gives the desktop's mode back.", false}),
    ShowName);

}  // namespace
