// The wall report's arithmetic: one node's swaps against rank 0's, both put
// on rank 0's clock. Each node counts its frames from the wall's first
// frame, and the eye a frame shows is its count's parity (frame 0 the left
// eye), as on an active-stereo display that alternates the eyes at every
// refresh: a node whose frame n is on the screen while rank 0 shows its
// frame n + 1 shows the other eye.
#include <algorithm>
#include <cmath>

#include "wall/wall.h"

namespace {

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + middle, values.end());
  double m = values[middle];
  if (values.size() % 2 == 0) {
    m = (m + *std::max_element(values.begin(), values.begin() + middle)) / 2;
  }
  return m;
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = static_cast<size_t>(std::ceil(share * values.size()));
  return values[std::min(values.size() - 1, at == 0 ? 0 : at - 1)];
}

double PeriodOf(const WallNodeFrames& node) {
  if (node.periodSeconds > 0) return node.periodSeconds;
  return node.refreshHz > 0 ? 1 / node.refreshHz : 0;
}

}  // namespace

WallNodePhase WallPhase(const WallNodeFrames& rank0, const WallNodeFrames& node) {
  WallNodePhase phase;
  const std::vector<double>& own = node.times;
  phase.frames = static_cast<long>(own.size());
  if (own.size() >= 2 && own.back() > own.front())
    phase.framesPerSecond = (own.size() - 1) / (own.back() - own.front());
  const double ownPeriod = PeriodOf(node);
  if (ownPeriod > 0) {
    for (size_t n = 1; n < own.size(); ++n) {
      const long spanned = std::lround((own[n] - own[n - 1]) / ownPeriod);
      if (spanned > 1) phase.missed += spanned - 1;
    }
  }
  const double period = PeriodOf(rank0);
  const std::vector<double>& base = rank0.times;
  if (period <= 0 || base.empty()) return phase;
  std::vector<double> skews, sizes, behind, at;
  for (size_t n = 0; n < own.size(); ++n) {
    const double t = own[n] - node.clockOffset + rank0.clockOffset;
    // Rank 0's frame nearest in time; rank 0's times rise.
    const auto after = std::lower_bound(base.begin(), base.end(), t);
    size_t j = static_cast<size_t>(after - base.begin());
    if (j == base.size() || (j > 0 && t - base[j - 1] < base[j] - t)) --j;
    const double skew = t - base[j];
    if (std::fabs(skew) > period / 2) continue;
    ++phase.matched;
    skews.push_back(skew);
    sizes.push_back(std::fabs(skew));
    at.push_back(base[j]);
    const long lag = static_cast<long>(j) - static_cast<long>(n);
    behind.push_back(static_cast<double>(lag));
    if (lag % 2 != 0) ++phase.inversions;
  }
  if (skews.empty()) return phase;
  const double median = Median(skews);
  std::vector<double> deviations;
  for (double s : skews) deviations.push_back(std::fabs(s - median));
  phase.skewMedianMs = median * 1e3;
  phase.skewP99Ms = Percentile(sizes, 0.99) * 1e3;
  phase.skewSpreadMs = Median(deviations) * 1e3;
  phase.uncertaintyMs = (node.clockUncertainty + rank0.clockUncertainty) * 1e3 + phase.skewSpreadMs;
  phase.framesBehind = std::lround(Median(behind));
  // The skew's slope over rank 0's time, by least squares.
  if (skews.size() >= 2) {
    double meanT = 0, meanS = 0;
    for (size_t i = 0; i < skews.size(); ++i) meanT += at[i], meanS += skews[i];
    meanT /= skews.size();
    meanS /= skews.size();
    double across = 0, spread = 0;
    for (size_t i = 0; i < skews.size(); ++i) {
      across += (at[i] - meanT) * (skews[i] - meanS);
      spread += (at[i] - meanT) * (at[i] - meanT);
    }
    if (spread > 0) phase.driftPpm = across / spread * 1e6;
  }
  return phase;
}
