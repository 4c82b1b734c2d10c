// End-to-end runs of the built stereotest on what a newcomer's machine may
// hold: each way the display set-up can fail gives its step's message and
// a cause that names what failed and what to do, whole and ending with its
// full stop; a missing font is named while the picture runs on; Esc quits;
// and of the rates offered at 640x480 the fastest is in use while it runs.
//
// Which cases run depends on the server the test is given, told by
// --server=: xvfb (640x480x24), no-glx (Xvfb without GLX), 8-bit (Xvfb at
// depth 8), cookie (Xvfb that wants a cookie), xorg-120 (Xorg with the
// dummy driver offering 640x480 at 59.95 and 120.01 Hz, desktop 1024x768).
// --stereotest=PATH names the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.h"

// After GoogleTest, whose own names Xlib's macros (None, Bool) would replace.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

std::string gProgram;
std::string gServer;

const double kRunLimit = 15.0;
const double kQuitLimit = 5.0;
const char kPrefix[] = "stereotest: ";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The program's own lines; libraries that the program loads may write
// lines of their own (libwayland, libxcb), which are not its messages.
std::vector<std::string> OwnLines(const std::string& text) {
  std::vector<std::string> own;
  for (const std::string& line : Lines(text))
    if (line.compare(0, sizeof kPrefix - 1, kPrefix) == 0) own.push_back(line);
  return own;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// One message as DebugStr writes it: whole (at most 255 characters after
// the program's name, so never cut), ending with its full stop, with no
// control character in it.
void ExpectWholeMessage(const std::string& line) {
  const std::string message = line.substr(sizeof kPrefix - 1);
  EXPECT_LE(message.size(), 255u) << "longer than a message can be: " << message;
  EXPECT_TRUE(!message.empty() && message.back() == '.')
      << "expected the cause to end with its full stop: " << message;
  for (unsigned char c : message) EXPECT_GE(c, 0x20) << "a control character in: " << message;
}

// ---- The X server, as far as these tests look at it ----------------------

struct Mode {
  std::string size;  // "WxH", empty when no CRTC shows a mode
  double rate = 0;   // in hertz
};

Mode CurrentMode(Display* display) {
  Mode mode;
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
  for (int i = 0; resources && i < resources->ncrtc && mode.size.empty(); ++i) {
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
    if (crtc && crtc->mode != None) {
      mode.size = std::to_string(crtc->width) + "x" + std::to_string(crtc->height);
      for (int m = 0; m < resources->nmode; ++m) {
        const XRRModeInfo& info = resources->modes[m];
        if (info.id == crtc->mode && info.hTotal && info.vTotal)
          mode.rate = static_cast<double>(info.dotClock) /
                      (static_cast<double>(info.hTotal) * static_cast<double>(info.vTotal));
      }
    }
    if (crtc) XRRFreeCrtcInfo(crtc);
  }
  if (resources) XRRFreeScreenResources(resources);
  return mode;
}

// The colour of one pixel of the root window, as 0xRRGGBB.
unsigned long RootPixel(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return pixel & 0xFFFFFF;
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class XTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XSetErrorHandler(IgnoreXError);
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "no X display to test on";
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }

  // Starts the program with the left eye alone and waits until its picture
  // (the left eye's dark red) covers the screen's left edge.
  runner::Program StartShowing(const runner::EnvChanges& more) {
    runner::EnvChanges env = {{"STEREO_EMULATION", "left"}};
    env.insert(env.end(), more.begin(), more.end());
    const runner::Program program = runner::Start(gProgram.c_str(), env);
    const double start = runner::Now();
    while (runner::Now() - start < kRunLimit) {
      if (RootPixel(display_, 2, 240) == 0x660000) return program;
      if (waitpid(program.pid, nullptr, WNOHANG) == program.pid) break;
      usleep(50000);
    }
    ADD_FAILURE() << "the picture did not appear";
    return program;
  }

  Display* display_ = nullptr;
};

// ---- Set-up failures -------------------------------------------------------

