// A wall on one machine: the built program under mpirun, one rank a node,
// each on an X server of its own (tests/tools/with-wall-servers starts
// them and names them in WALL_DISPLAYS; the first two are Xorg with the
// dummy driver, which really switch modes, the others Xvfb). The whole
// wall's check, a node out of phase (the test-only seams), a node that
// cannot start, a node killed or stopped and Ctrl-C to mpirun, the doctor
// of every node; and the wall's options refused without --wall.
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "child_process.h"
#include "messages.h"
#include "process_watch.h"
#include "program_test.h"
#include "screen_grab.h"
#include "server_table.h"
#include "test_pictures.h"
#include "wait_until.h"

namespace {

// The servers its CTest entries give it (--server), and the tests that
// run on each.
const support::ServerRow kServers[] = {
    {"none", "WallCommandLine.*"},
    {"wall", "WallTest.*"},
};
STEREOTEST_SERVERS(kServers);

using nlohmann::json;
using support::Arguments;
using support::Child;
using support::ChildOptions;
using support::Describe;
using support::EnvChanges;
using support::Result;
using support::RunProgram;

const char kMpirun[] = "/usr/bin/mpirun";
// The servers with-wall-servers started, in rank order: two Xorg, then Xvfb.
const int kXorgNodes = 2;

std::vector<std::string> Displays() {
  std::vector<std::string> list;
  const char* all = std::getenv("WALL_DISPLAYS");
  std::string rest = all ? all : "";
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    list.push_back(rest.substr(0, comma));
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
  }
  return list;
}

std::string DisplayList(const std::vector<std::string>& displays) {
  std::string list;
  for (const std::string& d : displays) list += (list.empty() ? "" : ",") + d;
  return list;
}

// The size of the display's current mode, as xrandr shows it.
std::string ModeOf(const std::string& display) {
  std::string line = support::RunCommand("xrandr -d " + display +
                                         " --current 2>/dev/null | awk '/\\*/ {print $1; exit}'");
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

bool WaitForModeOf(const std::string& display, const std::string& size, double seconds) {
  return support::WaitUntil(display + " at " + size, seconds,
                            [&] { return ModeOf(display) == size; });
}

// The desktop back on every node: Xorg's 1024x768 (the watchdog may take a
// moment after a kill), Xvfb's only mode.
void ExpectModesBack() {
  const std::vector<std::string> displays = Displays();
  for (size_t i = 0; i < displays.size(); ++i) {
    const std::string desktop = static_cast<int>(i) < kXorgNodes ? "1024x768" : "640x480";
    EXPECT_TRUE(WaitForModeOf(displays[i], desktop, 5))
        << displays[i] << " shows " << ModeOf(displays[i]) << ", not " << desktop;
  }
}

// mpirun's arguments for np ranks of the program with args (the display
// list first), and each extra group of ranks as "-np N COMMAND...".
std::vector<std::string> MpirunArgs(int np, const std::vector<std::string>& args,
                                    const std::string& displays) {
  std::vector<std::string> all = {"--oversubscribe",   "-np",    std::to_string(np),
                                  Arguments().program, "--wall", "--display=" + displays};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

Result RunWall(const std::vector<std::string>& args, const EnvChanges& env = {},
               double limit = 90) {
  ChildOptions options;
  options.args = MpirunArgs(static_cast<int>(Displays().size()), args, DisplayList(Displays()));
  options.env = env;
  return support::Run(kMpirun, options, limit);
}

// The program's own lines on standard error: mpirun's own boxes and
// notes, which it writes as every launcher does, left out.
std::vector<std::string> ProgramLines(const std::string& err) {
  std::vector<std::string> own;
  for (const std::string& line : support::Lines(err))
    if (line.compare(0, 12, "stereotest: ") == 0) own.push_back(line);
  return own;
}

// The lines a check run says every frame on this GL, which are rank 0's
// own and not the wall's.
std::vector<std::string> WallLines(const std::string& err) {
  std::vector<std::string> wall;
  for (const std::string& line : ProgramLines(err))
    if (line.compare(0, 18, "stereotest: wall: ") == 0) wall.push_back(line);
  return wall;
}

json Report(const Result& r) {
  const json report = json::parse(r.out, nullptr, false);
  EXPECT_FALSE(report.is_discarded()) << Describe(r);
  return report.is_discarded() ? json::object() : report;
}

class WallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Displays().size(), 4u) << "WALL_DISPLAYS: four servers (with-wall-servers)";
    for (const std::string& d : Displays()) ASSERT_NE(ModeOf(d), "") << d << " answers no xrandr";
    support::BecomeSubreaper();
  }
  void TearDown() override {
    ExpectModesBack();
    EXPECT_EQ(support::LeftOver(5), "") << "processes left after the wall";
  }
};

