// The lists that are kept by hand beside the two tables, the outputs and
// the test pictures: a shell script, the manual, the README and the tests
// that name each row. What can be made from a table is made from it
// (--help, the bash completion's outputs and pictures through --help, the
// doctor's advice, the benchmark's outputs); each list here cannot be, so this test
// walks both tables and names every list that misses a row, with what the
// row's entry there would be. A row a list leaves out on purpose is named
// below with the reason, and must still be a row.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "outputs/output_table.h"
#include "test_pictures.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream file(std::string(STEREOTEST_SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The part of text from the end of the first from to the next to after it
// ("" when from is not there; to the end when to is not).
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) return "";
  const size_t start = at + from.size();
  const size_t end = text.find(to, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Every run of spaces and line ends as one space: roff's lines break
// anywhere.
std::string Flat(const std::string& text) {
  std::string flat;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t';
    if (space && !flat.empty() && flat.back() == ' ') continue;
    flat += space ? ' ' : c;
  }
  return flat;
}

// Flat, and no space after an opening brace: a case as clang-format may
// break it ("WrongCase{\n    \"column-interleaved\", ...").
std::string Tight(const std::string& text) {
  std::string tight = Flat(text);
  for (size_t at = tight.find("{ "); at != std::string::npos; at = tight.find("{ ", at))
    tight.erase(at + 1, 1);
  return tight;
}

std::string Roff(const std::string& name) {
  std::string roff;
  for (char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
  return roff;
}

// Whether text holds entry followed by one of the characters in ends (so
// that side-by-side is not found in side-by-side-full).
bool HoldsWord(const std::string& text, const std::string& entry, const std::string& ends) {
  for (size_t at = text.find(entry); at != std::string::npos; at = text.find(entry, at + 1)) {
    const size_t after = at + entry.size();
    if (after == text.size() || ends.find(text[after]) != std::string::npos) return true;
  }
  return false;
}

// One hand-kept list: where it is, its text, the entry a row has there,
// whether that entry is in the text, and the rows it leaves out on purpose.
struct HandList {
  std::string where;
  std::string text;
  std::function<std::string(const std::string& name)> entry;
  std::function<bool(const std::string& text, const std::string& entry)> holds;
  std::map<std::string, std::string> leftOut;  // row's name: why
};

// The names of the rows each list misses, one line a miss, "" for none;
// a left-out row that is no row is a miss too (the list's reason is stale).
std::string Misses(const std::vector<HandList>& lists, const std::vector<std::string>& rows,
                   const char* kind) {
  std::string misses;
  for (const HandList& list : lists) {
    if (list.text.empty()) {
      misses += list.where + ": not found\n";
      continue;
    }
    for (const std::string& name : rows) {
      if (list.leftOut.count(name)) continue;
      const std::string entry = list.entry(name);
      if (!list.holds(list.text, entry))
        misses += list.where + " misses the " + kind + " " + name + " (" + entry + ")\n";
    }
    for (const auto& out : list.leftOut)
      if (std::find(rows.begin(), rows.end(), out.first) == rows.end())
        misses += list.where + " leaves out " + out.first + ", which is no " + kind + "\n";
  }
  return misses;
}

const char* const kFix =
    "each line: a list kept by hand and the row it lacks; add the row there, or where the list "
    "leaves it out on purpose, say why in the list's leftOut here";

const auto kQuoted = [](const std::string& name) { return "\"" + name + "\""; };
const auto kContains = [](const std::string& text, const std::string& entry) {
  return text.find(entry) != std::string::npos;
};

std::vector<std::string> EmulatedOutputs() {
  int count = 0;
  const Output* rows = Outputs(&count);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i)
    if (rows[i].emulated) names.push_back(OutputName(&rows[i]));
  return names;
}

std::vector<std::string> AllOutputs() {
  int count = 0;
  const Output* rows = Outputs(&count);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(OutputName(&rows[i]));
  return names;
}

std::vector<std::string> Pictures() {
  std::vector<std::string> names;
  for (const TestPicture& picture : kTestPictures) names.push_back(picture.name);
  return names;
}

// The outputs a 640x480 Xvfb cannot show, and the tests that run them.
const std::map<std::string, std::string> kNotOnXvfb = {
    {"side-by-side-full", "a mode twice as wide; full_pairs_test.cpp on an Xvfb of that size"},
    {"top-bottom-full", "a mode twice as high; full_pairs_test.cpp on an Xvfb of that size"},
    {"dual", "two outputs; dual_test.cpp on Xorg's two"},
    {"frame-packing", "its own modes; tests/platform/agl/agl_frame_packing_test.cpp on Xorg"}};

