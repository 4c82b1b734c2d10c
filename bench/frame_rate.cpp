// Frame rate, start-up time and heap allocations of the program itself.
// The binary is the program without its main (src/main.cpp) with its swaps
// and its font build counted through --wrap, and with alloc_count.cpp
// taking over the heap. Run it under an X server with STEREO_EMULATION set.
//
//   frame_rate [seconds] [rounds]   alternates, on one context, the real
//       event loop (while (!gDone) DoEvent(), frames drawn by the render
//       timer) and a reference loop that calls DrawGL back to back with no
//       event wait and no timer, each for the given seconds (default 3,
//       3 rounds); prints both rates and the allocations per frame.
//   frame_rate --outputs [seconds] [rounds] [output...]  runs itself
//       (--reference) for each STEREO_EMULATION output (those named, else
//       every one) between two runs of left, in rounds (default 3), and
//       prints a table of each output's reference rate against left's, the
//       median of the rounds. Each run measures the reference loop for
//       about the given seconds in an odd number of quarter-second slices
//       and gives the median slice's rate. dual needs two lit outputs
//       (Xorg with the dummy driver, not Xvfb): `--outputs 1 9 dual`.
//   frame_rate --quad-buffer [seconds] [rounds]  the same for the default,
//       quad-buffered output (STEREO_EMULATION empty) against left, both
//       on the OpenGL library in use: run it on the stereo GL
//       (LD_LIBRARY_PATH, tests/tools/stereo-gl), where both can be had.
//   frame_rate --pictures [seconds] [rounds]  the same for each test
//       picture (identify, crosstalk, timing) against the classic one, on
//       the output STEREO_EMULATION names: each picture between two runs
//       of the classic picture, the reference loop drawing the picture as
//       the render timer does (DoUpdate).
//   frame_rate --startup [runs]     runs itself (--first-frame) that many
//       times (default 5) and prints the time from exec to the first frame
//       presented, and what the font build took.
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "aglString.h"
#include "alloc_count.h"
#include "app_state.h"
#include "outputs/output_table.h"
#include "platform_main.h"
#include "render.h"
#include "shell.h"
#include "stereo_picture.h"
#include "test_pictures.h"

extern char** environ;

extern "C" {
void __real_aglSwapBuffers(AGLContext ctx);
GLuint __real_BuildFontGL(AGLContext ctx, GLint fontID, Style face, GLint size);
}

