// The wall over MPI: one rank a node. What the nodes say to each other, in
// order, each on a communicator of its own so that the kinds never cross:
//   the start (control): every node's first frame, or its failure with its
//     cause, gathered by all; then rank 0's round trips with each node, by
//     which the node's clock is put on rank 0's, and the time of the wall's
//     first frame on each node's clock;
//   the rounds (rounds): "does anyone quit, is anyone's check still to
//     come?", the largest of every node's answers. With --swap-barrier one
//     round before every swap, waited for; otherwise one at a time beside
//     the frames, tested after each swap. A round not answered within a
//     second ends the wall (a node killed, or stopped). With --check a node
//     whose check is done goes on answering until every node's is, so that
//     none is ended before its own;
//   the end (control): every node's status, check and swap times gathered
//     by rank 0, which reports and hands every node the wall's status.
// Every wait is a nonblocking call tested against a deadline; nothing waits
// without end. Where the display gives no refresh counter and swaps are
// not asked to be free (--swap-interval=0), each node waits before its
// swap of frame n for the wall's refresh n on its clock, a software stand-in
// for the vertical blank that real displays pace the swap by.
#define OMPI_SKIP_MPICXX 1
#define MPICH_SKIP_MPICXX 1
#include <GL/glx.h>
#include <fcntl.h>
#include <mpi.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "stereo_picture.h"
#include "wall/wall.h"

