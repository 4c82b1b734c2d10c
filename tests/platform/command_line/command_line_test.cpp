// The command line's parser over a table of command lines, and the run
// options' taking of a flag over its environment variable.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/present_timing.h"
#include "options/options.h"
#include "outputs/outputs.h"
#include "stereo_picture.h"

namespace {

// ---- The parser ------------------------------------------------------------

struct ParseCase {
  // What follows the program's name; the loop below puts "stereotest" in front, so an empty list
  // stands for a bare command.
  std::vector<std::string> args;
  CommandLine::Action action;
  std::string errorPart;  // for kBad
  // Compared whole with VariablesOf, so a row with "" says that its options set no variable at
  // all.
  std::string variables;  // "NAME=value;..." for the others
};

// Keeps the pairs in the order the parser left them, so a row pins that order too: --swap-eyes
// with --no-watchdog has to read "STEREOTEST_SWAP_EYES=1;STEREOTEST_WATCHDOG=0;". An empty value
// still shows, as "STEREO_EMULATION=;", which differs from "" where nothing was set.
std::string VariablesOf(const CommandLine& line) {
  std::string text;
  for (const auto& v : line.variables) text += v.first + "=" + v.second + ";";
  return text;
}

// Each row is parsed into a fresh CommandLine with no output named by the environment (the
// nullptr). A refusal is matched by a part of its message, an accepted line by its action and its
// exact variables. What --screen and --mode store is left to the tests after this one.
TEST(OptionsParseCommandLine, Table) {
  // Limits are held from both sides where it matters: --check takes 999999999 and refuses 0 and
  // 1000000000, and 319x240 and 320x239 each fall one short in a single dimension. A new option
  // needs a row that takes it and one for each way it can be refused.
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
      {{"--screen="}, CommandLine::kBad, "--screen: '' is neither a screen number", ""},
      {{"--screen=100"}, CommandLine::kBad, "--screen: '100'", ""},
      {{"--screen", "-w"}, CommandLine::kBad, "--screen: '-w'", ""},
      {{"--screen=x"}, CommandLine::kRun, "", ""},
      {{"--mode=desktop"}, CommandLine::kRun, "", ""},
      {{"--mode=Desktop"}, CommandLine::kBad, "--mode: 'Desktop'", ""},
      {{"--mode=desktop@60"}, CommandLine::kBad, "--mode: 'desktop@60'", ""},
      {{"--mode=desktop", "--window"}, CommandLine::kBad, "--mode=desktop is full screen", ""},
      {{"-w", "-mdesktop"}, CommandLine::kBad, "--mode=desktop is full screen", ""},
      {{"--mode=desktop", "--output=frame-packing"}, CommandLine::kBad, "frame-packing", ""},
      {{"--json"}, CommandLine::kBad, "--json goes with --doctor", ""},
      {{"--analyze="}, CommandLine::kBad, "--analyze: '': it takes LEFT,RIGHT", ""},
      {{"--analyze=a.jpg,b.jpg,c.jpg"}, CommandLine::kBad, "--analyze: 'a.jpg,b.jpg,c.jpg'", ""},
      {{"--analyze=a.jpg,"}, CommandLine::kBad, "--analyze: 'a.jpg,'", ""},
      {{"--analyze=,b.jpg"}, CommandLine::kBad, "--analyze: ',b.jpg'", ""},
      {{"--analyze=l.jpg,r.jpg", "--doctor"}, CommandLine::kBad, "give one of them", ""},
      {{"--analyze=l.jpg,r.jpg", "--json"}, CommandLine::kAnalyze, "", ""},
      {{"--analyze=photo.png"}, CommandLine::kAnalyze, "", ""},
      // A name with a comma in it: --analyze-photo takes it whole.
      {{"--analyze-photo=left,1.jpg", "--analyze-photo=right,1.jpg"},
       CommandLine::kAnalyze,
       "",
       ""},
      {{"--analyze-photo=bare,1.png", "--json"}, CommandLine::kAnalyze, "", ""},
      {{"--analyze-photo="}, CommandLine::kBad, "--analyze-photo: no photo named", ""},
      {{"--analyze-photo=a", "--analyze-photo=b", "--analyze-photo=c"},
       CommandLine::kBad,
       "--analyze-photo: 'c': at most twice",
       ""},
      {{"--analyze=a.jpg,b.jpg", "--analyze-photo=c.jpg"},
       CommandLine::kBad,
       "give one of them",
       ""},
      {{"--analyze-photo=a.jpg", "--doctor"}, CommandLine::kBad, "give one of them", ""},
      {{"extra"}, CommandLine::kBad, "unexpected argument 'extra'", ""},
      {{"--output=\x1b[2J"}, CommandLine::kBad, "'\\x1B[2J' is not an output", ""},
      // The values of --picture nearest to a wrong one are offered.
      {{"--picture=idenitfy"},
       CommandLine::kBad,
       "'idenitfy' is not a picture (did you mean identify?); the pictures are",
       ""},
      {{"--picture=Grid"}, CommandLine::kBad, "'Grid' is not a picture (did you mean grid?)", ""},
      {{"--picture=timng"},
       CommandLine::kBad,
       "'timng' is not a picture (did you mean timing?)",
       ""},
      {{"--picture=3d"}, CommandLine::kBad, "'3d' is not a picture; the pictures are", ""},
  };
  for (const ParseCase& c : cases) {
    // The parser takes main's char* array, hence the cast; the literal itself must never be
    // written through it.
    std::vector<char*> argv = {const_cast<char*>("stereotest")};
    // The rows are const and argv needs pointers to writable characters. The copies have to
    // outlive the parse, and the vector must not grow once pointers into it are taken, or they
    // would dangle.
    std::vector<std::string> copies = c.args;
    // &a[0] is a terminated C string even for an empty argument, since a std::string keeps a null
    // after its last character.
    for (std::string& a : copies) argv.push_back(&a[0]);
    // Ends the array as main's argv ends, and is not counted: for {"-o", "anaglyph"} the vector
    // holds four pointers and the count passed is 3.
    argv.push_back(nullptr);
    CommandLine line;
    OptionsParseCommandLine(static_cast<int>(argv.size()) - 1, argv.data(), nullptr, &line);
    // The brackets make an argument's edges visible in a failure, as in [--output=left ] with its
    // trailing space.
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(line.action, c.action) << shown << ": " << line.error;
    // Only one of the two columns is checked for a row: the message for a refusal, the variables
    // for everything else.
    if (c.action == CommandLine::kBad)
      EXPECT_NE(line.error.find(c.errorPart), std::string::npos) << shown << ": " << line.error;
    else
      EXPECT_EQ(VariablesOf(line), c.variables) << shown;
  }
}

