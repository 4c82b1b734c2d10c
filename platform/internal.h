// What each part of the platform layer offers the others, a section a part.
// Not part of the layer's interface (include/agl.h and include/toolbox.h):
// only platform/ and the tests of its parts include it.
//
// The parts, each a folder and a library of its own:
//   core/    the toolbox's bookkeeping (menus, Gestalt, Apple events and
//            the quit event, messages, durations), the context layer's
//            error texts and the run options; includes neither SDL nor X
//   outputs/ the output table: one row an output, naming its presenter
//            and its model (outputs/output_table.h)
//   stereo/  emulated stereo buffers, their presentation and the self-check;
//            OpenGL and the application's eye picture, no SDL, no X
//   sdl/     the toolbox (event wait, timers, ports) and the context layer
//            over SDL2, fonts over FreeType and fontconfig
//   x11/     what is asked of the X server itself, through Xlib, XRandR
//            and GLX: the full-screen display's configuration, watchdog
//            and lock, its refresh counter, a window's place on the
//            screen, and why a display cannot be used; SDL only for the
//            X display, window and events behind an SDL window
// Declarations that need SDL's own types are in sdl/sdl_shared.h; X's
// within the X11 part are in x11/x11_shared.h. The parts call each other
// only through this header; the core calls out twice, for the output
// table (options.cpp, command_line.cpp) and for a pending stop signal
// (messages.cpp), so that the tests' scripted layer links the core's
// menus, Apple events and durations without either.
#ifndef STEREOTEST_PLATFORM_INTERNAL_H
#define STEREOTEST_PLATFORM_INTERNAL_H

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "agl.h"
#include "outputs/output_table.h"
#include "toolbox.h"

// As SDL declares it: a declaration can name the window without SDL.
struct SDL_Window;
struct _XDisplay;

// ==== core/ ================================================================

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
// Back to no handlers installed.
void ToolboxResetAppleEvents(void);

// ---- Messages (messages.cpp) ----------------------------------------------

// DebugStr and ExitToShell (toolbox.h). A line whose write a stop signal
// interrupts is dropped (SdlStopSignalPending, of the SDL part's signals).

// A fault on the way out that the exit status must tell, though the run
// was quit as usual (the display's configuration not given back as it was
// recorded): from then on aglSelfCheckStatus gives 1.
void PlatformNoteEndFault(void);
bool PlatformEndFaultNoted(void);
// Says one line of the layer's own through DebugStr: a full stop added
// where it lacks one, cut to the 255 characters a message holds.
void PlatformSay(std::string text);

// ---- The run options (options.cpp) ----------------------------------------

// What the environment asks of the layer. Each value is parsed in one
// place, options.cpp; one that cannot be taken leaves its field at the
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

// Reads the options from the environment; the pixel format's choice does,
// at the start of each set-up (once in a run of the program).
void PlatformReadOptions(void);
// A flip's value as the options write it (EyeFlip bits): "x", "y", "xy";
// "" for none.
const char* EyeFlipName(int flip);
// The options last read, read first when they never were.
const PlatformOptions& PlatformGetOptions(void);

// A command-line flag's value for one of these variables
// (STEREO_EMULATION, STEREOTEST_CHECK, STEREOTEST_WATCHDOG, ...), which the
// reading of the options takes in place of the environment's: a flag wins
// over its variable, and is refused as the variable would be.
void PlatformOverrideVariable(const std::string& name, const std::string& value);

// ---- The command line (command_line.cpp, command_line_entry.cpp) -----------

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
};

// Reads argv (argv[0] the program's name) into *line; uses getopt_long's
// global state and leaves it reset. emulation is STEREO_EMULATION's value
// as the environment has it (NULL when unset), which a flag overrides.
// --output's names are the output table's.
void CommandLineParse(int argc, char** argv, const char* emulation, CommandLine* line);

// The options the program was started with (kRun with nothing given until
// CommandLineStart ran).
const CommandLine& CommandLineOptions(void);
// Parses the program's own arguments and hands the variables they stand
// for to the run options (PlatformOverrideVariable). Help, version and a
// bad command line end the process here, with their output and status,
// before anything else has run; the doctor is left to the caller
// (command_line_entry.cpp, linked into the program alone), which runs it.
void CommandLineStart(int argc, char** argv);