TEST(HandKeptLists, NameEveryOutput) {
  const std::string manual = Read("docs/stereotest.1");
  const std::string readme = Read("README.md");
  std::vector<HandList> every = {
      {"docs/stereotest.1's OUTPUTS section",
       Between(manual, ".SH OUTPUTS\n", "\n.SH "),
       [](const std::string& name) { return "\n.B " + Roff(name); },
       [](const std::string& text, const std::string& entry) {
         return HoldsWord(text, entry, "\n\\");
       },
       {}},
  };
  std::vector<HandList> emulated = {
      {"README.md's table of the emulated outputs",
       Between(readme, "## Emulated stereo", "| output | other names |"),
       [](const std::string& name) { return "| `" + name + "` |"; },
       kContains,
       {}},
      {"README.md's table of the eye codes on the screen",
       Between(readme, "| value | eye codes on the screen |", "\n\n"),
       [](const std::string& name) { return "`" + name + "`"; },
       kContains,
       {{"anaglyph-green-magenta", "`-green-magenta` beside anaglyph-dubois"},
        {"anaglyph-amber-blue", "`-amber-blue` beside anaglyph-dubois"}}},
      {"tests/program/wrong_layout.cpp's wrong layouts",
       Read("tests/program/wrong_layout.cpp"),
       [](const std::string& name) { return "{\"" + name + "\", "; },
       [](const std::string& text, const std::string& entry) {
         // A row of the map, or one the copy changes by its name.
         const std::string name = entry.substr(2, entry.size() - 5);
         return kContains(text, entry) || kContains(text, "OutputNamed(\"" + name + "\")");
       },
       {{"frame-packing", "the copy leaves it alone: its mode is had on Xorg alone"}}},
      {"the presented check's wrong-layout cases (tests/program/presented_check_test.cpp, "
       "full_pairs_test.cpp, dual_test.cpp)",
       Tight(Between(Read("tests/program/presented_check_test.cpp"), "INSTANTIATE_TEST_SUITE_P(",
                     "TEST(") +
             Between(Read("tests/program/full_pairs_test.cpp"), "INSTANTIATE_TEST_SUITE_P(", "[]") +
             Between(Read("tests/program/dual_test.cpp"), "Arguments().wrongLayout", "}")),
       [](const std::string& name) { return "{\"" + name + "\""; },
       [](const std::string& text, const std::string& entry) {
         return kContains(text, entry) ||
                kContains(text, "\"STEREO_EMULATION\", " + entry.substr(1));
       },
       {{"frame-packing", "its mode is had on Xorg alone, where the copy is not run"}}},
      {"tests/program/self_check_test.cpp's outputs that pass",
       Between(Read("tests/program/self_check_test.cpp"), "Emulations, PassTest", "[]"), kQuoted,
       kContains, kNotOnXvfb},
      {"tests/program/flip_test.cpp's outputs, each flipped",
       Between(Read("tests/program/flip_test.cpp"), "const char* const kOutputs[] = {", "}"),
       kQuoted, kContains, kNotOnXvfb},
      {"scripts/pictures.sh's default shots",
       Between(Read("scripts/pictures.sh"), "set -- ", "\nfi"),
       [](const std::string& name) { return "classic:" + name; },
       [](const std::string& text, const std::string& entry) {
         return HoldsWord(text, entry, " :\\\n");
       },
       {{"frame-sequential", "a shot shows one of its two frames, whichever came last"},
        {"dual", "Xvfb has one monitor"}}},
  };
  EXPECT_EQ(Misses(every, AllOutputs(), "output") + Misses(emulated, EmulatedOutputs(), "output"),
            "")
      << kFix;
}

TEST(HandKeptLists, NameEveryPicture) {
  const std::string readme = Read("README.md");
  const std::vector<HandList> lists = {
      {"docs/stereotest.1's --picture paragraph",
       Flat(Between(Read("docs/stereotest.1"), ".BI \\-\\-picture= NAME\n", "\n.TP")),
       [](const std::string& name) {
         return Flat(kTestPictures[PictureFromName(name.c_str())].manual);
       },
       kContains,
       {}},
      {"README.md's --picture option",
       Between(readme, "| `--picture=NAME` |", "\n"),
       [](const std::string& name) { return "`" + name + "`"; },
       kContains,
       {}},
      {"README.md's Test pictures",
       Between(readme, "## Test pictures", "\n### "),
       [](const std::string& name) { return "- `" + name + "`:"; },
       kContains,
       {{"classic", "What it shows describes it"}}},
      {"scripts/pictures.sh's default shots",
       Between(Read("scripts/pictures.sh"), "set -- ", "\nfi"),
       [](const std::string& name) { return name + ":side-by-side"; },
       [](const std::string& text, const std::string& entry) {
         return HoldsWord(" " + text, " " + entry, " :\\\n");
       },
       {{"classic", "shot in every output instead"},
        {"wall", "its lines name the machine's host and display"}}},
      {"tests/program/pictures_test.cpp's crossed eyes",
       Between(Read("tests/program/pictures_test.cpp"), "CrossedEyesFailEveryPicture", "\n  }\n"),
       kQuoted,
       kContains,
       {{"classic", "tests/program/self_check_test.cpp crosses its eyes"}}},
  };
  EXPECT_EQ(Misses(lists, Pictures(), "picture"), "") << kFix;
}

}  // namespace
