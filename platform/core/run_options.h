// The run options (run_options.cpp): what the environment asks of the
// layer, kept here and read by options/options.cpp.
#ifndef STEREOTEST_PLATFORM_CORE_RUN_OPTIONS_H
#define STEREOTEST_PLATFORM_CORE_RUN_OPTIONS_H

#include <string>

// The output table's row (outputs/output_table.h), which the options name.
struct Output;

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
const char* CoreEyeFlipName(int flip);
// The options last read, read first when they never were (by the hook
// the layer's main, entry/, installs: the options folder's OptionsRead;
// defaults without one). The context layer reads them at the pixel
// format's choice and hands each folder below what it uses.
const PlatformOptions& CoreGetOptions(void);
// The reader's two steps: the options read, and those read no longer
// holding (a command-line value changed), so that the next get reads again.
void CoreSetOptions(const PlatformOptions& options);
void CoreForgetOptions(void);

#endif