// The swap skew these tests allow where they do not test it: half the
// refresh period, as a machine shared with other builds wakes a node late
// by some milliseconds now and then.
const char kLoadedTolerance[] = "--phase-tolerance=8";

// Four nodes pass the whole wall's check, held together by the swap
// barrier (without it, a machine loaded by other builds now and then wakes
// a node more than half a refresh late, which the check rightly counts as
// an eye inversion); one table, one row a node, rank 0's alone.
TEST_F(WallTest, FourNodesPassTheCheck) {
  {
    const std::vector<std::string> extra = {"--swap-barrier"};
    std::vector<std::string> args = {"--check=60", "--json", kLoadedTolerance};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = RunWall(args);
    EXPECT_EQ(r.status, 0) << Describe(r);
    const json report = Report(r);
    ASSERT_EQ(report.value("nodes", json::array()).size(), 4u) << r.out;
    EXPECT_EQ(report["pass"], true);
    EXPECT_EQ(report["swap_barrier"], !extra.empty());
    const std::vector<std::string> displays = Displays();
    for (size_t i = 0; i < 4; ++i) {
      const json& node = report["nodes"][i];
      SCOPED_TRACE("rank " + std::to_string(i));
      EXPECT_EQ(node["rank"], i);
      EXPECT_EQ(node["display"], displays[i]);
      EXPECT_EQ(node["check"], "ok");
      EXPECT_EQ(node["eye_inversions"], 0);
      EXPECT_EQ(node["frames_behind"], 0);
      EXPECT_GE(node["frames"].get<long>(), 60);
      EXPECT_EQ(node["swap_group"], "absent");
      EXPECT_EQ(node["pass"], true) << node.dump();
    }
    // The Xorg nodes switched to 640x480 and report its rate.
    EXPECT_GT(report["nodes"][0]["refresh_hz"].get<double>(), 50.0);
    EXPECT_EQ(report["nodes"][3]["refresh_assumed"], true);
    EXPECT_EQ(WallLines(r.err), std::vector<std::string>{}) << r.err;
  }
  // As text: one header and a row for each node, then the verdict.
  const Result text = RunWall({"--check=30", "--swap-barrier", kLoadedTolerance});
  EXPECT_EQ(text.status, 0) << Describe(text);
  const std::vector<std::string> lines = support::Lines(text.out);
  ASSERT_GE(lines.size(), 7u) << text.out;
  EXPECT_EQ(lines[1].compare(0, 4, "rank"), 0) << text.out;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[2 + i].compare(0, 1, std::to_string(i)), 0) << lines[2 + i];
    EXPECT_NE(lines[2 + i].find("pass"), std::string::npos) << lines[2 + i];
  }
  EXPECT_NE(text.out.find("wall check: pass, 4 of 4 nodes"), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("left: "), std::string::npos) << "a node's own check lines: " << text.out;
}

// A node whose first frame is one refresh late shows the other eye than
// rank 0 on every frame: eye-inverted, one frame behind, the check fails.
TEST_F(WallTest, ANodeOneFrameLateIsEyeInverted) {
  const Result r = RunWall({"--check=60", "--json", kLoadedTolerance},
                           {{"STEREOTEST_WALL_TEST_LATE_FRAMES", "2:1"}});
  EXPECT_EQ(r.status, 2) << Describe(r);
  const json report = Report(r);
  ASSERT_EQ(report.value("nodes", json::array()).size(), 4u) << r.out;
  EXPECT_EQ(report["pass"], false);
  const json& late = report["nodes"][2];
  EXPECT_EQ(late["frames_behind"], 1) << late.dump();
  EXPECT_GE(late["eye_inversions"].get<long>(), 50) << late.dump();
  EXPECT_EQ(late["check"], "ok") << "its own eyes are right";
  EXPECT_EQ(late["pass"], false);
  // The others are in phase with rank 0, but for the odd frame swapped
  // more than half a refresh late on a loaded machine.
  for (int i : {1, 3}) {
    EXPECT_EQ(report["nodes"][i]["frames_behind"], 0) << i;
    EXPECT_LE(report["nodes"][i]["eye_inversions"].get<long>(), 5) << i;
  }
  // The swap barrier holds every node to the refresh the latest can swap
  // at: the late node is in phase.
  const Result barrier = RunWall({"--check=60", "--json", "--swap-barrier", kLoadedTolerance},
                                 {{"STEREOTEST_WALL_TEST_LATE_FRAMES", "2:1"}});
  EXPECT_EQ(barrier.status, 0) << Describe(barrier);
  const json held = Report(barrier);
  ASSERT_EQ(held.value("nodes", json::array()).size(), 4u) << barrier.out;
  EXPECT_EQ(held["nodes"][2]["eye_inversions"], 0) << held["nodes"][2].dump();
  EXPECT_EQ(held["nodes"][2]["frames_behind"], 0);
}