// Covers the short options in their different spellings: a value as the next argument (-m), no
// value (-w) and a value joined to the letter (-s1).
TEST(OptionsParseCommandLine, ModeWindowAndScreen) {
  char* argv[] = {const_cast<char*>("stereotest"),    const_cast<char*>("-m"),
                  const_cast<char*>("800x600@59.95"), const_cast<char*>("-w"),
                  const_cast<char*>("-s1"),           nullptr};
  CommandLine line;
  // Five counts the program's name, -m, its value, -w and -s1, without the closing nullptr.
  OptionsParseCommandLine(5, argv, nullptr, &line);
  // An ASSERT, so that a refusal ends the test with its message instead of a string of wrong
  // fields.
  ASSERT_EQ(line.action, CommandLine::kRun) << line.error;
  EXPECT_TRUE(line.modeGiven);
  EXPECT_EQ(line.width, 800);
  EXPECT_EQ(line.height, 600);
  EXPECT_DOUBLE_EQ(line.rate, 59.95);
  EXPECT_TRUE(line.window);
  EXPECT_EQ(line.screen, 1);
  // Parsed twice in one process: getopt's state is reset each time.
  OptionsParseCommandLine(5, argv, nullptr, &line);
  EXPECT_EQ(line.screen, 1);
}

// --screen holds a number or a name, --mode a size or the desktop's; the
// last of each wins.
TEST(OptionsParseCommandLine, ScreenByNameAndTheDesktopsMode) {
  struct Case {
    std::vector<std::string> args;
    // -1 where no screen number was given, whether there was a name or no --screen at all.
    int screen;
    std::string screenName;
    // Never both true in a row: a later --mode undoes what the earlier one set, in either order.
    bool desktop, modeGiven;
  };
  // Digits alone make a number, so "07" is screen 7, while "1x" is kept whole as a name. A number
  // after a name empties the name, and a name after a number puts the number back to -1. Control
  // characters in a name are stored as given.
  const Case cases[] = {
      {{"--screen=DUMMY1"}, -1, "DUMMY1", false, false},
      {{"-s", "HDMI-1"}, -1, "HDMI-1", false, false},
      {{"--screen=0"}, 0, "", false, false},
      {{"--screen=07"}, 7, "", false, false},
      {{"--screen=1x"}, -1, "1x", false, false},
      {{"--screen=a b\x1b"}, -1, "a b\x1b", false, false},
      {{"--screen=DP-2", "--screen=1"}, 1, "", false, false},
      {{"--screen=1", "--screen=DP-2"}, -1, "DP-2", false, false},
      {{"--mode=desktop"}, -1, "", true, false},
      {{"-m", "desktop", "-sDUMMY0"}, -1, "DUMMY0", true, false},
      {{"--mode=800x600", "--mode=desktop"}, -1, "", true, false},
      {{"--mode=desktop", "--mode=800x600"}, -1, "", false, true},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv = {const_cast<char*>("stereotest")};
    std::vector<std::string> copies = c.args;
    for (std::string& a : copies) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    CommandLine line;
    OptionsParseCommandLine(static_cast<int>(argv.size()) - 1, argv.data(), nullptr, &line);
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    // Ends the whole test at the first row refused, so the rows after it are not tried in that
    // run.
    ASSERT_EQ(line.action, CommandLine::kRun) << shown << ": " << line.error;
    EXPECT_EQ(line.screen, c.screen) << shown;
    EXPECT_EQ(line.screenName, c.screenName) << shown;
    EXPECT_EQ(line.desktop, c.desktop) << shown;
    EXPECT_EQ(line.modeGiven, c.modeGiven) << shown;
  }
}

