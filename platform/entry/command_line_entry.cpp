// The program's reading of its command line. Linked into the program alone
// (not into the layer's library, which tests link with arguments of their
// own): it runs before main, as glibc passes the arguments to constructors,
// so that main takes none and --help or a bad option ends the process
// before anything has touched the display. A start under the watchdog's
// name is left to the watchdog's entry (xrr_watchdog.cpp).
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "doctor/doctor.h"
#include "options/options.h"
#include "x11/x11.h"

namespace {

__attribute__((constructor)) void CommandLineEntry(int argc, char** argv, char**) {
  if (!argv || (argc > 0 && argv[0] && std::strcmp(argv[0], kXrrWatchdogName) == 0)) return;
  CommandLineStart(argc, argv);
  if (CommandLineOptions().action != CommandLine::kDoctor) return;
  const int status = X11RunDoctor(CommandLineOptions().json);
  std::fflush(stdout);
  _exit(status);
}

}  // namespace
