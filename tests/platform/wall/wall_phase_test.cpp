// The wall report's arithmetic (WallPhase): a node's swaps against rank
// 0's, made up here as a wall on a 60 Hz refresh would make them.
#include <gtest/gtest.h>

#include <cmath>

#include "wall/wall.h"

namespace {

const double kPeriod = 1.0 / 60;

// frames swaps, frame n at start + (n + late) periods + skew, on a clock
// offset from rank 0's by offset; skipped: frames whose refresh was missed
// (every later frame a refresh later).
WallNodeFrames Node(int frames, double skew = 0, int late = 0, double offset = 0,
                    std::vector<int> skipped = {}, double rateError = 0) {
  WallNodeFrames node;
  node.refreshHz = 60;
  node.periodSeconds = kPeriod;
  node.clockOffset = offset;
  node.clockUncertainty = 0.0001;
  int extra = 0;
  for (int n = 0; n < frames; ++n) {
    for (int s : skipped)
      if (s == n) ++extra;
    node.times.push_back(100 + offset + (n + late + extra) * kPeriod * (1 + rateError) + skew);
  }
  return node;
}

// Rank 0 itself: its clock is the wall's, known exactly.
WallNodeFrames Rank0(int frames) {
  WallNodeFrames node = Node(frames);
  node.clockUncertainty = 0;
  return node;
}

TEST(WallPhase, NodesInPhase) {
  const WallNodePhase p = WallPhase(Rank0(120), Node(120, 0.0002, 0, 5.25));
  EXPECT_EQ(p.frames, 120);
  EXPECT_EQ(p.matched, 120);
  EXPECT_NEAR(p.skewMedianMs, 0.2, 1e-6);
  EXPECT_NEAR(p.skewP99Ms, 0.2, 1e-6);
  EXPECT_EQ(p.inversions, 0);
  EXPECT_EQ(p.framesBehind, 0);
  EXPECT_EQ(p.missed, 0);
  EXPECT_NEAR(p.framesPerSecond, 60, 1e-6);
  EXPECT_NEAR(p.driftPpm, 0, 1);
}

// A table of nodes out of phase against rank 0 and what the report says.
TEST(WallPhase, OutOfPhase) {
  struct Case {
    const char* name;
    WallNodeFrames node;
    long inversions, behind, missed;
    double skewMs;
  };
  const Case cases[] = {
      // One refresh late: each frame beside rank 0's next, the other eye,
      // but the last (no frame of rank 0's beside it).
      {"one frame late", Node(60, 0, 1), 59, 1, 0, 0},
      {"two frames late: the same eye, behind", Node(60, 0, 2), 0, 2, 0, 0},
      {"one frame early", Node(60, 0, -1), 59, -1, 0, 0},
      {"swaps 5 ms late", Node(60, 0.005), 0, 0, 0, 5},
      {"swaps 3 ms early, its clock 40 s ahead", Node(60, -0.003, 0, 40), 0, 0, 0, -3},
      // A refresh missed at frame 30: from there on one behind and inverted.
      {"a missed refresh", Node(60, 0, 0, 0, {30}), 29, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WallNodePhase p = WallPhase(Rank0(60), c.node);
    EXPECT_EQ(p.inversions, c.inversions);
    EXPECT_EQ(p.framesBehind, c.behind);
    EXPECT_EQ(p.missed, c.missed);
    EXPECT_NEAR(p.skewMedianMs, c.skewMs, 1e-6);
    EXPECT_NEAR(p.uncertaintyMs, 0.1, 1e-6) << "the clock's alone: no spread";
  }
}

// A node whose refresh runs 100 ppm fast drifts ahead of rank 0: the
// skew's slope; its p99 the largest skew of the run.
TEST(WallPhase, Drift) {
  const WallNodePhase p = WallPhase(Rank0(600), Node(600, 0, 0, 0, {}, -100e-6));
  EXPECT_NEAR(p.driftPpm, -100, 1);
  EXPECT_NEAR(p.skewP99Ms, 599 * kPeriod * 100e-6 * 1e3, 0.02);
  EXPECT_EQ(p.inversions, 0);
}

// Skews that spread: the median and the spread (median absolute deviation)
// as the uncertainty beside the clocks'.
TEST(WallPhase, SpreadWidensTheUncertainty) {
  WallNodeFrames node = Node(100);
  for (size_t n = 0; n < node.times.size(); ++n) node.times[n] += (n % 2 ? 0.003 : 0.001);
  const WallNodePhase p = WallPhase(Rank0(100), node);
  EXPECT_NEAR(p.skewMedianMs, 2, 1e-6);
  EXPECT_NEAR(p.skewSpreadMs, 1, 1e-6);
  EXPECT_NEAR(p.uncertaintyMs, 1.1, 1e-6);
  EXPECT_NEAR(p.skewP99Ms, 3, 1e-6);
}

// No frame of the node near one of rank 0's (all of them an hour later, or
// rank 0 without frames): nothing matched, nothing claimed.
TEST(WallPhase, NothingMatched) {
  const WallNodePhase p = WallPhase(Rank0(60), Node(60, 3600));
  EXPECT_EQ(p.matched, 0);
  EXPECT_EQ(p.inversions, 0);
  const WallNodePhase none = WallPhase(WallNodeFrames(), Node(60));
  EXPECT_EQ(none.matched, 0);
  EXPECT_EQ(none.frames, 60);
}

}  // namespace