std::string CommandLineUsage(void);
std::string CommandLineVersion(void);
// Writes text, the run's result, on standard output (what stdio holds is
// flushed first). A write that fails is said in one line on standard
// error with its cause, as GNU tools say it; false then, and the caller
// ends with kCommandLineWriteErrorStatus.
bool CommandLineWriteResult(const std::string& text);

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
// --ghostbust's value: G, LR,RL or LRr:LRg:LRb,RLr:RLg:RLb, each 0 to 1;
// false when it is none of these.
bool PictureReadGhostbust(const std::string& text, float gains[2][3]);
// The gains in the option's own form, in its shortest form that holds them.
std::string PictureGhostbustOption(const float gains[2][3]);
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

// ==== stereo/ ==============================================================

// ---- Emulated stereo (gl_stereo_emulation.cpp) ----------------------------

// Two offscreen RGBA8 colour buffers in one framebuffer object, standing for
// GL_BACK_LEFT (attachment 0) and GL_BACK_RIGHT (attachment 1).
struct GlEmuPair;

// True when the current context can hold a pair; the cause in *why if not.
bool GlEmuSupported(std::string* why);
// Makes a pair of width x height pixels in the current context, drawing into
// both buffers as GL_BACK does; null with the cause in *why.
// The output (null: none yet) lets the pair be laid out for its presenter.
GlEmuPair* GlEmuCreatePair(int width, int height, const Output* output, std::string* why);
// New storage of that size (the contents are lost); its context is current.
bool GlEmuResizePair(GlEmuPair* pair, int width, int height, std::string* why);
// Deletes the pair; its context is current.
void GlEmuDestroyPair(GlEmuPair* pair);
// Binds the pair of the context just made current, so that the stereo
// buffer names and queries mean its buffers; null for a context without one.
void GlEmuActivate(GlEmuPair* pair);
// Composes frame (of its framesPerStereoFrame) of the pair into the back
// buffer of the window's framebuffer, of width x height pixels, with the
// output's presenter; originX, originY is the window's top-left pixel on
// its monitor (OutputFrame). The GL state is left as it was.
void GlEmuPresent(GlEmuPair* pair, const Output* output, int frame, int width, int height,
                  int originX, int originY);
// The presenters that copy one eye over the whole window: the left's, the
// right's, and the eye whose frame it is (frame-sequential: the left eye
// first).
// Blits the eye from the pair's read buffer, all of it and mirrored as the
// frame's flip for it says, into (x0, y0)-(x1, y1) of the draw buffer,
// filtered linearly.
void GlBlitEye(const OutputFrame& frame, int eye, int x0, int y0, int x1, int y1);
void GlPresentLeft(const OutputFrame& frame);
void GlPresentRight(const OutputFrame& frame);
void GlPresentFrameEye(const OutputFrame& frame);
// One eye a monitor (dual): the window black, each eye copied pixel for
// pixel into its monitor's rectangle of it (OutputFrame's places).
void GlPresentDual(const OutputFrame& frame);
// Where each eye's monitor shows in the window, for the presenter and the
// check of an output with one eye a monitor (OutputFrame's placeX, placeY;
// [0] the left eye's); set by the full-screen switch, 0 until then.
void GlEmuSetEyePlaces(const int x[2], const int y[2]);
void GlEmuEyePlaces(int x[2], int y[2]);

// ---- GL state of the stereo part's passes (gl_state.cpp) --------------------

// Switches off everything that could change the colours of a copy of
// pixels, or keep a drawn quad from covering its rectangle.
void GlDisableColourChanges(void);
// The pixel path's colour scales to 1, biases to 0 and colour maps off, so
// that pixels copied or read keep their colours.
void GlResetPixelTransfer(void);
// Tightly packed rows from the first pixel, and the pixel path reset: a
// read with glReadPixels gives the buffer's pixels as they are. The caller
// saves and restores both (pixel mode and client pixel-store attributes).
void GlResetPixelRead(void);

// ---- The per-pixel presenters (gl_present_fragment.cpp) --------------------