namespace {

using nlohmann::json;

// The deadlines, in seconds.
const double kRoundLimit = 1.0;
const double kStartLimit = 30.0;
const double kExchangeLimit = 2.0;
const double kEndLimit = 15.0;
// A node whose check is done waits this long for the others' checks.
const double kCheckWaitLimit = 30.0;
const int kFinalizeLimit = 5;
// Round trips a node for its clock's offset; the shortest is kept.
const int kExchanges = 8;
// Swap times kept a node: about 18 minutes at 60 Hz.
const size_t kKeptFrames = 1 << 16;
// The rate taken where the display gives none.
const double kAssumedHz = 60;

struct Wall {
  bool active = false;
  int rank = 0, size = 1;
  std::string host, display;
  // Why this node cannot start, found before the display was touched.
  std::string earlyCause;
  MPI_Comm control = MPI_COMM_NULL, rounds = MPI_COMM_NULL;
  // Rank 0's own streams, for the wall's lines; every node's standard
  // output and error are kept in anonymous files.
  int realOut = -1, realErr = -1;
  bool keptErr = false;
  bool swapBarrier = false, swapGroup = false, check = false, json = false;
  double toleranceMs = -1;
  enum Stage { kBefore, kRunning, kStartFailed, kEnded } stage = kBefore;
  // The wall's quit seen, this node's sent; the wall broken and why.
  bool quit = false, quitSent = false, broken = false, checkDone = false;
  std::string brokenWhy;
  MPI_Request round = MPI_REQUEST_NULL;
  // {quit, check still to come, the refresh to swap at}
  long roundOut[3] = {0, 0, 0}, roundIn[3] = {0, 0, 0};
  double roundStarted = 0;
  // Rank 0: each node's clock against its own.
  std::vector<double> offsets, uncertainties, roundTrips;
  double epoch = 0, period = 0, refreshHz = 0;
  bool paced = false;
  long frame = 0;
  // The test-only seams (docs/developers.md): this node's swaps delayed,
  // its first frame late by whole refreshes.
  double testDelay = 0;
  long testLateFrames = 0;
  std::vector<double> times;
  std::string swapGroupState = "absent";
  long hardwareFrame = -1;
  bool finalized = false;
  int status = -1;
};

Wall& W() {
  static Wall* wall = new Wall;  // never destroyed: read by the exit's handler
  return *wall;
}

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

void SleepUntil(double when) {
  if (when <= Now()) return;
  timespec t;
  t.tv_sec = static_cast<time_t>(when);
  t.tv_nsec = static_cast<long>((when - static_cast<double>(t.tv_sec)) * 1e9);
  if (t.tv_nsec >= 1000000000L) t.tv_nsec = 999999999L;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

// Tests the requests until all are done or limit seconds have passed.
bool WaitWithin(MPI_Request* requests, int count, double limit) {
  const double end = Now() + limit;
  for (;;) {
    int done = 0;
    if (MPI_Testall(count, requests, &done, MPI_STATUSES_IGNORE) != MPI_SUCCESS) return false;
    if (done) return true;
    if (Now() > end) return false;
    SleepUntil(Now() + 50e-6);
  }
}

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// A line of the wall's own, at rank 0 alone, on its standard error.
void WallSay(const std::string& text) {
  if (W().rank != 0) return;
  WriteAll(W().realErr >= 0 ? W().realErr : STDERR_FILENO,
           std::string(CoreProgramName()) + ": wall: " + text + "\n");
}

void WallPrint(const std::string& text) {
  if (W().rank != 0) return;
  std::fflush(stdout);
  WriteAll(W().realOut >= 0 ? W().realOut : STDOUT_FILENO, text);
}

// A standard stream into an anonymous file from now on; the stream as it
// was is given back as a new descriptor.
int KeepStream(int fd, const char* name) {
  const int file = memfd_create(name, MFD_CLOEXEC);
  if (file < 0) return -1;
  const int saved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  dup2(file, fd);
  close(file);
  return saved;
}

std::string KeptText(int fd) {
  if (fd == STDOUT_FILENO) std::fflush(stdout);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return "";
  std::string text(static_cast<size_t>(st.st_size), '\0');
  const ssize_t n = pread(fd, &text[0], text.size(), 0);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    if (end > from) lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// The last thing this node said on its standard error, without the
// program's name: the cause of a failure.
std::string LastMessage() {
  const std::string prefix = std::string(CoreProgramName()) + ": ";
  const std::vector<std::string> lines = LinesOf(KeptText(STDERR_FILENO));
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    std::string text = *line;
    if (text.compare(0, prefix.size(), prefix) == 0) text = text.substr(prefix.size());
    if (text.compare(0, 22, "last message repeated ") == 0) continue;
    return text;
  }
  return "";
}

// "RANK:VALUE": the value for this rank, or 0.
double TestSeam(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return 0;
  char* end = nullptr;
  const long rank = std::strtol(value, &end, 10);
  if (end == value || *end != ':' || rank != W().rank) return 0;
  const double v = std::strtod(end + 1, nullptr);
  return std::isfinite(v) && v > 0 && v < 10000 ? v : 0;
}

void Finalize() {
  Wall& w = W();
  if (w.finalized) return;
  w.finalized = true;
  std::fflush(stdout);
  std::fflush(stderr);
  CoreRunWithinLimit(
      kFinalizeLimit, [](void*) { MPI_Finalize(); },
      [](void*) { _exit(W().status > 0 ? W().status : 1); }, nullptr);
}

// ---- The start ---------------------------------------------------------------

struct StartRecord {
  int ok;
  char host[64];
  char display[96];
  char cause[384];
};

void Copy(char* to, size_t size, const std::string& from) {
  snprintf(to, size, "%s", from.c_str());
}

// Every node's start, gathered by all; false (the wall not to start) when
// one could not, which rank 0 names.
bool StartGather(bool ok, const std::string& cause) {
  Wall& w = W();
  StartRecord mine;
  std::memset(&mine, 0, sizeof mine);
  mine.ok = ok ? 1 : 0;
  Copy(mine.host, sizeof mine.host, w.host);
  Copy(mine.display, sizeof mine.display, w.display);
  Copy(mine.cause, sizeof mine.cause, cause);
  std::vector<StartRecord> all(static_cast<size_t>(w.size));
  MPI_Request request;
  MPI_Iallgather(&mine, sizeof mine, MPI_BYTE, all.data(), sizeof mine, MPI_BYTE, w.control,
                 &request);
  w.stage = Wall::kStartFailed;
  if (!WaitWithin(&request, 1, kStartLimit)) {
    WallSay("not every node came to the start within " + std::to_string(int(kStartLimit)) +
            " s; the wall did not start");
    return false;
  }
  int failed = 0;
  const StartRecord* first = nullptr;
  int firstRank = -1;
  for (int r = 0; r < w.size; ++r) {
    if (all[r].ok) continue;
    if (++failed == 1) first = &all[r], firstRank = r;
  }
  if (first) {
    std::string line = "rank " + std::to_string(firstRank) + " (host " + first->host +
                       ", display " + first->display + ") cannot start: " + first->cause;
    if (failed > 1) line += " (and " + std::to_string(failed - 1) + " more nodes cannot start)";
    WallSay(line);
    return false;
  }
  w.stage = Wall::kRunning;
  return true;
}

// Rank 0's round trips with every node: offset and uncertainty as NTP
// takes them from the shortest; then the wall's first frame on each
// node's clock.
bool MeasureClocks() {
  Wall& w = W();
  w.offsets.assign(w.size, 0);
  w.uncertainties.assign(w.size, 0);
  w.roundTrips.assign(w.size, 0);
  std::vector<double> epochs(static_cast<size_t>(w.size), 0);
  if (w.rank == 0) {
    for (int r = 1; r < w.size; ++r) {
      double best = -1;
      for (int e = 0; e < kExchanges; ++e) {
        double sent = Now(), theirs = 0;
        MPI_Request requests[2];
        MPI_Isend(&sent, 1, MPI_DOUBLE, r, 1, w.control, &requests[0]);
        MPI_Irecv(&theirs, 1, MPI_DOUBLE, r, 2, w.control, &requests[1]);
        if (!WaitWithin(requests, 2, kExchangeLimit)) return false;
        const double back = Now();
        if (best < 0 || back - sent < best) {
          best = back - sent;
          w.roundTrips[r] = best;
          w.uncertainties[r] = best / 2;
          w.offsets[r] = theirs - (sent + back) / 2;
        }
      }
    }
    const double first = Now() + 0.1;
    for (int r = 0; r < w.size; ++r) epochs[r] = first + w.offsets[r];
  } else {
    for (int e = 0; e < kExchanges; ++e) {
      double theirs = 0;
      MPI_Request request;
      MPI_Irecv(&theirs, 1, MPI_DOUBLE, 0, 1, w.control, &request);
      if (!WaitWithin(&request, 1, kExchangeLimit)) return false;
      double mine = Now();
      MPI_Isend(&mine, 1, MPI_DOUBLE, 0, 2, w.control, &request);
      if (!WaitWithin(&request, 1, kExchangeLimit)) return false;
    }
  }
  MPI_Request request;
  MPI_Iscatter(epochs.data(), 1, MPI_DOUBLE, &w.epoch, 1, MPI_DOUBLE, 0, w.control, &request);
  return WaitWithin(&request, 1, kExchangeLimit);
}

typedef Bool (*JoinSwapGroup)(Display*, GLXDrawable, GLuint);
typedef Bool (*BindSwapBarrier)(Display*, GLuint, GLuint);
typedef Bool (*QueryFrameCount)(Display*, int, GLuint*);

// The hardware swap group where the driver offers one.
void TakeSwapGroup() {
  Wall& w = W();
  Display* display = glXGetCurrentDisplay();
  if (display == nullptr) return;
  const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
  if (!CoreListHasWord(extensions, "GLX_NV_swap_group")) return;
  w.swapGroupState = "present";
  if (!w.swapGroup) return;
  const auto join = reinterpret_cast<JoinSwapGroup>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXJoinSwapGroupNV")));
  const auto bind = reinterpret_cast<BindSwapBarrier>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXBindSwapBarrierNV")));
  const bool joined =
      join && bind && join(display, glXGetCurrentDrawable(), 1) && bind(display, 1, 1);
  w.swapGroupState = joined ? "joined" : "refused";
}

void ReadHardwareFrame() {
  if (W().swapGroupState != "joined") return;
  Display* display = glXGetCurrentDisplay();
  const auto query = reinterpret_cast<QueryFrameCount>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXQueryFrameCountNV")));
  GLuint count = 0;
  if (display && query && query(display, DefaultScreen(display), &count))
    W().hardwareFrame = static_cast<long>(count);
}

// The first swap: the start, the clocks, the pacing.
bool Begin() {
  Wall& w = W();
  if (!StartGather(true, "")) return false;
  if (!MeasureClocks()) {
    w.broken = true;
    w.brokenWhy = "a node did not answer the clocks' round trips within " +
                  std::to_string(int(kExchangeLimit)) + " s";
    return false;
  }
  StereoTiming timing;
  StereoGetTiming(&timing);
  w.refreshHz = timing.refreshHz;
  w.period = 1 / (timing.refreshHz > 0 ? timing.refreshHz : kAssumedHz);
  w.paced = timing.source != 1 && timing.swapAsked != 0;
  w.testDelay = TestSeam("STEREOTEST_WALL_TEST_SWAP_DELAY_MS") / 1e3;
  w.testLateFrames = std::lround(TestSeam("STEREOTEST_WALL_TEST_LATE_FRAMES"));
  TakeSwapGroup();
  // The messages said so far were rank 0's start: said now, and its
  // standard error its own again.
  if (w.rank == 0 && w.keptErr) {
    std::fflush(stderr);
    WriteAll(w.realErr, KeptText(STDERR_FILENO));
    dup2(w.realErr, STDERR_FILENO);
    w.keptErr = false;
  }
  return true;
}

// ---- The rounds --------------------------------------------------------------

void StartRound(long quitting, long slot = 0) {
  Wall& w = W();
  w.roundOut[0] = quitting;
  w.roundOut[1] = w.check && w.checkDone ? 0 : 1;
  w.roundOut[2] = slot;
  w.roundIn[0] = w.roundIn[1] = w.roundIn[2] = 0;
  w.roundStarted = Now();
  MPI_Iallreduce(w.roundOut, w.roundIn, 3, MPI_LONG, MPI_MAX, w.rounds, &w.round);
}

// A round's answer: someone quits, or every node's check is done.
bool RoundEnds() {
  const Wall& w = W();
  return w.roundIn[0] != 0 || w.roundIn[1] == 0;
}

void Broken() {
  Wall& w = W();
  w.broken = true;
  w.brokenWhy = "a node did not answer within " + std::to_string(int(kRoundLimit)) +
                " s (killed, stopped or its display lost); the wall ended";
}

// The round under way finished, within the deadline from now.
bool FinishRound() {
  Wall& w = W();
  if (w.round == MPI_REQUEST_NULL) return true;
  if (!WaitWithin(&w.round, 1, kRoundLimit)) {
    Broken();
    return false;
  }
  if (RoundEnds()) w.quit = true;
  return true;
}

// ---- The end -----------------------------------------------------------------

// What this node's check said on its standard output: "ok", the first line
// that is not ok, or "" with no check.
std::string CheckSummary(const std::vector<std::string>& lines, int status) {
  std::string found;
  for (const std::string& line : lines) {
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon), value = line.substr(colon + 2);
    if (name == "missed refreshes") continue;
    if (value != "ok") return line;
    found = "ok";
  }
  if (found.empty() && status != 0) return "status " + std::to_string(status);
  return found;
}

// Gathers each node's text at rank 0: the texts there, in rank order.
bool GatherTexts(const std::string& mine, std::vector<std::string>* all, double limit) {
  Wall& w = W();
  int length = static_cast<int>(mine.size());
  std::vector<int> lengths(static_cast<size_t>(w.size), 0);
  MPI_Request request;
  MPI_Igather(&length, 1, MPI_INT, lengths.data(), 1, MPI_INT, 0, w.control, &request);
  if (!WaitWithin(&request, 1, limit)) return false;
  std::vector<int> places(static_cast<size_t>(w.size), 0);
  int total = 0;
  for (int r = 0; r < w.size; ++r) places[r] = total, total += lengths[r];
  std::string joined(static_cast<size_t>(w.rank == 0 ? total : 0), '\0');
  MPI_Igatherv(mine.data(), length, MPI_CHAR, &joined[0], lengths.data(), places.data(), MPI_CHAR,
               0, w.control, &request);
  if (!WaitWithin(&request, 1, limit)) return false;
  if (w.rank == 0)
    for (int r = 0; r < w.size; ++r) all->push_back(joined.substr(places[r], lengths[r]));
  return true;
}

int ShareStatus(int status) {
  MPI_Request request;
  MPI_Ibcast(&status, 1, MPI_INT, 0, W().control, &request);
  return WaitWithin(&request, 1, kEndLimit) ? status : 1;
}

std::string Fixed(double value, int decimals) {
  char text[64];
  snprintf(text, sizeof text, "%.*f", decimals, value);
  // A small negative value rounds to "-0", "-0.000": no sign for nothing.
  if (text[0] == '-' && std::strspn(text + 1, "0.") == std::strlen(text + 1)) return text + 1;
  return text;
}

std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text + " ";
}

