// The reading of a photo of the crosstalk picture. The picture's layout
// is the one the display program draws (test_pictures.h), evaluated for a
// screen whose cell is kLayoutUnit pixels and whose size in cells is
// measured from the markers: the layout is drawn in whole cells from the
// markers, so that the photo can be read without knowing the screen's
// size in pixels.
#include "photo_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "test_pictures.h"

const char* const kPhotoColourNames[kPhotoColours] = {"white", "red", "green", "blue"};
const char* const kPhotoRegionNames[3] = {"top", "middle", "bottom"};

namespace {

const int kLayoutUnit = 1000;
// The rectified picture's pixels a cell.
const int kRectified = 12;
// What the pixels' spread does not show: a JPEG's coarse blocks and
// colour, a few of which make a cell's reading, and the wedge's steps
// between. Measured on the tests' camera model (JPEG at quality 70), the
// misses are about a tenth of a point of percentage plus a hundredth of
// the share itself, one standard deviation; both are added to every
// uncertainty.
const double kFloor = 0.001;
const double kShareError = 0.01;
// The wedge's steps' root-mean-square distance in codes from a power law
// beyond which the camera's curve is taken to be another: a power-law
// sensor through a JPEG at quality 70 leaves up to 0.7 codes; a tone curve
// that bends away from one by a few percent of the codes leaves over 1.2,
// and is read better by the steps' own curve.
const double kCurveMisfit = 1.0;
// Luminance from linear R, G, B (sRGB primaries).
const double kLuma[3] = {0.2126, 0.7152, 0.0722};

// The layout of a screen fw x fh cells between the markers' outer edges.
struct Layout {
  double fw = 0, fh = 0;
  int width = 0, height = 0;
  Layout(double w, double h) : fw(w), fh(h) {
    width = static_cast<int>(std::lround((w + 2) * kLayoutUnit));
    height = static_cast<int>(std::lround(h * kLayoutUnit)) + kPictureTop + 44;
  }
  double U(int x) const { return (x - kLayoutUnit) / static_cast<double>(kLayoutUnit); }
  double V(int y) const { return (y - kPictureTop) / static_cast<double>(kLayoutUnit); }
  // A marker's four corners in cells, in ArUco's order (clockwise from the
  // top-left of the marker as drawn).
  void MarkerCorners(int corner, cv::Point2f out[4]) const {
    int x = 0, y = 0;
    MarkerSquare(corner, width, height, kLayoutUnit, &x, &y);
    const double u = U(x), v = V(y);
    out[0] = cv::Point2f(static_cast<float>(u + 1), static_cast<float>(v + 1));
    out[1] = cv::Point2f(static_cast<float>(u + 7), static_cast<float>(v + 1));
    out[2] = cv::Point2f(static_cast<float>(u + 7), static_cast<float>(v + 7));
    out[3] = cv::Point2f(static_cast<float>(u + 1), static_cast<float>(v + 7));
  }
  // A measuring cell in cells: row region (3 the wedge's), column cell.
  cv::Rect2d Cell(int region, int cell) const {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    MeasureCellColumns(cell, width, kLayoutUnit, &x0, &x1);
    MeasureRows(region, height, kLayoutUnit, &y0, &y1);
    return cv::Rect2d(U(x0), V(y0), U(x1) - U(x0), V(y1) - V(y0));
  }
};

struct Markers {
  int picture = -1;  // 0 crosstalk, 1 identify
  bool found[4] = {false, false, false, false};
  cv::Point2f corners[4][4];
};

Markers FindMarkers(const cv::Mat& grey) {
  const cv::Ptr<cv::aruco::Dictionary> dictionary =
      cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50);
  cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
  parameters->cornerRefinementMethod = cv::aruco::CORNER_REFINE_SUBPIX;
  // A bit read from more pixels, and from its middle: a blurred photo of a
  // turned marker has bits the defaults misread.
  parameters->perspectiveRemovePixelPerCell = 10;
  parameters->perspectiveRemoveIgnoredMarginPerCell = 0.3;
  std::vector<std::vector<cv::Point2f>> corners;
  std::vector<int> ids;
  cv::aruco::detectMarkers(grey, dictionary, corners, ids, parameters);
  int counts[2] = {0, 0};
  for (int id : ids)
    for (int p = 0; p < 2; ++p)
      for (int c = 0; c < 4; ++c) counts[p] += kMarkerIds[p][c] == id;
  Markers markers;
  if (counts[0] == 0 && counts[1] == 0) return markers;
  markers.picture = counts[1] > counts[0] ? 1 : 0;
  for (size_t i = 0; i < ids.size(); ++i)
    for (int c = 0; c < 4; ++c)
      if (kMarkerIds[markers.picture][c] == ids[i]) {
        markers.found[c] = true;
        for (int k = 0; k < 4; ++k) markers.corners[c][k] = corners[i][k];
      }
  return markers;
}

