// Frames drawn by the real renderer into an emulated stereo context on
// Mesa: the eye colours, the square and its zoom and angle, the eye code
// under hostile GL state, the overlay text, and errors left pending. With
// --quad-buffer the same frames go into the real GL_BACK_LEFT and
// GL_BACK_RIGHT of a quad-buffered context, STEREO_EMULATION unset (on
// the stereo GL of tests/tools/stereo-gl). Either way the display's mode
// is the desktop's again once the context is gone.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "aglString.h"
#include "app_state.h"
#include "display.h"
#include "platform_main.h"
#include "render.h"
#include "rgb.h"
#include "selected_tests.h"
#include "stderr_capture.h"
#include "x_display.h"

namespace {

bool sQuadBuffer = false;  // --quad-buffer

const int kW = 640;
const int kH = 480;

const Rgb kLeftBackground = BackgroundOf(kLeftEye);
const Rgb kRightBackground = BackgroundOf(kRightEye);
const Rgb kYellow = SquareOf(kLeftEye);
const Rgb kCyan = SquareOf(kRightEye);
const Rgb kBlue = EyeCodeBlue();
const Rgb kWhite = OverlayWhite();
// The eye code's columns in the bottom row at this size.
const int kLeftLine = EyeCodeColumns(kLeftEye, kW);
const int kRightLine = EyeCodeColumns(kRightEye, kW);

// One back buffer as read back; row 0 is the bottom row of the screen.
struct Image {
  std::vector<unsigned char> bytes;
  Rgb At(int x, int row) const {
    const unsigned char* p = &bytes[(static_cast<size_t>(row) * kW + x) * 3];
    return Rgb{p[0], p[1], p[2]};
  }
  // Pixel space: y counted downward from the top edge.
  Rgb AtPixel(int x, int y) const { return At(x, kH - 1 - y); }
};

Image ReadEye(GLenum buffer) {
  Image image;
  image.bytes.resize(static_cast<size_t>(kW) * kH * 3);
  GLint oldRead = 0;
  glGetIntegerv(GL_READ_BUFFER, &oldRead);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(buffer);
  glReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, image.bytes.data());
  glReadBuffer(static_cast<GLenum>(oldRead));
  return image;
}

// The run of pixels of colour c along the row through the centre.
int RunWidth(const Image& image, Rgb c, int row = kH / 2) {
  int count = 0;
  for (int x = 0; x < kW; ++x) count += image.At(x, row) == c;
  return count;
}

int CountOf(const Image& image, Rgb c, int rowFrom = 0, int rowTo = kH) {
  int count = 0;
  for (int row = rowFrom; row < rowTo; ++row)
    for (int x = 0; x < kW; ++x) count += image.At(x, row) == c;
  return count;
}

class RenderTest : public ::testing::Test {
 protected:
  static GLuint sFont;

  static void SetUpTestSuite() {
    if (sQuadBuffer) {
      unsetenv("STEREO_EMULATION");
    } else {
      setenv("STEREO_EMULATION", "left", 1);
    }
    SetupGL();
    ASSERT_NE(gaglContext, nullptr) << "no " << (sQuadBuffer ? "quad-buffered" : "emulated")
                                    << " stereo context on this display";
    // The frames here are drawn by the tests, not by the render timer.
    RemoveEventLoopTimer(gTimer);
    gTimer = nullptr;
    sFont = gFontList;
  }

  static void TearDownTestSuite() {
    gFontList = sFont;
    CleanUpGL();
  }

  void SetUp() override {
    ASSERT_NE(gaglContext, nullptr);
    gfScale = 1.0f;
    gFontList = 0;                  // most tests look at the picture without the text
    SetRotationForTesting(359.5f);  // the next frame is drawn at 0 degrees
    while (glGetError() != GL_NO_ERROR) {
    }
  }

  void DrawFrame() { DrawGL(&gRectPort); }
};

GLuint RenderTest::sFont = 0;

