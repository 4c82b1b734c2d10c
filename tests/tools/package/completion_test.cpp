// The bash completion (packaging/stereotest.bash-completion) run by bash
// against the built program: the outputs it offers are those the command
// line's parser takes, all of the stereo part's names among them, and the
// options it offers are those the parser takes and the manual page lists;
// the test pictures, the flips and --mode=desktop are offered as values.
// STEREOTEST_COMPLETION, STEREOTEST_PROGRAM and STEREOTEST_MANUAL name the
// files (tests/tools/package/CMakeLists.txt sets them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/command_line_values.h"
#include "core/picture_state.h"
#include "options/options.h"
#include "outputs/outputs.h"

namespace {

std::string FileNamed(const char* variable) {
  const char* path = std::getenv(variable);
  return path ? path : "";
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// What the completion offers for the words (the last one being completed),
// one reply a line. wordBreaks: COMP_WORDBREAKS, which decides whether bash
// splits "--output=si" at its "=".
std::vector<std::string> Complete(const std::vector<std::string>& words,
                                  const std::string& wordBreaks = "\"'><=;|&(:") {
  const std::string program = FileNamed("STEREOTEST_PROGRAM");
  std::string array = Quoted(program);
  for (const std::string& w : words) array += " " + Quoted(w);
  const std::string script = "COMP_WORDBREAKS=" + Quoted(wordBreaks) + "; . " +
                             Quoted(FileNamed("STEREOTEST_COMPLETION")) + "; COMP_WORDS=(" + array +
                             "); COMP_CWORD=" + std::to_string(words.size()) + "; _stereotest " +
                             Quoted(program) + "; printf '%s\\n' \"${COMPREPLY[@]}\"";
  std::istringstream out(support::RunCommand("bash -c " + Quoted(script)));
  std::vector<std::string> replies;
  for (std::string line; std::getline(out, line);)
    if (!line.empty()) replies.push_back(line);
  return replies;
}

std::set<std::string> AsSet(const std::vector<std::string>& replies) {
  return std::set<std::string>(replies.begin(), replies.end());
}

// The outputs' own names, from the table of outputs.
std::set<std::string> ProgramOutputs() {
  int count = 0;
  const Output* outputs = Outputs(&count);
  std::set<std::string> names;
  for (int i = 0; i < count; ++i) names.insert(OutputName(&outputs[i]));
  return names;
}

bool ParserTakesOutput(const std::string& name) {
  std::vector<std::string> args = {"stereotest", "--output=" + name};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  CommandLine line;
  OptionsParseCommandLine(static_cast<int>(args.size()), argv.data(), nullptr, &line);
  return line.action == CommandLine::kRun;
}

// The parser's answer to the option alone ("=" then a value for one that
// takes a value): "" when it knows the option.
std::string ParserOnOption(const std::string& option) {
  std::vector<std::string> args = {"stereotest", option};
  if (option.back() == '=') args[1] += option == "--output=" ? "left" : "1";
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  CommandLine line;
  OptionsParseCommandLine(static_cast<int>(args.size()), argv.data(), nullptr, &line);
  const bool unknown =
      line.action == CommandLine::kBad && (line.error.find("unknown option") != std::string::npos ||
                                           line.error.find("ambiguous") != std::string::npos ||
                                           line.error.find("takes no value") != std::string::npos ||
                                           line.error.find("needs a value") != std::string::npos);
  return unknown ? line.error : "";
}

TEST(Completion, OutputsAreTheParsersAndAllOfThem) {
  ASSERT_FALSE(FileNamed("STEREOTEST_PROGRAM").empty());
  const std::set<std::string> split = AsSet(Complete({"--output", "="}));
  const std::set<std::string> separate = AsSet(Complete({"-o", ""}));
  const std::set<std::string> longSeparate = AsSet(Complete({"--output", ""}));
  ASSERT_FALSE(split.empty()) << "nothing offered for --output=";
  EXPECT_EQ(separate, split);
  EXPECT_EQ(longSeparate, split);
  for (const std::string& name : split) EXPECT_TRUE(ParserTakesOutput(name)) << name;
  for (const std::string& name : ProgramOutputs())
    EXPECT_EQ(split.count(name), 1u) << name << " is not offered";
}

TEST(Completion, OutputsByTheirStart) {
  struct Case {
    std::vector<std::string> words;
    std::string wordBreaks;  // "" the default, with "="
    std::vector<std::string> offered;
  };
  const Case cases[] = {
      {{"--output", "=", "anaglyph-"},
       "",
       {"anaglyph-dubois", "anaglyph-green-magenta", "anaglyph-amber-blue"}},
      {{"--output", "=", "che"}, "", {"checkerboard"}},
      {{"-o", "fr"}, "", {"frame-packing", "frame-sequential"}},
      {{"--output", "=", "nothing"}, "", {}},
      // Bash leaves the word whole where "=" breaks no words: the reply
      // replaces it all.
      {{"--output=top"}, "\"'><;|&(:", {"--output=top-bottom", "--output=top-bottom-full"}},
      {{"--swap-eyes", "--output", "=", "quad"}, "", {"quad-buffer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back());
    const std::vector<std::string> got =
        c.wordBreaks.empty() ? Complete(c.words) : Complete(c.words, c.wordBreaks);
    EXPECT_EQ(AsSet(got), AsSet(c.offered));
  }
}

// The long options of the manual page's OPTIONS section.
std::set<std::string> ManualOptions() {
  std::ifstream file(FileNamed("STEREOTEST_MANUAL"));
  std::set<std::string> options;
  bool inOptions = false;
  // The first long option of a ".B" or ".BR" line: "\-\-" then the name,
  // each "-" in it written "\-".
  const std::string dashes = "\\-\\-";
  for (std::string line; std::getline(file, line);) {
    if (line.compare(0, 4, ".SH ") == 0) inOptions = line == ".SH OPTIONS";
    const size_t at = line.find(dashes);
    if (!inOptions || (line.compare(0, 3, ".B ") != 0 && line.compare(0, 4, ".BR ") != 0) ||
        at == std::string::npos)
      continue;
    std::string name = "--";
    for (size_t i = at + dashes.size(); i < line.size(); ++i) {
      if (line[i] >= 'a' && line[i] <= 'z') {
        name += line[i];
      } else if (line.compare(i, 2, "\\-") == 0 && i + 2 < line.size() && line[i + 2] >= 'a' &&
                 line[i + 2] <= 'z') {
        name += '-';
        ++i;
      } else {
        break;
      }
    }
    options.insert(name);
  }
  return options;
}

TEST(Completion, OptionsAreTheParsersAndTheManualsAll) {
  const std::set<std::string> offered = AsSet(Complete({"--"}));
  ASSERT_FALSE(offered.empty());
  for (const std::string& o : offered) {
    EXPECT_EQ(o.compare(0, 2, "--"), 0) << o;
    EXPECT_EQ(ParserOnOption(o), "") << o;
  }
  const std::set<std::string> manual = ManualOptions();
  ASSERT_GE(manual.size(), 2u) << "the manual's OPTIONS section was not read";
  for (const std::string& o : manual)
    EXPECT_TRUE(offered.count(o) + offered.count(o + "=") == 1) << o << " is not offered";
  // Short options too, where only "-" is typed.
  const std::set<std::string> all = AsSet(Complete({"-"}));
  for (const char* o : {"-o", "-m", "-w", "-s", "-h", "-V"}) EXPECT_EQ(all.count(o), 1u) << o;
  for (const std::string& o : all) {
    if (o.compare(0, 2, "--") == 0) continue;
    // Given its value in the same word where it takes one.
    const std::string value = o == "-o" ? "left" : o == "-m" ? "640x480" : o == "-s" ? "0" : "";
    EXPECT_EQ(ParserOnOption(o + value), "") << o;
  }
}

TEST(Completion, OptionsByTheirStart) {
  EXPECT_EQ(Complete({"--dis"}), std::vector<std::string>{"--display="});
  EXPECT_EQ(AsSet(Complete({"--do"})), (std::set<std::string>{"--doctor"}));
  EXPECT_EQ(Complete({"--nothing"}), std::vector<std::string>{});
  // Nothing is offered for a value that has no names, nor in place of one:
  // --mode's one name is desktop, a size is typed.
  EXPECT_EQ(Complete({"--mode", "="}), std::vector<std::string>{"desktop"});
  EXPECT_EQ(Complete({"--mode", "=", "64"}), std::vector<std::string>{});
  EXPECT_EQ(Complete({"--screen", ""}), std::vector<std::string>{});
}

// The parser's action for the words after the program's name.
CommandLine::Action Parsed(const std::vector<std::string>& words) {
  std::vector<std::string> args = {"stereotest"};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  CommandLine line;
  OptionsParseCommandLine(static_cast<int>(args.size()), argv.data(), nullptr, &line);
  return line.action;
}

// The test pictures' names, as the program lists them ("classic, identify,
// ... and grid").
std::set<std::string> ProgramPictures() {
  std::string names = CorePictureNames();
  std::set<std::string> pictures;
  for (const char* sep : {", ", " and "})
    for (size_t at = names.find(sep); at != std::string::npos; at = names.find(sep))
      names.replace(at, std::string(sep).size(), " ");
  std::istringstream words(names);
  for (std::string word; words >> word;) pictures.insert(word);
  return pictures;
}

// The values that have names: every test picture, the three flips and
// --mode=desktop, each taken by the parser, in each way bash gives the
// word.
TEST(Completion, NamedValuesOfPictureFlipAndMode) {
  const std::set<std::string> pictures = AsSet(Complete({"--picture", "="}));
  ASSERT_GE(ProgramPictures().size(), 5u) << CorePictureNames();
  EXPECT_EQ(pictures, ProgramPictures());
  for (const std::string& p : pictures)
    EXPECT_EQ(Parsed({"--picture=" + p}), CommandLine::kRun) << p;
  const std::set<std::string> flips = {"x", "y", "xy"};
  for (const char* option : {"--flip-left", "--flip-right"}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(AsSet(Complete({option, "="})), flips);
    EXPECT_EQ(AsSet(Complete({option, ""})), flips);
    for (const std::string& f : flips)
      EXPECT_EQ(Parsed({std::string(option) + "=" + f}), CommandLine::kRun) << f;
  }
  EXPECT_EQ(Parsed({"--mode=desktop"}), CommandLine::kRun);
  struct Case {
    std::vector<std::string> words;
    std::string wordBreaks;  // "" the default, with "="
    std::vector<std::string> offered;
  };
  const Case cases[] = {
      {{"--picture", "=", "c"}, "", {"classic", "crosstalk"}},
      {{"--picture", "id"}, "", {"identify"}},
      {{"--picture=ti"}, "\"'><;|&(:", {"--picture=timing"}},
      {{"--picture", "=", "nothing"}, "", {}},
      {{"--flip-right", "=", "x"}, "", {"x", "xy"}},
      {{"--flip-left=y"}, "\"'><;|&(:", {"--flip-left=y"}},
      {{"-m", "d"}, "", {"desktop"}},
      {{"--mode=de"}, "\"'><;|&(:", {"--mode=desktop"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back());
    const std::vector<std::string> got =
        c.wordBreaks.empty() ? Complete(c.words) : Complete(c.words, c.wordBreaks);
    EXPECT_EQ(AsSet(got), AsSet(c.offered));
  }
}

}  // namespace
