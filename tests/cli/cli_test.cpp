// The command line and the stereo doctor: the parser over a table of
// command lines; the built program's --help, --version and bad options
// without a display; the doctor's report, as text and as parsed JSON, on
// each kind of server (--server= names the one the test runs on); and
// --mode, --window and --output on Xorg with the dummy driver, watched
// through XRandR and the root window's pixels.
// gtest first: Xlib's None is a macro that gtest's own None would meet.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/command_line.h"

namespace {

std::string gProgram;
std::string gServer;

struct Result {
  int status = -1;
  std::string out, err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts the program with args; env entries "NAME=value" are set, "NAME"
// unset.
pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
            std::string* outPath, std::string* errPath) {
  char out[] = "/tmp/cli-out.XXXXXX";
  char err[] = "/tmp/cli-err.XXXXXX";
  const int outFd = mkstemp(out), errFd = mkstemp(err);
  *outPath = out;
  *errPath = err;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outFd, 1);
    dup2(errFd, 2);
    for (const std::string& e : env) {
      const size_t eq = e.find('=');
      if (eq == std::string::npos)
        unsetenv(e.c_str());
      else
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> argv = {const_cast<char*>(gProgram.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(gProgram.c_str(), argv.data());
    _exit(127);
  }
  close(outFd);
  close(errFd);
  return pid;
}

Result Finish(pid_t pid, const std::string& outPath, const std::string& errPath, int seconds) {
  Result r;
  int status = 0;
  int waited = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (waited++ > seconds * 50) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(20000);
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return r;
}

Result RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                  int seconds = 60) {
  std::string out, err;
  const pid_t pid = Start(args, env, &out, &err);
  return Finish(pid, out, err, seconds);
}

std::string Command(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  return text;
}

// The mode xrandr marks current, as "640x480 120.01*".
std::string CurrentMode() {
  const std::string out = Command("xrandr 2>&1");
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() < 3 || line[0] != ' ' || line.find('*') == std::string::npos) continue;
    std::istringstream words(line);
    std::string size, rate;
    words >> size;
    while (words >> rate)
      if (rate.find('*') != std::string::npos) return size + " " + rate.substr(0, rate.find('*'));
  }
  return "none";
}

// ---- The parser ------------------------------------------------------------

struct ParseCase {
  std::vector<std::string> args;
  CommandLine::Action action;
  std::string errorPart;  // for kBad
  std::string variables;  // "NAME=value;..." for the others
};

std::string VariablesOf(const CommandLine& line) {
  std::string text;
  for (const auto& v : line.variables) text += v.first + "=" + v.second + ";";
  return text;
}

