// What each output's display takes, read from the EDID property the
// doctor's examination gathered (doctor_edid.h). Side-by-side and
// top-and-bottom reach the display as ordinary 2D frames: X sends no HDMI
// 3D signal, so the display's own 3D menu must be set to the format; frame
// packing it takes from the mode itself.
#include <algorithm>
#include <cmath>

#include "doctor/doctor_edid.h"

namespace {

// The structures the program has an output for, and the mode it runs at.
struct Shown {
  int structure;
  // The value given to --output. Both side-by-side structures map to the same output, so this
  // value alone does not tell half from full.
  const char* output;
  bool menu;  // the display's own 3D menu must be set to it
};
// Row order matters as well as content: Order returns the row's index, so moving a row changes the
// sequence in which the text, the JSON and the advice list the structures.
const Shown kShown[] = {
    {kEdid3dFramePacking, "frame-packing", false},
    {kEdid3dTopAndBottom, "top-bottom", true},
    {kEdid3dSideBySideHalf, "side-by-side", true},
    {kEdid3dSideBySideFull, "side-by-side", true},
};

// A structure without a row, such as line alternative, gives nullptr; DoctorFormats3d then leaves
// output and command empty, and the callers take an empty command to mean that no output shows it.
const Shown* ShownOf(int structure) {
  for (const Shown& s : kShown)
    if (s.structure == structure) return &s;
  return nullptr;
}

// Sort key for a structure: its row in kShown, or 100 plus its code when it has none. Line
// alternative (code 2) gives 102, so it lands after the table's rows, and structures outside the
// table keep the order of their codes.
int Order(int structure) {
  for (size_t i = 0; i < sizeof kShown / sizeof kShown[0]; ++i)
    if (kShown[i].structure == structure) return static_cast<int>(i);
  return 100 + structure;
}

// The text doubles as the grouping key in FormatsText, where the suffix keeps 1920x1080 and
// 1920x1080 interlaced apart. FormatsText also cuts at the first space to get the bare size, so
// nothing with a space may come before the suffix.
std::string SizeOf(const EdidTiming& t) {
  return std::to_string(t.width) + "x" + std::to_string(t.height) +
         (t.interlaced ? " interlaced" : "");
}

// Rounding hides the fractional rates: VIC 1 computes to 59.94 and is written as 60.
std::string Hz(double refresh) { return std::to_string(std::lround(refresh)); }

// "1920x1080 at 24 Hz, 1280x720 at 60 and 50 Hz": the sizes largest first
// (progressive before interlaced), each size's rates in the order listed.
std::string FormatsText(const std::vector<int>& vics, std::string* largest) {
  struct Group {
    std::string size;
    long pixels;
    bool interlaced;
    std::vector<std::string> rates;
  };
  std::vector<Group> groups;
  std::vector<std::string> unknown;
  for (int vic : vics) {
    const EdidTiming* t = EdidCeaTiming(vic);
    if (!t) {
      // A VIC without a timing has no size to sort by, so it is named by number and put after the
      // known sizes. It also never affects the suggested mode.
      unknown.push_back("VIC " + std::to_string(vic));
      continue;
    }
    const std::string size = SizeOf(*t);
    auto g =
        std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.size == size; });
    // insert returns an iterator to the new group, which is needed because growing the vector may
    // invalidate the old one.
    if (g == groups.end())
      g = groups.insert(groups.end(),
                        {size, static_cast<long>(t->width) * t->height, t->interlaced, {}});
    // Different VICs can share a size and a rounded rate: 2 and 3 are both 720x480 at 60 Hz, and
    // the rate is written once.
    if (std::find(g->rates.begin(), g->rates.end(), Hz(t->Refresh())) == g->rates.end())
      g->rates.push_back(Hz(t->Refresh()));
  }
  // Interlaced and progressive 1920x1080 have equal pixel counts, so the second test decides
  // between them. VICs 5, 4 and 32 give 1920x1080 at 24 Hz, then 1920x1080 interlaced at 60 Hz,
  // then 1280x720 at 60 Hz.
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    return a.pixels != b.pixels ? a.pixels > b.pixels : !a.interlaced && b.interlaced;
  });
  std::string text;
  for (const Group& g : groups) {
    std::string rates;
    for (size_t i = 0; i < g.rates.size(); ++i)
      rates += (i == 0 ? "" : i + 1 == g.rates.size() ? " and " : ", ") + g.rates[i];
    text += (text.empty() ? "" : ", ") + g.size + " at " + rates + " Hz";
  }
  for (const std::string& u : unknown) text += (text.empty() ? "" : ", ") + u;
  // The mode for --mode: the largest size, at its fastest listed rate
  // where it is progressive (the program shows no interlaced mode).
  if (largest && !groups.empty()) {
    // The sort above puts the largest size in front. When no VIC has a timing there is no group,
    // and the caller's string stays as it was.
    const Group& g = groups.front();
    *largest = g.size.substr(0, g.size.find(' '));
    if (!g.interlaced) {
      int fastest = 0;
      // The rates are compared as numbers because as text "120" would sort below "60".
      for (const std::string& r : g.rates) fastest = std::max(fastest, std::stoi(r));
      *largest += "@" + std::to_string(fastest);
    }
  }
  return text;
}

