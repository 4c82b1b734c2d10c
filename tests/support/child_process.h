// Running the real program binary from a test: started with a changed
// environment in a process group of its own, its standard output and error
// kept in files, waited for with a time limit.
#ifndef STEREOTEST_TESTS_OUTPUTS_PROGRAM_RUNNER_H
#define STEREOTEST_TESTS_OUTPUTS_PROGRAM_RUNNER_H

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace runner {

// An environment change: a null value unsets the variable.
typedef std::vector<std::pair<std::string, const char*>> EnvChanges;

struct Program {
  pid_t pid = -1;
  std::string outPath, errPath;
};

struct Result {
  int status = -1;  // exit status, -1 when it did not exit
  int signal = 0;   // the signal that ended it, 0 when none did
  bool timedOut = false;
  std::string out, err;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// prepare, when given, runs in the child just before the program starts
// (to lower a resource limit, for example).
inline Program Start(const char* path, const EnvChanges& env, void (*prepare)() = nullptr) {
  Program p;
  char out[] = "/tmp/stereotest-out.XXXXXX";
  char err[] = "/tmp/stereotest-err.XXXXXX";
  const int outFd = mkstemp(out);
  const int errFd = mkstemp(err);
  p.outPath = out;
  p.errPath = err;
  p.pid = fork();
  if (p.pid == 0) {
    setpgid(0, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    for (const auto& change : env) {
      if (change.second)
        setenv(change.first.c_str(), change.second, 1);
      else
        unsetenv(change.first.c_str());
    }
    if (prepare) prepare();
    execl(path, path, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (p.pid > 0) setpgid(p.pid, p.pid);
  close(outFd);
  close(errFd);
  return p;
}

// Waits at most seconds for the program to end; kills it after that.
inline Result Wait(const Program& p, double seconds) {
  Result r;
  int status = 0;
  const double deadline = Now() + seconds;
  pid_t done = 0;
  while ((done = waitpid(p.pid, &status, WNOHANG)) == 0 && Now() < deadline) usleep(20000);
  if (done == 0) {
    r.timedOut = true;
    kill(p.pid, SIGKILL);
    waitpid(p.pid, &status, 0);
  }
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.out = ReadFile(p.outPath);
  r.err = ReadFile(p.errPath);
  unlink(p.outPath.c_str());
  unlink(p.errPath.c_str());
  return r;
}

inline Result Run(const char* path, const EnvChanges& env, double seconds,
                  void (*prepare)() = nullptr) {
  return Wait(Start(path, env, prepare), seconds);
}

}  // namespace runner

#endif