// A node whose swaps are 5 ms late is reported 5 ms behind within the
// report's own uncertainty; beyond the default tolerance (a quarter of
// 16.7 ms) it fails; one 2 ms late within a wider one passes.
TEST_F(WallTest, ADelayedNodeIsReportedWithItsSkew) {
  const EnvChanges delayed = {{"STEREOTEST_WALL_TEST_SWAP_DELAY_MS", "3:5"}};
  const Result r = RunWall({"--check=60", "--json"}, delayed);
  EXPECT_EQ(r.status, 2) << Describe(r);
  const json report = Report(r);
  ASSERT_EQ(report.value("nodes", json::array()).size(), 4u) << r.out;
  const json& node = report["nodes"][3];
  const double skew = node["skew_median_ms"].get<double>();
  const double uncertainty = node["uncertainty_ms"].get<double>();
  EXPECT_LE(std::fabs(skew - 5.0), uncertainty) << node.dump();
  EXPECT_LT(uncertainty, 2.0) << node.dump();
  EXPECT_NEAR(node["skew_median_share"].get<double>(), skew / (1000.0 / 60), 0.05);
  EXPECT_EQ(node["pass"], false);
  // A smaller delay within a wider tolerance passes, its skew measured as
  // well. The tolerance is the 2 ms of delay on top of what a loaded
  // machine's late wake-ups give every node (under the sanitizers one
  // undelayed node's 99th percentile reached 7.2 ms); the swap barrier
  // keeps a node woken more than half a refresh late from counting as an
  // eye inversion, and the delay, taken after it, is measured all the same.
  const Result wide = RunWall({"--check=60", "--json", "--swap-barrier", "--phase-tolerance=10"},
                              {{"STEREOTEST_WALL_TEST_SWAP_DELAY_MS", "3:2"}});
  EXPECT_EQ(wide.status, 0) << Describe(wide);
  const json widened = Report(wide);
  ASSERT_EQ(widened.value("nodes", json::array()).size(), 4u) << wide.out;
  const json& small = widened["nodes"][3];
  EXPECT_LE(std::fabs(small["skew_median_ms"].get<double>() - 2.0),
            small["uncertainty_ms"].get<double>())
      << small.dump();
  EXPECT_EQ(small["pass"], true);
}

// A node that cannot start ends every node, each with its mode back, and
// rank 0 says one line naming the node and its cause.
TEST_F(WallTest, ANodeThatCannotStartIsNamedInOneLine) {
  std::vector<std::string> displays = Displays();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* line;
  };
  std::vector<std::string> noServer = displays;
  noServer[1] = ":987";
  std::vector<std::string> tooFew(displays.begin(), displays.begin() + 3);
  const std::string host = support::RunCommand("hostname | tr -d '\\n'");
  const Case cases[] = {
      {"no X server", MpirunArgs(4, {"--check=30"}, DisplayList(noServer)),
       "stereotest: wall: rank 1 (host HOST, display :987) cannot start: invalid connection to "
       "the window server: no display could be opened: no X server answered at DISPLAY=:987"},
      {"no display listed", MpirunArgs(4, {"--check=30"}, DisplayList(tooFew)),
       "stereotest: wall: rank 3 (host HOST, display (none)) cannot start: --display lists 3 "
       "displays, none for rank 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildOptions options;
    options.args = c.args;
    const Result r = support::Run(kMpirun, options, 90);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> lines = ProgramLines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    std::string want = c.line;
    want.replace(want.find("HOST"), 4, host);
    EXPECT_EQ(lines[0].compare(0, want.size(), want), 0) << lines[0];
    ExpectModesBack();
  }
  // A node whose GL has no stereo (the system's own, not the stereo GL).
  ChildOptions options;
  options.args = MpirunArgs(3, {"--check=30"}, DisplayList(displays));
  for (const char* a : {":", "-np", "1", "/usr/bin/env", "-u", "LD_LIBRARY_PATH"})
    options.args.push_back(a);
  const std::vector<std::string> node = MpirunArgs(1, {"--check=30"}, DisplayList(displays));
  options.args.insert(options.args.end(), node.begin() + 3, node.end());
  const Result r = support::Run(kMpirun, options, 90);
  EXPECT_EQ(r.status, 1) << Describe(r);
  const std::vector<std::string> lines = ProgramLines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  const std::string want = "stereotest: wall: rank 3 (host " + host + ", display " + displays[3] +
                           ") cannot start: invalid pixel format: the display has no "
                           "quad-buffered stereo visual";
  EXPECT_EQ(lines[0].compare(0, want.size(), want), 0) << lines[0];
}