// The markers' corners as the layout places them (scaled by scale) and as
// the photo shows them, in the same order.
void MarkerPairs(const Markers& markers, const Layout& layout, float scale,
                 std::vector<cv::Point2f>* inLayout, std::vector<cv::Point2f>* inPhoto) {
  for (int c = 0; c < 4; ++c) {
    cv::Point2f corners[4];
    layout.MarkerCorners(c, corners);
    for (int k = 0; k < 4; ++k) {
      inLayout->push_back(corners[k] * scale);
      inPhoto->push_back(markers.corners[c][k]);
    }
  }
}

// The root-mean-square distance in the photo between the markers' corners
// and where a homography from a layout of fw x fh cells puts them.
double LayoutMisfit(const Markers& markers, double fw, double fh, cv::Mat* homography) {
  std::vector<cv::Point2f> from, to;
  MarkerPairs(markers, Layout(fw, fh), 1.0f, &from, &to);
  const cv::Mat h = cv::findHomography(from, to, 0);
  if (h.empty()) return 1e30;
  std::vector<cv::Point2f> mapped;
  cv::perspectiveTransform(from, mapped, h);
  double sum = 0;
  for (size_t i = 0; i < to.size(); ++i) {
    const cv::Point2f d = mapped[i] - to[i];
    sum += d.x * d.x + d.y * d.y;
  }
  if (homography) *homography = h;
  return std::sqrt(sum / static_cast<double>(to.size()));
}

// The screen's size in cells: first from the top-left marker's own frame,
// then the size whose layout fits all sixteen corners best.
bool FitLayout(const Markers& markers, double* fw, double* fh, double* misfit) {
  const std::vector<cv::Point2f> own = {{1, 1}, {7, 1}, {7, 7}, {1, 7}};
  const std::vector<cv::Point2f> seen(markers.corners[0], markers.corners[0] + 4);
  const cv::Mat h = cv::findHomography(seen, own, 0);
  if (h.empty()) return false;
  std::vector<cv::Point2f> centres = {
      (markers.corners[1][0] + markers.corners[1][2]) * 0.5f,
      (markers.corners[3][0] + markers.corners[3][2]) * 0.5f,
  };
  cv::perspectiveTransform(centres, centres, h);
  double w = centres[0].x + 4, hh = centres[1].y + 4;
  if (!(w > 24 && hh > 24 && w < 1000 && hh < 1000)) return false;
  double best = LayoutMisfit(markers, w, hh, nullptr);
  for (double step = 2; step > 1e-4;) {
    bool moved = false;
    const double tries[4][2] = {{step, 0}, {-step, 0}, {0, step}, {0, -step}};
    for (const auto& t : tries) {
      const double m = LayoutMisfit(markers, w + t[0], hh + t[1], nullptr);
      if (m < best) {
        best = m;
        w += t[0];
        hh += t[1];
        moved = true;
      }
    }
    if (!moved) step /= 2;
  }
  *fw = w;
  *fh = hh;
  *misfit = best;
  return true;
}

struct CellReading {
  double mean[3] = {0, 0, 0};     // camera codes, R, G, B
  double spread[3] = {0, 0, 0};   // their standard deviation over the pixels
  double clipped[3] = {0, 0, 0};  // share of pixels at 253 or more
  int pixels = 0;
  cv::Point2d centre;  // in cells
};

