// The program's reading of its command line. Linked into the program alone
// (not into the layer's library, which tests link with arguments of their
// own): the entry (entry.cpp) runs it before main, after the watchdog's
// entry, so that main takes none and --help or a bad option ends the
// process before anything has touched the display.
#include <unistd.h>

#include <cstdio>

#include "doctor/doctor.h"
#include "entry/entry.h"
#include "options/options.h"
#include "wall/wall.h"

void CommandLineEntry(int argc, char** argv) {
  CommandLineStart(argc, argv);
  if (CommandLineOptions().action != CommandLine::kDoctor) return;
  const int status = WallActive() ? WallRunDoctor(X11RunDoctor, CommandLineOptions().json)
                                  : X11RunDoctor(CommandLineOptions().json);
  std::fflush(stdout);
  _exit(status);
}
