// End-to-end runs of the built stereotest under faults of the process, the
// terminal and the X connection: closed and broken standard streams, every
// signal that would end it, crashes, the terminal's stops, a server that
// takes the connection and never answers, and a burst of input before a
// quit. On Xorg with the dummy driver each case must end within a few
// seconds with the desktop's 1024x768 back and no process left behind.
//
// Arguments besides GoogleTest's: --stereotest=PATH (required), and
// --desktop=WxH, the mode that must hold before and after every run on a
// server that really switches modes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "picture_checks.h"
#include "process_watch.h"
#include "program_test.h"
#include "screen_grab.h"
#include "server_table.h"
#include "silent_x_server.h"
#include "x_display.h"

namespace {

// The servers its CTest entries give it (--server), and the tests that
// run on each.
const support::ServerRow kServers[] = {
    {"none", "*NoAnswer*"},
    {"xorg-streams", "*StandardStreams*"},
    {"xorg-signals", "*EndingSignal*:*CrashSignal*:FaultTest.*"},
    {"xorg-stops", "*StopSignal*"},
    {"xorg-burst", "*Burst*"},
};
STEREOTEST_SERVERS(kServers);

using support::Arguments;
using support::Child;
using support::ChildOptions;
using support::DescribeStatus;
using support::EnvChanges;
using support::kQuitLimit;
using support::kStartLimit;
using support::Now;
using support::SleepSeconds;
using support::Stream;

std::string SignalName(int sig) {
  if (sig >= SIGRTMIN && sig <= SIGRTMAX)
    return sig == SIGRTMAX ? "RTMAX" : "RTMIN_" + std::to_string(sig - SIGRTMIN);
  return sigabbrev_np(sig);
}

std::string SignalParamName(const ::testing::TestParamInfo<int>& info) {
  return SignalName(info.param);
}

// What one of the program's standard descriptors is at its start.
const Stream kOpen = Stream::kCaptured;      // stdin /dev/null; stdout and stderr a file
const Stream kClosed = Stream::kClosed;      // closed, as with 2>&-
const Stream kNoReader = Stream::kNoReader;  // a pipe whose reader has already gone
// stdout and stderr share a pipe that the test reads one line of, as head -1
const Stream kFirstLine = Stream::kSharedPipe;

struct Streams {
  Stream in = Stream::kCaptured, out = Stream::kCaptured, err = Stream::kCaptured;
};

ChildOptions Options(const Streams& streams, const EnvChanges& env) {
  ChildOptions options;
  options.in = streams.in;
  options.out = streams.out;
  options.err = streams.err;
  options.env = env;
  return options;
}

// Runs on Xorg with the dummy driver, from the desktop that --desktop names.
class FaultTest : public support::ShownProgramTest {
 protected:
  void TearDown() override {
    // A failed case must not leave the next one a program or 640x480.
    program_.Kill();
    EXPECT_EQ(support::LeftOver(5.0), "") << "processes left behind by the program";
    if (x_.CurrentMode().size != desktop_) support::RestoreMode(desktop_);
  }

  // Starts the program on the left eye and waits for its picture.
  void StartShowing(const Streams& streams, const EnvChanges& env = {}) {
    EnvChanges all = {{"STEREO_EMULATION", "left"}, {"STEREOTEST_WATCHDOG", "0"}};
    all.insert(all.end(), env.begin(), env.end());
    support::Shot shot;
    ShownProgramTest::StartShowing(Options(streams, all), support::kLeftShowing, &shot);
  }

  // Waits for the picture full screen again.
  void ExpectPictureBack() {
    support::Shot shot;
    std::string why;
    ASSERT_TRUE(support::WaitForPicture(x_, support::kLeftShowing, kStartLimit, &shot, &why))
        << "expected the picture full screen again: " << why;
    EXPECT_EQ(x_.CurrentMode().size, "640x480") << "the mode with the picture back";
  }

  bool CentreIsTheSquare() {
    support::Shot shot;
    std::string why;
    return support::GrabScreen(x_, &shot, &why) && shot.width > 320 && shot.height > 240 &&
           shot.At(320, 240) == support::kYellow;
  }