// One quad over the window whose fragment program samples the pair's two
// colour buffers in place: each eye squeezed into its half, side by side
// or top and bottom; rows, columns or checkerboard cells alternating
// between the eyes from the monitor's top-left; the eyes' colours mixed by
// the output's matrices (the plain anaglyph's spread over the window).
void GlPresentSideBySide(const OutputFrame& frame);
void GlPresentTopBottom(const OutputFrame& frame);
void GlPresentRows(const OutputFrame& frame);
void GlPresentColumns(const OutputFrame& frame);
void GlPresentCheckerboard(const OutputFrame& frame);
void GlPresentAnaglyph(const OutputFrame& frame);
void GlPresentMatrices(const OutputFrame& frame);
// Deletes the presenters' objects; their context is current.
void GlOutputRelease(GlOutputObjects** objects);

// ---- Frame packing (gl_frame_packing.cpp) -----------------------------------

// A packed frame: its size, the black rows between the two eyes' areas,
// and its standard timing as xrandr --newmode takes it.
struct GlPackedFrame {
  int width, height, gap;
  const char* modeline;
};
// The packed frames for 640x480 eyes, in the order they are preferred
// (720p, then 1080p); their number in *count.
const GlPackedFrame* GlPackedFrames(int* count);
// The size of the index-th packed frame, as the output table's mode policy
// asks; false past the last.
bool GlPackedMode(int index, int* width, int* height);
// The cause when the display offers none of them: both modes, and how to
// add one.
std::string GlPackedRefusal(void);
// The rows between the two eyes' areas in a packed frame of that height.
int GlPackedGap(int height);
// The presenter: clears the window's back buffer to black and scales each
// eye of the pair, bound for reading, into its area: the left eye's on top.
void GlPresentPacked(const OutputFrame& frame);

// ---- Frame-sequential (gl_frame_sequential.cpp) ------------------------------

// The display's refresh counter as frame-sequential output uses it to keep
// the left eye on even refreshes: the X11 part's GLX_OML_sync_control
// counter where the X server offers it; tests put in a scripted one.
class GlRefreshCounter {
 public:
  virtual ~GlRefreshCounter() = default;
  // Puts the window's back buffer on the screen at the first refresh to
  // come whose count has that parity (0 even, 1 odd) and gives that count.
  // swap is the plain, unlocked swap, for a counter that has none of its own.
  virtual int64_t SwapOnParity(int parity, const std::function<void()>& swap) = 0;
};

// The counter frame-sequential output uses from the next start on instead
// of the display's own; null goes back to the display's.
void GlSeqSetRefreshCounter(GlRefreshCounter* counter);
// True once a presentation has started and not yet ended.
bool GlSeqStarted(void);
// Starts presenting: with the counter set by GlSeqSetRefreshCounter, else
// with the display's (taken over and deleted at the end), else unlocked,
// which it says once with why the display has none.
void GlSeqStart(GlRefreshCounter* displayCounter, const std::string& why);
// Puts frame (0 the left eye's, 1 the right one's) of a stereo frame on the
// screen: by the counter on a refresh of the frame's parity, or else by
// swap; counts the refreshes missed since the frame before.
void GlSeqSwap(int frame, const std::function<void()>& swap);
// Says, when the order was locked, how many refreshes were missed; the
// next presentation starts afresh.
void GlSeqEnd(void);
// The refreshes missed since the last start: each refresh that went by
// between two successive frames, showing one eye again.
long GlSeqMissedRefreshes(void);
// True when the eye order is locked to a counter.
bool GlSeqLocked(void);

// ---- Swapped and mirrored eyes (gl_swap_eyes.cpp) ---------------------------

// How an eye's image is mirrored on its way to the display: left-right
// (about its vertical axis), upside-down, or both.
enum EyeFlip { kFlipX = 1, kFlipY = 2 };
// The flip that the presenters and the real back buffers' mirror give eye
// (0 left, 1 right) on its way to the display, as the options ask.
int GlEyeFlip(int eye);
// Mirrors the current context's back buffer (GL_BACK_LEFT or
// GL_BACK_RIGHT) of width x height pixels in place, as flip says, through
// a buffer of its own; the GL state is left as it was. For real
// quad-buffered stereo, whose eyes go to the display as drawn.
void GlMirrorBackBuffer(GLenum buffer, int width, int height, int flip);

