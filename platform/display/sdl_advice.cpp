// The command that a refusal ends with: the one that shows a picture on
// this display, from what the display itself says (its modes as SDL lists
// them, Xwayland, its outputs) and what the command line asked for, not a
// hint that may fail next.
#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/full_screen.h"
#include "options/options.h"
#include "outputs/output_table.h"
#include "x11/x11.h"

namespace {

std::string SdlSize(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// A screen's name as a command can take it: a short one of letters,
// digits and -_. as XRandR's outputs have, else its number there.
std::string SdlScreenWord(const std::string& name, int number) {
  const bool plain = !name.empty() && name.size() <= 32 &&
                     name.find_first_not_of(
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                         "0123456789-_.") == std::string::npos;
  return plain ? name : std::to_string(number);
}

// --screen as it was given, for a command that keeps it: its first screen
// alone where the command shows one output; none where it names no screen
// there, which a command cannot have.
std::string SdlScreenOption(bool pairs) {
  const CommandLine& line = OptionsCommandLine();
  int display = 0;
  std::string why;
  if ((line.screen < 0 && line.screenName.empty()) || !DisplayScreenChosen(nullptr, &display, &why))
    return "";
  const std::string first = SdlScreenWord(line.screenName, display);
  if (!line.screenPair || !pairs) return " --screen=" + first;
  std::string second = std::to_string(line.secondScreen);
  if (!line.secondScreenName.empty()) {
    const int number = X11ScreenOfOutput(line.secondScreenName, &why);
    if (number < 0) return "";
    second = SdlScreenWord(line.secondScreenName, number);
  }
  return " --screen=" + first + "," + second;
}

}  // namespace

SdlModeAdvice DisplayAdviseMode(const Output* output, int display) {
  const CommandLine& line = OptionsCommandLine();
  SdlModeAdvice advice;
  std::string why;
  if (display < 0 && !DisplayScreenChosen(nullptr, &display, &why)) display = 0;
  const std::string asked = line.modeGiven ? " --mode=" + SdlSize(line.width, line.height) : "";
  if (line.window) {
    advice.options = " --window" + asked;
    return advice;
  }
  if (line.desktop) {
    advice.options = " --mode=desktop";
    return advice;
  }
  // An output with modes of its own chooses among them itself.
  if (output && output->mode.ownMode) return advice;
  X11ScreenFacts facts;
  X11ReadScreenFacts(display, &facts);
  const bool pair = output && (output->mode.across > 1 || output->mode.down > 1);
  int width = line.width, height = line.height;
  if (pair) OutputFrameSize(output, line.width, line.height, &width, &height);
  SDL_DisplayMode mode;
  // Xwayland lists modes that it shows the window in a corner of.
  if (facts.xwayland && (!output || output->mode.monitors == 1)) {
    advice.options = pair ? " --window" + asked : " --mode=desktop";
    advice.why = "Xwayland switches no modes";
  } else if (!DisplayFastestMode(display, width, height, &mode)) {
    advice.options = pair ? " --window" + asked : " --mode=desktop";
    advice.why = "the display has no " + SdlSize(width, height) + " mode";
  } else if (line.modeGiven) {
    // The rate only where the display has it: else the fastest, as
    // without one.
    std::vector<std::string> offered;
    char hz[32] = "";
    if (line.rate > 0 && DisplayModeAtRate(display, width, height, line.rate, &mode, &offered))
      std::snprintf(hz, sizeof hz, "@%g", line.rate);
    advice.options = asked + hz;
  }
  return advice;
}

std::string DisplayCommandOf(const Output* output, const std::string& modeOptions,
                             const std::string& screenOption) {
  std::string command = "stereotest";
  if (output && output->emulated) command += std::string(" --output=") + OutputName(output);
  const bool pairs = output && output->mode.monitors == 2;
  return command + (screenOption.empty() ? SdlScreenOption(pairs) : screenOption) + modeOptions;
}

std::string DisplayModeAsGiven(void) {
  const CommandLine& line = OptionsCommandLine();
  if (line.desktop) return " --mode=desktop";
  if (!line.modeGiven) return "";
  char hz[32] = "";
  if (line.rate > 0) std::snprintf(hz, sizeof hz, "@%g", line.rate);
  return " --mode=" + SdlSize(line.width, line.height) + hz;
}

std::string DisplayCommandThatWorks(const Output* output, int display) {
  return DisplayCommandOf(output, DisplayAdviseMode(output, display).options);
}
