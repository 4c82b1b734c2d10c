// Drawing the test pictures: each eye's background and rectangles as
// test_pictures.h gives them, the classic overlay and the picture's own
// lines over each, the eye code in both back buffers, and the swap. The
// classic picture is render.cpp's DrawGL, untouched.
#include "picture/picture_render.h"

#include <cstdio>
#include <string>
#include <vector>

#include "aglString.h"
#include "app_state.h"
#include "display.h"
#include "render.h"
#include "stereo_picture.h"
#include "test_pictures.h"

namespace {

// The rectangles of the eye being drawn, grown to the largest picture yet.
std::vector<PictureRect> sRects(256);

// The picture's own overlay lines, below the frame rate, for this frame.
const int kMaxLines = 4;
struct PictureLines {
  std::string text[kMaxLines];
  int count = 0;
};
PictureLines sLines;

void FormatPictureLines(int picture) {
  char lines[kMaxLines][160];
  int count = 0;
  std::snprintf(lines[count++], sizeof lines[0], "Picture: %s%s", TestPictureAt(picture)->name,
                StereoSwapEyes() ? "   EYES SWAPPED (--swap-eyes)" : "");
  float lr[3], rl[3];
  if (StereoGhostGains(lr, rl))
    std::snprintf(lines[count++], sizeof lines[0],
                  "Ghostbust: right into left %.2f %.2f %.2f, left into right %.2f %.2f %.2f",
                  lr[0], lr[1], lr[2], rl[0], rl[1], rl[2]);
  if (TestPictureAt(picture)->refreshLine) {
    StereoTiming t;
    StereoGetTiming(&t);
    char rate[32] = "rate unknown";
    if (t.refreshHz > 0) std::snprintf(rate, sizeof rate, "%.2f Hz", t.refreshHz);
    char missed[96] = "";
    if (t.source == 1)
      std::snprintf(missed, sizeof missed, ", missed refreshes: %ld (GLX_OML_sync_control)",
                    t.missed);
    else if (t.source == 2)
      std::snprintf(missed, sizeof missed, ", missed refreshes: %ld (from the swaps' times)",
                    t.missed);
    char swap[64] = "";
    if (t.swapAsked >= 0 && t.swapTaken >= 0)
      std::snprintf(swap, sizeof swap, ", swap interval %d (asked %d)", t.swapTaken, t.swapAsked);
    else if (t.swapAsked >= 0)
      std::snprintf(swap, sizeof swap, ", swap interval asked %d, not read back", t.swapAsked);
    std::snprintf(lines[count++], sizeof lines[0], "Refresh: %s, stereo frames/s: %.1f%s%s", rate,
                  t.framesPerSecond, missed, swap);
  }
  const char* note = LiveKeyNote();
  if (*note) std::snprintf(lines[count++], sizeof lines[0], "%s", note);
  sLines.count = count;
  for (int i = 0; i < count; ++i) sLines.text[i] = lines[i];
}

// The picture's lines are drawn once, each glyph a bitmap of the font's
// display list (a few microseconds each on a software renderer), into the
// back buffers before the frame's picture, and read back as a mask of
// the rows they take; each eye then gets the mask in one glDrawPixels,
// with the alpha test passing only the text's pixels: the same pixels, a
// fraction of the glyphs' cost. The mask is made again whenever a line's
// text or the window's width changes.
struct LinesMask {
  std::string text[kMaxLines];
  int count = 0;
  GLint width = 0;
  GLint rows = 0;
  std::vector<GLubyte> alpha;
};
LinesMask sMask;

// The rows from the top that the lines take: the first line's glyphs from
// row 14, each line 12 rows further down, its descenders 3 rows below it.
const int kLinesTop = 12;
int LinesBottom(int count) { return 24 + 12 * (count - 1) + 4; }

void MakeLinesMask(GLint width, GLint height) {
  sMask.count = sLines.count;
  for (int i = 0; i < sLines.count; ++i) sMask.text[i] = sLines.text[i];
  sMask.width = width;
  sMask.rows = sLines.count > 0 ? LinesBottom(sLines.count) - kLinesTop : 0;
  sMask.alpha.assign(static_cast<size_t>(width) * sMask.rows, 0);
  if (sMask.rows == 0) return;
  // Into both back buffers, so that the one read holds the lines whichever
  // way the eyes are routed.
  glDrawBuffer(GL_BACK);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1.0f, 1.0f, 1.0f);
  for (int i = 0; i < sLines.count; ++i) {
    glRasterPos2i(10, 24 + 12 * i);
    DrawCStringGL(sLines.text[i].c_str(), gFontList);
  }
  glPushAttrib(GL_PIXEL_MODE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glReadBuffer(GL_BACK_LEFT);
  glReadPixels(0, height - LinesBottom(sLines.count), width, sMask.rows, GL_RED, GL_UNSIGNED_BYTE,
               sMask.alpha.data());
  glPopClientAttrib();
  glPopAttrib();
}

bool MaskIsCurrent(GLint width) {
  if (sMask.width != width || sMask.count != sLines.count) return false;
  for (int i = 0; i < sLines.count; ++i)
    if (sMask.text[i] != sLines.text[i]) return false;
  return true;
}

// The lines in the overlay's text colour, over the eye's picture.
void DrawLinesMask(void) {
  if (sMask.rows == 0) return;
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
  // GL_ALPHA pixels come with red, green and blue 0: the biases make them
  // the text's colour.
  glPixelTransferf(GL_RED_BIAS, kOverlayTextColour.red);
  glPixelTransferf(GL_GREEN_BIAS, kOverlayTextColour.green);
  glPixelTransferf(GL_BLUE_BIAS, kOverlayTextColour.blue);
  glRasterPos2i(0, LinesBottom(sMask.count));
  glDrawPixels(sMask.width, sMask.rows, GL_ALPHA, GL_UNSIGNED_BYTE, sMask.alpha.data());
  glPopClientAttrib();
  glPopAttrib();
}

}  // namespace

