// The run options: what the environment variables STEREO_EMULATION,
// STEREOTEST_SWAP_EYES, STEREOTEST_FLIP_LEFT and _RIGHT, STEREOTEST_CHECK and STEREOTEST_WATCHDOG
// ask of the layer, or the command-line flags that stand for them and win over them, each parsed
// here and nowhere else, with the text that refuses a value it cannot take. The names of the
// emulated outputs are the output table's (outputs/output_table.cpp).
#include "options/options.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "outputs/outputs.h"

namespace {

// The command line's values of the variables, which win over the
// environment's.
std::vector<std::pair<std::string, std::string>>& Overrides() {
  static std::vector<std::pair<std::string, std::string>> overrides;
  return overrides;
}

// The variable's value as the run options take it: the command line's, or
// the environment's; NULL when neither gives one.
const char* Variable(const char* name) {
  for (const auto& o : Overrides())
    if (o.first == name) return o.second.c_str();
  return std::getenv(name);
}

// Unset or empty means real stereo only.
void ReadEmulation(const char* value, PlatformOptions* options) {
  if (!value || !*value) return;
  const Output* output = OutputNamed(value);
  if (output && output->emulated) {
    options->emulation = output;
  } else if (output) {
    // The real stereo output by one of its names: that is the variable
    // unset, not a name near an emulated one.
    options->emulationRefusal = "STEREO_EMULATION is '" + CoreShowValue(value) +
                                "', real quad-buffered stereo, which needs no emulation: unset "
                                "the variable for it (unset STEREO_EMULATION)";
  } else {
    // A message holds 255 characters: the outputs' names would take most
    // of them, so the message sends the reader to the lists of them, and
    // the value is cut shorter where it would push that out.
    const std::string head = "STEREO_EMULATION is '",
                      tail = "', not an emulated output" + OutputDidYouMean(value, true) +
                             "; stereotest --help and man stereotest list the outputs";
    const size_t used = std::strlen("invalid numerical value: .") + head.size() + tail.size();
    const size_t room = used + 8 < 255 ? 255 - used : 8;
    std::string shown = CoreShowValue(value);
    if (shown.size() > room) {
      std::string cut(value);
      do {
        cut.pop_back();
        shown = CoreShowValue(cut.c_str()) + "\xE2\x80\xA6";  // …
      } while (!cut.empty() && shown.size() > room);
    }
    options->emulationRefusal = head + shown + tail;
  }
}

// 1 swaps the eyes; unset, empty or 0 keeps them.
void ReadSwapEyes(const char* value, PlatformOptions* options) {
  if (!value || !*value || std::strcmp(value, "0") == 0) return;
  if (std::strcmp(value, "1") == 0) {
    options->swapEyes = true;
    return;
  }
  options->swapEyesRefusal = "STEREOTEST_SWAP_EYES is '" + CoreShowValue(value) +
                             "'; 1 swaps the eyes, and unset, empty or 0 keeps them";
}

// x, y or xy mirrors the eye; unset or empty keeps it as drawn.
void ReadFlip(const char* name, const char* value, int* flip, PlatformOptions* options) {
  if (!value || !*value) return;
  for (int f = kFlipX; f <= (kFlipX | kFlipY); ++f) {
    if (std::strcmp(value, CoreEyeFlipName(f)) == 0) {
      *flip = f;
      return;
    }
  }
  if (options->flipRefusal.empty())
    options->flipRefusal = std::string(name) + " is '" + CoreShowValue(value) +
                           "'; x mirrors the eye left-right, y upside-down, xy both, and unset "
                           "or empty keeps it";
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
    options->checkRefusal = "STEREOTEST_CHECK is '" + CoreShowValue(value) +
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
    options->watchdogRefusal = "STEREOTEST_WATCHDOG is '" + CoreShowValue(value) +
                               "'; its values are 1 (a watchdog restores the display's mode "
                               "after a crash, the default), 0 (none), or unset or empty "
                               "for the default";
  }
}

}  // namespace

void OptionsRead(void) {
  PlatformOptions options;
  ReadEmulation(Variable("STEREO_EMULATION"), &options);
  ReadSwapEyes(Variable("STEREOTEST_SWAP_EYES"), &options);
  ReadFlip("STEREOTEST_FLIP_LEFT", Variable("STEREOTEST_FLIP_LEFT"), &options.flip[0], &options);
  ReadFlip("STEREOTEST_FLIP_RIGHT", Variable("STEREOTEST_FLIP_RIGHT"), &options.flip[1], &options);
  ReadCheck(Variable("STEREOTEST_CHECK"), &options);
  ReadWatchdog(Variable("STEREOTEST_WATCHDOG"), &options);
  CoreSetOptions(options);
}

void OptionsOverrideVariable(const std::string& name, const std::string& value) {
  for (auto& o : Overrides()) {
    if (o.first == name) {
      o.second = value;
      CoreForgetOptions();
      return;
    }
  }
  Overrides().emplace_back(name, value);
  CoreForgetOptions();
}
