// A fault for the presented picture's check to find: linked into a copy of
// the program, this takes the presenter's place (--wrap) and presents each
// output as another one, of the wrong layout, leaving both eye images as
// they should be. Frame-sequential's frames come out right eye first; one
// eye a monitor (dual) puts both eyes on the left eye's output, the right
// eye over the left one there.
#include "outputs/outputs.h"

extern "C" {
void __real_OutputEmuPresent(GlEmuPair* pair, const Output* output, int frame, int width,
                             int height, int originX, int originY, const int flip[2],
                             const OutputEyePlaces* places);

void __wrap_OutputEmuPresent(GlEmuPair* pair, const Output* output, int frame, int width,
                             int height, int originX, int originY, const int flip[2],
                             const OutputEyePlaces* places) {
  static const struct {
    const char *name, *shownAs;
  } kWrong[] = {
      {"side-by-side", "top-bottom"},
      {"top-bottom", "side-by-side"},
      {"side-by-side-full", "left"},
      {"top-bottom-full", "right"},
      {"left", "right"},
      {"right", "left"},
      {"interleaved", "column-interleaved"},
      {"column-interleaved", "checkerboard"},
      {"checkerboard", "column-interleaved"},
      {"anaglyph", "anaglyph-dubois"},
      {"anaglyph-dubois", "anaglyph"},
      {"anaglyph-green-magenta", "anaglyph-amber-blue"},
      {"anaglyph-amber-blue", "anaglyph-green-magenta"},
  };
  for (const auto& w : kWrong) {
    if (output == OutputNamed(w.name)) {
      output = OutputNamed(w.shownAs);
      break;
    }
  }
  if (output == OutputNamed("frame-sequential")) frame = 1 - frame;
  OutputEyePlaces shownAt = *places;
  if (output == OutputNamed("dual")) {
    shownAt.x[1] = shownAt.x[0];
    shownAt.y[1] = shownAt.y[0];
  }
  __real_OutputEmuPresent(pair, output, frame, width, height, originX, originY, flip, &shownAt);
}
}
