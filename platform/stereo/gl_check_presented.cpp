// The self-check of the picture as presented: the composed frame in the
// window's back buffer, after composing and before the swap, against what
// the output's layout makes of the two eye images at each pixel. Each
// output's row in the output table names its model here: the layout
// written down a second time, independently of the presenters, over the
// eye images read back: which eye each
// region, row, column, checkerboard cell or frame shows (rows, columns and
// cells by their parity from the monitor's top-left), scaled as a
// linear-filtered blit scales, the black band of frame packing, the
// channels and matrices of the anaglyphs. The eye codes are part of the
// eye images, so each output is checked for the codes it keeps.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "internal.h"
#include "stereo/gl_procs.h"

extern "C" void __real_glReadBuffer(GLenum mode);

namespace {

using GlImage = OutputImage;
using GlExpected = OutputExpected;

// Reads the read buffer into an image with its top row first.
GlImage GlReadImage(int width, int height) {
  GlImage image;
  image.width = width;
  image.height = height;
  std::vector<unsigned char> up(static_cast<size_t>(width) * height * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
  image.rgba.resize(up.size());
  const size_t row = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y)
    std::copy(up.begin() + y * row, up.begin() + (y + 1) * row,
              image.rgba.begin() + (height - 1 - y) * row);
  return image;
}

struct GlColour {
  double c[3];
};

// The eye at (u, v) in its pixel units from the top-left corner, filtered
// linearly with the edges clamped, as a scaling blit samples it; at a
// pixel's centre that pixel exactly.
GlColour GlSample(const GlImage& eye, double u, double v) {
  const double fu = u - 0.5, fv = v - 0.5;
  const int x0 = static_cast<int>(std::floor(fu)), y0 = static_cast<int>(std::floor(fv));
  const double ax = fu - x0, ay = fv - y0;
  GlColour out = {{0, 0, 0}};
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      const double w = (i ? ax : 1 - ax) * (j ? ay : 1 - ay);
      if (w == 0) continue;
      int x = x0 + i, y = y0 + j;
      x = x < 0 ? 0 : x >= eye.width ? eye.width - 1 : x;
      y = y < 0 ? 0 : y >= eye.height ? eye.height - 1 : y;
      const unsigned char* p = eye.At(x, y);
      for (int k = 0; k < 3; ++k) out.c[k] += w * p[k];
    }
  return out;
}

std::string GlRgbText(const int c[3]) {
  return "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ")";
}

const char* const kEyeNames[2] = {"the left eye's", "the right eye's"};

GlExpected GlFromEye(const GlImage* eyes, int eye, double u, double v, bool scaled) {
  const GlColour c = GlSample(eyes[eye], u, v);
  GlExpected e;
  for (int k = 0; k < 3; ++k) e.rgb[k] = static_cast<int>(std::lround(c.c[k]));
  e.what = kEyeNames[eye];
  // A blit's filter weights are not exact; a copy is.
  e.tolerance = scaled ? 4 : 2;
  return e;
}

// The image mirrored as flip says (EyeFlip bits).
GlImage GlMirrored(const GlImage& image, int flip) {
  if (flip == 0) return image;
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

// 0 for an even n, 1 for an odd one, negative or not.
int GlParity(long n) { return static_cast<int>(((n % 2) + 2) % 2); }

// The eye at the presented pixel's place, the frame being that eye's size
// or scaled to it.
GlExpected GlWholeEye(const OutputModelInput& in, int eye, int x, int y) {
  const double w = in.eyes[0].width, h = in.eyes[0].height;
  const bool same = in.width == in.eyes[0].width && in.height == in.eyes[0].height;
  return GlFromEye(in.eyes, eye, (x + 0.5) * w / in.width, (y + 0.5) * h / in.height, !same);
}

}  // namespace

// The models: presented pixel (x, y) from the top-left of a width x height
// frame, whose top-left pixel is at originX, originY from the top-left of
// its monitor.

GlExpected GlModelLeft(const OutputModelInput& in, int x, int y) { return GlWholeEye(in, 0, x, y); }

GlExpected GlModelRight(const OutputModelInput& in, int x, int y) {
  return GlWholeEye(in, 1, x, y);
}

GlExpected GlModelFrameEye(const OutputModelInput& in, int x, int y) {
  return GlWholeEye(in, in.frame, x, y);
}

// One eye a monitor: each monitor's rectangle of the window shows its own
// eye pixel for pixel; the rest of the window (between monitors that do
// not touch) is on no monitor, and any colour there will do.
GlExpected GlModelDual(const OutputModelInput& in, int x, int y) {
  const int w = in.eyes[0].width, h = in.eyes[0].height;
  for (int eye = 0; eye < 2; ++eye) {
    const int u = x - in.placeX[eye], v = y - in.placeY[eye];
    if (u >= 0 && u < w && v >= 0 && v < h) return GlFromEye(in.eyes, eye, u + 0.5, v + 0.5, false);
  }
  return GlExpected{{0, 0, 0}, "nothing (on neither eye's monitor)", 255};
}

GlExpected GlModelSideBySide(const OutputModelInput& in, int x, int y) {
  const double w = in.eyes[0].width, h = in.eyes[0].height;
  const int W = in.width, H = in.height;
  const int half = W / 2, eye = x < half ? 0 : 1;
  const double left = eye ? half : 0, span = eye ? W - half : half;
  return GlFromEye(in.eyes, eye, (x + 0.5 - left) * w / span, (y + 0.5) * h / H, true);
}

