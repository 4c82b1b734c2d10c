// The emulated outputs that agl_emulation_test.cpp leaves out, on Mesa under
// Xvfb (640x480x24), read back from the X screen: column-interleaved,
// checkerboard and Dubois' anaglyphs (red-cyan, green-magenta, amber-blue);
// swapped eyes; a back buffer mirrored in place as real stereo's eyes are
// flipped; and frame-sequential's two frames one by one, with its eye
// lock on a scripted refresh counter that skips counts.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "agl.h"
#include "agl_test_support.h"
#include "context/context.h"
#include "options/options.h"
#include "outputs/outputs.h"
#include "rgb.h"
#include "screen_grab.h"
#include "stderr_capture.h"

namespace {

using agltest::CloseFullScreen;
using agltest::OpenFullScreen;
using agltest::PaintEye;

const Rgb kLeftBase = BackgroundOf(kLeftEye);
const Rgb kRightBase = BackgroundOf(kRightEye);
const Rgb kLeftMark = SquareOf(kLeftEye);
const Rgb kRightMark = SquareOf(kRightEye);

// Dubois' matrices as published, 16.16: rows output R, G, B.
struct Matrices {
  int l[3][3], r[3][3];
};
const Matrices kRedCyan = {{{29884, 32768, 11534}, {-2621, -2490, -1049}, {-983, -1376, -328}},
                           {{-2818, -5767, -131}, {24773, 48103, -1180}, {-4719, -7406, 80347}}};
const Matrices kGreenMagenta = {{{-4063, -10354, -2556}, {18612, 43778, 9372}, {-983, -1769, 1376}},
                                {{34669, 46203, 1573}, {-1049, -983, -4260}, {590, 4915, 61407}}};
const Matrices kAmberBlue = {{{69599, -13435, 19595}, {-1704, 59507, 4456}, {-2490, -11338, 1442}},
                             {{-1048, -8061, -1114}, {393, 4063, -1114}, {6160, 12124, 59703}}};

Rgb Apply(const Matrices& m, const Rgb& left, const Rgb& right) {
  const int l[3] = {left.r, left.g, left.b}, r[3] = {right.r, right.g, right.b};
  int out[3];
  for (int k = 0; k < 3; ++k) {
    double sum = 0;
    for (int i = 0; i < 3; ++i) sum += m.l[k][i] * l[i] + m.r[k][i] * r[i];
    const int v = static_cast<int>(sum / 65536.0 + 0.5 * (sum >= 0 ? 1 : -1));
    out[k] = v < 0 ? 0 : v > 255 ? 255 : v;
  }
  return {out[0], out[1], out[2]};
}

struct Sample {
  int x, y;  // screen pixels, y downward
  Rgb expected;
};

struct OutputCase {
  const char* emulation;
  const char* swapEyes;  // STEREOTEST_SWAP_EYES
  std::vector<Sample> samples;
  int tolerance;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.emulation << " " << c.swapEyes; }

bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// Columns alternate from the left one, the left eye's; in the checkerboard
// x + y even (from the top-left) is the left eye's. Both across the mark's
// edges (column 320, row 239 and 240).
std::vector<Sample> Alternating(bool checker) {
  std::vector<Sample> samples;
  for (int y : {0, 1, 238, 239, 240, 241, 478, 479})
    for (int x : {0, 1, 2, 318, 319, 320, 321, 638, 639}) {
      const bool left = (checker ? x + y : x) % 2 == 0;
      const bool marked = x >= 320 && y < 240;
      samples.push_back(
          {x, y, left ? (marked ? kLeftMark : kLeftBase) : (marked ? kRightMark : kRightBase)});
    }
  return samples;
}

std::vector<Sample> Mixed(const Matrices& m) {
  return {{160, 360, Apply(m, kLeftBase, kRightBase)},
          {480, 120, Apply(m, kLeftMark, kRightMark)},
          {0, 479, Apply(m, kLeftBase, kRightBase)},
          {639, 0, Apply(m, kLeftMark, kRightMark)}};
}

class OutputTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputTest, ScreenShowsWhatTheOutputPromises) {
  const OutputCase& c = GetParam();
  setenv("STEREOTEST_SWAP_EYES", c.swapEyes, 1);
  std::string why;
  AGLContext ctx = OpenFullScreen(c.emulation, &why);
  ASSERT_NE(ctx, nullptr) << why;
  PaintEye(GL_BACK_LEFT, kLeftEye);
  PaintEye(GL_BACK_RIGHT, kRightEye);
  // State the presenter must neither obey nor disturb.
  glEnable(GL_SCISSOR_TEST);
  glScissor(10, 10, 5, 5);
  aglSwapBuffers(ctx);
  glFinish();
  support::Shot screen;
  ASSERT_TRUE(support::GrabScreen(&screen, &why)) << why;
  for (const Sample& s : c.samples) {
    const Rgb got = screen.At(s.x, s.y);
    EXPECT_TRUE(Near(got, s.expected, c.tolerance))
        << c.emulation << " at screen " << s.x << "," << s.y << ": expected "
        << ToString(s.expected) << ", got " << ToString(got);
  }
  GLint programBefore = -1, textureBefore = -1, activeBefore = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &programBefore);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &textureBefore);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeBefore);
  EXPECT_EQ(programBefore, 0) << "program left bound";
  EXPECT_EQ(textureBefore, 0) << "texture left bound";
  EXPECT_EQ(activeBefore, GL_TEXTURE0) << "active texture unit";
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST)) << "scissor test left off";
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 640);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  CloseFullScreen(ctx);
  unsetenv("STEREOTEST_SWAP_EYES");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputTest,
    ::testing::Values(OutputCase{"column-interleaved", "", Alternating(false), 0},
                      OutputCase{"checkerboard", "", Alternating(true), 0},
                      OutputCase{"anaglyph-dubois", "", Mixed(kRedCyan), 2},
                      OutputCase{"anaglyph-green-magenta", "", Mixed(kGreenMagenta), 2},
                      OutputCase{"anaglyph-amber-blue", "0", Mixed(kAmberBlue), 2},
                      // Swapped: the left half shows what was drawn for the right eye.
                      OutputCase{"side-by-side",
                                 "1",
                                 {{80, 360, kRightBase},
                                  {240, 120, kRightMark},
                                  {400, 360, kLeftBase},
                                  {560, 120, kLeftMark}},
                                 0},
                      OutputCase{"checkerboard", "1", {{0, 0, kRightBase}, {1, 0, kLeftBase}}, 0}),
    [](const ::testing::TestParamInfo<OutputCase>& info) {
      std::string name = info.param.emulation;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name + (std::string(info.param.swapEyes) == "1" ? "_swapped" : "");
    });

