// End-to-end runs of the built stereotest on what a newcomer's machine may
// hold: each way the display set-up can fail gives its step's message and
// a cause that names what failed and what to do, whole and ending with its
// full stop; a missing font is named while the picture runs on; Esc quits;
// and of the rates offered at 640x480 the fastest is in use while it runs;
// under Xwayland, --mode=desktop checks and shows the picture.
//
// Which cases run depends on the server the test is given, told by
// --server= (its table, kServers, says which tests run on each): xvfb (640x480x24), no-glx (Xvfb
// without GLX), 8-bit (Xvfb at depth 8), cookie (Xvfb that wants a cookie), xorg-120 (Xorg with the
// dummy driver offering 640x480 at 59.95 and 120.01 Hz, desktop 1024x768),
// xwayland (Xwayland under weston's headless backend, desktop 1024x768),
// none (no server of its own). --stereotest=PATH names the program.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "messages.h"
#include "picture_checks.h"
#include "program_test.h"
#include "screen_grab.h"
#include "server_table.h"
#include "wait_until.h"
#include "x_display.h"

namespace {

using support::Arguments;
using support::ChildOptions;
using support::EnvChanges;
using support::ExpectWholeMessage;
using support::kQuitLimit;
using support::kStartLimit;
using support::OwnLines;
using support::Result;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---- Set-up failures -------------------------------------------------------

// Runs the program to its end with the environment changed; its lines of
// its own.
std::vector<std::string> RunToFailure(const EnvChanges& env, const char* step,
                                      void (*prepare)() = nullptr) {
  ChildOptions options;
  options.env = env;
  options.prepare = prepare;
  const Result result = support::Run(Arguments().program, options, kStartLimit);
  EXPECT_FALSE(result.timedOut) << "it still ran; its messages:\n" << result.err;
  EXPECT_EQ(1, result.status) << "expected exit status 1; messages:\n" << result.err;
  EXPECT_EQ("", result.out) << "standard output";
  EXPECT_FALSE(Has(result.err, "X Error of failed request"))
      << "Xlib's own report instead of the program's words:\n"
      << result.err;
  const std::vector<std::string> own = OwnLines(result.err);
  EXPECT_EQ(2u, own.size()) << "expected the step's message and its cause, got:\n" << result.err;
  if (own.size() != 2) return own;
  EXPECT_EQ(std::string(support::kMessagePrefix) + step, own[0]);
  ExpectWholeMessage(own[1]);
  std::printf("%s\n", own[1].c_str());
  return own;
}

struct CauseCase {
  const char* name;
  EnvChanges env;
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
       {"the display has no quad-buffered stereo visual (SDL: Couldn't find matching GLX "
        "visual); emulate it (stereotest --help lists the ways): stereotest "
        "--output=side-by-side."}},
      {"ALongHostileEmulationValueKeepsWhereToLook",
       {{"STEREO_EMULATION", longValue.c_str()}},
       {"STEREO_EMULATION is '\\x1B]0;owned\\x07\\x0Ax", "x\xE2\x80\xA6'",
        "', not an emulated output; stereotest --help and man stereotest list the outputs."}},
      {"ANearMissOfAnOutputNamesTheNearest",
       {{"STEREO_EMULATION", "Top-Botom"}},
       {"STEREO_EMULATION is 'Top-Botom', not an emulated output (did you mean top-bottom?); "
        "stereotest --help and man stereotest list the outputs."}},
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

std::vector<CauseCase> NoCases() { return {}; }

// The servers its CTest entries give it (--server), the tests that run on
// each, and the causes the server itself gives.
struct CausesServer : support::ServerRow {
  std::vector<CauseCase> (*cases)();
};
const CausesServer kServers[] = {
    {{"xvfb",
      "OnThisServer/Cause.*:ScreenNumber.*:NotAnXServer.*:MemoryLimit.*:ProgramName.*:"
      "SessionBus.*:OpenGlNotInstalled.*:MissingFont.*:Files/FontConfigNotAFile.*:"
      "Running.EscQuitsWithStatusZeroAndTheModeBack"},
     XvfbCases},
    // A peer of another protocol instead of a server.
    {{"none", "NotAnXServerHeldOpen.*"}, NoCases},
    {{"no-glx", "OnThisServer/Cause.*"},
     [] {
       return std::vector<CauseCase>{
           {"ServerWithoutGlx",
            {{"STEREO_EMULATION", "left"}},
            {"has no GLX extension, so OpenGL cannot draw on it", "-extension GLX"}}};
     }},
    {{"8-bit", "OnThisServer/Cause.*"},
     [] {
       return std::vector<CauseCase>{
           {"EightBitVisual",
            {{"STEREO_EMULATION", "left"}},
            {"the X screen has no TrueColor visual of 24 bits (its default visual is 8-bit "
             "PseudoColor)",
             "Xvfb -screen 0 640x480x24"}}};
     }},
    {{"cookie", "OnThisServer/Cause.*"},
     [] {
       return std::vector<CauseCase>{
           {"AuthorisationRefused",
            {{"STEREO_EMULATION", "left"}, {"XAUTHORITY", "/nonexistent/.Xauthority"}},
            {"answered: Authorization required", "check XAUTHORITY or xhost."}}};
     }},
    // Xwayland lists 640x480 and SDL switches to it, while weston keeps the
    // full-screen window at the desktop's size.
    {{"xwayland", "OnThisServer/Cause.*:Xwayland.*"},
     [] {
       return std::vector<CauseCase>{
           {"XwaylandKeepsTheWindowAtTheDesktopsSize",
            {{"STEREO_EMULATION", "left"}},
            {"the display shows 640x480, but the Wayland compositor kept the full-screen "
             "window at 1024x768 (Xwayland switches no modes); use --mode=1024x768 or "
             "--window, or the desktop's mode: stereotest --output=left --mode=desktop."},
            "SetFullScreen failed"}};
     }},
    // 640x480 offered at 59.95 and 120.01 Hz.
    {{"xorg-120", "Running.*"}, NoCases},
};
STEREOTEST_SERVERS(kServers);

std::vector<CauseCase> ServerCases() {
  const CausesServer* server = support::ThisServer(kServers);
  return server ? server->cases() : std::vector<CauseCase>{};
}

INSTANTIATE_TEST_SUITE_P(OnThisServer, Cause, ::testing::ValuesIn(ServerCases()),
                         [](const ::testing::TestParamInfo<CauseCase>& info) {
                           return std::string(info.param.name);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Cause);

// ---- DISPLAY's screen, peers that are no X server, limits -------------------

// A screen number that Xlib would wrap, take as negative or crash SDL's
// start-up with is refused before SDL sees it, in one cause naming the
// server's count of screens; the doctor says the same in its text and its
// JSON, with status 1.
TEST(ScreenNumber, OutOfRangeIsRefusedWithTheCount) {
  const std::string display = std::getenv("DISPLAY");
  struct Case {
    const char* screen;
    const char* says;
  };
  const Case cases[] = {
      {"2147483648",
       "names screen 2147483648, but the X server there has 1 screen, numbered "
       "from 0."},
      {"-2147483648", "names a screen that is no number: the X server there has 1 screen"},
      {"-1", "names a screen that is no number: the X server there has 1 screen"},
      {"4294967295", "names screen 4294967295, but the X server there has 1 screen"},
      {"4294967296", "names screen 4294967296, but the X server there has 1 screen"},
      {"1", "names screen 1, but the X server there has 1 screen"},
  };
  for (const Case& c : cases) {
    const std::string value = display + "." + c.screen;
    SCOPED_TRACE(value);
    const std::vector<std::string> own =
        RunToFailure({{"STEREO_EMULATION", "left"}, {"DISPLAY", value.c_str()}},
                     "Could not find valid pixel format");
    const std::string cause = "DISPLAY=" + value + " " + c.says;
    if (own.size() == 2) {
      EXPECT_TRUE(Has(own[1], cause)) << own[1];
    }
    for (bool json : {false, true}) {
      ChildOptions options;
      options.env = {{"DISPLAY", value.c_str()}};
      options.args = {"--doctor"};
      if (json) options.args.push_back("--json");
      const Result doctor = support::Run(Arguments().program, options, kStartLimit);
      EXPECT_EQ(1, doctor.status) << support::Describe(doctor);
      EXPECT_EQ("", doctor.err);
      // The doctor's lines leave the full stop out.
      std::string words = cause;
      if (words.back() == '.') words.pop_back();
      const std::string report = json ? doctor.out : support::DoctorUnwrapped(doctor.out);
      EXPECT_TRUE(Has(report, (json ? "\"error\": \"" : "error: ") + words)) << doctor.out;
    }
  }
}

// The loopback port of the first display number from 60 on that nothing
// listens at; -1 when none is free.
int FreeDisplayNumber() {
  for (int number = 60; number < 400; ++number) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(6000 + number));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (free) return number;
  }
  return -1;
}

