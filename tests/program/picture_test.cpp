// What the built program shows, judged on the screen as a user sees it
// (the root window read back) under Xvfb: each eye alone, with its
// background, square, blue line and overlay and no other colour; both
// eyes side by side, each in its half; the square turning.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "picture_checks.h"
#include "program_test.h"
#include "rgb.h"
#include "screen_grab.h"

namespace {

using support::ExpectTextLine;
using support::FirstMismatch;
using support::GrabScreen;
using support::IsLight;
using support::IsWhite;
using support::kBaselines;
using support::kBlue;
using support::kCyan;
using support::kDarkBlue;
using support::kDarkRed;
using support::kLeftLine;
using support::kLeftShowing;
using support::kLineNames;
using support::kRightLine;
using support::kWhite;
using support::kYellow;
using support::Shot;
using support::SleepSeconds;

const int kWidth = support::kScreenWidth;
const int kHeight = support::kScreenHeight;

struct EyeCase {
  const char* emulation;
  Rgb background, square;
  int lineEnd;  // the blue line covers columns [0, lineEnd) of the bottom row
};

class EyePicture : public support::ShownProgramTest,
                   public ::testing::WithParamInterface<EyeCase> {};

TEST_P(EyePicture, ShowsTheEyeAlone) {
  const EyeCase& eye = GetParam();
  Shot shot;
  StartShowing(eye.emulation, {{2, 240, eye.background}, {320, 240, eye.square}}, &shot);
  if (HasFatalFailure()) return;

  // The square's corners never reach the screen's corners or its left and
  // right edges; its inscribed circle always covers the middle.
  for (const auto& p : std::vector<std::pair<int, int>>{
           {2, 240}, {637, 240}, {635, 4}, {635, 470}, {320, 2}, {630, 100}})
    EXPECT_EQ(shot.At(p.first, p.second), eye.background)
        << "background at (" << p.first << "," << p.second << ")";
  for (const auto& p :
       std::vector<std::pair<int, int>>{{320, 240}, {170, 240}, {470, 240}, {320, 130}, {320, 350}})
    EXPECT_EQ(shot.At(p.first, p.second), eye.square)
        << "square at (" << p.first << "," << p.second << ")";

  const int bottom = kHeight - 1;
  EXPECT_EQ(FirstMismatch(shot, bottom, 0, eye.lineEnd, kBlue), -1)
      << "expected blue across columns 0-" << eye.lineEnd - 1 << " of the bottom row";
  EXPECT_EQ(FirstMismatch(shot, bottom, eye.lineEnd, kWidth, eye.background), -1)
      << "expected the background after the blue line, from column " << eye.lineEnd;
  EXPECT_EQ(FirstMismatch(shot, bottom - 1, 250, kWidth, eye.background), -1)
      << "expected the line to be one row high";

  for (int i = 0; i < 4; ++i)
    ExpectTextLine(shot, kBaselines[i], 0, 400, 10, kLineNames[i], IsWhite);

  // Nothing else is drawn: no colour but these four, and white only in the
  // overlay's corners.
  int strangers = 0, strayWhite = 0;
  Rgb stranger = {0, 0, 0};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb c = shot.At(x, y);
      if (c == kWhite) {
        if (x >= 400 || (y > 16 && y < kBaselines[1] - 12)) ++strayWhite;
      } else if (c != eye.background && c != eye.square && c != kBlue) {
        if (strangers++ == 0) stranger = c;
      }
    }
  }
  EXPECT_EQ(strangers, 0) << "pixels of other colours, the first " << ToString(stranger);
  EXPECT_EQ(strayWhite, 0) << "white pixels outside the overlay";
}

INSTANTIATE_TEST_SUITE_P(Eyes, EyePicture,
                         ::testing::Values(EyeCase{"left", kDarkRed, kYellow, kLeftLine},
                                           EyeCase{"right", kDarkBlue, kCyan, kRightLine}),
                         [](const ::testing::TestParamInfo<EyeCase>& info) {
                           return std::string(info.param.emulation);
                         });

