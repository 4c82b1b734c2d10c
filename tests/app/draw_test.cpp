// DrawGL over the scripted layer, with GL followed by the test's stand-ins:
// each AGL and GL error test of the frame stands where it belongs and
// reports what is pending there, a frame without a context makes no call,
// and an overlay line whose string GL does not give is left out.
#include <string>
#include <vector>

#include "app_test_support.h"
#include "display.h"
#include "render.h"

namespace {

using Strings = std::vector<std::string>;

class DrawTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    SetupGL();
    ASSERT_NE(gaglContext, nullptr);
    // The frames here are drawn by the tests, not by the render timer.
    RemoveEventLoopTimer(gTimer);
    gTimer = nullptr;
    // Half size, so that the scaled viewport (160 120 320 240) and the full
    // one (0 0 640 480) can be told apart in the log.
    gfScale = 0.5f;
    SetRotationForTesting(0.0f);
    scripted::ClearCalls();
  }
  void DrawFrame() { DrawGL(&gRectPort); }
};

// The logged call before the report, the error test, the report, and the
// call after it; empty when the report is not in the log.
Strings AroundReport(const std::string& message) {
  const std::vector<std::string>& calls = scripted::Calls();
  for (size_t i = 2; i + 1 < calls.size(); ++i)
    if (calls[i] == "DebugStr " + message)
      return Strings(calls.begin() + i - 2, calls.begin() + i + 2);
  return {};
}

struct ErrorCase {
  const char* name;
  // The call that leaves the error pending and which of the frame's calls
  // of that text it is (an AGL operation fails, a GL call raises it); no
  // call: pending before the frame.
  const char* call;
  int nth;
  GLenum code;
  // The call before the report, the error test, the report, the call after.
  Strings around;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ErrorPlaceTest : public DrawTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorPlaceTest, EachErrorTestReportsWhatIsPendingAtItsPlace) {
  const ErrorCase& c = GetParam();
  if (c.call == nullptr)
    glscript::RaiseError(c.code);
  else if (std::string(c.call).rfind("agl", 0) == 0)
    scripted::FailAgl(c.call, c.code);
  else
    glscript::FailCall(c.call, c.nth, c.code);
  DrawFrame();
  const std::string message = c.around[2].substr(std::string("DebugStr ").size());
  EXPECT_EQ(scripted::Messages(), Strings{message}) << c.name;
  EXPECT_EQ(AroundReport(message), c.around) << c.name;
}