// A web server's answer to whatever comes, on a loopback port of its own,
// from a thread of the test.
class HttpPeer {
 public:
  // answer: what it says to whatever comes; holding: the connection is
  // kept open after it (closed only at the end), as a web server's
  // keep-alive does.
  explicit HttpPeer(int number, const char* answer = kBadRequest, bool holding = false)
      : answer_(answer), holding_(holding) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(6000 + number));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listening_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 listen(fd_, 8) == 0;
    if (listening_) thread_ = std::thread([this] { Serve(); });
  }
  ~HttpPeer() {
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(fd_);
    for (int peer : held_) close(peer);
  }
  bool listening() const { return listening_; }

 private:
  void Serve() {
    for (;;) {
      const int peer = accept(fd_, nullptr, nullptr);
      if (peer < 0) return;
      char request[64];
      if (recv(peer, request, sizeof request, 0) > 0)
        send(peer, answer_, std::strlen(answer_), MSG_NOSIGNAL);
      if (holding_)
        held_.push_back(peer);
      else
        close(peer);
    }
  }
  static constexpr const char* kBadRequest =
      "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
  const char* answer_;
  bool holding_;
  std::vector<int> held_;
  int fd_ = -1;
  bool listening_ = false;
  std::thread thread_;
};

// A peer that answers in another protocol is no X server, and a host whose
// port nobody listens at could not be reached; neither is a refusal that
// XAUTHORITY or xhost would mend.
TEST(NotAnXServer, TheCauseSaysWhatAnswered) {
  const int number = FreeDisplayNumber();
  ASSERT_GE(number, 0) << "no free loopback port";
  const std::string display = "127.0.0.1:" + std::to_string(number);
  const std::string port = std::to_string(6000 + number);
  {
    SCOPED_TRACE("nothing listens");
    const std::vector<std::string> own =
        RunToFailure({{"STEREO_EMULATION", "left"}, {"DISPLAY", display.c_str()}},
                     "Could not find valid pixel format");
    if (own.size() == 2) {
      EXPECT_TRUE(Has(own[1], "no X server could be reached at 127.0.0.1 port " + port +
                                  " (Connection refused)"))
          << own[1];
      EXPECT_FALSE(Has(own[1], "XAUTHORITY")) << own[1];
    }
  }
  HttpPeer peer(number);
  ASSERT_TRUE(peer.listening());
  SCOPED_TRACE("a web server");
  const std::vector<std::string> own =
      RunToFailure({{"STEREO_EMULATION", "left"}, {"DISPLAY", display.c_str()}},
                   "Could not find valid pixel format");
  if (own.size() != 2) return;
  EXPECT_TRUE(Has(own[1], "DISPLAY=" + display +
                              " is not an X server: the peer there does not speak the X protocol"))
      << own[1];
  EXPECT_FALSE(Has(own[1], "XAUTHORITY")) << own[1];
}

