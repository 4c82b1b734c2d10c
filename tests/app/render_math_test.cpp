// The renderer's arithmetic: the scaled viewport in single precision with
// truncation and saturation, and the angle that keeps turning.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "render.h"

namespace {

struct ViewportCase {
  const char* name;
  GLfloat scale;
  GLint x, y, w, h;
};

class ScaledViewportTest : public ::testing::TestWithParam<ViewportCase> {};

TEST_P(ScaledViewportTest, CentredAndScaledAt640By480) {
  const ViewportCase& c = GetParam();
  GLint vp[4] = {1, 1, 1, 1};
  ScaledViewport(640, 480, c.scale, vp);
  EXPECT_EQ(vp[0], c.x) << c.name;
  EXPECT_EQ(vp[1], c.y) << c.name;
  EXPECT_EQ(vp[2], c.w) << c.name;
  EXPECT_EQ(vp[3], c.h) << c.name;
}

const GLfloat kOneIn = static_cast<GLfloat>(1.0 * 1.1);
const GLfloat kTwoIn = static_cast<GLfloat>(static_cast<double>(kOneIn) * 1.1);
const GLfloat kOneOut = static_cast<GLfloat>(1.0 / 1.1);

INSTANTIATE_TEST_SUITE_P(
    Scales, ScaledViewportTest,
    ::testing::Values(ViewportCase{"one", 1.0f, 0, 0, 640, 480},
                      ViewportCase{"one_step_in", kOneIn, -32, -24, 704, 528},
                      // (640 - 774.4) / 2 = -67.2 truncates toward zero.
                      ViewportCase{"two_steps_in", kTwoIn, -67, -50, 774, 580},
                      ViewportCase{"one_step_out", kOneOut, 29, 21, 581, 436},
                      ViewportCase{"zero", 0.0f, 320, 240, 0, 0},
                      ViewportCase{"subnormal_floor", std::ldexp(5.0f, -149), 320, 240, 0, 0},
                      ViewportCase{"infinite", std::numeric_limits<float>::infinity(), INT32_MIN,
                                   INT32_MIN, INT32_MAX, INT32_MAX},
                      ViewportCase{"not_a_number", std::numeric_limits<float>::quiet_NaN(),
                                   INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RotationTest, FrameNIsAtHalfNDegreesModulo360AndKeepsTurningPast2To24Frames) {
  GLfloat angle = 0.0f;
  const long frames = (1L << 24) + 2000;
  for (long n = 1; n <= frames; ++n) {
    const GLfloat next = NextRotation(angle);
    const double expected = std::fmod(static_cast<double>(n) * 0.5, 360.0);
    if (static_cast<double>(next) != expected) {
      FAIL() << "frame " << n << ": expected " << expected << " degrees, got " << next;
    }
    ASSERT_GE(next, 0.0f);
    ASSERT_LT(next, 360.0f);
    angle = next;
  }
}

}  // namespace
