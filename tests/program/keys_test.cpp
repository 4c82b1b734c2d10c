// The built program's zoom keys under Xvfb: +, = and keypad + zoom in by
// 1.1, - and keypad - zoom out, a key held with Ctrl or Super zooms
// nothing; the square's share of the screen, counted on a screenshot, must
// stay within what the zoom allows at every angle it may have turned to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "picture_checks.h"
#include "program_test.h"
#include "screen_grab.h"
#include "x_display.h"

namespace {

using support::GrabScreen;
using support::kLeftShowing;
using support::kYellow;
using support::PressKeys;
using support::Shot;
using support::SleepSeconds;

const int kWidth = support::kScreenWidth;
const int kHeight = support::kScreenHeight;

typedef std::vector<std::pair<double, double>> Polygon;

// Clips a convex polygon to the half-plane a*x + b*y <= c.
Polygon ClipHalfPlane(const Polygon& in, double a, double b, double c) {
  Polygon out;
  for (size_t i = 0; i < in.size(); ++i) {
    const auto& p = in[i];
    const auto& q = in[(i + 1) % in.size()];
    const double dp = a * p.first + b * p.second - c;
    const double dq = a * q.first + b * q.second - c;
    if (dp <= 0) out.push_back(p);
    if ((dp < 0) != (dq < 0) && dp != dq) {
      const double t = dp / (dp - dq);
      out.push_back({p.first + t * (q.first - p.first), p.second + t * (q.second - p.second)});
    }
  }
  return out;
}

double Area(const Polygon& p) {
  double twice = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const auto& a = p[i];
    const auto& b = p[(i + 1) % p.size()];
    twice += a.first * b.second - b.first * a.second;
  }
  return std::fabs(twice) / 2;
}

// The share of the screen that the square (half-side 0.7 in the viewport's
// own coordinates, which run -1..1) covers at a zoom, for the angles that
// cover least and most. Zooming scales the viewport about the middle of
// the screen, so the screen spans -1/zoom..1/zoom of it.
std::pair<double, double> SquareShare(double zoom) {
  const double edge = 1.0 / zoom;
  double least = 1, most = 0;
  for (double degrees = 0; degrees < 90; degrees += 0.25) {
    const double r = degrees * M_PI / 180, c = std::cos(r), s = std::sin(r);
    Polygon square;
    for (const auto& v : Polygon{{0.7, 0.7}, {-0.7, 0.7}, {-0.7, -0.7}, {0.7, -0.7}})
      square.push_back({c * v.first - s * v.second, s * v.first + c * v.second});
    square = ClipHalfPlane(square, 1, 0, edge);
    square = ClipHalfPlane(square, -1, 0, edge);
    square = ClipHalfPlane(square, 0, 1, edge);
    square = ClipHalfPlane(square, 0, -1, edge);
    const double share = Area(square) / (4 * edge * edge);
    least = std::min(least, share);
    most = std::max(most, share);
  }
  return {least, most};
}

class Zoom : public support::ShownProgramTest {};

TEST_F(Zoom, KeysScaleTheSquareByATenthEach) {
  Shot shot;
  StartShowing("left", kLeftShowing, &shot);
  if (HasFatalFailure()) return;
  struct Step {
    const char* keys;
    double zoom;  // the zoom after the keys
  };
  // Ctrl and Super turn a key into a command, which zooms nothing.
  const Step steps[] = {{nullptr, 1.0},        {"ctrl+plus", 1.0},  {"super+plus", 1.0},
                        {"plus", 1.1},         {"equal", 1.21},     {"KP_Add", 1.331},
                        {"ctrl+minus", 1.331}, {"minus", 1.21},     {"KP_Subtract", 1.1},
                        {"minus", 1.0},        {"minus", 1.0 / 1.1}};
  // Overlay text over the square and the edges' rounding.
  const double slack = 0.015;
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string("after ") + (step.keys ? step.keys : "nothing"));
    if (step.keys) {
      ASSERT_TRUE(PressKeys(step.keys)) << "xdotool key " << step.keys;
      SleepSeconds(0.3);
    }
    std::string why;
    ASSERT_TRUE(GrabScreen(x_, &shot, &why, kWidth, kHeight)) << why;
    const double share = static_cast<double>(shot.Count(kYellow)) / (kWidth * kHeight);
    const std::pair<double, double> range = SquareShare(step.zoom);
    std::printf("after %-9s zoom %.3f: square on %.1f%% of the screen, expected %.1f-%.1f%%\n",
                step.keys ? step.keys : "nothing", step.zoom, share * 100, range.first * 100,
                range.second * 100);
    EXPECT_TRUE(share >= range.first - slack && share <= range.second + slack)
        << "at zoom " << step.zoom << " expected the square to cover " << range.first * 100 << "-"
        << range.second * 100 << "% of the screen, got " << share * 100 << "%";
  }
  EXPECT_TRUE(program_.Running()) << "the keys ended the program: " << program_.err();
}

}  // namespace
