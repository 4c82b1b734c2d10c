// A fault for the presented picture's check to find: linked into a copy of
// the program, this takes the presenter's place (--wrap) and presents each
// output as another one, of the wrong layout, leaving both eye images as
// they should be. Frame-sequential's frames come out right eye first.
#include "internal.h"

extern "C" {
void __real__Z12GlEmuPresentP9GlEmuPair9GlEmuModeii(GlEmuPair* pair, GlEmuMode mode, int width,
                                                    int height);

void __wrap__Z12GlEmuPresentP9GlEmuPair9GlEmuModeii(GlEmuPair* pair, GlEmuMode mode, int width,
                                                    int height) {
  static const struct {
    GlEmuMode mode, shownAs;
  } kWrong[] = {
      {kGlEmuSideBySide, kGlEmuTopBottom},
      {kGlEmuTopBottom, kGlEmuSideBySide},
      {kGlEmuLeftOnly, kGlEmuRightOnly},
      {kGlEmuRightOnly, kGlEmuLeftOnly},
      {kGlEmuInterleaved, kGlEmuColumnInterleaved},
      {kGlEmuColumnInterleaved, kGlEmuCheckerboard},
      {kGlEmuCheckerboard, kGlEmuColumnInterleaved},
      {kGlEmuAnaglyph, kGlEmuAnaglyphDubois},
      {kGlEmuAnaglyphDubois, kGlEmuAnaglyph},
      {kGlEmuAnaglyphGreenMagenta, kGlEmuAnaglyphAmberBlue},
      {kGlEmuAnaglyphAmberBlue, kGlEmuAnaglyphGreenMagenta},
  };
  for (const auto& w : kWrong) {
    if (w.mode == mode) {
      mode = w.shownAs;
      break;
    }
  }
  __real__Z12GlEmuPresentP9GlEmuPair9GlEmuModeii(pair, mode, width, height);
}
}
