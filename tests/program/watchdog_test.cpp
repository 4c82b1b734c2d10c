// The display-mode watchdog on the real program, on Xorg with the dummy
// driver from a 1024x768 desktop: it runs by default, named for ps; after
// SIGKILL, SIGSEGV or SIGABRT of the program the desktop's mode comes back
// and the watchdog ends, also when the program was started with its
// standard descriptors closed; STEREOTEST_WATCHDOG=0 goes without it (a
// SIGKILL then leaves 640x480, or the cases above would prove nothing),
// and a value it does not know is refused; its private argument is refused
// from the command line; clean quits leave nothing behind. After every
// case: 1024x768, and no process of the program's left.
//
// The NoXRandR cases run on an Xvfb without XRandR, where the watchdog
// cannot watch: a default run says so and goes on, STEREOTEST_WATCHDOG=1
// refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "process_watch.h"
#include "program_test.h"
#include "x_display.h"

namespace {

const double kLimit = 20.0;
const char kWatchdogArgument[] = "--stereotest-xrr-watchdog";

using support::Arguments;
using support::Child;
using support::ChildOptions;
using support::CurrentMode;
using support::Describe;
using support::Ended;
using support::EnvChanges;
using support::Result;
using support::RunCommand;
using support::WaitForMode;

ChildOptions WithEnv(const EnvChanges& env) {
  ChildOptions options;
  options.env = env;
  return options;
}

class WatchdogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CurrentMode().size, "1024x768") << "the desktop mode before the run";
  }
  void TearDown() override {
    const std::string left = support::LeftOver(5.0);
    EXPECT_EQ(left, "") << "processes left behind";
    // A failed case must not leave the next one at 640x480.
    if (CurrentMode().size != "1024x768") support::RestoreMode("1024x768");
  }

  // Starts the program full screen and finds its watchdog, if it has one.
  void StartFullScreen(Child* p, const char* watchdog, pid_t* watchdogPid) {
    p->Start(Arguments().program,
             WithEnv({{"STEREO_EMULATION", "left"}, {"STEREOTEST_WATCHDOG", watchdog}}));
    EXPECT_EQ(WaitForMode("640x480", 10.0), "640x480") << "the program's mode";
    *watchdogPid = support::WatchdogOf(p->pid());
  }
};

struct CrashCase {
  int sig;
  const char* watchdog;  // STEREOTEST_WATCHDOG, null for unset
  const char* name;
};

class CrashTest : public WatchdogTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashTest, TheDesktopModeComesBackAndTheWatchdogEnds) {
  const int sig = GetParam().sig;
  pid_t watchdog = -1;
  Child p;
  StartFullScreen(&p, GetParam().watchdog, &watchdog);
  ASSERT_GT(watchdog, 0) << "expected one child process, the watchdog";
  support::ProcStat program, dog;
  ASSERT_TRUE(support::ReadStat(p.pid(), &program) && support::ReadStat(watchdog, &dog));
  EXPECT_NE(dog.pgid, program.pgid) << "the watchdog shares the program's process group";