// True when STEREOTEST_SWAP_EYES asks for the eyes to be swapped.
bool GlSwapEyes(void);
// A buffer name with the eyes swapped when they are to be (GL_BACK_LEFT
// for GL_BACK_RIGHT and back, likewise GL_LEFT, GL_RIGHT and the front
// buffers); any other name as it is.
GLenum GlSwapEyeName(GLenum name);

// ---- The presented picture's check (gl_check_presented.cpp) -----------------

// Compares the window's back buffer, of width x height pixels, with what
// the output's model makes of the two eye images of eyeWidth x eyeHeight in
// the current context's back buffers; frame is which of the stereo frame's
// frames it is (for frame-sequential the eye the frame shows). originX, originY is where the
// window's top-left pixel is on its monitor, from whose top-left rows, columns and checkerboard
// cells count their parity. *report is "ok" or where it differed (in the window's pixels), with the
// expected and the found colour; true when ok.
bool GlCheckPresented(const Output* output, int frame, int eyeWidth, int eyeHeight, int width,
                      int height, int originX, int originY, std::string* report);
// The models of the outputs (output_table.h), one a layout: one eye over
// the whole frame (the left's, the right's, the frame's), the halves,
// rows, columns and cells by their parity, the packed frame with its black
// band, the plain anaglyph's channels, the matrices' mix.
OutputExpected GlModelLeft(const OutputModelInput& in, int x, int y);
OutputExpected GlModelRight(const OutputModelInput& in, int x, int y);
OutputExpected GlModelFrameEye(const OutputModelInput& in, int x, int y);
OutputExpected GlModelDual(const OutputModelInput& in, int x, int y);
OutputExpected GlModelSideBySide(const OutputModelInput& in, int x, int y);
OutputExpected GlModelTopBottom(const OutputModelInput& in, int x, int y);
OutputExpected GlModelRows(const OutputModelInput& in, int x, int y);
OutputExpected GlModelColumns(const OutputModelInput& in, int x, int y);
OutputExpected GlModelCheckerboard(const OutputModelInput& in, int x, int y);
OutputExpected GlModelPacked(const OutputModelInput& in, int x, int y);
OutputExpected GlModelPairAcross(const OutputModelInput& in, int x, int y);
OutputExpected GlModelPairDown(const OutputModelInput& in, int x, int y);
OutputExpected GlModelChannels(const OutputModelInput& in, int x, int y);
OutputExpected GlModelMatrices(const OutputModelInput& in, int x, int y);

// ---- The self-check (gl_self_check.cpp) -----------------------------------

// Compares the eye image in buffer (GL_BACK_LEFT or GL_BACK_RIGHT) of the
// current context, of width x height pixels, with what the renderer draws
// into that eye. *report is "ok", or what differed with the expected and
// the found values; true when ok.
// mirrored is how the buffer is to hold it (EyeFlip bits): real stereo's
// back buffers are mirrored before the check, an emulated pair never is.
bool GlCheckEye(GLenum buffer, int width, int height, int mirrored, std::string* report);

// The same for the test pictures beside the classic one (gl_check_picture.cpp).
bool GlCheckPictureEye(GLenum buffer, int width, int height, int mirrored, std::string* report);
// One more line of the check's report, "name: report"; a fault fails the check.
void GlCheckExtraLine(const char* name, bool ok, const std::string& report);

// ---- Ghost cancelling (gl_ghostbust.cpp) -------------------------------------

// Applies --ghostbust's gains to both back buffers of the current context,
// of width x height pixels; with check, compares the result with the
// formula and adds the "ghostbust:" line to the self-check's report.
void GlGhostbust(int width, int height, bool check);
// The raised black level (the largest gain), and one corrected 8-bit value
// as the formula gives it from the eye's and the other eye's values.
float GlGhostBlack(const float gains[2][3]);
int GlGhostExpected(int self, int other, float gain, float black);
// At the end of the stereo context: the gains in use on standard output,
// in the option's own form; the pass's objects deleted (context current).
void GlGhostEnd(void);