// Rank 0: the report from every node's end, and the wall's status.
int Report(const std::vector<json>& nodes) {
  Wall& w = W();
  std::vector<WallNodeFrames> frames(nodes.size());
  for (size_t r = 0; r < nodes.size(); ++r) {
    frames[r].times = nodes[r].value("times", std::vector<double>());
    frames[r].refreshHz = nodes[r].value("refresh_hz", 0.0);
    frames[r].periodSeconds = nodes[r].value("period_s", 0.0);
    frames[r].clockOffset = w.offsets[r];
    frames[r].clockUncertainty = w.uncertainties[r];
    frames[r].roundTrip = w.roundTrips[r];
  }
  const double period = frames[0].periodSeconds;
  const double tolerance = w.toleranceMs >= 0 ? w.toleranceMs : period * 1e3 / 4;
  json out = {{"nodes", json::array()},
              {"swap_barrier", w.swapBarrier},
              {"check", w.check},
              {"phase_tolerance_ms", tolerance}};
  int worst = 0, passed = 0;
  bool phaseFault = false;
  std::string table = Padded("rank", 4) + Padded("host", 12) + Padded("display", 8) +
                      Padded("check", 8) + Padded("refresh", 9) + Padded("frames", 6) +
                      Padded("missed", 6) + Padded("skew median", 18) + Padded("skew p99", 18) +
                      Padded("inversions", 10) + Padded("behind", 6) + Padded("drift", 10) +
                      Padded("clock", 12) + Padded("round trip", 10) + Padded("swap group", 10) +
                      "result\n";
  bool assumed = false;
  for (size_t r = 0; r < nodes.size(); ++r) {
    const json& n = nodes[r];
    const WallNodePhase p = WallPhase(frames[0], frames[r]);
    const int status = n.value("status", 1);
    const std::string check = n.value("check", "");
    const bool phaseOk = r == 0 || (p.matched > 0 && p.inversions == 0 && p.skewP99Ms <= tolerance);
    const bool pass = status == 0 && (!w.check || check == "ok") && (!w.check || phaseOk);
    worst = std::max(worst, status);
    if (!phaseOk) phaseFault = true;
    if (pass) ++passed;
    const double hz = frames[r].refreshHz;
    if (hz <= 0) assumed = true;
    const double share = period > 0 ? 100 / (period * 1e3) : 0;
    json node = {{"rank", r},
                 {"host", n.value("host", "")},
                 {"display", n.value("display", "")},
                 {"status", status},
                 {"check", check},
                 {"cause", n.value("cause", "")},
                 {"refresh_hz", hz},
                 {"refresh_assumed", hz <= 0},
                 {"paced", n.value("paced", false)},
                 {"frames", p.frames},
                 {"frames_per_second", p.framesPerSecond},
                 {"missed_frames", p.missed},
                 {"matched_frames", p.matched},
                 {"skew_median_ms", p.skewMedianMs},
                 {"skew_p99_ms", p.skewP99Ms},
                 {"skew_median_share", p.skewMedianMs * share / 100},
                 {"skew_p99_share", p.skewP99Ms * share / 100},
                 {"skew_spread_ms", p.skewSpreadMs},
                 {"uncertainty_ms", p.uncertaintyMs},
                 {"clock_offset_ms", frames[r].clockOffset * 1e3},
                 {"clock_uncertainty_ms", frames[r].clockUncertainty * 1e3},
                 {"round_trip_ms", frames[r].roundTrip * 1e3},
                 {"eye_inversions", p.inversions},
                 {"frames_behind", p.framesBehind},
                 {"drift_ppm", p.driftPpm},
                 {"swap_group", n.value("swap_group", "absent")},
                 {"pass", pass}};
    if (n.contains("hardware_frame")) node["hardware_frame"] = n["hardware_frame"];
    out["nodes"].push_back(node);
    table += Padded(std::to_string(r), 4) + Padded(n.value("host", ""), 12) +
             Padded(n.value("display", ""), 8) +
             Padded(check.empty() ? "-" : (check == "ok" ? "ok" : "FAILED"), 8) +
             Padded(hz > 0 ? Fixed(hz, 2) + " Hz" : Fixed(1 / period, 0) + " Hz*", 9) +
             Padded(std::to_string(p.frames), 6) + Padded(std::to_string(p.missed), 6) +
             Padded((p.skewMedianMs >= 0 ? "+" : "") + Fixed(p.skewMedianMs, 3) + " ms " +
                        Fixed(p.skewMedianMs * share, 0) + "%",
                    18) +
             Padded(Fixed(p.skewP99Ms, 3) + " ms " + Fixed(p.skewP99Ms * share, 0) + "%", 18) +
             Padded(std::to_string(p.inversions), 10) + Padded(std::to_string(p.framesBehind), 6) +
             Padded(Fixed(p.driftPpm, 0) + " ppm", 10) +
             Padded("±" + Fixed(p.uncertaintyMs, 3) + " ms", 12) +
             Padded(r == 0 ? "-" : Fixed(frames[r].roundTrip * 1e3, 3) + " ms", 10) +
             Padded(n.value("swap_group", "absent"), 10) + (pass ? "pass" : "FAIL") + "\n";
    if (!check.empty() && check != "ok")
      table += "     rank " + std::to_string(r) + "'s check: " + check + "\n";
    if (status != 0 && !n.value("cause", "").empty())
      table += "     rank " + std::to_string(r) + ": " + n.value("cause", "") + "\n";
  }
  int status = worst;
  if (w.check && status == 0 && passed < static_cast<int>(nodes.size())) status = 2;
  (void)phaseFault;
  out["status"] = status;
  out["pass"] = passed == static_cast<int>(nodes.size());
  if (w.json) {
    WallPrint(out.dump(2) + "\n");
    return status;
  }
  std::string text = "wall: " + std::to_string(nodes.size()) +
                     " nodes; skew: a node's swap minus rank 0's nearest, on rank 0's clock by "
                     "MPI round trips; clock: the skew's uncertainty; inversions: frames with "
                     "the other eye than rank 0's\n" +
                     table;
  if (assumed)
    text += "* no rate from the display: " + Fixed(kAssumedHz, 0) +
            " Hz taken, the swaps paced to it on the wall's clock\n";
  if (w.check)
    text += std::string("wall check: ") + (out["pass"].get<bool>() ? "pass" : "FAIL") + ", " +
            std::to_string(passed) + " of " + std::to_string(nodes.size()) +
            " nodes (skew within " + Fixed(tolerance, 3) + " ms, no eye inversions)\n";
  WallPrint(text);
  return status;
}