// Runs the program to its end with the environment changed; its lines of
// its own.
std::vector<std::string> RunToFailure(const runner::EnvChanges& env, const char* step,
                                      void (*prepare)() = nullptr) {
  const runner::Result result = runner::Run(gProgram.c_str(), env, kRunLimit, prepare);
  EXPECT_FALSE(result.timedOut) << "it still ran; its messages:\n" << result.err;
  EXPECT_EQ(1, result.status) << "expected exit status 1; messages:\n" << result.err;
  EXPECT_EQ("", result.out) << "standard output";
  EXPECT_FALSE(Has(result.err, "X Error of failed request"))
      << "Xlib's own report instead of the program's words:\n"
      << result.err;
  const std::vector<std::string> own = OwnLines(result.err);
  EXPECT_EQ(2u, own.size()) << "expected the step's message and its cause, got:\n" << result.err;
  if (own.size() != 2) return own;
  EXPECT_EQ(std::string(kPrefix) + step, own[0]);
  ExpectWholeMessage(own[1]);
  std::printf("%s\n", own[1].c_str());
  return own;
}

struct CauseCase {
  const char* name;
  runner::EnvChanges env;
  std::vector<std::string> says;  // parts of the cause
  const char* step = "Could not find valid pixel format";
  void (*prepare)() = nullptr;
};

void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

class Cause : public ::testing::TestWithParam<CauseCase> {};

TEST_P(Cause, NamesWhatFailedAndWhatToDo) {
  const CauseCase& c = GetParam();
  const std::vector<std::string> own = RunToFailure(c.env, c.step, c.prepare);
  if (own.size() != 2) return;
  for (const std::string& part : c.says)
    EXPECT_TRUE(Has(own[1], part)) << "expected '" << part << "' in the cause: " << own[1];
}

// A shell's ulimit -n: only the standard descriptors stay open.
void OpenFilesLimit(int limit) {
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  rlimit r = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
  setrlimit(RLIMIT_NOFILE, &r);
}

std::string ScreenFive() { return std::string(std::getenv("DISPLAY")) + ".5"; }

