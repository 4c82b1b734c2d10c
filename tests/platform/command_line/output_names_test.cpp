// The names the outputs answer to besides their own, in --output and in
// STEREO_EMULATION alike and whatever their case; the nearest names that a
// refusal of an unknown one offers; and --help's list of them, in 80
// columns.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "options/options.h"
#include "outputs/outputs.h"

namespace {

// Every other name and the output it stands for, written out here rather
// than read from the table, so that a name lost from a row, or moved to
// another, shows.
struct Alias {
  const char* name;
  const char* output;
};
const Alias kAliases[] = {
    {"sbs", "side-by-side"},
    {"sbsl", "side-by-side-full"},
    {"left-right", "side-by-side-full"},
    {"abl", "top-bottom-full"},
    {"tbl", "top-bottom-full"},
    {"sbs2l", "side-by-side"},
    {"left-right-half", "side-by-side"},
    {"tab", "top-bottom"},
    {"tb", "top-bottom"},
    {"over-under", "top-bottom"},
    {"ab2l", "top-bottom"},
    {"tb2l", "top-bottom"},
    {"top-bottom-half", "top-bottom"},
    {"irl", "interleaved"},
    {"even-odd-rows", "interleaved"},
    {"icl", "column-interleaved"},
    {"chl", "checkerboard"},
    {"hdmi", "frame-packing"},
    {"hdmi-frame-pack", "frame-packing"},
    {"arcc", "anaglyph"},
    {"red-cyan", "anaglyph"},
    {"arcd", "anaglyph-dubois"},
    {"red-cyan-dubois", "anaglyph-dubois"},
    {"agmd", "anaglyph-green-magenta"},
    {"aybd", "anaglyph-amber-blue"},
    {"ml", "left"},
    {"mono-left", "left"},
    {"mr", "right"},
    {"mono-right", "right"},
    {"quad", "quad-buffer"},
    {"stereo", "quad-buffer"},
};

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// "Side-By-Side": each word's first letter upper case.
std::string Title(std::string text) {
  for (size_t i = 0; i < text.size(); ++i)
    if ((i == 0 || text[i - 1] == '-') && text[i] >= 'a' && text[i] <= 'z')
      text[i] = static_cast<char>(text[i] - 'a' + 'A');
  return text;
}

CommandLine Parse(std::vector<std::string> args, const char* emulation = nullptr) {
  args.insert(args.begin(), "stereotest");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  CommandLine line;
  OptionsParseCommandLine(static_cast<int>(args.size()), argv.data(), emulation, &line);
  return line;
}

// The run options as the environment's STEREO_EMULATION=value makes them.
// This test's process sets no command-line value, which would win.
PlatformOptions ReadVariable(const std::string& value) {
  setenv("STEREO_EMULATION", value.c_str(), 1);
  OptionsRead();
  const PlatformOptions options = CoreGetOptions();
  unsetenv("STEREO_EMULATION");
  return options;
}

TEST(OutputNames, TheTableHoldsEveryOtherNameAndNoMore) {
  std::set<std::string> listed;
  for (const Alias& alias : kAliases) listed.insert(alias.name);
  int count = 0;
  const Output* rows = Outputs(&count);
  for (int i = 0; i < count; ++i)
    for (size_t n = 1; n < sizeof rows[i].names / sizeof rows[i].names[0]; ++n) {
      if (!rows[i].names[n]) continue;
      EXPECT_EQ(listed.count(rows[i].names[n]), 1u)
          << rows[i].names[n] << " (" << OutputName(&rows[i]) << ") is not one of the names";
    }
}

// The README's table of other names: a row an output that has any, its
// names as the table has them, in its order.
TEST(OutputNames, TheReadmeListsEveryOtherName) {
  std::ifstream file(STEREOTEST_README);
  ASSERT_TRUE(file) << "cannot read " << STEREOTEST_README;
  std::stringstream readme;
  readme << file.rdbuf();
  int count = 0;
  const Output* rows = Outputs(&count);
  for (int i = 0; i < count; ++i) {
    if (!rows[i].names[1]) continue;
    std::string row = std::string("\n| `") + OutputName(&rows[i]) + "` | ";
    for (size_t n = 1; n < sizeof rows[i].names / sizeof rows[i].names[0] && rows[i].names[n]; ++n)
      row += std::string(n > 1 ? ", " : "") + "`" + rows[i].names[n] + "`";
    EXPECT_NE(readme.str().find(row), std::string::npos)
        << STEREOTEST_README << " should have a row starting:" << row;
  }
}

// Each name, as written, in upper case and with capitals, picks its output
// in --output (which hands on the output's own name), in STEREO_EMULATION
// (real quad-buffered stereo's names are refused there, as its own name
// is), and in the option checks that read the variable.
TEST(OutputNames, EveryOtherNameIsItsOutputInTheOptionAndTheVariable) {
  for (const Alias& alias : kAliases) {
    const Output* output = OutputNamed(alias.output);
    ASSERT_NE(output, nullptr) << alias.output;
    for (const std::string& name :
         {std::string(alias.name), Upper(alias.name), Title(alias.name)}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(OutputNamed(name.c_str()), output);

      const CommandLine line = Parse({"--output=" + name});
      ASSERT_EQ(line.action, CommandLine::kRun) << line.error;
      ASSERT_EQ(line.variables.size(), 1u);
      EXPECT_EQ(line.variables[0].first, "STEREO_EMULATION");
      EXPECT_EQ(line.variables[0].second, output->emulated ? alias.output : "");

      const PlatformOptions options = ReadVariable(name);
      if (output->emulated) {
        EXPECT_EQ(options.emulation, output);
        EXPECT_EQ(options.emulationRefusal, "");
      } else {
        EXPECT_EQ(options.emulation, nullptr);
        // Real stereo is the variable unset, not a name near another one.
        EXPECT_EQ(options.emulationRefusal,
                  "STEREO_EMULATION is '" + name +
                      "', real quad-buffered stereo, which needs no emulation: unset the variable "
                      "for it (unset STEREO_EMULATION)");
      }

      // The variable's output refuses the options its row refuses.
      const CommandLine withMode = Parse({"--mode=800x600"}, name.c_str());
      EXPECT_EQ(withMode.action == CommandLine::kBad, output->emulated && !output->mode.takesMode)
          << withMode.error;
    }
  }
}

// What is near no name at all but a name with a space or a letter more.
TEST(OutputNames, OnlyTheWholeNameIsTaken) {
  for (const char* name :
       {"sbs ", " sbs", "sbs2", "s", "", "quadbuffer", "mono", "hdmi-frame-packing"})
    EXPECT_EQ(OutputNamed(name), nullptr) << "'" << name << "'";
}

// Near misses and the names offered for them, by --output (every output)
// and by STEREO_EMULATION (the emulated ones).
TEST(OutputNames, ANearMissOffersTheNearestNames) {
  struct Case {
    const char* given;
    const char* option;    // what --output offers
    const char* variable;  // what STEREO_EMULATION offers
  };
  const Case cases[] = {
      {"sbx", "sbs, sbsl, abl", "sbs, sbsl, abl"},
      {"side-by-sid", "side-by-side", "side-by-side"},
      {"SIDE-BY-SID", "side-by-side", "side-by-side"},
      {"Top-Botom", "top-bottom", "top-bottom"},
      // Two neighbours swapped are one edit: fewer than the two letters of
      // ml and mr (irl is two edits from rm, and has three).
      {"lm", "ml", "ml"},
      {"RM", "mr, irl", "mr, irl"},
      {"anaglpyh", "anaglyph", "anaglyph"},
      {"anaglyph-amber-bleu", "anaglyph-amber-blue", "anaglyph-amber-blue"},
      {"frame-sequentail", "frame-sequential", "frame-sequential"},
      {"checkerbaord", "checkerboard", "checkerboard"},
      {"rigth", "right", "right"},
      {"lft", "left", "left"},
      {"left-", "left", "left"},
      {"interlaced", "interleaved", "interleaved"},
      // Real quad-buffered stereo is no value of the variable.
      {"quad-bufer", "quad-buffer", ""},
      {"stero", "stereo", ""},
      // One name an output: tb2l, not also ab2l, for top-bottom.
      {"tb3l", "tb2l, tbl, sbsl", "tb2l, tbl, sbsl"},
      {"sbs2", "sbs, sbsl", "sbs, sbsl"},
      // Ties in the table's order.
      {"mx", "ml, mr", "ml, mr"},
      {"arcx", "arcc, arcd", "arcc, arcd"},
      // Nearest first: icl (one edit) before irl (two), though interleaved
      // comes first in the table.
      {"ic", "icl, irl", "icl, irl"},
      // Five within two edits (irl, ml, mr one; icl, chl two): the three
      // nearest.
      {"mrl", "irl, ml, mr", "irl, ml, mr"},
      // A name is not offered for a guess that changes all of it.
      {"x", "", ""},
      {"xy", "", ""},
      {"", "", ""},
      {"xyz", "", ""},
      {"hdmi-frame-packing", "", ""},
  };
  const auto joined = [](const std::vector<const char*>& names) {
    std::string text;
    for (const char* name : names) text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
  };
  // The message's form of the list: "a", "a or b", "a, b or c".
  const auto said = [](const std::string& list) {
    const size_t last = list.rfind(", ");
    return last == std::string::npos ? list : list.substr(0, last) + " or " + list.substr(last + 2);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.given + "'");
    EXPECT_EQ(joined(OutputNamesNear(c.given, false)), c.option);
    EXPECT_EQ(joined(OutputNamesNear(c.given, true)), c.variable);

    const CommandLine line = Parse({std::string("--output=") + c.given});
    ASSERT_EQ(line.action, CommandLine::kBad);
    const std::string offer = *c.option ? " (did you mean " + said(c.option) + "?)" : "";
    EXPECT_EQ(line.error.find("--output: '" + std::string(c.given) + "' is not an output" + offer +
                              "; the outputs are quad-buffer, "),
              0u)
        << line.error;

    if (!*c.given) continue;  // an empty variable is real stereo
    const PlatformOptions options = ReadVariable(c.given);
    EXPECT_EQ(options.emulation, nullptr);
    const std::string variableOffer =
        *c.variable ? " (did you mean " + said(c.variable) + "?)" : "";
    EXPECT_EQ(options.emulationRefusal, "STEREO_EMULATION is '" + std::string(c.given) +
                                            "', not an emulated output" + variableOffer +
                                            "; stereotest --help and man stereotest list the "
                                            "outputs");
  }
}

