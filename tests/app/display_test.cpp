// Set-up and tear-down of the display over the scripted context layer: the
// attribute list, the failure table with its messages in order, what a
// failed set-up leaves, and the error reporting.
#include "display.h"

#include <string>
#include <vector>

#include "app_test_support.h"

namespace {

using Strings = std::vector<std::string>;

const Strings kAglCalls = {"aglIsAvailable",   "aglChoosePixelFormat", "aglCreateContext",
                           "aglSetFullScreen", "aglSetCurrentContext", "aglDestroyPixelFormat",
                           "aglSetDrawable",   "aglDestroyContext"};

class DisplayTest : public AppTest {};

TEST_F(DisplayTest, SuccessfulSetUpOpensTheContextBuildsTheFontAndInstallsTheTimer) {
  SetupGL();
  ASSERT_NE(gaglContext, nullptr);
  EXPECT_EQ(scripted::CallsNamed(kAglCalls),
            (Strings{"aglIsAvailable", "aglChoosePixelFormat 1 main 4,5,73,6,54,50,32",
                     "aglCreateContext none", "aglSetFullScreen 640 480 0 0",
                     "aglSetCurrentContext context", "aglDestroyPixelFormat"}));
  EXPECT_EQ(scripted::CallsNamed(
                {"GetFNum", "aglUseFont", "GetCurrentEventLoop", "InstallEventLoopTimer"}),
            (Strings{"GetFNum Monaco", "aglUseFont 7 0 9 0 256 1000", "GetCurrentEventLoop",
                     "InstallEventLoopTimer 0 0.0005"}));
  EXPECT_EQ(gFontList, 1000u);
  EXPECT_NE(gTimer, nullptr);
  EXPECT_STREQ(gcstrMode, "Stereo: 640 x 480 x 32");
  EXPECT_EQ(scripted::Messages(), Strings{});
}

TEST_F(DisplayTest, ModeLineTakesTheDepthOfTheModeNotTheRequest) {
  scripted::SetMainDevicePixelSize(16);
  SetupGL();
  EXPECT_STREQ(gcstrMode, "Stereo: 640 x 480 x 16");
}

TEST_F(DisplayTest, FontThatCannotBeBuiltIsNotReportedAndTheTimerStillRuns) {
  scripted::FailAgl("aglUseFont", AGL_BAD_VALUE);
  SetupGL();
  EXPECT_EQ(gFontList, 0u);
  EXPECT_EQ(scripted::Messages(), Strings{});
  EXPECT_EQ(scripted::TimerCount(), 1);
}

struct FailureCase {
  const char* name;
  const char* operation;  // which step fails
  GLenum code;            // the AGL error it leaves pending
  Strings messages;
  Strings aglCalls;
};

class FailureTest : public AppTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, EachStepReportsItsMessageThenTheAglText) {
  const FailureCase& c = GetParam();
  if (std::string(c.operation) == "aglIsAvailable")
    scripted::SetAglAvailable(false);
  else
    scripted::FailAgl(c.operation, c.code);
  SetupGL();
  EXPECT_EQ(gaglContext, nullptr);
  EXPECT_EQ(scripted::Messages(), c.messages);
  EXPECT_EQ(scripted::CallsNamed(kAglCalls), c.aglCalls);

  // What a failed set-up leaves behind.
  EXPECT_EQ(gRectPort.top, 0);
  EXPECT_EQ(gRectPort.left, 0);
  EXPECT_EQ(gRectPort.bottom, 480);
  EXPECT_EQ(gRectPort.right, 640);
  EXPECT_STREQ(gcstrMode, "Stereo: 640 x 480 x 32");
  EXPECT_EQ(gFontList, 0u);
  EXPECT_EQ(gTimer, nullptr);
  EXPECT_EQ(scripted::TimerCount(), 0);
  EXPECT_EQ(scripted::CountOf("aglUseFont"), 0);