// The part of a cell that is read, in the rectified picture's pixels, for
// a photo of pixelsPerCell photo pixels a cell. A cell's reading is the
// mean over a few of the JPEG's blocks, whose errors do not average out
// within one, so it is read over as much of the cell as its edges allow:
// a tenth of its height off the top and the bottom (the cells above and
// below are the picture's black), and off each side (where the cell next
// to it may be full while this one is dark) 6 photo pixels, four times
// the camera's blur at its most, but at least 0.3 of a layout cell and at
// most a quarter of the cell's width (the blur reaches further than its
// pixels there, a photo's pixels being that few).
cv::Rect SampleBox(const cv::Rect2d& cell, double pixelsPerCell) {
  const double side = std::min(cell.width / 4, std::max(0.3, 6 / std::max(1.0, pixelsPerCell)));
  const double edge = cell.height / 10;
  return cv::Rect(
      static_cast<int>(std::lround((cell.x + side) * kRectified)),
      static_cast<int>(std::lround((cell.y + edge) * kRectified)),
      std::max(1, static_cast<int>(std::lround((cell.width - 2 * side) * kRectified))),
      std::max(1, static_cast<int>(std::lround((cell.height - 2 * edge) * kRectified))));
}

CellReading ReadCell(const cv::Mat& rectified, const cv::Rect2d& cell, double pixelsPerCell) {
  CellReading r;
  r.centre = cv::Point2d(cell.x + cell.width / 2, cell.y + cell.height / 2);
  const cv::Rect box = SampleBox(cell, pixelsPerCell);
  const cv::Rect inside = box & cv::Rect(0, 0, rectified.cols, rectified.rows);
  if (inside.area() == 0) return r;
  const cv::Mat roi = rectified(inside);
  cv::Scalar mean, spread;
  cv::meanStdDev(roi, mean, spread);
  std::vector<cv::Mat> planes;
  cv::split(roi, planes);
  for (int k = 0; k < 3; ++k) {
    r.mean[k] = mean[2 - k];
    r.spread[k] = spread[2 - k];
    r.clipped[k] = cv::countNonZero(planes[2 - k] >= 253) / static_cast<double>(inside.area());
  }
  r.pixels = inside.area();
  return r;
}

// The camera's response undone, one channel: light (up to a factor) from a
// camera code. Where the wedge's steps lie on a power law with an offset,
// code = d + a (light + c)^p (a sensor's response with the lens's flare,
// near any camera's curve over a screen's range), by that curve, fitted to
// all the steps at once: a step's reading carries an error of its own (a
// JPEG's blocks), which a curve through all of them averages and a curve
// through its neighbours alone does not. Where the steps stray from it
// (a camera's own tone curve), by straight lines between the steps, each
// smoothed with its neighbours, in light to the power 1/2.2.
struct Response {
  std::vector<double> codes, lights;
  std::vector<double> read;  // the codes as read, before smoothing
  // Smooths each step's code with its neighbours' (a quadratic through
  // five steps, in light to the power 1/2.2), as each step's own reading
  // carries an error of its own (a JPEG's blocks); false where the steps
  // do not rise.
  bool Fit() {
    if (read.size() != codes.size()) read = codes;
    const int n = static_cast<int>(read.size());
    for (int i = 0; i < n; ++i) {
      const int from = std::max(0, std::min(i - 2, n - 5));
      cv::Mat a(5, 3, CV_64F), b(5, 1, CV_64F), x;
      for (int j = 0; j < 5; ++j) {
        const double y = std::pow(lights[from + j], 1 / 2.2);
        a.at<double>(j, 0) = 1;
        a.at<double>(j, 1) = y;
        a.at<double>(j, 2) = y * y;
        b.at<double>(j) = read[from + j];
      }
      if (!cv::solve(a, b, x, cv::DECOMP_SVD)) return false;
      const double y = std::pow(lights[i], 1 / 2.2);
      codes[i] = x.at<double>(0) + y * (x.at<double>(1) + y * x.at<double>(2));
    }
    for (size_t i = 1; i < codes.size(); ++i)
      if (!(codes[i] > codes[i - 1] + 0.5)) return false;
    FitCurve();
    return true;
  }
  // The power law through the steps as read, by least squares in codes:
  // d and a exactly for each p and c, those two searched on a grid and then
  // a finer one. Used where its misfit is within kCurveMisfit codes.
  bool curve = false;
  double d = 0, a = 1, c = 0, p = 0.5;
  void FitCurve() {
    const int n = static_cast<int>(read.size());
    double top = 0;
    for (double l : lights) top = std::max(top, l);
    curve = false;
    if (n < 5 || !(top > 0)) return;
    double best = 1e300;
    const auto tryFit = [&](double power, double offset) {
      double sx = 0, sy = 0, sxx = 0, sxy = 0;
      std::vector<double> x(n);
      for (int i = 0; i < n; ++i) {
        x[i] = std::pow(std::max(0.0, lights[i] / top + offset), power);
        sx += x[i];
        sy += read[i];
        sxx += x[i] * x[i];
        sxy += x[i] * read[i];
      }
      const double det = n * sxx - sx * sx;
      if (!(det > 0)) return;
      const double slope = (n * sxy - sx * sy) / det, base = (sy - slope * sx) / n;
      if (!(slope > 0)) return;
      double misfit = 0;
      for (int i = 0; i < n; ++i) misfit += std::pow(read[i] - base - slope * x[i], 2);
      if (misfit < best) {
        best = misfit;
        d = base;
        a = slope / std::pow(top, power);
        c = offset * top;
        p = power;
      }
    };
    for (double power = 0.25; power <= 0.8; power += 0.01)
      for (double e = -5; e <= -1.3; e += 0.1) tryFit(power, std::pow(10, e));
    if (!(best < 1e300)) return;
    const double p0 = p, e0 = std::log10(c / top);
    for (double power = p0 - 0.01; power <= p0 + 0.01; power += 0.001)
      for (double e = e0 - 0.1; e <= e0 + 0.1; e += 0.01) tryFit(power, std::pow(10, e));
    curve = std::sqrt(best / n) <= kCurveMisfit;
  }
  double Light(double code) const {
    if (curve) {
      const double t = (code - d) / a;
      return (t > 0 ? std::pow(t, 1 / p) : 0) - c;
    }
    size_t i = 1;
    while (i + 1 < codes.size() && code > codes[i]) ++i;
    const double y0 = std::pow(lights[i - 1], 1 / 2.2), y1 = std::pow(lights[i], 1 / 2.2);
    const double y = y0 + (y1 - y0) * (code - codes[i - 1]) / (codes[i] - codes[i - 1]);
    return y <= 0 ? 0 : std::pow(y, 2.2);
  }
  double Slope(double code) const { return (Light(code + 0.5) - Light(code - 0.5)); }
};

