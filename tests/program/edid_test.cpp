// What the display takes, from its EDID, as the built program reads it:
// each test EDID (tests/tools/edid/make-edids.py) set as the EDID property
// of the server's first output, as any client can set it, and the
// doctor's text and JSON read; on Xorg with the dummy driver, frame
// packing without a mode of its own: the packed mode the 3D TV's EDID
// lists made, added, switched to, both eyes on their halves' pixels, and
// after a quit and after a SIGKILL (the watchdog) the desktop's mode back
// and the added mode gone. --server= names the server (xvfb, xorg).
// gtest first: Xlib's None is a macro that gtest's own None would meet.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
// clang-format on
#include <signal.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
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

// The servers its CTest entries give it (--server), and the tests that
// run on each: the doctor's reading of each EDID on both; frame packing's
// modes made, shown and removed, and the non-desktop property, only where
// the dummy driver switches modes; Xvfb's refusal of a mode on Xvfb.
const support::ServerRow kServers[] = {
    {"xvfb", "TestEdids/DisplayEdid.*:FramePackingFromEdidOnXvfb.*"},
    {"xorg", "-FramePackingFromEdidOnXvfb.*"},
};
STEREOTEST_SERVERS(kServers);

using support::Arguments;
using support::Describe;
using support::Result;
using support::RunCommand;
using support::RunProgram;

const std::string gEdids = STEREOTEST_TEST_EDIDS;