// Frame packing takes --mode=WxH[@HZ] (the packed format is chosen from the
// EDID at set-up), never --mode=desktop nor --window.
TEST(OptionsParseCommandLine, FramePackingTakesNoModeNorWindow) {
  struct Case {
    const char* option;
    bool taken;
    // "" for the options that are taken, which the search below finds in any string.
    const char* error;  // a part of the refusal
  };
  const Case cases[] = {
      {"--mode=1280x720@50", true, ""},
      {"--mode=1920x1080", true, ""},
      {"--mode=800x600", true, ""},
      {"--mode=desktop", false, "chooses its own mode; it takes --mode=WxH[@HZ]"},
      {"--window", false, "chooses its own mode; it takes no --window"},
  };
  // Each option is tried with frame packing named by the variable, then by the flag under its
  // other name hdmi, and last with a flag that names another output instead.
  for (const Case& c : cases) {
    char* argv[] = {const_cast<char*>("stereotest"), const_cast<char*>(c.option), nullptr};
    CommandLine line;
    // The output named by the variable, as by the flag.
    OptionsParseCommandLine(2, argv, "frame-packing", &line);
    EXPECT_EQ(line.action, c.taken ? CommandLine::kRun : CommandLine::kBad)
        << c.option << ": " << line.error;
    // For a taken option this always holds, since find("") gives 0; it tests something only for
    // the refused ones.
    EXPECT_NE(line.error.find(c.error), std::string::npos) << c.option << ": " << line.error;
    // The refusal has to name the output, because here it came from the environment and is nowhere
    // on the command line.
    if (!c.taken) {
      EXPECT_NE(line.error.find("frame-packing"), std::string::npos) << line.error;
    }
    char* withFlag[] = {const_cast<char*>("stereotest"), const_cast<char*>("--output=hdmi"),
                        const_cast<char*>(c.option), nullptr};
    // The output comes before the option here and after it in overFlag, so the verdict must not
    // depend on which is read first. The same CommandLine is passed again, so these checks also
    // need each parse to set the action anew.
    OptionsParseCommandLine(3, withFlag, nullptr, &line);
    EXPECT_EQ(line.action, c.taken ? CommandLine::kRun : CommandLine::kBad)
        << "--output=hdmi " << c.option << ": " << line.error;
    // Every option taken here is a --mode=WxH, so the size must have been kept and not dropped for
    // frame packing.
    if (c.taken) {
      EXPECT_TRUE(line.modeGiven) << c.option;
    }
    // A flag's output wins over the variable's.
    char* overFlag[] = {const_cast<char*>("stereotest"), const_cast<char*>(c.option),
                        const_cast<char*>("--output=left"), nullptr};
    // For --mode=desktop and --window, line arrives as kBad from the parse before and has to leave
    // as kRun. Refusing the option as soon as it is read, before --output=left is seen, would fail
    // here.
    OptionsParseCommandLine(3, overFlag, "frame-packing", &line);
    EXPECT_EQ(line.action, CommandLine::kRun) << c.option << ": " << line.error;
  }
}

