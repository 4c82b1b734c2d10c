// Bitmap text over display lists: building and deleting a 256-list font,
// drawing NUL-terminated and length-prefixed strings with it, and the
// frame-rate counters. Glyph rendering itself is aglUseFont's business;
// nothing here measures, copies or allocates, and no call reports an error
// (a GL error raised here stays pending for the caller's next check).
#include "aglString.h"

#include <stdio.h>

namespace {

// The counter's text is at most "FPS: " and 12 characters of rate (a 32-bit
// count over at least half a second), so this is what a caller must provide.
const size_t kRateTextSize = 19;

}  // namespace

GLuint BuildFontGL(AGLContext ctx, GLint fontID, Style face, GLint size) {
  const GLuint listBase = glGenLists(256);
  // Zero when there is no block of 256 free names: nothing was reserved, so
  // nothing is built or deleted.
  const GLboolean built =
      listBase != 0 && aglUseFont(ctx, fontID, face, size, 0, 256, static_cast<GLint>(listBase));
  // Left at its default whatever happened, so later pixel transfers of the
  // caller do not inherit a row length from the glyph upload.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (built) return listBase;
  if (listBase == 0) return 0;
  // Also removes the lists built before the failure.
  glDeleteLists(listBase, 256);
  return 0;
}

void DeleteFontGL(GLuint fontList) {
  if (fontList != 0) glDeleteLists(fontList, 256);
}

void DrawCStringGL(const char* cstrOut, GLuint fontList) {
  if (fontList == 0 || cstrOut == nullptr) return;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(cstrOut); *p != 0; ++p)
    glCallList(fontList + *p);
}

void DrawPStringGL(ConstStr255Param pstrOut, GLuint fontList) {
  if (fontList == 0 || pstrOut == nullptr) return;
  const unsigned length = pstrOut[0];
  for (unsigned i = 1; i <= length; ++i) glCallList(fontList + pstrOut[i]);
}

void DrawFrameRate(GLuint fontList) {
  // One counter for the whole program. A start of 0 makes the first
  // interval reach back to system start-up.
  static char aChar[256];
  static SInt32 frames = 0;
  static AbsoluteTime time = 0;

  const AbsoluteTime currTime = UpTime();
  const Duration elapsed = AbsoluteDeltaToDuration(currTime, time);
  // The Duration goes through single precision first (exact up to 2^24),
  // then the seconds are worked out in double precision.
  double deltaTime = static_cast<float>(elapsed);
  if (deltaTime < 0)
    deltaTime /= -1000000.0;  // microseconds
  else
    deltaTime /= 1000.0;  // milliseconds
  ++frames;
  if (deltaTime >= 0.5) {
    const double rate = static_cast<double>(frames) / deltaTime;
    snprintf(aChar, sizeof aChar, "FPS: %0.1f", rate);
    time = currTime;
    frames = 0;
  }
  DrawCStringGL(aChar, fontList);
}

void MultiWinDrawFrameRate(GLuint fontList, char* cString, SInt32* frames, AbsoluteTime* time) {
  const AbsoluteTime currTime = UpTime();
  const Duration elapsed = AbsoluteDeltaToDuration(currTime, *time);
  // Single precision throughout, unlike DrawFrameRate: the divisions by the
  // constants are done in double and rounded back, the rate is a float
  // division. Near a rounding boundary the two counters can print different
  // tenths for the same calls.
  float deltaTime = static_cast<float>(elapsed);
  if (deltaTime < 0)
    deltaTime = static_cast<float>(deltaTime / -1000000.0);
  else
    deltaTime = static_cast<float>(deltaTime / 1000.0);
  ++*frames;
  if (deltaTime >= 0.5f) {
    const float rate = static_cast<float>(*frames) / deltaTime;
    snprintf(cString, kRateTextSize, "FPS: %0.1f", static_cast<double>(rate));
    *time = currTime;
    *frames = 0;
  }
  DrawCStringGL(cString, fontList);
}