void DrawTestPicture(const Rect* pRectPort) {
  const GLint width = pRectPort->right - pRectPort->left;
  const GLint height = pRectPort->bottom - pRectPort->top;
  if (gaglContext == nullptr) return;
  aglSetCurrentContext(gaglContext);
  aglDebugStr();
  aglUpdateContext(gaglContext);
  aglDebugStr();
  glDebugStr();

  PictureFrame frame;
  frame.picture = StereoPicture();
  FormatPictureLines(frame.picture);
  frame.step = StereoPictureNextStep();
  frame.field = StereoLightField();
  frame.wallText = TestPictureAt(frame.picture)->wallLines ? StereoWallPictureText() : nullptr;

  // Pixel space from the top-left, in the full-screen viewport; both
  // matrices are put back for the classic picture, which sets only the
  // modelview one.
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  if (!MaskIsCurrent(width)) MakeLinesMask(width, height);
  for (UInt32 buffer = GL_BACK_LEFT; buffer <= GL_BACK_RIGHT; ++buffer) {
    glDrawBuffer(buffer);
    const int eye = buffer == GL_BACK_LEFT ? kLeftEye : kRightEye;
    const EyeColour bg = PictureBackground(&frame, eye);
    glClearColor(bg.red, bg.green, bg.blue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    int count = PictureRects(&frame, eye, width, height, sRects.data(), (int)sRects.size());
    if (count > (int)sRects.size()) {
      sRects.resize(count);
      count = PictureRects(&frame, eye, width, height, sRects.data(), count);
    }
    for (int i = 0; i < count; ++i) {
      const PictureRect& r = sRects[i];
      glColor3f(r.colour.red, r.colour.green, r.colour.blue);
      glRecti(r.x0, r.y0, r.x1, r.y1);
    }
    glDebugStr();
    DrawOverlay(width, height);
    DrawLinesMask();
    glDebugStr();
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  DrawBlueLine(width, height);
  aglSwapBuffers(gaglContext);
}