TEST(CommandLineParse, Table) {
  const ParseCase cases[] = {
      {{}, CommandLine::kRun, "", ""},
      {{"--output=side-by-side"}, CommandLine::kRun, "", "STEREO_EMULATION=side-by-side;"},
      {{"-o", "anaglyph"}, CommandLine::kRun, "", "STEREO_EMULATION=anaglyph;"},
      {{"--output", "quad-buffer"}, CommandLine::kRun, "", "STEREO_EMULATION=;"},
      {{"--out=left"}, CommandLine::kRun, "", "STEREO_EMULATION=left;"},
      {{"--swap-eyes", "--no-watchdog"},
       CommandLine::kRun,
       "",
       "STEREOTEST_SWAP_EYES=1;STEREOTEST_WATCHDOG=0;"},
      {{"--check"}, CommandLine::kRun, "", "STEREOTEST_CHECK=60;"},
      {{"--check=7"}, CommandLine::kRun, "", "STEREOTEST_CHECK=7;"},
      {{"--check=999999999"}, CommandLine::kRun, "", "STEREOTEST_CHECK=999999999;"},
      {{"--doctor", "--json"}, CommandLine::kDoctor, "", ""},
      {{"-h"}, CommandLine::kHelp, "", ""},
      {{"--version"}, CommandLine::kVersion, "", ""},
      {{"--help", "--version"}, CommandLine::kHelp, "", ""},
      {{"--output=LEFT"}, CommandLine::kBad, "--output: 'LEFT' is not an output", ""},
      {{"--output="}, CommandLine::kBad, "--output: '' is not an output", ""},
      {{"--output=left "}, CommandLine::kBad, "'left ' is not an output", ""},
      {{"--bogus"}, CommandLine::kBad, "unknown option '--bogus'", ""},
      {{"-q"}, CommandLine::kBad, "unknown option '-q'", ""},
      {{"--s"}, CommandLine::kBad, "option '--s' is ambiguous", ""},
      {{"--help=1"}, CommandLine::kBad, "option '--help' takes no value", ""},
      {{"--mode"}, CommandLine::kBad, "option '--mode' needs a value", ""},
      {{"-m"}, CommandLine::kBad, "option '-m' needs a value", ""},
      {{"--mode=640"}, CommandLine::kBad, "--mode: '640'", ""},
      {{"--mode=640x"}, CommandLine::kBad, "--mode: '640x'", ""},
      {{"--mode=-640x480"}, CommandLine::kBad, "--mode: '-640x480'", ""},
      {{"--mode=319x240"}, CommandLine::kBad, "from 320x240 to 8192x8192", ""},
      {{"--mode=320x239"}, CommandLine::kBad, "from 320x240 to 8192x8192", ""},
      {{"--mode=8193x480"}, CommandLine::kBad, "from 320x240 to 8192x8192", ""},
      {{"--mode=640x480@"}, CommandLine::kBad, "refresh rate", ""},
      {{"--mode=640x480@0"}, CommandLine::kBad, "refresh rate", ""},
      {{"--mode=640x480@1e2"}, CommandLine::kBad, "refresh rate", ""},
      {{"--mode=640x480@60x"}, CommandLine::kBad, "refresh rate", ""},
      {{"--check=0"}, CommandLine::kBad, "--check: '0'", ""},
      {{"--check=1000000000"}, CommandLine::kBad, "--check: '1000000000'", ""},
      {{"--check=+5"}, CommandLine::kBad, "--check: '+5'", ""},
      {{"--screen=-1"}, CommandLine::kBad, "--screen: '-1'", ""},
      {{"--screen=x"}, CommandLine::kBad, "--screen: 'x'", ""},
      {{"--json"}, CommandLine::kBad, "--json goes with --doctor", ""},
      {{"extra"}, CommandLine::kBad, "unexpected argument 'extra'", ""},
      {{"--output=\x1b[2J"}, CommandLine::kBad, "'\\x1B[2J' is not an output", ""},
  };
  for (const ParseCase& c : cases) {
    std::vector<char*> argv = {const_cast<char*>("stereotest")};
    std::vector<std::string> copies = c.args;
    for (std::string& a : copies) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    CommandLine line;
    CommandLineParse(static_cast<int>(argv.size()) - 1, argv.data(), nullptr, &line);
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(line.action, c.action) << shown << ": " << line.error;
    if (c.action == CommandLine::kBad)
      EXPECT_NE(line.error.find(c.errorPart), std::string::npos) << shown << ": " << line.error;
    else
      EXPECT_EQ(VariablesOf(line), c.variables) << shown;
  }
}

TEST(CommandLineParse, ModeWindowAndScreen) {
  char* argv[] = {const_cast<char*>("stereotest"),    const_cast<char*>("-m"),
                  const_cast<char*>("800x600@59.95"), const_cast<char*>("-w"),
                  const_cast<char*>("-s1"),           nullptr};
  CommandLine line;
  CommandLineParse(5, argv, nullptr, &line);
  ASSERT_EQ(line.action, CommandLine::kRun) << line.error;
  EXPECT_TRUE(line.modeGiven);
  EXPECT_EQ(line.width, 800);
  EXPECT_EQ(line.height, 600);
  EXPECT_DOUBLE_EQ(line.rate, 59.95);
  EXPECT_TRUE(line.window);
  EXPECT_EQ(line.screen, 1);
  // Parsed twice in one process: getopt's state is reset each time.
  CommandLineParse(5, argv, nullptr, &line);
  EXPECT_EQ(line.screen, 1);
}

