// The self-check of the picture as presented: the composed frame in the
// window's back buffer, after composing and before the swap, against what
// the output's layout makes of the two eye images at each pixel: the model
// that the output's row names (outputs/output_models.cpp), over the eye
// images read back. The eye codes are part of the eye images, so each
// output is checked for the codes it keeps.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "check/check.h"
#include "outputs/gl_procs.h"
#include "outputs/gl_state_guard.h"

extern "C" void __real_glReadBuffer(GLenum mode);

namespace {

using GlImage = OutputImage;
using GlExpected = OutputExpected;

// Reads the read buffer into an image with its top row first. Read in
// the byte order that windows and the drivers' colour buffers keep (blue
// first), which the driver copies as it is where a conversion to red
// first would go through its format packing, and turned into red first
// here, row by row.
GlImage GlReadImage(int width, int height) {
  GlImage image;
  image.width = width;
  image.height = height;
  std::vector<unsigned char> up(static_cast<size_t>(width) * height * 4);
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, up.data());
  image.rgba.resize(up.size());
  const size_t row = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    const unsigned char* from = up.data() + y * row;
    unsigned char* to = image.rgba.data() + (height - 1 - y) * row;
    for (size_t i = 0; i < row; i += 4) {
      to[i] = from[i + 2];
      to[i + 1] = from[i + 1];
      to[i + 2] = from[i];
      to[i + 3] = from[i + 3];
    }
  }
  return image;
}

std::string GlRgbText(const int c[3]) {
  return "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ")";
}

// The image mirrored as flip says (EyeFlip bits).
GlImage GlMirrored(const GlImage& image, int flip) {
  GlImage out = image;
  const int w = image.width, h = image.height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* from =
          image.At((flip & kFlipX) ? w - 1 - x : x, (flip & kFlipY) ? h - 1 - y : y);
      std::copy(from, from + 4, &out.rgba[(static_cast<size_t>(y) * w + x) * 4]);
    }
  return out;
}

}  // namespace

bool CheckPresented(const Output* output, int frame, int eyeWidth, int eyeHeight, int width,
                    int height, int originX, int originY, const int flip[2],
                    const OutputEyePlaces& places, std::string* report) {
  GlImage eyes[2], shown;
  {
    // The read buffers are each framebuffer's own: the pair's, which picks
    // an eye, and the window's. The attributes first, so popped last, with
    // the framebuffer they were pushed on bound again: the pop sets the
    // read buffer too.
    GlStateGuard guard;
    guard.Attributes(GL_PIXEL_MODE_BIT)
        .ClientAttributes(GL_CLIENT_PIXEL_STORE_BIT)
        .ReadFramebuffer()
        .ReadBuffer()
        .ReadBufferOf(0);
    OutputResetPixelRead();
    // The back buffers as they are: the stereo names of the current context.
    glReadBuffer(GL_BACK_LEFT);
    eyes[0] = GlReadImage(eyeWidth, eyeHeight);
    glReadBuffer(GL_BACK_RIGHT);
    eyes[1] = GlReadImage(eyeWidth, eyeHeight);
    OutputEmuGl().BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    __real_glReadBuffer(GL_BACK);
    shown = GlReadImage(width, height);
  }

  // The eyes as they are to reach the display: mirrored as asked. The
  // models then hold the frame to those.
  for (int eye = 0; eye < 2; ++eye)
    if (flip[eye] != 0) eyes[eye] = GlMirrored(eyes[eye], flip[eye]);

  OutputModelInput in = {output,
                         frame,
                         eyes,
                         width,
                         height,
                         originX,
                         originY,
                         {places.x[0], places.x[1]},
                         {places.y[0], places.y[1]}};
  long wrong = 0;
  std::string first;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const GlExpected e = output->model(in, x, y);
      const unsigned char* p = shown.At(x, y);
      const int found[3] = {p[0], p[1], p[2]};
      bool near = true;
      for (int k = 0; k < 3; ++k) near = near && std::abs(found[k] - e.rgb[k]) <= e.tolerance;
      if (near) continue;
      if (++wrong == 1)
        first = std::to_string(x) + "," + std::to_string(y) + " expected " + e.what + " " +
                GlRgbText(e.rgb) + ", found " + GlRgbText(found);
    }
  }
  std::string where = OutputName(output);
  if (output->framesPerStereoFrame > 1)
    where += frame == 0 ? " (first frame, the left eye's)" : " (second frame, the right eye's)";
  for (int eye = 0; eye < 2; ++eye)
    if (flip[eye])
      where += std::string(eye ? " (the right eye" : " (the left eye") + " flipped " +
               CoreEyeFlipName(flip[eye]) + ")";
  if (wrong == 0) {
    *report = "ok";
    return true;
  }
  *report = where + " at " + first + "; " + std::to_string(wrong) + " of " +
            std::to_string(static_cast<long>(width) * height) + " pixels differ";
  return false;
}