// Lines of text in columns: UTF-8 characters, not bytes.
size_t Columns(const std::string& line) {
  size_t columns = 0;
  for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
  return columns;
}

TEST(OutputNames, HelpFitsEightyColumnsAndListsEveryName) {
  const std::string usage = OptionsUsage();
  std::vector<std::string> lines;
  for (size_t from = 0; from < usage.size();) {
    const size_t end = usage.find('\n', from);
    ASSERT_NE(end, std::string::npos) << "the help ends without a new line";
    lines.push_back(usage.substr(from, end - from));
    from = end + 1;
  }
  for (const std::string& line : lines)
    EXPECT_LE(Columns(line), 80u) << "a line of --help is wider than 80 columns:\n" << line;

  // Each output's entry: its line, which starts with its own name, and the
  // lines that go on from it, indented past the names.
  int count = 0;
  const Output* rows = Outputs(&count);
  for (int i = 0; i < count; ++i) {
    const std::string own = OutputName(&rows[i]);
    SCOPED_TRACE(own);
    size_t at = 0;
    while (at < lines.size() && lines[at].compare(0, own.size() + 3, "  " + own + " ") != 0 &&
           lines[at] != "  " + own)
      ++at;
    ASSERT_LT(at, lines.size()) << "no line of --help starts with the output";
    std::string entry = lines[at];
    while (at + 1 < lines.size() && lines[at + 1].compare(0, 4, "    ") == 0) entry += lines[++at];
    std::set<std::string> words;
    std::string word;
    for (char c : entry + " ") {
      if (c == ' ' || c == ',') {
        if (!word.empty()) words.insert(word);
        word.clear();
      } else {
        word += c;
      }
    }
    std::set<std::string> names;
    for (const char* name : rows[i].names)
      if (name) names.insert(name);
    EXPECT_EQ(words, names) << entry;
  }
}

}  // namespace
