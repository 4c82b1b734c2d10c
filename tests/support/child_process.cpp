#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace support {

namespace {

// A file for one captured stream; its descriptor, or -1.
int CaptureFile(const char* stream, std::string* path) {
  char name[64];
  std::snprintf(name, sizeof name, "/tmp/stereotest-%s.XXXXXX", stream);
  const int fd = mkstemp(name);
  if (fd >= 0) *path = name;
  return fd;
}

// In the child, between fork and exec: the descriptors it keeps, at their
// numbers (targets), and with others the rest closed.
void PlaceDescriptors(std::vector<std::pair<int, int>> moves, bool others) {
  int highest = 2;
  for (const auto& m : moves) highest = std::max(highest, m.first);
  // First out of the way of every target, so that no dup2 overwrites a
  // source still to be placed.
  for (auto& m : moves) m.second = fcntl(m.second, F_DUPFD, highest + 1);
  for (const auto& m : moves) dup2(m.second, m.first);
  if (!others) {
    for (const auto& m : moves) close(m.second);
    return;
  }
  for (int fd = 0; fd <= highest; ++fd) {
    bool kept = false;
    for (const auto& m : moves) kept = kept || m.first == fd;
    if (!kept) close(fd);
  }
  close_range(static_cast<unsigned>(highest) + 1, ~0U, 0);
}

}  // namespace

Child::~Child() {
  Kill();
  if (reader_ >= 0) close(reader_);
  for (const std::string& path : {outPath_, errPath_})
    if (!path.empty()) unlink(path.c_str());
}

bool Child::Start(const std::string& path, const ChildOptions& options) {
  return Launch(path, nullptr, options);
}

bool Child::StartFunction(void (*body)(), const ChildOptions& options) {
  return Launch("", body, options);
}

bool Child::Launch(const std::string& path, void (*body)(), const ChildOptions& options) {
  int source[3] = {-1, -1, -1};
  int shared[2] = {-1, -1};
  const Stream kinds[3] = {options.in, options.out, options.err};
  for (int fd = 0; fd < 3; ++fd) {
    switch (kinds[fd]) {
      case Stream::kCaptured: {
        if (fd == 0)
          source[fd] = open("/dev/null", O_RDONLY);
        else
          source[fd] = CaptureFile(fd == 1 ? "out" : "err", fd == 1 ? &outPath_ : &errPath_);
        break;
      }
      case Stream::kClosed:
        break;
      case Stream::kNoReader: {
        int ends[2];
        if (pipe(ends) != 0) return false;
        close(ends[0]);
        source[fd] = ends[1];
        break;
      }
      case Stream::kSharedPipe: {
        if (shared[0] < 0 && pipe(shared) != 0) return false;
        source[fd] = shared[1];
        break;
      }
    }
  }
  std::vector<std::pair<int, int>> moves = options.descriptors;
  for (int fd = 0; fd < 3; ++fd)
    if (source[fd] >= 0) moves.push_back({fd, source[fd]});
  std::vector<std::string> words = {path};
  words.insert(words.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);

  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // A process group of its own, with the test as the parent in another
    // group: the terminal's stops are not ignored for it, as they are in
    // an orphaned group.
    setpgid(0, 0);
    // Crash tests would otherwise leave core files of a hundred megabytes.
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // A copy of the test goes on with the test's libraries, whose
    // descriptors and signal handlers stay as they are.
    if (!body) {
      for (int sig = 1; sig <= SIGRTMAX; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
    }
    PlaceDescriptors(moves, !body);
    // In a sanitizer build LeakSanitizer's tally of suppressed reports
    // would stand among the program's messages; real reports still do.
    if (const char* lsan = getenv("LSAN_OPTIONS"))
      setenv("LSAN_OPTIONS", (std::string(lsan) + ":print_suppressions=0").c_str(), 1);
    for (const auto& change : options.env) {
      if (change.second)
        setenv(change.first.c_str(), change.second, 1);
      else
        unsetenv(change.first.c_str());
    }
    if (options.prepare) options.prepare();
    if (body) {
      body();
      std::exit(0);
    }
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  if (pid_ > 0) setpgid(pid_, pid_);
  for (int fd = 0; fd < 3; ++fd)
    if (source[fd] >= 0 && source[fd] != shared[1]) close(source[fd]);
  if (shared[1] >= 0) close(shared[1]);
  reader_ = shared[0];
  return pid_ > 0;
}

bool Child::Running() {
  if (pid_ <= 0 || ended_) return false;
  const pid_t done = waitpid(pid_, &status_, WNOHANG);
  // -1: collected elsewhere (a test that collects every child of its own).
  if (done == pid_ || (done < 0 && errno == ECHILD)) ended_ = true;
  return !ended_;
}

bool Child::WaitForExit(double limit, double* took) {
  if (pid_ <= 0) return false;
  const double start = Now();
  while (Running()) {
    if (Now() - start > limit) return false;
    SleepSeconds(0.005);
  }
  if (took) *took = Now() - start;
  return true;
}

Result Child::Wait(double limit) {
  Result r;
  if (!WaitForExit(limit)) {
    r.timedOut = true;
    Kill();
  }
  if (pid_ > 0 && WIFEXITED(status_)) r.status = WEXITSTATUS(status_);
  if (pid_ > 0 && WIFSIGNALED(status_)) r.signal = WTERMSIG(status_);
  r.out = out();
  r.err = err();
  return r;
}

void Child::Kill() {
  if (pid_ <= 0 || ended_) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, &status_, 0);
  ended_ = true;
}

