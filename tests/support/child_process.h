// Programs that a test starts: the built stereotest, a copy of it, the
// test binary itself again, or a function of the test in a forked copy.
// A program is started as a shell starts one (a process group of its own,
// every signal at its default and none blocked, no descriptor but the
// standard ones and those asked for, no core files) with its environment
// and arguments changed and its standard streams chosen; it is waited for
// with a time limit and killed when a test leaves it running.
#ifndef STEREOTEST_TESTS_SUPPORT_CHILD_PROCESS_H
#define STEREOTEST_TESTS_SUPPORT_CHILD_PROCESS_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace support {

// An environment change: a null value unsets the variable.
typedef std::vector<std::pair<std::string, const char*>> EnvChanges;

// What one of the child's standard descriptors is at its start.
enum class Stream {
  kCaptured,    // stdin /dev/null; stdout and stderr a file that out() and err() read
  kClosed,      // closed, as with 2>&-
  kNoReader,    // a pipe whose reader has already gone
  kSharedPipe,  // stdout and stderr on one pipe, read by ReadFirstLineAndClose
};

struct ChildOptions {
  std::vector<std::string> args;  // after the program's name
  EnvChanges env;
  Stream in = Stream::kCaptured, out = Stream::kCaptured, err = Stream::kCaptured;
  // Descriptors of the test that the child gets besides the standard ones:
  // {3, fd} puts the test's fd at number 3. All others are closed.
  std::vector<std::pair<int, int>> descriptors;
  // Runs in the child just before the program starts (to lower a resource
  // limit, for example).
  void (*prepare)() = nullptr;
};

// How a child ended, with what it wrote.
struct Result {
  int status = -1;  // exit status, -1 when it did not exit
  int signal = 0;   // the signal that ended it, 0 when none did
  bool timedOut = false;
  std::string out, err;
};

class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // A test that failed half-way must not leave the program running into
  // the next one.
  ~Child();

  bool Start(const std::string& path, const ChildOptions& options = ChildOptions());
  // Runs body in a forked copy of the test instead, which then ends with
  // exit(0) (its exit-time work included). The copy keeps the test's
  // signal handlers and descriptors besides its standard streams, which its
  // libraries may hold; options.args are not used.
  bool StartFunction(void (*body)(), const ChildOptions& options = ChildOptions());
  pid_t pid() const { return pid_; }

  // True while it runs: started, and not yet ended.
  bool Running();
  // True once it has ended within limit seconds; the seconds waited.
  bool WaitForExit(double limit, double* took = nullptr);
  // The wait status once it has ended.
  int status() const { return status_; }
  // Waits up to limit seconds, kills it after that; how it ended.
  Result Wait(double limit);
  // Ends it with SIGKILL if it still runs.
  void Kill();

  // What it has written so far to a captured stdout or stderr.
  std::string out() const;
  std::string err() const;
  // The first line on the shared pipe, read within seconds; the pipe is
  // then closed, as head -1 does.
  std::string ReadFirstLineAndClose(double seconds);
  // The state letter of /proc/PID/stat ('T' when stopped), '?' when gone.
  char State() const;

 private:
  bool Launch(const std::string& path, void (*body)(), const ChildOptions& options);

  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
  int reader_ = -1;
  std::string outPath_, errPath_;
};

// Starts path, waits up to limit seconds (then kills it), and says how it
// ended.
Result Run(const std::string& path, const ChildOptions& options, double limit);
// The same for a function of the test in a forked copy of it.
Result RunFunction(void (*body)(), const ChildOptions& options, double limit);

// A command of the shell, run to its end; what it wrote to stdout.
std::string RunCommand(const std::string& command);

// "exit status 1", "killed by Segmentation fault", …
std::string DescribeStatus(int waitStatus);
// Status, signal and both streams, for a failure message.
std::string Describe(const Result& result);

// The bytes of a file, read with read(2): a /proc file whose process ends
// while it is read gives what was read so far ("" if nothing), where a
// std::ifstream throws from inside the read.
std::string ReadWholeFile(const std::string& path);

// Seconds on the monotonic clock.
double Now();
void SleepSeconds(double seconds);

// Calls done() every `every` seconds until it returns true, for at most
// seconds (and once more at the deadline); whether it did. The one poll
// loop of the tests: WaitUntil (wait_until.h) adds what was waited for.
bool PollUntil(double seconds, const std::function<bool()>& done, double every = 0.05);

}  // namespace support

#endif