TEST_F(RenderTest, TheContextIsQuadBufferedOnlyWithoutEmulation) {
  // Asked through the layer, both are stereo; the OpenGL library itself
  // (its own entry point, not the layer's stand-in that the program's
  // objects are linked to) says which one really is.
  GLboolean layer = GL_FALSE, library = GL_FALSE;
  glGetBooleanv(GL_STEREO, &layer);
  typedef void (*GetBooleanvProc)(GLenum, GLboolean*);
  const GetBooleanvProc real =
      reinterpret_cast<GetBooleanvProc>(dlsym(RTLD_DEFAULT, "glGetBooleanv"));
  ASSERT_NE(real, nullptr);
  real(GL_STEREO, &library);
  EXPECT_EQ(layer, GL_TRUE) << "GL_STEREO through the layer";
  EXPECT_EQ(library == GL_TRUE, sQuadBuffer) << "GL_STEREO of the OpenGL library";
  EXPECT_EQ(support::CurrentMode().size, "640x480");
}

TEST_F(RenderTest, ModeLineCarriesTheDepthOfTheDepth24Screen) {
  EXPECT_STREQ(gcstrMode, "Stereo: 640 x 480 x 32");
}

TEST_F(RenderTest, EachEyeHasItsBackgroundAndItsSquare) {
  DrawFrame();
  const Image left = ReadEye(GL_BACK_LEFT);
  const Image right = ReadEye(GL_BACK_RIGHT);
  EXPECT_EQ(left.AtPixel(5, 240), kLeftBackground);
  EXPECT_EQ(right.AtPixel(5, 240), kRightBackground);
  EXPECT_EQ(left.AtPixel(320, 240), kYellow);
  EXPECT_EQ(right.AtPixel(320, 240), kCyan);
  // The same square in both: same size, same place, same angle.
  int mismatches = 0;
  for (int row = 1; row < kH; ++row)
    for (int x = 0; x < kW; ++x)
      mismatches += (left.At(x, row) == kYellow) != (right.At(x, row) == kCyan);
  EXPECT_EQ(mismatches, 0);
}

struct ZoomCase {
  const char* name;
  GLfloat scale;
  int viewportWidth;  // of the scaled viewport
  int viewportHeight;
};

