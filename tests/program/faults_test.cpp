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
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "agl_test_support.h"
#include "child_process.h"

namespace {

std::string gProgram;
std::string gDesktop = "1024x768";

// Generous bounds: a user expects a quit within a second or two.
const double kQuitLimit = 5.0;
const double kStartLimit = 15.0;

const Rgb kYellow = SquareOf(0);  // the left eye's square

void SleepSeconds(double s) { usleep(static_cast<useconds_t>(s * 1e6)); }

std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  if (WIFSTOPPED(status)) return std::string("stopped by ") + strsignal(WSTOPSIG(status));
  return "wait status " + std::to_string(status);
}

std::string SignalName(int sig) {
  if (sig >= SIGRTMIN && sig <= SIGRTMAX)
    return sig == SIGRTMAX ? "RTMAX" : "RTMIN_" + std::to_string(sig - SIGRTMIN);
  return sigabbrev_np(sig);
}

std::string SignalParamName(const ::testing::TestParamInfo<int>& info) {
  return SignalName(info.param);
}

// ---- The program as a child process ---------------------------------------

// What one of the program's standard descriptors is at its start.
enum Stream {
  kOpen,       // stdin /dev/null; stdout and stderr a file the test reads
  kClosed,     // closed, as with 2>&-
  kNoReader,   // a pipe whose reader has already gone
  kFirstLine,  // stdout and stderr share a pipe that the test reads one line of, as head -1
};

struct Streams {
  Stream in = kOpen, out = kOpen, err = kOpen;
};

class Program {
 public:
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    Kill();
    if (reader_ >= 0) close(reader_);
    for (const std::string& path : {outPath_, errPath_})
      if (!path.empty()) unlink(path.c_str());
  }

  bool Start(const Streams& streams, const runner::EnvChanges& env) {
    int source[3] = {-1, -1, -1};
    int pipeEnds[2] = {-1, -1};
    const Stream kinds[3] = {streams.in, streams.out, streams.err};
    for (int fd = 0; fd < 3; ++fd) {
      switch (kinds[fd]) {
        case kOpen: {
          if (fd == 0) {
            source[fd] = open("/dev/null", O_RDONLY);
          } else {
            char path[] = "/tmp/stereotest-faults.XXXXXX";
            source[fd] = mkstemp(path);
            (fd == 1 ? outPath_ : errPath_) = path;
          }
          break;
        }
        case kClosed:
          break;
        case kNoReader: {
          int ends[2];
          if (pipe(ends) != 0) return false;
          close(ends[0]);
          source[fd] = ends[1];
          break;
        }
        case kFirstLine: {
          if (pipeEnds[0] < 0 && pipe(pipeEnds) != 0) return false;
          source[fd] = pipeEnds[1];
          break;
        }
      }
    }
    pid_ = fork();
    if (pid_ == 0) {
      // A process group of its own, with the test as the parent in another
      // group: the terminal's stops are not ignored for it, as they are in
      // an orphaned group.
      setpgid(0, 0);
      // Everything else as a shell starts a program: signals at their
      // defaults, none blocked; no core files of a hundred megabytes.
      for (int sig = 1; sig <= SIGRTMAX; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      const rlimit noCore = {0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      // Sources sit above 2, so each dup2 leaves the others in place.
      for (int fd = 0; fd < 3; ++fd) {
        if (source[fd] >= 0)
          dup2(source[fd], fd);
        else
          close(fd);
      }
      close_range(3, ~0U, 0);
      for (const auto& change : env) {
        if (change.second)
          setenv(change.first.c_str(), change.second, 1);
        else
          unsetenv(change.first.c_str());
      }
      execl(gProgram.c_str(), gProgram.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int fd = 0; fd < 3; ++fd)
      if (source[fd] >= 0 && source[fd] != pipeEnds[1]) close(source[fd]);
    if (pipeEnds[1] >= 0) close(pipeEnds[1]);
    reader_ = pipeEnds[0];
    return pid_ > 0;
  }

  pid_t pid() const { return pid_; }

  // Ends a program that still runs, as a test that failed half-way must.
  void Kill() {
    if (pid_ <= 0 || exited_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    exited_ = true;
  }

  // The first line on the shared pipe, read within seconds; the pipe is
  // then closed, as head -1 does.
  std::string ReadFirstLineAndClose(double seconds) {
    std::string line;
    const double deadline = runner::Now() + seconds;
    while (reader_ >= 0 && runner::Now() < deadline) {
      pollfd p = {reader_, POLLIN, 0};
      if (poll(&p, 1, 50) != 1) continue;
      char c;
      if (read(reader_, &c, 1) != 1 || c == '\n') break;
      line += c;
    }
    if (reader_ >= 0) close(reader_);
    reader_ = -1;
    return line;
  }

  // True once it has exited within limit seconds, with the wait status and
  // the seconds waited.
  bool WaitForExit(double limit, int* status, double* took = nullptr) {
    const double start = runner::Now();
    while (!exited_) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        exited_ = true;
        break;
      }
      if (runner::Now() - start > limit) return false;
      SleepSeconds(0.005);
    }
    if (took) *took = runner::Now() - start;
    if (status) *status = status_;
    return true;
  }

  // The state letter of /proc/PID/stat ('T' when stopped), '?' when gone.
  char State() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
  }

  std::string err() const { return errPath_.empty() ? "" : runner::ReadFile(errPath_); }
  std::string out() const { return outPath_.empty() ? "" : runner::ReadFile(outPath_); }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  int reader_ = -1;
  std::string outPath_, errPath_;
};

