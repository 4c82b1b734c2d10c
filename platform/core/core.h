// The core of the platform layer: error texts, messages, menus, Apple
// events, durations, the time and memory limits, the run options and the
// command line's values as data, the test picture's state and the timing
// of the presentation. Uses no other folder of the layer, neither SDL nor X.
#ifndef STEREOTEST_PLATFORM_CORE_CORE_H
#define STEREOTEST_PLATFORM_CORE_CORE_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "agl.h"
#include "toolbox.h"

// The output table's row (outputs/output_table.h), which the options name.
struct Output;

// ---- Error texts (agl_error.cpp) ------------------------------------------

// Leaves code pending for aglGetError, with a text that names the cause for
// aglErrorString. Reports nothing itself. The cause is one sentence, which
// gets its full stop here when it has none.
void AglRaiseError(GLenum code, const std::string& cause);

// The failure value of a procedure of the layer, whatever it returns:
// GL_FALSE, false or NULL.
struct AglFailure {
  operator GLboolean() const { return GL_FALSE; }
  template <typename T>
  operator T*() const {
    return nullptr;
  }
};
// Raises code with cause, as AglRaiseError does, and gives the failure
// value, so that an error exit is one line: return AglFail(code, cause).
AglFailure AglFail(GLenum code, const std::string& cause);

// A value from outside the program (an environment variable, a server's or a
// library's words) as the error texts show it: control bytes, bytes that are
// not UTF-8, characters that steer a terminal and the backslash as \xNN,
// and cut after 64 bytes with "…", so that it can neither fake a line nor
// push the rest of a message past its 255 characters. NULL shows as empty.
std::string AglShowValue(const char* value);
// The same cut after limit bytes, for a message that shows several values.
std::string AglShowValue(const char* value, size_t limit);
// The bytes that the cause of an error of code may have: a message holds
// 255, of which the error's name, ": " and the full stop take their share.
size_t AglCauseRoom(GLenum code);
// items joined by ", ", as many of them as fit in room bytes, the others
// counted at the end ("59.95, 60.00, and 30 more"), so that a list cut
// short still ends whole; all of them where they fit.
std::string PlatformJoinWithin(const std::vector<std::string>& items, size_t room);
// True when a library's list of names separated by spaces (an OpenGL or
// GLX extension string) holds word as one of them; false for NULL.
bool PlatformListHasWord(const char* list, const char* word);
// The program's name as every line shows it: argv[0] without its folders,
// escaped as an outside value is. The buffer lives until the process ends.
const char* MessageProgramName();

// ---- Menus (menus.cpp) ----------------------------------------------------

// The ID a menu was made with; 0 for NULL.
MenuID ToolboxMenuID(MenuRef menu);
// Back to no menus: those in the bar are disposed of.
void ToolboxResetMenus(void);

// ---- Apple events (apple_events.cpp) ---------------------------------------

// The quit event, as a close request, Esc or a quit signal posts it.
EventRecord ToolboxQuitEvent(UInt32 when, EventModifiers modifiers);
bool ToolboxIsQuitEvent(const EventRecord& record);
// Told whenever the quit event is processed, before its handler runs (the
// wall tells its other nodes); null for none.
void ToolboxSetQuitObserver(void (*observer)(void));
// Back to no handlers installed.
void ToolboxResetAppleEvents(void);

// ---- Messages (messages.cpp) ----------------------------------------------

// DebugStr and ExitToShell (toolbox.h). A line whose write a stop signal
// interrupts is dropped: the toolbox, which takes the signals, tells
// through the probe it sets (null: no stop is ever pending).
void MessageSetStopProbe(bool (*stopPending)(void));

// A fault on the way out that the exit status must tell, though the run
// was quit as usual (the display's configuration not given back as it was
// recorded): from then on aglSelfCheckStatus gives 1.
void PlatformNoteEndFault(void);
bool PlatformEndFaultNoted(void);
// Says one line of the layer's own through DebugStr: a full stop added
// where it lacks one, cut to the 255 characters a message holds.
void PlatformSay(std::string text);

// ---- The run options (run_options.cpp; read by options/options.cpp) ----