std::vector<unsigned char> EdidBytes(const std::string& name) {
  std::ifstream in(gEdids + "/" + name + ".bin", std::ios::binary);
  EXPECT_TRUE(in.good()) << "no test EDID " << name;
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

// Sets the first output's EDID property to bytes (none: deletes it); the
// output's name.
std::string SetEdid(const std::vector<unsigned char>& bytes, bool none = false) {
  support::XDisplay x;
  Display* dpy = x.get();
  if (!dpy) return "";
  XRRScreenResources* res = XRRGetScreenResources(dpy, DefaultRootWindow(dpy));
  if (!res || res->noutput == 0) return "";
  const RROutput output = res->outputs[0];
  XRROutputInfo* info = XRRGetOutputInfo(dpy, res, output);
  const std::string name = info ? std::string(info->name, info->nameLen) : "";
  if (info) XRRFreeOutputInfo(info);
  XRRFreeScreenResources(res);
  const Atom edid = XInternAtom(dpy, "EDID", False);
  if (none)
    XRRDeleteOutputProperty(dpy, output, edid);
  else
    XRRChangeOutputProperty(dpy, output, edid, XA_INTEGER, 8, PropModeReplace, bytes.data(),
                            static_cast<int>(bytes.size()));
  XSync(dpy, False);
  return name;
}

// The modes the server has whose names the program gave them.
int AddedModes() {
  const std::string xrandr = RunCommand("xrandr");
  int count = 0;
  for (size_t at = xrandr.find("stereotest-"); at != std::string::npos;
       at = xrandr.find("stereotest-", at + 1))
    ++count;
  return count;
}

struct DisplayCase {
  const char* edid;            // a test EDID's name; "" for none, "junk" for bytes that are no EDID
  const char* display;         // a part of the "  display: " line; "" for none expected
  const char* threeD;          // a part of the "  3D: " line
  const char* problem;         // a part of the "  EDID problems: " line; nullptr for none
  const char* none;            // JSON's 3d_none; nullptr when it lists 3D
  const char* first3d;         // JSON's first 3D structure
  const char* topBottom = "";  // the --mode of top-and-bottom
  // The --mode values of frame packing's lines, one a packed format, in
  // the order the program prefers them; none where it lists one.
  std::vector<std::string> packedModes = {};
};

const char kMandatory[] =
    "3D: frame packing 1920x1080 at 24 Hz, 1280x720 at 60 and 50 Hz; top-and-bottom 1920x1080 at "
    "24 Hz, 1280x720 at 60 and 50 Hz; side-by-side (half) 1920x1080 interlaced at 60 and 50 Hz\n";

const std::vector<std::string> kMandatoryPacked = {"1920x1080@24", "1280x720@60", "1280x720@50"};

const DisplayCase kDisplays[] = {
    {"", "", "3D: none: no EDID\n", nullptr, "no EDID", nullptr},
    {"junk", "", "3D: none: EDID unreadable: byte 0 (the header): 0x12, not 0x00", nullptr,
     "EDID unreadable: byte 0 (the header): 0x12, not 0x00: not an EDID", nullptr},
    {"dvi-monitor", "display: \"STT DVI 24\", maker STT, product 257, 52x32 cm, not HDMI",
     "3D: none: a DVI/DisplayPort display without HDMI 3D\n", nullptr,
     "a DVI/DisplayPort display without HDMI 3D", nullptr},
    {"hdmi-tv",
     "display: \"STT TV 2D\", maker STT, product 513, 102x57 cm, HDMI (TMDS clock up to 225 MHz)",
     "3D: none: HDMI without 3D\n", nullptr, "HDMI without 3D", nullptr},
    {"tv-3d", "display: \"STT TV 3D\", maker STT, product 769, 102x57 cm, HDMI", kMandatory,
     nullptr, nullptr, "frame packing", "1920x1080@24", kMandatoryPacked},

    {"tv-3d-multi",
     "\"STT TV 3D ALL\"",
     "3D: frame packing 1920x1080 at 60, 50 and 24 Hz, 1920x1080 interlaced at 60 and 50 Hz, "
     "1280x720 at 60 and 50 Hz, 640x480 at 60 Hz; top-and-bottom ",
     nullptr,
     nullptr,
     "frame packing",
     "1920x1080@60",
     // 1080p24, 720p60, 720p50 first, then the EDID's order; VIC 1's
     // 59.94 Hz as 60.
     {"1920x1080@24", "1280x720@60", "1280x720@50", "1920x1080@60", "1920x1080@50", "640x480@60"}},

    {"tv-3d-mask", "\"STT TV 3D MSK\"",
     "; top-and-bottom 1920x1080 at 60, 50 and 24 Hz, 1280x720 at 60 and 50 Hz; ", nullptr, nullptr,
     "frame packing", "1920x1080@60", kMandatoryPacked},

    {"tv-3d-detail",
     "\"STT TV 3D DTL\", maker STT, product 772, 102x57 cm, HDMI (TMDS clock up "
     "to 225 MHz), HDMI Forum block",
     "3D: frame packing 1920x1080 at 50 and 24 Hz, 1280x720 at 60 and 50 Hz; top-and-bottom "
     "1920x1080 at 24 Hz, 1280x720 at 50 and 60 Hz; side-by-side (half) 1920x1080 at 60 Hz, "
     "1920x1080 interlaced at 60 and 50 Hz\n",
     nullptr,
     nullptr,
     "frame packing",
     "1920x1080@24",
     {"1920x1080@24", "1280x720@60", "1280x720@50", "1920x1080@50"}},
    // What could be read is still used.

    {"bad-checksum", "\"STT TV 3D\"", kMandatory, "byte 127 (the base block's checksum)", nullptr,
     "frame packing", "1920x1080@24", kMandatoryPacked},

    {"short-block", "\"STT TV 3D\"", kMandatory, "byte 200 (extension block 1): cut short", nullptr,
     "frame packing", "1920x1080@24", kMandatoryPacked},

    {"lying-count", "\"STT TV 3D\"", kMandatory,
     "byte 126 (the extension count): says 3 extension blocks", nullptr, "frame packing",
     "1920x1080@24", kMandatoryPacked},
};

class DisplayEdid : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayEdid, DoctorNamesWhatTheDisplayTakes) {
  const DisplayCase& c = GetParam();
  const std::string edid = c.edid;
  const std::vector<unsigned char> bytes =
      edid == "junk" ? std::vector<unsigned char>{0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0}
      : edid.empty() ? std::vector<unsigned char>()
                     : EdidBytes(edid);
  const std::string output = SetEdid(bytes, edid.empty());
  ASSERT_FALSE(output.empty()) << "no output to set the EDID on";