// A flag wins over its variable, and is taken by the same reading.
TEST(CommandLineOverride, WinsOverTheVariable) {
  // Has to come before OptionsRead, which takes the values from the environment.
  setenv("STEREO_EMULATION", "left", 1);
  setenv("STEREOTEST_CHECK", "5", 1);
  OptionsRead();
  // The starting point: both variables were read, so the changes checked below can only come from
  // the overrides.
  EXPECT_EQ(CoreGetOptions().emulation, OutputNamed("left"));
  EXPECT_EQ(CoreGetOptions().checkFrame, 5);
  // No second OptionsRead follows; an override has to show in CoreGetOptions by itself.
  OptionsOverrideVariable("STEREO_EMULATION", "side-by-side");
  OptionsOverrideVariable("STEREOTEST_CHECK", "60");
  OptionsOverrideVariable("STEREOTEST_WATCHDOG", "0");
  OptionsOverrideVariable("STEREOTEST_SWAP_EYES", "1");
  EXPECT_EQ(CoreGetOptions().emulation, OutputNamed("side-by-side"));
  EXPECT_TRUE(CoreGetOptions().swapEyes);
  EXPECT_EQ(CoreGetOptions().checkFrame, 60);
  EXPECT_EQ(CoreGetOptions().watchdog, PlatformOptions::kWatchdogOff);
  // --output=quad-buffer: the empty value, real stereo only, over the
  // variable's emulation.
  OptionsOverrideVariable("STEREO_EMULATION", "");
  // A null emulation alone would not tell real stereo from a refused name, which leaves it null
  // too; the empty refusal does.
  EXPECT_EQ(CoreGetOptions().emulation, nullptr);
  EXPECT_EQ(CoreGetOptions().emulationRefusal, "");
  // The environment belongs to the whole process, so a later test that reads the options would
  // otherwise find these values.
  unsetenv("STEREO_EMULATION");
  unsetenv("STEREOTEST_CHECK");
}

