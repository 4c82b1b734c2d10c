// The doctor's pairs of outputs for one eye on each (x11_doctor.h): two
// projectors on one screen, or two monitors behind a half-mirror, each
// switched to the same mode. A pure reading of the outputs' facts.
#include <cmath>
#include <cstdio>

#include "doctor/x11_doctor.h"

namespace {

// How far apart two rates may be and still be one, as --mode matches them.
const double kSameRate = 0.5;

struct CommonRate {
  bool found = false;
  double left = 0, right = 0;
};

// The fastest rate at width x height that both outputs offer.
CommonRate FastestCommon(const X11Output& a, const X11Output& b, int width, int height) {
  CommonRate best;
  for (const X11Mode& ma : a.modes) {
    if (ma.width != width || ma.height != height) continue;
    for (const X11Mode& mb : b.modes) {
      if (mb.width != width || mb.height != height) continue;
      if (std::fabs(ma.refresh - mb.refresh) > kSameRate) continue;
      // Unknown rates (0) match only each other.
      if ((ma.refresh <= 0) != (mb.refresh <= 0)) continue;
      if (!best.found || ma.refresh + mb.refresh > best.left + best.right) {
        best.found = true;
        best.left = ma.refresh;
        best.right = mb.refresh;
      }
    }
  }
  return best;
}

std::string RateText(double hz) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f Hz", hz);
  return text;
}

// "(60.00 Hz on both)", "(59.95 Hz on HDMI-1, 60.00 Hz on DP-1)", "(rate unknown)".
std::string BothRates(const DoctorDualPair& pair, double left, double right) {
  if (left <= 0 && right <= 0) return "(rate unknown)";
  if (RateText(left) == RateText(right)) return "(" + RateText(left) + " on both)";
  return "(" + RateText(left) + " on " + pair.left + ", " + RateText(right) + " on " + pair.right +
         ")";
}

// Whether the two outputs, each at its place, show a mode of that size on
// pixels of their own: mirrored or overlapping ones would show one eye on
// both.
bool Apart(const X11Output& a, const X11Output& b, int width, int height) {
  return !X11Overlap(X11Covered(a.x, a.y, width, height, a.turned),
                     X11Covered(b.x, b.y, width, height, b.turned));
}

std::string SizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

std::vector<DoctorDualPair> DoctorDualPairs(const std::vector<X11Output>& outputs) {
  std::vector<const X11Output*> lit;
  for (const X11Output& out : outputs)
    if (out.screen >= 0) lit.push_back(&out);
  std::vector<DoctorDualPair> pairs;
  for (size_t i = 0; i < lit.size(); ++i) {
    for (size_t j = i + 1; j < lit.size(); ++j) {
      const X11Output& a = *lit[i];
      const X11Output& b = *lit[j];
      // The left eye on the lower --screen number, as the program pairs
      // the primary with the next lit output.
      const X11Output& left = a.screen <= b.screen ? a : b;
      const X11Output& right = a.screen <= b.screen ? b : a;
      DoctorDualPair pair;
      pair.left = left.name;
      pair.right = right.name;
      pair.leftScreen = left.screen;
      pair.rightScreen = right.screen;
      bool any = false;
      for (const X11Mode& m : left.modes) {
        const CommonRate rate = FastestCommon(left, right, m.width, m.height);
        if (!rate.found || !Apart(left, right, m.width, m.height)) continue;
        const long area = static_cast<long>(m.width) * m.height;
        const long best = static_cast<long>(pair.largest.width) * pair.largest.height;
        if (!any || area > best || (area == best && m.width > pair.largest.width)) {
          any = true;
          pair.largest = {m.width, m.height, rate.left};
          pair.largestLeft = rate.left;
          pair.largestRight = rate.right;
        }
      }
      if (!any) continue;
      const CommonRate at640 = FastestCommon(left, right, 640, 480);
      pair.at640 = at640.found && Apart(left, right, 640, 480);
      pair.left640 = at640.left;
      pair.right640 = at640.right;
      pairs.push_back(pair);
    }
  }
  return pairs;
}

std::string DoctorDualText(const std::vector<X11Output>& outputs) {
  int lit = 0;
  for (const X11Output& out : outputs) lit += out.screen >= 0 ? 1 : 0;
  if (lit < 2)
    return "dual: " + std::to_string(lit) + " lit output" + (lit == 1 ? "" : "s") +
           "; one eye an output needs two\n";
  const std::vector<DoctorDualPair> pairs = DoctorDualPairs(outputs);
  // Where none is apart, the first two that overlap and how to part them.
  for (size_t i = 0; pairs.empty() && i < outputs.size(); ++i)
    for (size_t j = 0; j < outputs.size(); ++j) {
      const X11Output& left = outputs[i];
      const X11Output& right = outputs[j];
      if (left.screen < 0 || right.screen <= left.screen) continue;
      X11Rect now =
          X11Covered(left.x, left.y, left.current.width, left.current.height, left.turned);
      const std::string overlap = X11DualOverlapText(left.name, now, left.turned, right.name,
                                                     right.x, right.y, right.turned, 640, 480);
      if (!overlap.empty())
        return "dual: no two of the " + std::to_string(lit) +
               " lit outputs can show one eye each: " + overlap + "\n";
    }
  if (pairs.empty())
    return "dual: no two of the " + std::to_string(lit) + " lit outputs offer a mode in common\n";
  std::string text;
  for (const DoctorDualPair& pair : pairs) {
    text += "dual: --screen=" + pair.left + "," + pair.right;
    if (pair.at640)
      text += " at 640x480 " + BothRates(pair, pair.left640, pair.right640) + ";";
    else
      text += ": no 640x480 at a rate both offer;";
    text += " largest common mode " + SizeText(pair.largest.width, pair.largest.height) + " " +
            BothRates(pair, pair.largestLeft, pair.largestRight) + "\n";
  }
  return text;
}
