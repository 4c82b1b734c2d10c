// Frame packing under Xorg with the dummy driver: with a 1280x1470 mode
// added the display is switched to it and shows the left eye in rows
// 0-719, 30 black rows, the right eye in rows 750-1469, each 640x480 eye
// scaled to 1280x720; without that mode (or 1920x2205) the switch is
// refused with the remedy. The server's modes come from the CTest entry:
// --packed expects the added mode.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "agl.h"
#include "agl_test_support.h"
#include "rgb.h"
#include "screen_grab.h"
#include "x_display.h"

namespace {

bool sPacked = false;

AGLContext Open(std::string* why) {
  setenv("STEREO_EMULATION", "frame-packing", 1);
  GDHandle device = GetMainDevice();
  AGLPixelFormat format = aglChoosePixelFormat(&device, 1, agltest::ProgramAttributes());
  if (!format) {
    *why = agltest::AglText();
    return nullptr;
  }
  AGLContext ctx = aglCreateContext(format, nullptr);
  aglDestroyPixelFormat(format);
  if (!aglSetFullScreen(ctx, 640, 480, 0, 0)) {
    *why = agltest::AglText();
    aglDestroyContext(ctx);
    return nullptr;
  }
  aglSetCurrentContext(ctx);
  return ctx;
}

void Paint(GLenum buffer, int eye) {
  const EyeColour& base = kEyePictures[eye].background;
  const EyeColour& mark = kEyePictures[eye].square;
  glDrawBuffer(buffer);
  glClearColor(base.red, base.green, base.blue, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(320, 240, 320, 240);
  glClearColor(mark.red, mark.green, mark.blue, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

TEST(FramePackingTest, EachEyeFillsItsAreaWithTheBlackBandBetween) {
  if (!sPacked) GTEST_SKIP() << "this server has no packed mode";
  std::string why;
  AGLContext ctx = Open(&why);
  ASSERT_NE(ctx, nullptr) << why;
  EXPECT_EQ(support::CurrentMode().size, "1280x1470");
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 640) << "the eyes keep the size asked for";
  EXPECT_EQ(viewport[3], 480);
  Paint(GL_BACK_LEFT, kLeftEye);
  Paint(GL_BACK_RIGHT, kRightEye);
  aglSwapBuffers(ctx);
  glFinish();
  support::Shot screen;
  ASSERT_TRUE(support::GrabScreen(&screen, &why)) << why;
  ASSERT_EQ(screen.width, 1280);
  ASSERT_EQ(screen.height, 1470);
  const Rgb black = {0, 0, 0};
  const struct {
    int x, y;
    Rgb expected;
  } samples[] = {{320, 540, BackgroundOf(kLeftEye)},
                 {960, 180, SquareOf(kLeftEye)},
                 {0, 0, BackgroundOf(kLeftEye)},
                 {1279, 719, BackgroundOf(kLeftEye)},
                 {640, 720, black},
                 {0, 735, black},
                 {1279, 749, black},
                 {320, 750 + 540, BackgroundOf(kRightEye)},
                 {960, 750 + 180, SquareOf(kRightEye)},
                 {0, 750, BackgroundOf(kRightEye)},
                 {1279, 1469, BackgroundOf(kRightEye)}};
  for (const auto& s : samples) {
    const Rgb got = screen.At(s.x, s.y);
    EXPECT_EQ(got, s.expected) << "at " << s.x << "," << s.y << ": expected "
                               << ToString(s.expected) << ", got " << ToString(got);
  }
  aglSetDrawable(ctx, nullptr);
  aglSetCurrentContext(nullptr);
  aglDestroyContext(ctx);
  EXPECT_EQ(support::CurrentMode().size, "1024x768") << "the desktop's mode back";
}

TEST(FramePackingTest, WithoutEitherModeTheSwitchIsRefusedWithTheRemedy) {
  if (sPacked) GTEST_SKIP() << "this server has the packed mode";
  std::string why;
  AGLContext ctx = Open(&why);
  EXPECT_EQ(ctx, nullptr);
  EXPECT_NE(why.find("frame-packing needs a 1280x1470 or 1920x2205 mode, and the display has "
                     "neither; add one with xrandr --newmode 1280x1470 148.50 1280 1390 1430 1650 "
                     "1470 1475 1480 1500 +hsync +vsync, then xrandr --addmode OUTPUT 1280x1470."),
            std::string::npos)
      << why;
  EXPECT_EQ(support::CurrentMode().size, "1024x768") << "nothing switched";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) sPacked = sPacked || std::strcmp(argv[i], "--packed") == 0;
  return RUN_ALL_TESTS();
}
