// The command line's parser over a table of command lines, and the run
// options' taking of a flag over its environment variable.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "internal.h"

namespace {

// ---- The parser ------------------------------------------------------------

struct ParseCase {
  std::vector<std::string> args;
  CommandLine::Action action;
  std::string errorPart;  // for kBad
  std::string variables;  // "NAME=value;..." for the others
};

std::string VariablesOf(const CommandLine& line) {
  std::string text;
  for (const auto& v : line.variables) text += v.first + "=" + v.second + ";";
  return text;
}

TEST(CommandLineParse, Table) {
  const ParseCase cases[] = {
      {{}, CommandLine::kRun, "", ""},
      {{"--output=side-by-side"}, CommandLine::kRun, "", "STEREO_EMULATION=side-by-side;"},
      {{"-o", "anaglyph"}, CommandLine::kRun, "", "STEREO_EMULATION=anaglyph;"},
      {{"--output", "quad-buffer"}, CommandLine::kRun, "", "STEREO_EMULATION=;"},
      {{"--out=left"}, CommandLine::kRun, "", "STEREO_EMULATION=left;"},
      // The outputs' names are the stereo part's own, all of them.
      {{"--output=checkerboard"}, CommandLine::kRun, "", "STEREO_EMULATION=checkerboard;"},
      {{"-o", "anaglyph-dubois"}, CommandLine::kRun, "", "STEREO_EMULATION=anaglyph-dubois;"},
      {{"--swap-eyes", "--no-watchdog"},
       CommandLine::kRun,
       "",
       "STEREOTEST_SWAP_EYES=1;STEREOTEST_WATCHDOG=0;"},
      {{"--check"}, CommandLine::kRun, "", "STEREOTEST_CHECK=60;"},
      {{"--check=7"}, CommandLine::kRun, "", "STEREOTEST_CHECK=7;"},
      {{"--check=999999999"}, CommandLine::kRun, "", "STEREOTEST_CHECK=999999999;"},
      {{"--doctor", "--json"}, CommandLine::kDoctor, "", ""},
      {{"-h"}, CommandLine::kHelp, "", ""},
      {{"--version"}, CommandLine::kVersion, "", ""},
      {{"--help", "--version"}, CommandLine::kHelp, "", ""},
      {{"--output=LEFT"}, CommandLine::kRun, "", "STEREO_EMULATION=left;"},
      {{"-o", "SBS"}, CommandLine::kRun, "", "STEREO_EMULATION=side-by-side;"},
      {{"--output=Stereo"}, CommandLine::kRun, "", "STEREO_EMULATION=;"},
      {{"--output=LEFTY"}, CommandLine::kBad, "--output: 'LEFTY' is not an output (did you", ""},
      {{"--output="}, CommandLine::kBad, "--output: '' is not an output", ""},
      {{"--output=left "}, CommandLine::kBad, "'left ' is not an output", ""},
      {{"--bogus"}, CommandLine::kBad, "unknown option '--bogus'", ""},
      {{"-q"}, CommandLine::kBad, "unknown option '-q'", ""},
      {{"--s"}, CommandLine::kBad, "option '--s' is ambiguous", ""},
      {{"--help=1"}, CommandLine::kBad, "option '--help' takes no value", ""},
      {{"--mode"}, CommandLine::kBad, "option '--mode' needs a value", ""},
      {{"-m"}, CommandLine::kBad, "option '-m' needs a value", ""},
      {{"--mode=640"}, CommandLine::kBad, "--mode: '640'", ""},
      {{"--mode=640x"}, CommandLine::kBad, "--mode: '640x'", ""},
      {{"--mode=-640x480"}, CommandLine::kBad, "--mode: '-640x480'", ""},
      {{"--mode=319x240"}, CommandLine::kBad, "from 320x240 to 8192x8192", ""},
      {{"--mode=320x239"}, CommandLine::kBad, "from 320x240 to 8192x8192", ""},
      {{"--mode=8193x480"}, CommandLine::kBad, "from 320x240 to 8192x8192", ""},
      {{"--mode=640x480@"}, CommandLine::kBad, "refresh rate", ""},
      {{"--mode=640x480@0"}, CommandLine::kBad, "refresh rate", ""},
      {{"--mode=640x480@1e2"}, CommandLine::kBad, "refresh rate", ""},
      {{"--mode=640x480@60x"}, CommandLine::kBad, "refresh rate", ""},
      {{"--check=0"}, CommandLine::kBad, "--check: '0'", ""},
      {{"--check=1000000000"}, CommandLine::kBad, "--check: '1000000000'", ""},
      {{"--check=+5"}, CommandLine::kBad, "--check: '+5'", ""},
      {{"--screen=-1"}, CommandLine::kBad, "--screen: '-1'", ""},
      {{"--screen=x"}, CommandLine::kBad, "--screen: 'x'", ""},
      {{"--json"}, CommandLine::kBad, "--json goes with --doctor", ""},
      {{"extra"}, CommandLine::kBad, "unexpected argument 'extra'", ""},
      {{"--output=\x1b[2J"}, CommandLine::kBad, "'\\x1B[2J' is not an output", ""},
  };
  for (const ParseCase& c : cases) {
    std::vector<char*> argv = {const_cast<char*>("stereotest")};
    std::vector<std::string> copies = c.args;
    for (std::string& a : copies) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    CommandLine line;
    CommandLineParse(static_cast<int>(argv.size()) - 1, argv.data(), nullptr, &line);
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(line.action, c.action) << shown << ": " << line.error;
    if (c.action == CommandLine::kBad)
      EXPECT_NE(line.error.find(c.errorPart), std::string::npos) << shown << ": " << line.error;
    else
      EXPECT_EQ(VariablesOf(line), c.variables) << shown;
  }
}

TEST(CommandLineParse, ModeWindowAndScreen) {
  char* argv[] = {const_cast<char*>("stereotest"),    const_cast<char*>("-m"),
                  const_cast<char*>("800x600@59.95"), const_cast<char*>("-w"),
                  const_cast<char*>("-s1"),           nullptr};
  CommandLine line;
  CommandLineParse(5, argv, nullptr, &line);
  ASSERT_EQ(line.action, CommandLine::kRun) << line.error;
  EXPECT_TRUE(line.modeGiven);
  EXPECT_EQ(line.width, 800);
  EXPECT_EQ(line.height, 600);
  EXPECT_DOUBLE_EQ(line.rate, 59.95);
  EXPECT_TRUE(line.window);
  EXPECT_EQ(line.screen, 1);
  // Parsed twice in one process: getopt's state is reset each time.
  CommandLineParse(5, argv, nullptr, &line);
  EXPECT_EQ(line.screen, 1);
}

TEST(CommandLineParse, FramePackingTakesNoModeNorWindow) {
  for (const char* option : {"--mode=800x600", "--window"}) {
    char* argv[] = {const_cast<char*>("stereotest"), const_cast<char*>(option), nullptr};
    CommandLine line;
    // The output named by the variable, as by the flag.
    CommandLineParse(2, argv, "frame-packing", &line);
    EXPECT_EQ(line.action, CommandLine::kBad) << option;
    EXPECT_NE(line.error.find("frame-packing"), std::string::npos) << line.error;
    // A flag's output wins over the variable's.
    char* withFlag[] = {const_cast<char*>("stereotest"), const_cast<char*>(option),
                        const_cast<char*>("--output=left"), nullptr};
    CommandLineParse(3, withFlag, "frame-packing", &line);
    EXPECT_EQ(line.action, CommandLine::kRun) << option << ": " << line.error;
  }
}

// A flag wins over its variable, and is taken by the same reading.
TEST(CommandLineOverride, WinsOverTheVariable) {
  setenv("STEREO_EMULATION", "left", 1);
  setenv("STEREOTEST_CHECK", "5", 1);
  PlatformReadOptions();
  EXPECT_EQ(PlatformGetOptions().emulation, OutputNamed("left"));
  EXPECT_EQ(PlatformGetOptions().checkFrame, 5);
  PlatformOverrideVariable("STEREO_EMULATION", "side-by-side");
  PlatformOverrideVariable("STEREOTEST_CHECK", "60");
  PlatformOverrideVariable("STEREOTEST_WATCHDOG", "0");
  PlatformOverrideVariable("STEREOTEST_SWAP_EYES", "1");
  EXPECT_EQ(PlatformGetOptions().emulation, OutputNamed("side-by-side"));
  EXPECT_TRUE(PlatformGetOptions().swapEyes);
  EXPECT_EQ(PlatformGetOptions().checkFrame, 60);
  EXPECT_EQ(PlatformGetOptions().watchdog, PlatformOptions::kWatchdogOff);
  // --output=quad-buffer: the empty value, real stereo only, over the
  // variable's emulation.
  PlatformOverrideVariable("STEREO_EMULATION", "");
  EXPECT_EQ(PlatformGetOptions().emulation, nullptr);
  EXPECT_EQ(PlatformGetOptions().emulationRefusal, "");
  unsetenv("STEREO_EMULATION");
  unsetenv("STEREOTEST_CHECK");
}

}  // namespace