std::string Child::out() const { return outPath_.empty() ? "" : ReadWholeFile(outPath_); }
std::string Child::err() const { return errPath_.empty() ? "" : ReadWholeFile(errPath_); }

std::string Child::ReadFirstLineAndClose(double seconds) {
  std::string line;
  const double deadline = Now() + seconds;
  while (reader_ >= 0 && Now() < deadline) {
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

char Child::State() const {
  const std::string text = ReadWholeFile("/proc/" + std::to_string(pid_) + "/stat");
  const size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

std::string ReadWholeFile(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd);
  return text;
}

Result Run(const std::string& path, const ChildOptions& options, double limit) {
  Child child;
  if (!child.Start(path, options)) return Result();
  return child.Wait(limit);
}

Result RunFunction(void (*body)(), const ChildOptions& options, double limit) {
  Child child;
  if (!child.StartFunction(body, options)) return Result();
  return child.Wait(limit);
}

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string DescribeStatus(int waitStatus) {
  if (WIFEXITED(waitStatus)) return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
  if (WIFSIGNALED(waitStatus)) return std::string("killed by ") + strsignal(WTERMSIG(waitStatus));
  if (WIFSTOPPED(waitStatus)) return std::string("stopped by ") + strsignal(WSTOPSIG(waitStatus));
  return "wait status " + std::to_string(waitStatus);
}

std::string Describe(const Result& r) {
  return "status " + std::to_string(r.status) + ", signal " + std::to_string(r.signal) +
         (r.timedOut ? ", timed out" : "") + "\nstdout:\n" + r.out + "stderr:\n" + r.err;
}

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void SleepSeconds(double seconds) {
  timespec t;
  t.tv_sec = static_cast<time_t>(seconds);
  t.tv_nsec = static_cast<long>((seconds - static_cast<double>(t.tv_sec)) * 1e9);
  nanosleep(&t, nullptr);
}

bool PollUntil(double seconds, const std::function<bool()>& done, double every) {
  const double deadline = Now() + seconds;
  for (;;) {
    if (done()) return true;
    const double left = deadline - Now();
    if (left <= 0) break;
    SleepSeconds(left < every ? left : every);
  }
  // It may have come true during the last sleep.
  return done();
}

}  // namespace support
