// What a whole run of the program costs against the least an SDL and
// OpenGL program does to show one frame (bare_gl_window.cpp): the time
// from the start of the process to its end, measured from outside. Run it
// under an X server.
//
//   start_cost STEREOTEST BARE_GL_WINDOW [rounds [PREVIOUS_STEREOTEST]]
//
// Each round runs, in turn, the bare program, `STEREOTEST --output=left
// --check=1` (start, one checked frame, quit), the same with
// STEREOTEST_WATCHDOG=0, and `STEREOTEST --doctor`; the program's run is
// measured against the mean of the bare runs just before and after it, so
// that a machine whose speed drifts moves both alike. Two rounds of warm-up
// (the shader cache, the page cache) are not counted. Prints each run's
// median time, lowest to highest, the ratio's median (goal: at most 1.25)
// and the load average before and after. With a previous build of the
// program, each round runs its checked run too, for a before and after.
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

extern char** environ;

namespace {

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Runs argv with its output thrown away and the environment with extra
// (NAME=VALUE) added; the seconds it took, or -1 when it could not be
// started or, unless any status will do, did not end with status 0 (the
// doctor's status says what it found).
double TimeRun(const std::vector<const char*>& argv, const char* extra, bool anyStatus = false) {
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  if (extra != nullptr) env.push_back(const_cast<char*>(extra));
  env.push_back(nullptr);
  std::vector<char*> args;
  for (const char* a : argv) args.push_back(const_cast<char*>(a));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const double start = Now();
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double took = Now() - start;
  return WIFEXITED(status) && (anyStatus || WEXITSTATUS(status) == 0) ? took : -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

std::string LoadAverage() {
  FILE* file = fopen("/proc/loadavg", "r");
  char text[64] = "?";
  if (file != nullptr) {
    if (fscanf(file, "%63[^\n]", text) != 1) text[0] = 0;
    fclose(file);
  }
  return text;
}

void PrintRow(const char* what, const std::vector<double>& seconds) {
  if (seconds.empty()) {
    printf("| %s | did not run | |\n", what);
    return;
  }
  const auto range = std::minmax_element(seconds.begin(), seconds.end());
  printf("| %s | %.1f | %.1f to %.1f |\n", what, Median(seconds) * 1e3, *range.first * 1e3,
         *range.second * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: start_cost STEREOTEST BARE_GL_WINDOW [rounds [PREVIOUS_STEREOTEST]]\n");
    return 2;
  }
  const int rounds = argc > 3 ? atoi(argv[3]) : 21;
  const std::vector<const char*> bare = {argv[2]};
  const std::vector<const char*> checked = {argv[1], "--output=left", "--check=1"};
  const std::vector<const char*> doctor = {argv[1], "--doctor"};
  const char* previous = argc > 4 ? argv[4] : nullptr;
  const std::vector<const char*> previousChecked = {previous, "--output=left", "--check=1"};
  const std::string loadBefore = LoadAverage();
  std::vector<double> bares, runs, unwatched, doctors, ratios, unwatchedRatios, previousRuns,
      previousRatios;
  double before = -1;
  for (int round = -2; round < rounds; ++round) {
    if (before < 0) before = TimeRun(bare, nullptr);
    const double run = TimeRun(checked, nullptr);
    const double middle = TimeRun(bare, nullptr);
    const double off = TimeRun(checked, "STEREOTEST_WATCHDOG=0");
    const double after = TimeRun(bare, nullptr);
    const double doc = TimeRun(doctor, nullptr, true);
    const double old = previous ? TimeRun(previousChecked, nullptr) : -1;
    if (round >= 0 && before > 0 && middle > 0 && after > 0) {
      bares.push_back(middle);
      if (run > 0) {
        runs.push_back(run);
        ratios.push_back(2 * run / (before + middle));
      }
      if (off > 0) {
        unwatched.push_back(off);
        unwatchedRatios.push_back(2 * off / (middle + after));
      }
      if (doc > 0) doctors.push_back(doc);
      if (old > 0) {
        previousRuns.push_back(old);
        previousRatios.push_back(2 * old / (middle + after));
      }
    }
    before = after;
  }
  if (runs.empty()) {
    fprintf(stderr, "start_cost: the program's runs failed (is an X server there?)\n");
    return 1;
  }
  printf("| run (median of %d rounds) | ms | lowest to highest |\n", rounds);
  printf("|---|---|---|\n");
  PrintRow("bare SDL and OpenGL program", bares);
  PrintRow("--output=left --check=1", runs);
  PrintRow("the same, STEREOTEST_WATCHDOG=0", unwatched);
  PrintRow("--doctor", doctors);
  if (previous) PrintRow("--output=left --check=1, previous build", previousRuns);
  const auto range = std::minmax_element(ratios.begin(), ratios.end());
  printf(
      "--output=left --check=1 against the bare program: %.2f (%.2f to %.2f; goal at most 1.25)\n",
      Median(ratios), *range.first, *range.second);
  if (!unwatchedRatios.empty())
    printf("the same without the watchdog: %.2f\n", Median(unwatchedRatios));
  if (!previousRatios.empty()) printf("the previous build's: %.2f\n", Median(previousRatios));
  printf("load average before: %s; after: %s\n", loadBefore.c_str(), LoadAverage().c_str());
  return 0;
}
