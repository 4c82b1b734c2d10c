// STEREOTEST_WATCHDOG on Xorg with the dummy driver, from a 1024x768
// desktop: after SIGKILL, SIGSEGV or SIGABRT of the running program the
// desktop's mode comes back and the watchdog ends; without the watchdog a
// SIGKILL leaves 640x480 (the cases above would otherwise prove nothing);
// a clean quit by Ctrl-C to the program's group, and a self-check run,
// leave 1024x768 and no watchdog behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "agl_test_support.h"
#include "program_runner.h"

namespace {

const double kLimit = 20.0;

std::string Describe(const runner::Result& r) {
  return "status " + std::to_string(r.status) + ", signal " + std::to_string(r.signal) +
         (r.timedOut ? ", timed out" : "") + "\nstdout:\n" + r.out + "stderr:\n" + r.err;
}

// Polls xrandr until it reports mode, for at most seconds; the last mode seen.
std::string WaitForMode(const std::string& mode, double seconds) {
  const double deadline = runner::Now() + seconds;
  std::string now;
  while ((now = agltest::XrandrCurrentMode()) != mode && runner::Now() < deadline) usleep(100000);
  return now;
}

struct ProcStat {
  pid_t ppid = -1, pgid = -1;
  char state = '?';
};

bool ReadStat(pid_t pid, ProcStat* stat) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  return std::sscanf(text.c_str() + close + 1, " %c %d %d", &stat->state, &stat->ppid,
                     &stat->pgid) == 3;
}

// The processes whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> found;
  DIR* dir = opendir("/proc");
  if (!dir) return found;
  while (dirent* entry = readdir(dir)) {
    const pid_t candidate = static_cast<pid_t>(std::atoi(entry->d_name));
    ProcStat stat;
    if (candidate > 0 && ReadStat(candidate, &stat) && stat.ppid == pid) found.push_back(candidate);
  }
  closedir(dir);
  return found;
}

// True once the process is gone or a zombie, within seconds.
bool Ended(pid_t pid, double seconds) {
  const double deadline = runner::Now() + seconds;
  for (;;) {
    // Orphans come to this test, a subreaper: collect them.
    waitpid(pid, nullptr, WNOHANG);
    ProcStat stat;
    if (!ReadStat(pid, &stat) || stat.state == 'Z') return true;
    if (runner::Now() >= deadline) return false;
    usleep(50000);
  }
}

class WatchdogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    ASSERT_EQ(agltest::XrandrCurrentMode(), "1024x768") << "the desktop mode before the run";
  }
  void TearDown() override {
    // A failed case must not leave the next one at 640x480.
    if (agltest::XrandrCurrentMode() != "1024x768") agltest::RunCommand("xrandr -s 1024x768");
  }

  // Starts the program full screen and finds its watchdog, if it has one.
  runner::Program StartFullScreen(const char* watchdog, pid_t* watchdogPid) {
    runner::Program p = runner::Start(
        STEREOTEST_PROGRAM, {{"STEREO_EMULATION", "left"}, {"STEREOTEST_WATCHDOG", watchdog}});
    EXPECT_EQ(WaitForMode("640x480", 10.0), "640x480") << "the program's mode";
    const std::vector<pid_t> children = ChildrenOf(p.pid);
    *watchdogPid = children.size() == 1 ? children[0] : -1;
    return p;
  }
};

class CrashTest : public WatchdogTest, public ::testing::WithParamInterface<int> {};

TEST_P(CrashTest, TheDesktopModeComesBackAndTheWatchdogEnds) {
  const int sig = GetParam();
  pid_t watchdog = -1;
  const runner::Program p = StartFullScreen("1", &watchdog);
  ASSERT_GT(watchdog, 0) << "expected one child process, the watchdog";
  ProcStat program, dog;
  ASSERT_TRUE(ReadStat(p.pid, &program) && ReadStat(watchdog, &dog));
  EXPECT_NE(dog.pgid, program.pgid) << "the watchdog shares the program's process group";

  kill(p.pid, sig);
  const runner::Result r = runner::Wait(p, kLimit);
  // A sanitizer build catches SIGSEGV itself, reports and exits.
  const bool sanitizerEnded = r.err.find("Sanitizer:DEADLYSIGNAL") != std::string::npos;
  EXPECT_TRUE(r.signal == sig || sanitizerEnded)
      << "expected the program to end by " << strsignal(sig) << ", got " << Describe(r);
  EXPECT_EQ(WaitForMode("1024x768", 5.0), "1024x768") << "after " << strsignal(sig);
  EXPECT_TRUE(Ended(watchdog, 5.0)) << "the watchdog outlived the program";
  EXPECT_NE(r.err.find("restored 1024x768"), std::string::npos) << Describe(r);
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashTest, ::testing::Values(SIGKILL, SIGSEGV, SIGABRT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

TEST_F(WatchdogTest, WithoutItAKillLeavesTheProgramsMode) {
  pid_t watchdog = -1;
  const runner::Program p = StartFullScreen("0", &watchdog);
  EXPECT_EQ(watchdog, -1) << "a child process without STEREOTEST_WATCHDOG";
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
  EXPECT_TRUE(Ended(watchdog, 0.0)) << "a watchdog is left behind";
  EXPECT_EQ(r.err.find("watchdog"), std::string::npos) << "the watchdog acted: " << Describe(r);
}

TEST_F(WatchdogTest, ASelfCheckRunGivesTheDisplayBackAndLeavesNoWatchdog) {
  runner::Program p = runner::Start(STEREOTEST_PROGRAM, {{"STEREO_EMULATION", "side-by-side"},
                                                         {"STEREOTEST_WATCHDOG", "1"},
                                                         {"STEREOTEST_CHECK", "5"}});
  const runner::Result r = runner::Wait(p, kLimit);
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out, "left: ok\nright: ok\n") << Describe(r);
  EXPECT_EQ(agltest::XrandrCurrentMode(), "1024x768");
  EXPECT_TRUE(ChildrenOf(getpid()).empty()) << "a watchdog came to the test as an orphan";
  EXPECT_EQ(r.err.find("watchdog"), std::string::npos) << "the watchdog acted: " << Describe(r);
}

TEST_F(WatchdogTest, AnUnknownValueIsRefusedBeforeTheSwitch) {
  const runner::Result r = runner::Run(
      STEREOTEST_PROGRAM, {{"STEREO_EMULATION", "left"}, {"STEREOTEST_WATCHDOG", "yes"}}, kLimit);
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("STEREOTEST_WATCHDOG is 'yes'"), std::string::npos) << Describe(r);
  EXPECT_EQ(agltest::XrandrCurrentMode(), "1024x768");
}

}  // namespace
