#include "process_watch.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "child_process.h"

namespace support {

namespace {

std::string ProcPath(pid_t pid, const char* entry) {
  return "/proc/" + std::to_string(pid) + "/" + entry;
}

}  // namespace

bool ReadStat(pid_t pid, ProcStat* stat) {
  const std::string text = ReadWholeFile(ProcPath(pid, "stat"));
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  return std::sscanf(text.c_str() + close + 1, " %c %d %d", &stat->state, &stat->ppid,
                     &stat->pgid) == 3;
}

bool Running(pid_t pid) {
  ProcStat stat;
  return ReadStat(pid, &stat) && stat.state != 'Z';
}

std::string Comm(pid_t pid) {
  std::string name = ReadWholeFile(ProcPath(pid, "comm"));
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

std::string Cmdline(pid_t pid) {
  std::string line = ReadWholeFile(ProcPath(pid, "cmdline"));
  for (char& c : line)
    if (c == '\0') c = ' ';
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string Descriptor(pid_t pid, int fd) {
  char target[256];
  const std::string path = ProcPath(pid, "fd") + "/" + std::to_string(fd);
  const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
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

pid_t WatchdogOf(pid_t program) {
  const std::vector<pid_t> children = ChildrenOf(program);
  return children.size() == 1 ? children[0] : -1;
}

bool Ended(pid_t pid, double seconds) {
  return PollUntil(seconds, [&] {
    waitpid(pid, nullptr, WNOHANG);
    ProcStat stat;
    return !ReadStat(pid, &stat) || stat.state == 'Z';
  });
}

void BecomeSubreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

std::string LeftOver(double seconds) {
  std::vector<pid_t> left;
  PollUntil(seconds, [&] {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    left = ChildrenOf(getpid());
    return left.empty();
  });
  std::string names;
  for (pid_t pid : left) names += " " + std::to_string(pid) + " (" + Cmdline(pid) + ")";
  for (pid_t pid : left) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return names;
}

long ResidentKb(pid_t pid) {
  std::ifstream in(ProcPath(pid, "status"));
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
  return -1;
}

bool RunsWithAddressSanitizer(pid_t pid) {
  std::ifstream in(ProcPath(pid, "maps"));
  std::string line;
  while (std::getline(in, line))
    if (line.find("libasan") != std::string::npos) return true;
  return false;
}

}  // namespace support
