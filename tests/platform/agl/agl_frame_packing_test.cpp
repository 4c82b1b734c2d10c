// Frame packing under Xorg with the dummy driver: with a 1280x1470 mode
// added the display is switched to it and shows the left eye in rows
// 0-719, 30 black rows, the right eye in rows 750-1469, each 640x480 eye
// scaled to 1280x720; with only a 1920x2205 mode, the eyes fill 1920x1080
// each around 45 black rows; without either the switch is refused with the
// remedy. The server's modes come from the CTest entry: --packed expects
// 1280x1470, --packed=1920x2205 the 1080p mode.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "agl.h"
#include "agl_test_support.h"
#include "platform_main.h"
#include "rgb.h"
#include "screen_grab.h"
#include "selected_tests.h"
#include "x_display.h"

namespace {

bool sPacked = false;
// The packed mode's eye area and the black band between the eyes.
int sEyeWidth = 1280, sEyeHeight = 720, sBand = 30;

TEST(FramePackingTest, EachEyeFillsItsAreaWithTheBlackBandBetween) {
  if (!sPacked) GTEST_SKIP() << "this server has no packed mode";
  std::string why;
  AGLContext ctx = agltest::OpenFullScreen("frame-packing", &why);
  ASSERT_NE(ctx, nullptr) << why;
  const int width = sEyeWidth, height = 2 * sEyeHeight + sBand;
  const int right = sEyeHeight + sBand;  // the right eye's top row
  EXPECT_EQ(support::CurrentMode().size, std::to_string(width) + "x" + std::to_string(height));
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 640) << "the eyes keep the size asked for";
  EXPECT_EQ(viewport[3], 480);
  agltest::PaintEye(GL_BACK_LEFT, kLeftEye);
  agltest::PaintEye(GL_BACK_RIGHT, kRightEye);
  aglSwapBuffers(ctx);
  glFinish();
  support::Shot screen;
  ASSERT_TRUE(support::GrabScreen(&screen, &why)) << why;
  ASSERT_EQ(screen.width, width);
  ASSERT_EQ(screen.height, height);
  const Rgb black = {0, 0, 0};
  // Each eye's top-right quarter holds its square, the rest its background.
  const int w = sEyeWidth, h = sEyeHeight;
  const struct {
    int x, y;
    Rgb expected;
  } samples[] = {{w / 4, h * 3 / 4, BackgroundOf(kLeftEye)},
                 {w * 3 / 4, h / 4, SquareOf(kLeftEye)},
                 {0, 0, BackgroundOf(kLeftEye)},
                 {w - 1, h - 1, BackgroundOf(kLeftEye)},
                 {w / 2, h, black},
                 {0, h + sBand / 2, black},
                 {w - 1, right - 1, black},
                 {w / 4, right + h * 3 / 4, BackgroundOf(kRightEye)},
                 {w * 3 / 4, right + h / 4, SquareOf(kRightEye)},
                 {0, right, BackgroundOf(kRightEye)},
                 {w - 1, height - 1, BackgroundOf(kRightEye)}};
  for (const auto& s : samples) {
    const Rgb got = screen.At(s.x, s.y);
    EXPECT_EQ(got, s.expected) << "at " << s.x << "," << s.y << ": expected "
                               << ToString(s.expected) << ", got " << ToString(got);
  }
  agltest::CloseFullScreen(ctx);
  EXPECT_EQ(support::CurrentMode().size, "1024x768") << "the desktop's mode back";
}

TEST(FramePackingTest, WithoutEitherModeTheSwitchIsRefusedWithTheRemedy) {
  if (sPacked) GTEST_SKIP() << "this server has the packed mode";
  std::string why;
  AGLContext ctx = agltest::OpenFullScreen("frame-packing", &why);
  EXPECT_EQ(ctx, nullptr);
  EXPECT_NE(why.find("frame-packing needs a 1280x1470 or 1920x2205 mode, and the display has "
                     "neither; add one: xrandr --newmode 1280x1470 148.50 1280 1390 1430 1650 "
                     "1470 1475 1480 1500 +hsync +vsync && xrandr --addmode DUMMY0 1280x1470."),
            std::string::npos)
      << why;
  EXPECT_EQ(support::CurrentMode().size, "1024x768") << "nothing switched";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--packed") == 0) sPacked = true;
    if (std::strcmp(argv[i], "--packed=1920x2205") == 0) {
      sPacked = true;
      sEyeWidth = 1920;
      sEyeHeight = 1080;
      sBand = 45;
    }
  }
  return support::RunSelectedTests();
}
