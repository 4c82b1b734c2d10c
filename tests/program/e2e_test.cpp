// End-to-end runs of the built stereotest: the binary is started as a user
// starts it, on the X server that DISPLAY names, and judged only by what a
// user sees: the screen (the root window read with XGetImage), the display
// mode (XRandR), the exit status and what it writes. Keys go in through
// xdotool, close requests as WM_DELETE_WINDOW client messages, quits also as
// signals.
//
// Arguments besides GoogleTest's: --stereotest=PATH (required), and
// --desktop=WxH on a server that really switches modes, the desktop mode
// that must hold before and after every run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "rgb.h"

// After GoogleTest, whose own names Xlib's macros (None, Bool) would replace.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace {

std::string gProgram;
std::string gDesktop;  // empty: whatever the server shows before a run

const int kWidth = 640;
const int kHeight = 480;
// Generous: a user expects a quit within a second or two.
const double kQuitLimit = 5.0;
// Start-up includes the mode switch and the first frames on llvmpipe.
const double kStartLimit = 15.0;

double Now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void SleepSeconds(double s) {
  struct timespec t;
  t.tv_sec = static_cast<time_t>(s);
  t.tv_nsec = static_cast<long>((s - static_cast<double>(t.tv_sec)) * 1e9);
  nanosleep(&t, nullptr);
}

// ---- The program as a child process ---------------------------------------

// A change to the child's environment: a null value unsets the variable.
typedef std::vector<std::pair<std::string, const char*>> EnvChanges;

class Program {
 public:
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    // A test that failed half-way must not leave the program running into
    // the next one.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (errFd_ >= 0) close(errFd_);
    if (outFd_ >= 0) close(outFd_);
  }

  bool Start(const EnvChanges& env) {
    int err[2], out[2];
    if (pipe(err) != 0 || pipe(out) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      close(err[0]);
      close(err[1]);
      close(out[0]);
      close(out[1]);
      // In a sanitizer build LeakSanitizer's tally of suppressed reports
      // would stand among the program's messages; real reports still do.
      if (const char* lsan = getenv("LSAN_OPTIONS"))
        setenv("LSAN_OPTIONS", (std::string(lsan) + ":print_suppressions=0").c_str(), 1);
      for (const auto& change : env) {
        if (change.second)
          setenv(change.first.c_str(), change.second, 1);
        else
          unsetenv(change.first.c_str());
      }
      execl(gProgram.c_str(), gProgram.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(err[1]);
    close(out[1]);
    errFd_ = err[0];
    outFd_ = out[0];
    fcntl(errFd_, F_SETFL, O_NONBLOCK);
    fcntl(outFd_, F_SETFL, O_NONBLOCK);
    return pid_ > 0;
  }

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !exited_; }

  // Waits up to limit seconds; true once it has exited, with the wait
  // status and the seconds waited.
  bool WaitForExit(double limit, int* status, double* took) {
    const double start = Now();
    for (;;) {
      Drain();
      if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
      if (exited_) break;
      if (Now() - start > limit) return false;
      SleepSeconds(0.005);
    }
    if (took) *took = Now() - start;
    // The pipes stay open until the last byte is read.
    for (int i = 0; i < 100 && Drain(); ++i) SleepSeconds(0.005);
    if (status) *status = status_;
    return true;
  }

  // Reads what is waiting on both pipes; false once both are at their end.
  bool Drain() {
    bool open = false;
    open = DrainOne(errFd_, &err_) || open;
    open = DrainOne(outFd_, &out_) || open;
    return open;
  }

  const std::string& err() {
    Drain();
    return err_;
  }
  const std::string& out() {
    Drain();
    return out_;
  }

 private:
  static bool DrainOne(int fd, std::string* text) {
    if (fd < 0) return false;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        text->append(buffer, static_cast<size_t>(n));
        continue;
      }
      return n < 0 && errno == EAGAIN;
    }
  }

  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  int errFd_ = -1, outFd_ = -1;
  std::string err_, out_;
};

std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The lines other than the one message Mesa causes on every frame and its
// count of repeats.
bool IsRepeatCount(const std::string& line) {
  unsigned long count = 0;
  int end = 0;
  return std::sscanf(line.c_str(), "stereotest: last message repeated %lu times%n", &count, &end) ==
             1 &&
         end == static_cast<int>(line.size());
}

