// The models of the picture as presented: what each output's layout makes
// of the two eye images at each pixel, which the self-check compares with
// the composed frame (check/gl_check_presented.cpp). Each output's row in
// the output table names its model here: the layout
// written down a second time, independently of the presenters, over the
// eye images read back: which eye each
// region, row, column, checkerboard cell or frame shows (rows, columns and
// cells by their parity from the monitor's top-left), scaled as a
// linear-filtered blit scales, the black band of frame packing, the
// channels and matrices of the anaglyphs. The eye codes are part of the
// eye images, so each output is checked for the codes it keeps.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "outputs/outputs.h"

namespace {

using GlImage = OutputImage;
using GlExpected = OutputExpected;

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

const char* const kEyeNames[2] = {"the left eye's", "the right eye's"};

GlExpected GlFromEye(const GlImage* eyes, int eye, double u, double v, bool scaled) {
  GlExpected e;
  // At a pixel's centre the sample is that pixel, as GlSample gives it;
  // taken directly, since the check asks this of every pixel of a frame.
  const GlImage& image = eyes[eye];
  const int x = static_cast<int>(u), y = static_cast<int>(v);
  if (u - 0.5 == x && v - 0.5 == y && x < image.width && y < image.height) {
    const unsigned char* p = image.At(x, y);
    for (int k = 0; k < 3; ++k) e.rgb[k] = p[k];
  } else {
    const GlColour c = GlSample(image, u, v);
    for (int k = 0; k < 3; ++k) e.rgb[k] = static_cast<int>(std::lround(c.c[k]));
  }
  e.what = kEyeNames[eye];
  // A blit's filter weights are not exact; a copy is.
  e.tolerance = scaled ? 4 : 2;
  return e;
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

GlExpected OutputModelLeft(const OutputModelInput& in, int x, int y) {
  return GlWholeEye(in, 0, x, y);
}

GlExpected OutputModelRight(const OutputModelInput& in, int x, int y) {
  return GlWholeEye(in, 1, x, y);
}

GlExpected OutputModelFrameEye(const OutputModelInput& in, int x, int y) {
  return GlWholeEye(in, in.frame, x, y);
}

// One eye a monitor: each monitor's rectangle of the window shows its own
// eye pixel for pixel; the rest of the window (between monitors that do
// not touch) is on no monitor, and any colour there will do.
GlExpected OutputModelDual(const OutputModelInput& in, int x, int y) {
  const int w = in.eyes[0].width, h = in.eyes[0].height;
  for (int eye = 0; eye < 2; ++eye) {
    const int u = x - in.placeX[eye], v = y - in.placeY[eye];
    if (u >= 0 && u < w && v >= 0 && v < h) return GlFromEye(in.eyes, eye, u + 0.5, v + 0.5, false);
  }
  return GlExpected{{0, 0, 0}, "nothing (on neither eye's monitor)", 255};
}

GlExpected OutputModelSideBySide(const OutputModelInput& in, int x, int y) {
  const double w = in.eyes[0].width, h = in.eyes[0].height;
  const int W = in.width, H = in.height;
  const int half = W / 2, eye = x < half ? 0 : 1;
  const double left = eye ? half : 0, span = eye ? W - half : half;
  return GlFromEye(in.eyes, eye, (x + 0.5 - left) * w / span, (y + 0.5) * h / H, true);
}

GlExpected OutputModelTopBottom(const OutputModelInput& in, int x, int y) {
  const double w = in.eyes[0].width, h = in.eyes[0].height;
  const int W = in.width, H = in.height;
  // The window's lower half, in OpenGL's rows, is the right eye's.
  const int lower = H / 2, top = H - lower, eye = y < top ? 0 : 1;
  const double first = eye ? top : 0, span = eye ? lower : top;
  return GlFromEye(in.eyes, eye, (x + 0.5) * w / W, (y + 0.5 - first) * h / span, true);
}

GlExpected OutputModelRows(const OutputModelInput& in, int x, int y) {
  return GlWholeEye(in, GlParity(long(in.originY) + y), x, y);
}

GlExpected OutputModelColumns(const OutputModelInput& in, int x, int y) {
  return GlFromEye(in.eyes, GlParity(long(in.originX) + x), x + 0.5, y + 0.5, false);
}

GlExpected OutputModelCheckerboard(const OutputModelInput& in, int x, int y) {
  return GlFromEye(in.eyes, GlParity(long(in.originX) + x + in.originY + y), x + 0.5, y + 0.5,
                   false);
}

GlExpected OutputModelPacked(const OutputModelInput& in, int x, int y) {
  const double w = in.eyes[0].width, h = in.eyes[0].height;
  const int W = in.width, H = in.height;
  const int gap = OutputPackedGap(H), area = (H - gap) / 2;
  if (y >= area && y < H - area) return GlExpected{{0, 0, 0}, "black", 0};
  const int eye = y < area ? 0 : 1;
  const double first = eye ? H - area : 0;
  return GlFromEye(in.eyes, eye, (x + 0.5) * w / W, (y + 0.5 - first) * h / area, true);
}

// The full-size pairs: each eye pixel for pixel in its place, the left
// eye's from the frame's left (top) edge, the right eye's after it; the
// frame is the two eyes' size, so a pixel beyond them has no eye.
GlExpected OutputModelPairAcross(const OutputModelInput& in, int x, int y) {
  const int w = in.eyes[0].width, h = in.eyes[0].height, eye = x < w ? 0 : 1;
  if (x >= 2 * w || y >= h) return GlExpected{{0, 0, 0}, "no eye (the frame is two eyes' size)", 0};
  return GlFromEye(in.eyes, eye, x - eye * w + 0.5, y + 0.5, false);
}

GlExpected OutputModelPairDown(const OutputModelInput& in, int x, int y) {
  const int w = in.eyes[0].width, h = in.eyes[0].height, eye = y < h ? 0 : 1;
  if (y >= 2 * h || x >= w) return GlExpected{{0, 0, 0}, "no eye (the frame is two eyes' size)", 0};
  return GlFromEye(in.eyes, eye, x + 0.5, y - eye * h + 0.5, false);
}

GlExpected OutputModelChannels(const OutputModelInput& in, int x, int y) {
  const unsigned char* l = in.eyes[0].At(x, y);
  const unsigned char* r = in.eyes[1].At(x, y);
  return GlExpected{{l[0], r[1], r[2]}, "red of the left eye's, green and blue of the right's", 2};
}

GlExpected OutputModelMatrices(const OutputModelInput& in, int x, int y) {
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