  const Result doctor = RunProgram({"--doctor"});
  ASSERT_FALSE(doctor.timedOut);
  Result text = doctor;
  text.out = support::DoctorUnwrapped(doctor.out);
  const std::string block = text.out.substr(text.out.find("output " + output + ":"));
  if (*c.display)
    EXPECT_NE(block.find(c.display), std::string::npos) << block;
  else
    EXPECT_EQ(block.find("  display: "), std::string::npos) << block;
  EXPECT_NE(block.find(c.threeD), std::string::npos) << block;
  if (c.problem)
    EXPECT_NE(block.find("  EDID problems: " + std::string(c.problem)), std::string::npos) << block;
  else
    EXPECT_EQ(block.find("EDID problems"), std::string::npos) << block;
  if (!c.none) {
    // The command that shows each, the menu for those X sends as 2D.
    EXPECT_NE(block.find("  3D frame packing: stereotest --screen=" + output +
                         " --output=frame-packing (the display takes it from the mode)\n"),
              std::string::npos)
        << block;
    EXPECT_NE(block.find("--output=top-bottom --mode=" + std::string(c.topBottom) +
                         " (set the display's own 3D menu to top-and-bottom: X sends the "
                         "display no 3D signal)"),
              std::string::npos)
        << block;
    EXPECT_NE(text.out.find("advice: the display on " + output +
                            " lists HDMI 3D: stereotest "
                            "--screen=" +
                            output + " --output=frame-packing"),
              std::string::npos)
        << text.out;
  } else {
    EXPECT_EQ(text.out.find("lists HDMI 3D"), std::string::npos) << text.out;
  }
  // A line for each packed format, with the command that picks it; none
  // where there is one to pick.
  const std::string fpLines = "  3D frame packing ";
  std::vector<std::string> lines;
  for (size_t at = block.find(fpLines); at != std::string::npos; at = block.find(fpLines, at + 1))
    lines.push_back(block.substr(at, block.find('\n', at) - at));
  ASSERT_EQ(lines.size(), c.packedModes.size()) << block;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& m = c.packedModes[i];
    const std::string size = m.substr(0, m.find('@')), hz = m.substr(m.find('@') + 1);
    EXPECT_EQ(lines[i], fpLines + size + " at " + hz + " Hz: stereotest --screen=" + output +
                            " --output=frame-packing --mode=" + m)
        << block;
  }

  const Result json = RunProgram({"--doctor", "--json"});
  ASSERT_FALSE(json.timedOut);
  const nlohmann::json j = nlohmann::json::parse(json.out);
  nlohmann::json o;
  for (const nlohmann::json& each : j.at("outputs"))
    if (each.at("name") == output) o = each;
  ASSERT_TRUE(o.is_object()) << json.out;
  EXPECT_EQ(o.at("non_desktop"), false);
  const nlohmann::json& d = o.at("display");
  EXPECT_EQ(d.at("edid"), !edid.empty());
  EXPECT_EQ(d.at("edid_bytes"), bytes.size());
  if (c.none) {
    EXPECT_EQ(d.at("3d_none"), c.none);
    EXPECT_TRUE(d.at("3d").empty());
  } else {
    EXPECT_TRUE(d.at("3d_none").is_null());
    ASSERT_FALSE(d.at("3d").empty());
    const nlohmann::json& first = d.at("3d").at(0);
    EXPECT_EQ(first.at("structure"), c.first3d);
    EXPECT_EQ(first.at("command"), "stereotest --screen=" + output + " --output=frame-packing");
    EXPECT_EQ(first.at("display_menu"), false);
    std::vector<std::string> commands;
    for (const std::string& m : c.packedModes)
      commands.push_back("stereotest --screen=" + output + " --output=frame-packing --mode=" + m);
    EXPECT_EQ(first.at("format_commands").get<std::vector<std::string>>(), commands);
    EXPECT_EQ(d.at("maker"), "STT");
  }
  EXPECT_EQ(d.at("edid_problems").empty(), c.problem == nullptr && edid != "junk") << d.dump();
}