std::vector<std::string> UnexpectedLines(const std::string& text) {
  std::vector<std::string> unexpected;
  for (const std::string& line : Lines(text)) {
    if (line == "stereotest: invalid enumerant" || IsRepeatCount(line)) continue;
    unexpected.push_back(line);
  }
  return unexpected;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

// Resident memory in kB from /proc, or -1.
long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// True when the process runs with AddressSanitizer, whose quarantine of
// freed memory makes resident memory grow without any leak.
bool RunsWithAddressSanitizer(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(in, line))
    if (line.find("libasan") != std::string::npos) return true;
  return false;
}

// ---- The X server as a user sees it --------------------------------------

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

const Rgb kDarkRed = BackgroundOf(kLeftEye);
const Rgb kDarkBlue = BackgroundOf(kRightEye);
const Rgb kYellow = SquareOf(kLeftEye);
const Rgb kCyan = SquareOf(kRightEye);
const Rgb kBlue = EyeCodeBlue();
const Rgb kWhite = OverlayWhite();
// The eye code's columns in the bottom row of the full-screen mode.
const int kLeftLine = EyeCodeColumns(kLeftEye, kWidth);
const int kRightLine = EyeCodeColumns(kRightEye, kWidth);

// The top-left 640x480 of the screen, where the full-screen mode shows.
struct Shot {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  int Count(const Rgb& c) const {
    return static_cast<int>(std::count(pixels.begin(), pixels.end(), c));
  }
};

int Shift(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

class XServer {
 public:
  bool Open() {
    XSetErrorHandler(IgnoreXError);
    display_ = XOpenDisplay(nullptr);
    return display_ != nullptr;
  }
  ~XServer() {
    if (display_) XCloseDisplay(display_);
  }
  Display* display() const { return display_; }

  bool Capture(Shot* shot, std::string* why) {
    const Window root = DefaultRootWindow(display_);
    Window ignored;
    int x, y;
    unsigned width, height, border, depth;
    XGetGeometry(display_, root, &ignored, &x, &y, &width, &height, &border, &depth);
    shot->width = std::min<int>(static_cast<int>(width), kWidth);
    shot->height = std::min<int>(static_cast<int>(height), kHeight);
    XImage* image = XGetImage(display_, root, 0, 0, static_cast<unsigned>(shot->width),
                              static_cast<unsigned>(shot->height), AllPlanes, ZPixmap);
    if (!image) {
      *why = "XGetImage of the root window failed";
      return false;
    }
    const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
    shot->pixels.resize(static_cast<size_t>(shot->width) * shot->height);
    for (int py = 0; py < shot->height; ++py) {
      for (int px = 0; px < shot->width; ++px) {
        const unsigned long v = XGetPixel(image, px, py);
        int c[3];
        for (int i = 0; i < 3; ++i)
          c[i] = static_cast<int>(((v & masks[i]) >> Shift(masks[i])) * 255 /
                                  (masks[i] >> Shift(masks[i])));
        shot->pixels[static_cast<size_t>(py) * shot->width + px] = {c[0], c[1], c[2]};
      }
    }
    XDestroyImage(image);
    return true;
  }

  // The size of the mode the screen's CRTC shows, as "WxH".
  std::string CurrentMode() {
    const Window root = DefaultRootWindow(display_);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display_, root);
    std::string mode;
    for (int i = 0; resources && i < resources->ncrtc && mode.empty(); ++i) {
      XRRCrtcInfo* crtc = XRRGetCrtcInfo(display_, resources, resources->crtcs[i]);
      if (crtc && crtc->mode != None)
        mode = std::to_string(crtc->width) + "x" + std::to_string(crtc->height);
      if (crtc) XRRFreeCrtcInfo(crtc);
    }
    if (resources) XRRFreeScreenResources(resources);
    return mode;
  }

  // The viewable top-level window whose _NET_WM_PID is pid, or None.
  Window WindowOf(pid_t pid) {
    const Window root = DefaultRootWindow(display_);
    const Atom netWmPid = XInternAtom(display_, "_NET_WM_PID", False);
    Window rootReturn, parent, *children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (!XQueryTree(display_, root, &rootReturn, &parent, &children, &count)) return None;
    for (unsigned i = 0; i < count && found == None; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display_, children[i], &attributes) ||
          attributes.map_state != IsViewable)
        continue;
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, children[i], netWmPid, 0, 1, False, XA_CARDINAL, &type,
                             &format, &items, &after, &data) == Success &&
          data && items == 1 && format == 32 &&
          *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid))
        found = children[i];
      if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
  }

  bool OffersDeleteWindow(Window window) {
    const Atom deleteWindow = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    Atom* protocols = nullptr;
    int count = 0;
    bool offered = false;
    if (XGetWMProtocols(display_, window, &protocols, &count)) {
      for (int i = 0; i < count; ++i) offered = offered || protocols[i] == deleteWindow;
      XFree(protocols);
    }
    return offered;
  }

  // What a window manager sends when the user closes a window: a request,
  // which the program may act on, not a destruction.
  void RequestClose(Window window) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
  }

 private:
  Display* display_ = nullptr;
};

