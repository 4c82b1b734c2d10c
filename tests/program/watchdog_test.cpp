// The display-mode watchdog on the real program, on Xorg with the dummy
// driver from a 1024x768 desktop: it runs by default, named for ps with
// nothing of the program's name; after SIGKILL, SIGSEGV or SIGABRT of the
// program the desktop's mode comes back and the watchdog ends, also when
// the program was started with its standard descriptors closed, and when
// pkill -9 or killall -9 with the program's name kill whatever they match
// in a PID namespace of the case's own; STEREOTEST_WATCHDOG=0 goes without
// it (a SIGKILL then leaves 640x480, or the cases above would prove
// nothing), and a value it does not know is refused; a start under its
// name by anyone but the program is refused, one whose program ended
// meanwhile says so; clean quits leave nothing behind. After every case:
// 1024x768, and no process of the program's left.
//
// The NoXRandR cases run on an Xvfb without XRandR, where the watchdog
// cannot watch: a default run says so and goes on, STEREOTEST_WATCHDOG=1
// refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "process_watch.h"
#include "program_test.h"
#include "server_table.h"
#include "wait_until.h"
#include "x_display.h"

namespace {

// The servers its CTest entries give it (--server), and the tests that
// run on each.
const support::ServerRow kServers[] = {
    {"xorg", "-NoXRandR.*"},
    {"xvfb-no-xrandr", "NoXRandR.*"},
};
STEREOTEST_SERVERS(kServers);

const double kLimit = 20.0;
const char kWatchdogName[] = "display-mode-guard";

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
  // What ps -e, top and pgrep show (the kernel keeps 15 characters), and
  // what ps -f shows: the name and the program's pid, nothing more.
  EXPECT_EQ(RunCommand("ps -o comm= -p " + id), "display-mode-gu\n");
  EXPECT_EQ(RunCommand("ps -o args= -p " + id),
            std::string(kWatchdogName) + " " + std::to_string(p.pid()) + "\n");
  EXPECT_EQ(support::ReadWholeFile("/proc/" + id + "/cmdline"),
            std::string(kWatchdogName) + '\0' + std::to_string(p.pid()) + '\0');
  EXPECT_NE(RunCommand("pgrep -x display-mode-gu").find(id + "\n"), std::string::npos);
  // What people kill a program by: its name, its command line.
  for (const char* pgrep : {"pgrep stereotest", "pgrep -f stereotest", "pgrep -x stereotest"}) {
    const std::string matched = "\n" + RunCommand(pgrep);
    EXPECT_EQ(matched.find("\n" + id + "\n"), std::string::npos) << pgrep << " matches it";
    EXPECT_NE(matched.find("\n" + std::to_string(p.pid()) + "\n"), std::string::npos)
        << pgrep << " misses the program";
  }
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
  pid_t watchdog = -1;
  EXPECT_TRUE(support::WaitUntil("one child process, the watchdog", 10.0, [&] {
    watchdog = support::WatchdogOf(p.pid());
    return watchdog > 0;
  }));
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

// The watchdog is started ahead, while the program loads its GL library,
// only where the run will switch: a run that switches nothing never has a
// watchdog, at any moment of its start. (Other children are not its: a
// sanitizer build's leak check runs in one at the end.)
struct UnswitchedCase {
  const char* name;
  std::vector<std::string> args;
  const char* watchdog;  // STEREOTEST_WATCHDOG, null for unset
};

class UnswitchedRun : public WatchdogTest, public ::testing::WithParamInterface<UnswitchedCase> {};

TEST_P(UnswitchedRun, NeverHasAWatchdog) {
  ChildOptions options =
      WithEnv({{"STEREO_EMULATION", "left"}, {"STEREOTEST_WATCHDOG", GetParam().watchdog}});
  options.args = GetParam().args;
  options.args.push_back("--check=1");
  Child p;
  ASSERT_TRUE(p.Start(Arguments().program, options));
  std::string seen;
  while (p.Running() && seen.empty()) {
    for (pid_t child : support::ChildrenOf(p.pid())) {
      const std::string line = support::Cmdline(child);
      if (line.rfind(kWatchdogName, 0) == 0)
        seen += " " + std::to_string(child) + " (" + line + ")";
    }
    usleep(1000);
  }
  const Result r = p.Wait(kLimit);
  EXPECT_EQ(seen, "") << "a watchdog of a run that switches nothing";
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.out, "left: ok\nright: ok\npresented: ok\n") << Describe(r);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, UnswitchedRun,
    ::testing::Values(UnswitchedCase{"InAWindow", {"--window"}, nullptr},
                      UnswitchedCase{"AtTheDesktopsMode", {"--mode=desktop"}, nullptr},
                      UnswitchedCase{"WithoutTheWatchdog", {}, "0"},
                      UnswitchedCase{"NoWatchdogOption", {"--no-watchdog"}, nullptr}),
    [](const ::testing::TestParamInfo<UnswitchedCase>& info) {
      return std::string(info.param.name);
    });

