// SetupGL and CleanUpGL on Xorg with the dummy driver, from a 1024x768
// desktop: 640x480 while the display is up, the desktop's mode again after
// the tear-down and after a set-up that fails at the last step.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app_state.h"
#include "context/context.h"
#include "display.h"
#include "display/display.h"
#include "options/options.h"
#include "stderr_capture.h"
#include "toolbox/video.h"
#include "x11/x11.h"
#include "x_display.h"

namespace {

// Set by the failing set-up test and read by the wrapper below. That test leaves it true, so SetUp
// clears it before each test.
bool sFailMakingCurrent = false;

}  // namespace

extern "C" GLboolean __real_aglSetCurrentContext(AGLContext ctx);

// With the GNU linker's --wrap option for this symbol, calls to aglSetCurrentContext land here and
// __real_ reaches the wrapped function.
extern "C" GLboolean __wrap_aglSetCurrentContext(AGLContext ctx) {
  // A null context releases the current one, so it still goes through while the failure is on.
  if (sFailMakingCurrent && ctx != nullptr) {
    CoreRaiseError(AGL_BAD_CONTEXT, "made to fail by the test");
    return GL_FALSE;
  }
  return __real_aglSetCurrentContext(ctx);
}

namespace {

class DisplayXorgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("STEREO_EMULATION", "left", 1);
    // A fatal failure here skips the test body, so a mode left switched is not taken for the
    // desktop's.
    ASSERT_EQ(support::CurrentMode().size, "1024x768") << "the desktop mode before set-up";
    sFailMakingCurrent = false;
    gaglContext = nullptr;
    gFontList = 0;
    gTimer = nullptr;
  }
};

TEST_F(DisplayXorgTest, SwitchesTo640x480AndBackAfterTheTearDown) {
  SetupGL();
  ASSERT_NE(gaglContext, nullptr);
  EXPECT_EQ(support::CurrentMode().size, "640x480");
  EXPECT_STREQ(gcstrMode, "Stereo: 640 x 480 x 32");
  RemoveEventLoopTimer(gTimer);
  gTimer = nullptr;
  CleanUpGL();
  EXPECT_EQ(gaglContext, nullptr);
  EXPECT_EQ(support::CurrentMode().size, "1024x768");
}

TEST_F(DisplayXorgTest, SetUpThatFailsAfterTheSwitchGivesTheModeBack) {
  sFailMakingCurrent = true;
  const std::string text = StderrOf([] { SetupGL(); });
  EXPECT_EQ(gaglContext, nullptr);
  const size_t failed = text.find("SetCurrentContext failed");
  const size_t cause = text.find("made to fail by the test");
  // npos is the largest size_t: without these two checks a missing cause would pass the order test
  // below.
  ASSERT_NE(failed, std::string::npos) << text;
  ASSERT_NE(cause, std::string::npos) << text;
  EXPECT_LT(failed, cause) << "the step's message comes first: " << text;
  // Checked before CleanUpGL, so the failed SetupGL itself must have restored the mode; the
  // clean-up that follows must then leave it alone.
  EXPECT_EQ(support::CurrentMode().size, "1024x768");
  CleanUpGL();
  EXPECT_EQ(support::CurrentMode().size, "1024x768");
}

}  // namespace
