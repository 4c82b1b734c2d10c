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
#include <sys/prctl.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "process_watch.h"

namespace {

const double kLimit = 20.0;
const char kWatchdogArgument[] = "--stereotest-xrr-watchdog";

using watch::Describe;
using watch::Ended;
using watch::WaitForMode;

class WatchdogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    ASSERT_EQ(agltest::XrandrCurrentMode(), "1024x768") << "the desktop mode before the run";
  }
  void TearDown() override {
    const std::string left = watch::LeftOver(5.0);
    EXPECT_EQ(left, "") << "processes left behind";
    // A failed case must not leave the next one at 640x480.
    if (agltest::XrandrCurrentMode() != "1024x768") agltest::RunCommand("xrandr -s 1024x768");
  }

  // Starts the program full screen and finds its watchdog, if it has one.
  runner::Program StartFullScreen(const char* watchdog, pid_t* watchdogPid) {
    runner::Program p = runner::Start(
        STEREOTEST_PROGRAM, {{"STEREO_EMULATION", "left"}, {"STEREOTEST_WATCHDOG", watchdog}});
    EXPECT_EQ(WaitForMode("640x480", 10.0), "640x480") << "the program's mode";
    *watchdogPid = watch::WatchdogOf(p.pid);
    return p;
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
  const runner::Program p = StartFullScreen(GetParam().watchdog, &watchdog);
  ASSERT_GT(watchdog, 0) << "expected one child process, the watchdog";
  watch::ProcStat program, dog;
  ASSERT_TRUE(watch::ReadStat(p.pid, &program) && watch::ReadStat(watchdog, &dog));
  EXPECT_NE(dog.pgid, program.pgid) << "the watchdog shares the program's process group";

  kill(p.pid, sig);
  // The watchdog's message is read once it has ended.
  EXPECT_TRUE(Ended(watchdog, 10.0)) << "the watchdog outlived the program";
  const runner::Result r = runner::Wait(p, kLimit);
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
  const runner::Program p = StartFullScreen(nullptr, &watchdog);
  ASSERT_GT(watchdog, 0) << "expected one child process, the watchdog";
  const std::string id = std::to_string(watchdog);
  // What ps -e, top and pgrep show, and what ps -f shows.
  EXPECT_EQ(agltest::RunCommand(("ps -o comm= -p " + id).c_str()), "stereotest-wdog\n");
  EXPECT_EQ(agltest::RunCommand(("ps -o args= -p " + id).c_str()).rfind("stereotest-watchdog ", 0),
            0u)
      << watch::Cmdline(watchdog);
  EXPECT_NE(agltest::RunCommand("pgrep -x stereotest-wdog").find(id + "\n"), std::string::npos);
  // Nothing of the program's but the socket to it.
  EXPECT_EQ(watch::Descriptor(watchdog, 0), "/dev/null");
  EXPECT_EQ(watch::Descriptor(watchdog, 1), "/dev/null");
  EXPECT_EQ(watch::Descriptor(watchdog, 3).rfind("socket:", 0), 0u);

  kill(p.pid, SIGTERM);
  const runner::Result r = runner::Wait(p, kLimit);
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(agltest::XrandrCurrentMode(), "1024x768");
  EXPECT_TRUE(Ended(watchdog, 2.0)) << "the watchdog outlived a clean quit";
  EXPECT_EQ(r.err.find("watchdog"), std::string::npos) << "the watchdog acted: " << Describe(r);
}

TEST_F(WatchdogTest, WithTheStandardDescriptorsClosedItStillRestores) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    close(0);
    close(1);
    close(2);
    setenv("STEREO_EMULATION", "left", 1);
    unsetenv("STEREOTEST_WATCHDOG");
    execl(STEREOTEST_PROGRAM, STEREOTEST_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitForMode("640x480", 10.0), "640x480") << "the program's mode";
  // Some frames, and with them the program's messages, go by first.
  usleep(500000);
  const pid_t watchdog = watch::WatchdogOf(pid);
  EXPECT_GT(watchdog, 0) << "expected one child process, the watchdog";
  if (watchdog > 0) {
    EXPECT_EQ(watch::Descriptor(watchdog, 3).rfind("socket:", 0), 0u);
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WaitForMode("1024x768", 5.0), "1024x768") << "after SIGKILL";
  if (watchdog > 0) {
    EXPECT_TRUE(Ended(watchdog, 5.0)) << "the watchdog outlived the program";
  }
}

TEST_F(WatchdogTest, WithoutItAKillLeavesTheProgramsMode) {
  pid_t watchdog = -1;
  const runner::Program p = StartFullScreen("0", &watchdog);
  EXPECT_TRUE(watch::ChildrenOf(p.pid).empty()) << "a child process with STEREOTEST_WATCHDOG=0";
  kill(p.pid, SIGKILL);
  runner::Wait(p, kLimit);
  EXPECT_EQ(WaitForMode("1024x768", 2.0), "640x480");
}