// A peer of another protocol that answers and then holds the connection
// open keeps Xlib waiting as a stopped X server would: after the 10 s the
// one line says it is no X server (not that an X server did not answer),
// for the program and for the doctor; also for an answer shorter than an
// X server's first eight bytes.
TEST(NotAnXServerHeldOpen, IsNamedAsNoXServer) {
  const int number = FreeDisplayNumber();
  ASSERT_GE(number, 0) << "no free loopback port";
  const std::string display = "127.0.0.1:" + std::to_string(number);
  const std::string notX = "DISPLAY=" + display +
                           " is not an X server: the peer there does not speak the X protocol "
                           "(another service on its port or socket); set DISPLAY to an X server.";
  struct Peer {
    const char* answer;
    bool doctor;
  };
  for (const Peer& p :
       {Peer{"HTTP/1.1 400 Bad Request\r\nConnection: keep-alive\r\n", true}, Peer{"?\n", false}}) {
    SCOPED_TRACE(p.answer);
    HttpPeer peer(number, p.answer, true);
    ASSERT_TRUE(peer.listening());
    ChildOptions options;
    options.env = {{"STEREO_EMULATION", "left"}, {"DISPLAY", display.c_str()}};
    const Result r = support::Run(Arguments().program, options, 30.0);
    EXPECT_EQ(r.status, 1) << support::Describe(r);
    EXPECT_EQ(r.err, std::string(support::kMessagePrefix) + notX + "\n") << support::Describe(r);
    if (!p.doctor) continue;
    options.args = {"--doctor"};
    const Result d = support::Run(Arguments().program, options, 30.0);
    EXPECT_EQ(d.status, 1) << support::Describe(d);
    EXPECT_TRUE(Has(support::DoctorUnwrapped(d.out), notX.substr(0, notX.size() - 1))) << d.out;
  }
}