// A smooth fall-off of light across the photo (the lens's vignetting, the
// screen's own unevenness), one channel: exp of a quadratic in the cell
// position, fitted to cells that should all be equally bright.
struct FallOff {
  cv::Mat terms = cv::Mat::zeros(6, 1, CV_64F);
  double fw = 1, fh = 1;
  static void Row(double u, double v, double* row) {
    row[0] = 1;
    row[1] = u;
    row[2] = v;
    row[3] = u * u;
    row[4] = v * v;
    row[5] = u * v;
  }
  double At(const cv::Point2d& p) const {
    double row[6];
    Row(p.x / fw, p.y / fh, row);
    double s = 0;
    for (int i = 0; i < 6; ++i) s += row[i] * terms.at<double>(i);
    return std::exp(s);
  }
  bool Fit(const std::vector<cv::Point2d>& at, const std::vector<double>& light) {
    cv::Mat a(static_cast<int>(at.size()), 6, CV_64F), b(static_cast<int>(at.size()), 1, CV_64F);
    for (size_t i = 0; i < at.size(); ++i) {
      if (!(light[i] > 0)) return false;
      Row(at[i].x / fw, at[i].y / fh, a.ptr<double>(static_cast<int>(i)));
      b.at<double>(static_cast<int>(i)) = std::log(light[i]);
    }
    return cv::solve(a, b, terms, cv::DECOMP_SVD);
  }
};

double GhostCorrected(double code, double gain, double black) {
  return black + (1 - black) * (code - gain * code);
}

}  // namespace

double PhotoSrgbDecode(double code) {
  if (code <= 0.04045) return code / 12.92;
  return std::pow((code + 0.055) / 1.055, 2.4);
}

double PhotoSrgbEncode(double light) {
  if (light <= 0.0031308) return 12.92 * light;
  return 1.055 * std::pow(light, 1 / 2.4) - 0.055;
}