// ---- The screen -----------------------------------------------------------

std::string WaitForMode(const std::string& mode, double seconds) {
  const double deadline = runner::Now() + seconds;
  std::string now;
  while ((now = agltest::XrandrCurrentMode()) != mode && runner::Now() < deadline)
    SleepSeconds(0.05);
  return now;
}

bool CentreIsTheSquare() {
  agltest::Screen screen;
  std::string why;
  return agltest::CaptureScreen(&screen, &why) && screen.width > 320 && screen.height > 240 &&
         screen.At(320, 240) == kYellow;
}

// Waits for the full-screen mode and the left eye's square in its middle.
bool WaitForPicture(double seconds) {
  const double deadline = runner::Now() + seconds;
  while (runner::Now() < deadline) {
    if (agltest::XrandrCurrentMode() == "640x480" && CentreIsTheSquare()) return true;
    SleepSeconds(0.05);
  }
  return false;
}

// True when the top-left 640x480 changes between shots: frames are drawn.
bool FramesAreDrawn() {
  agltest::Screen first;
  std::string why;
  if (!agltest::CaptureScreen(&first, &why)) return false;
  for (int shot = 0; shot < 5; ++shot) {
    SleepSeconds(0.13 + 0.04 * shot);
    agltest::Screen next;
    if (!agltest::CaptureScreen(&next, &why) || next.width != first.width) return false;
    int changed = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) changed += !(first.At(x, y) == next.At(x, y));
    if (changed > 500) return true;
  }
  return false;
}

bool Key(const std::string& keys) { return std::system(("xdotool key " + keys).c_str()) == 0; }

// The processes whose parent is this test.
std::vector<pid_t> Children() {
  std::vector<pid_t> found;
  DIR* dir = opendir("/proc");
  if (!dir) return found;
  const std::string self = std::to_string(getpid());
  while (dirent* entry = readdir(dir)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    char state = 0;
    int ppid = 0;
    if (close != std::string::npos &&
        std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid())
      found.push_back(pid);
  }
  closedir(dir);
  return found;
}