  kill(p.pid(), sig);
  // The watchdog's message is read once it has ended.
  EXPECT_TRUE(Ended(watchdog, 10.0)) << "the watchdog outlived the program";
  const Result r = p.Wait(kLimit);
  // A sanitizer build catches SIGSEGV itself, reports and exits.
  const bool sanitizerEnded = r.err.find("Sanitizer:DEADLYSIGNAL") != std::string::npos;
  EXPECT_TRUE(r.signal == sig || sanitizerEnded)
      << "expected the program to end by " << strsignal(sig) << ", got " << Describe(r);
  EXPECT_EQ(WaitForMode("1024x768", 5.0), "1024x768") << "after " << strsignal(sig);
  EXPECT_NE(r.err.find("restored 1024x768"), std::string::npos) << Describe(r);
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashTest,
                         ::testing::Values(CrashCase{SIGKILL, nullptr, "SIGKILL_unset"},
                                           CrashCase{SIGKILL, "", "SIGKILL_empty"},
                                           CrashCase{SIGKILL, "1", "SIGKILL_on"},
                                           CrashCase{SIGSEGV, nullptr, "SIGSEGV_unset"},
                                           CrashCase{SIGABRT, nullptr, "SIGABRT_unset"}),
                         [](const ::testing::TestParamInfo<CrashCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(WatchdogTest, RunsByDefaultUnderItsOwnNames) {
  pid_t watchdog = -1;
  Child p;
  StartFullScreen(&p, nullptr, &watchdog);
  ASSERT_GT(watchdog, 0) << "expected one child process, the watchdog";
  const std::string id = std::to_string(watchdog);
  // What ps -e, top and pgrep show, and what ps -f shows.
  EXPECT_EQ(RunCommand("ps -o comm= -p " + id), "stereotest-wdog\n");
  EXPECT_EQ(RunCommand("ps -o args= -p " + id).rfind("stereotest-watchdog ", 0), 0u)
      << support::Cmdline(watchdog);
  EXPECT_NE(RunCommand("pgrep -x stereotest-wdog").find(id + "\n"), std::string::npos);
  // Nothing of the program's but the socket to it.
  EXPECT_EQ(support::Descriptor(watchdog, 0), "/dev/null");
  EXPECT_EQ(support::Descriptor(watchdog, 1), "/dev/null");
  EXPECT_EQ(support::Descriptor(watchdog, 3).rfind("socket:", 0), 0u);

  kill(p.pid(), SIGTERM);
  const Result r = p.Wait(kLimit);
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(CurrentMode().size, "1024x768");
  EXPECT_TRUE(Ended(watchdog, 2.0)) << "the watchdog outlived a clean quit";
  EXPECT_EQ(r.err.find("watchdog"), std::string::npos) << "the watchdog acted: " << Describe(r);
}

TEST_F(WatchdogTest, WithTheStandardDescriptorsClosedItStillRestores) {
  ChildOptions options = WithEnv({{"STEREO_EMULATION", "left"}, {"STEREOTEST_WATCHDOG", nullptr}});
  options.in = options.out = options.err = support::Stream::kClosed;
  Child p;
  ASSERT_TRUE(p.Start(Arguments().program, options));
  EXPECT_EQ(WaitForMode("640x480", 10.0), "640x480") << "the program's mode";
  // Some frames, and with them the program's messages, go by first.
  usleep(500000);
  const pid_t watchdog = support::WatchdogOf(p.pid());
  EXPECT_GT(watchdog, 0) << "expected one child process, the watchdog";
  if (watchdog > 0) {
    EXPECT_EQ(support::Descriptor(watchdog, 3).rfind("socket:", 0), 0u);
  }
  p.Kill();
  EXPECT_EQ(WaitForMode("1024x768", 5.0), "1024x768") << "after SIGKILL";
  if (watchdog > 0) {
    EXPECT_TRUE(Ended(watchdog, 5.0)) << "the watchdog outlived the program";
  }
}

TEST_F(WatchdogTest, WithoutItAKillLeavesTheProgramsMode) {
  pid_t watchdog = -1;
  Child p;
  StartFullScreen(&p, "0", &watchdog);
  EXPECT_TRUE(support::ChildrenOf(p.pid()).empty()) << "a child process with STEREOTEST_WATCHDOG=0";
  kill(p.pid(), SIGKILL);
  p.Wait(kLimit);
  EXPECT_EQ(WaitForMode("1024x768", 2.0), "640x480");
}

TEST_F(WatchdogTest, CtrlCToTheProgramsGroupQuitsCleanlyAndLeavesNoWatchdog) {
  pid_t watchdog = -1;
  Child p;
  StartFullScreen(&p, "1", &watchdog);
  ASSERT_GT(watchdog, 0) << "expected one child process, the watchdog";
  // As the terminal does: the whole foreground group.
  kill(-p.pid(), SIGINT);
  const Result r = p.Wait(kLimit);
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(CurrentMode().size, "1024x768");
  EXPECT_TRUE(Ended(watchdog, 2.0)) << "a watchdog is left behind";
  EXPECT_EQ(r.err.find("watchdog"), std::string::npos) << "the watchdog acted: " << Describe(r);
}

TEST_F(WatchdogTest, ASelfCheckRunGivesTheDisplayBackAndLeavesNoWatchdog) {
  const Result r = support::Run(Arguments().program,
                                WithEnv({{"STEREO_EMULATION", "side-by-side"},
                                         {"STEREOTEST_WATCHDOG", nullptr},
                                         {"STEREOTEST_CHECK", "5"}}),
                                kLimit);
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out, "left: ok\nright: ok\npresented: ok\n") << Describe(r);
  EXPECT_EQ(CurrentMode().size, "1024x768");
  EXPECT_EQ(r.err.find("watchdog"), std::string::npos) << "the watchdog acted: " << Describe(r);
}

TEST_F(WatchdogTest, AnUnknownValueIsRefusedBeforeTheSwitch) {
  for (const char* value : {"yes", "2", "true", " 1", "00", "on"}) {
    SCOPED_TRACE(std::string("STEREOTEST_WATCHDOG='") + value + "'");
    const Result r = support::Run(
        Arguments().program,
        WithEnv({{"STEREO_EMULATION", "left"}, {"STEREOTEST_WATCHDOG", value}}), kLimit);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_EQ(r.err.rfind("stereotest: SetFullScreen failed\n", 0), 0u) << Describe(r);
    EXPECT_NE(r.err.find(std::string("STEREOTEST_WATCHDOG is '") + value + "'"), std::string::npos)
        << Describe(r);
    EXPECT_EQ(CurrentMode().size, "1024x768");
  }
}

// What stands on the watchdog's descriptor 3 when a user gives its argument.
enum class Fd3 { kClosed, kDevNull, kSocketFromTheParent };

struct ArgumentCase {
  std::vector<const char*> args;
  Fd3 fd3;
  const char* name;
};

TEST_F(WatchdogTest, ItsArgumentIsRefusedFromTheCommandLine) {
  const ArgumentCase cases[] = {
      {{kWatchdogArgument}, Fd3::kClosed, "alone"},
      {{kWatchdogArgument}, Fd3::kDevNull, "with a file on descriptor 3"},
      // The parent made the socket pair, as the program does, but the
      // parent is not the program.
      {{kWatchdogArgument}, Fd3::kSocketFromTheParent, "with a socket from its parent"},
      {{kWatchdogArgument, "more"}, Fd3::kSocketFromTheParent, "with another argument after"},
      {{"-v", kWatchdogArgument}, Fd3::kClosed, "after another argument"},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.name);
    int sv[2] = {-1, -1};
    ChildOptions options = WithEnv({{"STEREO_EMULATION", "left"}});
    options.args.assign(c.args.begin(), c.args.end());
    if (c.fd3 == Fd3::kDevNull) {
      sv[0] = open("/dev/null", O_RDWR);
      options.descriptors = {{3, sv[0]}};
    }
    if (c.fd3 == Fd3::kSocketFromTheParent) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
      options.descriptors = {{3, sv[1]}};
    }
    const Result r = support::Run(Arguments().program, options, 5.0);
    for (int fd : sv)
      if (fd >= 0) close(fd);
    EXPECT_FALSE(r.timedOut) << "still running after 5 s; stderr:\n" << r.err;
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find(kWatchdogArgument), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("none of the program's options"), std::string::npos) << r.err;
    EXPECT_EQ(CurrentMode().size, "1024x768");
  }
}