PhotoReading PhotoRead(const cv::Mat& photo, int lens, const PhotoConditions& conditions) {
  PhotoReading reading;
  cv::Mat grey;
  cv::cvtColor(photo, grey, cv::COLOR_BGR2GRAY);
  const Markers markers = FindMarkers(grey);
  if (markers.picture < 0) {
    reading.problem =
        "no markers found: photograph the screen showing --picture=crosstalk, with its four "
        "corner markers in view and in focus";
    return reading;
  }
  if (markers.picture == 1) {
    reading.problem =
        "this is the identify picture: photograph the crosstalk picture (--picture=crosstalk)";
    return reading;
  }
  static const char* const kCorners[4] = {"top-left", "top-right", "bottom-right", "bottom-left"};
  std::string missing;
  for (int c = 0; c < 4; ++c)
    if (!markers.found[c]) missing += std::string(missing.empty() ? "" : ", ") + kCorners[c];
  if (!missing.empty()) {
    reading.problem = "the screen is cut off or hidden (no " + missing +
                      " marker): take the photo with the whole screen in view";
    return reading;
  }
  double fw = 0, fh = 0, misfit = 0;
  if (!FitLayout(markers, &fw, &fh, &misfit)) {
    reading.problem =
        "the markers do not lie as the crosstalk picture's do: photograph the "
        "crosstalk picture, the whole screen in view";
    return reading;
  }
  const Layout layout(fw, fh);
  // The markers' corners in the rectified picture.
  std::vector<cv::Point2f> inLayout, inPhoto;
  MarkerPairs(markers, layout, static_cast<float>(kRectified), &inLayout, &inPhoto);
  const cv::Mat toRectified = cv::findHomography(inPhoto, inLayout, 0);
  const cv::Size size(static_cast<int>(std::lround(fw * kRectified)),
                      static_cast<int>(std::lround(fh * kRectified)));
  // A misfit over a third of a cell (in the photo's pixels, against a cell's
  // size there) is a layout that is not this one.
  const double cellInPhoto = cv::norm(markers.corners[0][1] - markers.corners[0][0]) / 6.0;
  if (toRectified.empty() || misfit > cellInPhoto / 3) {
    reading.problem =
        "the markers do not lie as the crosstalk picture's do: photograph the "
        "crosstalk picture, the whole screen in view";
    return reading;
  }
  cv::warpPerspective(photo, reading.rectified, toRectified, size, cv::INTER_LINEAR,
                      cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0));

  // Every cell read once.
  CellReading cells[4][kMeasureCells];
  for (int region = 0; region < 4; ++region)
    for (int cell = 0; cell < kMeasureCells; ++cell)
      cells[region][cell] = ReadCell(reading.rectified, layout.Cell(region, cell), cellInPhoto);

  // Over-exposure: a lit channel clipped in any patch or the wedge's top.
  double clipped = 0;
  for (int region = 0; region < 3; ++region)
    for (int cell = 0; cell < kMeasureCells; ++cell) {
      if (MeasureCellKind(cell) == kCellBlack) continue;
      const EyeColour c = kMeasureColours[cell / kMeasureGroupCells];
      const double lit[3] = {c.red, c.green, c.blue};
      for (int k = 0; k < 3; ++k)
        if (lit[k] > 0) clipped = std::max(clipped, cells[region][cell].clipped[k]);
    }
  for (int k = 0; k < 3; ++k) clipped = std::max(clipped, cells[3][kWedgeSteps - 1].clipped[k]);
  if (clipped > 0.02) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "over-exposed: the patches are clipped (%.0f %% of a patch's pixels at full "
                  "scale): take it with a shorter exposure or a lower ISO",
                  clipped * 100);
    reading.problem = text;
    return reading;
  }

  // The eye each photo shows, from the eye code; the signal then is the
  // cells of that eye (A the left's, B the right's).
  const double black =
      std::max({conditions.gains[0][0], conditions.gains[0][1], conditions.gains[0][2],
                conditions.gains[1][0], conditions.gains[1][1], conditions.gains[1][2]});
  double share[3] = {0, 0, 0};  // the other eye's share, for the wedge's light
  Response response[3];
  FallOff falloff[3];
  for (int k = 0; k < 3; ++k) {
    falloff[k].fw = fw;
    falloff[k].fh = fh;
  }
  const auto light = [&](const CellReading& r, int k) {
    return response[k].Light(r.mean[k]) / falloff[k].At(r.centre);
  };
  int shown = lens;
  // A wedge step's light through the lens (or without glasses) from the
  // codes the display shows, ghost cancelling included.
  const auto wedgeLight = [&](int step, int k) {
    const double code = WedgeCode(step) / 255.0;
    const double eyes[2] = {PhotoSrgbDecode(GhostCorrected(code, conditions.gains[0][k], black)),
                            PhotoSrgbDecode(GhostCorrected(code, conditions.gains[1][k], black))};
    return shown < 0 ? eyes[0] + eyes[1] : eyes[shown] + share[k] * eyes[1 - shown];
  };
  for (int pass = 0; pass < 2; ++pass) {
    // The camera's response from the wedge.
    for (int k = 0; k < 3; ++k) {
      std::vector<double> codes, lights;
      for (int step = 0; step < kWedgeSteps; ++step) {
        codes.push_back(cells[3][step].mean[k]);
        lights.push_back(wedgeLight(step, k));
      }
      response[k].codes = codes;
      response[k].read.clear();
      response[k].lights = lights;
      if (!response[k].Fit()) {
        reading.problem =
            "the wedge's steps cannot be told apart (under-exposed, or the display crushes "
            "its darks): take it with a longer exposure, the room dark";
        return reading;
      }
    }
    // Without glasses every lit cell is to be alike; a photo through a lens
    // has half of them dark, which no fall-off explains.
    if (lens < 0 && pass == 0) {
      double hi = 0, lo = 1e30;
      for (int bit = 0; bit < kEyeCodeBits; ++bit) {
        const CellReading& r = cells[3][EyeCodeCell(bit)];
        double l = 0;
        for (int k = 0; k < 3; ++k) l += kLuma[k] * response[k].Light(r.mean[k]);
        hi = std::max(hi, l);
        lo = std::min(lo, l);
      }
      if (hi > 1.6 * lo) {
        reading.problem =
            "this photo shows one eye's image: without glasses both should look "
            "alike; give two photos, LEFT,RIGHT, for the crosstalk";
        return reading;
      }
    }
    // The fall-off of light across the screen, from the cells that show
    // one eye's full colour in that channel, the wedge's steps corrected by
    // it, twice over.
    for (int again = 0; again < 3; ++again) {
      for (int k = 0; k < 3; ++k) {
        std::vector<cv::Point2d> at;
        std::vector<double> lights;
        for (int region = 0; region < 3; ++region)
          for (int cell = 0; cell < kMeasureCells; ++cell) {
            const int kind = MeasureCellKind(cell);
            const EyeColour c = kMeasureColours[cell / kMeasureGroupCells];
            const double lit[3] = {c.red, c.green, c.blue};
            if (kind == kCellBlack || lit[k] == 0) continue;
            if (shown >= 0 && (kind == kCellA) != (shown == kLeftEye)) continue;
            at.push_back(cells[region][cell].centre);
            lights.push_back(response[k].Light(cells[region][cell].mean[k]));
          }
        FallOff fit = falloff[k];
        if (!fit.Fit(at, lights)) {
          reading.problem = "the patches are too dark to read: take it with a longer exposure";
          return reading;
        }
        falloff[k] = fit;
        // The wedge's lights with the fall-off at each step.
        for (int step = 0; step < kWedgeSteps; ++step)
          response[k].lights[step] = wedgeLight(step, k) * falloff[k].At(cells[3][step].centre);
        response[k].FitCurve();
      }
    }
    // The eye code: bright cells are this photo's eye's ones.
    double code[kEyeCodeBits], hi = 0, lo = 1e30;
    for (int bit = 0; bit < kEyeCodeBits; ++bit) {
      const CellReading& r = cells[3][EyeCodeCell(bit)];
      code[bit] = 0;
      for (int k = 0; k < 3; ++k) code[bit] += kLuma[k] * light(r, k);
      hi = std::max(hi, code[bit]);
      lo = std::min(lo, code[bit]);
    }
    int seen = -1;
    if (hi > 1.6 * lo && hi > 0) {
      int bits = 0;
      for (int bit = 0; bit < kEyeCodeBits; ++bit)
        bits = bits * 2 + (code[bit] > (hi + lo) / 2 ? 1 : 0);
      if (bits == kEyeCodes[0]) seen = 0;
      if (bits == kEyeCodes[1]) seen = 1;
      if (seen < 0) {
        reading.problem =
            "the eye code cannot be read: photograph the crosstalk picture, "
            "sharp, the whole screen in view";
        return reading;
      }
    }
    if (lens >= 0 && seen < 0) {
      reading.problem =
          "both eyes' images look alike: take it through one lens of the glasses, "
          "the camera close behind it (or give one photo for the display alone)";
      return reading;
    }
    if (lens < 0 && seen >= 0) {
      reading.problem =
          "this photo shows one eye's image: without glasses both should look "
          "alike; give two photos, LEFT,RIGHT, for the crosstalk";
      return reading;
    }
    reading.eye = seen;
    if (lens < 0) break;
    shown = seen;

    // Crosstalk per colour and region, the signal the eye shown.
    for (int region = 0; region < 3; ++region) {
      double sums[kPhotoColours][3][3] = {};  // colour, (signal, leak, black), channel
      int counts[kPhotoColours][3] = {};
      double vars[kPhotoColours][3][3] = {};
      for (int cell = 0; cell < kMeasureCells; ++cell) {
        const int group = cell / kMeasureGroupCells;
        const int colour = group == 0 || group == kMeasureGroups - 1 ? kPhotoWhite : group;
        const int kind = MeasureCellKind(cell);
        const int role = kind == kCellBlack ? 2 : (kind == kCellA) == (shown == kLeftEye) ? 0 : 1;
        const CellReading& r = cells[region][cell];
        for (int k = 0; k < 3; ++k) {
          sums[colour][role][k] += light(r, k);
          const double s = response[k].Slope(r.mean[k]) * r.spread[k] / falloff[k].At(r.centre);
          vars[colour][role][k] += s * s / std::max(1.0, r.pixels / 16.0);
        }
        ++counts[colour][role];
      }
      for (int colour = 0; colour < kPhotoColours; ++colour) {
        double num = 0, den = 0, var = 0;
        for (int k = 0; k < 3; ++k) {
          const double w = colour == kPhotoWhite ? kLuma[k] : (colour - 1 == k ? 1.0 : 0.0);
          if (w == 0) continue;
          double m[3], v[3];
          for (int role = 0; role < 3; ++role) {
            m[role] = sums[colour][role][k] / counts[colour][role];
            v[role] = vars[colour][role][k] / (counts[colour][role] * counts[colour][role]);
          }
          num += w * (m[1] - m[2]);
          den += w * (m[0] - m[2]);
          var += w * w * (v[1] + v[2] + v[0] * 0.04);
        }
        double x = den > 0 ? num / den : 0;
        // A colour's crosstalk is its channel's: the mean of its own
        // patches' and the white patches' reading of that channel, which
        // halves what a JPEG's coarse colour does to either.
        if (colour != kPhotoWhite) {
          const int k = colour - 1;
          double m[3];
          for (int role = 0; role < 3; ++role)
            m[role] = sums[kPhotoWhite][role][k] / counts[kPhotoWhite][role];
          if (m[0] > m[2]) x = (x + (m[1] - m[2]) / (m[0] - m[2])) / 2;
        }
        reading.crosstalk[colour][region] = x;
        reading.uncertainty[colour][region] = den > 0
                                                  ? std::sqrt(var / (den * den) + kFloor * kFloor +
                                                              (kShareError * x) * (kShareError * x))
                                                  : 1;
      }
    }
    for (int k = 0; k < 3; ++k)
      share[k] = (reading.crosstalk[k + 1][0] + reading.crosstalk[k + 1][1] +
                  reading.crosstalk[k + 1][2]) /
                 3;
  }
  for (int step = 0; step < kWedgeSteps; ++step)
    for (int k = 0; k < 3; ++k) reading.wedge[step][k] = cells[3][step].mean[k];
  for (int k = 0; k < 3; ++k) {
    reading.black[k] = cells[3][0].mean[k];
    reading.white[k] = cells[3][kWedgeSteps - 1].mean[k];
  }
  // The camera's curve: code against light share, a power law fitted in
  // logs over the steps from 2 % up.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int n = 0;
  for (int step = 3; step < kWedgeSteps; ++step) {
    const double g =
        (reading.wedge[step][1] - reading.black[1]) / (reading.white[1] - reading.black[1]);
    if (g <= 0) continue;
    const double x = std::log(kWedgeShares[step]), y = std::log(g);
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
    ++n;
  }
  const double slope = n > 1 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0;
  reading.exponent = slope > 0 ? 1 / slope : 0;

  // The patches outlined: the signal green, the leak red, black grey, the
  // wedge and the eye code yellow.
  for (int region = 0; region < 4; ++region)
    for (int cell = 0; cell < kMeasureCells; ++cell) {
      if (region == 3 && cell == kWedgeSteps) continue;
      const cv::Rect2d c = layout.Cell(region, cell);
      const int kind = MeasureCellKind(cell);
      cv::Scalar colour(0, 255, 255);
      if (region < 3)
        colour = kind == kCellBlack                                     ? cv::Scalar(160, 160, 160)
                 : shown < 0 || (kind == kCellA) == (shown == kLeftEye) ? cv::Scalar(0, 255, 0)
                                                                        : cv::Scalar(0, 0, 255);
      cv::rectangle(reading.rectified, SampleBox(c, cellInPhoto), colour, 1);
    }
  reading.ok = true;
  return reading;
}