// EdidParse takes a null pointer as an empty EDID, so an output without the property can be passed
// too. Nothing is cached: each public function here that takes an X11Output parses the bytes anew.
Edid Parsed(const X11Output& out) { return EdidParse(out.edid.data(), out.edid.size()); }

std::string Problems(const Edid& edid) {
  std::string text;
  for (const std::string& p : edid.problems) text += (text.empty() ? "" : "; ") + p;
  return text;
}

}  // namespace

// Builds one entry per distinct structure, gathering its VICs with EdidVicsIn. The text, JSON and
// advice functions all work from this list, so they agree on order and commands.
std::vector<DoctorFormat3d> DoctorFormats3d(const std::string& output, const Edid& edid) {
  std::vector<int> structures;
  for (const EdidFormat3d& f : edid.formats3d)
    if (std::find(structures.begin(), structures.end(), f.structure) == structures.end())
      structures.push_back(f.structure);
  std::stable_sort(structures.begin(), structures.end(),
                   [](int a, int b) { return Order(a) < Order(b); });
  std::vector<DoctorFormat3d> formats;
  for (int s : structures) {
    DoctorFormat3d f;
    f.structure = s;
    f.name = EdidStructureName(s);
    f.vics = EdidVicsIn(edid, s);
    std::string largest;
    f.formats = FormatsText(f.vics, &largest);
    // Frame packing's mode is made from a progressive format's timing;
    // --mode picks any of them, and without it the program takes the first.
    const std::vector<const EdidTiming*> packable =
        s == kEdid3dFramePacking ? EdidPackableFormats(edid) : std::vector<const EdidTiming*>();
    const Shown* shown = ShownOf(s);
    // Frame packing listed only at interlaced formats, or at VICs without a timing, has nothing to
    // build a mode from. It then gets no command, although it still appears in the list.
    if (shown && (s != kEdid3dFramePacking || !packable.empty())) {
      f.output = shown->output;
      f.menu = shown->menu;
      // Frame packing makes its own mode; the others run at the eye's.
      if (s != kEdid3dFramePacking) f.mode = largest;
      // For top-and-bottom at VIC 32 on an output named HDMI-1 this gives "stereotest
      // --screen=HDMI-1 --output=top-bottom --mode=1920x1080@24". Without a known timing the mode
      // is empty and --mode is left out.
      f.command = "stereotest --screen=" + output + " --output=" + f.output +
                  (f.mode.empty() ? "" : " --mode=" + f.mode);
    }
    // Only frame packing fills packable, and its command carries no --mode yet, so appending one
    // cannot double it. A single format needs no list, as the plain command already takes it.
    for (size_t i = 0; packable.size() > 1 && i < packable.size(); ++i) {
      f.formatCommands.push_back(f.command + " --mode=" + EdidModeValue(*packable[i]));
      f.formatNames.push_back(SizeOf(*packable[i]) + " at " + Hz(packable[i]->Refresh()) + " Hz");
    }
    formats.push_back(f);
  }
  return formats;
}

// An empty answer means the display has 3D formats, and callers branch on that. The header test
// must come before the HDMI test: parsing stops at a bad header with hdmi still false, which would
// otherwise be reported as a DVI or DisplayPort display.
std::string DoctorWhyNo3d(const X11Output& out, const Edid& edid) {
  if (!out.hasEdid || out.edid.empty()) return "no EDID";
  if (!edid.header) return "EDID unreadable: " + Problems(edid);
  if (!edid.formats3d.empty()) return "";
  if (!edid.hdmi) return "a DVI/DisplayPort display without HDMI 3D";
  return "HDMI without 3D";
}

std::string DoctorDisplayText(const X11Output& out) {
  const Edid edid = Parsed(out);
  std::string t;
  if (out.hasEdid && !out.edid.empty() && edid.header) {
    // An unread product code is -1 and is printed as 0 here, while the JSON gives the -1 itself.
    t += "  display: " + (edid.name.empty() ? std::string("(no name)") : "\"" + edid.name + "\"") +
         ", maker " + edid.maker + ", product " + std::to_string(std::max(edid.product, 0)) + ", ";
    t += edid.widthCm > 0 && edid.heightCm > 0
             ? std::to_string(edid.widthCm) + "x" + std::to_string(edid.heightCm) + " cm"
             : std::string("no size given");
    if (edid.hdmi)
      t += ", HDMI" + (edid.hdmiMaxTmdsMhz > 0
                           ? " (TMDS clock up to " + std::to_string(edid.hdmiMaxTmdsMhz) + " MHz)"
                           : std::string());
    else
      t += ", not HDMI (DVI or DisplayPort)";
    if (edid.hdmiForum) t += ", HDMI Forum block";
    t += "\n";
    // Problems do not stop the report, since the parser keeps what it could read. With an
    // unreadable header this branch is skipped and the problems appear in the reason below
    // instead.
    if (!edid.problems.empty()) t += "  EDID problems: " + Problems(edid) + "\n";
  }
  const std::string why = DoctorWhyNo3d(out, edid);
  if (!why.empty()) return t + "  3D: none: " + why + "\n";
  const std::vector<DoctorFormat3d> formats = DoctorFormats3d(out.name, edid);
  std::string line;
  for (const DoctorFormat3d& f : formats)
    line += (line.empty() ? "" : "; ") + f.name + " " + f.formats;
  t += "  3D: " + line + "\n";
  for (const DoctorFormat3d& f : formats) {
    t += "  3D " + f.name + ": ";
    if (f.command.empty())
      t += "no output of the program shows it\n";
    else
      t += f.command + (f.menu ? " (set the display's own 3D menu to " + f.name +
                                     ": X sends the display no 3D signal)\n"
                               : std::string(" (the display takes it from the mode)\n"));
    // formatNames and formatCommands are filled in pairs by DoctorFormats3d, so one index serves
    // both.
    for (size_t i = 0; i < f.formatCommands.size(); ++i)
      t += "  3D " + f.name + " " + f.formatNames[i] + ": " + f.formatCommands[i] + "\n";
  }
  return t;
}