class ZoomTest : public RenderTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomTest, SquareCoversSevenTenthsOfTheScaledViewportInBothEyes) {
  const ZoomCase& c = GetParam();
  gfScale = c.scale;
  DrawFrame();
  const Image left = ReadEye(GL_BACK_LEFT);
  const Image right = ReadEye(GL_BACK_RIGHT);
  const double expectedW = 0.7 * c.viewportWidth;
  const double expectedH = 0.7 * c.viewportHeight;
  EXPECT_NEAR(RunWidth(left, kYellow), expectedW, 1.5) << c.name;
  EXPECT_NEAR(RunWidth(right, kCyan), expectedW, 1.5) << c.name;
  int height = 0;
  for (int row = 0; row < kH; ++row) height += left.At(kW / 2, row) == kYellow;
  EXPECT_NEAR(height, expectedH, 1.5) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Scales, ZoomTest,
    ::testing::Values(ZoomCase{"one", 1.0f, 640, 480},
                      ZoomCase{"one_step_in", static_cast<GLfloat>(1.1), 704, 528},
                      ZoomCase{"one_step_out", static_cast<GLfloat>(1.0 / 1.1), 581, 436}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderTest, EmptyViewportShowsNoSquareButTheRestOfTheFrame) {
  for (GLfloat scale : {0.0f, std::ldexp(5.0f, -149)}) {
    gfScale = scale;
    gFontList = sFont;
    DrawFrame();
    const Image left = ReadEye(GL_BACK_LEFT);
    const Image right = ReadEye(GL_BACK_RIGHT);
    EXPECT_EQ(CountOf(left, kYellow), 0) << scale;
    EXPECT_EQ(CountOf(right, kCyan), 0) << scale;
    EXPECT_EQ(left.AtPixel(320, 240), kLeftBackground) << scale;
    EXPECT_EQ(left.At(0, 0), kBlue) << scale;
    EXPECT_EQ(right.At(639, 0), kBlue) << scale;
    EXPECT_GT(CountOf(left, kWhite), 50) << "the overlay is still drawn at scale " << scale;
    EXPECT_GT(CountOf(right, kWhite), 50) << "the overlay is still drawn at scale " << scale;
  }
}

TEST_F(RenderTest, SquareTurnsCounterClockwiseHalfADegreeAFrame) {
  DrawFrame();  // 0 degrees: axis-aligned
  EXPECT_EQ(ReadEye(GL_BACK_LEFT).AtPixel(600, 240), kLeftBackground);
  SetRotationForTesting(44.5f);
  DrawFrame();  // 45 degrees: a corner points right
  const Image left = ReadEye(GL_BACK_LEFT);
  EXPECT_EQ(left.AtPixel(600, 240), kYellow);
  EXPECT_EQ(left.AtPixel(110, 130), kLeftBackground);
  EXPECT_EQ(ReadEye(GL_BACK_RIGHT).AtPixel(600, 240), kCyan);
  // A little past 0 the top-right corner has moved up and left: the pixel
  // just right of the unturned square's top edge lies inside it now.
  SetRotationForTesting(4.5f);
  DrawFrame();
  EXPECT_EQ(ReadEye(GL_BACK_LEFT).AtPixel(500, 70), kYellow);
  EXPECT_EQ(ReadEye(GL_BACK_LEFT).AtPixel(140, 70), kLeftBackground);
}

TEST_F(RenderTest, EyeCodeIsHalfTheBottomRowLeftAndAllOfItRight) {
  DrawFrame();
  const Image left = ReadEye(GL_BACK_LEFT);
  const Image right = ReadEye(GL_BACK_RIGHT);
  for (int x = 0; x < kW; ++x) {
    ASSERT_EQ(left.At(x, 0), x < kLeftLine ? kBlue : kLeftBackground) << "left eye, column " << x;
    ASSERT_EQ(right.At(x, 0), x < kRightLine ? kBlue : kRightBackground)
        << "right eye, column " << x;
  }
  EXPECT_EQ(CountOf(left, kBlue, 1, kH), 0);
  EXPECT_EQ(CountOf(right, kBlue, 1, kH), 0);
}

// ---- The eye code on its own, under state that would spoil a plain line ----------

const Rgb kGrey = {128, 128, 128};

void ClearBoth() {
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  for (GLenum b : {GL_BACK_LEFT, GL_BACK_RIGHT}) {
    glDrawBuffer(b);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  glPopAttrib();
}

void ExpectEyeCodeOnGrey(const std::string& what) {
  const Image left = ReadEye(GL_BACK_LEFT);
  const Image right = ReadEye(GL_BACK_RIGHT);
  for (int x = 0; x < kW; ++x) {
    ASSERT_EQ(left.At(x, 0), x < kLeftLine ? kBlue : kGrey) << what << ": left eye, column " << x;
    ASSERT_EQ(right.At(x, 0), x < kRightLine ? kBlue : kGrey)
        << what << ": right eye, column " << x;
  }
  EXPECT_EQ(CountOf(left, kGrey, 1, kH), kW * (kH - 1)) << what << ": left eye changed elsewhere";
  EXPECT_EQ(CountOf(right, kGrey, 1, kH), kW * (kH - 1)) << what << ": right eye changed elsewhere";
}

struct HostileState {
  const char* name;
  GLenum capability;
  void (*setUp)();
};

GLuint sRedTexture = 0;

const HostileState kHostile[] = {
    {"blend", GL_BLEND, [] { glBlendFunc(GL_ZERO, GL_ONE); }},
    {"logic_op", GL_COLOR_LOGIC_OP, [] { glLogicOp(GL_NOOP); }},
    {"dither", GL_DITHER, [] {}},
    {"fog", GL_FOG,
     [] {
       const GLfloat red[4] = {1, 0, 0, 1};
       glFogfv(GL_FOG_COLOR, red);
       glFogi(GL_FOG_MODE, GL_LINEAR);
       glFogf(GL_FOG_START, -10.0f);
       glFogf(GL_FOG_END, -9.0f);
     }},
    {"lighting", GL_LIGHTING, [] {}},
    {"color_material", GL_COLOR_MATERIAL, [] { glEnable(GL_LIGHTING); }},
    {"texture_2d", GL_TEXTURE_2D,
     [] {
       const unsigned char red[4] = {255, 0, 0, 255};
       glGenTextures(1, &sRedTexture);
       glBindTexture(GL_TEXTURE_2D, sRedTexture);
       glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
       glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
       glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
     }},
    {"clip_plane", GL_CLIP_PLANE3,
     [] {
       const GLdouble nothing[4] = {0, 0, 0, -1};  // clips everything
       glClipPlane(GL_CLIP_PLANE3, nothing);
     }},
    {"alpha_test", GL_ALPHA_TEST, [] { glAlphaFunc(GL_NEVER, 0.0f); }},
    {"scissor_test", GL_SCISSOR_TEST, [] { glScissor(600, 400, 1, 1); }},
    {"stencil_test", GL_STENCIL_TEST, [] { glStencilFunc(GL_NEVER, 0, 0xFF); }},
    {"depth_test", GL_DEPTH_TEST, [] { glDepthFunc(GL_NEVER); }},
};

class HostileStateTest : public RenderTest, public ::testing::WithParamInterface<HostileState> {};

TEST_P(HostileStateTest, LineStaysPureBlueAndAsLongAndTheStateComesBack) {
  const HostileState& s = GetParam();
  ClearBoth();
  glPushAttrib(0xFFFFF);
  s.setUp();
  glEnable(s.capability);
  DrawBlueLine(kW, kH);
  EXPECT_TRUE(glIsEnabled(s.capability)) << s.name << " is off after the eye code";
  glPopAttrib();
  ExpectEyeCodeOnGrey(s.name);
  if (sRedTexture != 0) {
    glDeleteTextures(1, &sRedTexture);
    sRedTexture = 0;
  }
}

INSTANTIATE_TEST_SUITE_P(States, HostileStateTest, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

// The state that the eye code promises to leave as it found it.
struct ViewState {
  GLint viewport[4];
  GLint matrixMode;
  GLint drawBuffer;
  GLfloat projection[16];
  GLfloat modelview[16];
  GLfloat colour[4];
};

ViewState ReadViewState() {
  ViewState v;
  glGetIntegerv(GL_VIEWPORT, v.viewport);
  glGetIntegerv(GL_MATRIX_MODE, &v.matrixMode);
  glGetIntegerv(GL_DRAW_BUFFER, &v.drawBuffer);
  glGetFloatv(GL_PROJECTION_MATRIX, v.projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, v.modelview);
  glGetFloatv(GL_CURRENT_COLOR, v.colour);
  return v;
}

TEST_F(RenderTest, EyeCodeLeavesViewportMatricesDrawBufferAndColourAsTheyWere) {
  ClearBoth();
  glViewport(-32, -24, 704, 528);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(-2, 3, -4, 5, -6, 7);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glRotated(30.0, 0, 0, 1);
  glMatrixMode(GL_TEXTURE);
  glDrawBuffer(GL_BACK_RIGHT);
  glColor4f(0.25f, 0.5f, 0.75f, 1.0f);

  const ViewState before = ReadViewState();
  DrawBlueLine(kW, kH);
  const ViewState after = ReadViewState();

  for (int i = 0; i < 4; ++i) EXPECT_EQ(after.viewport[i], before.viewport[i]) << "viewport " << i;
  EXPECT_EQ(after.matrixMode, GL_TEXTURE);
  EXPECT_EQ(after.drawBuffer, GL_BACK_RIGHT);
  EXPECT_EQ(after.drawBuffer, before.drawBuffer);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(after.projection[i], before.projection[i]) << "projection " << i;
    EXPECT_EQ(after.modelview[i], before.modelview[i]) << "modelview " << i;
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(after.colour[i], before.colour[i]) << "colour " << i;
  ExpectEyeCodeOnGrey("after a caller's own state");

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glViewport(0, 0, kW, kH);
}

TEST_F(RenderTest, SimpleEyeCodeLeavesTheRightBufferAndBlueBehind) {
  ClearBoth();
  glDrawBuffer(GL_BACK_LEFT);
  DrawBlueLine_Simple(kW, kH);
  GLint buffer = 0;
  glGetIntegerv(GL_DRAW_BUFFER, &buffer);
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(buffer, GL_BACK_RIGHT);
  EXPECT_EQ(colour[0], 0.0f);
  EXPECT_EQ(colour[1], 0.0f);
  EXPECT_EQ(colour[2], 1.0f);
  ExpectEyeCodeOnGrey("simple variant");
}

// ---- The overlay -------------------------------------------------------------------

// White pixels within a band of pixel-space rows, in columns from 0 to 320.
int WhiteIn(const Image& image, int yTop, int yBottom) {
  int count = 0;
  for (int y = yTop; y <= yBottom; ++y)
    for (int x = 0; x < 320; ++x) count += image.AtPixel(x, y) == kWhite;
  return count;
}

TEST_F(RenderTest, OverlayShowsFourWhiteLinesInEachEyeAtTheirPlaces) {
  ASSERT_NE(sFont, 0u) << "the overlay font was not built";
  gFontList = sFont;
  gfScale = 0.0f;  // no square under the text
  DrawFrame();
  for (GLenum eye : {GL_BACK_LEFT, GL_BACK_RIGHT}) {
    const Image image = ReadEye(eye);
    const char* name = eye == GL_BACK_LEFT ? "left" : "right";
    // Each line's baseline is at its raster position: the glyphs stand
    // above it, the descenders a little below.
    EXPECT_GT(WhiteIn(image, 3, 14), 20) << name << ": frame rate at y 12";
    EXPECT_GT(WhiteIn(image, kH - 36, kH - 25), 20) << name << ": mode line at y 453";
    EXPECT_GT(WhiteIn(image, kH - 24, kH - 13), 20) << name << ": vendor at y 465";
    EXPECT_GT(WhiteIn(image, kH - 12, kH - 2), 20) << name << ": renderer at y 477";
    // Nothing white between the lines and the screen's middle.
    EXPECT_EQ(WhiteIn(image, 20, kH - 40), 0) << name;
    // Text starts at x 10.
    int leftOfText = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < 9; ++x) leftOfText += image.AtPixel(x, y) == kWhite;
    EXPECT_EQ(leftOfText, 0) << name;
  }
}

TEST_F(RenderTest, OverlayKeepsItsSizeAndPlaceWhateverTheZoom) {
  gFontList = sFont;
  gfScale = 0.0f;
  DrawFrame();
  const Image unzoomed = ReadEye(GL_BACK_RIGHT);
  gfScale = 2.0f;
  DrawFrame();
  const Image zoomed = ReadEye(GL_BACK_RIGHT);
  // The mode, vendor and renderer lines do not change between frames.
  int differences = 0;
  for (int y = kH - 36; y < kH - 1; ++y)
    for (int x = 0; x < 320; ++x)
      differences += (unzoomed.AtPixel(x, y) == kWhite) != (zoomed.AtPixel(x, y) == kWhite);
  EXPECT_EQ(differences, 0);
}

TEST_F(RenderTest, FrameRateTextChangesAsTimeGoesBy) {
  gFontList = sFont;
  gfScale = 0.0f;
  DrawFrame();
  const Image before = ReadEye(GL_BACK_LEFT);
  usleep(300000);
  DrawFrame();
  usleep(300000);
  DrawFrame();
  const Image after = ReadEye(GL_BACK_LEFT);
  int differences = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 200; ++x)
      differences += (before.AtPixel(x, y) == kWhite) != (after.AtPixel(x, y) == kWhite);
  EXPECT_GT(differences, 0) << "the frame rate should have been updated after 0.6 s";
}

TEST_F(RenderTest, WithoutAFontTheFrameHasNoText) {
  gFontList = 0;
  gfScale = 0.0f;
  DrawFrame();
  EXPECT_EQ(CountOf(ReadEye(GL_BACK_LEFT), kWhite), 0);
  EXPECT_EQ(CountOf(ReadEye(GL_BACK_RIGHT), kWhite), 0);
}

// ---- Errors ------------------------------------------------------------------------

// What a piece of code writes to standard error.
int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(RenderTest, ErrorLeftByTheEyeCodeIsReportedByTheNextFrameAndCollapsed) {
  const std::string text = StderrOf([this] {
    ReportError("frames follow");  // so that the first report is not a repeat
    DrawFrame();
    // Mesa does not know the shared texture palette, so every frame's eye
    // code leaves GL_INVALID_ENUM for the next frame's first test.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    DrawFrame();  // nothing pending any more
    DrawFrame();  // reports frame 2's
    DrawFrame();  // reports frame 3's: the same text, counted
    DrawFrame();
    ReportError("a different message");
  });
  EXPECT_EQ(Occurrences(text, "invalid enumerant"), 1) << text;
  EXPECT_EQ(Occurrences(text, "last message repeated 2 times"), 1) << text;
  EXPECT_EQ(Occurrences(text, "a different message"), 1) << text;
}

}  // namespace

// The display's mode before the context and after it is gone.
class DesktopModeBack : public ::testing::Environment {
 public:
  void SetUp() override { desktop_ = support::CurrentMode().size; }
  void TearDown() override {
    EXPECT_EQ(support::WaitForMode(desktop_, 5.0), desktop_) << "the mode after the context";
  }

 private:
  std::string desktop_;
};

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i)
    sQuadBuffer = sQuadBuffer || std::string(argv[i]) == "--quad-buffer";
  ::testing::AddGlobalTestEnvironment(new DesktopModeBack);
  return support::RunSelectedTests();
}