void PhotoAnnotate(PhotoReading* reading, const std::string& title) {
  if (reading->rectified.empty()) return;
  cv::Mat& image = reading->rectified;
  const double scale = image.cols / 1400.0;
  const auto say = [&](const std::string& text, int x, int y, const cv::Scalar& colour) {
    cv::putText(image, text, cv::Point(x, y), cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(0, 0, 0),
                3, cv::LINE_AA);
    cv::putText(image, text, cv::Point(x, y), cv::FONT_HERSHEY_SIMPLEX, scale, colour, 1,
                cv::LINE_AA);
  };
  const int x = static_cast<int>(10.5 * kRectified);
  const double fh = image.rows / static_cast<double>(kRectified);
  // The title under the wedge's row; each region's figures beside its row.
  say(title, x, static_cast<int>((fh / 2 + 8.2) * kRectified), cv::Scalar(255, 255, 255));
  if (reading->eye < 0) return;
  const double at[3] = {7.9, fh / 2 - 0.15, fh - 7.2};
  for (int region = 0; region < 3; ++region) {
    std::string text = std::string(kPhotoRegionNames[region]) + ":";
    double most = 0;
    for (int colour = 0; colour < kPhotoColours; ++colour) {
      char figure[64];
      std::snprintf(figure, sizeof figure, "  %s %.1f", kPhotoColourNames[colour],
                    reading->crosstalk[colour][region] * 100);
      text += figure;
      most = std::max(most, reading->uncertainty[colour][region] * 100);
    }
    char spread[32];
    std::snprintf(spread, sizeof spread, " %% (+-%.1f)", most);
    text += spread;
    const int y = static_cast<int>(at[region] * kRectified);
    say(text, x, y, cv::Scalar(255, 255, 255));
  }
}