bool Key(const char* keys) {
  const std::string command = std::string("xdotool key ") + keys;
  return std::system(command.c_str()) == 0;
}

// ---- What the picture should hold -----------------------------------------

// Where the four overlay lines sit: the baselines of the FPS line and of
// the three lines at the bottom (mode, vendor, renderer).
const int kBaselines[4] = {12, kHeight - 27, kHeight - 15, kHeight - 3};
const char* const kLineNames[4] = {"FPS", "mode", "vendor", "renderer"};

bool IsLight(const Rgb& c) { return c.r >= 120 && c.g >= 120 && c.b >= 120; }

// Checks that the line on baseline has text that starts at column left of
// the span [from, to): glyph pixels on the nine rows above it and none
// before left.
void ExpectTextLine(const Shot& shot, int baseline, int from, int to, int left, const char* name,
                    bool (*isText)(const Rgb&)) {
  int count = 0, first = to;
  for (int y = baseline - 9; y <= baseline; ++y) {
    for (int x = from; x < to; ++x) {
      if (!isText(shot.At(x, y))) continue;
      ++count;
      first = std::min(first, x);
    }
  }
  EXPECT_GE(count, 15) << "the " << name << " line on baseline " << baseline
                       << ": expected text, got " << count << " text pixels";
  EXPECT_TRUE(first >= left && first <= left + 2)
      << "the " << name << " line: expected it to start at column " << left << ", got " << first;
}

bool IsWhite(const Rgb& c) { return c == kWhite; }

// The first column of row y, in [from, to), that is not want; -1 if none.
int FirstMismatch(const Shot& shot, int y, int from, int to, const Rgb& want) {
  for (int x = from; x < to; ++x)
    if (shot.At(x, y) != want) return x;
  return -1;
}

// Waits until the screen shows the expected colours at the probe points.
bool WaitForPicture(XServer& x, const std::vector<std::pair<std::pair<int, int>, Rgb>>& probes,
                    Shot* shot, std::string* why) {
  const double start = Now();
  while (Now() - start < kStartLimit) {
    if (!x.Capture(shot, why)) return false;
    bool ok = shot->width == kWidth && shot->height == kHeight;
    for (const auto& p : probes) ok = ok && shot->At(p.first.first, p.first.second) == p.second;
    if (ok) return true;
    SleepSeconds(0.05);
  }
  *why = "the expected picture did not appear within " + std::to_string(kStartLimit) + " s";
  if (shot->width == kWidth && shot->height == kHeight)
    for (const auto& p : probes)
      *why += "; at (" + std::to_string(p.first.first) + "," + std::to_string(p.first.second) +
              ") expected " + ToString(p.second) + ", got " +
              ToString(shot->At(p.first.first, p.first.second));
  return false;
}

// ---- The fixture ----------------------------------------------------------

class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.Open()) << "no X display to test on (DISPLAY is "
                           << (getenv("DISPLAY") ? getenv("DISPLAY") : "unset") << ")";
    desktop_ = x_.CurrentMode();
    if (!gDesktop.empty()) {
      ASSERT_EQ(desktop_, gDesktop) << "the desktop mode before the run";
    }
  }

  // Starts the program and waits for its picture.
  void StartShowing(const char* emulation,
                    const std::vector<std::pair<std::pair<int, int>, Rgb>>& probes, Shot* shot) {
    ASSERT_TRUE(program_.Start({{"STEREO_EMULATION", emulation}}));
    std::string why;
    const bool shown = WaitForPicture(x_, probes, shot, &why);
    ASSERT_TRUE(shown) << why << "\nits messages:\n" << program_.err();
    EXPECT_EQ(x_.CurrentMode(), "640x480") << "the mode while it runs";
  }

  void ExpectDesktopBack() {
    EXPECT_EQ(x_.CurrentMode(), desktop_) << "the desktop mode after the program ended";
  }

  XServer x_;
  Program program_;
  std::string desktop_;
};