// The self-check's run, over the stereo frames that the process presents:
// counts the frame about to be presented, true when it is the one that
// STEREOTEST_CHECK names and the check has not run.
bool GlCheckFrameDue(void);
// Checks both eyes of that frame, of width x height pixels, and prints one
// line for each on standard output; aglSelfCheckStatus then tells.
// mirrored: the buffers hold the eyes mirrored as the options ask.
void GlCheckBothEyes(int width, int height, bool mirrored);
// With an emulated output, the check of the frame as presented: each
// presented frame of the checked stereo frame (frame: 0, or the eye of a
// frame-sequential frame) is compared, before its swap, and what differed
// kept (the window's origin on its monitor as GlCheckPresented takes it);
// the end prints the "presented:" line and fails the check when any
// differed.
void GlCheckPresentedFrame(const Output* output, int frame, int eyeWidth, int eyeHeight, int width,
                           int height, int originX, int originY);
void GlCheckEndPresented(void);
// At the end of a stereo context: a check asked for that has not run is
// printed as not checked, and fails; emulated says whether the presented
// picture was to be checked too.
void GlCheckEndOfContext(bool emulated);

// ==== sdl/ =================================================================

// ---- SDL's video (sdl_video.cpp) ------------------------------------------

// Initialises SDL's video subsystem once, with SDL's own signal handlers
// left out (the layer installs its own when the display is switched) and
// no D-Bus session bus started for it.
// False with SDL's text in *why when it cannot be initialised. An X server
// that does not answer within 10 s ends the process with a message and
// status 1.
bool SdlEnsureVideo(std::string* why);
// The cause when SdlEnsureVideo would not start SDL on the display that
// DISPLAY names (a screen the server there does not have); "" otherwise.
const std::string& SdlVideoRefusal(void);

// True when SDL runs on a driver that shows nothing (offscreen, dummy).
bool SdlVideoDriverIsHeadless(void);

// The window that the full-screen context draws into, or NULL. The context
// layer sets it; the toolbox reads it for clicks, focus and exposes.
void SdlSetStereoWindow(SDL_Window* window);
SDL_Window* SdlStereoWindow(void);

// Reads the current display mode into the main device's pixel map.
void SdlRefreshMainDevice(void);

// From now on the signals that would end the process (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1, the real-time ones, ...) ask the program to
// quit, and the terminal's stops (SIGTSTP, SIGTTIN, SIGTTOU) to give the
// display back for the stop; each where it still has its default action.
// Called when the display is first switched; until then those signals have
// nothing to wait for and end the program at once.
void SdlCatchQuitSignals(void);

// True once a quit signal has arrived; the next event wait turns it into
// the quit event, ahead of any other.
bool SdlQuitSignalPending(void);

// What a second quit signal, one that comes while the program is still on
// its way out after the first (held up behind a server grab, a stopped
// server or a driver), says as it ends the program at once: the signal's
// own default action, after that line behind the program's name. Empty:
// no line. Set when the display is switched, as the watchdog comes and
// goes, and emptied once the display is given back.
void SdlSetSecondQuitLine(const std::string& line);

// True once a stop signal has arrived and not yet been acted on.
bool SdlStopSignalPending(void);
// Acts on a pending stop signal: the display is given back, the process
// stops as the signal would have stopped it, and once continued takes the
// display again (unless a quit signal came meanwhile). A display that
// cannot be taken again is reported and the program asked to quit. Runs
// on the main thread, from the event wait.
void SdlStopForSignal(void);

// ---- The context layer (sdl_agl.cpp) --------------------------------------

// Around a stop of the process: the full-screen context leaves the screen,
// which gives the desktop mode back and hides its window, keeping the
// context, its size and the watchdog; false when no context is full
// screen. Re-entering switches to the same mode again and makes the
// context current; false with the cause, the desktop mode then left in
// place.
bool AglLeaveFullScreenForStop(void);
bool AglReenterFullScreenAfterStop(std::string* why);

// The current stereo context's output (null: real quad-buffered stereo)
// and whether it was made with a stereo visual; false with no stereo
// context current.
bool AglCurrentOutput(const Output** output, bool* realStereo);
// Changes the current stereo context's output in place: its emulated pair
// and the presenters' objects made again (none for quad-buffered stereo),
// the frame-sequential order and the timing started afresh; the swap and
// the self-check follow the new output. Quad-buffered stereo only on a
// context with a stereo visual; an output with a display mode of its own
// (frame packing) not at all. False with the cause, nothing changed.
bool AglChangeOutput(const Output* output, std::string* why);

