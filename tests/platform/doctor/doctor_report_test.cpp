// The stereo doctor's pure part: from facts as the examination reads them
// to the exit status, the advice and the two reports. The verdict follows
// the stereo probe (the context the program will ask for, made and asked
// for GL_STEREO), whatever number of stereo configurations the driver
// lists; the listed count stays in both reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "doctor/x11_doctor.h"
#include "messages.h"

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

    const std::string report = DoctorText(c.facts);
    std::string widest;
    EXPECT_LE(support::WidestLine(report, &widest), 80u) << widest;
    const std::string text = support::DoctorUnwrapped(report);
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

namespace {

// A lit output (screen >= 0) or one that is off (-1), with its modes.
X11Output Lit(const std::string& name, int screen, const std::vector<X11Mode>& modes) {
  X11Output out;
  out.name = name;
  out.connected = true;
  out.screen = screen;
  out.lit = screen >= 0;
  if (out.lit && !modes.empty()) out.current = modes.front();
  out.modes = modes;
  // Side by side, well apart, in --screen's order.
  out.x = screen >= 0 ? screen * 4096 : 0;
  return out;
}

// The same output placed at x, y (turned a quarter, or not).
X11Output At(X11Output out, int x, int y, bool turned = false) {
  out.x = x;
  out.y = y;
  out.turned = turned;
  return out;
}

// The report's "dual: " lines, in order.
std::vector<std::string> DualLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = text.find("\ndual: "); at != std::string::npos;
       at = text.find("\ndual: ", at + 1))
    lines.push_back(text.substr(at + 1, text.find('\n', at + 1) - at - 1));
  return lines;
}

}  // namespace