  // Waits for the end and checks status and the desktop mode.
  void ExpectEnd(double limit, int wantStatus, const char* what) {
    double took = 0;
    ASSERT_TRUE(program_.WaitForExit(limit, &took))
        << "expected it to end within " << limit << " s after " << what
        << ", but it still runs (state " << program_.State() << ")";
    const int status = program_.status();
    std::printf("%s: ended %.3f s after it, %s\n", what, took, DescribeStatus(status).c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == wantStatus)
        << "expected exit status " << wantStatus << " after " << what << ", got "
        << DescribeStatus(status) << "; messages:\n"
        << program_.err();
    EXPECT_EQ(x_.WaitForMode(desktop_, 2.0), desktop_) << "the mode after " << what;
  }
};

// ---- Standard streams -------------------------------------------------------

enum Ending { kByItself, kCtrlQ, kSigterm };

struct StreamCase {
  const char* name;
  Streams streams;
  const char* check;  // STEREOTEST_CHECK, or null
  Ending ending;
  int status;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class StandardStreams : public FaultTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StandardStreams, CannotHurt) {
  const StreamCase& c = GetParam();
  const EnvChanges env = {
      {"STEREO_EMULATION", "left"}, {"STEREOTEST_WATCHDOG", "0"}, {"STEREOTEST_CHECK", c.check}};
  if (c.ending == kByItself) {
    ASSERT_TRUE(program_.Start(Arguments().program, Options(c.streams, env)));
    ExpectEnd(kStartLimit, c.status, "the check");
    return;
  }
  StartShowing(c.streams, {{"STEREOTEST_CHECK", c.check}});
  if (HasFatalFailure()) return;
  EXPECT_TRUE(support::FramesAreDrawn(x_)) << "expected frames after the first one";
  if (c.streams.err == kFirstLine) {
    EXPECT_EQ(program_.ReadFirstLineAndClose(2.0), "stereotest: invalid enumerant");
    // Frames go on with nobody reading; the count of repeats comes at exit.
    SleepSeconds(0.5);
  }
  if (c.ending == kCtrlQ) {
    ASSERT_TRUE(support::PressKeys("ctrl+q"));
    ExpectEnd(kQuitLimit, c.status, "Ctrl-Q");
  } else {
    kill(program_.pid(), SIGTERM);
    ExpectEnd(kQuitLimit, c.status, "SIGTERM");
  }
}

Streams With(Stream in, Stream out, Stream err) {
  Streams s;
  s.in = in;
  s.out = out;
  s.err = err;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StandardStreams,
    ::testing::Values(
        StreamCase{"StderrClosed", With(kOpen, kOpen, kClosed), nullptr, kCtrlQ, 0},
        StreamCase{"StdinClosed", With(kClosed, kOpen, kOpen), nullptr, kCtrlQ, 0},
        StreamCase{"AllClosed", With(kClosed, kClosed, kClosed), nullptr, kCtrlQ, 0},
        StreamCase{"StderrWithoutReader", With(kOpen, kOpen, kNoReader), nullptr, kCtrlQ, 0},
        StreamCase{"StderrToStdoutThroughHeadOne", With(kOpen, kFirstLine, kFirstLine), nullptr,
                   kSigterm, 0},
        StreamCase{"StdoutClosedWithTheCheck", With(kOpen, kClosed, kOpen), "5", kByItself, 0},
        StreamCase{"AllClosedWithTheCheck", With(kClosed, kClosed, kClosed), "5", kByItself, 0},
        StreamCase{"StdoutWithoutReaderWithTheCheck", With(kOpen, kNoReader, kOpen), "5", kByItself,
                   0},
        // The status still tells the result: a quit before the check fails it.
        StreamCase{"StdoutWithoutReaderQuitBeforeTheCheck", With(kOpen, kNoReader, kOpen),
                   "999999999", kSigterm, 2}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

// ---- Signals ----------------------------------------------------------------

class EndingSignal : public FaultTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignal, QuitsAsSigtermDoes) {
  StartShowing({});
  if (HasFatalFailure()) return;
  kill(program_.pid(), GetParam());
  ExpectEnd(kQuitLimit, 0, ("SIG" + SignalName(GetParam())).c_str());
}

std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGHUP,    SIGINT,  SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT};
  for (int sig : {SIGRTMIN, SIGRTMIN + 1, SIGRTMAX - 1, SIGRTMAX}) signals.push_back(sig);
  return signals;
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::ValuesIn(EndingSignals()),
                         SignalParamName);