// A start refused at its switch (another program holds the screen) has
// started its watchdog ahead: that one ends without a word and without
// taking anything of the first program's, whose own watchdog still gives
// the display back after a SIGKILL.
TEST_F(WatchdogTest, OneStartedAheadOfARefusedStartEndsWithoutAWord) {
  pid_t watchdog = -1;
  Child first;
  StartFullScreen(&first, nullptr, &watchdog);
  ASSERT_GT(watchdog, 0) << "expected one child process, the watchdog";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Child second;
    ASSERT_TRUE(second.Start(Arguments().program, WithEnv({{"STEREO_EMULATION", "left"}})));
    const Result r = second.Wait(kLimit);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_EQ(r.err,
              "stereotest: SetFullScreen failed\nstereotest: invalid full-screen drawable: another "
              "stereotest (process " +
                  std::to_string(first.pid()) +
                  ") already runs full screen on screen 0 of X display " + getenv("DISPLAY") +
                  "; quit it first.\n")
        << Describe(r);
    // Its watchdog was collected before it ended: nothing came to the test.
    EXPECT_EQ(support::ChildrenOf(getpid()), std::vector<pid_t>{first.pid()});
  }
  EXPECT_EQ(support::WatchdogOf(first.pid()), watchdog) << "the first one's watchdog";
  kill(first.pid(), SIGKILL);
  EXPECT_TRUE(Ended(watchdog, 10.0)) << "the first one's watchdog outlived it";
  const Result r = first.Wait(kLimit);
  EXPECT_EQ(WaitForMode("1024x768", 5.0), "1024x768") << "after the first one's SIGKILL";
  EXPECT_NE(r.err.find("restored 1024x768"), std::string::npos) << Describe(r);
}