// A shell's ulimit -v, in kB.
template <unsigned long kKilobytes>
void AddressSpaceLimit() {
  rlimit r = {static_cast<rlim_t>(kKilobytes) << 10, static_cast<rlim_t>(kKilobytes) << 10};
  setrlimit(RLIMIT_AS, &r);
}

#if defined(__SANITIZE_ADDRESS__)
const bool kAddressSanitizer = true;
#else
const bool kAddressSanitizer = false;
#endif

// Under a limit of the address space that leaves OpenGL's driver enough
// the program runs and checks both eyes (the driver's threads do not each
// reserve a heap); under one that leaves too little the cause is the
// limit, not the X server.
TEST(MemoryLimit, RunsUnderOneAndNamesOneTooLow) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
  ChildOptions options;
  options.env = {{"STEREO_EMULATION", "left"}};
  options.args = {"--check=3"};
  options.prepare = AddressSpaceLimit<1500000>;
  const Result enough = support::Run(Arguments().program, options, kStartLimit);
  EXPECT_EQ(0, enough.status) << support::Describe(enough);
  EXPECT_TRUE(Has(enough.out, "left: ok\nright: ok\n")) << enough.out;

  CauseCase low = {"TooLow",
                   {{"STEREO_EMULATION", "left"}},
                   {"the program ran out of memory (a limit of 200000 kB on its address space: "
                    "ulimit -v 200000)",
                    "raise the limit (ulimit -v unlimited)."}};
  const std::vector<std::string> own = RunToFailure(low.env, low.step, AddressSpaceLimit<200000>);
  if (own.size() != 2) return;
  for (const std::string& part : low.says) EXPECT_TRUE(Has(own[1], part)) << own[1];
}

// The program's name in its messages is shown as any value from outside
// is: a name with an escape sequence (exec -a, or a link of that name)
// cannot steer the terminal.
TEST(ProgramName, IsShownEscaped) {
  char dir[] = "/tmp/stereotest-name.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string link = std::string(dir) + "/\x1B[2J";
  ASSERT_EQ(0, symlink(Arguments().program.c_str(), link.c_str()));
  ChildOptions options;
  options.env = {{"STEREO_EMULATION", "nothing"}};
  const Result result = support::Run(link, options, kStartLimit);
  unlink(link.c_str());
  rmdir(dir);
  EXPECT_EQ(1, result.status) << support::Describe(result);
  EXPECT_FALSE(Has(result.err, "\x1B")) << result.err;
  const std::vector<std::string> lines = support::Lines(result.err);
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines)
    EXPECT_EQ(0u, line.find("\\x1B[2J: ")) << "a line not behind the escaped name: " << line;
}

// With no session bus named and none at $XDG_RUNTIME_DIR/bus, nothing
// starts one: a dbus-launch first in PATH is never run.
TEST(SessionBus, NoneIsAutolaunched) {
  char dir[] = "/tmp/stereotest-dbus.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string stub = std::string(dir) + "/dbus-launch";
  const std::string record = std::string(dir) + "/called";
  std::ofstream(stub) << "#!/bin/sh\necho \"$@\" >> '" << record << "'\nexit 1\n";
  chmod(stub.c_str(), 0755);
  const std::string path = std::string(dir) + ":" + std::getenv("PATH");
  ChildOptions options;
  options.env = {{"STEREO_EMULATION", "left"},
                 {"PATH", path.c_str()},
                 {"DBUS_SESSION_BUS_ADDRESS", nullptr},
                 {"XDG_RUNTIME_DIR", nullptr}};
  options.args = {"--check=3"};
  const Result result = support::Run(Arguments().program, options, kStartLimit);
  EXPECT_EQ(0, result.status) << support::Describe(result);
  std::ifstream called(record);
  std::string line;
  std::getline(called, line);
  EXPECT_FALSE(called.is_open()) << "dbus-launch was run: " << line;
  unlink(record.c_str());
  unlink(stub.c_str());
  rmdir(dir);
}