int EndGather(int local) {
  Wall& w = W();
  const std::vector<std::string> said = LinesOf(KeptText(STDOUT_FILENO));
  json mine = {{"status", local},
               {"host", w.host},
               {"display", w.display},
               {"check", w.check ? CheckSummary(said, local) : std::string()},
               {"cause", local != 0 ? LastMessage() : std::string()},
               {"refresh_hz", w.refreshHz},
               {"period_s", w.period},
               {"paced", w.paced},
               {"swap_group", w.swapGroupState},
               {"times", w.times}};
  if (w.hardwareFrame >= 0) mine["hardware_frame"] = w.hardwareFrame;
  std::vector<std::string> texts;
  if (!GatherTexts(mine.dump(), &texts, kEndLimit)) {
    WallSay("not every node came to the end within " + std::to_string(int(kEndLimit)) + " s");
    return 1;
  }
  int status = 0;
  if (w.rank == 0) {
    std::vector<json> nodes;
    for (const std::string& text : texts) {
      json node = json::parse(text, nullptr, false);
      nodes.push_back(node.is_discarded() ? json{{"status", 1}} : node);
    }
    status = Report(nodes);
  }
  return ShareStatus(status);
}

void WallAtExit() {
  Wall& w = W();
  if (!w.active) return;
  if (w.stage != Wall::kEnded) w.status = WallEndStatus(1);
  // A node gone leaves a round unanswered, which MPI's end would wait
  // for: mpirun ends the job of a node that leaves without it.
  if (w.broken) {
    std::fflush(stdout);
    std::fflush(stderr);
    return;
  }
  Finalize();
}

}  // namespace

