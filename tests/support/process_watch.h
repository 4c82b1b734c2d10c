// The program's processes as /proc shows them (state, parent, group, name,
// command line, descriptors, resident memory), its watchdog found as its
// one child, and the processes a test leaves behind. A test that checks
// for those becomes a subreaper, so that orphans (a watchdog among them)
// come to it.
#ifndef STEREOTEST_TESTS_SUPPORT_PROCESS_WATCH_H
#define STEREOTEST_TESTS_SUPPORT_PROCESS_WATCH_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace support {

struct ProcStat {
  pid_t ppid = -1, pgid = -1;
  char state = '?';
};

bool ReadStat(pid_t pid, ProcStat* stat);

// True while pid runs (neither gone nor a zombie); leaves its status to
// whoever waits for it.
bool Running(pid_t pid);

// The name that ps -e, top and pgrep show.
std::string Comm(pid_t pid);

// The command line as ps -f shows it, arguments joined by spaces.
std::string Cmdline(pid_t pid);

// What descriptor fd of pid is ("socket:[…]", "/dev/null", …); "" if closed.
std::string Descriptor(pid_t pid, int fd);

// The live (not zombie) processes whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t pid);

// The program's watchdog: its one child; -1 when it has none or several.
pid_t WatchdogOf(pid_t program);

// True once the process is gone or a zombie, within seconds. Collects it
// when it is an orphan that came to the test.
bool Ended(pid_t pid, double seconds);

// Makes the test the subreaper of everything it starts.
void BecomeSubreaper();

// Waits up to seconds for every child of the test to end, collecting them;
// the ones left are named (" pid (command line)"), then killed. "" when
// none was left.
std::string LeftOver(double seconds);

// Resident memory in kB, or -1.
long ResidentKb(pid_t pid);

// True when the process runs with AddressSanitizer, whose quarantine of
// freed memory makes resident memory grow without any leak.
bool RunsWithAddressSanitizer(pid_t pid);

}  // namespace support

#endif