GlExpected GlModelTopBottom(const OutputModelInput& in, int x, int y) {
  const double w = in.eyes[0].width, h = in.eyes[0].height;
  const int W = in.width, H = in.height;
  // The window's lower half, in OpenGL's rows, is the right eye's.
  const int lower = H / 2, top = H - lower, eye = y < top ? 0 : 1;
  const double first = eye ? top : 0, span = eye ? lower : top;
  return GlFromEye(in.eyes, eye, (x + 0.5) * w / W, (y + 0.5 - first) * h / span, true);
}

GlExpected GlModelRows(const OutputModelInput& in, int x, int y) {
  return GlWholeEye(in, GlParity(long(in.originY) + y), x, y);
}

GlExpected GlModelColumns(const OutputModelInput& in, int x, int y) {
  return GlFromEye(in.eyes, GlParity(long(in.originX) + x), x + 0.5, y + 0.5, false);
}

GlExpected GlModelCheckerboard(const OutputModelInput& in, int x, int y) {
  return GlFromEye(in.eyes, GlParity(long(in.originX) + x + in.originY + y), x + 0.5, y + 0.5,
                   false);
}

GlExpected GlModelPacked(const OutputModelInput& in, int x, int y) {
  const double w = in.eyes[0].width, h = in.eyes[0].height;
  const int W = in.width, H = in.height;
  const int gap = GlPackedGap(H), area = (H - gap) / 2;
  if (y >= area && y < H - area) return GlExpected{{0, 0, 0}, "black", 0};
  const int eye = y < area ? 0 : 1;
  const double first = eye ? H - area : 0;
  return GlFromEye(in.eyes, eye, (x + 0.5) * w / W, (y + 0.5 - first) * h / area, true);
}

// The full-size pairs: each eye pixel for pixel in its place, the left
// eye's from the frame's left (top) edge, the right eye's after it; the
// frame is the two eyes' size, so a pixel beyond them has no eye.
GlExpected GlModelPairAcross(const OutputModelInput& in, int x, int y) {
  const int w = in.eyes[0].width, h = in.eyes[0].height, eye = x < w ? 0 : 1;
  if (x >= 2 * w || y >= h) return GlExpected{{0, 0, 0}, "no eye (the frame is two eyes' size)", 0};
  return GlFromEye(in.eyes, eye, x - eye * w + 0.5, y + 0.5, false);
}

GlExpected GlModelPairDown(const OutputModelInput& in, int x, int y) {
  const int w = in.eyes[0].width, h = in.eyes[0].height, eye = y < h ? 0 : 1;
  if (y >= 2 * h || x >= w) return GlExpected{{0, 0, 0}, "no eye (the frame is two eyes' size)", 0};
  return GlFromEye(in.eyes, eye, x + 0.5, y - eye * h + 0.5, false);
}

GlExpected GlModelChannels(const OutputModelInput& in, int x, int y) {
  const unsigned char* l = in.eyes[0].At(x, y);
  const unsigned char* r = in.eyes[1].At(x, y);
  return GlExpected{{l[0], r[1], r[2]}, "red of the left eye's, green and blue of the right's", 2};
}

GlExpected GlModelMatrices(const OutputModelInput& in, int x, int y) {
  const OutputMatrices* m = in.output->matrices;
  GlExpected e = {{0, 0, 0}, "the eyes' colours through the output's matrices", 2};
  if (!m) return e;
  const unsigned char* l = in.eyes[0].At(x, y);
  const unsigned char* r = in.eyes[1].At(x, y);
  for (int k = 0; k < 3; ++k) {
    long sum = 0;
    for (int i = 0; i < 3; ++i) sum += long(m->left[k][i]) * l[i] + long(m->right[k][i]) * r[i];
    const long v = std::lround(sum / 65536.0);
    e.rgb[k] = static_cast<int>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  return e;
}

bool GlCheckPresented(const Output* output, int frame, int eyeWidth, int eyeHeight, int width,
                      int height, int originX, int originY, std::string* report) {
  const PFNGLBINDFRAMEBUFFERPROC bind = GlEmuGl().BindFramebuffer;
  GLint readFramebuffer = 0, readBuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glGetIntegerv(GL_READ_BUFFER, &readBuffer);
  glPushAttrib(GL_PIXEL_MODE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  GlResetPixelRead();
  GlImage eyes[2];
  // The back buffers as they are: the stereo names of the current context.
  glReadBuffer(GL_BACK_LEFT);
  eyes[0] = GlReadImage(eyeWidth, eyeHeight);
  glReadBuffer(GL_BACK_RIGHT);
  eyes[1] = GlReadImage(eyeWidth, eyeHeight);
  bind(GL_READ_FRAMEBUFFER, 0);
  __real_glReadBuffer(GL_BACK);
  const GlImage shown = GlReadImage(width, height);
  bind(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  glReadBuffer(static_cast<GLenum>(readBuffer));
  glPopClientAttrib();
  glPopAttrib();

  // The eyes as they are to reach the display: mirrored as asked. The
  // models then hold the frame to those.
  const int* flip = PlatformGetOptions().flip;
  for (int eye = 0; eye < 2; ++eye) eyes[eye] = GlMirrored(eyes[eye], flip[eye]);

  OutputModelInput in = {output, frame, eyes, width, height, originX, originY, {0, 0}, {0, 0}};
  GlEmuEyePlaces(in.placeX, in.placeY);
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
               EyeFlipName(flip[eye]) + ")";
  if (wrong == 0) {
    *report = "ok";
    return true;
  }
  *report = where + " at " + first + "; " + std::to_string(wrong) + " of " +
            std::to_string(static_cast<long>(width) * height) + " pixels differ";
  return false;
}