const std::vector<std::pair<std::pair<int, int>, Rgb>> kLeftShowing = {{{2, 240}, kDarkRed},
                                                                       {{320, 240}, kYellow}};

// ---- Set-up that fails ----------------------------------------------------

class SetUpFailure : public E2eTest {
 protected:
  // Runs the program to its end; its status and messages.
  void RunToFailure(const char* emulation, std::vector<std::string>* lines) {
    Program program;
    ASSERT_TRUE(program.Start({{"STEREO_EMULATION", emulation}}));
    int status = 0;
    ASSERT_TRUE(program.WaitForExit(kStartLimit, &status, nullptr))
        << "expected it to give up, but it still runs; messages:\n"
        << program.err();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << "expected exit status 1, got " << DescribeStatus(status);
    EXPECT_EQ(program.out(), "") << "standard output";
    *lines = Lines(program.err());
    // Nothing was switched, or it was switched back.
    ExpectDesktopBack();
  }
};

class SetUpFailureWithout640x480 : public SetUpFailure {};

TEST_F(SetUpFailure, NoStereoVisualWithoutEmulation) {
  std::vector<std::string> lines;
  RunToFailure(nullptr, &lines);
  ASSERT_EQ(lines.size(), 2u) << "expected the step's message and its cause, got:\n"
                              << Joined(lines);
  EXPECT_EQ(lines[0], "stereotest: Could not find valid pixel format");
  EXPECT_NE(lines[1].find("quad-buffered stereo"), std::string::npos)
      << "expected the cause to name the missing stereo visual, got: " << lines[1];
  EXPECT_NE(lines[1].find("STEREO_EMULATION"), std::string::npos)
      << "expected the cause to point at STEREO_EMULATION, got: " << lines[1];
}

TEST_F(SetUpFailure, UnknownEmulationValueListsTheValidOnes) {
  for (const char* value : {"over-under", "LEFT", "left ", "3d"}) {
    SCOPED_TRACE(std::string("STEREO_EMULATION='") + value + "'");
    std::vector<std::string> lines;
    RunToFailure(value, &lines);
    ASSERT_EQ(lines.size(), 2u) << "expected the step's message and its cause, got:\n"
                                << Joined(lines);
    EXPECT_EQ(lines[0], "stereotest: Could not find valid pixel format");
    for (const char* valid : {"side-by-side", "left", "right"})
      EXPECT_NE(lines[1].find(valid), std::string::npos)
          << "expected the cause to list '" << valid << "', got: " << lines[1];
    EXPECT_NE(lines[1].find(std::string("'") + value + "'"), std::string::npos)
        << "expected the cause to quote the value, got: " << lines[1];
  }
}

// On a screen that has no 640x480 mode (an Xvfb of another size).
TEST_F(SetUpFailureWithout640x480, SaysSetFullScreenFailedAndListsTheModes) {
  std::vector<std::string> lines;
  RunToFailure("left", &lines);
  ASSERT_EQ(lines.size(), 2u) << "expected the step's message and its cause, got:\n"
                              << Joined(lines);
  EXPECT_EQ(lines[0], "stereotest: SetFullScreen failed");
  EXPECT_NE(lines[1].find("no 640x480 mode"), std::string::npos)
      << "expected the cause to say that 640x480 is missing, got: " << lines[1];
  EXPECT_NE(lines[1].find(desktop_), std::string::npos)
      << "expected the cause to list the screen's own mode " << desktop_ << ", got: " << lines[1];
}

// ---- No display at all ----------------------------------------------------

struct NoDisplayCase {
  const char* name;
  const char* display;  // null: DISPLAY unset
};

