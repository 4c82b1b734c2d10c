// Watching the program and its watchdog from an Xorg-dummy test: the
// processes as /proc shows them (state, parent, group, name, command line,
// descriptors), children found by their parent, orphans collected by the
// test as a subreaper, and the display mode as xrandr reports it.
#ifndef STEREOTEST_TESTS_DISPLAY_PROCESS_WATCH_H
#define STEREOTEST_TESTS_DISPLAY_PROCESS_WATCH_H

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "agl_test_support.h"
#include "child_process.h"

namespace watch {

inline std::string Describe(const runner::Result& r) {
  return "status " + std::to_string(r.status) + ", signal " + std::to_string(r.signal) +
         (r.timedOut ? ", timed out" : "") + "\nstdout:\n" + r.out + "stderr:\n" + r.err;
}

// Polls xrandr until it reports mode, for at most seconds; the last mode seen.
inline std::string WaitForMode(const std::string& mode, double seconds) {
  const double deadline = runner::Now() + seconds;
  std::string now;
  while ((now = agltest::XrandrCurrentMode()) != mode && runner::Now() < deadline) usleep(100000);
  return now;
}

struct ProcStat {
  pid_t ppid = -1, pgid = -1;
  char state = '?';
};

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool ReadStat(pid_t pid, ProcStat* stat) {
  const std::string text = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  return std::sscanf(text.c_str() + close + 1, " %c %d %d", &stat->state, &stat->ppid,
                     &stat->pgid) == 3;
}

// True while pid runs (neither gone nor a zombie); leaves its status to
// whoever waits for it.
inline bool Running(pid_t pid) {
  ProcStat stat;
  return ReadStat(pid, &stat) && stat.state != 'Z';
}

// The name that ps -e, top and pgrep show.
inline std::string Comm(pid_t pid) {
  std::string name = ReadWhole("/proc/" + std::to_string(pid) + "/comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

// The command line as ps -f shows it, arguments joined by spaces.
inline std::string Cmdline(pid_t pid) {
  std::string line = ReadWhole("/proc/" + std::to_string(pid) + "/cmdline");
  for (char& c : line)
    if (c == '\0') c = ' ';
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// What descriptor fd of pid is ("socket:[…]", "/dev/null", …); "" if closed.
inline std::string Descriptor(pid_t pid, int fd) {
  char target[256];
  const std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// The live (not zombie) processes whose parent is pid.
inline std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> found;
  DIR* dir = opendir("/proc");
  if (!dir) return found;
  while (dirent* entry = readdir(dir)) {
    const pid_t candidate = static_cast<pid_t>(std::atoi(entry->d_name));
    ProcStat stat;
    if (candidate > 0 && ReadStat(candidate, &stat) && stat.ppid == pid && stat.state != 'Z')
      found.push_back(candidate);
  }
  closedir(dir);
  return found;
}

// The program's watchdog: its one child; -1 when it has none or several.
inline pid_t WatchdogOf(pid_t program) {
  const std::vector<pid_t> children = ChildrenOf(program);
  return children.size() == 1 ? children[0] : -1;
}

// True once the process is gone or a zombie, within seconds.
inline bool Ended(pid_t pid, double seconds) {
  const double deadline = runner::Now() + seconds;
  for (;;) {
    // Orphans come to the test, a subreaper: collect them.
    waitpid(pid, nullptr, WNOHANG);
    ProcStat stat;
    if (!ReadStat(pid, &stat) || stat.state == 'Z') return true;
    if (runner::Now() >= deadline) return false;
    usleep(50000);
  }
}

// Waits up to seconds for every child of the test to end, collecting them;
// the ones left are named ("pid (command line)"), then killed.
inline std::string LeftOver(double seconds) {
  const double deadline = runner::Now() + seconds;
  std::vector<pid_t> left;
  for (;;) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    left = ChildrenOf(getpid());
    if (left.empty() || runner::Now() >= deadline) break;
    usleep(50000);
  }
  std::string names;
  for (pid_t pid : left) names += " " + std::to_string(pid) + " (" + Cmdline(pid) + ")";
  for (pid_t pid : left) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return names;
}

}  // namespace watch

#endif