INSTANTIATE_TEST_SUITE_P(TestEdids, DisplayEdid, testing::ValuesIn(kDisplays),
                         [](const testing::TestParamInfo<DisplayCase>& info) {
                           std::string n = *info.param.edid ? info.param.edid : "none";
                           for (char& ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

// ---- Frame packing from the EDID (Xorg with the dummy driver) ---------------

// The lines `xrandr --verbose` gives of the mode that the program with pid
// added at size; "" when there is none.
std::string AddedMode(pid_t pid, const std::string& size) {
  const std::string xrandr = RunCommand("xrandr --verbose");
  const size_t at = xrandr.find("stereotest-" + std::to_string(pid) + "-" + size + " (0x");
  return at == std::string::npos ? "" : xrandr.substr(at, xrandr.find("\nDUMMY", at) - at);
}

// The 1080p24 packed frame: the left eye's 1920x1080 on top, 45 black rows,
// the right eye's below; each eye's 640x480 picture scaled to its area.
bool PackedPicture(std::string* why) {
  return support::WaitUntil(
      "the 1080p24 packed frame", support::kStartLimit,
      [&] {
        support::Shot shot;
        if (support::GrabScreen(&shot, why) && shot.width == 1920 && shot.height == 2205) {
          const Rgb top = shot.At(2, 540), gap = shot.At(2, 1102), bottom = shot.At(2, 1665);
          if (top == support::kDarkRed && gap == Rgb{0, 0, 0} && bottom == support::kDarkBlue)
            return true;
          *why = "at 2,540 " + ToString(top) + ", at 2,1102 " + ToString(gap) + ", at 2,1665 " +
                 ToString(bottom);
        }
        return false;
      },
      0.2);
}

// The EDID, how the run ends, and the packed mode's clock and horizontal
// timing (xrandr --verbose's words): 1080p24's, or 1080p50's where the
// display lists frame packing at that format alone.
struct Packing {
  const char* edid;
  bool kill;
  const char* clock;
  const char* horizontal;
};

class FramePackingFromEdid : public testing::TestWithParam<Packing> {};

TEST_P(FramePackingFromEdid, TheModeIsMadeShownAndRemoved) {
  const Packing& c = GetParam();
  const bool kill = c.kill;
  ASSERT_EQ(SetEdid(EdidBytes(c.edid)), "DUMMY0");
  ASSERT_EQ(support::CurrentMode().size, "1024x768");
  ASSERT_EQ(AddedModes(), 0) << RunCommand("xrandr");
  support::Child p;
  support::ChildOptions options;
  options.args = {"--output=frame-packing"};
  ASSERT_TRUE(p.Start(Arguments().program, options));
  EXPECT_EQ(support::WaitForMode("1920x2205", support::kStartLimit), "1920x2205") << p.err();
  // The packed timing of 1080p24: the eye's with its vertical total
  // added, the clock doubled.
  const std::string mode = AddedMode(p.pid(), "1920x2205");
  ASSERT_FALSE(mode.empty()) << RunCommand("xrandr --verbose");
  EXPECT_NE(mode.find(") " + std::string(c.clock) + " +HSync +VSync *current"), std::string::npos)
      << mode;
  EXPECT_NE(mode.find(c.horizontal), std::string::npos) << mode;
  EXPECT_NE(mode.find("v: height 2205 start 2209 end 2214 total 2250"), std::string::npos) << mode;
  std::string why;
  EXPECT_TRUE(PackedPicture(&why)) << why;
  ASSERT_TRUE(p.Running()) << p.err();
  ::kill(p.pid(), kill ? SIGKILL : SIGTERM);
  const Result r = p.Wait(20.0);
  if (!kill) {
    EXPECT_EQ(r.status, 0) << Describe(r);
  }
  // The watchdog restores after a SIGKILL, within a few seconds.
  EXPECT_EQ(support::WaitForMode("1024x768", 5.0), "1024x768") << RunCommand("xrandr");
  EXPECT_TRUE(support::WaitUntil(
      "the added modes deleted", 5.0, [] { return AddedModes() == 0; }, 0.1))
      << RunCommand("xrandr");
}

const char k1080p24[] = "h: width  1920 start 2558 end 2602 total 2750";
INSTANTIATE_TEST_SUITE_P(Ends, FramePackingFromEdid,
                         testing::Values(Packing{"tv-3d", false, "148.500MHz", k1080p24},
                                         Packing{"tv-3d", true, "148.500MHz", k1080p24},
                                         Packing{"tv-3d-fp50", false, "297.000MHz",
                                                 "h: width  1920 start 2448 end 2492 total 2640"}),
                         [](const testing::TestParamInfo<Packing>& info) {
                           std::string n = info.param.edid;
                           for (char& ch : n)
                             if (ch == '-') ch = '_';
                           return n + (info.param.kill ? "_SigKill" : "_Quit");
                         });

// An EDID without frame packing: today's refusal, and a line of what the
// EDID lists; nothing added, the desktop's mode kept.
TEST(FramePackingFromEdidRefused, SaysWhatTheEdidLists) {
  ASSERT_EQ(SetEdid(EdidBytes("hdmi-tv")), "DUMMY0");
  const Result r = RunProgram({"--output=frame-packing"});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("frame-packing: the EDID of the display on DUMMY0 lists HDMI without 3D.\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("frame-packing needs a 1280x1470 or 1920x2205 mode"), std::string::npos)
      << r.err;
  EXPECT_EQ(AddedModes(), 0);
  EXPECT_EQ(support::CurrentMode().size, "1024x768");
}

// ---- --mode picks one of the packed formats (Xorg with the dummy driver) -----

// The packed frame of width x height: the left eye's dark red in the top
// area, the black band, the right eye's dark blue below, read down the
// frame's left edge.
bool PackedPictureOf(int width, int height, std::string* why) {
  const int gap = height == 1470 ? 30 : 45, area = (height - gap) / 2;
  return support::WaitUntil(
      "the packed frame", support::kStartLimit,
      [&] {
        support::Shot shot;
        if (support::GrabScreen(&shot, why) && shot.width == width && shot.height == height) {
          const Rgb top = shot.At(2, area / 2), band = shot.At(2, area + gap / 2),
                    bottom = shot.At(2, area + gap + area / 2);
          if (top == support::kDarkRed && band == Rgb{0, 0, 0} && bottom == support::kDarkBlue)
            return true;
          *why =
              "top " + ToString(top) + ", band " + ToString(band) + ", bottom " + ToString(bottom);
        } else if (why->empty()) {
          *why = "the screen is " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
        }
        return false;
      },
      0.2);
}

// The EDID, the --mode, and the packed mode made for it as xrandr
// --verbose reads it back: size, clock, horizontal and vertical timing,
// rate.
struct PackedAtMode {
  const char* edid;
  const char* mode;
  int width, height;
  const char* clock;
  const char* horizontal;
  const char* vertical;
  const char* rate;
  // A mode of the packed size at another rate added by hand first (its
  // xrandr --newmode line), which must be left where it is; none when null.
  const char* byHand = nullptr;
};

const char k720v[] = "v: height 1470 start 1475 end 1480 total 1500";
const char k1080v[] = "v: height 2205 start 2209 end 2214 total 2250";

const PackedAtMode kPackedAtModes[] = {
    {"tv-3d", "1280x720@50", 1280, 1470, "148.500MHz",
     "h: width  1280 start 1720 end 1760 total 1980", k720v, "50.00Hz"},
    // WxH alone: the fastest rate listed at that size.
    {"tv-3d", "1280x720", 1280, 1470, "148.500MHz", "h: width  1280 start 1390 end 1430 total 1650",
     k720v, "60.00Hz"},
    {"tv-3d", "1920x1080@24", 1920, 2205, "148.500MHz",
     "h: width  1920 start 2558 end 2602 total 2750", k1080v, "24.00Hz"},
    // Listed after the preferred ones, and the faster of its size.
    {"tv-3d-detail", "1920x1080", 1920, 2205, "297.000MHz",
     "h: width  1920 start 2448 end 2492 total 2640", k1080v, "50.00Hz"},
    // 720p60's packed mode added by hand: 720p50's made beside it.
    {"tv-3d", "1280x720@50", 1280, 1470, "148.500MHz",
     "h: width  1280 start 1720 end 1760 total 1980", k720v, "50.00Hz",
     "1280x1470 148.50 1280 1390 1430 1650 1470 1475 1480 1500 +hsync +vsync"},
};

class FramePackingAtMode : public testing::TestWithParam<PackedAtMode> {};

TEST_P(FramePackingAtMode, TheListedFormatIsMadeShownAndRemoved) {
  const PackedAtMode& c = GetParam();
  ASSERT_EQ(SetEdid(EdidBytes(c.edid)), "DUMMY0");
  ASSERT_EQ(support::CurrentMode().size, "1024x768");
  ASSERT_EQ(AddedModes(), 0) << RunCommand("xrandr");
  const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
  if (c.byHand) {
    ASSERT_EQ(RunCommand("xrandr --newmode " + std::string(c.byHand) +
                         " && xrandr --addmode DUMMY0 " + size + " 2>&1; echo $?"),
              "0\n");
  }
  support::Child p;
  support::ChildOptions options;
  options.args = {"--output=frame-packing", std::string("--mode=") + c.mode};
  ASSERT_TRUE(p.Start(Arguments().program, options));
  EXPECT_EQ(support::WaitForMode(size, support::kStartLimit), size) << p.err();
  const std::string mode = AddedMode(p.pid(), size);
  ASSERT_FALSE(mode.empty()) << RunCommand("xrandr --verbose");
  EXPECT_NE(mode.find(") " + std::string(c.clock) + " +HSync +VSync *current"), std::string::npos)
      << mode;
  EXPECT_NE(mode.find(c.horizontal), std::string::npos) << mode;
  const size_t v = mode.find(c.vertical);
  ASSERT_NE(v, std::string::npos) << mode;
  EXPECT_NE(mode.substr(v, mode.find('\n', v) - v).find(c.rate), std::string::npos) << mode;
  std::string why;
  EXPECT_TRUE(PackedPictureOf(c.width, c.height, &why)) << why;
  ASSERT_TRUE(p.Running()) << p.err();
  ::kill(p.pid(), SIGTERM);
  const Result r = p.Wait(20.0);
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(support::WaitForMode("1024x768", 5.0), "1024x768") << RunCommand("xrandr");
  EXPECT_EQ(AddedModes(), 0) << RunCommand("xrandr");
  if (c.byHand) {
    EXPECT_NE(RunCommand("xrandr").find("   " + size + " "), std::string::npos)
        << RunCommand("xrandr");
    RunCommand("xrandr --delmode DUMMY0 " + size + "; xrandr --rmmode " + size);
  }
}

INSTANTIATE_TEST_SUITE_P(ListedFormats, FramePackingAtMode, testing::ValuesIn(kPackedAtModes),
                         [](const testing::TestParamInfo<PackedAtMode>& info) {
                           std::string n = std::string(info.param.edid) + "_" + info.param.mode +
                                           (info.param.byHand ? "_BesideOneByHand" : "");
                           for (char& ch : n)
                             if (ch == '-' || ch == '@') ch = '_';
                           return n;
                         });

// A --mode the EDID does not pack: one line naming what it does list (or
// that it lists no frame packing, and what works instead), status 1,
// nothing added, the desktop's mode kept.
struct PackedRefusal {
  const char* edid;  // "" for none
  const char* mode;
  const char* refusal;  // the refusal's words after "invalid full-screen drawable: "
  const char* listed;   // the line of what the EDID lists; "" for none
};

const PackedRefusal kPackedRefusals[] = {
    {"tv-3d", "1920x1080@60",
     "frame-packing: the display's EDID lists no packed format at --mode=1920x1080@60; it lists "
     "--mode=1920x1080@24, --mode=1280x720@60, --mode=1280x720@50; the best: stereotest "
     "--output=frame-packing.\n",
     ""},
    {"tv-3d", "800x600",
     "frame-packing: the display's EDID lists no packed format at --mode=800x600; it lists "
     "--mode=1920x1080@24, ",
     ""},
    {"hdmi-tv", "1280x720@50",
     "frame-packing takes --mode=1280x720@50 only where the display's EDID lists frame packing, "
     "and this one's lists none; top-and-bottom at that mode: stereotest --output=top-bottom "
     "--mode=1280x720.\n",
     "frame-packing: the EDID of the display on DUMMY0 lists HDMI without 3D.\n"},
    {"", "1280x720",
     "frame-packing takes --mode=1280x720 only where the display's EDID lists frame packing, and "
     "this one's lists none; top-and-bottom at that mode: stereotest --output=top-bottom "
     "--mode=1280x720.\n",
     ""},
};

class FramePackingAtModeRefused : public testing::TestWithParam<PackedRefusal> {};

TEST_P(FramePackingAtModeRefused, NamesWhatTheEdidLists) {
  const PackedRefusal& c = GetParam();
  ASSERT_EQ(SetEdid(*c.edid ? EdidBytes(c.edid) : std::vector<unsigned char>(), !*c.edid),
            "DUMMY0");
  const Result r = RunProgram({"--output=frame-packing", std::string("--mode=") + c.mode});
  EXPECT_EQ(r.status, 1) << Describe(r);
  const std::string head = "invalid full-screen drawable: ";
  const size_t at = r.err.find(head + c.refusal);
  EXPECT_NE(at, std::string::npos) << r.err;
  if (at != std::string::npos) {
    // The whole message within an error's 255 bytes.
    const size_t end = r.err.find('\n', at);
    EXPECT_LE(end - at, 255u) << r.err;
  }
  if (*c.listed) {
    EXPECT_NE(r.err.find(c.listed), std::string::npos) << r.err;
  } else {
    EXPECT_EQ(r.err.find("frame-packing: the EDID of"), std::string::npos) << r.err;
  }
  EXPECT_EQ(AddedModes(), 0) << RunCommand("xrandr");
  EXPECT_EQ(support::CurrentMode().size, "1024x768");
}

INSTANTIATE_TEST_SUITE_P(NotListed, FramePackingAtModeRefused, testing::ValuesIn(kPackedRefusals),
                         [](const testing::TestParamInfo<PackedRefusal>& info) {
                           std::string n =
                               std::string(*info.param.edid ? info.param.edid : "none") + "_" +
                               info.param.mode;
                           for (char& ch : n)
                             if (ch == '-' || ch == '@') ch = '_';
                           return n;
                         });

}  // namespace

namespace {

// An output that RandR marks non-desktop (a headset) is named as such in
// the text, though RandR reports it not connected, and in the JSON.
TEST(NonDesktop, TheDoctorNamesIt) {
  ASSERT_EQ(RunCommand("xrandr --output DUMMY1 --set non-desktop 1 2>&1; echo $?"), "0\n");
  const Result doctor = RunProgram({"--doctor"});
  const Result json = RunProgram({"--doctor", "--json"});
  RunCommand("xrandr --output DUMMY1 --set non-desktop 0");
  Result text = doctor;
  text.out = support::DoctorUnwrapped(doctor.out);
  EXPECT_NE(text.out.find("output DUMMY1: not connected, non-desktop (a headset: RandR keeps it "
                          "off the desktop, and may say it is not connected)"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find("output DUMMY2:"), std::string::npos) << text.out;
  // Kept whole: a range over a member of the parse's temporary would
  // outlive it.
  const nlohmann::json report = nlohmann::json::parse(json.out);
  for (const nlohmann::json& o : report.at("outputs"))
    EXPECT_EQ(o.at("non_desktop"), o.at("name") == "DUMMY1") << o.dump();
}

}  // namespace

namespace {

// Xvfb makes the mode but adds none to its output: one clear line, the
// made mode destroyed again, the screen as it was.
TEST(FramePackingFromEdidOnXvfb, TheServerRefusesTheModeAndNothingIsLeft) {
  ASSERT_EQ(SetEdid(EdidBytes("tv-3d")), "screen");
  const Result r = RunProgram({"--output=frame-packing"});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("the output screen refused the mode stereotest-"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("-1920x2205 (X error BadMatch"), std::string::npos) << r.err;
  EXPECT_EQ(AddedModes(), 0) << RunCommand("xrandr");
  EXPECT_EQ(support::CurrentMode().size, "640x480");
}

}  // namespace