TEST(NoDisplay, ClearMessageAndStatusOne) {
  const NoDisplayCase cases[] = {
      {"unset", nullptr},
      {"empty", ""},
      {"no server", ":93"},
  };
  for (const NoDisplayCase& c : cases) {
    SCOPED_TRACE(std::string("DISPLAY ") + c.name);
    Program program;
    ASSERT_TRUE(program.Start({{"DISPLAY", c.display},
                               {"WAYLAND_DISPLAY", nullptr},
                               {"XDG_RUNTIME_DIR", nullptr},
                               {"STEREO_EMULATION", "left"}}));
    int status = 0;
    ASSERT_TRUE(program.WaitForExit(kStartLimit, &status, nullptr)) << program.err();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << "expected exit status 1, got " << DescribeStatus(status);
    const std::vector<std::string> lines = Lines(program.err());
    ASSERT_EQ(lines.size(), 2u) << "expected the step's message and its cause, got:\n"
                                << Joined(lines);
    EXPECT_EQ(lines[0], "stereotest: Could not find valid pixel format");
    EXPECT_NE(lines[1].find("no display could be opened"), std::string::npos)
        << "expected the cause to say that no display could be opened, got: " << lines[1];
    EXPECT_NE(lines[1].find("DISPLAY"), std::string::npos)
        << "expected the cause to point at DISPLAY, got: " << lines[1];
  }
}

// ---- The picture ----------------------------------------------------------

struct EyeCase {
  const char* emulation;
  Rgb background, square;
  int lineEnd;  // the blue line covers columns [0, lineEnd) of the bottom row
};

class EyePicture : public E2eTest, public ::testing::WithParamInterface<EyeCase> {};

TEST_P(EyePicture, ShowsTheEyeAlone) {
  const EyeCase& eye = GetParam();
  Shot shot;
  StartShowing(eye.emulation, {{{2, 240}, eye.background}, {{320, 240}, eye.square}}, &shot);
  if (HasFatalFailure()) return;

  // The square's corners never reach the screen's corners or its left and
  // right edges; its inscribed circle always covers the middle.
  for (const auto& p : std::vector<std::pair<int, int>>{
           {2, 240}, {637, 240}, {635, 4}, {635, 470}, {320, 2}, {630, 100}})
    EXPECT_EQ(shot.At(p.first, p.second), eye.background)
        << "background at (" << p.first << "," << p.second << ")";
  for (const auto& p :
       std::vector<std::pair<int, int>>{{320, 240}, {170, 240}, {470, 240}, {320, 130}, {320, 350}})
    EXPECT_EQ(shot.At(p.first, p.second), eye.square)
        << "square at (" << p.first << "," << p.second << ")";

  const int bottom = kHeight - 1;
  EXPECT_EQ(FirstMismatch(shot, bottom, 0, eye.lineEnd, kBlue), -1)
      << "expected blue across columns 0-" << eye.lineEnd - 1 << " of the bottom row";
  EXPECT_EQ(FirstMismatch(shot, bottom, eye.lineEnd, kWidth, eye.background), -1)
      << "expected the background after the blue line, from column " << eye.lineEnd;
  EXPECT_EQ(FirstMismatch(shot, bottom - 1, 250, kWidth, eye.background), -1)
      << "expected the line to be one row high";

  for (int i = 0; i < 4; ++i)
    ExpectTextLine(shot, kBaselines[i], 0, 400, 10, kLineNames[i], IsWhite);

  // Nothing else is drawn: no colour but these four, and white only in the
  // overlay's corners.
  int strangers = 0, strayWhite = 0;
  Rgb stranger = {0, 0, 0};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb c = shot.At(x, y);
      if (c == kWhite) {
        if (x >= 400 || (y > 16 && y < kBaselines[1] - 12)) ++strayWhite;
      } else if (c != eye.background && c != eye.square && c != kBlue) {
        if (strangers++ == 0) stranger = c;
      }
    }
  }
  EXPECT_EQ(strangers, 0) << "pixels of other colours, the first " << ToString(stranger);
  EXPECT_EQ(strayWhite, 0) << "white pixels outside the overlay";
}

INSTANTIATE_TEST_SUITE_P(Eyes, EyePicture,
                         ::testing::Values(EyeCase{"left", kDarkRed, kYellow, kLeftLine},
                                           EyeCase{"right", kDarkBlue, kCyan, kRightLine}),
                         [](const ::testing::TestParamInfo<EyeCase>& info) {
                           return std::string(info.param.emulation);
                         });

class Picture : public E2eTest {};