TEST_F(WatchdogTest, CtrlCToTheProgramsGroupQuitsCleanlyAndLeavesNoWatchdog) {
  pid_t watchdog = -1;
  const runner::Program p = StartFullScreen("1", &watchdog);
  ASSERT_GT(watchdog, 0) << "expected one child process, the watchdog";
  // As the terminal does: the whole foreground group.
  kill(-p.pid, SIGINT);
  const runner::Result r = runner::Wait(p, kLimit);
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(agltest::XrandrCurrentMode(), "1024x768");
  EXPECT_TRUE(Ended(watchdog, 2.0)) << "a watchdog is left behind";
  EXPECT_EQ(r.err.find("watchdog"), std::string::npos) << "the watchdog acted: " << Describe(r);
}

TEST_F(WatchdogTest, ASelfCheckRunGivesTheDisplayBackAndLeavesNoWatchdog) {
  runner::Program p = runner::Start(STEREOTEST_PROGRAM, {{"STEREO_EMULATION", "side-by-side"},
                                                         {"STEREOTEST_WATCHDOG", nullptr},
                                                         {"STEREOTEST_CHECK", "5"}});
  const runner::Result r = runner::Wait(p, kLimit);
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out, "left: ok\nright: ok\npresented: ok\n") << Describe(r);
  EXPECT_EQ(agltest::XrandrCurrentMode(), "1024x768");
  EXPECT_EQ(r.err.find("watchdog"), std::string::npos) << "the watchdog acted: " << Describe(r);
}

TEST_F(WatchdogTest, AnUnknownValueIsRefusedBeforeTheSwitch) {
  for (const char* value : {"yes", "2", "true", " 1", "00", "on"}) {
    SCOPED_TRACE(std::string("STEREOTEST_WATCHDOG='") + value + "'");
    const runner::Result r = runner::Run(
        STEREOTEST_PROGRAM, {{"STEREO_EMULATION", "left"}, {"STEREOTEST_WATCHDOG", value}}, kLimit);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_EQ(r.err.rfind("stereotest: SetFullScreen failed\n", 0), 0u) << Describe(r);
    EXPECT_NE(r.err.find(std::string("STEREOTEST_WATCHDOG is '") + value + "'"), std::string::npos)
        << Describe(r);
    EXPECT_EQ(agltest::XrandrCurrentMode(), "1024x768");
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
    if (c.fd3 == Fd3::kSocketFromTheParent) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    }
    char err[] = "/tmp/stereotest-err.XXXXXX";
    const int errFd = mkstemp(err);
    const double start = runner::Now();
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(errFd, 2);
      if (c.fd3 == Fd3::kClosed) close(3);
      if (c.fd3 == Fd3::kDevNull) dup2(open("/dev/null", O_RDWR), 3);
      if (c.fd3 == Fd3::kSocketFromTheParent) dup2(sv[1], 3);
      std::vector<char*> argv = {const_cast<char*>(STEREOTEST_PROGRAM)};
      for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
      argv.push_back(nullptr);
      setenv("STEREO_EMULATION", "left", 1);
      execv(STEREOTEST_PROGRAM, argv.data());
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    close(errFd);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && runner::Now() - start < 5.0)
      usleep(20000);
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    const std::string text = runner::ReadFile(err);
    unlink(err);
    for (int fd : sv)
      if (fd >= 0) close(fd);
    EXPECT_NE(done, 0) << "still running after 5 s; stderr:\n" << text;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
    EXPECT_NE(text.find(kWatchdogArgument), std::string::npos) << text;
    EXPECT_NE(text.find("takes no arguments"), std::string::npos) << text;
    EXPECT_EQ(agltest::XrandrCurrentMode(), "1024x768");
  }
}

// ---- No XRandR on the display ------------------------------------------

class NoXRandR : public ::testing::Test {
 protected:
  void SetUp() override { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  void TearDown() override { EXPECT_EQ(watch::LeftOver(5.0), "") << "processes left behind"; }
};

TEST_F(NoXRandR, ADefaultRunSaysSoOnceAndGoesOn) {
  runner::Program p = runner::Start(
      STEREOTEST_PROGRAM, {{"STEREO_EMULATION", "left"}, {"STEREOTEST_WATCHDOG", nullptr}});
  usleep(3000000);
  EXPECT_TRUE(watch::ChildrenOf(p.pid).empty()) << "a watchdog where it cannot watch";
  kill(p.pid, SIGTERM);
  const runner::Result r = runner::Wait(p, kLimit);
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
  const runner::Result r = runner::Run(
      STEREOTEST_PROGRAM, {{"STEREO_EMULATION", "left"}, {"STEREOTEST_WATCHDOG", "1"}}, kLimit);
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("stereotest: SetFullScreen failed\n"), std::string::npos) << Describe(r);
  EXPECT_NE(r.err.find("STEREOTEST_WATCHDOG=1 could not start: the display has no XRandR 1.2"),
            std::string::npos)
      << Describe(r);
}

}  // namespace
