// The stereo doctor (--doctor, --doctor --json) of the built program: with
// no display, with a server that takes the connection and never answers,
// and on each kind of server (--server= names the one the test runs on):
// Xvfb, Xvfb with a compositing manager, Xwayland under a headless
// weston, Xorg with the dummy driver; on Xvfb and Xorg also under the
// software GL with stereo buffers (STEREOTEST_STEREO_GL_DIR names its
// folder), which lists no stereo configuration but makes a stereo context.
// The JSON is checked by parsing it.
// gtest first: Xlib's None is a macro that gtest's own None would meet.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "child_process.h"
#include "messages.h"
#include "program_test.h"
#include "server_table.h"
#include "silent_x_server.h"
#include "wait_until.h"
#include "x_display.h"

namespace {

using support::Arguments;
using support::Child;
using support::ChildOptions;
using support::Describe;
using support::EnvChanges;
using support::Result;

using support::RunProgram;

// ---- No display ----------------------------------------------------------------

TEST(NoDisplay, Doctor) {
  for (const char* display : {":9876", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(display ? display : "DISPLAY unset");
    const Result text = RunProgram({"--doctor"}, {{"DISPLAY", display}});
    EXPECT_EQ(text.status, 1) << Describe(text);
    EXPECT_NE(text.out.find("quad-buffered stereo: not available"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("error: no display could be opened"), std::string::npos) << text.out;
    const Result json = RunProgram({"--doctor", "--json"}, {{"DISPLAY", display}});
    EXPECT_EQ(json.status, 1) << Describe(json);
    const nlohmann::json j = nlohmann::json::parse(json.out);
    EXPECT_TRUE(j.at("display").is_string());
    EXPECT_NE(j.at("error").get<std::string>().find("no display could be opened"),
              std::string::npos);
    EXPECT_EQ(j.at("quad_buffer"), false);
  }
}

// A server that takes the connection and never answers: the doctor gives
// up on it as the program's start-up does, after 10 s, and says so in its
// report; as JSON still one object with the display and the error.
TEST(NoAnswer, DoctorGivesUpWithinTenSeconds) {
  support::SilentXServer server;
  ASSERT_TRUE(server.Open()) << "no free display number for the fake";
  const std::string display = server.Name();
  const std::string cause =
      "the X server at DISPLAY=" + display + " took the connection but did not answer within 10 s";
  for (bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "text");
    std::vector<std::string> args = {"--doctor"};
    if (json) args.push_back("--json");
    const double start = support::Now();
    const Result r = RunProgram(args, {{"DISPLAY", display.c_str()}}, 20.0);
    const double took = support::Now() - start;
    ASSERT_FALSE(r.timedOut) << "expected it to give up on the server, but it still waits";
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_GE(took, 8.0) << "expected it to wait for the server first";
    EXPECT_LE(took, 12.0) << "expected it to give up after 10 s";
    EXPECT_EQ(r.err, "");
    if (json) {
      const nlohmann::json j = nlohmann::json::parse(r.out);
      EXPECT_EQ(j.at("display"), display);
      EXPECT_EQ(j.at("error"), cause);
      EXPECT_EQ(j.at("quad_buffer"), false);
    } else {
      EXPECT_LE(support::WidestLine(r.out), 80u) << r.out;
      EXPECT_NE(support::DoctorUnwrapped(r.out).find("error: " + cause + "\n"), std::string::npos)
          << r.out;
      EXPECT_NE(r.out.find("quad-buffered stereo: not available"), std::string::npos) << r.out;
    }
  }
}

// ---- The doctor on a server ----------------------------------------------------

nlohmann::json DoctorJson(int expectedStatus, std::string* text, const EnvChanges& env = {}) {
  const Result t = RunProgram({"--doctor"}, env);
  EXPECT_EQ(t.status, expectedStatus) << Describe(t);
  EXPECT_EQ(t.err, "") << "the doctor printed on standard error";
  // The text holds 80 columns; the checks below read it unwrapped.
  std::string widest;
  EXPECT_LE(support::WidestLine(t.out, &widest), 80u) << widest << "\n" << t.out;
  *text = support::DoctorUnwrapped(t.out);
  const Result r = RunProgram({"--doctor", "--json"}, env);
  EXPECT_EQ(r.status, expectedStatus) << Describe(r);
  nlohmann::json j = nlohmann::json::parse(r.out);
  for (const char* member : {"display", "gl_vendor", "gl_renderer", "gl_version", "glx_vendor"})
    EXPECT_TRUE(j.at(member).is_string()) << member;
  for (const char* member : {"xwayland", "compositing", "quad_buffer"})
    EXPECT_TRUE(j.at(member).is_boolean()) << member;
  EXPECT_TRUE(j.at("stereo_visuals").is_number());
  EXPECT_TRUE(j.at("stereo_probe").at("ok").is_boolean());
  EXPECT_TRUE(j.at("stereo_probe").at("why").is_string());
  EXPECT_EQ(j.at("quad_buffer"), j.at("stereo_probe").at("ok")) << "the verdict follows the probe";
  EXPECT_TRUE(j.at("advice").is_array());
  // Each advice its own line, as the JSON has them, in the same order.
  std::vector<std::string> advice;
  for (const std::string& line : support::Lines(*text))
    if (line.rfind("advice: ", 0) == 0) advice.push_back(line.substr(8));
  EXPECT_EQ(nlohmann::json(advice), j.at("advice")) << t.out;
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

// Mesa has no stereo configuration on any of these servers, and gives no
// stereo visual when asked for one.
void ExpectNoStereo(const nlohmann::json& j, const std::string& text) {
  EXPECT_EQ(j.at("stereo_visuals"), 0);
  EXPECT_EQ(j.at("quad_buffer"), false);
  EXPECT_EQ(j.at("stereo_probe").at("ok"), false);
  const std::string why = j.at("stereo_probe").at("why");
  EXPECT_EQ(why.compare(0, 11, "no visual: "), 0) << why;
  EXPECT_NE(text.find("\nstereo probe: failed: " + why + "\n"), std::string::npos) << text;
  EXPECT_TRUE(AdviceMentions(j, "no quad-buffered stereo context could be made (" + why + ")"))
      << j.dump(2);
  EXPECT_EQ(j.at("gl_vendor"), "Mesa/X.org");
  EXPECT_NE(text.find("quad-buffered stereo: not available"), std::string::npos) << text;
  EXPECT_TRUE(AdviceMentions(j, "Option \"Stereo\"")) << j.dump(2);
  EXPECT_TRUE(AdviceMentions(j, "--output=side-by-side")) << j.dump(2);
}

// The software GL with stereo buffers, for the program alone (the X
// servers link the system's GL themselves): its folder first in the
// program's library path.
EnvChanges StereoGl() {
  const char* dir = std::getenv("STEREOTEST_STEREO_GL_DIR");
  static std::string path;
  path = dir ? dir : "";
  EXPECT_FALSE(path.empty()) << "STEREOTEST_STEREO_GL_DIR names no folder: configure with "
                                "-DSTEREOTEST_STEREO_GL_DIR=the stereo GL's folder";
  EXPECT_EQ(access((path + "/libGL.so.1").c_str(), R_OK), 0)
      << "no libGL.so.1 in STEREOTEST_STEREO_GL_DIR=" << path;
  return {{"LD_LIBRARY_PATH", path.c_str()}};
}

// Under the stereo GL: nothing listed, the stereo context made; the
// verdict is available, with no advice about stereo.
void ExpectStereoMade(const nlohmann::json& j, const std::string& text) {
  EXPECT_EQ(j.at("stereo_visuals"), 0) << "the listed count stays in the report";
  EXPECT_EQ(j.at("quad_buffer"), true);
  EXPECT_EQ(j.at("stereo_probe").at("ok"), true) << j.at("stereo_probe").dump();
  EXPECT_EQ(j.at("stereo_probe").at("why"), "");
  EXPECT_TRUE(j.at("stereo_probe").at("visual").is_string());
  EXPECT_NE(text.find("\nframebuffer configurations with quad-buffered stereo: 0 of "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nstereo probe: ok: "), std::string::npos) << text;
  EXPECT_NE(text.find("\nquad-buffered stereo: available\n"), std::string::npos) << text;
  EXPECT_FALSE(AdviceMentions(j, "stereo context")) << j.dump(2);
  EXPECT_FALSE(AdviceMentions(j, "Option \"Stereo\"")) << j.dump(2);
  EXPECT_FALSE(AdviceMentions(j, "--output=")) << j.dump(2);
}

// What the doctor says on each server, one function a server.
void OnXvfb() {
  std::string text;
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
  // One output: no pair for one eye an output.
  EXPECT_NE(text.find("\ndual: 1 lit output; one eye an output needs two\n"), std::string::npos)
      << text;
  EXPECT_EQ(j.at("dual_pairs"), nlohmann::json::array()) << j.dump(2);
}
void OnXvfb800x600() {
  std::string text;
  const nlohmann::json j = DoctorJson(3, &text);
  EXPECT_TRUE(
      AdviceMentions(j, "has no 640x480 mode: give --mode a mode it has, as --mode 800x600"))
      << j.dump(2);
}

void OnXcompmgr() {
  std::string text;
  Child compositor;
  ASSERT_TRUE(compositor.Start(support::RunCommand("command -v xcompmgr | tr -d '\\n'")))
      << "xcompmgr is not installed";
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  const Atom cm = XInternAtom(dpy, "_NET_WM_CM_S0", False);
  const bool owned = support::WaitUntil(
      "xcompmgr's _NET_WM_CM_S0", 10.0,
      [&] { return XGetSelectionOwner(dpy, cm) != static_cast<Window>(None); }, 0.025);
  XCloseDisplay(dpy);
  ASSERT_TRUE(owned) << "xcompmgr did not start";
  const nlohmann::json j = DoctorJson(3, &text);
  compositor.Kill();
  ExpectNoStereo(j, text);
  EXPECT_EQ(j.at("compositing"), true);
  EXPECT_TRUE(AdviceMentions(j, "compositing manager runs")) << j.dump(2);
  EXPECT_NE(text.find("compositing manager: _NET_WM_CM_S0 owned by window"), std::string::npos)
      << text;
}

void OnXwayland() {
  std::string text;
  const nlohmann::json j = DoctorJson(3, &text);
  ExpectNoStereo(j, text);
  EXPECT_EQ(j.at("xwayland"), true);
  EXPECT_EQ(j.at("outputs")[0].at("name").get<std::string>().compare(0, 8, "XWAYLAND"), 0);
  EXPECT_TRUE(AdviceMentions(j, "log into an X session")) << j.dump(2);
  EXPECT_TRUE(AdviceMentions(j, "--output=side-by-side --mode=desktop")) << j.dump(2);
  // The session is the first cause; what follows is what can be done in it.
  ASSERT_FALSE(j.at("advice").empty());
  EXPECT_EQ(j.at("advice")[0].get<std::string>().rfind("this X server is Xwayland", 0), 0u)
      << j.dump(2);
  // Xwayland's modes run at about 60 Hz, the rate weston gives it; no
  // mode can be added from X there, nor compositing turned off.
  EXPECT_TRUE(AdviceMentions(j, "shutter glasses need 100-120 Hz")) << j.dump(2);
  EXPECT_TRUE(AdviceMentions(j, "in the desktop's display settings")) << j.dump(2);
  EXPECT_FALSE(AdviceMentions(j, "gtf")) << j.dump(2);
  EXPECT_FALSE(AdviceMentions(j, "turn compositing off")) << j.dump(2);
  if (j.at("compositing") == true) {
    EXPECT_TRUE(AdviceMentions(j, "cannot be turned off inside a Wayland session")) << j.dump(2);
  }
  EXPECT_TRUE(AdviceMentions(j, "Or emulate it, at the desktop's mode (add --mode=desktop"))
      << j.dump(2);
}

void OnXorg() {
  std::string text;
  const nlohmann::json j = DoctorJson(3, &text);
  ExpectNoStereo(j, text);
  // The dummy driver lists DUMMY0 to DUMMY15, only the first plugged in:
  // the text shows that one and counts the rest; the JSON has them all.
  EXPECT_NE(text.find("\noutput DUMMY0: connected, --screen 0,"), std::string::npos) << text;
  EXPECT_EQ(text.find("output DUMMY1"), std::string::npos) << text;
  EXPECT_NE(text.find("\nother outputs: 15 not connected (--doctor --json lists them)\n"),
            std::string::npos)
      << text;
  ASSERT_EQ(j.at("outputs").size(), 16u) << j.dump(2);
  EXPECT_EQ(j.at("outputs")[15].at("name"), "DUMMY15");
  EXPECT_EQ(j.at("outputs")[15].at("connected"), false);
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
  // The dummy driver's dozen modes do not fit one line: the list goes on
  // under its first mode, each mode whole on its line.
  const Result wrapped = RunProgram({"--doctor"});
  const std::vector<std::string> lines = support::Lines(wrapped.out);
  const auto modes = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("  modes: ", 0) == 0;
  });
  ASSERT_NE(modes, lines.end()) << wrapped.out;
  ASSERT_NE(modes + 1, lines.end());
  EXPECT_EQ((modes + 1)->rfind(std::string(9, ' '), 0), 0u) << wrapped.out;
  EXPECT_NE((modes + 1)->at(9), ' ') << wrapped.out;
  for (auto line = modes; line != lines.end() && (line == modes || line->at(2) == ' '); ++line) {
    const size_t end = line->find_last_not_of(' ');
    EXPECT_TRUE(line->at(end) == ';' || line->at(end) == ',' || line->at(end) == ')')
        << "a mode or a rate cut in two:\n"
        << wrapped.out;
  }
  // Fifteen outputs unplugged are in no pair.
  EXPECT_NE(text.find("\ndual: 1 lit output; one eye an output needs two\n"), std::string::npos)
      << text;
  EXPECT_EQ(j.at("dual_pairs"), nlohmann::json::array()) << j.dump(2);
  // 120 Hz at 640x480 is what the program takes: no rate advice.
  EXPECT_FALSE(AdviceMentions(j, "100-120 Hz")) << j.dump(2);
  const support::Mode mode = support::CurrentMode();
  EXPECT_EQ(mode.size, "1024x768") << "the doctor switched something";
  EXPECT_NEAR(mode.rate, 60.0, 0.05) << "the doctor switched something";
}

void OnXvfbStereoGl() {
  std::string text;
  const nlohmann::json j = DoctorJson(0, &text, StereoGl());
  ExpectStereoMade(j, text);
  EXPECT_TRUE(j.at("advice").empty()) << j.dump(2);
}

void OnXorgStereoGl() {
  std::string text;
  const nlohmann::json j = DoctorJson(0, &text, StereoGl());
  ExpectStereoMade(j, text);
  const support::Mode mode = support::CurrentMode();
  EXPECT_EQ(mode.size, "1024x768") << "the doctor switched something";
  EXPECT_NEAR(mode.rate, 60.0, 0.05) << "the doctor switched something";
}

void OnNoGlx() {
  // No OpenGL at all: the probe is not tried, and the advice is GLX's.
  const Result t = RunProgram({"--doctor"});
  EXPECT_EQ(t.status, 3) << Describe(t);
  EXPECT_NE(t.out.find("\nstereo probe: not tried"), std::string::npos) << t.out;
  const Result r = RunProgram({"--doctor", "--json"});
  EXPECT_EQ(r.status, 3) << Describe(r);
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j.at("glx"), false);
  EXPECT_EQ(j.at("quad_buffer"), false);
  EXPECT_EQ(j.at("stereo_probe").at("ok"), false);
  EXPECT_EQ(j.at("stereo_probe").at("why").get<std::string>().compare(0, 10, "not tried:"), 0);
  ASSERT_FALSE(j.at("advice").empty());
  EXPECT_NE(j.at("advice")[0].get<std::string>().find("has no GLX extension"), std::string::npos)
      << j.dump(2);
  EXPECT_FALSE(AdviceMentions(j, "--output=")) << j.dump(2);
}

void OnNoGlxStereoGl() {
  std::string text;
  // The Xlib-based GL needs no GLX on the server: the program runs in
  // stereo there, and the doctor says so.
  const nlohmann::json j = DoctorJson(0, &text, StereoGl());
  ExpectStereoMade(j, text);
}

void OnXorg60() {
  std::string text;
  const nlohmann::json j = DoctorJson(3, &text);
  EXPECT_TRUE(AdviceMentions(j, "DUMMY0 runs 640x480 at 59.95 Hz at most")) << j.dump(2);
  // 800x600 at 85 Hz is not enough either; nothing reaches 100 Hz.
  EXPECT_TRUE(AdviceMentions(j, "no mode reaches 100 Hz")) << j.dump(2);
}

// The servers its CTest entries give it (--server), the tests that run on
// each, and what Doctor.OnItsServer expects there.
struct DoctorServer : support::ServerRow {
  void (*expect)();
};
const DoctorServer kServers[] = {
    {{"none", "NoDisplay.*:NoAnswer.*"}, nullptr},
    {{"xvfb", "Doctor.*"}, OnXvfb},
    {{"xvfb-800x600", "Doctor.*"}, OnXvfb800x600},
    {{"xcompmgr", "Doctor.*"}, OnXcompmgr},
    {{"xwayland", "Doctor.*"}, OnXwayland},
    {{"xorg", "Doctor.*"}, OnXorg},
    {{"xvfb-stereo-gl", "Doctor.*"}, OnXvfbStereoGl},
    {{"xorg-stereo-gl", "Doctor.*"}, OnXorgStereoGl},
    {{"no-glx", "Doctor.*"}, OnNoGlx},
    {{"no-glx-stereo-gl", "Doctor.*"}, OnNoGlxStereoGl},
    {{"xorg-60", "Doctor.*"}, OnXorg60},
};
STEREOTEST_SERVERS(kServers);

TEST(Doctor, OnItsServer) {
  const DoctorServer* server = support::ThisServer(kServers);
  if (server == nullptr) GTEST_SKIP() << "no --server";
  ASSERT_NE(server->expect, nullptr) << "--server=" << server->name << " has no doctor's case";
  server->expect();
}
}  // namespace