TEST_F(Picture, SideBySideShowsEachEyeInItsHalf) {
  Shot shot;
  StartShowing(
      "side-by-side",
      {{{2, 240}, kDarkRed}, {{160, 240}, kYellow}, {{480, 240}, kCyan}, {{637, 240}, kDarkBlue}},
      &shot);
  if (HasFatalFailure()) return;
  for (const auto& p : std::vector<std::pair<int, int>>{{2, 240}, {317, 240}, {317, 4}})
    EXPECT_EQ(shot.At(p.first, p.second), kDarkRed)
        << "left half at (" << p.first << "," << p.second << ")";
  for (const auto& p : std::vector<std::pair<int, int>>{{322, 240}, {637, 240}, {637, 4}})
    EXPECT_EQ(shot.At(p.first, p.second), kDarkBlue)
        << "right half at (" << p.first << "," << p.second << ")";
  for (const auto& p : std::vector<std::pair<int, int>>{{160, 240}, {100, 240}, {160, 140}})
    EXPECT_EQ(shot.At(p.first, p.second), kYellow)
        << "left square at (" << p.first << "," << p.second << ")";
  for (const auto& p : std::vector<std::pair<int, int>>{{480, 240}, {540, 240}, {480, 340}})
    EXPECT_EQ(shot.At(p.first, p.second), kCyan)
        << "right square at (" << p.first << "," << p.second << ")";

  // Each eye's line, squeezed with its eye into its half: half of the left
  // half, all of the right half.
  const int bottom = kHeight - 1;
  const int half = kWidth / 2;
  EXPECT_EQ(FirstMismatch(shot, bottom, 0, kLeftLine / 2, kBlue), -1)
      << "left eye's line, columns 0-" << kLeftLine / 2 - 1;
  EXPECT_EQ(FirstMismatch(shot, bottom, kLeftLine / 2, half, kDarkRed), -1)
      << "left eye's background after its line, columns " << kLeftLine / 2 << "-" << half - 1;
  EXPECT_EQ(FirstMismatch(shot, bottom, half, half + kRightLine / 2, kBlue), -1)
      << "right eye's line, columns " << half << "-" << half + kRightLine / 2 - 1;

  // The overlay, squeezed too, in each half.
  for (int i = 0; i < 4; ++i) {
    ExpectTextLine(shot, kBaselines[i], 0, 300, 5, kLineNames[i], IsLight);
    ExpectTextLine(shot, kBaselines[i], 320, 620, 325, kLineNames[i], IsLight);
  }
}

TEST_F(Picture, TheSquareTurns) {
  Shot first;
  StartShowing("left", kLeftShowing, &first);
  if (HasFatalFailure()) return;
  // A turn of a multiple of 90 degrees between two shots would look like
  // none, so a few shots at uneven gaps are taken.
  int mostTurned = 0;
  for (double gap : {0.13, 0.21, 0.08, 0.17}) {
    SleepSeconds(gap);
    Shot next;
    std::string why;
    ASSERT_TRUE(x_.Capture(&next, &why)) << why;
    int turned = 0, elsewhere = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const Rgb a = first.At(x, y), b = next.At(x, y);
        if (a == b) continue;
        if ((a == kDarkRed && b == kYellow) || (a == kYellow && b == kDarkRed))
          ++turned;
        else if (y > 16)  // the frame rate may change between shots
          ++elsewhere;
      }
    }
    EXPECT_EQ(elsewhere, 0) << "pixels that changed but are neither square nor background";
    EXPECT_EQ(next.At(320, 240), kYellow) << "the square's middle";
    mostTurned = std::max(mostTurned, turned);
    first = next;
  }
  EXPECT_GT(mostTurned, 1000) << "expected the square to turn between shots; most pixels "
                                 "changed between square and background in one gap: "
                              << mostTurned;
}

// ---- Zoom -----------------------------------------------------------------

typedef std::vector<std::pair<double, double>> Polygon;

// Clips a convex polygon to the half-plane a*x + b*y <= c.
Polygon ClipHalfPlane(const Polygon& in, double a, double b, double c) {
  Polygon out;
  for (size_t i = 0; i < in.size(); ++i) {
    const auto& p = in[i];
    const auto& q = in[(i + 1) % in.size()];
    const double dp = a * p.first + b * p.second - c;
    const double dq = a * q.first + b * q.second - c;
    if (dp <= 0) out.push_back(p);
    if ((dp < 0) != (dq < 0) && dp != dq) {
      const double t = dp / (dp - dq);
      out.push_back({p.first + t * (q.first - p.first), p.second + t * (q.second - p.second)});
    }
  }
  return out;
}