TEST(SwapEyesTest, NamesOfAContextWithoutAnEmulatedPairAreSwappedToo) {
  // Quad-buffered stereo cannot be had here; a mono context stands in for
  // it. It has a front left buffer and no right one: swapped, the
  // program's GL_FRONT_LEFT names the missing one and GL_FRONT_RIGHT the
  // one that is there, as on quad-buffered stereo they would name the
  // other eye's.
  setenv("STEREOTEST_SWAP_EYES", "1", 1);
  std::string why;
  AGLContext stereo = OpenFullScreen("left", &why);
  ASSERT_NE(stereo, nullptr) << why;
  const GLint mono[] = {AGL_RGBA, AGL_DOUBLEBUFFER, AGL_PIXEL_SIZE, 32, AGL_NONE};
  AGLContext ctx = agltest::CreateContext(&why, mono);
  ASSERT_NE(ctx, nullptr) << why;
  ASSERT_TRUE(aglSetCurrentContext(ctx)) << agltest::AglText();
  while (glGetError() != GL_NO_ERROR) {
  }
  glDrawBuffer(GL_FRONT_RIGHT);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "GL_FRONT_RIGHT, swapped";
  GLint drawn = 0;
  glGetIntegerv(GL_DRAW_BUFFER, &drawn);
  EXPECT_EQ(drawn, GL_FRONT_RIGHT) << "the name the program gave, read back";
  glDrawBuffer(GL_FRONT_LEFT);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION)) << "GL_FRONT_LEFT, swapped";
  aglSetCurrentContext(nullptr);
  aglDestroyContext(ctx);
  CloseFullScreen(stereo);
  unsetenv("STEREOTEST_SWAP_EYES");
}

struct MirrorCase {
  int flip;
  // Where the mark (drawn in the top-right quadrant) is to be seen.
  int markX, markY;
};

class MirrorTest : public ::testing::TestWithParam<MirrorCase> {};