TEST(CommandLineParse, FramePackingTakesNoModeNorWindow) {
  for (const char* option : {"--mode=800x600", "--window"}) {
    char* argv[] = {const_cast<char*>("stereotest"), const_cast<char*>(option), nullptr};
    CommandLine line;
    // The output named by the variable, as by the flag.
    CommandLineParse(2, argv, "frame-packing", &line);
    EXPECT_EQ(line.action, CommandLine::kBad) << option;
    EXPECT_NE(line.error.find("frame-packing"), std::string::npos) << line.error;
    // A flag's output wins over the variable's.
    char* withFlag[] = {const_cast<char*>("stereotest"), const_cast<char*>(option),
                        const_cast<char*>("--output=left"), nullptr};
    CommandLineParse(3, withFlag, "frame-packing", &line);
    EXPECT_EQ(line.action, CommandLine::kRun) << option << ": " << line.error;
  }
}

// ---- The program without a display -------------------------------------------

// A display that nobody serves: an attempt to use it would show.
const std::vector<std::string> kNoDisplay = {"DISPLAY=:9876", "STEREO_EMULATION"};

TEST(NoDisplay, HelpAndVersion) {
  const Result help = RunProgram({"--help"}, kNoDisplay);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* part :
       {"--output=NAME", "--mode=WxH[@HZ]", "--window", "--screen=N", "--swap-eyes", "--check[=N]",
        "--no-watchdog", "--doctor", "--json", "--help", "--version", "quad-buffer", "side-by-side",
        "anaglyph", "Ctrl-Q", "Exit status", "64"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part << " not in:\n" << help.out;
  const Result shortHelp = RunProgram({"-h"}, kNoDisplay);
  EXPECT_EQ(shortHelp.out, help.out);

  const Result version = RunProgram({"--version"}, kNoDisplay);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out.compare(0, 11, "stereotest "), 0) << version.out;
  EXPECT_EQ(RunProgram({"-V"}, kNoDisplay).out, version.out);
}

TEST(NoDisplay, BadOptionsEndWithUsageStatus) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},  {"-x"},     {"--mode=12x12"}, {"--output=nothing"}, {"--check=abc"},
      {"--screen"}, {"--json"}, {"stray"},        {"--help", "--bogus"}};
  for (const auto& args : cases) {
    const Result r = RunProgram(args, kNoDisplay);
    EXPECT_EQ(r.status, 64) << args[0] << ": " << r.err;
    EXPECT_EQ(r.out, "") << args[0];
    // One line naming it, then the pointer to --help; nothing else.
    const size_t first = r.err.find('\n');
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(first + 1), "Try 'stereotest --help'.\n") << r.err;
    EXPECT_EQ(r.err.compare(0, 12, "stereotest: "), 0) << r.err;
  }
}