bool PhotoCancellingGains(const double crosstalk[2][3], double gains[2][3]) {
  double most = 0;
  for (int d = 0; d < 2; ++d)
    for (int k = 0; k < 3; ++k) most = std::max(most, std::max(0.0, crosstalk[d][k]));
  // The gain that cancels a share a on an sRGB display with black raised to
  // b: the leak patch's own code b - g (1 - b) shows the light of black
  // with a of the other eye's full light taken off.
  const auto gain = [](double b, double a) {
    const double wanted = PhotoSrgbDecode(b) * (1 + a) - a;
    if (wanted < 0) return -1.0;
    return (b - PhotoSrgbEncode(wanted)) / (1 - b);
  };
  double b = 0;
  if (most > 0) {
    // The smallest black whose own gain for the largest share is that black.
    double lo = -1, hi = -1;
    for (double t = 0.001; t < 0.999; t += 0.001) {
      const double g = gain(t, most);
      if (g < 0) continue;
      if (g <= t) {
        hi = t;
        break;
      }
      lo = t;
    }
    if (hi < 0 || lo < 0) return false;
    for (int i = 0; i < 60; ++i) {
      const double mid = (lo + hi) / 2;
      (gain(mid, most) > mid ? lo : hi) = mid;
    }
    b = hi;
  }
  for (int d = 0; d < 2; ++d)
    for (int k = 0; k < 3; ++k) {
      const double g = b > 0 ? gain(b, std::max(0.0, crosstalk[d][k])) : 0;
      gains[d][k] = std::min(1.0, std::max(0.0, g));
    }
  return true;
}

std::string PhotoGhostbustOption(const double gains[2][3]) {
  std::string text = "--ghostbust=";
  for (int d = 0; d < 2; ++d)
    for (int k = 0; k < 3; ++k) {
      char g[16];
      std::snprintf(g, sizeof g, "%.3f", gains[d][k]);
      text += std::string(g) + (k < 2 ? ":" : d == 0 ? "," : "");
    }
  return text;
}