double Area(const Polygon& p) {
  double twice = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const auto& a = p[i];
    const auto& b = p[(i + 1) % p.size()];
    twice += a.first * b.second - b.first * a.second;
  }
  return std::fabs(twice) / 2;
}

// The share of the screen that the square (half-side 0.7 in the viewport's
// own coordinates, which run -1..1) covers at a zoom, for the angles that
// cover least and most. Zooming scales the viewport about the middle of
// the screen, so the screen spans -1/zoom..1/zoom of it.
std::pair<double, double> SquareShare(double zoom) {
  const double edge = 1.0 / zoom;
  double least = 1, most = 0;
  for (double degrees = 0; degrees < 90; degrees += 0.25) {
    const double r = degrees * M_PI / 180, c = std::cos(r), s = std::sin(r);
    Polygon square;
    for (const auto& v : Polygon{{0.7, 0.7}, {-0.7, 0.7}, {-0.7, -0.7}, {0.7, -0.7}})
      square.push_back({c * v.first - s * v.second, s * v.first + c * v.second});
    square = ClipHalfPlane(square, 1, 0, edge);
    square = ClipHalfPlane(square, -1, 0, edge);
    square = ClipHalfPlane(square, 0, 1, edge);
    square = ClipHalfPlane(square, 0, -1, edge);
    const double share = Area(square) / (4 * edge * edge);
    least = std::min(least, share);
    most = std::max(most, share);
  }
  return {least, most};
}

class Zoom : public E2eTest {};

TEST_F(Zoom, KeysScaleTheSquareByATenthEach) {
  Shot shot;
  StartShowing("left", kLeftShowing, &shot);
  if (HasFatalFailure()) return;
  struct Step {
    const char* keys;
    double zoom;  // the zoom after the keys
  };
  // Ctrl and Super turn a key into a command, which zooms nothing.
  const Step steps[] = {{nullptr, 1.0},        {"ctrl+plus", 1.0},  {"super+plus", 1.0},
                        {"plus", 1.1},         {"equal", 1.21},     {"KP_Add", 1.331},
                        {"ctrl+minus", 1.331}, {"minus", 1.21},     {"KP_Subtract", 1.1},
                        {"minus", 1.0},        {"minus", 1.0 / 1.1}};
  // Overlay text over the square and the edges' rounding.
  const double slack = 0.015;
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string("after ") + (step.keys ? step.keys : "nothing"));
    if (step.keys) {
      ASSERT_TRUE(Key(step.keys)) << "xdotool key " << step.keys;
      SleepSeconds(0.3);
    }
    std::string why;
    ASSERT_TRUE(x_.Capture(&shot, &why)) << why;
    const double share = static_cast<double>(shot.Count(kYellow)) / (kWidth * kHeight);
    const std::pair<double, double> range = SquareShare(step.zoom);
    std::printf("after %-9s zoom %.3f: square on %.1f%% of the screen, expected %.1f-%.1f%%\n",
                step.keys ? step.keys : "nothing", step.zoom, share * 100, range.first * 100,
                range.second * 100);
    EXPECT_TRUE(share >= range.first - slack && share <= range.second + slack)
        << "at zoom " << step.zoom << " expected the square to cover " << range.first * 100 << "-"
        << range.second * 100 << "% of the screen, got " << share * 100 << "%";
  }
  EXPECT_TRUE(program_.running()) << "the keys ended the program: " << program_.err();
}

// ---- Ending ---------------------------------------------------------------

enum QuitWay { kCtrlQ, kSuperQ, kCloseRequest, kSigterm, kSigint, kSighup };

class Quit : public E2eTest, public ::testing::WithParamInterface<QuitWay> {};