// A node whose own check fails (its right eye drawn into the left back
// buffer, by the preloaded library) fails the wall's check, its row
// naming the eye; the others pass theirs.
TEST_F(WallTest, ANodeWhoseEyeIsWrongFailsTheWall) {
  ASSERT_FALSE(Arguments().rightIntoLeft.empty()) << "--right-into-left=PATH";
  const std::vector<std::string> displays = Displays();
  ChildOptions options;
  options.args = MpirunArgs(3, {"--check=30", "--json"}, DisplayList(displays));
  // A sanitizer build's runtime must otherwise come first of all libraries.
  const char* asan = getenv("ASAN_OPTIONS");
  for (const std::string& a :
       {std::string(":"), std::string("-np"), std::string("1"), std::string("/usr/bin/env"),
        "LD_PRELOAD=" + Arguments().rightIntoLeft,
        "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"})
    options.args.push_back(a);
  const std::vector<std::string> node =
      MpirunArgs(1, {"--check=30", "--json"}, DisplayList(displays));
  options.args.insert(options.args.end(), node.begin() + 3, node.end());
  const Result r = support::Run(kMpirun, options, 90);
  EXPECT_EQ(r.status, 2) << Describe(r);
  const json report = Report(r);
  ASSERT_EQ(report.value("nodes", json::array()).size(), 4u) << r.out;
  const json& wrong = report["nodes"][3];
  EXPECT_EQ(wrong["check"].get<std::string>().compare(0, 6, "left: "), 0) << wrong.dump();
  EXPECT_EQ(wrong["status"], 2);
  EXPECT_EQ(wrong["pass"], false);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(report["nodes"][i]["check"], "ok") << i;
  EXPECT_EQ(report["pass"], false);
}

pid_t RankPid(pid_t mpirun, int rank) {
  const std::string want = "OMPI_COMM_WORLD_RANK=" + std::to_string(rank);
  for (pid_t child : support::ChildrenOf(mpirun)) {
    const std::string environ =
        support::ReadWholeFile("/proc/" + std::to_string(child) + "/environ");
    size_t from = 0;
    while (from < environ.size()) {
      const size_t end = environ.find('\0', from);
      if (environ.compare(from, end - from, want) == 0) return child;
      if (end == std::string::npos) break;
      from = end + 1;
    }
  }
  return -1;
}

// A running wall, every node on its frames: the Xorg nodes switched.
void StartWall(Child* mpirun) {
  ChildOptions options;
  options.args = MpirunArgs(4, {}, DisplayList(Displays()));
  ASSERT_TRUE(mpirun->Start(kMpirun, options));
  for (int i = 0; i < kXorgNodes; ++i)
    ASSERT_TRUE(WaitForModeOf(Displays()[i], "640x480", support::kStartLimit * 2))
        << Displays()[i] << ": " << mpirun->err();
  support::SleepSeconds(1);
}

// SIGKILL of one rank: its watchdog gives its mode back, every other node
// ends with its mode back, no process is left.
TEST_F(WallTest, ARankKilledEndsTheWall) {
  Child mpirun;
  StartWall(&mpirun);
  const pid_t victim = RankPid(mpirun.pid(), 1);
  ASSERT_GT(victim, 0);
  ASSERT_EQ(kill(victim, SIGKILL), 0);
  double took = 0;
  EXPECT_TRUE(mpirun.WaitForExit(10, &took)) << mpirun.err();
  EXPECT_NE(mpirun.status(), 0);
  ExpectModesBack();
}