// True once no process is left that the program started (this test is a
// subreaper: its orphans, a watchdog among them, come here), within seconds.
bool NoProcessLeft(double seconds) {
  const double deadline = runner::Now() + seconds;
  for (;;) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (Children().empty()) return true;
    if (runner::Now() >= deadline) return false;
    SleepSeconds(0.05);
  }
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(agltest::XrandrCurrentMode(), gDesktop) << "the desktop mode before the run";
  }
  void TearDown() override {
    // A failed case must not leave the next one a program or 640x480.
    program_.Kill();
    EXPECT_TRUE(NoProcessLeft(5.0)) << "processes left behind by the program";
    // xrandr -s scales the screen's size in millimetres with the mode and
    // rounds it down; after a few, the overlay's font is sized for a
    // screen of a millimetre or two. The dots per inch are set again.
    if (agltest::XrandrCurrentMode() != gDesktop)
      agltest::RunCommand(("xrandr -s " + gDesktop + " && xrandr --dpi 96").c_str());
  }

  // Starts the program on the left eye and waits for its picture.
  void StartShowing(const Streams& streams, const runner::EnvChanges& env = {}) {
    runner::EnvChanges all = {{"STEREO_EMULATION", "left"}, {"STEREOTEST_WATCHDOG", "0"}};
    all.insert(all.end(), env.begin(), env.end());
    ASSERT_TRUE(program_.Start(streams, all));
    ASSERT_TRUE(WaitForPicture(kStartLimit))
        << "expected the picture full screen within " << kStartLimit << " s; mode "
        << agltest::XrandrCurrentMode() << ", messages:\n"
        << program_.err();
  }

  // Waits for the end and checks status and the desktop mode.
  void ExpectEnd(double limit, int wantStatus, const char* what) {
    int status = 0;
    double took = 0;
    ASSERT_TRUE(program_.WaitForExit(limit, &status, &took))
        << "expected it to end within " << limit << " s after " << what
        << ", but it still runs (state " << program_.State() << ")";
    std::printf("%s: ended %.3f s after it, %s\n", what, took, DescribeStatus(status).c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == wantStatus)
        << "expected exit status " << wantStatus << " after " << what << ", got "
        << DescribeStatus(status) << "; messages:\n"
        << program_.err();
    EXPECT_EQ(WaitForMode(gDesktop, 2.0), gDesktop) << "the mode after " << what;
  }

  Program program_;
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
  runner::EnvChanges env = {
      {"STEREO_EMULATION", "left"}, {"STEREOTEST_WATCHDOG", "0"}, {"STEREOTEST_CHECK", c.check}};
  if (c.ending == kByItself) {
    ASSERT_TRUE(program_.Start(c.streams, env));
    ExpectEnd(kStartLimit, c.status, "the check");
    return;
  }
  StartShowing(c.streams, {{"STEREOTEST_CHECK", c.check}});
  if (HasFatalFailure()) return;
  EXPECT_TRUE(FramesAreDrawn()) << "expected frames after the first one";
  if (c.streams.err == kFirstLine) {
    EXPECT_EQ(program_.ReadFirstLineAndClose(2.0), "stereotest: invalid enumerant");
    // Frames go on with nobody reading; the count of repeats comes at exit.
    SleepSeconds(0.5);
  }
  if (c.ending == kCtrlQ) {
    ASSERT_TRUE(Key("ctrl+q"));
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
  int status = 0;
  ASSERT_FALSE(program_.WaitForExit(0, &status)) << "SIGPIPE ended it: " << DescribeStatus(status);
  EXPECT_TRUE(FramesAreDrawn()) << "expected frames after SIGPIPE";
  ASSERT_TRUE(Key("ctrl+q"));
  ExpectEnd(kQuitLimit, 0, "Ctrl-Q after SIGPIPE");
}

// Crashes keep their default action, and the watchdog gives the mode back.
class CrashSignal : public FaultTest, public ::testing::WithParamInterface<int> {};