// The address of an OpenGL entry point, as the context layer's GL library
// gives it; NULL when it has none of that name.
void* SdlGlProcAddress(const char* name);

// What an attribute list asks for.
struct SdlGlRequest {
  int colourBits = 8;  // at least, for each of red, green and blue; alpha is not asked for
  bool doubleBuffer = false;
  bool accelerated = false;
  bool stereo = false;                // two back buffers, real or emulated
  const Output* emulation = nullptr;  // the emulated output; null: real stereo
};

// What an OpenGL context says it has; readable is false when its queries
// failed.
struct SdlGlObtained {
  bool readable = false;
  bool stereo = false;
  bool doubleBuffer = false;
  int red = 0, green = 0, blue = 0, alpha = 0;
};

// True when the context meets the request; else the cause in *why.
bool SdlCheckObtained(const SdlGlRequest& request, const SdlGlObtained& obtained, std::string* why);

// ---- The toolbox (sdl_toolbox.cpp) ----------------------------------------

// Queues the quit event, as a close request or a quit signal does.
void SdlPostQuitEvent(void);

// The clock that the event wait and the event-loop timers read; NULL puts
// UpTime back. Tests step a clock of their own and wait with a sleep of 0
// ticks, since a wait on a clock that does not move would never end.
void SdlSetToolboxClock(AbsoluteTime (*clock)(void));

// ==== x11/ =================================================================

// ---- Full screen on an X display (x11_full_screen.cpp) --------------------

// The display-mode watchdog's name, the argv[0] it is started with: a
// start under it is the watchdog's entry's, not the program's.
extern const char kXrrWatchdogName[];

// Replaces Xlib's error handlers, whose exit() would re-enter SDL: a lost
// connection ends the program at once, status 1; protocol errors are
// reported and the program goes on. Called once SDL's video is up.
void X11InstallErrorHandlers(void);
// The lost connection's handler alone, before SDL opens the display: a
// server that ends during SDL's start-up gets the program's one line
// (naming the display, status 1), not Xlib's own. Xlib's handlers are
// the process's, whichever connection SDL opens.
void X11InstallIOErrorHandler(void);

// Before window is switched to full screen: reads STEREOTEST_WATCHDOG,
// takes the X screen's one-program lock, records the screen's
// configuration and starts the display-mode watchdog. Full screen at the
// desktop's mode (switching false) takes the lock alone: with nothing
// switched there is nothing to give back, and a record put back at the
// end would undo what the user changed meanwhile. False with the AGL error
// raised when the switch must not go ahead. Does nothing off X.
bool X11PrepareFullScreen(SDL_Window* window, bool switching);
// The program's own mode switch, after X11PrepareFullScreen, where the
// display has XRandR 1.2 (Xwayland aside): the output that SDL numbers
// display switched to its fastest width x height mode at SDL's wholeHertz
// (0: any), the other outputs as they are, the screen the bounding box of
// every lit output; *x, *y the output's place on the screen. A loss of
// focus gives the desktop's configuration back and minimises the window,
// the focus back takes the mode again. kX11NoOwnSwitch where it is not
// offered (SDL's own switch then), kX11OwnSwitchFailed with the reason in
// *why; X11EndFullScreen gives back whatever was changed.
enum { kX11NoOwnSwitch = 0, kX11OwnSwitched = 1, kX11OwnSwitchFailed = 2 };
int X11SwitchMode(int display, int width, int height, int wholeHertz, int* x, int* y,
                  std::string* why);
// True once X11SwitchMode has taken the switch, until X11EndFullScreen.
bool X11OwnSwitch(void);
// While the program's own switch shows, the output's mode size in *width,
// *height; left as they are otherwise.
void X11SwitchedSize(int* width, int* height);
// After a stop: the program's mode taken again on its output (both, with
// one eye an output); *x, *y its place (the box around both). False with
// the reason in *why.
bool X11SwitchBackAfterStop(int* x, int* y, std::string* why);
// One eye a monitor (dual): after X11PrepareFullScreen, the two lit
// outputs that SDL numbers displays[0] (the left eye's) and displays[1]
// switched to their fastest width x height modes at one rate (at rate,
// within half a hertz, where rate > 0), the other outputs as they are; the
// window is to span the box around both. False with the reason in *why
// (fewer than two lit outputs, one named twice, no mode both offer, no
// XRandR 1.2); X11EndFullScreen gives back whatever was changed. Focus and
// stops take and give back both, as for one output.
struct X11DualPlaces {
  int x = 0, y = 0, width = 0, height = 0;  // the box on the screen
  int eyeX[2] = {0, 0}, eyeY[2] = {0, 0};   // each eye's output in the box
  std::string names[2];
};
bool X11SwitchDual(const int displays[2], int width, int height, double rate, X11DualPlaces* out,
                   std::string* why);
