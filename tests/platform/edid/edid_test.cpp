// The EDID reader on the project's test EDIDs (tests/tools/edid/
// make-edids.py): each read and compared, field by field, with what
// Debian's edid-decode prints for the same bytes; the faults' problems
// named by byte and field with what could be read still there; every cut
// of a whole EDID read without a read past its end; and the frame-packed
// timings against their modelines.
#include "edid/edid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string gEdids = STEREOTEST_TEST_EDIDS;

std::vector<unsigned char> ReadEdid(const std::string& name) {
  std::ifstream in(gEdids + "/" + name + ".bin", std::ios::binary);
  EXPECT_TRUE(in.good()) << "no test EDID " << name << " in " << gEdids;
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

Edid Parse(const std::vector<unsigned char>& bytes) {
  return EdidParse(bytes.data(), bytes.size());
}

std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// What edid-decode prints, in the fields both programs read.
struct Decoded {
  bool parsed = false;  // it printed the base block
  std::string maker, name;
  int product = -1;
  long serial = -1;
  int widthCm = 0, heightCm = 0;
  int preferredWidth = 0, preferredHeight = 0;
  double preferredMhz = 0;
  int extensions = -1;
  bool badBaseChecksum = false;
  std::vector<std::pair<int, bool>> vics;  // VIC, native
  bool hdmi = false;
  int tmds = 0;
  bool present3d = false;
  int multi = 0;
  std::set<int> structures;  // of 3D_Structure_ALL
  std::vector<int> maskVics;
  std::set<std::pair<int, int>> specific;  // VIC, 3D_Structure_X
  bool forum = false;
  int forumVersion = 0, forumTmds = 0;
  bool scdc = false, independent = false, dual = false, osd = false;
  std::string failures;  // the Failures section
};

int StructureOf(const std::string& text) {
  static const std::map<std::string, int> kNames = {
      {"Frame-packing", kEdid3dFramePacking},
      {"frame packing", kEdid3dFramePacking},
      {"Top-and-bottom", kEdid3dTopAndBottom},
      {"top-and-bottom", kEdid3dTopAndBottom},
      {"Side-by-side (half, horizontal)", kEdid3dSideBySideHalf},
      {"side-by-side, horizontal", kEdid3dSideBySideHalf},
  };
  const auto it = kNames.find(text);
  return it == kNames.end() ? -1 : it->second;
}

Decoded Decode(const std::string& name) {
  Decoded d;
  const std::string text = Run("edid-decode -c '" + gEdids + "/" + name + ".bin' 2>&1");
  std::istringstream lines(text);
  std::string line, section;
  std::smatch m;
  bool inFailures = false;
  int checksums = 0;
  while (std::getline(lines, line)) {
    if (line == "Failures:") inFailures = true;
    if (line.rfind("EDID conformity", 0) == 0) inFailures = false;
    if (inFailures) d.failures += line + "\n";
    if (std::regex_search(line, m, std::regex("^  [A-Za-z].*:$"))) section = line;
    if (std::regex_search(line, m, std::regex("Manufacturer: (\\S+)"))) {
      d.parsed = true;
      d.maker = m[1];
    }
    if (std::regex_search(line, m, std::regex("Model: (\\d+)"))) d.product = std::stoi(m[1]);
    if (std::regex_search(line, m, std::regex("Serial Number: (\\d+)"))) d.serial = std::stol(m[1]);
    if (std::regex_search(line, m, std::regex("Display Product Name: '(.*)'"))) d.name = m[1];
    if (std::regex_search(line, m, std::regex("Maximum image size: (\\d+) cm x (\\d+) cm"))) {
      d.widthCm = std::stoi(m[1]);
      d.heightCm = std::stoi(m[2]);
    }
    if (std::regex_search(line, m, std::regex("DTD 1: +(\\d+)x(\\d+)i? .* ([0-9.]+) MHz"))) {
      d.preferredWidth = std::stoi(m[1]);
      d.preferredHeight = std::stoi(m[2]);
      d.preferredMhz = std::stod(m[3]);
    }
    if (std::regex_search(line, m, std::regex("^  Extension blocks: (\\d+)")))
      d.extensions = std::stoi(m[1]);
    // The first checksum is the base block's.
    if (line.rfind("Checksum: ", 0) == 0 && checksums++ == 0)
      d.badBaseChecksum = line.find("should be") != std::string::npos;
    if (std::regex_search(line, m, std::regex("^    VIC +(\\d+):.*?( \\(native\\))?$")) &&
        section.find("Video Data Block") != std::string::npos)
      d.vics.push_back({std::stoi(m[1]), m[2].matched});
    if (line.find("Vendor-Specific Data Block (HDMI), OUI 00-0C-03") != std::string::npos)
      d.hdmi = true;
    if (std::regex_search(line, m, std::regex("Maximum TMDS clock: (\\d+) MHz")))
      d.tmds = std::stoi(m[1]);
    if (line == "      3D present") d.present3d = true;
    if (line.find("All advertised VICs are 3D-capable") != std::string::npos) d.multi = 1;
    if (line.find("3D-capable-VIC mask present") != std::string::npos) d.multi = 2;
    if (std::regex_search(line, m, std::regex("^      3D: (.*)$")))
      d.structures.insert(StructureOf(m[1]));
    if (line.find("3D VIC indices that support these capabilities") != std::string::npos)
      section = "mask";
    if (line.find("3D VIC indices with specific capabilities") != std::string::npos)
      section = "specific";
    if (section == "mask" && std::regex_search(line, m, std::regex("^        VIC +(\\d+):")))
      d.maskVics.push_back(std::stoi(m[1]));
    if (section == "specific" &&
        std::regex_search(line, m, std::regex("^        VIC +(\\d+):.*\\((.*)\\)$")))
      d.specific.insert({std::stoi(m[1]), StructureOf(m[2])});
    if (line.find("Vendor-Specific Data Block (HDMI Forum)") != std::string::npos) d.forum = true;
    if (d.forum && std::regex_search(line, m, std::regex("^    Version: (\\d+)")))
      d.forumVersion = std::stoi(m[1]);
    if (std::regex_search(line, m, std::regex("Maximum TMDS Character Rate: (\\d+) MHz")))
      d.forumTmds = std::stoi(m[1]);
    if (line.find("SCDC Present") != std::string::npos) d.scdc = true;
    if (line.find("3D Independent View") != std::string::npos) d.independent = true;
    if (line.find("3D Dual View") != std::string::npos) d.dual = true;
    if (line.find("3D OSD Disparity") != std::string::npos) d.osd = true;
  }
  // It names the extension count only when there are some.
  if (d.parsed && d.extensions < 0) d.extensions = 0;
  return d;
}

const char* const kAll[] = {"dvi-monitor", "hdmi-tv",      "tv-3d",        "tv-3d-multi",
                            "tv-3d-mask",  "tv-3d-detail", "bad-checksum", "short-block",
                            "lying-count", "tv-3d-fp50"};

class EdidDecodeAgrees : public testing::TestWithParam<const char*> {};

TEST_P(EdidDecodeAgrees, OnTheFieldsBothRead) {
  const std::string name = GetParam();
  const Edid e = Parse(ReadEdid(name));
  const Decoded d = Decode(name);
  if (!d.parsed) {
    // edid-decode refuses an EDID that is not whole blocks; the reader
    // names the cut and still reads the base block.
    EXPECT_NE(e.size % 128, 0u) << name;
    EXPECT_FALSE(e.problems.empty());
    EXPECT_EQ(e.maker, "STT");
    return;
  }
  EXPECT_EQ(e.maker, d.maker);
  EXPECT_EQ(e.product, d.product);
  EXPECT_EQ(static_cast<long>(e.serial), d.serial);
  EXPECT_EQ(e.name, d.name);
  EXPECT_EQ(e.widthCm, d.widthCm);
  EXPECT_EQ(e.heightCm, d.heightCm);
  ASSERT_TRUE(e.hasPreferred);
  EXPECT_EQ(e.preferred.width, d.preferredWidth);
  EXPECT_EQ(e.preferred.height, d.preferredHeight);
  EXPECT_NEAR(e.preferred.clockKhz / 1000.0, d.preferredMhz, 0.001);
  EXPECT_EQ(e.extensionsCounted, d.extensions);
  EXPECT_EQ(e.baseChecksum, !d.badBaseChecksum);
  std::vector<std::pair<int, bool>> vics;
  for (const EdidVideoFormat& f : e.videoFormats) vics.push_back({f.vic, f.native});
  EXPECT_EQ(vics, d.vics);
  EXPECT_EQ(e.hdmi, d.hdmi);
  EXPECT_EQ(e.hdmiMaxTmdsMhz, d.tmds);
  EXPECT_EQ(e.present3d, d.present3d);
  EXPECT_EQ(e.multi3d, d.multi);
  std::set<int> structures;
  for (int s = 0; s < 16; ++s)
    if (e.hasStructureAll && (e.structureAll >> s & 1)) structures.insert(s);
  EXPECT_EQ(structures, d.structures);
  std::vector<int> maskVics;
  for (size_t v = 0; e.hasMask && v < e.videoFormats.size() && v < 16; ++v)
    if (e.mask >> v & 1) maskVics.push_back(e.videoFormats[v].vic);
  EXPECT_EQ(maskVics, d.maskVics);
  std::set<std::pair<int, int>> specific;
  for (const EdidFormat3d& f : e.formats3d)
    if (f.source == "3D_Structure_X") specific.insert({f.vic, f.structure});
  EXPECT_EQ(specific, d.specific);
  EXPECT_EQ(e.hdmiForum, d.forum);
  EXPECT_EQ(e.hfVersion, d.forumVersion);
  EXPECT_EQ(e.hfMaxTmdsMhz, d.forumTmds);
  EXPECT_EQ(e.scdc, d.scdc);
  EXPECT_EQ(e.independentView, d.independent);
  EXPECT_EQ(e.dualView, d.dual);
  EXPECT_EQ(e.osdDisparity, d.osd);
  // A fault edid-decode fails the EDID for is one the reader names; a
  // whole EDID has no problem for either.
  EXPECT_EQ(e.problems.empty(), d.failures.find("checksum") == std::string::npos &&
                                    d.failures.find("extension block(s)") == std::string::npos)
      << name << ": edid-decode's failures:\n"
      << d.failures;
}

INSTANTIATE_TEST_SUITE_P(TestEdids, EdidDecodeAgrees, testing::ValuesIn(kAll),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

// The 3D formats each display takes, the mandatory ones included, as
// (VIC, structure); and the problem each names, by byte and field.
struct Expected {
  const char* name;
  std::set<std::pair<int, int>> formats;
  const char* problem;  // a part of the one problem; nullptr for none
};

const std::set<std::pair<int, int>> kMandatory = {
    {32, kEdid3dFramePacking},  {32, kEdid3dTopAndBottom},  {4, kEdid3dFramePacking},
    {4, kEdid3dTopAndBottom},   {19, kEdid3dFramePacking},  {19, kEdid3dTopAndBottom},
    {5, kEdid3dSideBySideHalf}, {20, kEdid3dSideBySideHalf}};

std::set<std::pair<int, int>> With(std::set<std::pair<int, int>> formats,
                                   const std::set<std::pair<int, int>>& more) {
  formats.insert(more.begin(), more.end());
  return formats;
}

std::set<std::pair<int, int>> AllListed(const std::vector<int>& structures) {
  std::set<std::pair<int, int>> formats;
  for (int vic : {16, 4, 31, 19, 32, 5, 20, 1})
    for (int s : structures) formats.insert({vic, s});
  return formats;
}

class EdidFacts : public testing::TestWithParam<Expected> {};

TEST_P(EdidFacts, FormatsAndProblems) {
  const Expected& x = GetParam();
  const Edid e = Parse(ReadEdid(x.name));
  std::set<std::pair<int, int>> formats;
  for (const EdidFormat3d& f : e.formats3d) formats.insert({f.vic, f.structure});
  EXPECT_EQ(formats, x.formats);
  if (!x.problem) {
    EXPECT_TRUE(e.problems.empty()) << e.problems.front();
  } else {
    ASSERT_EQ(e.problems.size(), 1u);
    EXPECT_NE(e.problems[0].find(x.problem), std::string::npos) << e.problems[0];
  }
}

INSTANTIATE_TEST_SUITE_P(
    TestEdids, EdidFacts,
    testing::Values(
        Expected{"dvi-monitor", {}, nullptr}, Expected{"hdmi-tv", {}, nullptr},
        Expected{"tv-3d", kMandatory, nullptr},
        Expected{"tv-3d-multi",
                 AllListed({kEdid3dFramePacking, kEdid3dTopAndBottom, kEdid3dSideBySideHalf}),
                 nullptr},
        Expected{"tv-3d-mask",
                 With(kMandatory, {{16, kEdid3dTopAndBottom}, {31, kEdid3dTopAndBottom}}), nullptr},
        Expected{"tv-3d-detail",
                 With(kMandatory, {{16, kEdid3dSideBySideHalf},
                                   {19, kEdid3dTopAndBottom},
                                   {31, kEdid3dFramePacking}}),
                 nullptr},
        Expected{"tv-3d-fp50", {{31, kEdid3dFramePacking}}, nullptr},
        // What could be read is still used: the 3D formats of each.
        Expected{"bad-checksum", kMandatory, "byte 127 (the base block's checksum)"},
        Expected{"short-block", kMandatory, "byte 200 (extension block 1): cut short"},
        Expected{"lying-count", kMandatory,
                 "byte 126 (the extension count): says 3 extension blocks, the EDID's 256 bytes "
                 "hold 1"}),
    [](const testing::TestParamInfo<Expected>& info) {
      std::string n = info.param.name;
      for (char& c : n)
        if (c == '-') c = '_';
      return n;
    });

TEST(EdidFacts, DetailAndForumFields) {
  const Edid e = Parse(ReadEdid("tv-3d-detail"));
  bool found = false;
  for (const EdidFormat3d& f : e.formats3d)
    if (f.vic == 16 && f.structure == kEdid3dSideBySideHalf) {
      found = true;
      EXPECT_EQ(f.detail, 1);
      EXPECT_EQ(f.source, "3D_Structure_X");
    }
  EXPECT_TRUE(found);
  EXPECT_TRUE(e.hdmiForum);
  EXPECT_EQ(e.hfMaxTmdsMhz, 600);
  EXPECT_EQ(e.videoFormats.front().vic, 16);
  EXPECT_TRUE(e.videoFormats.front().native);
}

// Every cut of a whole EDID: no crash and (under the sanitizers) no read
// past the end; a cut EDID always says so, and what lies before the cut is
// read as in the whole one.
TEST(EdidCuts, EveryLengthNamesTheCutAndKeepsWhatCameBefore) {
  const std::vector<unsigned char> whole = ReadEdid("tv-3d-detail");
  const Edid full = Parse(whole);
  ASSERT_TRUE(full.problems.empty());
  for (size_t n = 0; n < whole.size(); ++n) {
    // A copy of exactly n bytes, so that a read past it is one the
    // sanitizers see.
    const std::vector<unsigned char> cut(whole.begin(), whole.begin() + static_cast<long>(n));
    const Edid e = EdidParse(cut.empty() ? nullptr : cut.data(), cut.size());
    ASSERT_FALSE(e.problems.empty()) << n << " bytes";
    EXPECT_EQ(e.problems[0].rfind("byte ", 0), 0u) << e.problems[0];
    if (n >= 12) {
      EXPECT_EQ(e.maker, "STT") << n;
    }
    if (n >= 128) {
      EXPECT_TRUE(e.hasPreferred) << n;
    }
    if (n >= 128 + 4 + 9) {
      EXPECT_EQ(e.videoFormats.size(), full.videoFormats.size()) << n;
    }
    if (n >= 128 + 64) {
      EXPECT_EQ(e.formats3d.size(), full.formats3d.size()) << n;
    }
  }
}

// The HDMI block of a copy of the 3D TV with per-format details, found by
// its OUI, so that a test can spoil one of its fields.
size_t HdmiBlock(const std::vector<unsigned char>& bytes) {
  for (size_t i = 128; i + 3 < bytes.size(); ++i)
    if (bytes[i + 1] == 0x03 && bytes[i + 2] == 0x0c && bytes[i + 3] == 0x00) return i;
  ADD_FAILURE() << "no HDMI block";
  return 0;
}

struct Spoilt {
  const char* what;
  size_t offset;  // from the HDMI block's header byte
  unsigned value;
  const char* problem;
  bool hdmiRead;  // the HDMI block itself is still read
};

class EdidSpoilt : public testing::TestWithParam<Spoilt> {};

// The detail EDID's HDMI block: header, OUI (3), address (2), deep colour,
// TMDS, flags (8: HDMI_Video_present), 3D_present (9), lengths (10), then
// the 3D entries from 11.
TEST_P(EdidSpoilt, NamesTheFieldAndKeepsTheRest) {
  const Spoilt& s = GetParam();
  std::vector<unsigned char> bytes = ReadEdid("tv-3d-detail");
  const size_t at = HdmiBlock(bytes);
  bytes[at + s.offset] = static_cast<unsigned char>(s.value);
  const Edid e = Parse(bytes);
  ASSERT_GE(e.problems.size(), 1u) << s.what;
  bool named = false;
  for (const std::string& p : e.problems) named = named || p.find(s.problem) != std::string::npos;
  EXPECT_TRUE(named) << s.what << ": " << e.problems[0];
  EXPECT_EQ(e.maker, "STT");
  EXPECT_EQ(e.videoFormats.size(), 8u);
  EXPECT_EQ(e.hdmi, s.hdmiRead);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, EdidSpoilt,
    testing::Values(
        Spoilt{"the block's length past the data blocks", 0, 0x7f, "a data block's length (tag 3)",
               false},
        Spoilt{"HDMI_3D_LEN past the block", 10, 0x1f, "HDMI_VIC_LEN and HDMI_3D_LEN", true},
        Spoilt{"2D_VIC_order_X past the listed formats", 11, 0xf8, "2D_VIC_order_X", true},
        Spoilt{"a structure that needs a detail as the last byte", 14, 0x08, "3D_Detail_X", true}),
    [](const testing::TestParamInfo<Spoilt>& info) { return std::to_string(info.index); });

struct Packed {
  int vic;
  // The modeline: clock (kHz), then horizontal and vertical as xrandr
  // gives them (display, sync start, sync end, total).
  long clockKhz;
  int h[4], v[4];
};

class EdidFramePacking : public testing::TestWithParam<Packed> {};

TEST_P(EdidFramePacking, IsTheModeline) {
  const Packed& p = GetParam();
  const EdidTiming* eye = EdidCeaTiming(p.vic);
  ASSERT_NE(eye, nullptr);
  const EdidTiming t = EdidFramePacked(*eye);
  EXPECT_EQ(t.clockKhz, p.clockKhz);
  EXPECT_EQ(t.width, p.h[0]);
  EXPECT_EQ(t.width + t.hFront, p.h[1]);
  EXPECT_EQ(t.width + t.hFront + t.hSync, p.h[2]);
  EXPECT_EQ(t.hTotal, p.h[3]);
  EXPECT_EQ(t.height, p.v[0]);
  EXPECT_EQ(t.height + t.vFront, p.v[1]);
  EXPECT_EQ(t.height + t.vFront + t.vSync, p.v[2]);
  EXPECT_EQ(t.vTotal, p.v[3]);
  EXPECT_NEAR(t.Refresh(), eye->Refresh(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Vics, EdidFramePacking,
    testing::Values(Packed{32, 148500, {1920, 2558, 2602, 2750}, {2205, 2209, 2214, 2250}},
                    Packed{4, 148500, {1280, 1390, 1430, 1650}, {1470, 1475, 1480, 1500}},
                    Packed{19, 148500, {1280, 1720, 1760, 1980}, {1470, 1475, 1480, 1500}}));

}  // namespace
