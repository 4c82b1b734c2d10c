// The stereo doctor's pure part: from facts as the examination reads them
// to the exit status, the advice and the two reports. The verdict follows
// the stereo probe (the context the program will ask for, made and asked
// for GL_STEREO), whatever number of stereo configurations the driver
// lists; the listed count stays in both reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "x11/x11_doctor.h"

namespace {

// A display that works, with GLX, an ordinary context, one output at
// 640x480 and 120 Hz, and a driver that lists configurations.
DoctorFacts WorkingDisplay(int stereoConfigs, const DoctorStereoProbe& probe) {
  DoctorFacts facts;
  facts.display = ":5";
  facts.opened = true;
  facts.serverVendor = "The X.Org Foundation";
  facts.serverVersion = "1.21.1.7";
  facts.glx = true;
  facts.glxClientVendor = facts.glxServerVendor = "Mesa";
  facts.glxClientVersion = facts.glxServerVersion = "1.4";
  facts.glVendor = "Mesa/X.org";
  facts.glRenderer = "llvmpipe";
  facts.glVersion = "4.5";
  facts.framebufferConfigs = 390;
  facts.stereoConfigs = stereoConfigs;
  facts.stereoProbe = probe;
  X11Output out;
  out.name = "DUMMY0";
  out.connected = true;
  out.screen = 0;
  out.lit = true;
  out.current = {640, 480, 120.01};
  out.modes = {{640, 480, 120.01}, {640, 480, 59.95}};
  facts.outputs = {out};
  return facts;
}

DoctorStereoProbe Made() { return {true, true, "0x21", ""}; }
DoctorStereoProbe Failed(const std::string& visual, const std::string& why) {
  return {true, false, visual, why};
}

const char kNoVisual[] = "no visual: glXChooseVisual found none";
const char kNotStereo[] = "GL_STEREO false: the context on stereo visual 0x2a is not stereo";
const char kXError[] =
    "context refused: glXCreateContext gave no usable context on stereo visual 0x2a: X error "
    "BadMatch (invalid parameter attributes) (code 8)";

struct Case {
  const char* name;
  DoctorFacts facts;
  int status;
  std::string probeLine;                 // the text's "stereo probe: " line, after the colon
  std::vector<std::string> adviceHas;    // each in some advice line
  std::vector<std::string> adviceLacks;  // each in none
};

std::vector<Case> Cases() {
  DoctorFacts composited = WorkingDisplay(0, Made());
  composited.compositing = true;
  composited.compositor = "_NET_WM_CM_S0 owned by window 0x200001";
  DoctorFacts noGlx = WorkingDisplay(0, DoctorStereoProbe());
  noGlx.glx = false;
  noGlx.error = "the X server at DISPLAY=:5 has no GLX extension";
  DoctorFacts noDisplay;
  noDisplay.display = ":5";
  noDisplay.error = "no display could be opened at DISPLAY=:5";
  const std::string made =
      " ok: a double-buffered RGBA context on stereo visual 0x21 was made current on an "
      "unmapped window, GL_STEREO true";
  return {
      // A GL that builds stereo visuals on request and lists none.
      {"made, none listed", WorkingDisplay(0, Made()), 0, made, {}, {"stereo", "Stereo"}},
      {"made, some listed", WorkingDisplay(4, Made()), 0, made, {}, {"stereo", "Stereo"}},
      // Debian's Mesa: nothing listed, no visual.
      {"no visual, none listed",
       WorkingDisplay(0, Failed("", kNoVisual)),
       3,
       std::string(" failed: ") + kNoVisual,
       {std::string("no quad-buffered stereo context could be made (") + kNoVisual + ")",
        "lists no double-buffered RGBA framebuffer configuration", "Option \"Stereo\"",
        "--output=side-by-side", "--output=frame-sequential"},
       {"though"}},
      // Listed, but not what the program gets.
      {"not stereo, some listed",
       WorkingDisplay(4, Failed("0x2a", kNotStereo)),
       3,
       std::string(" failed: ") + kNotStereo,
       {std::string("(") + kNotStereo + ")",
        "lists 4 double-buffered RGBA framebuffer configurations with it", "Option \"Stereo\"",
        "--output=side-by-side"},
       {"lists no double-buffered"}},
      {"X error, some listed",
       WorkingDisplay(2, Failed("0x2a", kXError)),
       3,
       std::string(" failed: ") + kXError,
       {std::string("(") + kXError + ")", "lists 2 double-buffered"},
       {}},
      // Other causes keep their advice when stereo is there.
      {"made, composited", composited, 0, made, {"compositing manager runs"}, {"Option"}},
      {"no GLX",
       noGlx,
       3,
       " not tried: the display or its GLX could not be used",
       {"has no GLX extension"},
       {"stereo context", "--output="}},
      {"no display", noDisplay, 1, "", {"run the program in an X session"}, {"stereo"}},
  };
}

TEST(DoctorReport, VerdictAndAdviceFollowTheProbe) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DoctorStatus(c.facts), c.status);
    const std::vector<std::string> advice = DoctorAdvice(c.facts);
    for (const std::string& part : c.adviceHas) {
      bool found = false;
      for (const std::string& a : advice) found = found || a.find(part) != std::string::npos;
      EXPECT_TRUE(found) << "no advice mentions '" << part << "'";
    }
    for (const std::string& part : c.adviceLacks)
      for (const std::string& a : advice)
        EXPECT_EQ(a.find(part), std::string::npos) << "advice mentions '" << part << "': " << a;

    const std::string text = DoctorText(c.facts);
    const std::string verdict = c.status == kDoctorStereo ? "available" : "not available";
    EXPECT_NE(text.find("\nquad-buffered stereo: " + verdict + "\n"), std::string::npos) << text;
    if (c.facts.opened) {
      EXPECT_NE(text.find("\nstereo probe:" + c.probeLine + "\n"), std::string::npos) << text;
    } else {
      EXPECT_EQ(text.find("stereo probe"), std::string::npos) << text;
    }
    if (c.facts.glx) {
      EXPECT_NE(text.find("framebuffer configurations with quad-buffered stereo: " +
                          std::to_string(c.facts.stereoConfigs) + " of 390 "),
                std::string::npos)
          << text;
    }
    std::vector<std::string> textAdvice;
    for (size_t at = text.find("advice: "); at != std::string::npos;
         at = text.find("advice: ", at + 8))
      textAdvice.push_back(text.substr(at + 8, text.find('\n', at) - at - 8));
    EXPECT_EQ(textAdvice, advice);

    const nlohmann::json j = nlohmann::json::parse(DoctorJson(c.facts));
    EXPECT_EQ(j.at("quad_buffer"), c.status == kDoctorStereo);
    const nlohmann::json& probe = j.at("stereo_probe");
    EXPECT_EQ(probe.at("ok"), c.facts.stereoProbe.ok);
    const std::string why =
        c.facts.stereoProbe.tried ? c.facts.stereoProbe.why : std::string("not tried");
    if (c.facts.stereoProbe.ok) {
      EXPECT_EQ(probe.at("why"), "");
    } else {
      EXPECT_NE(probe.at("why").get<std::string>().find(why), std::string::npos) << probe.dump();
    }
    if (c.facts.stereoProbe.visual.empty()) {
      EXPECT_FALSE(probe.contains("visual")) << probe.dump();
    } else {
      EXPECT_EQ(probe.at("visual"), c.facts.stereoProbe.visual);
    }
    if (c.facts.glx) {
      EXPECT_EQ(j.at("stereo_visuals"), c.facts.stereoConfigs);
    }
    EXPECT_EQ(j.at("advice").get<std::vector<std::string>>(), advice);
  }
}

}  // namespace