// In the order of the frame. GL_INVALID_ENUM is 0x500, GL_INVALID_VALUE 0x501
// and so on; 0x507 (GL_CONTEXT_LOST) is a code GLU has no text for.
INSTANTIATE_TEST_SUITE_P(
    Frame, ErrorPlaceTest,
    ::testing::Values(
        ErrorCase{"set_current_context",
                  "aglSetCurrentContext",
                  1,
                  AGL_BAD_CONTEXT,
                  {"aglSetCurrentContext context", "aglGetError",
                   "DebugStr scripted: aglSetCurrentContext", "aglUpdateContext"}},
        ErrorCase{"update_context",
                  "aglUpdateContext",
                  1,
                  AGL_BAD_DRAWABLE,
                  {"aglUpdateContext", "aglGetError", "DebugStr scripted: aglUpdateContext",
                   "glGetError"}},
        // Left by the previous frame's eye code, which has no test of its own.
        ErrorCase{"frame_start",
                  nullptr,
                  0,
                  GL_INVALID_ENUM,
                  {"aglGetError", "glGetError", "DebugStr invalid enumerant",
                   "glViewport 160 120 320 240"}},
        ErrorCase{"matrix_mode",
                  "glMatrixMode 5888",
                  1,
                  GL_INVALID_VALUE,
                  {"glMatrixMode 5888", "glGetError", "DebugStr invalid value", "glLoadIdentity"}},
        ErrorCase{
            "load_identity",
            "glLoadIdentity",
            1,
            GL_INVALID_OPERATION,
            {"glLoadIdentity", "glGetError", "DebugStr invalid operation", "glRotated 0.5 0 0 1"}},
        ErrorCase{
            "rotated",
            "glRotated 0.5 0 0 1",
            1,
            GL_STACK_OVERFLOW,
            {"glRotated 0.5 0 0 1", "glGetError", "DebugStr stack overflow", "glDrawBuffer 1026"}},
        ErrorCase{"left_clear",
                  "glClear 16384",
                  1,
                  GL_STACK_UNDERFLOW,
                  {"glClear 16384", "glGetError", "DebugStr stack underflow", "glBegin 7"}},
        ErrorCase{"left_square",
                  "glEnd",
                  1,
                  GL_OUT_OF_MEMORY,
                  {"glEnd", "glGetError", "DebugStr out of memory", "glViewport 0 0 640 480"}},
        // The overlay's last call gives the scaled viewport back.
        ErrorCase{"left_overlay",
                  "glViewport 160 120 320 240",
                  2,
                  GL_INVALID_FRAMEBUFFER_OPERATION,
                  {"glViewport 160 120 320 240", "glGetError",
                   "DebugStr invalid framebuffer operation", "glDrawBuffer 1027"}},
        ErrorCase{"right_clear",
                  "glClear 16384",
                  2,
                  GL_TABLE_TOO_LARGE,
                  {"glClear 16384", "glGetError", "DebugStr table too large", "glBegin 7"}},
        ErrorCase{"right_square",
                  "glEnd",
                  2,
                  0x0507,
                  {"glEnd", "glGetError", "DebugStr unknown OpenGL error 0x0507",
                   "glViewport 0 0 640 480"}},
        // The eye code follows the right eye's overlay.
        ErrorCase{"right_overlay",
                  "glViewport 160 120 320 240",
                  3,
                  GL_INVALID_ENUM,
                  {"glViewport 160 120 320 240", "glGetError", "DebugStr invalid enumerant",
                   "glPushAttrib 1048575"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawTest, ErrorsPendingTogetherAreReportedOneATestInTheirOrder) {
  glscript::RaiseError(GL_INVALID_VALUE);
  glscript::RaiseError(GL_OUT_OF_MEMORY);
  DrawFrame();
  EXPECT_EQ(scripted::Messages(), (Strings{"invalid value", "out of memory"}));
  EXPECT_EQ(AroundReport("invalid value"),
            (Strings{"aglGetError", "glGetError", "DebugStr invalid value",
                     "glViewport 160 120 320 240"}));
  EXPECT_EQ(AroundReport("out of memory"), (Strings{"glMatrixMode 5888", "glGetError",
                                                    "DebugStr out of memory", "glLoadIdentity"}));
}

TEST_F(DrawTest, AFrameWithNothingPendingReportsNothingAndSwapsOnce) {
  DrawFrame();
  EXPECT_EQ(scripted::Messages(), Strings{});
  EXPECT_EQ(scripted::CountOf("glGetError"), 10) << "four before the eyes, three in each";
  EXPECT_EQ(scripted::CountOf("aglGetError"), 2);
  EXPECT_EQ(scripted::CountOf("aglSwapBuffers"), 1);
  EXPECT_EQ(scripted::Calls().back(), "aglSwapBuffers");
}

TEST_F(DrawTest, WithoutAContextNothingIsCalledAndTheSquareDoesNotTurn) {
  const AGLContext context = gaglContext;
  gaglContext = nullptr;
  SetRotationForTesting(10.0f);
  DrawFrame();
  EXPECT_EQ(scripted::Calls(), Strings{});
  gaglContext = context;
  DrawFrame();
  EXPECT_EQ(scripted::CountOf("glRotated"), 1);
  EXPECT_EQ(scripted::CallsNamed({"glRotated"}), (Strings{"glRotated 10.5 0 0 1"}))
      << "the frame after the one without a context";
}

struct StringsCase {
  const char* name;
  const char* vendor;  // what glGetString gives, or null
  const char* renderer;
};

void PrintTo(const StringsCase& c, std::ostream* os) { *os << c.name; }

class OverlayStringsTest : public DrawTest, public ::testing::WithParamInterface<StringsCase> {};

TEST_P(OverlayStringsTest, ALineWhoseStringIsMissingIsLeftOutAndTheOthersDrawn) {
  const StringsCase& c = GetParam();
  glscript::SetString(GL_VENDOR, c.vendor);
  glscript::SetString(GL_RENDERER, c.renderer);
  DrawFrame();
  const std::vector<glscript::TextLine>& text = glscript::Text();
  ASSERT_EQ(text.size(), 8u) << c.name << ": four raster positions in each eye";
  for (int eye = 0; eye < 2; ++eye) {
    const glscript::TextLine* lines = &text[static_cast<size_t>(4 * eye)];
    const std::string which = std::string(c.name) + (eye ? ", right eye" : ", left eye");
    EXPECT_EQ(lines[0].x, 10) << which;
    EXPECT_EQ(lines[0].y, 12) << which << ": the frame rate";
    EXPECT_EQ(lines[1].y, 453) << which;
    EXPECT_EQ(lines[1].text, "Stereo: 640 x 480 x 32") << which;
    EXPECT_EQ(lines[2].y, 465) << which;
    EXPECT_EQ(lines[2].text, c.vendor ? c.vendor : "") << which << ": the vendor line";
    EXPECT_EQ(lines[3].y, 477) << which;
    EXPECT_EQ(lines[3].text, c.renderer ? c.renderer : "") << which << ": the renderer line";
    for (int i = 1; i < 4; ++i) EXPECT_EQ(lines[i].x, 10) << which;
  }
  EXPECT_EQ(scripted::Messages(), Strings{});
}

INSTANTIATE_TEST_SUITE_P(Lines, OverlayStringsTest,
                         ::testing::Values(StringsCase{"both", "Scripted vendor",
                                                       "Scripted renderer"},
                                           StringsCase{"no_vendor", nullptr, "Scripted renderer"},
                                           StringsCase{"no_renderer", "Scripted vendor", nullptr},
                                           StringsCase{"neither", nullptr, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// Not a DrawTest: the font is built by SetupGL, after the failure is set.
class FontFailureTest : public AppTest {};

TEST_F(FontFailureTest, TheFirstFrameReportsWhatTheFontBuildLeftPending) {
  scripted::FailAgl("aglUseFont", AGL_BAD_VALUE);
  SetupGL();
  ASSERT_NE(gaglContext, nullptr);
  EXPECT_EQ(gFontList, 0u);
  EXPECT_EQ(scripted::Messages(), Strings{}) << "the set-up itself reports nothing";
  scripted::FireTimers();
  EXPECT_EQ(scripted::Messages(), (Strings{"scripted: aglUseFont"}));
  EXPECT_EQ(AroundReport("scripted: aglUseFont"),
            (Strings{"aglSetCurrentContext context", "aglGetError", "DebugStr scripted: aglUseFont",
                     "aglUpdateContext"}));
  scripted::FireTimers();
  EXPECT_EQ(scripted::Messages(), (Strings{"scripted: aglUseFont"})) << "reported once";
  CleanUpGL();
}

}  // namespace
