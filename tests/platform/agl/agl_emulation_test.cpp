// Emulated stereo on Mesa under Xvfb (640x480x24): the two back buffers of
// the full-screen context, the stereo queries, the attribute stack, and what
// each STEREO_EMULATION value shows on the X screen after a swap.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "agl.h"
#include "agl_test_support.h"
#include "rgb.h"
#include "screen_grab.h"

namespace {

using agltest::CloseFullScreen;
using agltest::OpenFullScreen;
using agltest::PaintEye;

Rgb ReadPixel(GLenum buffer, int x, int y) {
  glReadBuffer(buffer);
  unsigned char p[4] = {0, 0, 0, 0};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2]};
}

void ClearBuffer(GLenum buffer, float r, float g, float b) {
  glDrawBuffer(buffer);
  glClearColor(r, g, b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

void ClearBuffer(GLenum buffer, const EyeColour& c) { ClearBuffer(buffer, c.red, c.green, c.blue); }

GLint DrawBuffer() {
  GLint value = 0;
  glGetIntegerv(GL_DRAW_BUFFER, &value);
  return value;
}

// Each eye is painted in the program's own colours: its background, with
// its square's colour as the mark.
const EyeColour& kLeftPaint = kEyePictures[kLeftEye].background;
const EyeColour& kRightPaint = kEyePictures[kRightEye].background;
const Rgb kLeftBase = BackgroundOf(kLeftEye);
const Rgb kRightBase = BackgroundOf(kRightEye);
const Rgb kLeftMark = SquareOf(kLeftEye);
const Rgb kRightMark = SquareOf(kRightEye);

class EmulatedContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ctx_ = OpenFullScreen("side-by-side", &why);
    ASSERT_NE(ctx_, nullptr) << why;
  }
  void TearDown() override { CloseFullScreen(ctx_); }
  AGLContext ctx_ = nullptr;
};

