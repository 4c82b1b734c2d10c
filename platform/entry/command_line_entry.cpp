// The program's reading of its command line. Linked into the program alone
// (not into the layer's library, which tests link with arguments of their
// own): the layer's main (entry.cpp) runs it before the application's,
// after the watchdog's entry, so that the application reads none and
// --help or a bad option ends the process before anything has touched the
// display. --analyze hands the
// photos to the analysis program, stereotest-photo, which links OpenCV so
// that this program does not: the one beside this program's own file, else
// the one in the folder the package installs into.
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "doctor/doctor.h"
#include "entry/entry.h"
#include "options/options.h"
#include "wall/wall.h"

#ifndef STEREOTEST_INSTALL_BINDIR
#define STEREOTEST_INSTALL_BINDIR "/usr/bin"
#endif

namespace {

std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  const std::string self(path, static_cast<size_t>(n));
  const size_t slash = self.find_last_of('/');
  return slash == std::string::npos ? "" : self.substr(0, slash);
}

[[noreturn]] void RunAnalysis(const CommandLine& line) {
  std::vector<std::string> args = {"stereotest-photo"};
  if (line.json) args.push_back("--json");
  if (line.ghostbust) args.push_back("--ghostbust=" + line.ghostText);
  // After "--": a photo's name may begin with '-'.
  if (!line.analyze.empty()) {
    args.push_back("--");
    args.push_back(line.analyze);
  }
  for (const std::string& photo : line.analyzePhotos) args.push_back("--photo=" + photo);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::fflush(stdout);
  for (const std::string& folder : {ProgramFolder(), std::string(STEREOTEST_INSTALL_BINDIR)}) {
    if (folder.empty()) continue;
    const std::string tool = folder + "/stereotest-photo";
    if (access(tool.c_str(), X_OK) == 0) execv(tool.c_str(), argv.data());
  }
  std::fprintf(stderr,
               "stereotest: --analyze needs stereotest-photo beside the program or in %s; it "
               "is built where OpenCV with its ArUco module is installed (Debian: "
               "libopencv-dev, libopencv-contrib-dev).\n",
               STEREOTEST_INSTALL_BINDIR);
  std::fflush(stderr);
  _exit(1);
}

}  // namespace

void EntryCommandLine(int argc, char** argv) {
  OptionsStartCommandLine(argc, argv);
  if (OptionsCommandLine().action == CommandLine::kAnalyze) RunAnalysis(OptionsCommandLine());
  if (OptionsCommandLine().action != CommandLine::kDoctor) return;
  const int status = WallActive() ? WallRunDoctor(DoctorMain, OptionsCommandLine().json)
                                  : DoctorMain(OptionsCommandLine().json);
  std::fflush(stdout);
  _exit(status);
}
