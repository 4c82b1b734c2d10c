// The output table against its readers: the manual's OUTPUTS section is
// the one the table makes, each name finds its own row, every row holds
// what the presenter, the check and the mode choice call, and the parser
// and --help refuse exactly the options a row refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "options/options.h"
#include "outputs/outputs.h"

namespace {

std::vector<const Output*> AllOutputs() {
  int count = 0;
  const Output* rows = Outputs(&count);
  std::vector<const Output*> all;
  for (int i = 0; i < count; ++i) all.push_back(&rows[i]);
  return all;
}

// The manual's section from the line after its heading to the line before
// the next heading; "" when it has no such section.
std::string ManualSection(const std::string& manual, const std::string& heading) {
  const std::string start = ".SH " + heading + "\n";
  const size_t at = manual.find(start);
  if (at == std::string::npos) return "";
  const size_t from = at + start.size();
  const size_t next = manual.find("\n.SH ", from);
  return manual.substr(from, next == std::string::npos ? std::string::npos : next + 1 - from);
}

TEST(OutputTable, TheManualListsEveryOutputAsTheTableHasIt) {
  std::ifstream file(STEREOTEST_MANUAL);
  ASSERT_TRUE(file) << "cannot read " << STEREOTEST_MANUAL;
  std::stringstream manual;
  manual << file.rdbuf();
  const std::string section = ManualSection(manual.str(), "OUTPUTS");
  EXPECT_EQ(section, OutputManualSection())
      << STEREOTEST_MANUAL << ": the OUTPUTS section should read, up to the next .SH:\n"
      << OutputManualSection();
  for (const Output* output : AllOutputs()) {
    std::string roff;
    for (const char* c = OutputName(output); *c; ++c)
      roff += *c == '-' ? "\\-" : std::string(1, *c);
    // Its own name first in its tag, the others after it.
    const size_t tag = section.find("\n.B " + roff);
    ASSERT_NE(tag, std::string::npos) << OutputName(output);
    const size_t after = tag + 4 + roff.size();
    EXPECT_TRUE(section.compare(after, 1, "\n") == 0 || section.compare(after, 3, "\\fR") == 0)
        << section.substr(tag, 80);
  }
}

TEST(OutputTable, EachNameFindsItsOwnRowAndNoOther) {
  std::set<std::string> seen;
  const std::vector<const Output*> all = AllOutputs();
  for (size_t i = 0; i < all.size(); ++i) {
    const Output* output = all[i];
    ASSERT_NE(OutputName(output), nullptr);
    EXPECT_EQ(OutputIndex(output), static_cast<int>(i));
    for (const char* name : output->names) {
      if (!name) continue;
      EXPECT_TRUE(seen.insert(name).second) << name << " names two outputs";
      EXPECT_EQ(OutputNamed(name), output) << name;
    }
  }
  for (const char* unknown : {"", "side-by-sid", "side-by-side ", "quad-buffe", "sidebyside"})
    EXPECT_EQ(OutputNamed(unknown), nullptr) << "'" << unknown << "'";
  // Case is not counted.
  EXPECT_EQ(OutputNamed("Side-by-side"), OutputNamed("side-by-side"));
  EXPECT_EQ(OutputNamed("QUAD-BUFFER"), all[0]);
  EXPECT_EQ(OutputNamed(nullptr), nullptr);
}

// A row the swap, the presenter, the check or the mode choice would call
// through a null pointer, or that promises what its policy cannot keep.
TEST(OutputTable, EveryRowHoldsWhatItsReadersCall) {
  int emulated = 0;
  for (const Output* output : AllOutputs()) {
    SCOPED_TRACE(OutputName(output));
    EXPECT_GE(output->framesPerStereoFrame, 1);
    EXPECT_NE(output->manual, nullptr);
    if (!output->emulated) {
      // Real stereo: the driver presents it, and nothing is checked.
      EXPECT_EQ(output->present, nullptr);
      EXPECT_EQ(output->model, nullptr);
      EXPECT_EQ(output->framesPerStereoFrame, 1);
      continue;
    }
    ++emulated;
    EXPECT_NE(output->present, nullptr);
    EXPECT_NE(output->model, nullptr);
    const OutputModePolicy& mode = output->mode;
    if (mode.ownMode) {
      int width = 0, height = 0;
      EXPECT_TRUE(mode.ownMode(0, &width, &height));
      EXPECT_GT(width, 0);
      EXPECT_GT(height, 0);
      EXPECT_NE(mode.noOwnMode, nullptr);
      // Its own mode is not the size asked for: the eyes keep that one.
      EXPECT_EQ(output->eyes, OutputEyes::kModeAsked);
      // --mode names one of its own formats: no window to size.
      EXPECT_FALSE(mode.takesWindow);
    }
  }
  EXPECT_EQ(OutputNames(true).find("quad-buffer"), std::string::npos);
  EXPECT_EQ(static_cast<int>(AllOutputs().size()) - emulated, 1);
}

CommandLine Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "stereotest");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  CommandLine line;
  OptionsParseCommandLine(static_cast<int>(args.size()), argv.data(), nullptr, &line);
  return line;
}

// Each output with --mode, with --window, and from STEREO_EMULATION: the
// parser refuses what its row refuses and takes the rest, and --help names
// the outputs that refuse an option with that option.
TEST(OutputTable, TheParserAndHelpRefuseWhatTheRowRefuses) {
  const std::string usage = OptionsUsage();
  for (const Output* output : AllOutputs()) {
    const std::string name = OutputName(output);
    SCOPED_TRACE(name);
    const CommandLine withMode = Parse({"--output=" + name, "--mode=800x600"});
    const CommandLine withWindow = Parse({"--output=" + name, "--window"});
    EXPECT_EQ(withMode.action == CommandLine::kBad, !output->mode.takesMode) << withMode.error;
    EXPECT_EQ(withWindow.action == CommandLine::kBad, !output->mode.takesWindow)
        << withWindow.error;
    if (!output->mode.takesMode) {
      EXPECT_NE(withMode.error.find(name), std::string::npos);
    }
    // --mode=desktop goes where --mode does, but for one eye an output and
    // an output with modes of its own.
    const CommandLine withDesktop = Parse({"--output=" + name, "--mode=desktop"});
    const bool desktopRefused = withDesktop.action == CommandLine::kBad;
    EXPECT_EQ(desktopRefused, !output->mode.takesMode || output->mode.monitors == 2 ||
                                  output->mode.ownMode != nullptr)
        << withDesktop.error;
    const size_t helpLine = usage.find("Not with " + name + ":");
    EXPECT_EQ(helpLine != std::string::npos,
              !output->mode.takesMode || !output->mode.takesWindow || desktopRefused);
    if (helpLine != std::string::npos) {
      const std::string line = usage.substr(helpLine, usage.find('\n', helpLine) - helpLine);
      EXPECT_EQ(line.find("--mode") != std::string::npos, !output->mode.takesMode || desktopRefused)
          << line;
      EXPECT_EQ(line.find("--mode=desktop") != std::string::npos,
                output->mode.takesMode && desktopRefused)
          << line;
      EXPECT_EQ(line.find("--window") != std::string::npos, !output->mode.takesWindow) << line;
    }
    const CommandLine plain = Parse({"--output=" + name});
    EXPECT_EQ(plain.action, CommandLine::kRun) << plain.error;
    ASSERT_EQ(plain.variables.size(), 1u);
    EXPECT_EQ(plain.variables[0].second, output->emulated ? name : "");
  }
}

}  // namespace