// --ghostbust's three forms, its refusals, and the shortest form that
// gives the same gains back at the end.
TEST(Ghostbust, FormsAndTheExitLine) {
  struct Case {
    const char* value;
    bool ok;
    // Compared with gains[0] and gains[1], in that order.
    float lr[3], rl[3];
    // The text expected back from the gains, always with two decimals; "" in the refused rows,
    // where it is not looked at.
    const char* option;
  };
  // One number fills all six gains, A,B fills one row with each, and A:B:C,D:E:F gives each its
  // own. Both sides of the comma must have the same form, so "0.1:0.2:0.3,0.4" is refused. The
  // range includes its ends: "1" is taken, "1.01" and "-0.1" are not.
  const Case cases[] = {
      {"0.1", true, {0.1f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.1f}, "--ghostbust=0.10"},
      {"0.05,0.2", true, {0.05f, 0.05f, 0.05f}, {0.2f, 0.2f, 0.2f}, "--ghostbust=0.05,0.20"},
      {"0.1:0.2:0.3,0:0.05:1",
       true,
       {0.1f, 0.2f, 0.3f},
       {0, 0.05f, 1},
       "--ghostbust=0.10:0.20:0.30,0.00:0.05:1.00"},
      {"1", true, {1, 1, 1}, {1, 1, 1}, "--ghostbust=1.00"},
      {"", false, {}, {}, ""},
      {"1.01", false, {}, {}, ""},
      {"0.1,", false, {}, {}, ""},
      {"0.1:0.2,0.3", false, {}, {}, ""},
      {"0.1:0.2:0.3", false, {}, {}, ""},
      {"0.1:0.2:0.3,0.4", false, {}, {}, ""},
      {"-0.1", false, {}, {}, ""},
      {"0.1,0.2,0.3", false, {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    float gains[2][3] = {};
    EXPECT_EQ(CorePictureReadGhostbust(c.value, gains), c.ok);
    // What a refused value leaves in the gains is not checked.
    if (!c.ok) continue;
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(gains[0][k], c.lr[k]);
      EXPECT_FLOAT_EQ(gains[1][k], c.rl[k]);
    }
    // The two decimals are compared as text, so "0.1" has to come back as 0.10, and equal rows
    // have to fold into a single number.
    EXPECT_EQ(CorePictureGhostbustOption(gains), c.option);
  }
}

// The gains move by 0.01 a step and stop at the ends of the range. They start at 0.99 and 0.01 so
// that one step up reaches the upper end and a few steps down reach the lower.
TEST(Ghostbust, KeysStepEveryGainWithinZeroToOne) {
  // Filled by hand, as the parser would for --ghostbust=0.99,0.01, since CorePictureStartFrom
  // needs only the result.
  CommandLine line;
  line.ghostbust = true;
  ASSERT_TRUE(CorePictureReadGhostbust("0.99,0.01", line.ghostGains));
  CorePictureStartFrom(line);
  EXPECT_TRUE(StereoLiveKeys());
  EXPECT_TRUE(StereoStepGhostGains(true));
  float lr[3], rl[3];
  ASSERT_TRUE(StereoGhostGains(lr, rl));
  EXPECT_FLOAT_EQ(lr[0], 1.0f);
  EXPECT_FLOAT_EQ(rl[2], 0.02f);
  // Still true with the first row already at 1, as the second goes on from 0.02 to 0.03.
  EXPECT_TRUE(StereoStepGhostGains(true));
  StereoGhostGains(lr, rl);
  EXPECT_FLOAT_EQ(lr[1], 1.0f) << "kept at 1";
  // From 1.00 and 0.03, five steps down give 0.95 and 0. A step cut off at 1 must not be
  // remembered: without the limit the first row would have reached 1.01 and come back to 0.96.
  for (int i = 0; i < 5; ++i) StereoStepGhostGains(false);
  StereoGhostGains(lr, rl);
  EXPECT_FLOAT_EQ(lr[0], 0.95f);
  EXPECT_FLOAT_EQ(rl[0], 0.0f) << "kept at 0";
  // Without --ghostbust the keys change nothing.
  CorePictureStartFrom(CommandLine());
  EXPECT_FALSE(StereoStepGhostGains(true));
  EXPECT_FALSE(StereoGhostGains(lr, rl));
  EXPECT_FALSE(StereoLiveKeys());
}

// The missed refreshes from a scripted refresh counter that skips, and from
// the swaps' times where there is no counter.
TEST(Timing, MissedRefreshesCountedExactly) {
  struct Case {
    const char* name;
    double rate;
    // Refreshes a frame takes, and the swap interval. Their product is the distance expected
    // between two swaps, with an interval of -1 counting as 1.
    int perFrame, interval;
    std::vector<std::pair<double, int64_t>> swaps;  // time, count (-1: none)
    // 1 when the refresh counter was used, 2 when the swaps' times were, 0 when neither could be.
    int source;
    // -1 when there is no source, which is not the same as 0, none missed.
    long missed;
  };
  // Each gap between swaps adds what it has beyond the expected distance. Counts 10, 11, 13, 14,
  // 18 are gaps of 1, 2, 1 and 4, so 0+1+0+3 = 4 missed. At two refreshes a frame, 0, 2, 5, 7
  // misses 1. By time at 100 Hz, the 0.03 s from 0.02 to 0.05 is three refreshes, so 2 missed. A
  // counter needs no rate; times need one, and an interval other than 0.
  const Case cases[] = {
      {"counter, every refresh", 60, 1, 1, {{0, 10}, {0.1, 11}, {0.2, 12}, {0.3, 13}}, 1, 0},
      {"counter skipping", 60, 1, 1, {{0, 10}, {0.1, 11}, {0.2, 13}, {0.3, 14}, {0.4, 18}}, 1, 4},
      {"counter, frame-sequential", 120, 2, -1, {{0, 0}, {0.1, 2}, {0.2, 5}, {0.3, 7}}, 1, 1},
      {"counter, interval 2", 60, 1, 2, {{0, 0}, {0.1, 2}, {0.2, 4}, {0.3, 7}}, 1, 1},
      {"counter, no rate", 0, 1, 1, {{0, 100}, {0.1, 103}}, 1, 2},
      {"swap times", 100, 1, 1, {{0, -1}, {0.01, -1}, {0.02, -1}, {0.05, -1}}, 2, 2},
      {"neither", 0, 1, 1, {{0, -1}, {0.5, -1}}, 0, -1},
      {"swap times with interval 0", 100, 1, 0, {{0, -1}, {0.5, -1}}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts the count over for each row, so nothing carries over from the one before. The last
    // two arguments are given the same interval, so no row covers them differing.
    CoreTimingStart(c.rate, c.perFrame, c.interval, c.interval);
    // The second argument says whether there is a count. The test is >= 0 because 0 is a real
    // count, with which two of the rows begin.
    for (const auto& swap : c.swaps) CoreTimingSwapped(swap.first, swap.second >= 0, swap.second);
    StereoTiming t;
    StereoGetTiming(&t);
    EXPECT_EQ(t.source, c.source);
    EXPECT_EQ(t.missed, c.missed);
    // The rate comes back as it was given, 0 included, and is not estimated from the swaps.
    EXPECT_DOUBLE_EQ(t.refreshHz, c.rate);
  }
}

}  // namespace
