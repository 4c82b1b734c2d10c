// The live key o (StereoNextOutput in stereo_picture.h): the next output
// of the table that fits the display as it is, taken in place. Quad-buffered
// stereo only on a context with a stereo visual; outputs the command line
// would refuse with --mode or --window (as given) are passed over, and so
// is frame packing, whose own display mode is not switched to in place.
#include <cstdio>
#include <string>

#include "context/context.h"
#include "options/options.h"
#include "stereo_picture.h"

namespace {

// Whether the output can be had in place, and if not why.
bool Fits(const Output* output, bool realStereo, std::string* why) {
  const CommandLine& line = OptionsCommandLine();
  if (!output->emulated && !realStereo) {
    *why = "the context has no stereo visual";
    return false;
  }
  if (output->mode.ownMode || output->eyes != OutputEyes::kDrawable) {
    *why = "it needs a display mode of its own";
    return false;
  }
  const std::string refusal = OutputOptionRefusal(output, line.modeGiven, line.window);
  if (!refusal.empty()) {
    *why = refusal;
    return false;
  }
  return true;
}

void Say(char* note, int size, const std::string& text) {
  std::snprintf(note, static_cast<size_t>(size), "%s", text.c_str());
}

}  // namespace

Boolean StereoNextOutput(char* note, int size) {
  const Output* current = nullptr;
  bool realStereo = false;
  if (!ContextCurrentOutput(&current, &realStereo)) {
    Say(note, size, "o: no stereo context to change the output of");
    return false;
  }
  int count = 0;
  const Output* outputs = Outputs(&count);
  // Quad-buffered stereo is the table's row without emulation.
  int at = 0;
  for (int i = 0; i < count; ++i)
    if (current ? &outputs[i] == current : !outputs[i].emulated) at = i;
  std::string why;
  if (current && !Fits(current, realStereo, &why)) {
    Say(note, size,
        std::string("o: ") + OutputName(current) +
            " keeps its own display mode; start with another --output to go through them");
    return false;
  }
  std::string passed;
  for (int step = 1; step < count; ++step) {
    const Output* next = &outputs[(at + step) % count];
    if (!Fits(next, realStereo, &why)) {
      if (next->mode.ownMode) passed = OutputName(next);
      continue;
    }
    if (!ContextChangeOutput(next, &why)) {
      Say(note, size, std::string("o: ") + OutputName(next) + " cannot be had: " + why);
      return false;
    }
    std::string text = std::string("o: output ") + OutputName(next);
    if (!passed.empty()) text += " (" + passed + " passed over: its own mode)";
    Say(note, size, text);
    return true;
  }
  Say(note, size, "o: no other output fits this display");
  return false;
}