// True once X11SwitchDual has switched, until X11EndFullScreen.
bool X11DualSwitch(void);
// Once switched: another client that destroys the window or turns its
// output off ends the program, the configuration given back.
void X11WatchFullScreen(void);
// The same for a window on the desktop (--window), where nothing is
// switched: another client that destroys it ends the program, status 1.
// X11EndFullScreen ends the watch.
void X11WatchWindow(SDL_Window* window);
// Just before SDL gives the desktop's mode back: XRandR errors of SDL's
// restore go unsaid, since X11EndFullScreen puts the recorded
// configuration back after it and says so when that fails. (SDL sets the
// screen's size to the mode's, which with an output that is not at the
// screen's top-left leaves that output's CRTC out of the screen.)
void X11LeavingFullScreen(void);
// For a stop of the process, after X11LeavingFullScreen and SDL's restore:
// the recorded configuration put back as the end puts it (a deleted
// desktop mode made again, so that the desktop is lit while the program is
// stopped), the watch, the watchdog and the lock kept.
void X11GiveBackForStop(void);
// While full screen, from the event wait: a watchdog that has ended or
// can no longer be reached is said in one line and collected.
void X11NoticeWatchdogEnd(void);
// Once SDL has left full screen, or the switch failed: puts the recorded
// configuration back where it differs, dismisses the watchdog, releases
// the lock. Does nothing when nothing was prepared.
void X11EndFullScreen(void);

// ---- The refresh counter (glx_refresh_counter.cpp) -------------------------

// The current GLX drawable's refresh counter through GLX_OML_sync_control,
// where the X server offers it (not only the client library); null with
// the reason in *why when there is none. The caller owns it.
GlRefreshCounter* X11FindRefreshCounter(std::string* why);

// ---- Swap timing (glx_swap_timing.cpp) --------------------------------------

// The current drawable's refresh count through GLX_OML_sync_control where
// the X server offers it; false where it does not. Tests put in a scripted
// counter (null goes back to the display's).
bool X11ReadRefreshCount(int64_t* count);
void X11SetRefreshCountForTesting(bool (*count)(int64_t*));
// The swap interval the driver took for the current drawable, read back
// through GLX_EXT_swap_control's GLX_SWAP_INTERVAL_EXT; false with why when
// it cannot be read.
bool X11SwapIntervalTaken(int* interval, std::string* why);

// ---- Why the X display cannot be used (xlib_causes.cpp) -------------------

// What asking the X server that DISPLAY names found.
struct XlibConnectionFacts {
  // kUnreachable: a host named in DISPLAY could not be connected to;
  // kNotX: something answered that does not speak the X protocol.
  enum Answer { kNotAsked, kUnset, kBadName, kNoAnswer, kUnreachable, kNotX, kRefused, kAccepted };
  Answer answer = kNotAsked;
  std::string display;      // DISPLAY's value
  std::string refusal;      // the server's reason, when it refused
  std::string address;      // the host and port asked, for a host named in DISPLAY
  std::string unreachable;  // why that address could not be reached
  std::string screen;       // the screen DISPLAY names, as written after the dot; "" for none
  int screens = 0;          // the screens the server has, when it accepted
};

// What the X display says of OpenGL on its default screen.
struct XlibOpenGlFacts {
  bool opened = false;  // false: the display could not be asked
  std::string display;
  bool rgbVisual = false;  // a TrueColor or DirectColor visual of 24 bits or more
  bool glx = false;
  int depth = 0;            // of the default visual
  std::string visualClass;  // of the default visual
};

