// Quit signals as people and their tools send them, on Xorg with the dummy
// driver from a 1024x768 desktop: a terminal closed under the program
// (tmux's kill-server: the kernel's hang-up and the shell's copy of it), a
// run ended by timeout (the program signalled, then its process group),
// each twenty times, with and without the watchdog; a program started with
// its quit signals blocked by its parent; and a start where the watchdog
// cannot be started (a low process limit of an ordinary user), which
// switches nothing. Every quit gives the desktop's mode back itself and
// ends with status 0, no "second quit signal" among its lines.
#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "messages.h"
#include "process_watch.h"
#include "program_test.h"
#include "server_table.h"
#include "wait_until.h"
#include "x_display.h"

namespace {

// The servers its CTest entries give it (--server), and the tests that
// run on each.
const support::ServerRow kServers[] = {
    {"xorg", "-*TerminalClosed.*"},
    {"xorg-terminal", "*TerminalClosed.*"},
};
STEREOTEST_SERVERS(kServers);

using support::Arguments;
using support::Child;
using support::ChildOptions;
using support::CurrentMode;
using support::Describe;
using support::Joined;
using support::Result;
using support::WaitForMode;

const int kRounds = 20;
const double kLimit = 20.0;

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool HasTool(const char* name) {
  return system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

class QuitSignals : public support::DesktopModeKeptTest {};

// A quit's lines: none of the program's own beyond Mesa's per-frame one.
void ExpectAQuit(int round, const std::string& how, int status, const std::string& err) {
  EXPECT_EQ(status, 0) << "round " << round << ": " << how << "\n" << err;
  const std::vector<std::string> own = support::UnexpectedLines(err);
  EXPECT_TRUE(own.empty()) << "round " << round << ": unexpected lines:\n" << Joined(own);
  // The program gives the mode back before it ends: no watchdog's restore
  // is waited for.
  EXPECT_EQ(CurrentMode().size, "1024x768") << "round " << round << ", right after it ended";
}

// ---- A terminal closed ------------------------------------------------------

class TerminalClosed : public QuitSignals, public ::testing::WithParamInterface<const char*> {};

// An interactive shell in tmux runs the program in the foreground through a
// script that notes the program's status; kill-server closes the terminal.
TEST_P(TerminalClosed, EveryRoundQuitsWithTheModeGivenBack) {
  if (!HasTool("tmux")) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh --test)";
  char dirTemplate[] = "/tmp/stereotest-terminal.XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  const std::string socket = "stereotest-" + std::to_string(getpid());
  const std::string tmux = "tmux -f /dev/null -L " + socket;
  // Whichever way the case ends: no terminal server, no folder left.
  struct CleanUp {
    std::string commands;
    ~CleanUp() {
      if (system(commands.c_str()) != 0)
        std::fprintf(stderr, "clean-up: %s failed\n", commands.c_str());
    }
  } cleanUp{tmux + " kill-server 2>/dev/null; rm -rf " + Quoted(dir)};
  {
    std::ofstream script(dir + "/run.sh");
    script << "trap 'echo hang-up >>" << dir << "/status' HUP\n"
           << "rm -f " << dir << "/status\n"
           << "STEREO_EMULATION=left STEREOTEST_WATCHDOG=" << GetParam() << " "
           << Quoted(Arguments().program) << " 2>" << dir << "/err\n"
           << "echo \"status $?\" >>" << dir << "/status\n";
  }
  for (int round = 1; round <= kRounds && !HasFailure(); ++round) {
    unlink((dir + "/status").c_str());
    ASSERT_EQ(system((tmux + " new-session -d -x 80 -y 24 'bash --norc --noprofile -i'").c_str()),
              0);
    ASSERT_EQ(system((tmux + " send-keys " + Quoted("bash " + dir + "/run.sh") + " Enter").c_str()),
              0);
    ASSERT_EQ(WaitForMode("640x480", 15.0), "640x480") << "round " << round << ": no switch";
    usleep(300000);
    system((tmux + " kill-server").c_str());
    std::string status;
    support::WaitUntil(
        "the program's status in " + dir + "/status", kLimit,
        [&] {
          status = support::ReadWholeFile(dir + "/status");
          return status.find("status ") != std::string::npos;
        },
        0.02);
    const size_t at = status.find("status ");
    ASSERT_NE(at, std::string::npos) << "round " << round << ": the program did not end";
    ExpectAQuit(round, status, std::atoi(status.c_str() + at + 7),
                support::ReadWholeFile(dir + "/err"));
  }
}

INSTANTIATE_TEST_SUITE_P(Watchdogs, TerminalClosed, ::testing::Values("", "0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(*info.param ? "WithoutTheWatchdog"
                                                          : "WithTheWatchdog");
                         });

