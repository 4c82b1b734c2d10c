// Drawing the test pictures: each eye's background and rectangles as
// test_pictures.h gives them, the classic overlay and the picture's own
// lines over each, the eye code in both back buffers, and the swap. The
// classic picture is render.cpp's DrawGL, untouched.
#include "picture/picture_render.h"

#include <cstdio>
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

// The picture's own overlay lines, below the frame rate.
void DrawPictureLines(int picture, GLint width) {
  char lines[4][160];
  int count = 0;
  std::snprintf(lines[count++], sizeof lines[0], "Picture: %s%s", kPictureNames[picture],
                StereoSwapEyes() ? "   EYES SWAPPED (--swap-eyes)" : "");
  float lr[3], rl[3];
  if (StereoGhostGains(lr, rl))
    std::snprintf(lines[count++], sizeof lines[0],
                  "Ghostbust: right into left %.2f %.2f %.2f, left into right %.2f %.2f %.2f",
                  lr[0], lr[1], lr[2], rl[0], rl[1], rl[2]);
  if (picture == kPictureTiming) {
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
  (void)width;
  glColor3f(kOverlayTextColour.red, kOverlayTextColour.green, kOverlayTextColour.blue);
  for (int i = 0; i < count; ++i) {
    glRasterPos2i(10, 24 + 12 * i);
    DrawCStringGL(lines[i], gFontList);
  }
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
  frame.step = StereoPictureNextStep();
  frame.field = StereoLightField();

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
    DrawPictureLines(frame.picture, width);
    glDebugStr();
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  DrawBlueLine(width, height);
  aglSwapBuffers(gaglContext);
}