// ---- No XRandR on the display ------------------------------------------

class NoXRandR : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(support::LeftOver(5.0), "") << "processes left behind"; }
};

TEST_F(NoXRandR, ADefaultRunSaysSoOnceAndGoesOn) {
  Child p;
  ASSERT_TRUE(p.Start(Arguments().program,
                      WithEnv({{"STEREO_EMULATION", "left"}, {"STEREOTEST_WATCHDOG", nullptr}})));
  usleep(3000000);
  EXPECT_TRUE(support::ChildrenOf(p.pid()).empty()) << "a watchdog where it cannot watch";
  kill(p.pid(), SIGTERM);
  const Result r = p.Wait(kLimit);
  EXPECT_EQ(r.status, 0) << Describe(r);
  size_t lines = 0;
  for (size_t at = r.err.find("watchdog"); at != std::string::npos;
       at = r.err.find("watchdog", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << Describe(r);
  EXPECT_NE(r.err.find("stereotest: running without the display-mode watchdog (the display has no "
                       "XRandR 1.2 or later)"),
            std::string::npos)
      << Describe(r);
}

TEST_F(NoXRandR, AskedForExplicitlyItIsRefused) {
  const Result r =
      support::Run(Arguments().program,
                   WithEnv({{"STEREO_EMULATION", "left"}, {"STEREOTEST_WATCHDOG", "1"}}), kLimit);
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("stereotest: SetFullScreen failed\n"), std::string::npos) << Describe(r);
  EXPECT_NE(r.err.find("STEREOTEST_WATCHDOG=1 could not start: the display has no XRandR 1.2"),
            std::string::npos)
      << Describe(r);
}

}  // namespace
