// The run options: what the environment variables STEREO_EMULATION,
// STEREOTEST_CHECK and STEREOTEST_WATCHDOG ask of the layer, each parsed
// here and nowhere else, with the text that refuses a value it cannot take.
// The names of the emulated outputs are the stereo part's
// (gl_stereo_emulation.cpp), beside their layouts.
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal.h"

namespace {

PlatformOptions& Options() {
  static PlatformOptions options;
  return options;
}

bool sRead = false;

// Unset or empty means real stereo only.
void ReadEmulation(const char* value, PlatformOptions* options) {
  if (!value || !*value) return;
  if (!GlEmuModeFromName(value, &options->emulation)) {
    options->emulation = kGlEmuOff;
    options->emulationRefusal = "STEREO_EMULATION is '" + AglShowValue(value) +
                                "'; its values are " + GlEmuModeNames() +
                                ", or unset or empty for quad-buffered stereo only";
  }
}

// A positive number of frames, or unset or empty for no check.
void ReadCheck(const char* value, PlatformOptions* options) {
  if (!value || !*value) return;
  long frames = 0;
  bool valid = std::strlen(value) <= 9;
  for (const char* c = value; valid && *c; ++c) {
    valid = *c >= '0' && *c <= '9';
    frames = frames * 10 + (*c - '0');
  }
  if (!valid || frames < 1) {
    options->checkRefusal = "STEREOTEST_CHECK is '" + AglShowValue(value) +
                            "'; it takes the number of frames to draw before the "
                            "check, a whole number from 1 to 999999999";
    return;
  }
  options->checkFrame = frames;
}

void ReadWatchdog(const char* value, PlatformOptions* options) {
  if (!value || !*value) {
    options->watchdog = PlatformOptions::kWatchdogDefault;
  } else if (std::strcmp(value, "1") == 0) {
    options->watchdog = PlatformOptions::kWatchdogOn;
  } else if (std::strcmp(value, "0") == 0) {
    options->watchdog = PlatformOptions::kWatchdogOff;
  } else {
    options->watchdogRefusal = "STEREOTEST_WATCHDOG is '" + AglShowValue(value) +
                               "'; its values are 1 (a watchdog restores the display's mode "
                               "after a crash, the default), 0 (none), or unset or empty "
                               "for the default";
  }
}

}  // namespace

void PlatformReadOptions(void) {
  PlatformOptions options;
  ReadEmulation(std::getenv("STEREO_EMULATION"), &options);
  ReadCheck(std::getenv("STEREOTEST_CHECK"), &options);
  ReadWatchdog(std::getenv("STEREOTEST_WATCHDOG"), &options);
  Options() = options;
  sRead = true;
}

const PlatformOptions& PlatformGetOptions(void) {
  if (!sRead) PlatformReadOptions();
  return Options();
}