class Picture : public support::ShownProgramTest {};

TEST_F(Picture, SideBySideShowsEachEyeInItsHalf) {
  Shot shot;
  StartShowing("side-by-side",
               {{2, 240, kDarkRed}, {160, 240, kYellow}, {480, 240, kCyan}, {637, 240, kDarkBlue}},
               &shot);
  if (HasFatalFailure()) return;
  for (const auto& p : std::vector<std::pair<int, int>>{{2, 240}, {317, 240}, {317, 4}})
    EXPECT_EQ(shot.At(p.first, p.second), kDarkRed)
        << "left half at (" << p.first << "," << p.second << ")";
  for (const auto& p : std::vector<std::pair<int, int>>{{322, 240}, {637, 240}, {637, 4}})
    EXPECT_EQ(shot.At(p.first, p.second), kDarkBlue)
        << "right half at (" << p.first << "," << p.second << ")";
  for (const auto& p : std::vector<std::pair<int, int>>{{160, 240}, {100, 240}, {160, 140}})
    EXPECT_EQ(shot.At(p.first, p.second), kYellow)
        << "left square at (" << p.first << "," << p.second << ")";
  for (const auto& p : std::vector<std::pair<int, int>>{{480, 240}, {540, 240}, {480, 340}})
    EXPECT_EQ(shot.At(p.first, p.second), kCyan)
        << "right square at (" << p.first << "," << p.second << ")";

  // Each eye's line, squeezed with its eye into its half: half of the left
  // half, all of the right half.
  const int bottom = kHeight - 1;
  const int half = kWidth / 2;
  EXPECT_EQ(FirstMismatch(shot, bottom, 0, kLeftLine / 2, kBlue), -1)
      << "left eye's line, columns 0-" << kLeftLine / 2 - 1;
  EXPECT_EQ(FirstMismatch(shot, bottom, kLeftLine / 2, half, kDarkRed), -1)
      << "left eye's background after its line, columns " << kLeftLine / 2 << "-" << half - 1;
  EXPECT_EQ(FirstMismatch(shot, bottom, half, half + kRightLine / 2, kBlue), -1)
      << "right eye's line, columns " << half << "-" << half + kRightLine / 2 - 1;

  // The overlay, squeezed too, in each half.
  for (int i = 0; i < 4; ++i) {
    ExpectTextLine(shot, kBaselines[i], 0, 300, 5, kLineNames[i], IsLight);
    ExpectTextLine(shot, kBaselines[i], 320, 620, 325, kLineNames[i], IsLight);
  }
}

TEST_F(Picture, TheSquareTurns) {
  Shot first;
  StartShowing("left", kLeftShowing, &first);
  if (HasFatalFailure()) return;
  // A turn of a multiple of 90 degrees between two shots would look like
  // none, so a few shots at uneven gaps are taken.
  int mostTurned = 0;
  for (double gap : {0.13, 0.21, 0.08, 0.17}) {
    SleepSeconds(gap);
    Shot next;
    std::string why;
    ASSERT_TRUE(GrabScreen(x_, &next, &why, kWidth, kHeight)) << why;
    int turned = 0, elsewhere = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const Rgb a = first.At(x, y), b = next.At(x, y);
        if (a == b) continue;
        if ((a == kDarkRed && b == kYellow) || (a == kYellow && b == kDarkRed))
          ++turned;
        else if (y > 16)  // the frame rate may change between shots
          ++elsewhere;
      }
    }
    EXPECT_EQ(elsewhere, 0) << "pixels that changed but are neither square nor background";
    EXPECT_EQ(next.At(320, 240), kYellow) << "the square's middle";
    mostTurned = std::max(mostTurned, turned);
    first = next;
  }
  EXPECT_GT(mostTurned, 1000) << "expected the square to turn between shots; most pixels "
                                 "changed between square and background in one gap: "
                              << mostTurned;
}

}  // namespace