TEST_P(CrashSignal, KeepsItsDefaultAction) {
  const int sig = GetParam();
  StartShowing({}, {{"STEREOTEST_WATCHDOG", "1"}});
  if (HasFatalFailure()) return;
  kill(program_.pid(), sig);
  int status = 0;
  ASSERT_TRUE(program_.WaitForExit(kQuitLimit, &status)) << "still running after the signal";
  // A sanitizer build may catch the signal itself, report and exit.
  const bool sanitizer = program_.err().find("Sanitizer:DEADLYSIGNAL") != std::string::npos;
  EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == sig) || sanitizer)
      << "expected it to end by SIG" << SignalName(sig) << ", got " << DescribeStatus(status);
  EXPECT_EQ(WaitForMode(gDesktop, 5.0), gDesktop) << "the watchdog's restore";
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
    const double deadline = runner::Now() + kQuitLimit;
    while (program_.State() != 'T' && runner::Now() < deadline) SleepSeconds(0.02);
    ASSERT_EQ(program_.State(), 'T') << "expected it stopped by SIG" << SignalName(GetParam());
    EXPECT_EQ(agltest::XrandrCurrentMode(), gDesktop) << "the mode while it is stopped";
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
  ASSERT_TRUE(WaitForPicture(kStartLimit))
      << "expected the picture full screen again, mode " << agltest::XrandrCurrentMode();
  EXPECT_TRUE(FramesAreDrawn()) << "expected fresh frames after SIGCONT";
  ASSERT_TRUE(Key("ctrl+q"));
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
  int status = 0;
  ASSERT_TRUE(program_.WaitForExit(kQuitLimit, &status));
  EXPECT_EQ(agltest::XrandrCurrentMode(), gDesktop) << "a SIGKILL while stopped, with no watchdog";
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
  const double start = runner::Now();
  ASSERT_TRUE(Key(keys));
  std::printf("2000 key presses sent in %.3f s\n", runner::Now() - start);
  if (GetParam() == kBurstCtrlQ) {
    ASSERT_TRUE(Key("ctrl+q"));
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

// A Unix socket where X clients look for display N, listening and never
// writing, as a stopped or frozen server. The display number is reserved
// with the lock file X servers take, so that none starts on it meanwhile.
class FakeServer {
 public:
  bool Open() {
    mkdir("/tmp/.X11-unix", 01777);
    for (int n = 180; n < 280 && display_ < 0; ++n) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
      if (fd < 0) continue;
      char pid[16];
      const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
      if (write(fd, pid, static_cast<size_t>(length)) != length) {
        close(fd);
        unlink(lock.c_str());
        continue;
      }
      close(fd);
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
      sockaddr_un address = {};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
      socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
      if (socket_ >= 0 &&
          bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          listen(socket_, 16) == 0) {
        display_ = n;
        lock_ = lock;
        path_ = path;
      } else {
        if (socket_ >= 0) close(socket_);
        socket_ = -1;
        unlink(lock.c_str());
      }
    }
    return display_ >= 0;
  }
  ~FakeServer() {
    if (socket_ >= 0) close(socket_);
    if (!path_.empty()) unlink(path_.c_str());
    if (!lock_.empty()) unlink(lock_.c_str());
  }
  std::string Name() const { return ":" + std::to_string(display_); }

 private:
  int display_ = -1;
  int socket_ = -1;
  std::string lock_, path_;
};

class NoAnswer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Open()) << "no free display number for the fake"; }
  void Start() {
    ASSERT_TRUE(program_.Start({}, {{"DISPLAY", server_.Name().c_str()},
                                    {"WAYLAND_DISPLAY", nullptr},
                                    {"STEREO_EMULATION", "left"}}));
  }
  FakeServer server_;
  Program program_;
};

TEST_F(NoAnswer, IsGivenUpOnWithinTenSecondsWithOneLine) {
  Start();
  int status = 0;
  double took = 0;
  ASSERT_TRUE(program_.WaitForExit(20.0, &status, &took))
      << "expected it to give up on the server, but it still waits";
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
  int status = 0;
  double took = 0;
  ASSERT_FALSE(program_.WaitForExit(0, &status))
      << "it ended before the signal: " << DescribeStatus(status) << "; " << program_.err();
  kill(program_.pid(), GetParam());
  ASSERT_TRUE(program_.WaitForExit(2.0, &status, &took))
      << "expected SIG" << SignalName(GetParam()) << " to end the wait at once";
  std::printf("ended %.3f s after SIG%s\n", took, SignalName(GetParam()).c_str());
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam())
      << "expected the signal's own ending, got " << DescribeStatus(status);
}

INSTANTIATE_TEST_SUITE_P(Signals, NoAnswerSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         SignalParamName);

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.compare(0, 13, "--stereotest=") == 0) gProgram = arg.substr(13);
    if (arg.compare(0, 10, "--desktop=") == 0) gDesktop = arg.substr(10);
  }
  if (gProgram.empty()) {
    std::fprintf(stderr, "faults_test: --stereotest=PATH is required\n");
    return 2;
  }
  // Orphans come here, a watchdog left behind among them.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  return RUN_ALL_TESTS();
}
