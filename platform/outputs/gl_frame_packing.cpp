// HDMI 1.4a frame packing: one tall frame holds both eyes, the left eye's
// on top, with a band of black rows between them (720p: 720 + 30 + 720 in
// 1280x1470; 1080p: 1080 + 45 + 1080 in 1920x2205). The display is
// switched to that size; the eyes keep the size the program asked for and
// are scaled into their areas. A mode added by hand sends no HDMI 3D
// signalling: the display has to be put into its frame-packing mode itself.
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

#include "outputs/gl_procs.h"
#include "outputs/gl_state_guard.h"
#include "outputs/outputs.h"

extern "C" void __real_glReadBuffer(GLenum mode);

namespace {

const GlPackedFrame kGlPackedFrames[] = {
    {1280, 1470, 30, "148.50 1280 1390 1430 1650 1470 1475 1480 1500 +hsync +vsync"},
    {1920, 2205, 45, "148.50 1920 2558 2602 2750 2205 2209 2214 2250 +hsync +vsync"},
};

}  // namespace

const GlPackedFrame* OutputPackedFrames(int* count) {
  *count = static_cast<int>(sizeof kGlPackedFrames / sizeof kGlPackedFrames[0]);
  return kGlPackedFrames;
}

bool OutputPackedMode(int index, int* width, int* height) {
  int count = 0;
  const GlPackedFrame* frames = OutputPackedFrames(&count);
  if (index < 0 || index >= count) return false;
  *width = frames[index].width;
  *height = frames[index].height;
  return true;
}

std::string OutputPackedRefusal(const std::string& addTo) {
  const std::string need =
      "frame-packing needs a 1280x1470 or 1920x2205 mode, and the display has neither";
  if (addTo.empty()) return need;
  // Kept short: the whole message has 255 characters.
  return need + "; add one: xrandr --newmode 1280x1470 " +
         std::string(kGlPackedFrames[0].modeline) + " && xrandr --addmode " + addTo + " 1280x1470";
}

int OutputPackedGap(int height) {
  for (const GlPackedFrame& packed : kGlPackedFrames)
    if (packed.height == height) return packed.gap;
  // Any other height keeps the 720p proportion, 30 rows in 1470.
  return height * 30 / 1470;
}

// Called between the presenter's set-up and restore; the clear colour is
// the one piece of state it changes itself, and gives back.
void OutputPresentPacked(const OutputFrame& f) {
  const int width = f.width, height = f.height;
  const int gap = OutputPackedGap(height);
  const int area = (height - gap) / 2;
  {
    GlStateGuard guard;
    guard.ClearColor();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // y upward: the left eye's area is the top one.
  __real_glReadBuffer(GL_COLOR_ATTACHMENT0);
  OutputBlitEye(f, 0, 0, height - area, width, height);
  __real_glReadBuffer(GL_COLOR_ATTACHMENT1);
  OutputBlitEye(f, 1, 0, 0, width, area);
}