// A rank stopped (SIGSTOP), which mpirun does not notice: the others do,
// within a second, and end with their modes back; rank 0 says why.
TEST_F(WallTest, ARankStoppedEndsTheOthersWithinASecond) {
  Child mpirun;
  StartWall(&mpirun);
  const pid_t victim = RankPid(mpirun.pid(), 2), rank0 = RankPid(mpirun.pid(), 0);
  ASSERT_GT(victim, 0);
  ASSERT_GT(rank0, 0);
  ASSERT_EQ(kill(victim, SIGSTOP), 0);
  const double stopped = support::Now();
  EXPECT_TRUE(support::Ended(rank0, 5)) << mpirun.err();
  EXPECT_LT(support::Now() - stopped, 3.0) << "1 s to notice, then the mode given back";
  EXPECT_TRUE(mpirun.WaitForExit(20)) << mpirun.err();
  kill(victim, SIGKILL);
  EXPECT_NE(mpirun.err().find("stereotest: wall: a node did not answer within 1 s"),
            std::string::npos)
      << mpirun.err();
}

// Ctrl-C to mpirun ends every node with its mode back.
TEST_F(WallTest, InterruptToMpirunEndsEveryNode) {
  Child mpirun;
  StartWall(&mpirun);
  ASSERT_EQ(kill(mpirun.pid(), SIGINT), 0);
  EXPECT_TRUE(mpirun.WaitForExit(15)) << mpirun.err();
  ExpectModesBack();
}

// The doctor of every node in one report: one entry a node, in rank order.
TEST_F(WallTest, DoctorHasOneEntryANode) {
  ChildOptions options;
  options.args = MpirunArgs(4, {"--doctor", "--json"}, DisplayList(Displays()));
  const Result r = support::Run(kMpirun, options, 90);
  EXPECT_EQ(r.status, 0) << Describe(r);
  const json report = Report(r);
  ASSERT_EQ(report.value("nodes", json::array()).size(), 4u) << r.out;
  for (size_t i = 0; i < 4; ++i) {
    const json& node = report["nodes"][i];
    EXPECT_EQ(node["rank"], i);
    EXPECT_EQ(node["display"], Displays()[i]);
    EXPECT_EQ(node["swap_group"], "absent");
    EXPECT_EQ(node["report"]["display"], Displays()[i]);
    EXPECT_EQ(node["report"]["quad_buffer"], true);
  }
  options.args = MpirunArgs(4, {"--doctor"}, DisplayList(Displays()));
  const Result text = support::Run(kMpirun, options, 90);
  EXPECT_EQ(text.status, 0) << Describe(text);
  const std::vector<std::string> lines = support::Lines(text.out);
  ASSERT_EQ(lines.size(), 6u) << text.out;
  for (int i = 0; i < 4; ++i)
    EXPECT_NE(lines[2 + i].find(Displays()[i] + " "), std::string::npos) << lines[2 + i];
  EXPECT_NE(lines[2].find("available"), std::string::npos) << lines[2];
  // A node the display list leaves out has its entry, with the cause.
  const std::vector<std::string> all = Displays();
  const std::vector<std::string> three(all.begin(), all.begin() + 3);
  options.args = MpirunArgs(4, {"--doctor", "--json"}, DisplayList(three));
  const Result short_list = support::Run(kMpirun, options, 90);
  EXPECT_EQ(short_list.status, 1) << Describe(short_list);
  const json partial = Report(short_list);
  ASSERT_EQ(partial.value("nodes", json::array()).size(), 4u) << short_list.out;
  EXPECT_EQ(partial["nodes"][3]["cause"], "--display lists 3 displays, none for rank 3");
  EXPECT_EQ(partial["nodes"][3]["report"], nullptr);
  EXPECT_EQ(partial["nodes"][2]["report"]["quad_buffer"], true);
}

// The frame number the wall picture's code shows on the screen, or -1
// where a cell is neither lit nor black, or a guard is not lit.
long CodeOnScreen(const support::Shot& shot, const Rgb& lit) {
  long value = 0;
  for (int i = 0; i < kWallCodeBits + 2; ++i) {
    int x0, y0, x1, y1;
    WallCodeCell(i, shot.width, shot.height, &x0, &y0, &x1, &y1);
    const Rgb c = shot.At((x0 + x1) / 2, (y0 + y1) / 2);
    const bool on = c == lit;
    if (!on && !(c == Rgb{0, 0, 0})) return -1;
    if (i == 0 || i == kWallCodeBits + 1) {
      if (!on) return -1;
      continue;
    }
    value = value * 2 + (on ? 1 : 0);
  }
  return value;
}