// Only a missing OpenGL library is "OpenGL not installed", and nothing
// follows it; SDL loads GLX's library from SDL_OPENGL_LIBRARY when set.
TEST(OpenGlNotInstalled, OnlyForAMissingLibrary) {
  for (const char* driver : {static_cast<const char*>(nullptr), "dummy"}) {
    SCOPED_TRACE(driver ? "SDL_VIDEODRIVER=dummy as well" : "the X display as it is");
    ChildOptions options;
    options.env = {{"SDL_OPENGL_LIBRARY", "/nonexistent/libGL.so.1"},
                   {"SDL_VIDEODRIVER", driver},
                   {"STEREO_EMULATION", "left"}};
    const Result result = support::Run(Arguments().program, options, kStartLimit);
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("stereotest: OpenGL not installed\n", result.err);
  }
}

// ---- A missing font ---------------------------------------------------------

// The left eye alone, with more of the environment changed.
ChildOptions LeftEyeWith(const EnvChanges& more) {
  ChildOptions options;
  options.env = {{"STEREO_EMULATION", "left"}};
  options.env.insert(options.env.end(), more.begin(), more.end());
  return options;
}

class MissingFont : public support::ShownProgramTest {};

TEST_F(MissingFont, IsNamedAndThePictureRunsOn) {
  char dir[] = "/tmp/stereotest-nofonts.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string config = std::string(dir) + "/fonts.conf";
  std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << dir
                        << "</cachedir></fontconfig>\n";
  support::Shot shot;
  StartShowing(LeftEyeWith({{"FONTCONFIG_FILE", config.c_str()}}), support::kLeftShowing, &shot);
  usleep(300000);
  kill(program_.pid(), SIGTERM);
  const Result result = program_.Wait(kQuitLimit);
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

// A FONTCONFIG_FILE that never ends (/dev/zero) or never opens (a FIFO no
// one writes) is not read: fontconfig would read it for good, full screen.
// The overlay's text is left out, named in one line.
enum NotAFile { kEndless, kFifo };

class FontConfigNotAFile : public support::ShownProgramTest,
                           public ::testing::WithParamInterface<NotAFile> {};

TEST_P(FontConfigNotAFile, IsNotReadAndThePictureRunsOn) {
  char dir[] = "/tmp/stereotest-fontconfig.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/fonts.conf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string named = GetParam() == kEndless ? "/dev/zero"
                            : GetParam() == kFifo  ? fifo
                                                   : std::string(dir);
  support::Shot shot;
  StartShowing(LeftEyeWith({{"FONTCONFIG_FILE", named.c_str()}}), support::kLeftShowing, &shot);
  usleep(300000);
  kill(program_.pid(), SIGTERM);
  const Result result = program_.Wait(kQuitLimit);
  unlink(fifo.c_str());
  rmdir(dir);
  EXPECT_EQ(0, result.status) << support::Describe(result);
  const std::vector<std::string> own = OwnLines(result.err);
  ASSERT_FALSE(own.empty()) << "no message";
  EXPECT_EQ(
      "stereotest: invalid numerical value: aglUseFont: font number 0 names no font "
      "family: FONTCONFIG_FILE is '" +
          named +
          "', which is not a regular file: fontconfig was not asked (unset it, or name "
          "a fonts.conf).",
      own[0]);
  ExpectWholeMessage(own[0]);
}

std::string NotAFileName(const ::testing::TestParamInfo<NotAFile>& info) {
  static const char* const kNames[] = {"DevZero", "Fifo"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Files, FontConfigNotAFile, ::testing::Values(kEndless, kFifo),
                         NotAFileName);

// ---- Esc and the refresh rate ------------------------------------------------

class Running : public support::ShownProgramTest {};

TEST_F(Running, EscQuitsWithStatusZeroAndTheModeBack) {
  support::Shot shot;
  StartShowing(LeftEyeWith({}), support::kLeftShowing, &shot);
  if (HasFailure()) return;
  ASSERT_TRUE(support::PressKeys("Escape"));
  const double start = support::Now();
  const Result result = program_.Wait(kQuitLimit);
  std::printf("ended %.3f s after Esc\n", support::Now() - start);
  EXPECT_FALSE(result.timedOut) << "Esc did not end it";
  EXPECT_EQ(0, result.status) << result.err;
  ExpectDesktopBack();
}

TEST_F(Running, TheFastestRateAt640x480IsInUse) {
  const support::Mode desktop = x_.CurrentMode();
  ASSERT_EQ("1024x768", desktop.size);
  support::Shot shot;
  StartShowing(LeftEyeWith({}), support::kLeftShowing, &shot);
  if (HasFailure()) return;
  const support::Mode running = x_.CurrentMode();
  std::printf("while it runs: %s at %.2f Hz\n", running.size.c_str(), running.rate);
  EXPECT_EQ("640x480", running.size);
  EXPECT_NEAR(120.01, running.rate, 0.1) << "expected the 120 Hz mode, not the 59.95 Hz one";
  kill(program_.pid(), SIGTERM);
  const Result result = program_.Wait(kQuitLimit);
  EXPECT_EQ(0, result.status) << result.err;
  const support::Mode after = x_.CurrentMode();
  EXPECT_EQ("1024x768", after.size) << "the desktop's mode after the run";
  EXPECT_NEAR(desktop.rate, after.rate, 0.01) << "the desktop's rate after the run";
}

// The remedy that the Xwayland cause names works: the desktop's size.
TEST(Xwayland, TheDesktopsSizeRunsAndChecks) {
  ChildOptions options;
  options.args = {"--mode=1024x768", "--output=side-by-side", "--check=3"};
  options.env = {{"STEREO_EMULATION", nullptr}};
  const Result result = support::Run(Arguments().program, options, kStartLimit);
  EXPECT_EQ(0, result.status) << result.err;
  EXPECT_EQ("left: ok\nright: ok\npresented: ok\n", result.out) << result.err;
}

// The first remedy the Xwayland cause names: full screen at the desktop's
// mode, switching nothing. Xwayland's root window does not show what
// weston composes, so the picture is read from the program's own window.
TEST(Xwayland, TheDesktopsModeRunsChecksAndShows) {
  ChildOptions options;
  options.args = {"--mode=desktop", "--output=side-by-side", "--check=3"};
  options.env = {{"STEREO_EMULATION", nullptr}};
  const Result check = support::Run(Arguments().program, options, kStartLimit);
  EXPECT_EQ(0, check.status) << check.err;
  EXPECT_EQ("left: ok\nright: ok\npresented: ok\n", check.out) << check.err;

  options.args = {"--mode=desktop", "--output=left"};
  support::Child program;
  ASSERT_TRUE(program.Start(Arguments().program, options));
  support::XDisplay x;
  ASSERT_TRUE(x.ok());
  const support::WindowId window = support::WaitForWindowOf(x, program.pid(), 15.0, true);
  ASSERT_NE(window, 0u) << "no window of the program";
  support::SleepSeconds(1.0);
  support::Shot shot;
  std::string why;
  ASSERT_TRUE(support::GrabWindow(x, window, &shot, &why)) << why;
  EXPECT_EQ(shot.width, 1024);
  EXPECT_EQ(shot.height, 768);
  if (shot.width == 1024 && shot.height == 768) {
    EXPECT_EQ(shot.At(0, 767), support::kBlue) << "the left eye's code from 0";
    EXPECT_EQ(shot.At(511, 767), support::kBlue) << "over half the width";
    EXPECT_EQ(shot.At(512, 767), support::kDarkRed) << "and no further";
    EXPECT_EQ(shot.At(1020, 10), support::kDarkRed) << "the left eye to the right edge";
  }
  EXPECT_EQ(x.CurrentMode().size, "1024x768") << "nothing switched";
  kill(program.pid(), SIGTERM);
  const Result done = program.Wait(kQuitLimit);
  EXPECT_EQ(0, done.status) << done.err;
}

}  // namespace
