#include "program_test.h"

#include <cstdlib>

#include "process_watch.h"

namespace support {

namespace {

ProgramArguments sArguments;

}  // namespace

const ProgramArguments& Arguments() { return sArguments; }

bool ReadArguments(int argc, char** argv) {
  const struct {
    const char* prefix;
    std::string* value;
  } options[] = {{"--stereotest=", &sArguments.program},
                 {"--desktop=", &sArguments.desktop},
                 {"--server=", &sArguments.server},
                 {"--crossed-eyes=", &sArguments.crossedEyes},
                 {"--wrong-layout=", &sArguments.wrongLayout},
                 {"--right-into-left=", &sArguments.rightIntoLeft},
                 {"--wrong-picture=", &sArguments.wrongPicture},

                 {"--dropped-flip=", &sArguments.droppedFlip}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    for (const auto& option : options) {
      const std::string prefix = option.prefix;
      if (arg.compare(0, prefix.size(), prefix) == 0) *option.value = arg.substr(prefix.size());
    }
  }
  return !sArguments.program.empty();
}

Result RunProgram(const std::vector<std::string>& args, const EnvChanges& env, double limit) {
  ChildOptions options;
  options.args = args;
  options.env = env;
  return Run(Arguments().program, options, limit);
}

void ShownProgramTest::SetUp() {
  ASSERT_TRUE(x_.ok()) << "no X display to test on (DISPLAY is "
                       << (getenv("DISPLAY") ? getenv("DISPLAY") : "unset") << ")";
  desktop_ = x_.CurrentMode().size;
  if (!Arguments().desktop.empty()) {
    ASSERT_EQ(desktop_, Arguments().desktop) << "the desktop mode before the run";
  }
}

void ShownProgramTest::StartShowing(const char* emulation, const std::vector<Probe>& probes,
                                    Shot* shot) {
  ChildOptions options;
  options.env = {{"STEREO_EMULATION", emulation}};
  StartShowing(options, probes, shot);
}

void ShownProgramTest::StartShowing(const ChildOptions& options, const std::vector<Probe>& probes,
                                    Shot* shot) {
  ASSERT_TRUE(program_.Start(Arguments().program, options)) << "could not start the program";
  std::string why;
  const bool shown = WaitForPicture(x_, probes, kStartLimit, shot, &why);
  ASSERT_TRUE(shown) << why << "; mode " << x_.CurrentMode().size << "\nits messages:\n"
                     << program_.err();
  EXPECT_EQ(x_.CurrentMode().size, "640x480") << "the mode while it runs";
}

void ShownProgramTest::ExpectDesktopBack() {
  EXPECT_EQ(x_.CurrentMode().size, desktop_) << "the desktop mode after the program ended";
}

void DesktopModeKeptTest::SetUp() {
  ASSERT_EQ(CurrentMode().size, "1024x768") << "the desktop mode before the run";
}

void DesktopModeKeptTest::TearDown() {
  EXPECT_EQ(LeftOver(5.0), "") << "processes left behind";
  if (CurrentMode().size != "1024x768") {
    ADD_FAILURE() << "the desktop mode after the case: " << CurrentMode().size;
    RestoreMode("1024x768");
  }
}

}  // namespace support
