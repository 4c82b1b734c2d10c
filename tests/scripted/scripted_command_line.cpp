// The command line's mode in the scripted platform layer, in place of the
// real layer's (linked through --wrap=GetCommandLineMode).
#include "scripted_command_line.h"

#include "command_line_mode.h"
#include "stereo_picture.h"

namespace {

bool sGiven = false;
SInt16 sWidth = 0;
SInt16 sHeight = 0;

}  // namespace

void scripted::SetCommandLineMode(bool given, SInt16 width, SInt16 height) {
  sGiven = given;
  sWidth = width;
  sHeight = height;
}

extern "C" Boolean __wrap_GetCommandLineMode(SInt16* width, SInt16* height) {
  if (!sGiven) return false;
  *width = sWidth;
  *height = sHeight;
  return true;
}

// The swapped eyes are the real layer's stereo part; here they are never
// swapped until the live key turns them over.
namespace {
bool sSwapped = false;
}  // namespace

extern "C" Boolean StereoSwapEyes(void) { return sSwapped; }
extern "C" void StereoToggleSwapEyes(void) { sSwapped = !sSwapped; }

// The scripted layer's context has one output, which the live key cannot change.
extern "C" Boolean StereoNextOutput(char* note, int size) {
  if (size > 0) note[0] = '\0';
  return false;
}