std::vector<CauseCase> XvfbCases() {
  static const std::string screenFive = ScreenFive();
  static const std::string longValue = "\x1B]0;owned\x07\n" + std::string(300, 'x');
  static const std::string longDriver = "no-such\x1B[31m" + std::string(300, 'y');
  static const std::string offscreenLast = "no-such," + std::string(300, 'z') + ",offscreen";
  std::vector<CauseCase> cases = {
      {"NoStereoVisualNamesTheRemedyInFull",
       {{"STEREO_EMULATION", nullptr}},
       {"double-buffered quad-buffered stereo visual",
        "(SDL: Couldn't find matching GLX visual); set STEREO_EMULATION=side-by-side (or another "
        "output: see the README)."}},
      {"ALongHostileEmulationValueKeepsTheValidOnes",
       {{"STEREO_EMULATION", longValue.c_str()}},
       {"STEREO_EMULATION is '\\x1B]0;owned\\x07\\x0Ax", "x\xE2\x80\xA6'",
        "', not side-by-side|top-bottom|interleaved|anaglyph|left|right|column-interleaved|"
        "checkerboard|frame-packing|frame-sequential|anaglyph-dubois|anaglyph-green-magenta|"
        "anaglyph-amber-blue."}},
      {"DummyVideoDriver",
       {{"SDL_VIDEODRIVER", "dummy"}},
       {"SDL_VIDEODRIVER is 'dummy', a video driver that shows nothing; unset it to use X."}},
      {"OffscreenVideoDriver",
       {{"SDL_VIDEODRIVER", "offscreen"}},
       {"SDL_VIDEODRIVER is 'offscreen', a video driver that shows nothing"}},
      {"WaylandVideoDriverWithoutWayland",
       {{"SDL_VIDEODRIVER", "wayland"}, {"WAYLAND_DISPLAY", nullptr}, {"XDG_RUNTIME_DIR", nullptr}},
       {"SDL could not start SDL_VIDEODRIVER=wayland (SDL: wayland not available); unset it to "
        "use X."}},
      {"ALongUnknownVideoDriverShownEscaped",
       {{"SDL_VIDEODRIVER", longDriver.c_str()}},
       {"SDL could not start SDL_VIDEODRIVER=no-such\\x1B[31myyy",
        "y\xE2\x80\xA6 (SDL: no-such\\x1B[31myyy", "); unset it to use X."}},
      {"AListOfDriversThatEndsOffscreen",
       {{"SDL_VIDEODRIVER", offscreenLast.c_str()}},
       {"SDL_VIDEODRIVER is 'no-such,",
        "': SDL's 'offscreen' video driver shows nothing; unset it "
        "to use X."}},
      {"AScreenThatDoesNotExist",
       {{"DISPLAY", screenFive.c_str()}},
       {"DISPLAY=" + screenFive + " names screen 5, but the X server there has 1 screen"}},
      {"NoServerAtTheDisplay",
       {{"DISPLAY", ":93"}},
       {"no display could be opened: no X server answered at DISPLAY=:93;"}},
      {"DisplayUnset",
       {{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}},
       {"no display could be opened: DISPLAY is not set;", "set DISPLAY"}},
      {"AHostileDisplayValue",
       {{"DISPLAY", ":0\x1B]2;x\x07\nstereotest: fake"}},
       {"DISPLAY is ':0\\x1B]2;x\\x07\\x0Astereotest: fake', which names no X display"}},
      {"IndirectRenderingRefused",
       {{"LIBGL_ALWAYS_INDIRECT", "1"}},
       {"the X server refused an OpenGL context (X error BadValue",
        "LIBGL_ALWAYS_INDIRECT is set, which asks for indirect rendering: unset it."}},
      {"HostileWatchdogValue",
       {{"STEREOTEST_WATCHDOG", "1\n\x1B[2J"}},
       {"STEREOTEST_WATCHDOG is '1\\x0A\\x1B[2J'"},
       "SetFullScreen failed"},
  };
  CauseCase five = {
      "UlimitFive",
      {},
      {"only 5 files may be open at once (ulimit -n 5)", "raise the limit (ulimit -n 1024)."}};
  five.prepare = [] { OpenFilesLimit(5); };
  cases.push_back(five);
  // One descriptor fewer, and the X connection is what fails.
  CauseCase four = {"UlimitFour", {}, {"only 4 files may be open at once (ulimit -n 4)"}};
  four.prepare = [] { OpenFilesLimit(4); };
  cases.push_back(four);
  for (CauseCase& c : cases)
    if (c.env.empty() || c.env[0].first != "STEREO_EMULATION")
      c.env.insert(c.env.begin(), {"STEREO_EMULATION", "left"});
  return cases;
}

std::vector<CauseCase> ServerCases() {
  if (gServer == "no-glx")
    return {{"ServerWithoutGlx",
             {{"STEREO_EMULATION", "left"}},
             {"has no GLX extension, so OpenGL cannot draw on it", "-extension GLX"}}};
  if (gServer == "8-bit")
    return {{"EightBitVisual",
             {{"STEREO_EMULATION", "left"}},
             {"the X screen has no TrueColor visual of 24 bits (its default visual is 8-bit "
              "PseudoColor)",
              "Xvfb -screen 0 640x480x24"}}};
  if (gServer == "cookie")
    return {{"AuthorisationRefused",
             {{"STEREO_EMULATION", "left"}, {"XAUTHORITY", "/nonexistent/.Xauthority"}},
             {"answered: Authorization required", "check XAUTHORITY or xhost."}}};
  if (gServer == "xvfb") return XvfbCases();
  return {};
}

