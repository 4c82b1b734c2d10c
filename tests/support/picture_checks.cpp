#include "picture_checks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "child_process.h"

namespace support {

const char* const kLineNames[4] = {"FPS", "mode", "vendor", "renderer"};

bool WaitForPicture(XDisplay& x, const std::vector<Probe>& probes, double seconds, Shot* shot,
                    std::string* why) {
  bool grabbed = true;
  const bool shown = PollUntil(seconds, [&] {
    grabbed = GrabScreen(x, shot, why, kScreenWidth, kScreenHeight);
    bool ok = grabbed && shot->width == kScreenWidth && shot->height == kScreenHeight;
    for (const Probe& p : probes) ok = ok && shot->At(p.x, p.y) == p.colour;
    return ok || !grabbed;
  });
  if (!grabbed) return false;
  if (shown) return true;
  *why = "the expected picture did not appear within " + std::to_string(seconds) + " s";
  if (shot->width == kScreenWidth && shot->height == kScreenHeight)
    for (const Probe& p : probes)
      *why += "; at (" + std::to_string(p.x) + "," + std::to_string(p.y) + ") expected " +
              ToString(p.colour) + ", got " + ToString(shot->At(p.x, p.y));
  return false;
}

int FirstMismatch(const Shot& shot, int y, int from, int to, const Rgb& want) {
  for (int x = from; x < to; ++x)
    if (shot.At(x, y) != want) return x;
  return -1;
}

bool IsWhite(const Rgb& c) { return c == kWhite; }

bool IsLight(const Rgb& c) { return c.r >= 120 && c.g >= 120 && c.b >= 120; }

void ExpectTextLine(const Shot& shot, int baseline, int from, int to, int left, const char* name,
                    bool (*isText)(const Rgb&)) {
  int count = 0, first = to;
  for (int y = baseline - 9; y <= baseline; ++y) {
    for (int x = from; x < to; ++x) {
      if (!isText(shot.At(x, y))) continue;
      ++count;
      first = std::min(first, x);
    }
  }
  EXPECT_GE(count, 15) << "the " << name << " line on baseline " << baseline
                       << ": expected text, got " << count << " text pixels";
  EXPECT_TRUE(first >= left && first <= left + 2)
      << "the " << name << " line: expected it to start at column " << left << ", got " << first;
}

bool FramesAreDrawn(XDisplay& x) {
  Shot first;
  std::string why;
  if (!GrabScreen(x, &first, &why, kScreenWidth, kScreenHeight)) return false;
  for (int shot = 0; shot < 5; ++shot) {
    SleepSeconds(0.13 + 0.04 * shot);
    Shot next;
    if (!GrabScreen(x, &next, &why, kScreenWidth, kScreenHeight) || next.width != first.width ||
        next.height != first.height)
      return false;
    int changed = 0;
    for (size_t i = 0; i < first.pixels.size(); ++i) changed += first.pixels[i] != next.pixels[i];
    if (changed > 500) return true;
  }
  return false;
}

}  // namespace support