TEST_F(FaultTest, SigpipeIsIgnored) {
  StartShowing({});
  if (HasFatalFailure()) return;
  kill(program_.pid(), SIGPIPE);
  SleepSeconds(1.0);
  ASSERT_FALSE(program_.WaitForExit(0))
      << "SIGPIPE ended it: " << DescribeStatus(program_.status());
  EXPECT_TRUE(support::FramesAreDrawn(x_)) << "expected frames after SIGPIPE";
  ASSERT_TRUE(support::PressKeys("ctrl+q"));
  ExpectEnd(kQuitLimit, 0, "Ctrl-Q after SIGPIPE");
}

// Crashes keep their default action, and the watchdog gives the mode back.
class CrashSignal : public FaultTest, public ::testing::WithParamInterface<int> {};

TEST_P(CrashSignal, KeepsItsDefaultAction) {
  const int sig = GetParam();
  StartShowing({}, {{"STEREOTEST_WATCHDOG", "1"}});
  if (HasFatalFailure()) return;
  kill(program_.pid(), sig);
  ASSERT_TRUE(program_.WaitForExit(kQuitLimit)) << "still running after the signal";
  const int status = program_.status();
  // A sanitizer build may catch the signal itself, report and exit.
  const bool sanitizer = program_.err().find("Sanitizer:DEADLYSIGNAL") != std::string::npos;
  EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == sig) || sanitizer)
      << "expected it to end by SIG" << SignalName(sig) << ", got " << DescribeStatus(status);
  EXPECT_EQ(x_.WaitForMode(desktop_, 5.0), desktop_) << "the watchdog's restore";
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashSignal,
                         ::testing::Values(SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
                                           SIGSYS),
                         SignalParamName);

// ---- The terminal's stops ----------------------------------------------------

class StopSignal : public FaultTest, public ::testing::WithParamInterface<int> {
 protected:
  // Sends the stop; true once the program is stopped with the desktop back.
  void StopIt() {
    kill(program_.pid(), GetParam());
    const double deadline = Now() + kQuitLimit;
    while (program_.State() != 'T' && Now() < deadline) SleepSeconds(0.02);
    ASSERT_EQ(program_.State(), 'T') << "expected it stopped by SIG" << SignalName(GetParam());
    EXPECT_EQ(x_.CurrentMode().size, desktop_) << "the mode while it is stopped";
    EXPECT_FALSE(CentreIsTheSquare()) << "expected its window out of sight while stopped";
  }
};

TEST_P(StopSignal, GivesTheDesktopBackUntilContinued) {
  StartShowing({});
  if (HasFatalFailure()) return;
  StopIt();
  if (HasFatalFailure()) return;
  SleepSeconds(0.5);
  EXPECT_EQ(program_.State(), 'T') << "expected it to stay stopped";
  kill(program_.pid(), SIGCONT);
  ExpectPictureBack();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(support::FramesAreDrawn(x_)) << "expected fresh frames after SIGCONT";
  ASSERT_TRUE(support::PressKeys("ctrl+q"));
  ExpectEnd(kQuitLimit, 0, "Ctrl-Q after the stop");
}

TEST_P(StopSignal, AQuitWhileStoppedEndsWithoutTakingTheDisplay) {
  StartShowing({});
  if (HasFatalFailure()) return;
  StopIt();
  if (HasFatalFailure()) return;
  // As a shell's kill of a stopped job: SIGTERM, then SIGCONT.
  kill(program_.pid(), SIGTERM);
  kill(program_.pid(), SIGCONT);
  ExpectEnd(kQuitLimit, 0, "SIGTERM and SIGCONT while stopped");
  EXPECT_TRUE(program_.err().find("could not") == std::string::npos) << program_.err();
}