  scripted::ClearCalls();
  CleanUpGL();
  EXPECT_EQ(scripted::CallsNamed(kAglCalls), Strings{});
  EXPECT_EQ(GlListCalls().calls, Strings{});
  EXPECT_EQ(gaglContext, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FailureTest,
    ::testing::Values(
        FailureCase{"no_opengl", "aglIsAvailable", 0, {"OpenGL not installed"}, {"aglIsAvailable"}},
        FailureCase{"no_pixel_format",
                    "aglChoosePixelFormat",
                    AGL_BAD_PIXELFMT,
                    {"Could not find valid pixel format", "scripted: aglChoosePixelFormat"},
                    {"aglIsAvailable", "aglChoosePixelFormat 1 main 4,5,73,6,54,50,32"}},
        FailureCase{"no_pixel_format_no_agl_error",
                    "aglChoosePixelFormat",
                    AGL_NO_ERROR,
                    {"Could not find valid pixel format"},
                    {"aglIsAvailable", "aglChoosePixelFormat 1 main 4,5,73,6,54,50,32"}},
        FailureCase{"no_context",
                    "aglCreateContext",
                    AGL_BAD_CONTEXT,
                    {"Could not create context", "scripted: aglCreateContext"},
                    {"aglIsAvailable", "aglChoosePixelFormat 1 main 4,5,73,6,54,50,32",
                     "aglCreateContext none", "aglDestroyPixelFormat"}},
        FailureCase{"no_full_screen",
                    "aglSetFullScreen",
                    AGL_BAD_FULLSCREEN,
                    {"SetFullScreen failed", "scripted: aglSetFullScreen"},
                    {"aglIsAvailable", "aglChoosePixelFormat 1 main 4,5,73,6,54,50,32",
                     "aglCreateContext none", "aglSetFullScreen 640 480 0 0", "aglDestroyContext",
                     "aglDestroyPixelFormat"}},
        FailureCase{"not_current",
                    "aglSetCurrentContext",
                    AGL_BAD_CONTEXT,
                    {"SetCurrentContext failed", "scripted: aglSetCurrentContext"},
                    // The display is given back before the context goes.
                    {"aglIsAvailable", "aglChoosePixelFormat 1 main 4,5,73,6,54,50,32",
                     "aglCreateContext none", "aglSetFullScreen 640 480 0 0",
                     "aglSetCurrentContext context", "aglSetDrawable none", "aglDestroyContext",
                     "aglDestroyPixelFormat"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, TearDownDeletesTheFontThenGivesTheDisplayBack) {
  SetupGL();
  scripted::ClearCalls();
  GlListCalls().calls.clear();
  CleanUpGL();
  EXPECT_EQ(GlListCalls().calls, (Strings{"glDeleteLists 1000 256"}));
  EXPECT_EQ(scripted::CallsNamed(kAglCalls),
            (Strings{"aglSetDrawable none", "aglSetCurrentContext none", "aglDestroyContext"}));
  EXPECT_EQ(gaglContext, nullptr);
}

TEST_F(DisplayTest, LengthPrefixedCopyKeepsUpTo255Characters) {
  struct Case {
    std::string text;
    size_t length;
  };
  for (const Case& c : {Case{"", 0}, Case{"SetFullScreen failed", 20},
                        Case{std::string(255, 'x'), 255}, Case{std::string(300, 'y'), 255}}) {
    Str255 out;
    out[0] = 0xEE;
    CToPStr(out, c.text.c_str());
    ASSERT_EQ(out[0], c.length) << c.text.size() << " characters";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), c.text.substr(0, c.length));
  }
}

TEST_F(DisplayTest, ReportErrorHandsEachTextToDebugStrOnce) {
  ReportError("");
  ReportError("Could not create context");
  ReportError(std::string(400, 'z').c_str());
  EXPECT_EQ(scripted::Messages(), (Strings{"", "Could not create context", std::string(255, 'z')}));
}

TEST_F(DisplayTest, ErrorTestsWithNothingPendingReportNothing) {
  EXPECT_EQ(aglDebugStr(), 0u);
  EXPECT_EQ(glDebugStr(), 0u);
  EXPECT_EQ(scripted::Messages(), Strings{});
}

TEST_F(DisplayTest, GlErrorTestReportsGlusTextOrTheCodeItHasNoTextFor) {
  const struct {
    GLenum code;
    const char* message;
  } cases[] = {{GL_INVALID_ENUM, "invalid enumerant"},
               {GL_OUT_OF_MEMORY, "out of memory"},
               {0x0507, "unknown OpenGL error 0x0507"},  // GL_CONTEXT_LOST
               {0xBEEF, "unknown OpenGL error 0xBEEF"},
               {0x12345, "unknown OpenGL error 0x12345"}};
  for (const auto& c : cases) {
    scripted::Reset();
    glscript::RaiseError(c.code);
    EXPECT_EQ(glDebugStr(), c.code) << c.message;
    EXPECT_EQ(scripted::Messages(), Strings{c.message});
  }
}

TEST_F(DisplayTest, GlErrorTestReportsOneOfTwoPendingErrorsACall) {
  glscript::RaiseError(GL_INVALID_VALUE);
  glscript::RaiseError(GL_STACK_OVERFLOW);
  EXPECT_EQ(glDebugStr(), static_cast<GLenum>(GL_INVALID_VALUE));
  EXPECT_EQ(scripted::Messages(), (Strings{"invalid value"}));
  EXPECT_EQ(glDebugStr(), static_cast<GLenum>(GL_STACK_OVERFLOW));
  EXPECT_EQ(glDebugStr(), 0u);
  EXPECT_EQ(scripted::Messages(), (Strings{"invalid value", "stack overflow"}));
}

TEST_F(DisplayTest, AglErrorTestReportsThePendingErrorOnce) {
  scripted::FailAgl("aglUpdateContext", AGL_BAD_DRAWABLE);
  aglUpdateContext(nullptr);
  EXPECT_EQ(aglDebugStr(), static_cast<GLenum>(AGL_BAD_DRAWABLE));
  EXPECT_EQ(aglDebugStr(), 0u);
  EXPECT_EQ(scripted::Messages(), (Strings{"scripted: aglUpdateContext"}));
}

}  // namespace