TEST(NoDisplay, BadVariableKeepsStatusOne) {
  const Result r = RunProgram({}, {"DISPLAY=:9876", "STEREO_EMULATION=nothing"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("STEREO_EMULATION is 'nothing'"), std::string::npos) << r.err;
}

TEST(NoDisplay, Doctor) {
  for (const char* display : {"DISPLAY=:9876", "DISPLAY"}) {
    const Result text = RunProgram({"--doctor"}, {display});
    EXPECT_EQ(text.status, 1) << display;
    EXPECT_NE(text.out.find("quad-buffered stereo: not available"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("error: no display could be opened"), std::string::npos) << text.out;
    const Result json = RunProgram({"--doctor", "--json"}, {display});
    EXPECT_EQ(json.status, 1);
    const nlohmann::json j = nlohmann::json::parse(json.out);
    EXPECT_TRUE(j.at("display").is_string());
    EXPECT_NE(j.at("error").get<std::string>().find("no display could be opened"),
              std::string::npos);
    EXPECT_EQ(j.at("quad_buffer"), false);
  }
}

// ---- The doctor on a server ----------------------------------------------------

nlohmann::json DoctorJson(int expectedStatus, std::string* text) {
  const Result t = RunProgram({"--doctor"});
  EXPECT_EQ(t.status, expectedStatus) << t.out << t.err;
  *text = t.out;
  const Result r = RunProgram({"--doctor", "--json"});
  EXPECT_EQ(r.status, expectedStatus) << r.err;
  nlohmann::json j = nlohmann::json::parse(r.out);
  for (const char* member : {"display", "gl_vendor", "gl_renderer", "gl_version", "glx_vendor"})
    EXPECT_TRUE(j.at(member).is_string()) << member;
  for (const char* member : {"xwayland", "compositing", "quad_buffer"})
    EXPECT_TRUE(j.at(member).is_boolean()) << member;
  EXPECT_TRUE(j.at("stereo_visuals").is_number());
  EXPECT_TRUE(j.at("advice").is_array());
  for (const auto& out : j.at("outputs")) {
    EXPECT_TRUE(out.at("name").is_string());
    EXPECT_TRUE(out.at("connected").is_boolean());
    EXPECT_TRUE(out.at("current").is_null() || out.at("current").at("width").is_number());
    for (const auto& m : out.at("modes")) EXPECT_TRUE(m.at("refresh").is_number());
  }
  return j;
}

bool AdviceMentions(const nlohmann::json& j, const std::string& part) {
  for (const auto& a : j.at("advice"))
    if (a.get<std::string>().find(part) != std::string::npos) return true;
  return false;
}

// Mesa has no stereo configuration on any of these servers.
void ExpectNoStereo(const nlohmann::json& j, const std::string& text) {
  EXPECT_EQ(j.at("stereo_visuals"), 0);
  EXPECT_EQ(j.at("quad_buffer"), false);
  EXPECT_EQ(j.at("gl_vendor"), "Mesa/X.org");
  EXPECT_NE(text.find("quad-buffered stereo: not available"), std::string::npos) << text;
  EXPECT_TRUE(AdviceMentions(j, "Option \"Stereo\"")) << j.dump(2);
  EXPECT_TRUE(AdviceMentions(j, "--output=side-by-side")) << j.dump(2);
}

TEST(Doctor, OnItsServer) {
  std::string text;
  if (gServer == "xvfb") {
    const nlohmann::json j = DoctorJson(3, &text);
    ExpectNoStereo(j, text);
    EXPECT_EQ(j.at("xwayland"), false);
    EXPECT_EQ(j.at("compositing"), false);
    ASSERT_EQ(j.at("outputs").size(), 1u);
    const auto& out = j.at("outputs")[0];
    EXPECT_EQ(out.at("current").at("width"), 640);
    EXPECT_EQ(out.at("current").at("refresh"), 0);
    // A rate of 0 is not known, so not too low.
    EXPECT_FALSE(AdviceMentions(j, "100-120 Hz")) << j.dump(2);
    EXPECT_FALSE(AdviceMentions(j, "no 640x480")) << j.dump(2);
    EXPECT_NE(text.find("640x480: offered at unknown rate"), std::string::npos) << text;
  } else if (gServer == "xvfb-800x600") {
    const nlohmann::json j = DoctorJson(3, &text);
    EXPECT_TRUE(
        AdviceMentions(j, "has no 640x480 mode: give --mode a mode it has, as --mode 800x600"))
        << j.dump(2);
  } else if (gServer == "xcompmgr") {
    const pid_t compositor = fork();
    if (compositor == 0) {
      execlp("xcompmgr", "xcompmgr", static_cast<char*>(nullptr));
      _exit(127);
    }
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    const Atom cm = XInternAtom(dpy, "_NET_WM_CM_S0", False);
    for (int i = 0; i < 200 && XGetSelectionOwner(dpy, cm) == None; ++i) usleep(25000);
    ASSERT_NE(XGetSelectionOwner(dpy, cm), static_cast<Window>(None)) << "xcompmgr did not start";
    const nlohmann::json j = DoctorJson(3, &text);
    kill(compositor, SIGTERM);
    waitpid(compositor, nullptr, 0);
    XCloseDisplay(dpy);
    ExpectNoStereo(j, text);
    EXPECT_EQ(j.at("compositing"), true);
    EXPECT_TRUE(AdviceMentions(j, "compositing manager runs")) << j.dump(2);
    EXPECT_NE(text.find("compositing manager: _NET_WM_CM_S0 owned by window"), std::string::npos)
        << text;
  } else if (gServer == "xwayland") {
    const nlohmann::json j = DoctorJson(3, &text);
    ExpectNoStereo(j, text);
    EXPECT_EQ(j.at("xwayland"), true);
    EXPECT_EQ(j.at("outputs")[0].at("name").get<std::string>().compare(0, 8, "XWAYLAND"), 0);
    EXPECT_TRUE(AdviceMentions(j, "log into an X session")) << j.dump(2);
    // Xwayland's modes run at about 60 Hz.
    EXPECT_TRUE(AdviceMentions(j, "shutter glasses need 100-120 Hz")) << j.dump(2);
  } else if (gServer == "xorg") {
    const nlohmann::json j = DoctorJson(3, &text);
    ExpectNoStereo(j, text);
    const auto& out = j.at("outputs")[0];
    EXPECT_EQ(out.at("name"), "DUMMY0");
    EXPECT_EQ(out.at("screen"), 0);
    EXPECT_EQ(out.at("current").at("width"), 1024);
    EXPECT_NEAR(out.at("current").at("refresh").get<double>(), 60.0, 0.1);
    std::vector<double> at640;
    for (const auto& m : out.at("modes"))
      if (m.at("width") == 640 && m.at("height") == 480) at640.push_back(m.at("refresh"));
    ASSERT_EQ(at640.size(), 2u) << out.dump(2);
    EXPECT_NE(text.find("640x480: offered at 120.01 Hz, 59.95 Hz"), std::string::npos) << text;
    EXPECT_NE(text.find("highest rate: 120.01 Hz"), std::string::npos) << text;
    EXPECT_NE(text.find("HDMI frame packing: neither"), std::string::npos) << text;
    // 120 Hz at 640x480 is what the program takes: no rate advice.
    EXPECT_FALSE(AdviceMentions(j, "100-120 Hz")) << j.dump(2);
    EXPECT_EQ(CurrentMode(), "1024x768 60.00") << "the doctor switched something";
  } else if (gServer == "xorg-60") {
    const nlohmann::json j = DoctorJson(3, &text);
    EXPECT_TRUE(AdviceMentions(j, "DUMMY0 runs 640x480 at 59.95 Hz at most")) << j.dump(2);
    // 800x600 at 85 Hz is not enough either; nothing reaches 100 Hz.
    EXPECT_TRUE(AdviceMentions(j, "no mode reaches 100 Hz")) << j.dump(2);
  } else {
    GTEST_SKIP() << "no --server";
  }
}

// ---- --mode, --window and --output on Xorg with the dummy driver ------------

// The root window's pixel at x, y as 0xRRGGBB.
unsigned long RootPixel(Display* dpy, int x, int y) {
  XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0UL;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

// The blue columns of a row of the root window, as "first-last".
std::string BlueColumns(Display* dpy, int y, int width) {
  XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), 0, y, width, 1, AllPlanes, ZPixmap);
  if (!image) return "no image";
  int first = -1, last = -1;
  for (int x = 0; x < width; ++x) {
    const unsigned long p = XGetPixel(image, x, 0) & 0xFFFFFF;
    if (p == 0x0000FF) {
      if (first < 0) first = x;
      last = x;
    }
  }
  XDestroyImage(image);
  return std::to_string(first) + "-" + std::to_string(last);
}

struct Running {
  pid_t pid;
  std::string out, err;
};

Running StartProgram(const std::vector<std::string>& args) {
  Running r;
  r.pid = Start(args, {"STEREO_EMULATION", "STEREOTEST_CHECK"}, &r.out, &r.err);
  return r;
}

// Waits for the current mode to become want; false after 10 s.
bool WaitForMode(const std::string& want) {
  for (int i = 0; i < 100; ++i) {
    if (CurrentMode() == want) return true;
    usleep(100000);
  }
  return false;
}

Result Stop(const Running& r) {
  kill(r.pid, SIGTERM);
  return Finish(r.pid, r.out, r.err, 20);
}

TEST(ModeXorg, SizeAndRate) {
  struct Case {
    std::string option, mode;
  };
  const Case cases[] = {{"--mode=800x600", "800x600 85.14"},
                        {"--mode=800x600@60", "800x600 60.32"},
                        {"-m640x480@59.95", "640x480 59.95"},
                        {"--mode=640x480@120", "640x480 120.01"}};
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  for (const Case& c : cases) {
    const Running r = StartProgram({c.option, "--output=side-by-side"});
    EXPECT_TRUE(WaitForMode(c.mode)) << c.option << ": the mode is " << CurrentMode();
    usleep(500000);
    const int width = std::stoi(c.mode), height = std::stoi(c.mode.substr(c.mode.find('x') + 1));
    if (width == 800) {
      // The picture at the new size: each eye squeezed into its half,
      // the eye codes half of 400 and all of 400 columns long.
      EXPECT_EQ(BlueColumns(dpy, height - 1, width), "0-" + std::to_string(width - 1))
          << "a row with both eye codes";
      EXPECT_EQ(RootPixel(dpy, 199, height - 1), 0x0000FFUL) << "the left eye's code to 199";
      EXPECT_EQ(RootPixel(dpy, 200, height - 1), 0x660000UL) << "and no further";
      EXPECT_EQ(RootPixel(dpy, 399, height - 1), 0x660000UL);
      EXPECT_EQ(RootPixel(dpy, 400, height - 1), 0x0000FFUL) << "the right eye's from 400";
      EXPECT_EQ(RootPixel(dpy, width - 10, 10), 0x000066UL) << "right eye's background";
      EXPECT_EQ(RootPixel(dpy, 10, 300), 0x660000UL) << "left eye's background";
    }
    const Result done = Stop(r);
    EXPECT_EQ(done.status, 0) << c.option << ": " << done.err;
    EXPECT_TRUE(WaitForMode("1024x768 60.00")) << CurrentMode();
  }
  XCloseDisplay(dpy);
}

TEST(ModeXorg, SelfCheckAtAnotherSize) {
  const Result r = RunProgram({"--mode=800x600", "--output=side-by-side", "--check=3"},
                              {"STEREO_EMULATION", "STEREOTEST_CHECK"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "left: ok\nright: ok\n");
}

TEST(ModeXorg, ModesNotOffered) {
  const Result size = RunProgram({"--mode=1280x720", "--output=left"});
  EXPECT_EQ(size.status, 1);
  EXPECT_NE(size.err.find("SetFullScreen failed"), std::string::npos) << size.err;
  EXPECT_NE(size.err.find("the display has no 1280x720 mode (its modes: 1024x768"),
            std::string::npos)
      << size.err;
  const Result rate = RunProgram({"--mode=640x480@75", "--output=left"});
  EXPECT_EQ(rate.status, 1);
  EXPECT_NE(rate.err.find("no 640x480 mode at 75 Hz (640x480 at 120.01, 59.95 Hz)"),
            std::string::npos)
      << rate.err;
  const Result screen = RunProgram({"--screen=1", "--output=left"});
  EXPECT_EQ(screen.status, 1);
  EXPECT_NE(screen.err.find("--screen 1: the display has 1 screen, numbered from 0"),
            std::string::npos)
      << screen.err;
  EXPECT_EQ(CurrentMode(), "1024x768 60.00");
}

TEST(ModeXorg, WindowSwitchesNothing) {
  const Running r = StartProgram({"--window", "--mode=800x600", "--output=top-bottom"});
  bool shown = false;
  for (int i = 0; i < 100 && !shown; ++i) {
    shown = Command("xwininfo -root -tree 2>/dev/null").find("\"stereotest\": (\"stereotest\"") !=
            std::string::npos;
    if (!shown) usleep(100000);
  }
  usleep(1000000);
  const std::string tree = Command("xwininfo -root -tree 2>/dev/null");
  EXPECT_EQ(CurrentMode(), "1024x768 60.00");
  EXPECT_NE(tree.find("800x600+112+84"), std::string::npos) << "a window of the mode's size, "
                                                               "centred:\n"
                                                            << tree;
  // No watchdog for a window: the program has no child.
  EXPECT_EQ(Command("pgrep -P " + std::to_string(r.pid)), "");
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  EXPECT_EQ(RootPixel(dpy, 112 + 10, 84 + 10), 0x660000UL) << "the left eye on top";
  EXPECT_EQ(RootPixel(dpy, 112 + 10, 84 + 590), 0x000066UL) << "the right eye below";
  EXPECT_EQ(RootPixel(dpy, 5, 5), 0x000000UL) << "the desktop around it";
  XCloseDisplay(dpy);
  const Result done = Stop(r);
  EXPECT_EQ(done.status, 0) << done.err;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--stereotest=", 0) == 0) gProgram = arg.substr(13);
    if (arg.rfind("--server=", 0) == 0) gServer = arg.substr(9);
  }
  return RUN_ALL_TESTS();
}
