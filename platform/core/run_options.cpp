// The run options as the layer keeps them: the values last read (by the
// options folder, from the environment and the command line), and the
// reader (a hook) that fills them in when they are asked for before any
// reading.
#include "core/run_options.h"

#include "core/platform_hooks.h"

namespace {

PlatformOptions& Options() {
  static PlatformOptions options;
  return options;
}

bool sRead = false;

}  // namespace

const char* CoreEyeFlipName(int flip) {
  static const char* const kNames[4] = {"", "x", "y", "xy"};
  return kNames[flip & (kFlipX | kFlipY)];
}

void CoreSetOptions(const PlatformOptions& options) {
  Options() = options;
  sRead = true;
}

void CoreForgetOptions(void) { sRead = false; }

const PlatformOptions& CoreGetOptions(void) {
  void (*const read)(void) = CoreHooksInstalled().readOptions;
  if (!sRead && read != nullptr) read();
  return Options();
}