nlohmann::json DoctorDisplayJson(const X11Output& out) {
  const Edid edid = Parsed(out);
  nlohmann::json j;
  j["edid"] = out.hasEdid && !out.edid.empty();
  j["edid_bytes"] = out.edid.size();
  // The parser reports an empty EDID as a problem. Here the list stays empty in that case, and
  // 3d_none says "no EDID".
  j["edid_problems"] = out.edid.empty() ? std::vector<std::string>() : edid.problems;
  // Without a valid header these keys are absent rather than null, so a reader of the JSON must
  // test for them.
  if (out.hasEdid && edid.header) {
    j["name"] = edid.name;
    j["maker"] = edid.maker;
    j["product"] = edid.product;
    j["serial"] = edid.serial;
    j["width_cm"] = edid.widthCm;
    j["height_cm"] = edid.heightCm;
    j["hdmi"] = edid.hdmi;
    j["max_tmds_mhz"] = edid.hdmiMaxTmdsMhz;
    j["hdmi_forum"] = edid.hdmiForum
                          ? nlohmann::json({{"version", edid.hfVersion},
                                            {"max_tmds_character_rate_mhz", edid.hfMaxTmdsMhz},
                                            {"scdc", edid.scdc},
                                            {"independent_view", edid.independentView},
                                            {"dual_view", edid.dualView},
                                            {"osd_disparity", edid.osdDisparity}})
                          : nlohmann::json(nullptr);
    j["3d_present"] = edid.present3d;
  }
  // Set before the loop so that a display without 3D gives an empty array, not a missing key.
  j["3d"] = nlohmann::json::array();
  for (const DoctorFormat3d& f : DoctorFormats3d(out.name, edid)) {
    nlohmann::json o = {{"structure", f.name}, {"display_menu", f.menu}};
    o["format_commands"] = f.formatCommands;
    o["output"] = f.output.empty() ? nlohmann::json(nullptr) : nlohmann::json(f.output);
    o["mode"] = f.mode.empty() ? nlohmann::json(nullptr) : nlohmann::json(f.mode);
    o["command"] = f.command.empty() ? nlohmann::json(nullptr) : nlohmann::json(f.command);
    o["formats"] = nlohmann::json::array();
    for (int vic : f.vics) {
      nlohmann::json v = {{"vic", vic}};
      // A VIC outside the timing table keeps only its number, without size or rate keys.
      if (const EdidTiming* t = EdidCeaTiming(vic)) {
        v["width"] = t->width;
        v["height"] = t->height;
        v["refresh"] = std::lround(t->Refresh());
        v["interlaced"] = t->interlaced;
      }
      o["formats"].push_back(v);
    }
    j["3d"].push_back(o);
  }
  const std::string why = DoctorWhyNo3d(out, edid);
  j["3d_none"] = why.empty() ? nlohmann::json(nullptr) : nlohmann::json(why);
  return j;
}

std::string DoctorDisplayAdvice(const X11Output& out) {
  const Edid edid = Parsed(out);
  if (!DoctorWhyNo3d(out, edid).empty()) return "";
  // Commands are split by whether the display needs its menu set, so that the closing remark about
  // the menu is written once, after the menu group.
  std::string shown, menu;
  for (const DoctorFormat3d& f : DoctorFormats3d(out.name, edid)) {
    if (f.command.empty()) continue;
    if (!f.menu)
      shown += (shown.empty() ? "" : "; ") + f.command + " (" + f.name + ", from the mode)";
    else
      menu += (menu.empty() ? "" : "; ") + f.command + " (" + f.name + ")";
  }
  // Reached when the display lists 3D only in structures that have no command.
  if (shown.empty() && menu.empty()) return "";
  std::string text = "the display on " + out.name + " lists HDMI 3D: ";
  text += shown;
  if (!menu.empty())
    text += (shown.empty() ? "" : "; or ") + menu +
            ", with the display's own 3D menu set to that format";
  return text;
}