// The sentences for what the facts show; "" when they show nothing wrong.
std::string XlibConnectionText(const XlibConnectionFacts& facts);
std::string XlibOpenGlText(const XlibOpenGlFacts& facts);
// The cause when screen, the text after the dot in display, is not a
// screen of a server with screens screens (a decimal number from 0 to
// screens less one); "" when it is one.
std::string XlibScreenText(const std::string& display, const std::string& screen, int screens);
// limit is the soft limit of open files, or -1 when not known.
std::string XlibOutOfFilesText(long limit);
// error is what an X11ErrorTrap gave; indirect says LIBGL_ALWAYS_INDIRECT
// is set.
std::string XlibErrorText(const std::string& error, bool indirect);

// Why SDL could not connect to the display DISPLAY names, found by asking
// it (an answer is waited for at most 2 s); "" when nothing is found wrong.
std::string XlibConnectionCause(void);
// Before SDL opens the display: the cause when DISPLAY names a screen that
// the X server there does not have, counted on a connection of the
// program's own to the display's screen 0 (Xlib itself takes any number
// there and goes wrong with it); "" when the screen is there, none is
// named, or no server could be asked.
std::string XlibScreenCause(void);
// Why OpenGL cannot draw on the display SDL connected to; "" when nothing
// is found wrong.
std::string XlibOpenGlCause(void);
// The cause when the process can open no more files, else "".
std::string XlibOutOfFilesCause(void);
// The soft limit of open files, or -1 when there is none.
long XlibFileLimit(void);
// True when a library's text says that no more files could be opened.
bool XlibSaysOutOfFiles(const std::string& text);

// ---- X errors (x11_error_trap.cpp) -----------------------------------------

// While it lives, the X protocol errors of the requests made on dpy (or,
// for a null dpy, on the connection SDL opens meanwhile) are caught instead
// of ending the process through Xlib's default handler, whatever handler
// the process has; that handler comes back at its end. Traps nest: an
// inner trap's errors are its own.
class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(_XDisplay* dpy = nullptr);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;
  // The code of the first error caught so far, after a round trip; 0 for
  // none.
  int Code();
  // The first error caught so far ("BadValue (…) in GLX request 3") or "",
  // after a round trip on dpy, or for a null dpy on window's connection,
  // so that errors still on their way are caught too.
  std::string Text(SDL_Window* window = nullptr);

 private:
  struct Outer;  // the enclosing trap's catch and the process's handler
  _XDisplay* dpy_;
  std::unique_ptr<Outer> outer_;
};

// ---- The display's outputs (x11_outputs.cpp) --------------------------------

// The rates at which output screen (SDL's numbering of displays) offers
// width x height, read from the display DISPLAY names; empty when none or
// not known (a rate of 0).
std::vector<double> X11RatesOfMode(int screen, int width, int height);
// The screen (SDL's numbering) of the lit output named name, read from the
// display DISPLAY names; -1 with why (the outputs there are named) when
// there is none of that name or it is not lit.
int X11ScreenOfOutput(const std::string& name, std::string* why);
// The lit outputs as --screen numbers them, "DUMMY0 (--screen 0), DUMMY1
// (--screen 1)"; "" without XRandR 1.2.
std::string X11ScreenNames(void);

// ---- A window's place on the screen (x11_window_place.cpp) -----------------

// The top-left pixel of window's drawing area on the root window, as the X
// server has it now (a round trip); false off X.
bool X11WindowOnRoot(SDL_Window* window, int* x, int* y);
// The window's size as the X server has it, and (where xwayland is not
// null) whether the server is Xwayland; false off X.
bool X11WindowSize(SDL_Window* window, int* width, int* height, bool* xwayland);
// Marks an unmapped window for a window manager as full screen
// (_NET_WM_STATE_FULLSCREEN), as SDL does for a window of its own switch.
void X11AskForFullScreenState(SDL_Window* window);

// ---- The stereo doctor (x11_doctor.cpp) ------------------------------------

// Prints the report on the display DISPLAY names (as one JSON object when
// json) and gives the exit status: 0 quad-buffered stereo available, 3 none,
// 1 no display, or kCommandLineWriteErrorStatus when the report could not
// be written. A server that takes the connection and does not answer
// within 10 s is reported as no display.
int X11RunDoctor(bool json);

#endif
