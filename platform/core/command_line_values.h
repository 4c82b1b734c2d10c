// The command line's values as data, and the exit statuses of its
// results; read by options/command_line.cpp.
#ifndef STEREOTEST_PLATFORM_CORE_COMMAND_LINE_VALUES_H
#define STEREOTEST_PLATFORM_CORE_COMMAND_LINE_VALUES_H

#include <string>
#include <utility>
#include <vector>

// The exit status of a bad command line, as BSD's EX_USAGE.
const int kCommandLineUsageStatus = 64;
// The exit status when the output that is the run's result (--help,
// --version, --doctor) could not be written, as BSD's EX_IOERR.
const int kCommandLineWriteErrorStatus = 74;

// The program's options (GNU style, getopt_long), read once at start,
// before anything touches the display. Most stand for an environment
// variable and are handed to the run options as that variable's value; the
// mode, the window and the screen have no variable, and the layer asks for
// them here.
struct CommandLine {
  enum Action { kRun, kHelp, kVersion, kDoctor, kAnalyze, kBad };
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
  // --mode=desktop: full screen at the output's current mode, no switch.
  bool desktop = false;
  bool window = false;
  int screen = -1;  // -1: the screen SDL puts the window on (0)
  // --screen by an XRandR output's name (screen is then -1).
  std::string screenName;
  // --screen=A,B (one eye a monitor): the right eye's screen, by number
  // or name as above.
  bool screenPair = false;
  int secondScreen = -1;
  std::string secondScreenName;
  bool json = false;
  // The test picture (picture_state.cpp): --picture's number (-1 not
  // given), --ghostbust's gains (the right eye into the left, then back),
  // --swap-interval (-1 not given), --live-keys.
  int picture = -1;
  bool ghostbust = false;
  float ghostGains[2][3] = {{0, 0, 0}, {0, 0, 0}};
  int swapInterval = -1;
  bool liveKeys = false;
  std::string display;  // --display: DISPLAY's value; empty when not given
  // --analyze: the photos, as given; --analyze-photo's, each name whole
  // (the first the left lens's); --ghostbust's value as given.
  std::string analyze;
  std::vector<std::string> analyzePhotos;
  std::string ghostText;
  // --wall (one MPI rank a node; --display then a list, one a rank),
  // --swap-barrier, --swap-group and --phase-tolerance (ms; -1 not given).
  bool wall = false;
  bool swapBarrier = false;
  bool swapGroup = false;
  double phaseToleranceMs = -1;
};

#endif