namespace {

X11Output AnOutput(const std::string& name, bool connected, int screen) {
  X11Output out;
  out.name = name;
  out.connected = connected;
  out.screen = screen;
  out.lit = screen >= 0;
  if (out.lit) out.current = {1024, 768, 60.0};
  if (connected) out.modes = {{1024, 768, 60.0}, {640, 480, 59.95}};
  return out;
}

}  // namespace

// A driver may list many outputs that nothing is plugged into: the text
// lists the connected ones (and any that --screen numbers) and counts the
// others in one line; the JSON keeps every output, each with "connected".
TEST(DoctorReport, TheTextListsConnectedOutputsAndCountsTheOthers) {
  struct Case {
    const char* name;
    std::vector<X11Output> outputs;
    std::vector<std::string> listed;
    std::string othersLine;  // "" when there is none
  };
  const Case cases[] = {
      {"one connected", {AnOutput("DUMMY0", true, 0)}, {"DUMMY0"}, ""},
      {"one of three",
       {AnOutput("DUMMY0", true, 0), AnOutput("DUMMY1", false, -1), AnOutput("DUMMY2", false, -1)},
       {"DUMMY0"},
       "other outputs: 2 not connected (--doctor --json lists them)"},
      // Connected but off: no --screen number, still plugged in.
      {"connected and off",
       {AnOutput("HDMI-1", true, 0), AnOutput("DP-1", true, -1), AnOutput("DP-2", false, -1)},
       {"HDMI-1", "DP-1"},
       "other outputs: 1 not connected (--doctor --json lists it)"},
      // A lit output whose connection the server cannot tell.
      {"lit, unknown connection",
       {AnOutput("screen", false, 0), AnOutput("VGA-1", false, -1)},
       {"screen"},
       "other outputs: 1 not connected (--doctor --json lists it)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoctorFacts facts = WorkingDisplay(0, Made());
    facts.outputs = c.outputs;
    const std::string text = DoctorText(facts);
    for (const X11Output& out : c.outputs) {
      const bool listed = std::find(c.listed.begin(), c.listed.end(), out.name) != c.listed.end();
      EXPECT_EQ(text.find("output " + out.name + ": ") != std::string::npos, listed)
          << out.name << "\n"
          << text;
    }
    if (c.othersLine.empty())
      EXPECT_EQ(text.find("other outputs"), std::string::npos) << text;
    else
      EXPECT_NE(text.find("\n" + c.othersLine + "\n"), std::string::npos) << text;
    const nlohmann::json j = nlohmann::json::parse(DoctorJson(facts));
    ASSERT_EQ(j.at("outputs").size(), c.outputs.size());
    for (size_t i = 0; i < c.outputs.size(); ++i) {
      EXPECT_EQ(j.at("outputs")[i].at("name"), c.outputs[i].name);
      EXPECT_EQ(j.at("outputs")[i].at("connected"), c.outputs[i].connected);
    }
  }
}