// A watchdog stopped by someone (SIGSTOP) cannot take the program's word
// that the display is back; the program gives the display back itself and
// ends the stopped watchdog at once rather than wait for it (2 s before).
TEST_F(WatchdogTest, AQuitWhileTheWatchdogIsStoppedDoesNotWaitForIt) {
  Child p;
  pid_t watchdog = -1;
  StartFullScreen(&p, nullptr, &watchdog);
  ASSERT_GT(watchdog, 0) << "expected the watchdog";
  usleep(300000);
  kill(watchdog, SIGSTOP);
  const double start = support::Now();
  kill(p.pid(), SIGTERM);
  ASSERT_TRUE(p.WaitForExit(kLimit));
  const double took = support::Now() - start;
  // Below the 2 s the program waits for a watchdog that runs; a quit itself
  // takes a fraction of a second.
  EXPECT_LT(took, 1.9) << "the quit waited for the stopped watchdog";
  const Result r = p.Wait(kLimit);
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(CurrentMode().size, "1024x768") << "right after the quit";
  EXPECT_TRUE(support::Ended(watchdog, 2.0)) << "the stopped watchdog was left";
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

// What stands on descriptor 3 when someone starts the binary under the
// watchdog's name.
enum class Fd3 { kClosed, kDevNull, kSocketFromTheParent };

struct NameCase {
  std::vector<std::string> args;  // after the name; "PARENT" stands for the test's pid
  Fd3 fd3;
  const char* name;
};

TEST_F(WatchdogTest, ItsNameIsRefusedFromAnyoneButTheProgram) {
  const NameCase cases[] = {
      {{"PARENT"}, Fd3::kClosed, "alone"},
      {{"PARENT"}, Fd3::kDevNull, "with a file on descriptor 3"},
      // The parent made the socket pair and is named, as the program
      // would be, but the parent is not the program.
      {{"PARENT"}, Fd3::kSocketFromTheParent, "with a socket from its parent"},
      {{"PARENT", "more"}, Fd3::kSocketFromTheParent, "with another argument after"},
      {{}, Fd3::kSocketFromTheParent, "without the pid"},
      {{"1"}, Fd3::kSocketFromTheParent, "naming another process"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    int sv[2] = {-1, -1};
    ChildOptions options = WithEnv({{"STEREO_EMULATION", "left"}, {"NAME", kWatchdogName}});
    // bash's exec -a starts it under that name, as the program does.
    options.args = {"-c", "exec -a \"$NAME\" \"$0\" \"$@\"", Arguments().program};
    for (const std::string& arg : c.args)
      options.args.push_back(arg == "PARENT" ? std::to_string(getpid()) : arg);
    if (c.fd3 == Fd3::kDevNull) {
      sv[0] = open("/dev/null", O_RDWR);
      options.descriptors = {{3, sv[0]}};
    }
    if (c.fd3 == Fd3::kSocketFromTheParent) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
      options.descriptors = {{3, sv[1]}};
    }
    const Result r = support::Run("/bin/bash", options, 5.0);
    for (int fd : sv)
      if (fd >= 0) close(fd);
    EXPECT_FALSE(r.timedOut) << "still running after 5 s; stderr:\n" << r.err;
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_EQ(r.err,
              "display-mode-guard: this is stereotest's display-mode watchdog, which only the "
              "program itself starts; run stereotest instead (stereotest --help lists its "
              "options).\n")
        << Describe(r);
    EXPECT_EQ(CurrentMode().size, "1024x768");
  }
  // Its old argument is no more than an unknown option.
  const Result r = support::RunProgram({"--stereotest-xrr-watchdog"});
  EXPECT_EQ(r.status, 64) << Describe(r);
}

// A program that ends while it starts its watchdog, as a kill at that
// moment does: the watchdog, reparented, says that in its own words.
void StartAWatchdogWhoseProgramEnds() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) _exit(2);
  const pid_t program = getpid();
  const pid_t watchdog = fork();
  if (watchdog < 0) _exit(2);
  if (watchdog > 0) _exit(0);
  while (getppid() == program) usleep(1000);
  dup2(sv[1], 3);
  const std::string pid = std::to_string(program);
  execl(Arguments().program.c_str(), kWatchdogName, pid.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

TEST_F(WatchdogTest, OneWhoseProgramEndedWhileStartingItSaysSo) {
  Child p;
  ASSERT_TRUE(p.StartFunction(StartAWatchdogWhoseProgramEnds));
  const pid_t program = p.pid();
  EXPECT_EQ(p.Wait(kLimit).status, 0);
  // The watchdog came to the test, which collects it.
  EXPECT_EQ(support::LeftOver(5.0), "");
  EXPECT_EQ(p.err(), "display-mode-guard: the program (process " + std::to_string(program) +
                         ") ended while it started its display-mode watchdog; there is nothing "
                         "to watch.\n");
}

// ---- What people kill a stuck program with -------------------------------

// Each command, run in a PID namespace of its own, kills whatever it
// matches there: only the program, never its watchdog, which then gives
// the desktop back. The namespace's first process (which the kernel's end
// of the namespace would take everything with) names the program only
// through the environment, so that no pattern matches it, and waits for
// the watchdog to have ended.
class OutOfReach : public WatchdogTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OutOfReach, ThePatternKillsOnlyTheProgramAndTheDesktopComesBack) {
  const std::string go = ::testing::TempDir() + "/out-of-reach-go-" + std::to_string(getpid());
  unlink(go.c_str());
  ChildOptions options = WithEnv({{"STEREO_EMULATION", "left"},
                                  {"STEREOTEST_WATCHDOG", nullptr},
                                  {"PROG", Arguments().program.c_str()},
                                  {"GO", go.c_str()},
                                  {"KILL_COMMAND", GetParam()}});
  options.args = {"--pid",
                  "--fork",
                  "--mount-proc",
                  "/bin/sh",
                  "-c",
                  "\"$PROG\" & "
                  "while [ ! -e \"$GO\" ]; do sleep 0.05; done; "
                  "$KILL_COMMAND; "
                  "for i in $(seq 200); do "
                  "  grep -qs display-mode /proc/[0-9]*/comm || exit 0; sleep 0.05; "
                  "done; exit 3"};
  Child ns;
  ASSERT_TRUE(ns.Start("/usr/bin/unshare", options));
  ASSERT_EQ(WaitForMode("640x480", 10.0), "640x480") << "the program's mode";
  usleep(300000);
  {
    FILE* f = std::fopen(go.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  const Result r = ns.Wait(kLimit);
  unlink(go.c_str());
  EXPECT_EQ(r.status, 0) << "the watchdog did not end after " << GetParam() << ": " << Describe(r);
  EXPECT_EQ(WaitForMode("1024x768", 5.0), "1024x768") << "after " << GetParam();
  EXPECT_NE(r.err.find("stereotest watchdog: the program ended without giving the display back; "
                       "restored 1024x768."),
            std::string::npos)
      << Describe(r);
}

INSTANTIATE_TEST_SUITE_P(Commands, OutOfReach,
                         ::testing::Values("pkill -9 stereotest", "pkill -9 -f stereotest",
                                           "killall -9 stereotest"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name;
                           for (const char* c = info.param; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// ---- No XRandR on the display ------------------------------------------

class NoXRandR : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(support::LeftOver(5.0), "") << "processes left behind"; }
};

TEST_F(NoXRandR, ADefaultRunSaysSoOnceAndGoesOn) {
  Child p;
  ASSERT_TRUE(p.Start(Arguments().program,
                      WithEnv({{"STEREO_EMULATION", "left"}, {"STEREOTEST_WATCHDOG", nullptr}})));
  // Once it has said so, it runs on without a child for the watchdog.
  EXPECT_TRUE(support::WaitUntil("the line that it runs without the watchdog", 10.0, [&] {
    return p.err().find("running without the display-mode watchdog") != std::string::npos;
  })) << p.err();
  EXPECT_TRUE(support::HoldsFor("no child process", 3.0, [&] {
    return support::ChildrenOf(p.pid()).empty();
  })) << "a watchdog where it cannot watch";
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
