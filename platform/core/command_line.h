// The program's command line: GNU-style options (getopt_long) read once at
// start, before anything touches the display. Most options stand for an
// environment variable and are handed on as that variable, so that the
// layer's readers of STEREO_EMULATION, STEREOTEST_CHECK,
// STEREOTEST_WATCHDOG and STEREOTEST_SWAP_EYES see a flag as its value (a
// flag wins over its variable). The mode, the window and the screen have no
// variable: the layer asks for them here. Only platform files include this.
#ifndef STEREOTEST_PLATFORM_CORE_COMMAND_LINE_H
#define STEREOTEST_PLATFORM_CORE_COMMAND_LINE_H

#include <string>
#include <vector>

// The exit status of a bad command line, as BSD's EX_USAGE.
const int kCommandLineUsageStatus = 64;

struct CommandLine {
  enum Action { kRun, kHelp, kVersion, kDoctor, kBad };
  Action action = kRun;
  // kBad: the line that names what is wrong.
  std::string error;
  // The variables the options stand for, name and value, in order.
  std::vector<std::pair<std::string, std::string>> variables;
  // --mode: the size, and the rate in hertz when given (0: the fastest).
  bool modeGiven = false;
  int width = 640;
  int height = 480;
  double rate = 0;
  bool window = false;
  int screen = -1;  // -1: the screen SDL puts the window on (0)
  bool json = false;
};

// Reads argv (argv[0] the program's name) into *line; uses getopt_long's
// global state and leaves it reset. emulation is STEREO_EMULATION's value
// as the environment has it (NULL when unset), which a flag overrides.
void CommandLineParse(int argc, char** argv, const char* emulation, CommandLine* line);

// The options the program was started with (kRun with nothing given until
// CommandLineStart ran).
const CommandLine& CommandLineOptions(void);
// Parses the program's own arguments, and sets the variables they stand for.
// Help, version, the doctor and a bad command line end the process here,
// with their output and status, before anything else has run.
void CommandLineStart(int argc, char** argv);

std::string CommandLineUsage(void);
std::string CommandLineVersion(void);

#endif