// ---- timeout -----------------------------------------------------------------

// timeout signals the program, then the process group it made for it.
TEST_F(QuitSignals, TimeoutRunsWithoutTheWatchdogQuitWithTheModeGivenBack) {
  if (!HasTool("timeout")) GTEST_SKIP() << "timeout is not installed";
  const std::string timeout = support::RunCommand("command -v timeout | tr -d '\\n'");
  for (int round = 1; round <= kRounds && !HasFailure(); ++round) {
    ChildOptions options;
    options.args = {"--preserve-status", "2", Arguments().program, "--no-watchdog"};
    options.env = {{"STEREO_EMULATION", "left"}};
    const Result r = support::Run(timeout, options, kLimit);
    ExpectAQuit(round, Describe(r), r.status, r.err);
  }
}

// ---- Signals blocked by the parent ------------------------------------------

int sBlocked = 0;
bool sIgnoreSigint = false;
void BlockTheSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sBlocked);
  if (sIgnoreSigint) {
    sigaddset(&set, SIGINT);
    signal(SIGINT, SIG_IGN);
  }
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

// Starts the program with sBlocked's signal blocked (and SIGINT ignored
// where sIgnoreSigint says) and waits until it has switched.
void StartWithTheMask(Child* p) {
  ChildOptions options;
  options.env = {{"STEREO_EMULATION", "left"}};
  options.prepare = BlockTheSignal;
  ASSERT_TRUE(p->Start(Arguments().program, options));
  ASSERT_EQ(WaitForMode("640x480", 15.0), "640x480");
  usleep(300000);
}

class BlockedAtStart : public QuitSignals, public ::testing::WithParamInterface<int> {};

TEST_P(BlockedAtStart, TheSignalQuits) {
  sBlocked = GetParam();
  sIgnoreSigint = false;
  Child p;
  StartWithTheMask(&p);
  if (HasFatalFailure()) return;
  kill(p.pid(), GetParam());
  const bool ended = p.WaitForExit(support::kQuitLimit);
  EXPECT_TRUE(ended) << "the signal did not reach it";
  const Result r = p.Wait(kLimit);
  ExpectAQuit(1, Describe(r), r.status, r.err);
}

INSTANTIATE_TEST_SUITE_P(Signals, BlockedAtStart, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string("SIG") + sigabbrev_np(info.param);
                         });

// An ignored SIGINT is the parent's choice and stays (a script's background
// job), also where the mask blocked it; SIGTERM, blocked too, still quits.
TEST_F(QuitSignals, AnIgnoredSigintStaysIgnoredWhenTheMaskIsUnblocked) {
  sBlocked = SIGTERM;
  sIgnoreSigint = true;
  Child p;
  StartWithTheMask(&p);
  if (HasFatalFailure()) return;
  kill(p.pid(), SIGINT);
  EXPECT_FALSE(p.WaitForExit(1.5)) << "an ignored SIGINT ended it";
  kill(p.pid(), SIGTERM);
  EXPECT_TRUE(p.WaitForExit(support::kQuitLimit)) << "SIGTERM did not reach it";
  const Result r = p.Wait(kLimit);
  ExpectAQuit(1, Describe(r), r.status, r.err);
}

