// The process under a limit of its address space (ulimit -v): OpenGL's
// software drivers run a thread a core, and malloc reserves 64 MB of
// address space for each thread's own heap, some 2 GB on a machine of 16
// cores before anything is drawn; a driver that cannot have its memory
// fails in ways of its own (a refused context, an X error, a buffer that
// is incomplete, or a crash inside it). Under such a limit the threads
// share one heap, and a failure says that the limit was met.
#include "core/memory_limit.h"

#include <malloc.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstring>
#include <string>

namespace {

// What a driver asks for at once: a thread's heap arena is 64 MB, and
// llvmpipe's own reservations are larger.
const unsigned long kHeadroomBytes = 128ul << 20;

// The process's peak address space in bytes (VmPeak), or 0 when unknown.
unsigned long PeakAddressSpace() {
  FILE* status = fopen("/proc/self/status", "re");
  if (status == nullptr) return 0;
  char line[128];
  unsigned long kilobytes = 0;
  while (fgets(line, sizeof line, status) != nullptr)
    if (std::strncmp(line, "VmPeak:", 7) == 0 && sscanf(line + 7, "%lu", &kilobytes) == 1) break;
  fclose(status);
  return kilobytes << 10;
}

// True when an address range of the headroom's size cannot be had now.
bool NoHeadroom() {
  void* range =
      mmap(nullptr, kHeadroomBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (range == MAP_FAILED) return true;
  munmap(range, kHeadroomBytes);
  return false;
}

}  // namespace

void CoreFitMemoryLimit(void) {
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  mallopt(M_ARENA_MAX, 1);
}

std::string CoreMemoryLimitText(unsigned long limitBytes) {
  const std::string kilobytes = std::to_string(limitBytes >> 10);
  return "the program ran out of memory (a limit of " + kilobytes +
         " kB on its address space: ulimit -v " + kilobytes +
         "); OpenGL's driver needs more: raise the limit (ulimit -v unlimited)";
}

std::string CoreMemoryLimitCause(void) {
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return "";
  const unsigned long bytes = static_cast<unsigned long>(limit.rlim_cur);
  // The limit was met when the process came within the headroom of it at
  // its peak, or has no such range left now.
  const unsigned long peak = PeakAddressSpace();
  const bool met = (peak != 0 && peak + kHeadroomBytes >= bytes) || NoHeadroom();
  return met ? CoreMemoryLimitText(bytes) : "";
}