// What the environment asks of the layer. Each value is parsed in one
// place, options/options.cpp; one that cannot be taken leaves its field at the
// default and its refusal, the cause of an AGL_BAD_VALUE, in its refusal
// text, which the layer raises where the value is used (the pixel format's
// choice, the switch to full screen).
struct PlatformOptions {
  // STEREO_EMULATION: the emulated output, a row of the output table
  // (outputs/output_table.h); null for quad-buffered stereo only.
  const Output* emulation = nullptr;
  std::string emulationRefusal;
  // STEREOTEST_SWAP_EYES: each eye's image where the other's belongs.
  bool swapEyes = false;
  std::string swapEyesRefusal;
  // STEREOTEST_FLIP_LEFT and STEREOTEST_FLIP_RIGHT: how each eye's image
  // is mirrored (EyeFlip bits), [0] the left eye's; the first refusal.
  int flip[2] = {0, 0};
  std::string flipRefusal;
  // STEREOTEST_CHECK: the presented stereo frame that the self-check
  // checks, counted from 1; 0 for no check.
  long checkFrame = 0;
  std::string checkRefusal;
  // STEREOTEST_WATCHDOG: whether the display-mode watchdog must, may
  // (the default: it runs where it can) or must not run.
  enum Watchdog { kWatchdogDefault, kWatchdogOn, kWatchdogOff };
  Watchdog watchdog = kWatchdogDefault;
  std::string watchdogRefusal;
};

// How an eye's image is mirrored on its way to the display: left-right
// (about its vertical axis), upside-down, or both.
enum EyeFlip { kFlipX = 1, kFlipY = 2 };
// A flip's value as the options write it (EyeFlip bits): "x", "y", "xy";
// "" for none.
const char* EyeFlipName(int flip);
// The options last read, read first when they never were (by the reader
// set before main by entry/, the options folder's PlatformReadOptions;
// defaults without one).
const PlatformOptions& PlatformGetOptions(void);
void PlatformSetOptionsReader(void (*reader)(void));
// The reader's two steps: the options read, and those read no longer
// holding (a command-line value changed), so that the next get reads again.
void PlatformSetOptions(const PlatformOptions& options);
void PlatformForgetOptions(void);

// ---- The command line's values (read by options/command_line.cpp) ---------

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

// ---- A limit of memory (memory_limit.cpp) -----------------------------------

// The cause when the process ran out of memory under a limit of its address
// space (ulimit -v): it came within 128 MB of the limit at its peak, or
// cannot have 128 MB more now. "" without a limit or when it was not met;
// for a failure of OpenGL's driver, whose own words do not say.
std::string PlatformMemoryLimitCause(void);
// Under a limit of the address space, has every thread's malloc share one
// heap (M_ARENA_MAX 1), whose reservations would otherwise take most of
// it; does nothing without a limit. Before any thread starts.
void PlatformFitMemoryLimit(void);
// The sentence for a limit of limitBytes.
std::string PlatformMemoryLimitText(unsigned long limitBytes);

// ---- The test picture's state (picture_state.cpp, present_timing.cpp) --------

// The number of a --picture name (as stereo_picture.h numbers them), or -1;
// every name as "a, b and c".
int PictureNumberFromName(const std::string& name);
std::string PictureNames(void);
// Every --picture name, in that order.
std::vector<const char*> PictureNameList(void);
// --ghostbust's value: G, LR,RL or LRr:LRg:LRb,RLr:RLg:RLb, each 0 to 1;
// false when it is none of these.
bool PictureReadGhostbust(const std::string& text, float gains[2][3]);
// The gains in the option's own form, in its shortest form that holds them.
std::string PictureGhostbustOption(const float gains[2][3]);
// What the wall picture shows of its node (StereoWallPictureText): its
// rank among size nodes, set by the wall; the output in use, set by the
// context layer whenever it changes.
void PictureSetWallNode(int rank, int size);
void PictureSetOutputName(const char* name);
// Starts the state from the command line's values (CommandLineStart does;
// tests too). Until then: the classic picture, no live keys.
void PictureStartFrom(const CommandLine& line);

// The timing of the presentation, started with the display's refresh rate
// (0 unknown), the refreshes one stereo frame takes (2 for frame-sequential),
// the swap interval asked for and as read back (-1 for none or not known).
void PlatformTimingStart(double rateHz, int refreshesPerFrame, int swapAsked, int swapTaken);
// After each stereo frame's swap: the time in seconds, and the display's
// refresh count when it has one.
void PlatformTimingSwapped(double seconds, bool haveCount, int64_t count);
// The refreshes missed between two frames put on the screen at refresh
// counts before and after: those beyond the frame's own.
long PlatformMissedRefreshes(int64_t before, int64_t after, int refreshesPerFrame, int interval);

// ---- A wait bounded in time (time_limit.cpp) --------------------------------

// Runs work(arg) on the calling thread while a thread of its own, which
// takes no signals, times it: when work has not returned within seconds,
// that thread calls giveUp(arg), which ends the process. For a wait on
// another process that may never answer (an X server that takes the
// connection and says nothing). Without a thread work runs unbounded.
void PlatformRunWithinLimit(int seconds, void (*work)(void*), void (*giveUp)(void*), void* arg);

#endif