// The wall picture: every node's check passes on it (its own rank, host
// and display drawn, both eyes read back); on rank 3's screen (an Xvfb)
// the left eye shows its lines as test_pictures.h draws them, and its
// frame code counts up.
TEST_F(WallTest, TheWallPictureShowsEachNodeAndItsFrame) {
  const Result r =
      RunWall({"--picture=wall", "--check=30", "--json", "--swap-barrier", kLoadedTolerance});
  EXPECT_EQ(r.status, 0) << Describe(r);
  const json report = Report(r);
  ASSERT_EQ(report.value("nodes", json::array()).size(), 4u) << r.out;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(report["nodes"][i]["check"], "ok") << i;

  Child mpirun;
  ChildOptions options;
  options.args = MpirunArgs(4, {"--picture=wall", "--output=left"}, DisplayList(Displays()));
  ASSERT_TRUE(mpirun.Start(kMpirun, options));
  const std::string display = Displays()[3];
  setenv("DISPLAY", display.c_str(), 1);
  const Rgb yellow = support::kYellow;
  support::Shot first, second;
  std::string why;
  long before = -1;
  support::WaitUntil(
      "a frame code on " + display, support::kStartLimit * 2,
      [&] {
        if (support::GrabScreen(&first, &why)) before = CodeOnScreen(first, yellow);
        return before >= 0;
      },
      0.2);
  ASSERT_GE(before, 0) << "no frame code on " << display << ": " << mpirun.err();
  support::SleepSeconds(0.5);
  ASSERT_TRUE(support::GrabScreen(&second, &why)) << why;
  const long after = CodeOnScreen(second, yellow);
  EXPECT_GT(after, before + 5) << "half a second at 60 Hz";
  // The lines as the table draws them for this node.
  const std::string host = support::RunCommand("hostname | tr -d '\\n'");
  const std::string text = "RANK 3 OF 4\n" + host + "\n" + display + " left";
  PictureFrame frame = {PictureFromName("wall"), after, 0, text.c_str()};
  std::vector<PictureRect> rects(
      PictureRects(&frame, kLeftEye, second.width, second.height, nullptr, 0));
  PictureRects(&frame, kLeftEye, second.width, second.height, rects.data(),
               static_cast<int>(rects.size()));
  const EyeColour bg = kEyePictures[kLeftEye].background;
  long wrong = 0;
  for (int y = kPictureTop; y < WallCodeTop(second.height); ++y)
    for (int x = 0; x < second.width; ++x) {
      const EyeColour c = PictureColourAt(rects.data(), static_cast<int>(rects.size()), bg, x, y);
      if (!(second.At(x, y) == ReadBack(c))) ++wrong;
    }
  EXPECT_EQ(wrong, 0) << "pixels of the lines that differ from \"" << text << "\"";
  kill(mpirun.pid(), SIGINT);
  EXPECT_TRUE(mpirun.WaitForExit(15)) << mpirun.err();
}

// The wall's options without --wall, and bad values: one line, status 64.
TEST(WallCommandLine, RefusedWithoutTheWallOrWithBadValues) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--swap-barrier"}, "stereotest: --swap-barrier goes with --wall."},
      {{"--swap-group"}, "stereotest: --swap-group goes with --wall."},
      {{"--phase-tolerance=2"}, "stereotest: --phase-tolerance goes with --wall."},
      {{"--display=:1,:2"},
       "stereotest: --display: a list of displays (A,B,...) is one a node of a wall, with "
       "--wall."},
      {{"--wall", "--phase-tolerance=x"},
       "stereotest: --phase-tolerance: 'x' is not a time; it takes milliseconds from 0 to 1000, "
       "as 2.5."},
      {{"--wall", "--phase-tolerance=1001"},
       "stereotest: --phase-tolerance: '1001' is not a time; it takes milliseconds from 0 to "
       "1000, as 2.5."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first.back());
    const Result r = RunProgram(c.first, {{"DISPLAY", nullptr}});
    EXPECT_EQ(r.status, 64) << Describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(c.second) + "\nTry 'stereotest --help'.\n");
  }
}

}  // namespace