namespace {

long sSwaps = 0;
// While set, the first swap at or after sPhaseEnd ends the event loop, as
// a quit would.
bool sEndLoopAtDeadline = false;
AbsoluteTime sPhaseEnd = 0;
AbsoluteTime sFirstSwapReturned = 0;
AbsoluteTime sFontNanos = 0;
AbsoluteTime sSwapNanos = 0;

double Seconds(AbsoluteTime nanos) { return static_cast<double>(nanos) / 1e9; }

struct Phase {
  long frames;
  double seconds;
  AllocCounts allocs;
  AbsoluteTime swapNanos;  // spent inside aglSwapBuffers
};

Phase Since(long s0, AbsoluteTime t0, AbsoluteTime t1, const AllocCounts& a0, AbsoluteTime w0) {
  const AllocCounts a1 = AllocCountSnapshot();
  return Phase{
      sSwaps - s0, Seconds(t1 - t0),
      AllocCounts{a1.total - a0.total, a1.mainThirdParty - a0.mainThirdParty, a1.ours - a0.ours},
      sSwapNanos - w0};
}

void Add(Phase* sum, const Phase& p) {
  sum->frames += p.frames;
  sum->seconds += p.seconds;
  sum->allocs.total += p.allocs.total;
  sum->allocs.mainThirdParty += p.allocs.mainThirdParty;
  sum->allocs.ours += p.allocs.ours;
  sum->swapNanos += p.swapNanos;
}

double Rate(const Phase& p) { return p.frames / p.seconds; }

double SwapMillis(const Phase& p) {
  return p.frames > 0 ? Seconds(p.swapNanos) * 1e3 / p.frames : 0.0;
}

Phase RunEventLoop(double seconds) {
  const AllocCounts a0 = AllocCountSnapshot();
  const long s0 = sSwaps;
  const AbsoluteTime w0 = sSwapNanos;
  const AbsoluteTime t0 = UpTime();
  sPhaseEnd = t0 + static_cast<AbsoluteTime>(seconds * 1e9);
  sEndLoopAtDeadline = true;
  while (!gDone) DoEvent();
  sEndLoopAtDeadline = false;
  gDone = false;
  return Since(s0, t0, UpTime(), a0, w0);
}

// With FRAME_RATE_PICTURE naming a test picture, the reference loop draws
// that picture as the render timer does (DoUpdate); otherwise DrawGL.
bool sDrawPicture = false;

Phase RunReference(double seconds) {
  const AllocCounts a0 = AllocCountSnapshot();
  const long s0 = sSwaps;
  const AbsoluteTime w0 = sSwapNanos;
  const AbsoluteTime t0 = UpTime();
  const AbsoluteTime end = t0 + static_cast<AbsoluteTime>(seconds * 1e9);
  AbsoluteTime now = t0;
  while (now < end) {
    if (sDrawPicture)
      DoUpdate();
    else
      DrawGL(&gRectPort);
    now = UpTime();
  }
  return Since(s0, t0, now, a0, w0);
}

void PrintAllocs(const char* name, const Phase& p) {
  const double f = p.frames > 0 ? static_cast<double>(p.frames) : 1.0;
  printf(
      "  %-10s %8.2f allocations a frame in all (%.2f in libraries on the main thread), "
      "%.4f by our own code (%ld in %ld frames)\n",
      name, p.allocs.total / f, p.allocs.mainThirdParty / f, p.allocs.ours / f, p.allocs.ours,
      p.frames);
}

int RunRates(double seconds, int rounds) {
  if (!SetUp()) {
    fprintf(stderr, "frame_rate: the display could not be set up\n");
    CleanUp();
    return 1;
  }
  // Past the first frames: the first swaps resize, the shaders are built.
  RunEventLoop(2.0);
  RunReference(2.0);
  // Rates first, with the heap left alone: attributing every allocation
  // walks the stack, which costs more than the frame itself.
  std::vector<Phase> loops, refs;
  for (int i = 0; i < rounds; ++i) {
    loops.push_back(RunEventLoop(seconds));
    refs.push_back(RunReference(seconds));
  }
  Phase loop = {0, 0, {0, 0, 0}, 0}, ref = {0, 0, {0, 0, 0}, 0};
  for (int i = 0; i < rounds; ++i) {
    printf(
        "round %d: program %7.1f frames/s (swap %.2f ms)   reference %7.1f frames/s (swap %.2f "
        "ms)\n",
        i + 1, Rate(loops[i]), SwapMillis(loops[i]), Rate(refs[i]), SwapMillis(refs[i]));
    Add(&loop, loops[i]);
    Add(&ref, refs[i]);
  }
  const double programRate = Rate(loop);
  const double referenceRate = Rate(ref);
  const double target = std::min(referenceRate, 2000.0);
  printf(
      "frame rate: program %.1f frames/s, reference %.1f frames/s: %.1f%% of min(reference, "
      "2000) = %.1f (goal 97%%)\n",
      programRate, referenceRate, 100.0 * programRate / target, target);
  AllocCountEnable(true);
  const Phase loopAllocs = RunEventLoop(seconds);
  const Phase refAllocs = RunReference(seconds);
  AllocCountEnable(false);
  printf("heap allocations in steady state:\n");
  PrintAllocs("program", loopAllocs);
  PrintAllocs("reference", refAllocs);
  if (loopAllocs.allocs.ours + refAllocs.allocs.ours > 0)
    printf("first allocation by our own code:\n%s", AllocCountFirstOursTrace());
  CleanUp();
  return 0;
}

// The child of --startup: prints when its first frame was presented.
int RunFirstFrame() {
  if (!SetUp()) {
    CleanUp();
    return 1;
  }
  while (sFirstSwapReturned == 0) DoEvent();
  printf("%llu %llu\n", static_cast<unsigned long long>(sFirstSwapReturned),
         static_cast<unsigned long long>(sFontNanos));
  fflush(stdout);
  CleanUp();
  return 0;
}

// Runs this benchmark again with one or two arguments and reads the first
// line it prints; false when it could not be run, printed nothing or did
// not end with status 0. *started, where given, is the time just before it
// was started.
bool RunSelf(const char* self, const char* option, char* value, std::string* line,
             AbsoluteTime* started) {
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* argv[] = {const_cast<char*>(self), const_cast<char*>(option), value, nullptr};
  pid_t pid = 0;
  if (started) *started = UpTime();
  const bool spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  char text[128] = "";
  FILE* in = fdopen(out[0], "r");
  const bool got = in && fgets(text, sizeof text, in) != nullptr;
  if (in) fclose(in);
  if (!spawned) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  *line = text;
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int RunStartup(const char* self, int runs) {
  std::vector<double> firstFrame, font;
  for (int i = 0; i < runs; ++i) {
    std::string line;
    AbsoluteTime start = 0;
    unsigned long long presented = 0, fontNanos = 0;
    if (!RunSelf(self, "--first-frame", nullptr, &line, &start) ||
        sscanf(line.c_str(), "%llu %llu", &presented, &fontNanos) != 2) {
      fprintf(stderr, "frame_rate: start-up run %d failed\n", i + 1);
      return 1;
    }
    firstFrame.push_back(Seconds(presented - start) * 1e3);
    font.push_back(Seconds(fontNanos) * 1e3);
  }
  std::sort(firstFrame.begin(), firstFrame.end());
  std::sort(font.begin(), font.end());
  printf(
      "start-up over %d runs: exec to first frame presented %.1f ms median (%.1f to %.1f); "
      "BuildFontGL %.1f ms median (%.1f to %.1f)\n",
      runs, firstFrame[firstFrame.size() / 2], firstFrame.front(), firstFrame.back(),
      font[font.size() / 2], font.front(), font.back());
  return 0;
}

// The child of --outputs: prints the reference loop's rate, the median of
// its slices. Another process that takes the cores for a moment (llvmpipe
// draws on all of them) slows a few slices, not the figure.
int RunReferenceOnly(double seconds) {
  if (!SetUp()) {
    CleanUp();
    return 1;
  }
  const char* picture = getenv("FRAME_RATE_PICTURE");
  if (picture && *picture) {
    const int number = PictureFromName(picture);
    if (number < 0) {
      fprintf(stderr, "frame_rate: no picture named %s\n", picture);
      CleanUp();
      return 1;
    }
    SetStereoPicture(number);
    sDrawPicture = true;
  }
  // Past the first frames: the first swaps resize, the shaders are built.
  RunReference(0.5);
  // An odd number of slices, so that the median is one of them.
  const double kSlice = 0.25;
  const long count = std::lround(seconds / kSlice) | 1;
  std::vector<double> slices;
  for (long i = 0; i < count; ++i) slices.push_back(Rate(RunReference(kSlice)));
  std::sort(slices.begin(), slices.end());
  printf("%f\n", slices[slices.size() / 2]);
  fflush(stdout);
  CleanUp();
  return 0;
}

double SpawnRate(const char* self, const char* output, double seconds) {
  setenv("STEREO_EMULATION", output, 1);
  char arg[32];
  snprintf(arg, sizeof arg, "%f", seconds);
  std::string line;
  return RunSelf(self, "--reference", arg, &line, nullptr) ? atof(line.c_str()) : -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// llvmpipe's speed on a shared machine drifts by tens of per cent within
// a minute, so each output runs between two runs of left and is measured
// against their mean, and each figure is the median of the rounds: more,
// shorter rounds follow the drift more closely than fewer, longer ones.
int RunOutputs(const char* self, double seconds, int rounds, std::vector<const char*> outputs) {
  // By default every emulated output of the table but left itself.
  if (outputs.empty()) {
    int every = 0;
    const Output* rows = Outputs(&every);
    for (int i = 0; i < every; ++i)
      if (rows[i].emulated && strcmp(OutputName(&rows[i]), "left") != 0)
        outputs.push_back(OutputName(&rows[i]));
  }
  const size_t count = outputs.size();
  std::vector<std::vector<double>> rates(count), shares(count);
  std::vector<double> lefts;
  for (int round = 0; round < rounds; ++round) {
    double before = SpawnRate(self, "left", seconds);
    lefts.push_back(before);
    for (size_t i = 0; i < count; ++i) {
      const double rate = SpawnRate(self, outputs[i], seconds);
      const double after = SpawnRate(self, "left", seconds);
      lefts.push_back(after);
      if (rate >= 0 && before > 0 && after > 0) {
        rates[i].push_back(rate);
        shares[i].push_back(2 * rate / (before + after));
      }
      before = after;
    }
  }
  printf(
      "| output | frames/s | of left (median of %d rounds of %.2g s; lowest to highest) | goal "
      "|\n",
      rounds, seconds);
  printf("|---|---|---|---|\n");
  printf("| left | %.1f | 1.00 | |\n", Median(lefts));
  for (size_t i = 0; i < count; ++i) {
    const bool sequential = strcmp(outputs[i], "frame-sequential") == 0;
    const char* goal = sequential ? "0.60 (stereo frames)" : "0.85";
    if (shares[i].empty()) {
      printf("| %s | not measured (no set-up on this display) | | %s |\n", outputs[i], goal);
      continue;
    }
    const auto range = std::minmax_element(shares[i].begin(), shares[i].end());
    printf("| %s | %.1f | %.2f (%.2f to %.2f) | %s |\n", outputs[i], Median(rates[i]),
           Median(shares[i]), *range.first, *range.second, goal);
  }
  return 0;
}

// Quad-buffered stereo, its two back buffers drawn and the left one swapped
// to the window, against left, which draws both eyes into its pair and
// copies one to the window; rounds as in RunOutputs.
int RunQuadBuffer(const char* self, double seconds, int rounds) {
  std::vector<double> lefts, quads, shares;
  double before = SpawnRate(self, "left", seconds);
  lefts.push_back(before);
  for (int round = 0; round < rounds; ++round) {
    const double quad = SpawnRate(self, "", seconds);
    const double after = SpawnRate(self, "left", seconds);
    lefts.push_back(after);
    if (quad < 0) {
      fprintf(stderr, "frame_rate: no quad-buffered set-up on this display and library\n");
      return 1;
    }
    if (before > 0 && after > 0) {
      quads.push_back(quad);
      shares.push_back(2 * quad / (before + after));
    }
    before = after;
  }
  if (shares.empty()) return 1;
  const auto range = std::minmax_element(shares.begin(), shares.end());
  printf("| output | frames/s | of left (median of %d rounds of %.2g s; lowest to highest) |\n",
         rounds, seconds);
  printf("|---|---|---|\n");
  printf("| left | %.1f | 1.00 |\n", Median(lefts));
  printf("| quad-buffer | %.1f | %.2f (%.2f to %.2f) |\n", Median(quads), Median(shares),
         *range.first, *range.second);
  return 0;
}

// Each test picture against the classic one, on the output in use: rounds
// as in RunOutputs, the classic picture in place of left.
int RunPictures(const char* self, double seconds, int rounds) {
  const char* output = getenv("STEREO_EMULATION");
  const std::string emulation = output ? output : "";
  const auto rate = [&](const char* picture) {
    setenv("FRAME_RATE_PICTURE", picture, 1);
    return SpawnRate(self, emulation.c_str(), seconds);
  };
  std::vector<std::vector<double>> rates(kPictureCount), shares(kPictureCount);
  std::vector<double> classics;
  for (int round = 0; round < rounds; ++round) {
    double before = rate(kTestPictures[0].name);
    classics.push_back(before);
    for (int i = 1; i < kPictureCount; ++i) {
      const double r = rate(kTestPictures[i].name);
      const double after = rate(kTestPictures[0].name);
      classics.push_back(after);
      if (r >= 0 && before > 0 && after > 0) {
        rates[i].push_back(r);
        shares[i].push_back(2 * r / (before + after));
      }
      before = after;
    }
  }
  unsetenv("FRAME_RATE_PICTURE");
  if (Median(classics) <= 0) {
    fprintf(stderr, "frame_rate: no set-up on this display\n");
    return 1;
  }
  printf(
      "| picture (%s) | frames/s | of classic (median of %d rounds of %.2g s; lowest to "
      "highest) | goal |\n",
      emulation.empty() ? "quad-buffer" : emulation.c_str(), rounds, seconds);
  printf("|---|---|---|---|\n");
  printf("| classic | %.1f | 1.00 | |\n", Median(classics));
  for (int i = 1; i < kPictureCount; ++i) {
    if (shares[i].empty()) {
      printf("| %s | not measured (its runs failed) | | 0.95 |\n", kTestPictures[i].name);
      continue;
    }
    const auto range = std::minmax_element(shares[i].begin(), shares[i].end());
    printf("| %s | %.1f | %.2f (%.2f to %.2f) | 0.95 |\n", kTestPictures[i].name, Median(rates[i]),
           Median(shares[i]), *range.first, *range.second);
  }
  return 0;
}

}  // namespace

extern "C" void __wrap_aglSwapBuffers(AGLContext ctx) {
  const AbsoluteTime t0 = UpTime();
  __real_aglSwapBuffers(ctx);
  sSwapNanos += UpTime() - t0;
  ++sSwaps;
  if (sFirstSwapReturned == 0) sFirstSwapReturned = UpTime();
  if (sEndLoopAtDeadline && UpTime() >= sPhaseEnd) gDone = true;
}

extern "C" GLuint __wrap_BuildFontGL(AGLContext ctx, GLint fontID, Style face, GLint size) {
  const AbsoluteTime t0 = UpTime();
  const GLuint list = __real_BuildFontGL(ctx, fontID, face, size);
  sFontNanos = UpTime() - t0;
  return list;
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--first-frame") == 0) {
    sEndLoopAtDeadline = false;
    return RunFirstFrame();
  }
  if (argc > 1 && strcmp(argv[1], "--reference") == 0)
    return RunReferenceOnly(argc > 2 ? atof(argv[2]) : 3.0);
  if (argc > 1 && strcmp(argv[1], "--outputs") == 0)
    return RunOutputs("/proc/self/exe", argc > 2 ? atof(argv[2]) : 3.0,
                      argc > 3 ? atoi(argv[3]) : 3,
                      std::vector<const char*>(argv + std::min(argc, 4), argv + argc));
  if (argc > 1 && strcmp(argv[1], "--quad-buffer") == 0)
    return RunQuadBuffer("/proc/self/exe", argc > 2 ? atof(argv[2]) : 3.0,
                         argc > 3 ? atoi(argv[3]) : 3);
  if (argc > 1 && strcmp(argv[1], "--pictures") == 0)
    return RunPictures("/proc/self/exe", argc > 2 ? atof(argv[2]) : 3.0,
                       argc > 3 ? atoi(argv[3]) : 3);
  if (argc > 1 && strcmp(argv[1], "--startup") == 0)
    return RunStartup("/proc/self/exe", argc > 2 ? atoi(argv[2]) : 5);
  const double seconds = argc > 1 ? atof(argv[1]) : 3.0;
  const int rounds = argc > 2 ? atoi(argv[2]) : 3;
  return RunRates(seconds, rounds);
}
