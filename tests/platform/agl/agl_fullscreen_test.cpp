// Display-mode switching on Xorg with the dummy driver, from its 1024x768
// desktop: the full-screen context gets exactly 640x480 and covers it, and
// the desktop mode comes back on every way out (leaving full screen, a
// refused size, exit() without any clean-up, the X connection lost while
// full screen); a connection lost after the give-back names no display
// to give back.
#include <GL/gl.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdio>
#include <cstdlib>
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

const char kDesktop[] = "1024x768";

using agltest::CreateContext;

std::string DeviceSize() {
  GDHandle device = GetMainDevice();
  return std::to_string((*device)->gdRect.right) + "x" + std::to_string((*device)->gdRect.bottom);
}

class FullScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(support::CurrentMode().size, kDesktop) << "the server does not start at the desktop";
    std::string why;
    ctx_ = CreateContext(&why);
    ASSERT_NE(ctx_, nullptr) << why;
  }
  void TearDown() override {
    if (!ctx_) return;
    aglSetCurrentContext(nullptr);
    aglDestroyContext(ctx_);
  }
  AGLContext ctx_ = nullptr;
};

TEST_F(FullScreenTest, SwitchesTo640x480AndGivesTheDesktopBack) {
  ASSERT_TRUE(aglSetFullScreen(ctx_, 640, 480, 0, 0)) << agltest::AglText();
  EXPECT_EQ(support::CurrentMode().size, "640x480") << "mode while full screen";
  EXPECT_EQ(DeviceSize(), "640x480") << "main device while full screen";
  EXPECT_EQ((*(*GetMainDevice())->gdPMap)->pixelSize, 32) << "pixel size on the depth-24 screen";

  // The picture covers the whole mode: paint the right eye and look at
  // the screen's corners.
  ASSERT_TRUE(aglSetCurrentContext(ctx_)) << agltest::AglText();
  for (int eye : {kLeftEye, kRightEye}) {
    const EyeColour& c = kEyePictures[eye].background;
    glDrawBuffer(eye == kLeftEye ? GL_BACK_LEFT : GL_BACK_RIGHT);
    glClearColor(c.red, c.green, c.blue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  aglSwapBuffers(ctx_);
  glFinish();
  support::Shot screen;
  std::string why;
  ASSERT_TRUE(support::GrabScreen(&screen, &why)) << why;
  const struct {
    int x, y;
    Rgb expected;
  } corners[] = {{0, 0, BackgroundOf(kLeftEye)},
                 {319, 479, BackgroundOf(kLeftEye)},
                 {320, 0, BackgroundOf(kRightEye)},
                 {639, 479, BackgroundOf(kRightEye)}};
  for (const auto& c : corners) {
    ASSERT_LT(c.x, screen.width);
    ASSERT_LT(c.y, screen.height);
    EXPECT_EQ(screen.At(c.x, c.y), c.expected)
        << "screen " << c.x << "," << c.y << ": expected " << ToString(c.expected) << ", got "
        << ToString(screen.At(c.x, c.y));
  }

  ASSERT_TRUE(aglSetDrawable(ctx_, nullptr)) << agltest::AglText();
  EXPECT_EQ(support::CurrentMode().size, kDesktop) << "mode after leaving full screen";
  EXPECT_EQ(DeviceSize(), kDesktop) << "main device after leaving full screen";
}

// Sizes the dummy display has no mode of: SDL would settle for the closest
// larger mode, which must be refused without touching the display.
TEST_F(FullScreenTest, RefusesSizesWithoutAnExactMode) {
  const struct { int width, height; } sizes[] = {{700, 500}, {320, 240}, {4096, 4096}};
  for (const auto& s : sizes) {
    const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
    EXPECT_FALSE(aglSetFullScreen(ctx_, s.width, s.height, 0, 0)) << size << " was granted";
    const GLenum code = aglGetError();
    EXPECT_EQ(code, static_cast<GLenum>(AGL_BAD_FULLSCREEN)) << "error code for " << size;
    const std::string text = reinterpret_cast<const char*>(aglErrorString(code));
    EXPECT_NE(text.find("no " + size + " mode"), std::string::npos)
        << "expected the text to name " << size << ", got '" << text << "'";
    EXPECT_EQ(support::CurrentMode().size, kDesktop) << "mode after refusing " << size;
  }
}

TEST(ExitTest, ExitWithoutCleanUpGivesTheDesktopBack) {
  ASSERT_EQ(support::CurrentMode().size, kDesktop);
  const support::Result child = agltest::RunSelf({"--full-screen-then-exit"}, {});
  EXPECT_EQ(child.status, 0) << child.out;
  EXPECT_EQ(child.out, "full screen at 640x480") << "what the child saw before its exit()";
  // The display-mode watchdog gives it back once it sees the child gone,
  // a moment after the exit.
  EXPECT_EQ(support::WaitForMode(kDesktop, 5.0), kDesktop) << "mode after the child's exit()";
}

// Child: goes full screen and leaves through exit() with everything open.
int FullScreenThenExit() {
  std::string why;
  AGLContext ctx = CreateContext(&why);
  if (!ctx || !aglSetFullScreen(ctx, 640, 480, 0, 0) || !aglSetCurrentContext(ctx)) {
    std::printf("set-up failed: %s %s", why.c_str(), agltest::AglText().c_str());
    std::exit(1);
  }
  std::printf("full screen at %s", support::CurrentMode().size.c_str());
  std::fflush(stdout);
  std::exit(0);
}

// The connection lost while the display is held, after it was given back,
// and once a new session took it again: the line the I/O error handler
// says from what the session's X side registered, then status 1. Held, the
// watchdog is named and gives the desktop back; given back, nothing is left
// to give.
struct LostCase {
  const char* name;
  const char* childArg;
  const char* lineEnd;  // what the line ends with, after the display's name
};
const char kWatchdogGivesBack[] =
    " (another client had this one killed; the server still runs); the display-mode watchdog "
    "gives the display back";
const LostCase kLostCases[] = {
    {"Held", "--lose-connection-held", kWatchdogGivesBack},
    {"GivenBack", "--lose-connection-given-back",
     " (another client had this one killed; the server still runs)"},
    {"TakenAgain", "--lose-connection-taken-again", kWatchdogGivesBack},
};

class LostConnection : public ::testing::TestWithParam<LostCase> {};

TEST_P(LostConnection, SaysWhatTheSessionHoldsThenStatusOne) {
  ASSERT_EQ(support::CurrentMode().size, kDesktop);
  const support::Result child = agltest::RunSelf({GetParam().childArg}, {});
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  const std::string line = std::string(": lost the connection to the X server on ") + display +
                           GetParam().lineEnd + ".\n";
  EXPECT_EQ(child.status, 1) << child.out << child.err;
  EXPECT_NE(child.err.find(line), std::string::npos)
      << "expected standard error to hold '" << line << "', got '" << child.err << "'";
  EXPECT_EQ(child.err.find(line), child.err.rfind(line)) << "said twice: " << child.err;
  EXPECT_EQ(support::WaitForMode(kDesktop, 5.0), kDesktop) << "mode after the lost connection";
}

INSTANTIATE_TEST_SUITE_P(Cases, LostConnection, ::testing::ValuesIn(kLostCases),
                         [](const ::testing::TestParamInfo<LostCase>& info) {
                           return std::string(info.param.name);
                         });

// Cuts every connection of this process to the X server from its side, as
// a client killed by another one sees it: the server closes, reads end.
void CutXConnections() {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return;
  while (dirent* entry = readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    struct stat info;
    if (fd <= 2 || fd == dirfd(fds) || fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    sockaddr_un peer;
    socklen_t length = sizeof peer;
    std::memset(&peer, 0, sizeof peer);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sun_family != AF_UNIX || length <= offsetof(sockaddr_un, sun_path) + 1)
      continue;
    // The abstract name starts with a 0 byte, the file's path does not.
    const char* path = peer.sun_path[0] == '\0' ? peer.sun_path + 1 : peer.sun_path;
    if (std::strncmp(path, "/tmp/.X11-unix/X", 16) == 0) shutdown(fd, SHUT_RDWR);
  }
  closedir(fds);
}

// Child: full screen at 640x480, then given back (givenBack) and taken
// again by a new session (takenAgain), then its X connection cut and the
// event wait run until the I/O error ends it.
int LoseConnection(bool givenBack, bool takenAgain) {
  std::string why;
  AGLContext ctx = CreateContext(&why);
  if (!ctx || !aglSetFullScreen(ctx, 640, 480, 0, 0) || !aglSetCurrentContext(ctx)) {
    std::printf("set-up failed: %s %s", why.c_str(), agltest::AglText().c_str());
    return 2;
  }
  if (givenBack && !aglSetDrawable(ctx, nullptr)) {
    std::printf("no give-back: %s", agltest::AglText().c_str());
    return 2;
  }
  if (takenAgain && !aglSetFullScreen(ctx, 640, 480, 0, 0)) {
    std::printf("not taken again: %s", agltest::AglText().c_str());
    return 2;
  }
  CutXConnections();
  EventRecord event;
  for (int i = 0; i < 100; ++i) WaitNextEvent(everyEvent, &event, 1, nullptr);
  std::printf("the event wait went on without the X connection");
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  // No stereo visual exists on the dummy driver's Mesa.
  setenv("STEREO_EMULATION", "side-by-side", 1);
  if (argc == 2 && std::strcmp(argv[1], "--full-screen-then-exit") == 0)
    return FullScreenThenExit();
  if (argc == 2 && std::strcmp(argv[1], "--lose-connection-held") == 0)
    return LoseConnection(false, false);
  if (argc == 2 && std::strcmp(argv[1], "--lose-connection-given-back") == 0)
    return LoseConnection(true, false);
  if (argc == 2 && std::strcmp(argv[1], "--lose-connection-taken-again") == 0)
    return LoseConnection(true, true);
  ::testing::InitGoogleTest(&argc, argv);
  return support::RunSelectedTests();
}