TEST_P(Quit, EndsWithStatusZeroAndGivesTheModeBack) {
  Shot shot;
  StartShowing("left", kLeftShowing, &shot);
  if (HasFatalFailure()) return;
  switch (GetParam()) {
    case kCtrlQ: {
      ASSERT_TRUE(Key("ctrl+q"));
      break;
    }
    case kSuperQ: {
      ASSERT_TRUE(Key("super+q"));
      break;
    }
    case kCloseRequest: {
      const Window window = x_.WindowOf(program_.pid());
      ASSERT_NE(window, None) << "no viewable window with the program's _NET_WM_PID";
      EXPECT_TRUE(x_.OffersDeleteWindow(window))
          << "expected WM_DELETE_WINDOW among the window's WM_PROTOCOLS";
      x_.RequestClose(window);
      break;
    }
    case kSigterm:
      kill(program_.pid(), SIGTERM);
      break;
    case kSigint:
      kill(program_.pid(), SIGINT);
      break;
    case kSighup:
      kill(program_.pid(), SIGHUP);
      break;
  }
  int status = 0;
  double took = 0;
  ASSERT_TRUE(program_.WaitForExit(kQuitLimit, &status, &took))
      << "expected it to end within " << kQuitLimit << " s, but it still runs";
  std::printf("ended %.3f s after the request\n", took);
  RecordProperty("seconds_to_end", std::to_string(took));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "expected exit status 0, got " << DescribeStatus(status);
  ExpectDesktopBack();
  const std::vector<std::string> unexpected = UnexpectedLines(program_.err());
  EXPECT_TRUE(unexpected.empty()) << "unexpected messages:\n" << Joined(unexpected);
}

std::string QuitWayName(const ::testing::TestParamInfo<QuitWay>& info) {
  static const char* const kNames[] = {"CtrlQ",   "SuperQ", "CloseRequest",
                                       "SIGTERM", "SIGINT", "SIGHUP"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Ways, Quit,
                         ::testing::Values(kCtrlQ, kSuperQ, kCloseRequest, kSigterm, kSigint,
                                           kSighup),
                         QuitWayName);

// ---- A long run -----------------------------------------------------------

class LongRun : public E2eTest {};

TEST_F(LongRun, AMinuteKeepsMessagesCollapsedAndMemoryFlat) {
  Shot shot;
  const double start = Now();
  StartShowing("side-by-side", {{{2, 240}, kDarkRed}, {{637, 240}, kDarkBlue}}, &shot);
  if (HasFatalFailure()) return;
  if (RunsWithAddressSanitizer(program_.pid()))
    GTEST_SKIP() << "resident memory says nothing about leaks under AddressSanitizer";
  SleepSeconds(std::max(0.0, 10 - (Now() - start)));
  const long early = ResidentKb(program_.pid());
  SleepSeconds(std::max(0.0, 60 - (Now() - start)));
  const long late = ResidentKb(program_.pid());
  std::printf("VmRSS %ld kB at 10 s, %ld kB at 60 s\n", early, late);
  RecordProperty("rss_kb_at_10s", std::to_string(early));
  RecordProperty("rss_kb_at_60s", std::to_string(late));
  ASSERT_GT(early, 0);
  // Some 20,000 frames come in those 50 s: a leak of a few hundred bytes a
  // frame shows as many megabytes. Mesa's own heap wanders by a megabyte or
  // two on a busy machine, which the margin leaves room for; smaller leaks
  // are the allocation benchmark's and valgrind's to find.
  EXPECT_LE(late - early, 6 * 1024) << "expected VmRSS to stay within 6 MB of " << early
                                    << " kB, got " << late << " kB";
  EXPECT_EQ(program_.err(), "stereotest: invalid enumerant\n")
      << "while running, expected only the first of Mesa's per-frame messages";

  kill(program_.pid(), SIGTERM);
  int status = 0;
  ASSERT_TRUE(program_.WaitForExit(kQuitLimit, &status, nullptr));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
  const std::vector<std::string> lines = Lines(program_.err());
  ASSERT_EQ(lines.size(), 2u) << "expected one message and its count of repeats, got:\n"
                              << Joined(lines);
  unsigned long repeats = 0;
  EXPECT_EQ(std::sscanf(lines[1].c_str(), "stereotest: last message repeated %lu times", &repeats),
            1)
      << lines[1];
  // One a frame for a minute.
  EXPECT_GT(repeats, 600u) << lines[1];
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.compare(0, 13, "--stereotest=") == 0) gProgram = arg.substr(13);
    if (arg.compare(0, 10, "--desktop=") == 0) gDesktop = arg.substr(10);
  }
  if (gProgram.empty()) {
    std::fprintf(stderr, "e2e_test: --stereotest=PATH is required\n");
    return 2;
  }
  return RUN_ALL_TESTS();
}