// The pairs of lit outputs that can take one mode, for one eye on each: the
// fastest rate both offer at 640x480 and the largest mode in common, rates
// matched within 0.5 Hz; with fewer than two lit outputs, or none sharing
// a mode, one line says so and the JSON's list is empty.
TEST(DoctorReport, DualPairsOfLitOutputs) {
  const X11Mode k1024 = {1024, 768, 60.0};
  struct Case {
    const char* name;
    std::vector<X11Output> outputs;
    std::vector<std::string> lines;
    // Each pair in the JSON: left, right, whether 640x480 has a common
    // rate (else null) and its rates, the largest mode's size and rates.
    struct Pair {
      const char *left, *right;
      bool at640;
      double left640, right640;
      int width, height;
      double largestLeft, largestRight;
    };
    std::vector<Pair> pairs;
  };
  const Case cases[] = {
      {"no outputs", {}, {"dual: 0 lit outputs; one eye an output needs two"}, {}},
      {"one lit, one off",
       {Lit("DUMMY0", 0, {k1024, {640, 480, 59.95}}), Lit("DUMMY1", -1, {k1024})},
       {"dual: 1 lit output; one eye an output needs two"},
       {}},
      {"two alike",
       {Lit("DUMMY0", 0, {k1024, {640, 480, 120.01}, {640, 480, 59.95}}),
        Lit("DUMMY1", 1, {{640, 480, 59.95}, k1024, {640, 480, 120.01}})},
       {"dual: --screen=DUMMY0,DUMMY1 at 640x480 (120.01 Hz on both); largest common mode "
        "1024x768 (60.00 Hz on both)"},
       {{"DUMMY0", "DUMMY1", true, 120.01, 120.01, 1024, 768, 60.0, 60.0}}},
      // 59.94 and 60.00 are one rate; 120 and 75 are none of the other's.
      {"rates a little apart",
       {Lit("HDMI-1", 0, {{640, 480, 120.0}, {640, 480, 59.94}}),
        Lit("DP-1", 1, {{640, 480, 75.0}, {640, 480, 60.0}})},
       {"dual: --screen=HDMI-1,DP-1 at 640x480 (59.94 Hz on HDMI-1, 60.00 Hz on DP-1); largest "
        "common mode 640x480 (59.94 Hz on HDMI-1, 60.00 Hz on DP-1)"},
       {{"HDMI-1", "DP-1", true, 59.94, 60.0, 640, 480, 59.94, 60.0}}},
      // 640x480 on both but at no common rate; 1920x1080 on both but not
      // at one rate: the largest common mode is 1280x1024.
      {"no common rate at 640x480",
       {Lit("A", 0,
            {{1920, 1080, 60.0}, {1280, 1024, 75.0}, {1280, 1024, 60.02}, {640, 480, 120.0}}),
        Lit("B", 1, {{1920, 1080, 50.0}, {1280, 1024, 60.0}, {800, 600, 60.0}, {640, 480, 60.0}})},
       {"dual: --screen=A,B: no 640x480 at a rate both offer; largest common mode 1280x1024 "
        "(60.02 Hz on A, 60.00 Hz on B)"},
       {{"A", "B", false, 0, 0, 1280, 1024, 60.02, 60.0}}},
      {"nothing in common",
       {Lit("A", 0, {{1920, 1080, 60.0}}), Lit("B", 1, {{1280, 1024, 60.0}})},
       {"dual: no two of the 2 lit outputs offer a mode in common"},
       {}},
      // The server's order is not --screen's: the lower number is the left
      // eye's; an output that is off is in no pair; a pair with nothing in
      // common is left out.
      {"three lit, one off",
       {Lit("C", 2, {{800, 600, 60.0}}), Lit("A", 0, {k1024, {800, 600, 60.0}}),
        Lit("OFF", -1, {k1024}), Lit("B", 1, {k1024, {640, 480, 60.0}})},
       {"dual: --screen=A,C: no 640x480 at a rate both offer; largest common mode 800x600 (60.00 "
        "Hz on both)",
        "dual: --screen=A,B: no 640x480 at a rate both offer; largest common mode 1024x768 (60.00 "
        "Hz on both)"},
       {{"A", "C", false, 0, 0, 800, 600, 60.0, 60.0},
        {"A", "B", false, 0, 0, 1024, 768, 60.0, 60.0}}},
      // Mirrored (xrandr --same-as) and overlapping outputs would show one
      // eye on both: no pair, and the line says how to part them.
      {"mirrored",
       {At(Lit("DUMMY0", 0, {k1024, {640, 480, 60.0}}), 0, 0),
        At(Lit("DUMMY1", 1, {k1024, {640, 480, 60.0}}), 0, 0)},
       {"dual: no two of the 2 lit outputs can show one eye each: the outputs DUMMY0 and DUMMY1 "
        "mirror each other (both at 0,0): dual would show one eye on both; xrandr --output DUMMY1 "
        "--right-of DUMMY0 puts them side by side"},
       {}},
      {"one inside the other",
       {At(Lit("DUMMY0", 0, {k1024, {640, 480, 60.0}}), 0, 0),
        At(Lit("DUMMY1", 1, {k1024, {640, 480, 60.0}}), 200, 100)},
       {"dual: no two of the 2 lit outputs can show one eye each: the outputs DUMMY0 and DUMMY1 "
        "overlap at 640x480 (DUMMY0 at 0,0, DUMMY1 at 200,100): dual would show parts of one eye "
        "on both; xrandr --output DUMMY1 --right-of DUMMY0 puts them side by side"},
       {}},
      // Apart at 640x480 (DUMMY1 at 800,0) but not at 1024x768: the
      // largest common mode is the largest at which they stay apart.
      {"apart at 640x480 only",
       {At(Lit("DUMMY0", 0, {k1024, {800, 600, 60.0}, {640, 480, 60.0}}), 0, 0),
        At(Lit("DUMMY1", 1, {k1024, {800, 600, 60.0}, {640, 480, 60.0}}), 800, 0)},
       {"dual: --screen=DUMMY0,DUMMY1 at 640x480 (60.00 Hz on both); largest common mode 800x600 "
        "(60.00 Hz on both)"},
       {{"DUMMY0", "DUMMY1", true, 60.0, 60.0, 800, 600, 60.0, 60.0}}},
      // Touching is apart; below is apart; a quarter turn covers 768 columns.
      {"touching, below, turned",
       {At(Lit("A", 0, {k1024, {640, 480, 60.0}}), 0, 0),
        At(Lit("B", 1, {k1024, {640, 480, 60.0}}), 1024, 0),
        At(Lit("C", 2, {k1024, {640, 480, 60.0}}), 0, 768, true)},
       {"dual: --screen=A,B at 640x480 (60.00 Hz on both); largest common mode 1024x768 (60.00 Hz "
        "on both)",
        "dual: --screen=A,C at 640x480 (60.00 Hz on both); largest common mode 1024x768 (60.00 Hz "
        "on both)",
        "dual: --screen=B,C at 640x480 (60.00 Hz on both); largest common mode 1024x768 (60.00 Hz "
        "on both)"},
       {{"A", "B", true, 60.0, 60.0, 1024, 768, 60.0, 60.0},
        {"A", "C", true, 60.0, 60.0, 1024, 768, 60.0, 60.0},
        {"B", "C", true, 60.0, 60.0, 1024, 768, 60.0, 60.0}}},
      // Two of three mirrored: only the pairs with the third are listed.
      {"two of three mirrored",
       {At(Lit("A", 0, {k1024}), 0, 0), At(Lit("B", 1, {k1024}), 0, 0),
        At(Lit("C", 2, {k1024}), 1024, 0)},
       {"dual: --screen=A,C: no 640x480 at a rate both offer; largest common mode 1024x768 (60.00 "
        "Hz on both)",
        "dual: --screen=B,C: no 640x480 at a rate both offer; largest common mode 1024x768 (60.00 "
        "Hz on both)"},
       {{"A", "C", false, 0, 0, 1024, 768, 60.0, 60.0},
        {"B", "C", false, 0, 0, 1024, 768, 60.0, 60.0}}},
      // Xvfb-like outputs that give no rate.
      {"rates unknown",
       {Lit("screen", 0, {{640, 480, 0}}), Lit("screen2", 1, {{640, 480, 0}})},
       {"dual: --screen=screen,screen2 at 640x480 (rate unknown); largest common mode 640x480 "
        "(rate unknown)"},
       {{"screen", "screen2", true, 0, 0, 640, 480, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoctorFacts facts = WorkingDisplay(0, Made());
    facts.outputs = c.outputs;
    const std::string text = support::DoctorUnwrapped(DoctorText(facts));
    EXPECT_EQ(DualLines(text), c.lines) << text;
    const nlohmann::json j = nlohmann::json::parse(DoctorJson(facts));
    const nlohmann::json& pairs = j.at("dual_pairs");
    ASSERT_EQ(pairs.size(), c.pairs.size()) << pairs.dump();
    for (size_t i = 0; i < c.pairs.size(); ++i) {
      const auto& want = c.pairs[i];
      const nlohmann::json& p = pairs[i];
      EXPECT_EQ(p.at("left"), want.left);
      EXPECT_EQ(p.at("right"), want.right);
      if (want.at640) {
        EXPECT_DOUBLE_EQ(p.at("at_640x480").at("left_refresh").get<double>(), want.left640);
        EXPECT_DOUBLE_EQ(p.at("at_640x480").at("right_refresh").get<double>(), want.right640);
      } else {
        EXPECT_TRUE(p.at("at_640x480").is_null()) << p.dump();
      }
      const nlohmann::json& largest = p.at("largest_common");
      EXPECT_EQ(largest.at("width"), want.width);
      EXPECT_EQ(largest.at("height"), want.height);
      EXPECT_DOUBLE_EQ(largest.at("left_refresh").get<double>(), want.largestLeft);
      EXPECT_DOUBLE_EQ(largest.at("right_refresh").get<double>(), want.largestRight);
    }
  }
  // With the display not opened there are no outputs to pair, and no line.
  DoctorFacts closed;
  closed.display = ":5";
  closed.error = "no display could be opened at DISPLAY=:5";
  EXPECT_EQ(DoctorText(closed).find("dual:"), std::string::npos);
}

namespace {

// An Xwayland of a Wayland session as weston's looks: its window manager
// owns the compositing selection, one output at the compositor's rate.
DoctorFacts Xwayland(double rate, bool with640) {
  DoctorFacts facts = WorkingDisplay(0, Failed("", kNoVisual));
  facts.xwayland = true;
  facts.compositing = true;
  facts.compositor = "_NET_WM_CM_S0 owned by window 0x200027";
  X11Output out = Lit("XWAYLAND0", 0, {{1024, 768, rate}, {800, 600, rate}});
  if (with640) out.modes.push_back({640, 480, rate});
  facts.outputs = {out};
  return facts;
}

}  // namespace

// Under Xwayland the session is the first cause, and the advice that
// follows is what can be done inside it: no compositing to turn off from
// X, no mode to add with gtf nor one to switch to; the emulated outputs at
// the desktop's mode. An Xorg server with the same facts keeps the advice
// it has.
TEST(DoctorReport, XwaylandAdviceIsWhatCanBeDoneThere) {
  DoctorFacts xorg = Xwayland(59.92, true);
  xorg.xwayland = false;
  xorg.outputs[0].name = "DUMMY0";
  struct Case {
    const char* name;
    DoctorFacts facts;
    std::string first;  // how the first advice starts
    std::vector<std::string> has, lacks;
  };
  const Case cases[] = {
      {"xwayland at 60 Hz",
       Xwayland(59.92, true),
       "this X server is Xwayland",
       {"cannot be turned off inside a Wayland session",
        "XWAYLAND0 runs at 59.92 Hz, the rate the Wayland compositor gives Xwayland",
        "in the desktop's display settings", "Or emulate it, at the desktop's mode",
        "--output=side-by-side --mode=desktop"},
       {"turn compositing off", "gtf", "add one", "--mode 1024x768", "has no 640x480"}},
      // At the compositor's 144 Hz the desktop's mode is fast enough.
      {"xwayland at 144 Hz",
       Xwayland(144.0, true),
       "this X server is Xwayland",
       {"cannot be turned off inside a Wayland session"},
       {"100-120 Hz", "--mode 1024x768@144", "gtf"}},
      {"xwayland without 640x480",
       Xwayland(59.92, false),
       "this X server is Xwayland",
       {"XWAYLAND0 has no 640x480 mode, and Xwayland switches none: run at the desktop's mode "
        "(--mode=desktop)"},
       {"give --mode a mode it has", "gtf"}},
      {"xorg with a compositor",
       xorg,
       "no quad-buffered stereo context could be made",
       {"turn compositing off", "gtf 640 480 120", ". Or emulate it: --output=side-by-side"},
       {"Xwayland", "Wayland", "--mode=desktop"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> advice = DoctorAdvice(c.facts);
    ASSERT_FALSE(advice.empty());
    EXPECT_EQ(advice[0].rfind(c.first, 0), 0u) << advice[0];
    std::string all;
    for (const std::string& a : advice) all += a + "\n";
    for (const std::string& part : c.has) EXPECT_NE(all.find(part), std::string::npos) << part;
    for (const std::string& part : c.lacks) EXPECT_EQ(all.find(part), std::string::npos) << part;
  }
}

// The text holds 80 columns: a longer line goes on under its value (the
// advice's under the advice, the modes under the first mode), broken at
// spaces, a mode with its rates and a rate with its unit kept whole; a
// word wider than the room is cut where the room ends; UTF-8 characters
// count one column each. Unwrapped, the text holds what the facts say.
TEST(DoctorReport, TheTextHoldsEightyColumns) {
  DoctorFacts facts = Xwayland(59.92, true);
  facts.xwayland = false;
  // 41 rates at 640x480, from 120 Hz down, and a size with one rate.
  X11Output& out = facts.outputs[0];
  out.name = "DUMMY0";
  out.modes.clear();
  std::string rates;
  for (int i = 0; i <= 40; ++i) {
    out.modes.push_back({640, 480, 120.0 - i * 2});
    char hz[16];
    std::snprintf(hz, sizeof hz, "%.2f Hz", 120.0 - i * 2);
    rates += (i ? ", " : "") + std::string(hz);
  }
  // A dozen sizes at one rate each, as the dummy driver lists them.
  std::string sizes;
  for (const auto& size : std::vector<std::pair<int, int>>{{1920, 1080},
                                                           {1600, 1200},
                                                           {1680, 1050},
                                                           {1280, 1024},
                                                           {1440, 900},
                                                           {1280, 800},
                                                           {1152, 864},
                                                           {1024, 768},
                                                           {800, 600},
                                                           {720, 576},
                                                           {720, 480}}) {
    out.modes.push_back({size.first, size.second, 60.0});
    sizes += "; " + std::to_string(size.first) + "x" + std::to_string(size.second) + " (60.00 Hz)";
  }
  // A window manager's name with no space in it, wider than a line, and
  // renderer strings with characters of more than one byte.
  const std::string name(100, 'x');
  facts.compositor = "_NET_WM_CM_S0 owned by window 0x200001 (" + name + ")";
  facts.glRenderer = "llvmpipe (LLVM 15.0.6, 256 bits) \u2026 \u00e9\u00e9\u00e9 " +
                     std::string(40, 'r') + " \u2026 end";
  const std::string report = DoctorText(facts);
  std::string widest;
  EXPECT_EQ(support::WidestLine(report, &widest), 80u) << widest << "\n" << report;
  const std::vector<std::string> lines = support::Lines(report);
  for (const std::string& line : lines) {
    EXPECT_NE(line.back(), ' ') << "'" << line << "'";
    const size_t start = line.find_first_not_of(' ');
    EXPECT_NE(line.compare(start, 2, "Hz"), 0) << "a rate without its unit:\n" << report;
  }
  // The modes' lines: under the first mode, 9 columns in.
  const auto modes = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("  modes: ", 0) == 0;
  });
  ASSERT_NE(modes, lines.end()) << report;
  ASSERT_NE(modes + 2, lines.end()) << report;
  EXPECT_EQ((modes + 1)->find_first_not_of(' '), 9u) << report;
  EXPECT_EQ((modes + 2)->find_first_not_of(' '), 9u) << report;
  EXPECT_EQ((modes + 1)->at(9), '1') << "rates without their size:\n" << report;
  for (auto line = modes; line != lines.end() && (line == modes || line->at(2) == ' '); ++line) {
    const char end = line->back();
    EXPECT_TRUE(end == ';' || end == ',' || end == ')') << "a mode cut in two:\n" << report;
  }
  // Each advice its own line, continued 8 columns in.
  std::vector<std::string> starts;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("advice: ", 0) != 0) continue;
    starts.push_back(lines[i]);
    for (size_t k = i + 1; k < lines.size() && lines[k].rfind("    ", 0) == 0; ++k)
      EXPECT_EQ(lines[k].find_first_not_of(' '), 8u) << lines[k];
  }
  EXPECT_EQ(starts.size(), DoctorAdvice(facts).size()) << report;
  // Unwrapped: the lines as they were, the long word with one break in it.
  const std::string text = support::DoctorUnwrapped(report);
  EXPECT_NE(text.find("\n  modes: 640x480 (" + rates + ")" + sizes + "\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\n  640x480: offered at " + rates + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("renderer " + facts.glRenderer + ", version"), std::string::npos) << text;
  EXPECT_NE(text.find("(xxxx"), std::string::npos) << text;
  std::string joined = text;
  for (size_t at = joined.find("x x"); at != std::string::npos; at = joined.find("x x"))
    joined.erase(at + 1, 1);
  EXPECT_NE(joined.find("(" + name + ")"), std::string::npos) << text;
  for (const std::string& a : DoctorAdvice(facts))
    EXPECT_NE(joined.find("\nadvice: " + a + "\n"), std::string::npos) << a << "\n" << text;
}

// The emulated outputs the advice offers come from the output table's
// advice column, in its places: frame packing only where the first screen
// offers one of its own modes (1280x1470 or 1920x2205), frame-sequential
// only where it refreshes at 100 Hz or more, each other advised output
// always.
TEST(DoctorReport, TheEmulationAdviceIsTheRowsInTheirPlaces) {
  const std::string always =
      "--output=side-by-side for a 3D TV or projector in side-by-side mode; --output=top-bottom "
      "for a 3D TV or projector in top-and-bottom mode; --output=interleaved for a "
      "row-interleaved (passive, polarised) monitor; --output=column-interleaved for a "
      "column-interleaved or lenticular panel; --output=checkerboard for a DLP projector or TV "
      "that reads a checkerboard";
  const std::string packed = "; --output=frame-packing for an HDMI 3D TV (frame packing)";
  const std::string sequential =
      "; --output=frame-sequential for shutter glasses without a quad-buffer driver";
  const std::string anaglyph = "; --output=anaglyph for red-cyan glasses";
  const struct {
    const char* name;
    std::vector<X11Mode> modes;
    std::string offered;
  } cases[] = {
      {"60 Hz", {{640, 480, 59.95}}, always + anaglyph},
      {"120 Hz", {{640, 480, 120.01}, {640, 480, 59.95}}, always + sequential + anaglyph},
      {"100 Hz exactly", {{640, 480, 100.0}}, always + sequential + anaglyph},
      {"a packed mode", {{640, 480, 59.95}, {1280, 1470, 59.94}}, always + packed + anaglyph},
      {"the larger packed mode at 120 Hz",
       {{1920, 2205, 24.0}, {640, 480, 120.0}},
       always + packed + sequential + anaglyph},
      {"a packed size's other half", {{1280, 720, 60.0}}, always + anaglyph},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DoctorFacts facts = WorkingDisplay(0, Failed("", kNoVisual));
    facts.outputs[0].modes = c.modes;
    std::string emulate;
    for (const std::string& a : DoctorAdvice(facts)) {
      const size_t at = a.find(". Or emulate it: ");
      if (at != std::string::npos) emulate = a.substr(at + 17);
    }
    EXPECT_EQ(emulate, c.offered);
  }
}