// A SIGTERM already pending while blocked is taken at the start, before
// anything is switched: it ends the program as SIGTERM does.
void BlockAndRaiseSigterm() {
  sBlocked = SIGTERM;
  sIgnoreSigint = false;
  BlockTheSignal();
  raise(SIGTERM);
}

TEST_F(QuitSignals, APendingBlockedSigtermEndsItBeforeTheSwitch) {
  ChildOptions options;
  options.env = {{"STEREO_EMULATION", "left"}};
  options.prepare = BlockAndRaiseSigterm;
  const Result r = support::Run(Arguments().program, options, kLimit);
  EXPECT_EQ(r.signal, SIGTERM) << Describe(r);
  EXPECT_EQ(CurrentMode().size, "1024x768");
}

// ---- No watchdog, no switch ----------------------------------------------------

uid_t sUser = 0;
void BecomeTheUser() {
  setgroups(0, nullptr);
  if (setgid(sUser) != 0 || setuid(sUser) != 0) _exit(126);
}
void BecomeTheUserWithTenProcesses() {
  const rlimit ten = {10, 10};
  setrlimit(RLIMIT_NPROC, &ten);
  BecomeTheUser();
}

// Whether any process runs as uid: the process limit counts them all.
bool UserHasProcesses(uid_t uid) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return true;
  bool any = false;
  while (const dirent* entry = readdir(proc)) {
    struct stat info;
    if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9' &&
        stat((std::string("/proc/") + entry->d_name).c_str(), &info) == 0 && info.st_uid == uid)
      any = true;
  }
  closedir(proc);
  return any;
}

// The process limit does not bind root: the program runs as an ordinary
// user of its own (a user id that no account and no process has, so that
// nothing else counts against its limit), under a limit of ten processes
// (threads count), where no watchdog can be started.
TEST_F(QuitSignals, WhereTheWatchdogCannotBeStartedNothingIsSwitched) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as another user";
  sUser = 0;
  for (uid_t uid = 61000 + static_cast<uid_t>(getpid() % 2000); uid < 64000; ++uid) {
    if (getpwuid(uid) == nullptr && !UserHasProcesses(uid)) {
      sUser = uid;
      break;
    }
  }
  if (sUser == 0) GTEST_SKIP() << "no unused user id between 61000 and 64000";
  // The build's folders must let others in.
  ChildOptions probe;
  probe.prepare = BecomeTheUser;
  probe.args = {"--version"};
  const Result version = support::Run(Arguments().program, probe, kLimit);
  if (version.status != 0)
    GTEST_SKIP() << "user " << sUser << " cannot run " << Arguments().program << ": "
                 << Describe(version);

  Child p;
  ChildOptions options;
  options.env = {{"STEREO_EMULATION", "left"}};
  options.prepare = BecomeTheUserWithTenProcesses;
  ASSERT_TRUE(p.Start(Arguments().program, options));
  std::string seen = "1024x768";
  // Every mode seen until it ends.
  support::WaitUntil(
      "the program's end", kLimit,
      [&] {
        const std::string size = CurrentMode().size;
        if (size != "1024x768") seen = size;
        return !p.Running();
      },
      0.02);
  const Result r = p.Wait(1.0);
  EXPECT_EQ(seen, "1024x768") << "it switched without a watchdog";
  EXPECT_EQ(r.status, 1) << Describe(r);
  const std::string line =
      support::LineStartingWith(r.err, "stereotest: invalid full-screen drawable: ");
  EXPECT_NE(line.find("the display-mode watchdog could not be started (no process for it: "),
            std::string::npos)
      << Describe(r);
  EXPECT_NE(line.find("--no-watchdog"), std::string::npos) << line;
  EXPECT_NE(line.find("--mode=desktop"), std::string::npos) << line;
}

}  // namespace