TEST_F(EmulatedContextTest, BackBuffersKeepTheirOwnPixels) {
  ClearBuffer(GL_BACK_LEFT, kLeftPaint);
  ClearBuffer(GL_BACK_RIGHT, kRightPaint);
  const int points[][2] = {{0, 0}, {320, 240}, {639, 479}};
  for (const auto& p : points) {
    const Rgb left = ReadPixel(GL_BACK_LEFT, p[0], p[1]);
    const Rgb right = ReadPixel(GL_BACK_RIGHT, p[0], p[1]);
    EXPECT_EQ(left, kLeftBase) << "GL_BACK_LEFT at " << p[0] << "," << p[1] << ": expected "
                               << ToString(kLeftBase) << ", got " << ToString(left);
    EXPECT_EQ(right, kRightBase) << "GL_BACK_RIGHT at " << p[0] << "," << p[1] << ": expected "
                                 << ToString(kRightBase) << ", got " << ToString(right);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EmulatedContextTest, BackBufferCoversTheMode) {
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 640);
  EXPECT_EQ(viewport[3], 480);
  // Drawing at the far corner lands in the buffer only if it is mode-sized.
  glDrawBuffer(GL_BACK_RIGHT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(639, 479, 1, 1);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  const Rgb corner = ReadPixel(GL_BACK_RIGHT, 639, 479);
  EXPECT_EQ(corner, (Rgb{0, 255, 0})) << "got " << ToString(corner);
}

TEST_F(EmulatedContextTest, AnswersStereoQueriesAsQuadBuffered) {
  GLboolean stereo = GL_FALSE;
  glGetBooleanv(GL_STEREO, &stereo);
  EXPECT_EQ(stereo, GL_TRUE) << "glGetBooleanv(GL_STEREO)";
  GLint stereoInt = 0;
  glGetIntegerv(GL_STEREO, &stereoInt);
  EXPECT_EQ(stereoInt, 1) << "glGetIntegerv(GL_STEREO)";
  // A stereo context starts out drawing into both back buffers.
  EXPECT_EQ(DrawBuffer(), GL_BACK) << "initial GL_DRAW_BUFFER";
  for (GLenum buffer : {GL_BACK_LEFT, GL_BACK_RIGHT, GL_BACK}) {
    glDrawBuffer(buffer);
    EXPECT_EQ(DrawBuffer(), static_cast<GLint>(buffer)) << "GL_DRAW_BUFFER after glDrawBuffer";
  }
  for (GLenum buffer : {GL_BACK_RIGHT, GL_BACK_LEFT}) {
    glReadBuffer(buffer);
    GLint read = 0;
    glGetIntegerv(GL_READ_BUFFER, &read);
    EXPECT_EQ(read, static_cast<GLint>(buffer)) << "GL_READ_BUFFER after glReadBuffer";
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EmulatedContextTest, GlBackClearsBothBuffers) {
  ClearBuffer(GL_BACK_LEFT, 0, 0, 0);
  ClearBuffer(GL_BACK_RIGHT, 0, 0, 0);
  ClearBuffer(GL_BACK, kLeftPaint);
  EXPECT_EQ(ReadPixel(GL_BACK_LEFT, 10, 10), kLeftBase);
  EXPECT_EQ(ReadPixel(GL_BACK_RIGHT, 10, 10), kLeftBase);
}

TEST_F(EmulatedContextTest, AttribStackRestoresTheDrawBuffer) {
  const struct {
    GLenum before, inside;
  } cases[] = {
      {GL_BACK_LEFT, GL_BACK_RIGHT}, {GL_BACK_RIGHT, GL_BACK_LEFT}, {GL_BACK, GL_BACK_RIGHT}};
  for (const auto& c : cases) {
    glDrawBuffer(c.before);
    glPushAttrib(0xFFFFF);
    glDrawBuffer(c.inside);
    glPopAttrib();
    EXPECT_EQ(DrawBuffer(), static_cast<GLint>(c.before))
        << "drew into " << c.inside << " inside the push; expected " << c.before
        << " after the pop";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  // And the restored buffer is the one drawn into.
  ClearBuffer(GL_BACK, 0, 0, 0);
  glDrawBuffer(GL_BACK_RIGHT);
  glPushAttrib(0xFFFFF);
  glDrawBuffer(GL_BACK_LEFT);
  glPopAttrib();
  glClearColor(kLeftPaint.red, kLeftPaint.green, kLeftPaint.blue, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(ReadPixel(GL_BACK_RIGHT, 5, 5), kLeftBase) << "the right buffer was not drawn";
  EXPECT_EQ(ReadPixel(GL_BACK_LEFT, 5, 5), (Rgb{0, 0, 0})) << "the left buffer was drawn";
}

TEST_F(EmulatedContextTest, MainDeviceDescribesTheMode) {
  GDHandle device = GetMainDevice();
  EXPECT_EQ((*(*device)->gdPMap)->pixelSize, 32) << "pixel size of the depth-24 screen";
  EXPECT_EQ((*device)->gdRect.right, 640);
  EXPECT_EQ((*device)->gdRect.bottom, 480);
}

TEST_F(EmulatedContextTest, NoCurrentContextAfterSettingNone) {
  ASSERT_EQ(aglGetCurrentContext(), ctx_);
  ASSERT_TRUE(aglSetCurrentContext(nullptr));
  EXPECT_EQ(aglGetCurrentContext(), nullptr);
  // Without a current context the stereo query is not answered for it.
  GLboolean stereo = 7;
  glGetBooleanv(GL_STEREO, &stereo);
  EXPECT_EQ(stereo, 7) << "glGetBooleanv answered with no context current";
  ASSERT_TRUE(aglSetCurrentContext(ctx_));
  EXPECT_EQ(aglGetCurrentContext(), ctx_);
}

TEST(MonoContextTest, StereoNamesPassThrough) {
  const GLint mono[] = {AGL_RGBA, AGL_DOUBLEBUFFER, AGL_PIXEL_SIZE, 32, AGL_NONE};
  std::string why;
  AGLContext ctx = OpenFullScreen("side-by-side", &why, mono);
  ASSERT_NE(ctx, nullptr) << why;
  GLboolean stereo = GL_TRUE;
  glGetBooleanv(GL_STEREO, &stereo);
  EXPECT_EQ(stereo, GL_FALSE) << "a mono format is not made stereo";
  while (glGetError() != GL_NO_ERROR) {
  }
  glDrawBuffer(GL_BACK_RIGHT);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION))
      << "Mesa refuses GL_BACK_RIGHT on a mono context";
  CloseFullScreen(ctx);
}

// What each emulation shows on the screen. Each eye image has its base
// colour with a marked top-right quadrant, so that a squeeze, a crop or a
// flip each show up.
struct Sample {
  int x, y;  // screen pixels, y downward
  Rgb expected;
};

struct PresentCase {
  const char* emulation;
  std::vector<Sample> samples;
};

void PrintTo(const PresentCase& c, std::ostream* os) { *os << c.emulation; }

class PresentTest : public ::testing::TestWithParam<PresentCase> {};

// What the anaglyph output makes of a left and a right pixel.
Rgb Anaglyph(const Rgb& left, const Rgb& right) { return Rgb{left.r, right.g, right.b}; }

// The samples, and every row of column x on top: the rows alternate from
// the top one, the left eye's, all the way down.
std::vector<Sample> InterleavedColumn(int x, std::vector<Sample> samples) {
  for (int y = 0; y < 480; ++y) samples.push_back({x, y, y % 2 == 0 ? kLeftBase : kRightBase});
  return samples;
}

TEST_P(PresentTest, ScreenShowsWhatTheEmulationPromises) {
  const PresentCase& c = GetParam();
  std::string why;
  AGLContext ctx = OpenFullScreen(c.emulation, &why);
  ASSERT_NE(ctx, nullptr) << why;
  PaintEye(GL_BACK_LEFT, kLeftEye);
  PaintEye(GL_BACK_RIGHT, kRightEye);
  // State the frame may leave behind, which the presentation must neither
  // obey nor disturb.
  glEnable(GL_SCISSOR_TEST);
  glScissor(10, 10, 5, 5);
  glDrawBuffer(GL_BACK_LEFT);
  glReadBuffer(GL_BACK_RIGHT);
  GLint framebufferBefore = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebufferBefore);
  glMatrixMode(GL_PROJECTION);
  glTexCoord4f(0.25f, 0.5f, 0.75f, 1.0f);

  aglSwapBuffers(ctx);
  glFinish();

  support::Shot screen;
  ASSERT_TRUE(support::GrabScreen(&screen, &why)) << why;
  ASSERT_EQ(screen.width, 640);
  ASSERT_EQ(screen.height, 480);
  for (const Sample& s : c.samples) {
    const Rgb got = screen.At(s.x, s.y);
    EXPECT_EQ(got, s.expected) << c.emulation << " at screen " << s.x << "," << s.y << ": expected "
                               << ToString(s.expected) << ", got " << ToString(got);
  }

  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST)) << "scissor test left off";
  GLint box[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{10, 10, 5, 5}));
  GLint read = 0, framebufferAfter = 0;
  glGetIntegerv(GL_READ_BUFFER, &read);
  EXPECT_EQ(read, GL_BACK_RIGHT) << "read buffer after the swap";
  EXPECT_EQ(DrawBuffer(), GL_BACK_LEFT) << "draw buffer after the swap";
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebufferAfter);
  EXPECT_EQ(framebufferAfter, framebufferBefore) << "framebuffer binding after the swap";
  GLint matrixMode = 0, texture = -1;
  glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  EXPECT_EQ(matrixMode, GL_PROJECTION) << "matrix mode after the swap";
  EXPECT_EQ(texture, 0) << "2D texture binding after the swap";
  GLint arrayTexture = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &arrayTexture);
  EXPECT_EQ(arrayTexture, 0) << "2D array texture binding after the swap";
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_STIPPLE)) << "polygon stipple left on";
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "2D texturing left on";
  GLfloat coords[4] = {0, 0, 0, 0};
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coords);
  EXPECT_EQ(std::vector<GLfloat>(coords, coords + 4),
            (std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 1.0f}))
      << "current texture coordinates after the swap";
  glMatrixMode(GL_MODELVIEW);
  // The next frame still draws into the pair.
  glDisable(GL_SCISSOR_TEST);
  ClearBuffer(GL_BACK_RIGHT, 0, 1, 0);
  EXPECT_EQ(ReadPixel(GL_BACK_RIGHT, 1, 1), (Rgb{0, 255, 0}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  CloseFullScreen(ctx);
}

INSTANTIATE_TEST_SUITE_P(Emulations, PresentTest,
                         ::testing::Values(
                             // Each eye squeezed into its half: the mark moves to the half's own
                             // right quarter.
                             PresentCase{"side-by-side",
                                         {{80, 120, kLeftBase},
                                          {240, 120, kLeftMark},
                                          {240, 360, kLeftBase},
                                          {400, 120, kRightBase},
                                          {560, 120, kRightMark},
                                          {560, 360, kRightBase}}},
                             // Each eye squeezed into its half, the left one on top.
                             PresentCase{"top-bottom",
                                         {{160, 60, kLeftBase},
                                          {480, 60, kLeftMark},
                                          {480, 180, kLeftBase},
                                          {160, 300, kRightBase},
                                          {480, 300, kRightMark},
                                          {480, 420, kRightBase}}},
                             // Rows alternate from the top row, the left eye's; each eye keeps
                             // its full height, so the mark still ends at row 239.
                             PresentCase{"interleaved",
                                         InterleavedColumn(160, {{480, 0, kLeftMark},
                                                                 {480, 1, kRightMark},
                                                                 {480, 238, kLeftMark},
                                                                 {480, 239, kRightMark},
                                                                 {480, 240, kLeftBase},
                                                                 {480, 241, kRightBase},
                                                                 {160, 100, kLeftBase},
                                                                 {160, 101, kRightBase},
                                                                 {160, 478, kLeftBase},
                                                                 {160, 479, kRightBase}})},
                             // Red from the left eye, green and blue from the right.
                             PresentCase{"anaglyph",
                                         {{160, 120, Anaglyph(kLeftBase, kRightBase)},
                                          {480, 120, Anaglyph(kLeftMark, kRightMark)},
                                          {480, 360, Anaglyph(kLeftBase, kRightBase)},
                                          {0, 479, Anaglyph(kLeftBase, kRightBase)},
                                          {639, 0, Anaglyph(kLeftMark, kRightMark)}}},
                             PresentCase{"left",
                                         {{160, 120, kLeftBase},
                                          {480, 120, kLeftMark},
                                          {480, 360, kLeftBase},
                                          {639, 0, kLeftMark},
                                          {0, 479, kLeftBase}}},
                             PresentCase{"right",
                                         {{160, 120, kRightBase},
                                          {480, 120, kRightMark},
                                          {480, 360, kRightBase},
                                          {639, 0, kRightMark},
                                          {0, 479, kRightBase}}}),
                         [](const ::testing::TestParamInfo<PresentCase>& info) {
                           std::string name = info.param.emulation;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

// Each half squeezes its eye two pixels into one, filtered linearly: at the
// midpoint between two pixels a linear filter gives their mean, which
// llvmpipe rounds half up. Each eye is noise, so that another filter, a
// shift by a pixel or swapped halves show at most pixels.
class HalvesTest : public ::testing::TestWithParam<const char*> {};

unsigned Noise(unsigned x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  return x ^ (x >> 16);
}

TEST_P(HalvesTest, EachScreenPixelIsTheMeanOfItsTwoEyePixels) {
  const bool sideBySide = std::string(GetParam()) == "side-by-side";
  std::string why;
  AGLContext ctx = OpenFullScreen(GetParam(), &why);
  ASSERT_NE(ctx, nullptr) << why;
  // Rows from the bottom, as OpenGL has them.
  std::vector<unsigned char> eyes[2];
  for (int eye = 0; eye < 2; ++eye) {
    eyes[eye].resize(640 * 480 * 4);
    for (size_t i = 0; i < eyes[eye].size(); ++i)
      eyes[eye][i] = static_cast<unsigned char>(Noise(static_cast<unsigned>(i * 2 + eye)));
    glDrawBuffer(eye == 0 ? GL_BACK_LEFT : GL_BACK_RIGHT);
    glRasterPos2i(-1, -1);
    glDrawPixels(640, 480, GL_RGBA, GL_UNSIGNED_BYTE, eyes[eye].data());
  }
  aglSwapBuffers(ctx);
  glFinish();
  support::Shot screen;
  ASSERT_TRUE(support::GrabScreen(&screen, &why)) << why;
  int wrong = 0;
  std::string first;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int up = 479 - y;  // the screen's row in OpenGL's order
      // The left eye is on the left, or on top: OpenGL's upper rows.
      const int eye = sideBySide ? (x < 320 ? 0 : 1) : (up >= 240 ? 0 : 1);
      const int ex = sideBySide ? (x % 320) * 2 : x, ey = sideBySide ? up : (up % 240) * 2;
      const unsigned char* a = &eyes[eye][(ey * 640 + ex) * 4];
      const unsigned char* b =
          &eyes[eye][(sideBySide ? ey * 640 + ex + 1 : (ey + 1) * 640 + ex) * 4];
      const Rgb expected = {(a[0] + b[0] + 1) / 2, (a[1] + b[1] + 1) / 2, (a[2] + b[2] + 1) / 2};
      const Rgb got = screen.At(x, y);
      if (got != expected && wrong++ == 0)
        first = std::to_string(x) + "," + std::to_string(y) + " expected " + ToString(expected) +
                ", got " + ToString(got);
    }
  }
  EXPECT_EQ(wrong, 0) << GetParam() << ": pixels that differ, the first at screen " << first;
  CloseFullScreen(ctx);
}

INSTANTIATE_TEST_SUITE_P(Halves, HalvesTest, ::testing::Values("side-by-side", "top-bottom"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