bool WallBuiltWithMpi(void) { return true; }

bool WallActive(void) { return W().active; }

void WallStart(const CommandLine& line) {
  if (!line.wall) return;
  Wall& w = W();
  w.active = true;
  w.swapBarrier = line.swapBarrier;
  w.swapGroup = line.swapGroup;
  w.toleranceMs = line.phaseToleranceMs;
  w.json = line.json;
  w.check = false;
  for (const auto& v : line.variables)
    if (v.first == "STEREOTEST_CHECK") w.check = true;
  if (std::getenv("STEREOTEST_CHECK") && *std::getenv("STEREOTEST_CHECK")) w.check = true;
  // The program's watchdog is a fork and exec of its own, which is safe
  // beside MPI on every transport this runs on.
  setenv("OMPI_MCA_mpi_warn_on_fork", "0", 0);
  MPI_Init(nullptr, nullptr);
  MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
  MPI_Comm_rank(MPI_COMM_WORLD, &w.rank);
  MPI_Comm_size(MPI_COMM_WORLD, &w.size);
  CorePictureSetWallNode(w.rank, w.size);
  MPI_Comm_dup(MPI_COMM_WORLD, &w.control);
  MPI_Comm_dup(MPI_COMM_WORLD, &w.rounds);
  MPI_Comm_set_errhandler(w.control, MPI_ERRORS_RETURN);
  MPI_Comm_set_errhandler(w.rounds, MPI_ERRORS_RETURN);
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  w.host = CoreShowValue(host);
  // --display: one display for every node, or one a rank.
  std::vector<std::string> displays;
  if (!line.display.empty()) {
    size_t from = 0;
    for (;;) {
      const size_t comma = line.display.find(',', from);
      displays.push_back(line.display.substr(from, comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  if (displays.size() == 1) {
    setenv("DISPLAY", displays[0].c_str(), 1);
  } else if (displays.size() > 1) {
    if (w.rank < static_cast<int>(displays.size()) && !displays[w.rank].empty())
      setenv("DISPLAY", displays[w.rank].c_str(), 1);
    else
      w.earlyCause = "--display lists " + std::to_string(displays.size()) +
                     " displays, none for rank " + std::to_string(w.rank);
  }
  const char* display = std::getenv("DISPLAY");
  w.display = display && *display && w.earlyCause.empty() ? CoreShowValue(display) : "(none)";
  w.realOut = KeepStream(STDOUT_FILENO, "stereotest-wall-stdout");
  w.realErr = KeepStream(STDERR_FILENO, "stereotest-wall-stderr");
  w.keptErr = true;
  std::atexit(WallAtExit);
  // The doctor reports such a node in its row instead.
  if (!w.earlyCause.empty() && line.action != CommandLine::kDoctor) {
    StartGather(false, w.earlyCause);
    w.stage = Wall::kEnded;
    w.status = 1;
    exit(1);
  }
}

bool WallBeforeSwap(void) {
  Wall& w = W();
  if (!w.active) return true;
  if (w.stage == Wall::kBefore && !Begin()) return false;
  if (w.stage != Wall::kRunning || w.quit || w.broken) return false;
  // Frame n is the wall's refresh n: a node late for one swaps at once
  // and is back on time at the next, rather than a frame behind from then
  // on.
  long slot = w.frame + w.testLateFrames;
  // The barrier: every node here, and the refresh they all swap at, the
  // latest any of them asks for.
  if (w.swapBarrier) {
    if (!FinishRound()) return false;
    StartRound(0, slot);
    if (!FinishRound() || w.quit) return false;
    slot = w.roundIn[2];
  }
  double when = 0;
  if (w.paced) {
    when = w.epoch + slot * w.period;
  } else if (w.frame == 0) {
    when = w.epoch + w.testLateFrames * w.period;
  }
  SleepUntil(when + w.testDelay);
  return true;
}

bool WallAfterSwap(void) {
  Wall& w = W();
  if (!w.active) return true;
  if (w.stage != Wall::kRunning) return false;
  if (w.times.size() < kKeptFrames) w.times.push_back(Now());
  ++w.frame;
  ReadHardwareFrame();
  if (!w.swapBarrier && !w.quit && !w.broken) {
    if (w.round != MPI_REQUEST_NULL) {
      int done = 0;
      MPI_Test(&w.round, &done, MPI_STATUS_IGNORE);
      if (done && RoundEnds()) w.quit = true;
      if (!done && Now() - w.roundStarted > kRoundLimit) Broken();
    } else {
      StartRound(0);
    }
  }
  return !w.quit && !w.broken;
}

void WallNoteCheckDone(void) { W().checkDone = true; }

void WallNoteQuit(void) {
  Wall& w = W();
  if (!w.active || w.stage != Wall::kRunning || w.quitSent || w.broken) return;
  w.quitSent = true;
  if (w.quit || !FinishRound() || w.quit) return;
  // Its check done, a node answers the others until theirs are.
  const double end = Now() + kCheckWaitLimit;
  while (w.check && w.checkDone && Now() < end) {
    StartRound(0);
    if (!FinishRound() || w.quit) return;
  }
  StartRound(1);
  FinishRound();
}

int WallEndStatus(int localStatus) {
  Wall& w = W();
  if (!w.active) return localStatus;
  if (w.stage == Wall::kEnded) return w.status;
  if (w.stage == Wall::kBefore) {
    std::string cause = LastMessage();
    if (cause.empty() || localStatus == 0) cause = "it quit before the wall's first frame";
    StartGather(false, cause);
  }
  // The wall did not start: the display set up on no node, as one
  // program's failed set-up ends with 1.
  if (w.stage == Wall::kStartFailed) {
    w.stage = Wall::kEnded;
    w.status = 1;
    return w.status;
  }
  WallNoteQuit();
  w.stage = Wall::kEnded;
  if (w.broken) {
    WallSay(w.brokenWhy);
    w.status = 1;
    return w.status;
  }
  w.status = EndGather(localStatus);
  return w.status;
}

int WallRunDoctor(int (*doctor)(bool json), bool json) {
  Wall& w = W();
  std::fflush(stdout);
  if (ftruncate(STDOUT_FILENO, 0) == 0) lseek(STDOUT_FILENO, 0, SEEK_SET);
  const bool display = w.earlyCause.empty();
  const int status = display ? doctor(true) : 1;
  std::string swapGroup = "no display";
  if (Display* open = display ? XOpenDisplay(nullptr) : nullptr) {
    int error = 0, event = 0;
    swapGroup = "absent";
    if (glXQueryExtension(open, &error, &event) &&
        CoreListHasWord(glXQueryExtensionsString(open, DefaultScreen(open)), "GLX_NV_swap_group"))
      swapGroup = "present";
    XCloseDisplay(open);
  }
  nlohmann::json mine = {{"rank", w.rank},
                         {"host", w.host},
                         {"display", w.display},
                         {"status", status},
                         {"swap_group", swapGroup}};
  nlohmann::json report = nlohmann::json::parse(KeptText(STDOUT_FILENO), nullptr, false);
  mine["report"] = report.is_discarded() ? nlohmann::json() : report;
  if (report.is_discarded()) mine["cause"] = display ? LastMessage() : w.earlyCause;
  std::vector<std::string> texts;
  int wallStatus = 0;
  if (!GatherTexts(mine.dump(), &texts, kEndLimit)) {
    WallSay("not every node answered the doctor within " + std::to_string(int(kEndLimit)) + " s");
    wallStatus = 1;
  } else if (w.rank == 0) {
    nlohmann::json all = {{"nodes", nlohmann::json::array()}};
    std::string table = Padded("rank", 4) + Padded("host", 12) + Padded("display", 8) +
                        Padded("stereo", 14) + Padded("swap group", 10) + "outputs (modes)\n";
    for (const std::string& text : texts) {
      nlohmann::json node = nlohmann::json::parse(text, nullptr, false);
      if (node.is_discarded()) node = {{"status", 1}};
      wallStatus = std::max(wallStatus, node.value("status", 1));
      const nlohmann::json& r = node["report"];
      std::string stereo = "no display", outputs;
      if (r.is_object()) {
        stereo = r.value("quad_buffer", false) ? "available" : "not available";
        for (const auto& o : r.value("outputs", nlohmann::json::array())) {
          if (!outputs.empty()) outputs += ", ";
          outputs += o.value("name", "?");
          if (o.contains("current") && o["current"].is_object()) {
            const auto& c = o["current"];
            const double hz = c.value("refresh", 0.0);
            outputs += " " + std::to_string(c.value("width", 0)) + "x" +
                       std::to_string(c.value("height", 0)) +
                       (hz > 0 ? "@" + Fixed(hz, 2) : std::string("@?"));
          }
          double best = 0;
          for (const auto& m : o.value("modes", nlohmann::json::array()))
            best = std::max(best, m.value("refresh", 0.0));
          outputs += " (" + std::to_string(o.value("modes", nlohmann::json::array()).size()) +
                     " modes, up to " + (best > 0 ? Fixed(best, 2) + " Hz" : "? Hz") + ")";
        }
      }
      table += Padded(std::to_string(node.value("rank", -1)), 4) +
               Padded(node.value("host", ""), 12) + Padded(node.value("display", ""), 8) +
               Padded(stereo, 14) + Padded(node.value("swap_group", ""), 10) +
               (outputs.empty() ? node.value("cause", std::string("-")) : outputs) + "\n";
      all["nodes"].push_back(node);
    }
    all["status"] = wallStatus;
    WallPrint(json ? all.dump(2) + "\n"
                   : "wall doctor: " + std::to_string(texts.size()) + " nodes\n" + table);
  }
  w.status = ShareStatus(wallStatus);
  w.stage = Wall::kEnded;
  Finalize();
  return w.status;
}
