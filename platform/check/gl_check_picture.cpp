// The self-check of the test pictures beside the classic one: an eye image
// read back from its back buffer, compared pixel for pixel with what
// test_pictures.h says that eye holds for the frame last drawn (the
// picture, its timing step and light-meter field as the shared state has
// them), between the overlay's rows, and the eye code in the bottom row.
#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "check/check.h"
#include "outputs/gl_state_guard.h"
#include "stereo_picture.h"
#include "test_pictures.h"

namespace {

std::string RgbText(const int c[3]) {
  return "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ")";
}

}  // namespace

bool CheckPictureEye(GLenum buffer, int width, int height, int mirrored, std::string* report) {
  int eye = buffer == GL_BACK_LEFT ? kLeftEye : kRightEye;
  if (OutputSwapEyes()) eye = eye == kLeftEye ? kRightEye : kLeftEye;
  PictureFrame frame;
  frame.picture = StereoPicture();
  frame.step = StereoPictureStep();
  frame.field = StereoLightField();
  frame.wallText = TestPictureAt(frame.picture)->wallLines ? StereoWallPictureText() : nullptr;
  std::vector<PictureRect> rects(PictureRects(&frame, eye, width, height, nullptr, 0));
  PictureRects(&frame, eye, width, height, rects.data(), static_cast<int>(rects.size()));
  const EyeColour background = PictureBackground(&frame, eye);
  // The expected picture's rows, painted rectangle by rectangle as the
  // renderer draws them (later ones over earlier ones).
  const int top = kPictureTop, bottom = PictureBottom(height);
  std::vector<EyeColour> want(static_cast<size_t>(width) * (bottom > top ? bottom - top : 0),
                              background);
  for (const PictureRect& r : rects)
    for (int y = std::max(r.y0, top); y < std::min(r.y1, bottom); ++y)
      for (int x = std::max(r.x0, 0); x < std::min(r.x1, width); ++x)
        want[static_cast<size_t>(y - top) * width + x] = r.colour;

  std::vector<unsigned char> up(static_cast<size_t>(width) * height * 4);
  {
    GlStateGuard guard;
    guard.Attributes(GL_PIXEL_MODE_BIT).ClientAttributes(GL_CLIENT_PIXEL_STORE_BIT);
    OutputResetPixelRead();
    glReadBuffer(buffer);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
  }

  const int lineColumns = EyeCodeColumns(eye, width);
  long wrong = 0;
  std::string first;
  // The picture's pixel (x, y), y downward, where a mirrored buffer holds it.
  const bool across = (mirrored & kFlipX) != 0, upsideDown = (mirrored & kFlipY) != 0;
  const auto compare = [&](int x, int y, const EyeColour& want, const char* what) {
    const int bx = across ? width - 1 - x : x, by = upsideDown ? height - 1 - y : y;
    const unsigned char* p = &up[(static_cast<size_t>(height - 1 - by) * width + bx) * 4];
    const int found[3] = {p[0], p[1], p[2]};
    const int expected[3] = {EyeByte(want.red), EyeByte(want.green), EyeByte(want.blue)};
    for (int k = 0; k < 3; ++k) {
      if (std::abs(found[k] - expected[k]) <= 2) continue;
      if (++wrong == 1)
        first = std::string(TestPictureAt(frame.picture)->name) + " " + what + " at " +
                std::to_string(x) + "," + std::to_string(y) + " expected " + RgbText(expected) +
                ", found " + RgbText(found);
      return;
    }
  };
  for (int y = kPictureTop; y < PictureBottom(height); ++y)
    for (int x = 0; x < width; ++x)
      compare(x, y, want[static_cast<size_t>(y - top) * width + x], "picture");
  for (int x = 0; x < width; ++x)
    compare(x, height - 1, x < lineColumns ? kEyeCodeColour : background, "eye code");
  if (wrong == 0) {
    *report = "ok";
    return true;
  }
  *report = first + "; " + std::to_string(wrong) + " pixels differ";
  return false;
}