TEST_P(StopSignal, AKillWhileStoppedLeavesTheDesktop) {
  StartShowing({});
  if (HasFatalFailure()) return;
  StopIt();
  if (HasFatalFailure()) return;
  kill(program_.pid(), SIGKILL);
  ASSERT_TRUE(program_.WaitForExit(kQuitLimit));
  EXPECT_EQ(x_.CurrentMode().size, desktop_) << "a SIGKILL while stopped, with no watchdog";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         SignalParamName);

// ---- A burst of input --------------------------------------------------------

enum QuitAfterBurst { kBurstCtrlQ, kBurstSigint };

class Burst : public FaultTest, public ::testing::WithParamInterface<QuitAfterBurst> {};

TEST_P(Burst, TheQuitIsNotHeldUpByTheKeysBeforeIt) {
  StartShowing({});
  if (HasFatalFailure()) return;
  std::string keys = "--delay 0";
  for (int i = 0; i < 2000; ++i) keys += " a";
  const double start = Now();
  ASSERT_TRUE(support::PressKeys(keys));
  std::printf("2000 key presses sent in %.3f s\n", Now() - start);
  if (GetParam() == kBurstCtrlQ) {
    ASSERT_TRUE(support::PressKeys("ctrl+q"));
    ExpectEnd(kQuitLimit, 0, "Ctrl-Q behind 2000 keys");
  } else {
    kill(program_.pid(), SIGINT);
    ExpectEnd(kQuitLimit, 0, "SIGINT behind 2000 keys");
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, Burst, ::testing::Values(kBurstCtrlQ, kBurstSigint),
                         [](const ::testing::TestParamInfo<QuitAfterBurst>& info) {
                           return std::string(info.param == kBurstCtrlQ ? "CtrlQ" : "SIGINT");
                         });

// ---- A server that never answers ----------------------------------------------

class NoAnswer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Open()) << "no free display number for the fake"; }
  void Start() {
    ChildOptions options;
    options.env = {{"DISPLAY", server_.Name().c_str()},
                   {"WAYLAND_DISPLAY", nullptr},
                   {"STEREO_EMULATION", "left"}};
    ASSERT_TRUE(program_.Start(Arguments().program, options));
  }
  support::SilentXServer server_;
  Child program_;
};

TEST_F(NoAnswer, IsGivenUpOnWithinTenSecondsWithOneLine) {
  Start();
  double took = 0;
  ASSERT_TRUE(program_.WaitForExit(20.0, &took))
      << "expected it to give up on the server, but it still waits";
  const int status = program_.status();
  std::printf("gave up after %.2f s\n", took);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
      << "expected exit status 1, got " << DescribeStatus(status);
  EXPECT_GE(took, 8.0) << "expected it to wait for the server first";
  EXPECT_LE(took, 12.0) << "expected it to give up after 10 s";
  EXPECT_EQ(program_.err(), "stereotest: the X server at DISPLAY=" + server_.Name() +
                                " took the connection but did not answer within 10 s.\n")
      << "expected the one line naming the display, before any of the set-up's";
  EXPECT_EQ(program_.out(), "");
}

class NoAnswerSignal : public NoAnswer, public ::testing::WithParamInterface<int> {};

TEST_P(NoAnswerSignal, EndsTheWaitAtOnce) {
  Start();
  SleepSeconds(1.0);
  double took = 0;
  ASSERT_FALSE(program_.WaitForExit(0))
      << "it ended before the signal: " << DescribeStatus(program_.status()) << "; "
      << program_.err();
  kill(program_.pid(), GetParam());
  ASSERT_TRUE(program_.WaitForExit(2.0, &took))
      << "expected SIG" << SignalName(GetParam()) << " to end the wait at once";
  const int status = program_.status();
  std::printf("ended %.3f s after SIG%s\n", took, SignalName(GetParam()).c_str());
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam())
      << "expected the signal's own ending, got " << DescribeStatus(status);
}

INSTANTIATE_TEST_SUITE_P(Signals, NoAnswerSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         SignalParamName);

}  // namespace