INSTANTIATE_TEST_SUITE_P(OnThisServer, Cause, ::testing::ValuesIn(ServerCases()),
                         [](const ::testing::TestParamInfo<CauseCase>& info) {
                           return std::string(info.param.name);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Cause);

// Only a missing OpenGL library is "OpenGL not installed", and nothing
// follows it; SDL loads GLX's library from SDL_OPENGL_LIBRARY when set.
TEST(OpenGlNotInstalled, OnlyForAMissingLibrary) {
  if (gServer != "xvfb") GTEST_SKIP() << "runs on Xvfb";
  for (const char* driver : {static_cast<const char*>(nullptr), "dummy"}) {
    SCOPED_TRACE(driver ? "SDL_VIDEODRIVER=dummy as well" : "the X display as it is");
    const runner::Result result = runner::Run(gProgram.c_str(),
                                              {{"SDL_OPENGL_LIBRARY", "/nonexistent/libGL.so.1"},
                                               {"SDL_VIDEODRIVER", driver},
                                               {"STEREO_EMULATION", "left"}},
                                              kRunLimit);
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("stereotest: OpenGL not installed\n", result.err);
  }
}

// ---- A missing font ---------------------------------------------------------

class MissingFont : public XTest {};

TEST_F(MissingFont, IsNamedAndThePictureRunsOn) {
  if (gServer != "xvfb") GTEST_SKIP() << "runs on Xvfb";
  char dir[] = "/tmp/stereotest-nofonts.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string config = std::string(dir) + "/fonts.conf";
  std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << dir
                        << "</cachedir></fontconfig>\n";
  const runner::Program program = StartShowing({{"FONTCONFIG_FILE", config.c_str()}});
  usleep(300000);
  kill(program.pid, SIGTERM);
  const runner::Result result = runner::Wait(program, kQuitLimit);
  unlink(config.c_str());
  rmdir(dir);
  EXPECT_EQ(0, result.status) << result.err;
  const std::vector<std::string> own = OwnLines(result.err);
  ASSERT_FALSE(own.empty()) << "no message";
  EXPECT_EQ(
      "stereotest: invalid numerical value: aglUseFont: font number 0 names no font family: "
      "fontconfig found neither \"Monaco\" nor any monospaced font; install one (as "
      "fonts-dejavu-core).",
      own[0]);
  ExpectWholeMessage(own[0]);
}

// ---- Esc and the refresh rate ------------------------------------------------

class Running : public XTest {};

TEST_F(Running, EscQuitsWithStatusZeroAndTheModeBack) {
  if (gServer != "xvfb" && gServer != "xorg-120") GTEST_SKIP() << "runs on Xvfb and Xorg";
  const Mode desktop = CurrentMode(display_);
  const runner::Program program = StartShowing({});
  if (HasFailure()) return;
  ASSERT_EQ(0, std::system("xdotool key Escape"));
  const double start = runner::Now();
  const runner::Result result = runner::Wait(program, kQuitLimit);
  std::printf("ended %.3f s after Esc\n", runner::Now() - start);
  EXPECT_FALSE(result.timedOut) << "Esc did not end it";
  EXPECT_EQ(0, result.status) << result.err;
  EXPECT_EQ(desktop.size, CurrentMode(display_).size) << "the desktop's mode after Esc";
}

TEST_F(Running, TheFastestRateAt640x480IsInUse) {
  if (gServer != "xorg-120") GTEST_SKIP() << "runs on Xorg offering 640x480 at 60 and 120 Hz";
  const Mode desktop = CurrentMode(display_);
  ASSERT_EQ("1024x768", desktop.size);
  const runner::Program program = StartShowing({});
  if (HasFailure()) return;
  const Mode running = CurrentMode(display_);
  std::printf("while it runs: %s at %.2f Hz\n", running.size.c_str(), running.rate);
  EXPECT_EQ("640x480", running.size);
  EXPECT_NEAR(120.01, running.rate, 0.1) << "expected the 120 Hz mode, not the 59.95 Hz one";
  kill(program.pid, SIGTERM);
  const runner::Result result = runner::Wait(program, kQuitLimit);
  EXPECT_EQ(0, result.status) << result.err;
  const Mode after = CurrentMode(display_);
  EXPECT_EQ("1024x768", after.size) << "the desktop's mode after the run";
  EXPECT_NEAR(desktop.rate, after.rate, 0.01) << "the desktop's rate after the run";
}

}  // namespace

int main(int argc, char** argv) {
  // The cases to instantiate depend on the arguments, so they are read
  // before GoogleTest sees the tests.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.compare(0, 13, "--stereotest=") == 0) gProgram = arg.substr(13);
    if (arg.compare(0, 9, "--server=") == 0) gServer = arg.substr(9);
  }
  ::testing::InitGoogleTest(&argc, argv);
  if (gProgram.empty() || gServer.empty()) {
    std::fprintf(stderr, "causes_test: --stereotest=PATH and --server=KIND are required\n");
    return 2;
  }
  return RUN_ALL_TESTS();
}