TEST_P(MirrorTest, ABackBufferIsMirroredInPlaceAndTheStateKept) {
  // Real quad-buffered stereo cannot be had here: the back buffer of a
  // mono context, its GL_BACK_LEFT, stands in for an eye's.
  const MirrorCase& c = GetParam();
  const GLint mono[] = {AGL_RGBA, AGL_DOUBLEBUFFER, AGL_PIXEL_SIZE, 32, AGL_NONE};
  std::string why;
  AGLContext ctx = OpenFullScreen("", &why, mono);
  ASSERT_NE(ctx, nullptr) << why;
  PaintEye(GL_BACK_LEFT, kLeftEye);
  glDrawBuffer(GL_BACK);
  glReadBuffer(GL_FRONT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(10, 10, 5, 5);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
  OutputMirrorBackBuffer(GL_BACK_LEFT, 640, 480, c.flip);
  GLint draw = 0, read = 0;
  glGetIntegerv(GL_DRAW_BUFFER, &draw);
  glGetIntegerv(GL_READ_BUFFER, &read);
  EXPECT_EQ(draw, GL_BACK);
  EXPECT_EQ(read, GL_FRONT);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ(mask[1], GL_FALSE) << "the colour mask";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  aglSwapBuffers(ctx);
  glFinish();
  support::Shot screen;
  ASSERT_TRUE(support::GrabScreen(&screen, &why)) << why;
  // The mark's quadrant and the three others, at their middles and at the
  // edges the mirror swaps.
  for (int qx : {0, 1})
    for (int qy : {0, 1}) {
      const bool marked = qx == (c.markX >= 320 ? 1 : 0) && qy == (c.markY >= 240 ? 1 : 0);
      for (const auto& p :
           {std::make_pair(160, 120), std::make_pair(0, 0), std::make_pair(319, 239)}) {
        const int x = qx * 320 + p.first, y = qy * 240 + p.second;
        EXPECT_EQ(ToString(screen.At(x, y)), ToString(marked ? kLeftMark : kLeftBase))
            << "flip " << c.flip << " at " << x << "," << y;
      }
    }
  CloseFullScreen(ctx);
}

INSTANTIATE_TEST_SUITE_P(Flips, MirrorTest,
                         ::testing::Values(MirrorCase{0, 480, 120}, MirrorCase{kFlipX, 160, 120},
                                           MirrorCase{kFlipY, 480, 360},
                                           MirrorCase{kFlipX | kFlipY, 160, 360}));

// A refresh counter whose counts go on by one a swap, plus the skips the
// script gives, each swap waiting for the next count of its parity. It
// swaps through the plain swap and reads the screen straight after.
class ScriptedCounter : public GlRefreshCounter {
 public:
  explicit ScriptedCounter(std::vector<int> skips) : skips_(std::move(skips)) {}
  int64_t SwapOnParity(int parity, const std::function<void()>& swap) override {
    now_ += 1 + (calls_ < skips_.size() ? skips_[calls_] : 0);
    ++calls_;
    while (now_ % 2 != parity) ++now_;
    swap();
    glFinish();
    support::Shot screen;
    std::string why;
    shown.push_back(support::GrabScreen(&screen, &why) ? screen.At(160, 360) : Rgb{-1, -1, -1});
    counts.push_back(now_);
    return now_;
  }
  std::vector<Rgb> shown;
  std::vector<int64_t> counts;

 private:
  std::vector<int> skips_;
  size_t calls_ = 0;
  int64_t now_ = 0;
};

TEST(FrameSequentialTest, EachStereoFrameIsTheLeftEyeThenTheRightOnTheirParities) {
  // Three refreshes lost before the third frame, two before the fifth.
  ScriptedCounter counter({0, 0, 1, 0, 2, 0});
  OutputSeqSetRefreshCounter(&counter);
  std::string why;
  AGLContext ctx = OpenFullScreen("frame-sequential", &why);
  ASSERT_NE(ctx, nullptr) << why;
  for (int frame = 0; frame < 3; ++frame) {
    PaintEye(GL_BACK_LEFT, kLeftEye);
    PaintEye(GL_BACK_RIGHT, kRightEye);
    aglSwapBuffers(ctx);
  }
  ASSERT_EQ(counter.shown.size(), 6u);
  for (size_t i = 0; i < counter.shown.size(); ++i) {
    const Rgb want = i % 2 == 0 ? kLeftBase : kRightBase;
    EXPECT_EQ(counter.shown[i], want) << "frame " << i << " as presented: expected "
                                      << ToString(want) << ", got " << ToString(counter.shown[i]);
    EXPECT_EQ(counter.counts[i] % 2, static_cast<int64_t>(i % 2))
        << "frame " << i << " went on refresh " << counter.counts[i];
  }
  // Counts 2, 3, 6, 7, 10, 11: 4 and 5, 8 and 9 went by.
  EXPECT_NE(ContextFrameSequence(ctx).counter, nullptr) << "the eye order is not locked";
  EXPECT_EQ(ContextFrameSequence(ctx).missed, 4);
  const std::string said = StderrOf([&] { CloseFullScreen(ctx); });
  EXPECT_NE(said.find("frame-sequential: 4 refreshes were missed, each showing one eye again."),
            std::string::npos)
      << said;
  OutputSeqSetRefreshCounter(nullptr);
}

TEST(FrameSequentialTest, WithoutACounterTheOrderIsSaidToBeUnlockedOnce) {
  std::string why;
  AGLContext ctx = nullptr;
  const std::string said = StderrOf([&] {
    ctx = OpenFullScreen("frame-sequential", &why);
    if (!ctx) return;
    for (int frame = 0; frame < 3; ++frame) aglSwapBuffers(ctx);
  });
  ASSERT_NE(ctx, nullptr) << why;
  const std::string line = "the eye order cannot be locked on this display";
  EXPECT_NE(said.find(line), std::string::npos) << said;
  EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << "said twice: " << said;
  EXPECT_EQ(ContextFrameSequence(ctx).counter, nullptr) << "the eye order is locked";
  CloseFullScreen(ctx);
}

}  // namespace
