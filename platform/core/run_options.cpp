// The run options as the layer keeps them: the values last read (by the
// options folder, from the environment and the command line), and the
// reader that fills them in when they are asked for before any reading.
#include "core/core.h"

namespace {

PlatformOptions& Options() {
  static PlatformOptions options;
  return options;
}

bool sRead = false;
void (*sReader)(void) = nullptr;

}  // namespace

const char* EyeFlipName(int flip) {
  static const char* const kNames[4] = {"", "x", "y", "xy"};
  return kNames[flip & (kFlipX | kFlipY)];
}

void PlatformSetOptionsReader(void (*reader)(void)) { sReader = reader; }

void PlatformSetOptions(const PlatformOptions& options) {
  Options() = options;
  sRead = true;
}

void PlatformForgetOptions(void) { sRead = false; }

const PlatformOptions& PlatformGetOptions(void) {
  if (!sRead && sReader != nullptr) sReader();
  return Options();
}
